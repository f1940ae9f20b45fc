/*
 * Paints the seam with cairo in layers: the background, the line at the join, then each channel's
 * zero line, curve and points, and the label on top. LayOutSeam chooses the frames and the scale;
 * the code here turns them into pixels and keeps nothing between calls.
 */
#include "desktop/seam_view.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "desktop/seam_layout.h"
#include "editing/samples.h"

namespace desktop {

void DrawSeam(cairo_t* cr, const hostapp::Wave* wave, const hostapp::Loop* loop, int width, int height) {
  cairo_set_source_rgb(cr, 0.10, 0.11, 0.13);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_set_font_size(cr, 10);
  // A missing wave or loop gives the same empty layout as a loop outside the wave, so one branch
  // serves them all; past it both pointers are known not to be null.
  const SeamLayout seam = wave != nullptr && loop != nullptr ? LayOutSeam(*wave, *loop) : SeamLayout{};
  if (seam.frames.empty()) {
    cairo_set_source_rgb(cr, 0.75, 0.77, 0.80);
    cairo_move_to(cr, 6, height / 2.0);
    cairo_show_text(cr, "no loop: no seam");
    return;
  }
  const std::vector<std::size_t>& frames = seam.frames;
  // Each frame has a column of equal width with its point in the middle. For 80 frames in 160
  // pixels dx is 2, and a join at 40 puts xJoin at 80, between the points at 79 and 81.
  const double dx = static_cast<double>(width) / static_cast<double>(frames.size());
  const double xJoin = dx * static_cast<double>(seam.join);
  cairo_set_source_rgb(cr, 1.00, 0.78, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, xJoin + 0.5, 0);
  cairo_line_to(cr, xJoin + 0.5, height);
  cairo_stroke(cr);

  const int channels = std::max(1, wave->channels);
  const double lane = static_cast<double>(height) / channels;
  const double full = wave->bitsPerSample == 8 ? 128.0 : 32768.0;
  for (int c = 0; c < channels; ++c) {
    const double mid = c * lane + lane / 2, half = lane / 2 - 2;
    cairo_set_source_rgb(cr, 0.30, 0.32, 0.36);
    cairo_move_to(cr, 0, mid + 0.5);
    cairo_line_to(cr, width, mid + 0.5);
    cairo_stroke(cr);
    // Cairo's y grows downwards, hence the minus. A 16-bit sample of 16384 at zoom 1 rises half of
    // `half`; the clamp keeps a louder one inside its lane.
    const auto y = [&](std::size_t f) {
      return mid - std::clamp(editing::SampleAt(*wave, f, c) / full * seam.zoom, -1.0, 1.0) * half;
    };
    cairo_set_source_rgb(cr, 0.45, 0.80, 0.55);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double x = dx * (static_cast<double>(i) + 0.5);
      if (i == 0) cairo_move_to(cr, x, y(frames[i]));
      else cairo_line_to(cr, x, y(frames[i]));
    }
    cairo_stroke(cr);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double x = dx * (static_cast<double>(i) + 0.5);
      cairo_rectangle(cr, x - 1, y(frames[i]) - 1, 2, 2);
    }
    cairo_fill(cr);
  }
  // Which frame each side ends on, and the one scale both are drawn at.
  cairo_set_source_rgb(cr, 0.75, 0.77, 0.80);
  char zoom[32] = "";
  if (seam.zoom >= 1.05) std::snprintf(zoom, sizeof zoom, "  ×%.0f", seam.zoom);
  const std::string label = "end " + std::to_string(loop->end) + " | start " + std::to_string(loop->start) + zoom;
  cairo_move_to(cr, 4, 11);
  cairo_show_text(cr, label.c_str());
}

}  // namespace desktop
