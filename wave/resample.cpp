/*
 * Converts a wave's samples to another rate, and puts into words what happens to the pitch when
 * they are not converted. ResampleToNearestFz1Rate picks the target and hands over to
 * ResampleToRate, which refuses impossible ratios and lengths before it does any work. The packed
 * bytes then become floats, pass through ConvertRate, and are packed again in the same sample
 * size. ConvertRate splits a large ratio into passes of ConvertOnce, where libsamplerate is
 * called. The functions share no state and leave their input as it was.
 */
#include "wave/resample.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostapp {

bool IsFz1Rate(std::uint32_t samplesPerSec) {
  return std::find(std::begin(kFz1Rates), std::end(kFz1Rates), samplesPerSec) != std::end(kFz1Rates);
}

// 44100 gives 36000 and 22050 gives 18000. A rate of 0 would give 9000, so callers test for 0
// themselves.
std::uint32_t NearestFz1Rate(std::uint32_t samplesPerSec) {
  if (samplesPerSec > 27000) return 36000;
  if (samplesPerSec > 13500) return 18000;
  return 9000;
}

std::string Fz1PlaybackNote(std::uint32_t samplesPerSec) {
  // A rate of 0 has no pitch to compare, and would be a division by zero below.
  if (IsFz1Rate(samplesPerSec) || samplesPerSec == 0) return {};
  const std::uint32_t played = NearestFz1Rate(samplesPerSec);
  // Played at another rate, every frequency in the wave moves by the ratio of the two.
  const double semitones = 12.0 * std::log2(static_cast<double>(played) / samplesPerSec);
  // Rounded to whole tenths first, so the digits and the singular are chosen from one integer:
  // 44100 Hz played at 36000 is -3.51 semitones, 35 tenths, "3.5 semitones low".
  const long tenths = std::lround(std::fabs(semitones) * 10.0);
  std::string text = "the FZ-1 plays it at " + std::to_string(played) + " Hz, ";
  if (tenths == 0) return text + "less than 0.1 semitone " + (semitones > 0 ? "high" : "low");
  return text + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " semitone" +
         (tenths == 10 ? "" : "s") + (semitones > 0 ? " high" : " low");
}

