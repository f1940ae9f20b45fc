// Sample-rate conversion to the FZ-1's rates, so that a wave recorded at another rate
// plays at its pitch on the instrument (which only knows 36000, 18000 and 9000 Hz).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wave/wave.h"

namespace hostapp {

inline constexpr std::uint32_t kFz1Rates[] = {36000, 18000, 9000};

bool IsFz1Rate(std::uint32_t samplesPerSec);

// The FZ-1 rate a wave of this rate is sent at: the one the driver's rate code gives it,
// 36000 above 27000 Hz, 18000 above 13500 Hz, else 9000 (the nearest, a tie going down).
std::uint32_t NearestFz1Rate(std::uint32_t samplesPerSec);

// What the FZ-1 does with a wave of another rate, which it plays at NearestFz1Rate:
// "the FZ-1 plays it at 36000 Hz, 3.5 semitones low"; empty for an FZ-1 rate.
std::string Fz1PlaybackNote(std::uint32_t samplesPerSec);

// The most one pass of the converter changes a rate by, either way; a wave further from its
// FZ-1 rate is converted in two passes, and one beyond two passes (a ratio over 65536) is
// refused.
inline constexpr double kMaxResampleStep = 256.0;

// Float samples, `channels` interleaved, converted by `ratio` (the new rate over the old) with
// libsamplerate's `converter` (SRC_SINC_BEST_QUALITY, ...), in equal passes of at most
// kMaxResampleStep each; exactly round(frames x ratio) frames come back (the converter's
// output cut, or padded with silence). Throws std::runtime_error with the converter's own words
// when it fails.
std::vector<float> ConvertRate(const std::vector<float>& samples, int channels, double ratio, int converter);

// The frames ResampleToNearestFz1Rate makes of the wave (its own when it needs none), so a
// caller can refuse a result too long before making it.
std::uint64_t ResampledFrames(const Wave& wave);

// The wave converted to NearestFz1Rate with libsamplerate (best sinc), keeping its format,
// name and unity note; loop points are scaled to the new length and the sampler record's
// sample period follows the new rate. A wave already at an FZ-1 rate comes back unchanged.
// The result has round(frames x new rate / old rate) frames. Throws std::invalid_argument
// for a rate of 0, a ratio beyond two passes, or a wave too short to make one frame at the new
// rate (1000 frames at 2147483647 Hz); std::runtime_error when the converter fails.
Wave ResampleToNearestFz1Rate(const Wave& wave);

// The wave converted to `rate` in the same way (an editor's "resample to 18000 Hz"); a wave
// already at that rate comes back unchanged. Throws as ResampleToNearestFz1Rate does, and
// std::invalid_argument for a target rate of 0.
Wave ResampleToRate(const Wave& wave, std::uint32_t rate);

}  // namespace hostapp
