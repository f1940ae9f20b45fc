// The time ruler along the top of a slot's waveform, laid out apart from any drawing: ticks
// at round times, each labelled with its time and frame, never so close that a label runs
// into the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "desktop/wave_view.h"

namespace desktop {

struct RulerTick {
  std::size_t frame = 0;
  double x = 0;       // the tick's line, a pixel's middle; its label begins kRulerLabelOffset right of it
  std::string label;  // "1.25 s  45000"; empty for a tick too near the right edge for its label
};

// The least room between a label's end and the next tick, and where a label begins.
inline constexpr double kRulerLabelGap = 6;
inline constexpr double kRulerLabelOffset = 3;

// The ticks of the view of a wave at `rate` across `width` pixels: at round seconds (1, 2 or
// 5 times a power of ten, whole seconds without decimals), at least 70 pixels apart and far
// enough apart that the widest label, as `labelWidth` measures it in pixels, ends
// kRulerLabelGap short of the next tick. A label that would run past the right edge is left
// out; its tick stays.
std::vector<RulerTick> RulerTicks(const WaveView& view, std::uint32_t rate, int width,
                                  const std::function<double(const std::string&)>& labelWidth);

}  // namespace desktop
