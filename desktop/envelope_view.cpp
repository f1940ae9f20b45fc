/*
 * Draws the two envelopes in a GTK drawing area and lets their points be dragged with the first
 * mouse button. Show fills amplifier_ and filter_ from a block; a press near a point starts drag_,
 * each motion rewrites the dragged envelope from the copy taken at the press, and the release
 * reports the old and new envelopes through the changed hook. Handlers and drawing both take their
 * rectangles from PlotOf, so pointer positions and curves share the same plot coordinates. The
 * handlers get this object as a bare pointer, so it must stay at its address while the widget can
 * emit signals.
 */
#include "desktop/envelope_view.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

constexpr double kPad = 8;        // at the sides of the plots
constexpr double kTitle = 18;     // the line above the plots
constexpr double kCaption = 15;   // a plot's name and its step's values, above it

// Draws with the source colour already set on cr, its top left corner at (x, y). The size is
// absolute, in device units and not points, so the text fits the fixed heights kept for it. The
// widget's font is copied since the context owns the original; the copy and the layout are
// released here.
void Text(cairo_t* cr, GtkWidget* widget, const std::string& text, double x, double y, double size) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout)));
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

const char* NameOf(EnvelopeKind kind) { return kind == EnvelopeKind::kAmplifier ? "Amplifier" : "Filter"; }

}  // namespace

EnvelopeView::EnvelopeView(Hooks hooks) : hooks_(std::move(hooks)) {
  area_ = gtk_drawing_area_new();
  gtk_widget_set_size_request(area_, -1, kHeight);
  // A drawing area doesn't get these pointer events unless they are asked for.
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer s) -> gboolean {
                     static_cast<EnvelopeView*>(s)->Draw(cr);
                     return TRUE;
                   }), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer s) -> gboolean {
                     auto* self = static_cast<EnvelopeView*>(s);
                     if (e->button != 1 || !self->shown_ || !self->editable_) return FALSE;
                     for (EnvelopeKind kind : {EnvelopeKind::kAmplifier, EnvelopeKind::kFilter}) {
                       const Box p = self->PlotOf(kind);
                       // PointAt works in plot coordinates, so the plot's corner is taken off the
                       // pointer's position first. The amplifier is tried first, and the first
                       // plot with a point in reach takes the press.
                       if (const std::optional<int> step = self->ShapeOf(kind).PointAt(e->x - p.x, e->y - p.y)) {
                         Drag drag;
                         drag.kind = kind;
                         drag.step = *step;
                         drag.before = self->EnvelopeOfKind(kind);
                         self->drag_ = drag;
                         return TRUE;
                       }
                     }
                     return FALSE;
                   }), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer s) -> gboolean {
                     auto* self = static_cast<EnvelopeView*>(s);
                     if (!self->shown_) return FALSE;
                     if (self->drag_) {
                       const Box p = self->PlotOf(self->drag_->kind);
                       // Each motion starts again from the envelope at the press, not from the
                       // last result. Rounding of rate and level therefore doesn't build up, and
                       // bringing the level back to where it was restores the step's old rate
                       // byte.
                       const Envelope moved =
                           EnvelopeShape(self->drag_->before, p.width, p.height).Dragged(self->drag_->step, e->x - p.x, e->y - p.y);
                       (self->drag_->kind == EnvelopeKind::kAmplifier ? self->amplifier_ : self->filter_) = moved;
                       gtk_widget_queue_draw(self->area_);
                       return TRUE;
                     }
                     decltype(self->pointed_) pointed;
                     for (EnvelopeKind kind : {EnvelopeKind::kAmplifier, EnvelopeKind::kFilter}) {
                       const Box p = self->PlotOf(kind);
                       if (const std::optional<int> step = self->ShapeOf(kind).PointAt(e->x - p.x, e->y - p.y))
                         pointed = std::make_pair(kind, *step);
                     }
                     // Redraws only when the pointer moves onto another point or off one, not at
                     // every motion.
                     if (pointed != self->pointed_) {
                       self->pointed_ = pointed;
                       gtk_widget_queue_draw(self->area_);
                     }
                     return FALSE;
                   }), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer s) -> gboolean {
                     auto* self = static_cast<EnvelopeView*>(s);
                     if (e->button != 1 || !self->drag_) return FALSE;
                     // The drag is copied out and cleared before the hook runs, so the hook is
                     // called with the drag already over. A press and release that leave the
                     // envelope equal to its old self call nothing.
                     const Drag drag = *self->drag_;
                     self->drag_.reset();
                     const Envelope& after = self->EnvelopeOfKind(drag.kind);
                     if (!(after == drag.before) && self->hooks_.changed) self->hooks_.changed(drag.kind, drag.before, after);
                     return TRUE;
                   }), this);
}

void EnvelopeView::Show(const std::optional<hostapp::VoiceParameterBlock>& block, const std::string& title, bool editable,
                        const std::string& why) {
  shown_ = block.has_value();
  editable_ = editable;
  title_ = title;
  why_ = why;
  // A drag under way is dropped without a call to the changed hook, since its step and starting
  // envelope belong to what was shown before. The point under the pointer is found again at the
  // next motion.
  drag_.reset();
  pointed_.reset();
  if (block) {
    amplifier_ = EnvelopeOf(*block, EnvelopeKind::kAmplifier);
    filter_ = EnvelopeOf(*block, EnvelopeKind::kFilter);
  }
  gtk_widget_set_tooltip_text(area_, shown_ && editable_ ? "Drag a point: up and down its level, sideways its rate" : nullptr);
  gtk_widget_queue_draw(area_);
}

