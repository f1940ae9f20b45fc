// The time ruler along the top of a slot's waveform, laid out apart from any drawing: ticks
// at round times, each labelled with its time and frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/wave_view.h"

namespace desktop {

struct RulerTick {
  std::size_t frame = 0;
  double x = 0;       // the tick's line, a pixel's middle
  std::string label;  // "1.25 s  45000", drawn just right of the line
};

// The ticks of the view of a wave at `rate` across `width` pixels: at round seconds (1, 2 or
// 5 times a power of ten) at least 70 pixels apart.
std::vector<RulerTick> RulerTicks(const WaveView& view, std::uint32_t rate, int width);

}  // namespace desktop
