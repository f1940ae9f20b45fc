/*
 * Paints a dialog scene through cairo in the look of the current GTK theme, without making any
 * widgets. A tree of style contexts, built once, stands in for the nodes real widgets would have;
 * each control's drawing picks its contexts, sets their state and passes them to the toolkit's
 * render calls. Scene rectangles are scaled to whole desktop pixels on the way. The contexts are
 * shared between controls, so a state or class set for one stays until another call changes it.
 */
#include "desktop/themed_drawing.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace desktop {

namespace {

using Kind = SceneControl::Kind;

// A style context for a node of the theme's tree of nodes under `parent` (null: a top node),
// as the toolkit makes one for a widget of that type, name and classes.
GtkStyleContext* Node(GtkStyleContext* parent, GType type, const char* name,
                      std::initializer_list<const char*> classes = {}) {
  // The new node is added to a copy of the parent's whole path, so that theme rules naming
  // ancestors match it. The parent's own path must stay as it is for its other children.
  GtkWidgetPath* path = parent != nullptr ? gtk_widget_path_copy(gtk_style_context_get_path(parent)) : gtk_widget_path_new();
  gtk_widget_path_append_type(path, type);
  // Position -1 is the last node of the path, the one just appended, so the append has to come
  // first.
  gtk_widget_path_iter_set_object_name(path, -1, name);
  for (const char* c : classes) gtk_widget_path_iter_add_class(path, -1, c);
  GtkStyleContext* context = gtk_style_context_new();
  gtk_style_context_set_path(context, path);
  // The path decides which theme rules match; the parent supplies inherited values such as font
  // and text colour.
  gtk_style_context_set_parent(context, parent);
  gtk_widget_path_unref(path);
  // The caller owns the one reference returned.
  return context;
}

// A rectangle in the desktop's pixels, on whole pixels.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};
Box Scaled(int left, int top, int right, int bottom, double scale) {
  // The edges are rounded and the size is their difference, so rectangles that share an edge still
  // meet. At scale 1.5, left 1 and right 2 become 2 and 3, a width of 1; rounding the width 1.5 by
  // itself would give 2 and overlap the neighbour.
  const double x0 = std::round(left * scale), y0 = std::round(top * scale);
  return {x0, y0, std::round(right * scale) - x0, std::round(bottom * scale) - y0};
}
Box Scaled(const platform::RECT& r, double scale) { return Scaled(r.left, r.top, r.right, r.bottom, scale); }

GtkStateFlags StateOf(const SceneControl& c) {
  // The flags add up, so a disabled radio button that is checked carries both.
  int f = GTK_STATE_FLAG_NORMAL;
  if (!c.enabled) f |= GTK_STATE_FLAG_INSENSITIVE;
  if (c.focused) f |= GTK_STATE_FLAG_FOCUSED;
  if (c.pushed) f |= GTK_STATE_FLAG_ACTIVE;
  if (c.checked) f |= GTK_STATE_FLAG_CHECKED;
  return static_cast<GtkStateFlags>(f);
}

// The context in the state given (for the rendering calls that follow).
GtkStyleContext* In(GtkStyleContext* context, GtkStateFlags state) {
  gtk_style_context_set_state(context, state);
  return context;
}

int IntProperty(GtkStyleContext* context, const char* property) {
  // The toolkit writes through this pointer by the property's own type, so the property named must
  // be an integer one, as min-width and min-height are.
  int value = 0;
  gtk_style_context_get(context, gtk_style_context_get_state(context), property, &value, nullptr);
  return value;
}

GtkBorder Margin(GtkStyleContext* context) {
  GtkBorder margin{};
  gtk_style_context_get_margin(context, gtk_style_context_get_state(context), &margin);
  return margin;
}

void Render(GtkStyleContext* context, cairo_t* cr, const Box& b) {
  // The frame goes over the background, which would otherwise cover the border.
  gtk_render_background(context, cr, b.x, b.y, b.w, b.h);
  gtk_render_frame(context, cr, b.x, b.y, b.w, b.h);
}

// A text as the driver gives it, in the context's font: "&" marks the next character as
// the mnemonic, which is underlined; "&&" is an "&".
PangoLayout* TextLayout(cairo_t* cr, GtkStyleContext* context, const std::string& text) {
  std::string shown;
  // A byte position in the shown text, not in the text given, as the markers are dropped; -1 means
  // no mnemonic.
  int underline = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An "&" at the very end marks nothing and is shown as it is. "A && &B" becomes "A & B" with
    // the underline at byte 4. If several characters are marked, the first gets the line.
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && underline < 0) underline = static_cast<int>(shown.size());
    }
    shown.push_back(text[i]);
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = nullptr;
  // The context hands out a copy of the font description, which is freed here once the layout has
  // taken its own.
  gtk_style_context_get(context, gtk_style_context_get_state(context), GTK_STYLE_PROPERTY_FONT, &font, nullptr);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // The driver's texts are bytes of the FZ-1's ASCII; others are shown as the toolkit can.
  gchar* valid = g_utf8_make_valid(shown.c_str(), static_cast<gssize>(shown.size()));
  pango_layout_set_text(layout, valid, -1);
  g_free(valid);
  if (underline >= 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    PangoAttribute* line = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    line->start_index = static_cast<guint>(underline);
    line->end_index = static_cast<guint>(underline + 1);
    // The list takes over the attribute and the layout holds its own reference to the list, so the
    // list alone is released here.
    pango_attr_list_insert(attributes, line);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  // The caller releases the layout.
  return layout;
}

