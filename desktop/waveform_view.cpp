#include "desktop/waveform_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/ruler.h"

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
constexpr Colour kSelection{0.95, 0.95, 1.00};
constexpr Colour kCursor{1.00, 1.00, 1.00};
constexpr Colour kPlaying{1.00, 0.35, 0.85};  // apart from the wave's green and the marks' colours
constexpr Colour kRuler{0.16, 0.17, 0.20};

void Set(cairo_t* cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// The strip along the top of the wave's area that holds the loop labels.
constexpr int kLabelStrip = 17;

// A marked loop: its two ends as lines down through the wave, and in the strip above it a
// bar from end to end with its label ("S sustain", "R release") at its start, dark on the
// mark's colour so that it reads at any size.
void MarkLoop(cairo_t* cr, const hostapp::Loop& loop, const WaveView& view, int width, int height, Colour colour,
              const char* label) {
  const double x0 = view.XOf(loop.start, width);
  const double x1 = view.XOf(static_cast<std::size_t>(loop.end) + 1, width);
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
  // The label stays in the view when the loop starts near its right end or before its left.
  const double labelWidth = e.x_advance + 8;
  const double labelLeft = std::clamp(x0, 0.0, std::max(0.0, width - labelWidth));
  Set(cr, colour, 0.45);
  cairo_rectangle(cr, x0, 2, std::max(1.0, x1 - x0), kLabelStrip - 4);
  cairo_fill(cr);
  Set(cr, colour);
  cairo_rectangle(cr, labelLeft, 1, labelWidth, kLabelStrip - 2);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
  cairo_move_to(cr, labelLeft + 4, kLabelStrip - 4.5);
  cairo_show_text(cr, label);
}

// A vertical line across the wave at frame `frame`'s left edge.
void Line(cairo_t* cr, const WaveView& view, std::size_t frame, int width, int top, int height, Colour colour) {
  const double x = std::floor(view.XOf(frame, width)) + 0.5;
  if (x < 0 || x > width) return;
  Set(cr, colour);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x, top);
  cairo_line_to(cr, x, top + height);
  cairo_stroke(cr);
}

// The ruler's strip, and its ticks with their labels (ruler.h).
void DrawRuler(cairo_t* cr, const WaveView& view, std::uint32_t rate, int width) {
  Set(cr, kRuler);
  cairo_rectangle(cr, 0, 0, width, kRulerHeight);
  cairo_fill(cr);
  Set(cr, kText);
  cairo_set_font_size(cr, 10);
  cairo_set_line_width(cr, 1);
  const auto labelWidth = [cr](const std::string& label) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    return e.x_advance;
  };
  for (const RulerTick& tick : RulerTicks(view, rate, width, labelWidth)) {
    cairo_move_to(cr, tick.x, kRulerHeight - 5);
    cairo_line_to(cr, tick.x, kRulerHeight);
    cairo_stroke(cr);
    cairo_move_to(cr, tick.x + kRulerLabelOffset, kRulerHeight - 5);
    cairo_show_text(cr, tick.label.c_str());
  }
}

}  // namespace

void DrawWaveform(cairo_t* cr, const hostapp::Wave* wave, const hostapp::LoopMarks& marks, int width, int fullHeight,
                  const char* emptyText, const EditorMarks& editor) {
  const int top = editor.ruler ? kRulerHeight : 0;
  const int height = fullHeight - top;
  Set(cr, kBackground);
  cairo_rectangle(cr, 0, 0, width, fullHeight);
  cairo_fill(cr);
  Set(cr, kBackground);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  const std::size_t frames = wave == nullptr ? 0 : wave->Frames();
  if (frames == 0) {
    Set(cr, kText);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t e;
    cairo_text_extents(cr, emptyText, &e);
    cairo_move_to(cr, (width - e.width) / 2, (fullHeight + e.height) / 2);
    cairo_show_text(cr, emptyText);
    return;
  }
  const WaveView view = editor.view.Within(frames);
  if (editor.ruler) DrawRuler(cr, view, wave->samplesPerSec, width);
  cairo_save(cr);
  cairo_translate(cr, 0, top);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  const int channels = std::max(1, wave->channels);
  // The wave below the label strip.
  const double waveTop = kLabelStrip;
  const double lane = (height - waveTop) / channels;
  for (const hostapp::Loop& loop : wave->loops) {
    if (!LoopsSomething(loop)) continue;
    const double x0 = view.XOf(loop.start, width);
    const double x1 = view.XOf(static_cast<std::size_t>(loop.end) + 1, width);
    Set(cr, kLoopShade, 0.38);
    cairo_rectangle(cr, x0, waveTop, std::max(1.0, x1 - x0), height - waveTop);
    cairo_fill(cr);
    Set(cr, kLoopShade, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x0 + 0.5, waveTop + 0.5, std::max(1.0, x1 - x0) - 1, height - waveTop - 1);
    cairo_stroke(cr);
  }
  if (editor.selection && !editor.selection->Empty()) {
    const double x0 = view.XOf(editor.selection->first, width), x1 = view.XOf(editor.selection->end, width);
    Set(cr, kSelection, 0.18);
    cairo_rectangle(cr, x0, 0, std::max(1.0, x1 - x0), height);
    cairo_fill(cr);
  }
  for (int ch = 0; ch < channels; ++ch) {
    const double laneTop = waveTop + ch * lane, mid = laneTop + lane / 2, half = lane / 2 - 2;
    if (channels > 1) {
      Set(cr, kLane, 0.5);
      cairo_rectangle(cr, 0, laneTop + 1, width, lane - 2);
      cairo_fill(cr);
    }
    Set(cr, kZeroLine);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 0, mid + 0.5);
    cairo_line_to(cr, width, mid + 0.5);
    cairo_stroke(cr);
    std::vector<ColumnExtent> columns = WaveformColumns(*wave, ch, view.first, view.count, width);
    Set(cr, kWave);
    // Whole-pixel columns without antialiasing: cairo fills them as plain boxes, several
    // times faster than shapes it must smooth.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (std::size_t x = 0; x < columns.size(); ++x) {
      // At least one pixel high, so silence still shows as a line.
      const double y0 = std::floor(mid - columns[x].high * half);
      const double y1 = std::max(y0 + 1, std::ceil(mid - columns[x].low * half));
      cairo_rectangle(cr, static_cast<double>(x), y0, 1, y1 - y0);
    }
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  }
  auto loopAt = [&](std::uint16_t k) -> const hostapp::Loop* {  // FZ-1 loop k, 0 none
    if (k == 0 || k > wave->loops.size()) return nullptr;
    return &wave->loops[k - 1u];
  };
  if (const hostapp::Loop* l = loopAt(marks.release)) MarkLoop(cr, *l, view, width, height, kRelease, "R release");
  if (const hostapp::Loop* l = loopAt(marks.sustain)) MarkLoop(cr, *l, view, width, height, kSustain, "S sustain");
  // The other loops' ends, thin, so that each can be seen and dragged.
  for (std::size_t i = 0; i < wave->loops.size(); ++i) {
    const hostapp::Loop& l = wave->loops[i];
    if (!LoopsSomething(l) || i + 1 == marks.sustain || i + 1 == marks.release) continue;
    Line(cr, view, l.start, width, 0, height, kLoopShade);
    Line(cr, view, static_cast<std::size_t>(l.end) + 1, width, 0, height, kLoopShade);
  }
  if (editor.cursor) Line(cr, view, *editor.cursor, width, 0, height, kCursor);
  if (editor.playing) Line(cr, view, *editor.playing, width, 0, height, kPlaying);
  cairo_restore(cr);
}

}  // namespace desktop
