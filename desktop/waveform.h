// The waveform of a wave as a slot view draws it: for each pixel column the lowest and the
// highest sample value of the frames under that column, per channel. A column reads at
// most kMaxFramesPerColumn frames, evenly spread over its frames, so a long wave costs no
// more to draw than a short one.
#pragma once

#include <cstddef>
#include <vector>

#include "wave/wave.h"

namespace desktop {

inline constexpr std::size_t kMaxFramesPerColumn = 256;

// -1.0 to 1.0, the full scale of the wave's sample format.
struct ColumnExtent {
  float low = 0;
  float high = 0;
};

// `columns` extents of one channel of the frames first .. first + count - 1 (clipped to
// the wave); empty for no columns or no frames.
std::vector<ColumnExtent> WaveformColumns(const hostapp::Wave& wave, int channel, std::size_t first,
                                          std::size_t count, int columns);

// Whether a slot shows and counts a loop of the wave's table: one in use that loops more
// than its start (a received voice has a table of 8, and those that loop nothing are not).
inline bool LoopsSomething(const hostapp::Loop& loop) {
  return loop.type != host::loop::kTypeEmpty && loop.end > loop.start;
}

}  // namespace desktop
