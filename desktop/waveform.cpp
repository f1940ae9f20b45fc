#include "desktop/waveform.h"

#include <algorithm>
#include <cstdint>

namespace desktop {

namespace {

// A sample of the wave at full scale -1..1: 8-bit data is unsigned around 128, 16-bit data
// signed little-endian.
float SampleAt(const hostapp::Wave& wave, std::size_t frame, int channel) {
  const int bytes = wave.bitsPerSample / 8;
  const std::size_t at = frame * static_cast<std::size_t>(wave.BytesPerFrame()) + static_cast<std::size_t>(channel * bytes);
  if (bytes == 1) return (static_cast<int>(wave.data[at]) - 128) / 128.0f;
  const auto value = static_cast<std::int16_t>(wave.data[at] | (wave.data[at + 1] << 8));
  return value / 32768.0f;
}

}  // namespace

std::vector<ColumnExtent> WaveformColumns(const hostapp::Wave& wave, int channel, std::size_t first,
                                          std::size_t count, int columns) {
  const std::size_t frames = wave.Frames();
  if (columns <= 0 || first >= frames || count == 0 || channel < 0 || channel >= wave.channels ||
      (wave.bitsPerSample != 8 && wave.bitsPerSample != 16)) {
    return {};
  }
  count = std::min(count, frames - first);
  std::vector<ColumnExtent> out(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    // The frames under column c; a column narrower than a frame shows the frame it is on.
    std::size_t begin = first + count * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
    std::size_t end = first + count * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns);
    if (end <= begin) end = begin + 1;
    const std::size_t span = end - begin;
    const std::size_t step = std::max<std::size_t>(1, span / kMaxFramesPerColumn);
    float low = SampleAt(wave, begin, channel), high = low;
    for (std::size_t f = begin + step; f < end; f += step) {
      const float v = SampleAt(wave, f, channel);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    out[static_cast<std::size_t>(c)] = ColumnExtent{low, high};
  }
  return out;
}

}  // namespace desktop
