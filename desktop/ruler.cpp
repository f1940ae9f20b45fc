#include "desktop/ruler.h"

#include <cmath>
#include <cstdio>

namespace desktop {

std::vector<RulerTick> RulerTicks(const WaveView& view, std::uint32_t rate, int width) {
  std::vector<RulerTick> ticks;
  if (rate == 0 || view.count == 0 || width <= 0) return ticks;
  const double secondsAcross = static_cast<double>(view.count) / rate;
  double step = 1e-4;
  for (int i = 0; step * width / secondsAcross < 70 && i < 40; ++i) step *= (i % 3 == 1) ? 2.5 : 2;
  const double start = std::ceil(static_cast<double>(view.first) / rate / step) * step;
  for (double t = start; t * rate < static_cast<double>(view.first + view.count); t += step) {
    const auto frame = static_cast<std::size_t>(std::llround(t * rate));
    char label[48];
    std::snprintf(label, sizeof label, step < 0.01 ? "%.4f s  %zu" : step < 0.1 ? "%.3f s  %zu" : "%.2f s  %zu", t, frame);
    ticks.push_back({frame, std::floor(view.XOf(frame, width)) + 0.5, label});
  }
  return ticks;
}

}  // namespace desktop