struct Extent {
  int w = 0, h = 0;
};
Extent SizeOf(PangoLayout* layout) {
  Extent e;
  pango_layout_get_pixel_size(layout, &e.w, &e.h);
  return e;
}

// The text centred in the box (or from its left edge, `left` pixels in), clipped to it.
void CentredText(cairo_t* cr, GtkStyleContext* context, const std::string& text, const Box& b, double left = -1) {
  PangoLayout* layout = TextLayout(cr, context, text);
  const Extent e = SizeOf(layout);
  // Rounding down keeps the text on whole pixels. A text of 50 pixels in a box of 40 starts 5
  // pixels left of it, and the clip cuts both ends alike.
  const double x = left >= 0 ? b.x + left : b.x + std::floor((b.w - e.w) / 2);
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  gtk_render_layout(context, cr, x, b.y + std::floor((b.h - e.h) / 2), layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

}  // namespace

// Members are initialised in the order they are declared and each node takes its parent from a
// member above it, so a node must stand below its parent. The type, node names and classes are
// what the theme's rules match on.
struct ThemedDrawing::Styles {
  GtkStyleContext* window = Node(nullptr, GTK_TYPE_WINDOW, "window", {"background", "dialog"});
  GtkStyleContext* label = Node(window, GTK_TYPE_LABEL, "label");
  GtkStyleContext* button = Node(window, GTK_TYPE_BUTTON, "button", {"text-button"});
  GtkStyleContext* defaultButton = Node(window, GTK_TYPE_BUTTON, "button", {"text-button", "default"});
  GtkStyleContext* buttonLabel = Node(button, GTK_TYPE_LABEL, "label");
  // Text colour comes down from the parent node, so the default button needs a label of its own to
  // be readable on its own background.
  GtkStyleContext* defaultLabel = Node(defaultButton, GTK_TYPE_LABEL, "label");
  GtkStyleContext* radioButton = Node(window, GTK_TYPE_RADIO_BUTTON, "radiobutton", {"text-button"});
  GtkStyleContext* radio = Node(radioButton, GTK_TYPE_RADIO_BUTTON, "radio");
  GtkStyleContext* radioLabel = Node(radioButton, GTK_TYPE_LABEL, "label");
  GtkStyleContext* frame = Node(window, GTK_TYPE_FRAME, "frame");
  GtkStyleContext* frameBorder = Node(frame, GTK_TYPE_FRAME, "border");
  GtkStyleContext* separatorAcross = Node(window, GTK_TYPE_SEPARATOR, "separator", {"horizontal"});
  GtkStyleContext* separatorDown = Node(window, GTK_TYPE_SEPARATOR, "separator", {"vertical"});
  GtkStyleContext* scrolled = Node(window, GTK_TYPE_SCROLLED_WINDOW, "scrolledwindow", {"frame"});
  GtkStyleContext* list = Node(scrolled, GTK_TYPE_LIST_BOX, "list");
  GtkStyleContext* row = Node(list, GTK_TYPE_LIST_BOX_ROW, "row", {"activatable"});
  GtkStyleContext* rowLabel = Node(row, GTK_TYPE_LABEL, "label");
  GtkStyleContext* scrollbar = Node(scrolled, GTK_TYPE_SCROLLBAR, "scrollbar", {"vertical", "right"});
  GtkStyleContext* contents = Node(scrollbar, GTK_TYPE_SCROLLBAR, "contents");
  GtkStyleContext* trough = Node(contents, GTK_TYPE_SCROLLBAR, "trough");
  GtkStyleContext* slider = Node(trough, GTK_TYPE_SCROLLBAR, "slider");
  GtkStyleContext* combo = Node(window, GTK_TYPE_COMBO_BOX, "combobox");
  GtkStyleContext* comboBox = Node(combo, GTK_TYPE_BOX, "box", {"horizontal", "linked"});
  GtkStyleContext* comboButton = Node(comboBox, GTK_TYPE_TOGGLE_BUTTON, "button", {"combo"});
  GtkStyleContext* comboInside = Node(comboButton, GTK_TYPE_BOX, "box", {"horizontal"});
  GtkStyleContext* comboLabel = Node(comboInside, GTK_TYPE_CELL_VIEW, "cellview");
  GtkStyleContext* arrow = Node(comboInside, GTK_TYPE_WIDGET, "arrow");
  GtkStyleContext* progressBar = Node(window, GTK_TYPE_PROGRESS_BAR, "progressbar", {"vertical"});
  GtkStyleContext* progressTrough = Node(progressBar, GTK_TYPE_PROGRESS_BAR, "trough");
  // A bar filled from the bottom touches these three edges of its trough; Meter adds the fourth
  // class when the bar is full.
  GtkStyleContext* progress = Node(progressTrough, GTK_TYPE_PROGRESS_BAR, "progress", {"bottom", "left", "right"});
  GtkStyleContext* progressLabel = Node(progressBar, GTK_TYPE_LABEL, "label");

  ~Styles() {
    // Each member is listed once, children before parents. A node added above must be added here
    // too, or its reference is never released.
    for (GtkStyleContext* c : {progressLabel, progress, progressTrough, progressBar, arrow, comboLabel, comboInside,
                               comboButton, comboBox, combo, slider, trough, contents, scrollbar, rowLabel, row, list,
                               scrolled, separatorDown, separatorAcross, frameBorder, frame, radioLabel, radio,
                               radioButton, defaultLabel, buttonLabel, defaultButton, button, label, window}) {
      g_object_unref(c);
    }
  }
};

// The styles have to exist before the body runs, since it measures with the label's context. List
// uses the height as the gap before its notes.
ThemedDrawing::ThemedDrawing() : styles_(std::make_unique<Styles>()) {
  // A line of the theme's font, measured as drawn.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  // Nothing is drawn on this surface; one pixel is enough to give Pango a cairo context to measure
  // with.
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = TextLayout(cr, styles_->label, "Ag");
  lineHeight_ = SizeOf(layout).h;
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Defined here because the owning pointer needs the complete Styles type to delete it.
ThemedDrawing::~ThemedDrawing() = default;

void ThemedDrawing::Draw(cairo_t* cr, const DialogScene& scene, double scale) {
  // This has to come first: it covers the whole window, and it sets the window size that Label
  // reads.
  Background(cr, scene, scale);
  // Later controls paint over earlier ones, so a label that stands on a frame's edge has to follow
  // that frame in the scene.
  for (const SceneControl& c : scene.controls) {
    switch (c.kind) {
      case Kind::kLabel: Label(cr, c, scale); break;
      case Kind::kPushButton: PushButton(cr, c, scale); break;
      case Kind::kRadioButton: RadioButton(cr, c, scale); break;
      case Kind::kGroupFrame: GroupFrame(cr, c, scale); break;
      case Kind::kSeparator: Separator(cr, c, scale); break;
      case Kind::kList: List(cr, c, scale); break;
      case Kind::kDropDown: DropDown(cr, c, scale); break;
      case Kind::kMeter: Meter(cr, c, scale); break;
      case Kind::kPixels: Pixels(cr, scene, c, scale); break;
    }
  }
}

void ThemedDrawing::Background(cairo_t* cr, const DialogScene& scene, double scale) {
  const Box all = Scaled(0, 0, scene.width, scene.height, scale);
  windowWidth_ = all.w;
  windowHeight_ = all.h;
  gtk_render_background(In(styles_->window, GTK_STATE_FLAG_NORMAL), cr, all.x, all.y, all.w, all.h);
}

void ThemedDrawing::Label(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  // A label shows being disabled but not focus, a push or a check.
  GtkStyleContext* context = In(styles_->label, static_cast<GtkStateFlags>(StateOf(c) & GTK_STATE_FLAG_INSENSITIVE));
  PangoLayout* layout = TextLayout(cr, context, c.text);
  // Pango counts in units of 1/1024 pixel. The width must be set before the text is measured, as
  // both wrapping and alignment depend on it.
  pango_layout_set_width(layout, static_cast<int>(b.w) * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
  pango_layout_set_alignment(layout, c.align == SceneControl::Align::kCentre  ? PANGO_ALIGN_CENTER
                                     : c.align == SceneControl::Align::kRight ? PANGO_ALIGN_RIGHT
                                                                              : PANGO_ALIGN_LEFT);
  const Extent e = SizeOf(layout);
  // One line that fits stands in the middle of its rectangle; more start at its top.
  const double y = e.h <= b.h ? b.y + std::floor((b.h - e.h) / 2) : b.y;
  PangoRectangle ink, logical;
  // With a width set, the logical rectangle also tells how far alignment moved the text. A text 60
  // pixels wide centred in 100 begins at 20, so the patch cleared for it below runs from 17 and is
  // 66 wide.
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  cairo_save(cr);
  // What lies under the text (a frame's edge it stands on) gives way to it, as under a
  // frame's own label.
  if (!c.text.empty()) {
    cairo_rectangle(cr, b.x + logical.x - 3, y + logical.y, logical.width + 6, logical.height);
    cairo_clip(cr);
    // The whole window's background is drawn again through the small clip, so a gradient or
    // picture in the theme lines up with what surrounds the patch.
    gtk_render_background(In(styles_->window, GTK_STATE_FLAG_NORMAL), cr, 0, 0, windowWidth_, windowHeight_);
    // A new clip narrows the one in force, so the patch must be dropped before the text gets its
    // own clip.
    cairo_reset_clip(cr);
  }
  // Wrapped text taller than its rectangle is shown in full and runs on below it; the sides still
  // cut.
  cairo_rectangle(cr, b.x, b.y, b.w, std::max(b.h, static_cast<double>(e.h)));
  cairo_clip(cr);
  gtk_render_layout(context, cr, b.x, y, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void ThemedDrawing::PushButton(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  const GtkStateFlags state = StateOf(c);
  GtkStyleContext* button = In(c.isDefault ? styles_->defaultButton : styles_->button, state);
  Render(button, cr, b);
  // The label's context has a state of its own and does not take the button's, so both are set.
  CentredText(cr, In(c.isDefault ? styles_->defaultLabel : styles_->buttonLabel, state), c.text, b);
  if (c.focused) gtk_render_focus(button, cr, b.x, b.y, b.w, b.h);
}

void ThemedDrawing::RadioButton(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  const GtkStateFlags state = StateOf(c);
  GtkStyleContext* radio = In(styles_->radio, state);
  // The parent gets the state too, so that what its parts inherit, such as colour, fits that
  // state.
  In(styles_->radioButton, state);
  // The mark is square and at least 14 pixels, so it still shows when the theme gives no minimum
  // size and both properties are 0.
  const int size = std::max({IntProperty(radio, "min-width"), IntProperty(radio, "min-height"), 14});
  const GtkBorder margin = Margin(radio);
  const double x = b.x + std::round(scale);
  const double y = b.y + std::floor((b.h - size) / 2);
  Render(radio, cr, Box{x, y, static_cast<double>(size), static_cast<double>(size)});
  gtk_render_option(radio, cr, x, y, size, size);
  // Counted from the box's left edge, as CentredText expects. At scale 2, with a mark of 16 and a
  // right margin of 4, this is 2 + 16 + 6 = 24.
  const double textLeft = x - b.x + size + std::max<int>(margin.right, 6);
  GtkStyleContext* label = In(styles_->radioLabel, state);
  CentredText(cr, label, c.text, b, textLeft);
  if (c.focused) {
    PangoLayout* layout = TextLayout(cr, label, c.text);
    const Extent e = SizeOf(layout);
    g_object_unref(layout);
    // The focus ring surrounds the text and not the mark, starting 2 pixels before it. Its width
    // is limited so that it ends at the box's right edge: in a box of 100 with the text at 24 it
    // starts at 22 and is at most 78 wide.
    gtk_render_focus(In(styles_->radioButton, state), cr, b.x + textLeft - 2, b.y + std::floor((b.h - e.h) / 2) - 1,
                     std::min<double>(e.w + 4, b.w - textLeft + 2), e.h + 2);
  }
}

void ThemedDrawing::GroupFrame(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  // Just the edge is drawn, so what was painted inside the frame before stays visible.
  gtk_render_frame(In(styles_->frameBorder, GTK_STATE_FLAG_NORMAL), cr, b.x, b.y, b.w, b.h);
}

void ThemedDrawing::Separator(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  GtkStyleContext* line = In(c.vertical ? styles_->separatorDown : styles_->separatorAcross, GTK_STATE_FLAG_NORMAL);
  // A theme may give the thickness as either property, whichever way the line runs, so the larger
  // counts, and a line without one is 1 pixel thick.
  const double thick = std::max({1, IntProperty(line, "min-width"), IntProperty(line, "min-height")});
  if (c.vertical) gtk_render_background(line, cr, b.x, b.y, thick, b.h);
  else gtk_render_background(line, cr, b.x, b.y, b.w, thick);
}

void ThemedDrawing::List(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  const GtkStateFlags state = StateOf(c);
  // The list, its scroll bar and its frame show being disabled at most; focus is shown on the
  // selected row instead.
  const GtkStateFlags off = static_cast<GtkStateFlags>(state & GTK_STATE_FLAG_INSENSITIVE);
  gtk_render_background(In(styles_->list, off), cr, b.x, b.y, b.w, b.h);
  const int width = c.rect.Width();
  // Still in the scene's units and counted from the list's left edge: one unit is left for the
  // border, and the scroll bar's width if there is one.
  const int textRight = width - 1 - (c.scrollBar ? platform::kListBoxScrollBarWidth : 0);
  // The driver's entries; beside each, what the desktop knows of its voice, after the widest
  // entry the list shows.
  double noteColumn = 0;
  if (!c.notes.empty()) {
    // All entries are measured, not just the rows in view, so the notes do not shift sideways as
    // the list scrolls.
    for (const std::string& item : c.items) {
      PangoLayout* layout = TextLayout(cr, styles_->rowLabel, item);
      noteColumn = std::max<double>(noteColumn, SizeOf(layout).w);
      g_object_unref(layout);
    }
    noteColumn += lineHeight_;
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  for (int r = 0; r < c.rows; ++r) {
    const int i = c.topIndex + r;
    // The rows may outnumber the entries left: with 5 entries, the top at 3 and 4 rows, the loop
    // draws two and stops.
    if (i >= static_cast<int>(c.items.size())) break;
    // Each row is scaled from its own edges instead of by adding up a rounded height, so rounding
    // errors do not build up down the list.
    const Box row = Scaled(c.rect.left + 1, c.rect.top + 1 + r * c.rowHeight, c.rect.left + textRight,
                           c.rect.top + 1 + (r + 1) * c.rowHeight, scale);
    int rowState = off;
    if (i == c.selection) rowState |= GTK_STATE_FLAG_SELECTED;
    if (i == c.selection && c.focused) rowState |= GTK_STATE_FLAG_FOCUSED;
    GtkStyleContext* rowContext = In(styles_->row, static_cast<GtkStateFlags>(rowState));
    gtk_render_background(rowContext, cr, row.x, row.y, row.w, row.h);
    GtkStyleContext* text = In(styles_->rowLabel, static_cast<GtkStateFlags>(rowState));
    const double pad = std::round(2 * scale);
    CentredText(cr, text, c.items[static_cast<std::size_t>(i)], row, pad);
    // There may be fewer notes than entries, so the index is checked before the note is read.
    if (i < static_cast<int>(c.notes.size()) && !c.notes[static_cast<std::size_t>(i)].empty()) {
      PangoLayout* layout = TextLayout(cr, text, c.notes[static_cast<std::size_t>(i)]);
      // What remains of the row after the entry column and a pad at either side; a longer note
      // ends in an ellipsis. A row of 200 with pads of 2 and a column of 80 leaves 116.
      pango_layout_set_width(layout, static_cast<int>(row.w - pad - noteColumn - pad) * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      const Extent e = SizeOf(layout);
      GdkRGBA colour;
      // This layout is shown by Pango directly, which uses cairo's colour and not the context's.
      // Taking the row label's colour lets the note follow selection and disabling, at 0.6 of its
      // opacity.
      gtk_style_context_get_color(text, gtk_style_context_get_state(text), &colour);
      cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha * 0.6);
      cairo_move_to(cr, row.x + pad + noteColumn, row.y + std::floor((row.h - e.h) / 2));
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
    if (i == c.selection && c.focused) gtk_render_focus(rowContext, cr, row.x, row.y, row.w, row.h);
  }
  if (c.scrollBar) {
    const Box bar = Scaled(c.rect.left + textRight, c.rect.top + 1, c.rect.right - 1, c.rect.bottom - 1, scale);
    gtk_render_background(In(styles_->scrollbar, off), cr, bar.x, bar.y, bar.w, bar.h);
    Render(In(styles_->trough, off), cr, bar);
    // A thumb without height is left out, and the trough stays empty.
    if (c.thumb.Height() > 0) {
      GtkStyleContext* slider = In(styles_->slider, off);
      const GtkBorder m = Margin(slider);
      // The thumb's rectangle counts from the list's corner, so that corner is added before
      // scaling.
      const Box thumb = Scaled(c.rect.left + c.thumb.left, c.rect.top + c.thumb.top, c.rect.left + c.thumb.right,
                               c.rect.top + c.thumb.bottom, scale);
      // The slider takes its width from the bar and its height from the thumb, each less the
      // theme's margins.
      Render(slider, cr, Box{bar.x + m.left, thumb.y + m.top, bar.w - m.left - m.right, thumb.h - m.top - m.bottom});
    }
  }
  cairo_restore(cr);
  // Drawn after the clip is lifted and the rows are done, so the frame's edge lies over both rows
  // and scroll bar.
  gtk_render_frame(In(styles_->scrolled, off), cr, b.x, b.y, b.w, b.h);
}

void ThemedDrawing::DropDown(cairo_t* cr, const SceneControl& c, double scale) {
  // Just the closed box is drawn; the height comes from closedHeight and the rectangle's own
  // bottom is not used.
  const Box b = Scaled(c.rect.left, c.rect.top, c.rect.right, c.rect.top + c.closedHeight, scale);
  const GtkStateFlags state = StateOf(c);
  GtkStyleContext* button = In(styles_->comboButton, state);
  // The nodes around the button and inside it take the same state, so the label and the arrow
  // inherit matching values.
  In(styles_->combo, state);
  In(styles_->comboBox, state);
  In(styles_->comboInside, state);
  Render(button, cr, b);
  GtkStyleContext* arrow = In(styles_->arrow, state);
  const double size = std::max({IntProperty(arrow, "min-width"), IntProperty(arrow, "min-height"), 12});
  const double pad = std::round(2 * scale);
  // In a box 100 wide at scale 1 an arrow of 16 begins at 100 - 16 - 4 = 80, and the text is
  // clipped to the part before it.
  const double arrowX = b.x + b.w - size - 2 * pad;
  // A selection outside the entries, such as -1, leaves the box blank.
  if (c.selection >= 0 && c.selection < static_cast<int>(c.items.size())) {
    CentredText(cr, In(styles_->comboLabel, state), c.items[static_cast<std::size_t>(c.selection)],
                Box{b.x, b.y, arrowX - b.x, b.h}, 2 * pad);
  }
  // Angle 0 points up, so half a turn points the arrow down.
  gtk_render_arrow(arrow, cr, G_PI, arrowX, b.y + std::floor((b.h - size) / 2), size);
  if (c.focused) gtk_render_focus(button, cr, b.x, b.y, b.w, b.h);
}

void ThemedDrawing::Meter(cairo_t* cr, const SceneControl& c, double scale) {
  const Box b = Scaled(c.rect, scale);
  // A vertical bar filled from the bottom, with the tens of its scale beside it every 20.
  GtkStyleContext* label = In(styles_->progressLabel, GTK_STATE_FLAG_NORMAL);
  PangoLayout* widest = TextLayout(cr, label, "100");
  const Extent e = SizeOf(widest);
  g_object_unref(widest);
  const double barWidth = std::max(std::round(b.w * 0.22), 8.0);
  // The bar stands right of the middle by half the width of "100", which leaves room for the
  // numbers on its left.
  const double barX = b.x + std::floor((b.w - barWidth) / 2) + std::floor(e.w / 2);
  // Half a line is kept free above and below, so the end numbers fit beside the ends of the bar.
  // In a box 200 high with text of 16, the bar runs from 8 to 192 and the "0" from 184 to 200.
  const double top = b.y + std::ceil(e.h / 2.0), height = b.h - e.h;
  Render(In(styles_->progressBar, GTK_STATE_FLAG_NORMAL), cr, Box{barX, top, barWidth, height});
  const Box trough{barX, top, barWidth, height};
  Render(In(styles_->progressTrough, GTK_STATE_FLAG_NORMAL), cr, trough);
  const double filled = std::round(height * std::clamp(c.fraction, 0.0, 1.0));
  if (filled > 0) {
    GtkStyleContext* progress = In(styles_->progress, GTK_STATE_FLAG_NORMAL);
    // The context is shared, so the class is taken off again below full; otherwise one full bar
    // would leave later ones styled as full.
    if (c.fraction >= 1.0) gtk_style_context_add_class(progress, "top");
    else gtk_style_context_remove_class(progress, "top");
    Render(progress, cr, Box{barX, top + height - filled, barWidth, filled});
  }
  for (int tens = 0; tens <= 100; tens += 20) {
    PangoLayout* layout = TextLayout(cr, label, std::to_string(tens));
    const Extent t = SizeOf(layout);
    const double y = top + height - height * tens / 100.0 - t.h / 2.0;
    // Subtracting each number's own width lines the numbers up on their right ends, just short of
    // the bar.
    gtk_render_layout(label, cr, barX - std::round(3 * scale) - t.w, std::round(y), layout);
    g_object_unref(layout);
  }
}

cairo_surface_t* FramebufferSurface(const platform::Framebuffer& pixels) {
  // The caller destroys the surface. An empty picture still gives a surface of one pixel.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, pixels.width), std::max(1, pixels.height));
  // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Picture pixels are 0x00BBGGRR; a cairo RGB24 surface holds 0x00RRGGBB.
  for (int y = 0; y < pixels.height; ++y) {
    // Rows are found by the stride, which is in bytes and may be more than four times the width.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < pixels.width; ++x) {
      const platform::COLORREF p = pixels.At(x, y);
      // Red and blue change places: 0x00332211 becomes 0x00112233.
      row[x] = (std::uint32_t{platform::GetRValue(p)} << 16) | (std::uint32_t{platform::GetGValue(p)} << 8) |
               platform::GetBValue(p);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

void ThemedDrawing::Pixels(cairo_t* cr, const DialogScene& scene, const SceneControl& c, double scale) {
  if (scene.classic.width == 0 || scene.classic.height == 0) return;
  cairo_surface_t* surface = FramebufferSurface(scene.classic);
  const Box b = Scaled(c.rect, scale);
  cairo_save(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_clip(cr);
  // The clip above is already in desktop pixels, so it has to be set before the scaling. The
  // picture covers the whole scene from its corner, and the clip picks out this control's part of
  // it.
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, surface, 0, 0);
  // The filter belongs to the source pattern, so it is set after the source. Nearest keeps
  // enlarged pixels sharp instead of blurring them.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

}  // namespace desktop