namespace {

// Both sizes are scaled to -1..1: 8-bit samples are unsigned around 128, 16-bit ones signed with
// the low byte first. The int16 cast brings back the sign: bytes 00 80 become -32768, then -1.0.
std::vector<float> ToFloat(const Wave& w) {
  std::vector<float> out(w.Frames() * w.channels);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = w.bitsPerSample == 8
                 ? (w.data[i] - 128) / 128.0f
                 : static_cast<std::int16_t>(w.data[2 * i] | w.data[2 * i + 1] << 8) / 32768.0f;
  return out;
}

// The inverse of ToFloat. The filter can overshoot full scale, so values are clamped before they
// are narrowed; 1.0 in 16 bits would be 32768, which wraps to -32768, and is held at 32767.
std::vector<std::uint8_t> FromFloat(const std::vector<float>& samples, int bits) {
  std::vector<std::uint8_t> out;
  out.reserve(samples.size() * (bits / 8));
  for (float x : samples) {
    if (bits == 8) {
      out.push_back(static_cast<std::uint8_t>(std::clamp(std::lrint(x * 128.0f), -128L, 127L) + 128));
    } else {
      long v = std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L);
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return out;
}

// Rounding can land one past the end, hence the cap at the last frame. With 1000 frames taken from
// 44100 to 36000 Hz, 816 come out; frame 999 scales to 815.5, rounds to 816 and is held at 815.
std::uint32_t ScaleFrame(std::uint32_t frame, double ratio, std::size_t frames) {
  double scaled = std::round(frame * ratio);
  return static_cast<std::uint32_t>(std::min<double>(scaled, frames > 0 ? frames - 1 : 0));
}

// One pass of the converter, which takes ratios of 1/256 to 256 (libsamplerate's limit).
std::vector<float> ConvertOnce(const std::vector<float>& in, int channels, double ratio, int converter) {
  const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
  // The 16 spare frames leave room for a converter that makes slightly more than the rounded
  // length; the vector is cut to what was really made afterwards.
  const std::size_t room = static_cast<std::size_t>(std::llround(frames * ratio)) + 16;
  std::vector<float> out(room * channels);
  if (frames == 0) return {};
  SRC_DATA d{};
  d.data_in = in.data();
  d.input_frames = static_cast<long>(frames);
  d.data_out = out.data();
  d.output_frames = static_cast<long>(room);
  d.src_ratio = ratio;
  if (int e = src_simple(&d, converter, channels); e != 0)
    throw std::runtime_error(src_strerror(e));
  out.resize(static_cast<std::size_t>(d.output_frames_gen) * channels);
  return out;
}

double RatioTo(const Wave& w, std::uint32_t rate) { return static_cast<double>(rate) / w.samplesPerSec; }

}  // namespace

std::vector<float> ConvertRate(const std::vector<float>& samples, int channels, double ratio, int converter) {
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  const auto outFrames = static_cast<std::size_t>(std::llround(frames * ratio));
  // (the smallest number of equal steps within the converter's limit; a hair over a power
  // of the limit from rounding takes no pass more)
  const double limits = std::fabs(std::log(ratio)) / std::log(kMaxResampleStep);
  // A ratio of 1000 gives 1.25, so two passes of about 31.6 each. A ratio of 1 gives 0, which max
  // raises to one pass.
  const int passes = std::max(1, static_cast<int>(std::ceil(limits - 1e-9)));
  const double step = std::pow(ratio, 1.0 / passes);
  std::vector<float> converted = ConvertOnce(samples, channels, passes == 1 ? ratio : step, converter);
  for (int i = 1; i < passes; ++i) converted = ConvertOnce(converted, channels, step, converter);
  // The length comes from the original frame count, so the rounding of separate passes does not
  // add up.
  converted.resize(outFrames * static_cast<std::size_t>(channels), 0.0f);
  return converted;
}

// Uses the same ratio and rounding as outFrames in ResampleToRate, so the count foretold is the
// count made.
std::uint64_t ResampledFrames(const Wave& w) {
  if (IsFz1Rate(w.samplesPerSec) || w.samplesPerSec == 0) return w.Frames();
  return static_cast<std::uint64_t>(std::llround(w.Frames() * RatioTo(w, NearestFz1Rate(w.samplesPerSec))));
}

Wave ResampleToNearestFz1Rate(const Wave& w) {
  if (IsFz1Rate(w.samplesPerSec)) return w;
  if (w.samplesPerSec == 0) throw std::invalid_argument("a wave of 0 Hz cannot be resampled");
  return ResampleToRate(w, NearestFz1Rate(w.samplesPerSec));
}

Wave ResampleToRate(const Wave& w, std::uint32_t rate) {
  if (w.samplesPerSec == rate) return w;
  if (w.samplesPerSec == 0) throw std::invalid_argument("a wave of 0 Hz cannot be resampled");
  if (rate == 0) throw std::invalid_argument("a wave cannot be resampled to 0 Hz");
  const double ratio = RatioTo(w, rate);
  // A ratio beyond two passes of the converter is refused.
  const double onePass = kMaxResampleStep;
  if (ratio > onePass * onePass || ratio < 1.0 / (onePass * onePass))
    throw std::invalid_argument(std::to_string(w.samplesPerSec) + " Hz is too far from " + std::to_string(rate) +
                                " Hz to resample (a ratio beyond " + std::to_string(static_cast<long>(onePass * onePass)) +
                                ")");
  const auto outFrames = static_cast<std::size_t>(std::llround(w.Frames() * ratio));
  // An empty wave is let through and stays empty; only a wave that has frames and would lose them
  // all is refused.
  if (outFrames == 0 && w.Frames() > 0) {
    char lasts[32];
    // 1000 frames at 2147483647 Hz give "0.47".
    std::snprintf(lasts, sizeof lasts, "%.2g", 1e6 * static_cast<double>(w.Frames()) / w.samplesPerSec);
    throw std::invalid_argument("its " + std::to_string(w.Frames()) + " frames at " + std::to_string(w.samplesPerSec) +
                                " Hz last " + lasts + " microseconds, less than one frame at " + std::to_string(rate) + " Hz");
  }

  // Starting from a copy carries over whatever is not set below, such as the name, the unity note
  // and the marks.
  Wave out = w;
  out.samplesPerSec = rate;
  const std::vector<float> converted = ConvertRate(ToFloat(w), w.channels, ratio, SRC_SINC_BEST_QUALITY);
  out.data = FromFloat(converted, w.bitsPerSample);

  for (Loop& l : out.loops) {
    // Entries in no use stay in the table untouched, so the loops after them keep their numbers
    // and the marks still point at the right ones.
    if (l.type == host::loop::kTypeEmpty) continue;
    l.start = ScaleFrame(l.start, ratio, outFrames);
    l.end = ScaleFrame(l.end, ratio, outFrames);
  }
  // The period is in nanoseconds: 55556 at 18000 Hz.
  if (out.sampler) out.sampler->samplePeriod = static_cast<std::uint32_t>(std::lround(1e9 / rate));
  return out;
}

}  // namespace hostapp
