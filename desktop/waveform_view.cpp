#include "desktop/waveform_view.h"

#include <algorithm>
#include <string>

namespace desktop {

namespace {

struct Colour {
  double r, g, b;
};
constexpr Colour kBackground{0.10, 0.11, 0.13};
constexpr Colour kLane{0.14, 0.15, 0.18};
constexpr Colour kZeroLine{0.30, 0.32, 0.36};
constexpr Colour kWave{0.45, 0.80, 0.55};
constexpr Colour kLoopShade{0.35, 0.55, 0.95};
constexpr Colour kSustain{1.00, 0.78, 0.25};
constexpr Colour kRelease{1.00, 0.40, 0.40};
constexpr Colour kText{0.75, 0.77, 0.80};

void Set(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The x of a frame's left edge.
double FrameX(std::size_t frame, std::size_t frames, int width) {
  return static_cast<double>(frame) * width / static_cast<double>(std::max<std::size_t>(1, frames));
}

// The strip above the wave that holds the loop labels.
constexpr int kLabelStrip = 17;

// A marked loop: its two ends as lines down through the wave, and above the wave a bar
// from end to end with its label ("S sustain", "R release") at its start, dark on the
// mark's colour so it reads at any size.
void MarkLoop(cairo_t* cr, const hostapp::Loop& loop, std::size_t frames, int width, int height, Colour colour,
              const char* label) {
  const double x0 = FrameX(loop.start, frames, width);
  const double x1 = FrameX(static_cast<std::size_t>(loop.end) + 1, frames, width);
  Set(cr, colour);
  cairo_set_line_width(cr, 1.5);
  for (double x : {x0, x1}) {
    cairo_move_to(cr, x, kLabelStrip);
    cairo_line_to(cr, x, height);
  }
  cairo_stroke(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 12);
  cairo_text_extents_t e;
  cairo_text_extents(cr, label, &e);
  // The label stays inside the view when the loop starts near its right end.
  const double labelWidth = e.x_advance + 8;
  const double barLeft = std::min(x0, std::max(0.0, width - labelWidth));
  Set(cr, colour, 0.45);
  cairo_rectangle(cr, x0, 2, std::max(1.0, x1 - x0), kLabelStrip - 4);
  cairo_fill(cr);
  Set(cr, colour);
  cairo_rectangle(cr, barLeft, 1, labelWidth, kLabelStrip - 2);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
  cairo_move_to(cr, barLeft + 4, kLabelStrip - 4.5);
  cairo_show_text(cr, label);
}

}  // namespace

void DrawWaveform(cairo_t* cr, const hostapp::Wave* wave, const hostapp::LoopMarks& marks, int width, int height,
                  const char* emptyText) {
  Set(cr, kBackground);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  const std::size_t frames = wave == nullptr ? 0 : wave->Frames();
  if (frames == 0) {
    Set(cr, kText);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t e;
    cairo_text_extents(cr, emptyText, &e);
    cairo_move_to(cr, (width - e.width) / 2, (height + e.height) / 2);
    cairo_show_text(cr, emptyText);
    return;
  }
  const int channels = std::max(1, wave->channels);
  // The wave below the label strip.
  const double waveTop = kLabelStrip;
  const double lane = (height - waveTop) / channels;
  for (const hostapp::Loop& loop : wave->loops) {
    if (!LoopsSomething(loop)) continue;
    const double x0 = FrameX(loop.start, frames, width);
    const double x1 = FrameX(static_cast<std::size_t>(loop.end) + 1, frames, width);
    Set(cr, kLoopShade, 0.38);
    cairo_rectangle(cr, x0, waveTop, std::max(1.0, x1 - x0), height - waveTop);
    cairo_fill(cr);
    Set(cr, kLoopShade, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x0 + 0.5, waveTop + 0.5, std::max(1.0, x1 - x0) - 1, height - waveTop - 1);
    cairo_stroke(cr);
  }
  for (int ch = 0; ch < channels; ++ch) {
    const double top = waveTop + ch * lane, mid = top + lane / 2, half = lane / 2 - 2;
    if (channels > 1) {
      Set(cr, kLane, 0.5);
      cairo_rectangle(cr, 0, top + 1, width, lane - 2);
      cairo_fill(cr);
    }
    Set(cr, kZeroLine);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 0, mid + 0.5);
    cairo_line_to(cr, width, mid + 0.5);
    cairo_stroke(cr);
    std::vector<ColumnExtent> columns = WaveformColumns(*wave, ch, 0, frames, width);
    Set(cr, kWave);
    for (std::size_t x = 0; x < columns.size(); ++x) {
      // At least one pixel high, so silence still shows as a line.
      const double y0 = mid - columns[x].high * half, y1 = std::max(y0 + 1, mid - columns[x].low * half);
      cairo_rectangle(cr, static_cast<double>(x), y0, 1, y1 - y0);
    }
    cairo_fill(cr);
  }
  auto loopAt = [&](std::uint16_t k) -> const hostapp::Loop* {  // FZ-1 loop k, 0 none
    if (k == 0 || k > wave->loops.size()) return nullptr;
    return &wave->loops[k - 1u];
  };
  if (const hostapp::Loop* l = loopAt(marks.release)) MarkLoop(cr, *l, frames, width, height, kRelease, "R release");
  if (const hostapp::Loop* l = loopAt(marks.sustain)) MarkLoop(cr, *l, frames, width, height, kSustain, "S sustain");
}

}  // namespace desktop
