/*
 * Paints a small picture of the join a loop makes, in one pass with no state kept between calls.
 * It gathers a list of frame numbers, those leading up to the loop's end and then those from its
 * start. The join line and each channel's curve are laid out from that one list, so they stay in
 * step.
 */
#include "desktop/seam_view.h"

#include <algorithm>
#include <string>

#include "editing/samples.h"

namespace desktop {

void DrawSeam(cairo_t* cr, const hostapp::Wave* wave, const hostapp::Loop* loop, int width, int height) {
  cairo_set_source_rgb(cr, 0.10, 0.11, 0.13);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_set_font_size(cr, 10);
  // The rest reads frames up to end, so end must lie inside the wave; a loop whose end precedes
  // its start also gets just the text.
  if (wave == nullptr || loop == nullptr || loop->end >= wave->Frames() || loop->end < loop->start) {
    cairo_set_source_rgb(cr, 0.75, 0.77, 0.80);
    cairo_move_to(cr, 6, height / 2.0);
    cairo_show_text(cr, "no loop: no seam");
    return;
  }
  // Frames end - kSeamFrames + 1 .. end, then start .. start + kSeamFrames - 1 (within the wave).
  std::vector<std::size_t> frames;
  for (int i = kSeamFrames - 1; i >= 0; --i)
    if (loop->end >= static_cast<std::uint32_t>(i)) frames.push_back(loop->end - static_cast<std::uint32_t>(i));
  // With start 200 and end 1000 in a long wave, the list holds 961 to 1000 and then 200 to 239, so
  // join is 40 of 80 and, at width 160, the line falls at x 80.
  const std::size_t join = frames.size();
  for (int i = 0; i < kSeamFrames && loop->start + static_cast<std::size_t>(i) < wave->Frames(); ++i)
    frames.push_back(loop->start + static_cast<std::size_t>(i));
  const double dx = static_cast<double>(width) / static_cast<double>(std::max<std::size_t>(frames.size(), 1));
  const double xJoin = dx * static_cast<double>(join);
  cairo_set_source_rgb(cr, 1.00, 0.78, 0.25);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, xJoin + 0.5, 0);
  cairo_line_to(cr, xJoin + 0.5, height);
  cairo_stroke(cr);

  const int channels = std::max(1, wave->channels);
  const double lane = static_cast<double>(height) / channels;
  const double full = wave->bitsPerSample == 8 ? 128.0 : 32768.0;
  for (int c = 0; c < channels; ++c) {
    // At height 100 with two channels the middles are 25 and 75 and half is 23, so a 16-bit sample
    // of 16384 is drawn 11.5 above its middle.
    const double mid = c * lane + lane / 2, half = lane / 2 - 2;
    cairo_set_source_rgb(cr, 0.30, 0.32, 0.36);
    cairo_move_to(cr, 0, mid + 0.5);
    cairo_line_to(cr, width, mid + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.45, 0.80, 0.55);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double x = dx * (static_cast<double>(i) + 0.5);
      const double y = mid - editing::SampleAt(*wave, frames[i], c) / full * half;
      if (i == 0) cairo_move_to(cr, x, y);
      else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const double x = dx * (static_cast<double>(i) + 0.5);
      const double y = mid - editing::SampleAt(*wave, frames[i], c) / full * half;
      cairo_rectangle(cr, x - 1, y - 1, 2, 2);
    }
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.75, 0.77, 0.80);
  const std::string label = "seam: " + std::to_string(loop->end) + " | " + std::to_string(loop->start);
  cairo_move_to(cr, 4, 11);
  cairo_show_text(cr, label.c_str());
}

}  // namespace desktop
