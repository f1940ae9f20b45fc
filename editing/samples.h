// One sample of a wave as a signed value, whatever its format: 16-bit words as they are,
// 8-bit bytes less 128 (the zero line). The edits read and write through these, so that each
// is written once for both formats.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "wave/wave.h"

namespace editing {

// The largest positive sample of the wave's format (32767 or 127).
inline int FullScale(const hostapp::Wave& w) { return w.bitsPerSample == 8 ? 127 : 32767; }

// Sample `channel` of frame `frame`.
inline int SampleAt(const hostapp::Wave& w, std::size_t frame, int channel) {
  const std::size_t i = frame * static_cast<std::size_t>(w.channels) + static_cast<std::size_t>(channel);
  if (w.bitsPerSample == 8) return w.data[i] - 128;
  return static_cast<std::int16_t>(w.data[2 * i] | w.data[2 * i + 1] << 8);
}

// Writes `value`, clipped to the format's range (-32768..32767 or -128..127).
inline void SetSampleAt(hostapp::Wave& w, std::size_t frame, int channel, long value) {
  const std::size_t i = frame * static_cast<std::size_t>(w.channels) + static_cast<std::size_t>(channel);
  if (w.bitsPerSample == 8) {
    w.data[i] = static_cast<std::uint8_t>(std::clamp(value, -128L, 127L) + 128);
    return;
  }
  const long v = std::clamp(value, -32768L, 32767L);
  w.data[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
  w.data[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// A sample scaled by `factor`, rounded half away from zero.
inline long Scaled(int sample, double factor) { return std::lround(sample * factor); }

}  // namespace editing