Box EnvelopeView::PlotOf(EnvelopeKind kind) const {
  const double width = gtk_widget_get_allocated_width(area_), height = gtk_widget_get_allocated_height(area_);
  // At the requested height of 164 each plot gets (164 - 18 - 30 - 4) / 2 = 56: the amplifier's
  // runs from 33 to 89, the filter's from 108 to 164. The sizes returned are at least 1, even when
  // the widget has little or no room.
  const double plot = (height - kTitle - 2 * kCaption - 4) / 2;
  const double top = kTitle + kCaption + (kind == EnvelopeKind::kAmplifier ? 0 : plot + kCaption + 4);
  return {kPad, top, std::max(width - 2 * kPad, 1.0), std::max(plot, 1.0)};
}

EnvelopeShape EnvelopeView::ShapeOf(EnvelopeKind kind) const {
  const Box p = PlotOf(kind);
  // A drag keeps the layout the envelope had as it began.
  if (drag_ && drag_->kind == kind) return EnvelopeShape(drag_->before, p.width, p.height);
  return EnvelopeShape(EnvelopeOfKind(kind), p.width, p.height);
}

void EnvelopeView::Draw(cairo_t* cr) const {
  GtkStyleContext* style = gtk_widget_get_style_context(area_);
  GdkRGBA fg;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &fg);
  gdk_cairo_set_source_rgba(cr, &fg);
  Text(cr, area_, shown_ ? title_ : why_, kPad, 0, 12);
  // Without a block the envelopes may still hold an earlier voice's values, so nothing past the
  // text line is drawn.
  if (!shown_) return;
  for (EnvelopeKind kind : {EnvelopeKind::kAmplifier, EnvelopeKind::kFilter}) DrawPlot(cr, kind);
}

void EnvelopeView::DrawPlot(cairo_t* cr, EnvelopeKind kind) const {
  const Box p = PlotOf(kind);
  const Envelope& e = EnvelopeOfKind(kind);
  const EnvelopeShape shape(e, p.width, p.height);
  cairo_save(cr);
  cairo_rectangle(cr, p.x, p.y, p.width, p.height);
  cairo_set_source_rgb(cr, 0.12, 0.13, 0.15);
  cairo_fill(cr);
  // From here to the restore the origin is the plot's corner, so the shape's points can be used as
  // they are.
  cairo_translate(cr, p.x, p.y);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_set_line_width(cr, 1);
  for (double level : {0.25, 0.5, 0.75}) {
    // The half pixel centres a line one unit wide on a pixel row, which keeps it sharp: in a plot
    // 56 high the first line lies at 14.5.
    cairo_move_to(cr, 0, std::round(p.height * level) + 0.5);
    cairo_line_to(cr, p.width, std::round(p.height * level) + 0.5);
  }
  cairo_stroke(cr);
  // The curve: solid up to the end step, dashed after it.
  const auto& pts = shape.Points();
  EnvelopePoint from = shape.Start();
  for (int s = 0; s < 8; ++s) {
    const EnvelopePoint to = pts[static_cast<std::size_t>(s)];
    // The end step itself still counts as played: an endStep of 4 draws steps 0 to 4 solid and 5
    // to 7 dashed.
    const bool played = s <= e.endStep;
    const double dash = 4;
    cairo_set_dash(cr, played ? nullptr : &dash, played ? 0 : 1, 0);
    cairo_set_source_rgba(cr, 0.45, 0.85, 0.6, played ? 1 : 0.45);
    cairo_set_line_width(cr, played ? 2 : 1);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    cairo_stroke(cr);
    from = to;
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  for (int s = 0; s < 8; ++s) {
    const EnvelopePoint pt = pts[static_cast<std::size_t>(s)];
    const bool pointed = (pointed_ && pointed_->first == kind && pointed_->second == s) ||
                         (drag_ && drag_->kind == kind && drag_->step == s);
    const double r = pointed ? 5.5 : 4;
    // The sustain step's point is a square, the others are circles.
    if (s == e.sustainStep) cairo_rectangle(cr, pt.x - r, pt.y - r, 2 * r, 2 * r);
    else cairo_arc(cr, pt.x, pt.y, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, s <= e.endStep ? 1 : 0.5);
    cairo_fill(cr);
    if (s == e.sustainStep) {
      cairo_set_source_rgb(cr, 0.95, 0.8, 0.35);
      // The letter's top is held between 0 and 14 units above the plot's bottom, so it stays
      // inside for levels near either edge. The clamp needs a plot at least 14 high; the requested
      // height gives 56.
      Text(cr, area_, "S", pt.x + 6, std::clamp(pt.y - 6, 0.0, p.height - 14), 10);
    }
  }
  // Its name, and the step under the pointer or dragged: its rate and level.
  std::string said = NameOf(kind);
  std::optional<int> step;
  // A point being dragged is named ahead of one merely pointed at, as pointed_ isn't updated
  // during a drag.
  if (drag_ && drag_->kind == kind) step = drag_->step;
  else if (pointed_ && pointed_->first == kind) step = pointed_->second;
  if (step) {
    const auto k = static_cast<std::size_t>(*step);
    said += "  step " + std::to_string(*step + 1) + ": rate " + std::to_string(RateSpeed(e.rates[k])) +
            (e.rates[k] & 0x80 ? " falling" : " rising") + ", level " + std::to_string(e.levels[k]);
  }
  // The caption lies above the plot and is placed in the widget's coordinates, so the shift of
  // origin has to be undone first.
  cairo_restore(cr);
  GtkStyleContext* style = gtk_widget_get_style_context(area_);
  GdkRGBA fg;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &fg);
  gdk_cairo_set_source_rgba(cr, &fg);
  Text(cr, area_, said, p.x, p.y - kCaption, 10);
}

}  // namespace desktop
