/*
 * Finds the ruler's ticks by trying steps from 0.1 ms upward. TicksEvery builds the ticks of one
 * step; RulerTicks measures their labels and takes the first step that leaves them room.
 */
#include "desktop/ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace desktop {

namespace {

// Ticks never closer than this, however short their labels.
constexpr double kFewestPixels = 70;

// The ticks `step` seconds apart.
std::vector<RulerTick> TicksEvery(double step, const WaveView& view, std::uint32_t rate, int width) {
  std::vector<RulerTick> ticks;
  const char* format = step >= 1 ? "%.0f s  %zu" : step < 0.01 ? "%.4f s  %zu" : step < 0.1 ? "%.3f s  %zu" : "%.2f s  %zu";
  // The first tick at or after the left edge: frame 60000 at rate 48000 is 1.25 s, so steps of 0.5
  // s start at n = 3.
  const double start = std::ceil(static_cast<double>(view.first) / rate / step);
  for (double n = start; n * step * rate < static_cast<double>(view.first + view.count); ++n) {
    const double t = n * step;
    const auto frame = static_cast<std::size_t>(std::llround(t * rate));
    // Rounding can carry the last time onto the end frame, which is outside the view.
    if (frame >= view.first + view.count) break;
    char label[48];
    std::snprintf(label, sizeof label, format, t, frame);
    ticks.push_back({frame, std::floor(view.XOf(frame, width)) + 0.5, label});
  }
  return ticks;
}

}  // namespace

std::vector<RulerTick> RulerTicks(const WaveView& view, std::uint32_t rate, int width,
                                  const std::function<double(const std::string&)>& labelWidth) {
  if (rate == 0 || view.count == 0 || width <= 0) return {};
  const double secondsAcross = static_cast<double>(view.count) / rate;
  double step = 1e-4;
  // The factor sees `i` after its increment, so steps run 1, 2, 5, 10. For 10 s across 1000
  // pixels, 0.5 s is too close at 50 pixels; 1 s gives 100, enough for labels 90 wide.
  for (int i = 0; i < 60; ++i, step *= (i % 3 == 2) ? 2.5 : 2) {
    const double apart = step * width / secondsAcross;
    if (apart < kFewestPixels) continue;
    std::vector<RulerTick> ticks = TicksEvery(step, view, rate, width);
    double widest = 0;
    for (const RulerTick& t : ticks) widest = std::max(widest, labelWidth(t.label));
    // A tick's line is rounded to a pixel's middle: a pixel less room at worst.
    if (apart - 1 >= widest + kRulerLabelGap) {
      for (RulerTick& t : ticks) {
        if (t.x + kRulerLabelOffset + labelWidth(t.label) > width) t.label.clear();
      }
      return ticks;
    }
  }
  return {};
}

}  // namespace desktop
