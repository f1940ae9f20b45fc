/*
 * Draws the bank's splits over a piano in a GTK drawing area and turns mouse and key input into
 * choices and edits, which it reports through hooks. Show supplies the splits with their names and
 * voices; drawing and pointer handling then build a fresh KeyboardLayout from the current size and
 * splits_, so what is seen and what is hit agree. A drag and the arrow keys change splits_ at once
 * and report it, the drag only on release, whereas the menu and the velocity dialog report a
 * changed copy and leave splits_ alone. pointed_ serves both the split under the mouse and the one
 * the keys work on. Layout coordinates start at the keyboard's left end, so kMargin is taken off a
 * pointer's x and added back for drawing.
 */
#include "desktop/keyboard_view.h"

#include <algorithm>
#include <cmath>

#include "editing/note_name.h"

namespace desktop {

namespace {

// Only lays down the path; the caller fills or strokes it. The radius is held to half the shorter
// side so that the corner arcs never overlap: a box 5 wide asked for 4 gets 2.5. The new sub-path
// keeps cairo from joining the first arc to an earlier point.
void RoundedBox(cairo_t* cr, const Box& b, double r) {
  r = std::min({r, b.width / 2, b.height / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.x + b.width - r, b.y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, b.x + b.width - r, b.y + b.height - r, r, 0, M_PI / 2);
  cairo_arc(cr, b.x + r, b.y + b.height - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, b.x + r, b.y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Text centred in a box, shortened with an ellipsis to its width; nothing in a box too low.
void Label(cairo_t* cr, GtkWidget* widget, const std::string& text, const Box& b, double size) {
  if (b.height < size + 2 || b.width < 10) return;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  // The widget's own font is copied and only its size changed, so the text keeps the theme's
  // family. The absolute size is in drawing units and not points, which lets it be compared with
  // the box's height.
  PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout)));
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // Pango measures in its own units, hence the scale. The 4 taken off leaves 2 free at each side,
  // matching the x the text is moved to.
  pango_layout_set_width(layout, static_cast<int>((b.width - 4) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_move_to(cr, b.x + 2, b.y + (b.height - h) / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

// Each handler gets this object as its user data, so the view must stay at the same address for as
// long as the area can send signals. Any hook may be left empty: it is tested before it is called.
KeyboardView::KeyboardView(Hooks hooks) : hooks_(std::move(hooks)) {
  area_ = gtk_drawing_area_new();
  gtk_widget_set_size_request(area_, -1, static_cast<int>(KeyboardLayout::HeightFor({})));
  // A drawing area does not ask for these events by itself; without the mask the mouse and key
  // handlers below would not be called.
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_KEY_PRESS_MASK);
  // Worked from the keys too: Tab reaches it, the arrows choose a split and move its edges.
  gtk_widget_set_can_focus(area_, TRUE);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer s) -> gboolean {
                     // FALSE passes the key on, so Tab still moves the focus and the window's
                     // shortcuts still work.
                     return static_cast<KeyboardView*>(s)->KeyPressed(e) ? TRUE : FALSE;
                   }), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
                     auto* self = static_cast<KeyboardView*>(s);
                     // Gives the arrows a split to start from when the focus arrives by Tab. A
                     // split already under the pointer is kept.
                     if (!self->splits_.empty() && !self->pointed_) self->Point(0);
                     gtk_widget_queue_draw(self->area_);
                     return FALSE;
                   }), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
                     gtk_widget_queue_draw(static_cast<KeyboardView*>(s)->area_);
                     return FALSE;
                   }), this);
  g_signal_connect(area_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer s) -> gboolean {
                     static_cast<KeyboardView*>(s)->Draw(cr);
                     return TRUE;
                   }), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer s) -> gboolean {
                     static_cast<KeyboardView*>(s)->Moved(e->x, e->y);
                     return TRUE;
                   }), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer s) -> gboolean {
                     auto* self = static_cast<KeyboardView*>(s);
                     // During a drag the pointer may leave the area with the button held, and the
                     // split being dragged must stay marked.
                     if (self->drag_ || !self->pointed_) return FALSE;
                     self->pointed_.reset();
                     if (self->hooks_.pointed) self->hooks_.pointed(std::nullopt);
                     gtk_widget_queue_draw(self->area_);
                     return FALSE;
                   }), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer s) -> gboolean {
                     auto* self = static_cast<KeyboardView*>(s);
                     const KeyboardLayout k = self->Layout();
                     const double x = e->x - kMargin;
                     // A right press with nothing under it is passed on. During a drag no menu
                     // opens, since its entries would be worked out from splits that are only a
                     // preview.
                     if (e->button == 3 && self->editable_ && !self->drag_) {
                       if (const std::optional<int> split = k.SplitAt(x, e->y)) {
                         self->OfferChanges(*split, k.KeyAtX(x), reinterpret_cast<GdkEvent*>(e));
                         return TRUE;
                       }
                       return FALSE;
                     }
                     if (e->button != 1) return FALSE;
                     gtk_widget_grab_focus(self->area_);
                     // Edges are tried before zones, so a press within reach of one starts a drag
                     // and does not choose the split.
                     if (self->editable_)
                       if (const std::optional<KeyboardLayout::Edge> edge = k.EdgeAt(x, e->y)) {
                         // The splits as they stood are kept for the whole drag: each movement is
                         // worked out from them, and the release compares with them.
                         self->drag_.emplace(); self->drag_->before = self->splits_; self->drag_->edge = *edge;
                         return TRUE;
                       }
                     if (const std::optional<int> split = k.SplitAt(x, e->y); split && self->hooks_.chosen)
                       self->hooks_.chosen(*split);
                     return TRUE;
                   }), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer s) -> gboolean {
                     auto* self = static_cast<KeyboardView*>(s);
                     if (e->button != 1 || !self->drag_) return FALSE;
                     // A press and release on an edge without reaching another key, or a drag
                     // brought back to where it began, reports nothing.
                     const bool changed = self->splits_ != self->drag_->before;
                     // The drag is over before the hook runs, so whatever the hook sets off finds
                     // none under way.
                     self->drag_.reset();
                     if (changed && self->hooks_.moved) self->hooks_.moved(self->splits_);
                     return TRUE;
                   }), this);
}

// Names and voices are matched to the splits by index, and shorter lists are allowed for when they
// are read. A drag in progress is dropped, because its saved splits belong to the old bank. No
// hook is called from here.
void KeyboardView::Show(std::vector<disk::KeySplit> splits, std::vector<std::string> names, std::vector<int> voices,
                        bool editable) {
  splits_ = std::move(splits);
  names_ = std::move(names);
  voices_ = std::move(voices);
  editable_ = editable;
  drag_.reset();
  // The split the keys work on stays chosen while they do.
  if (!gtk_widget_has_focus(area_) || !pointed_ || static_cast<std::size_t>(*pointed_) >= splits_.size()) pointed_.reset();
  // The height follows the number of lanes: 100 for one, 152 for three, and no more than 204 from
  // five up.
  gtk_widget_set_size_request(area_, -1, static_cast<int>(KeyboardLayout::HeightFor(splits_)));
  gtk_widget_queue_draw(area_);
}

// Every cut, removal and voice entry has its resulting splits worked out while the menu is built
// and kept in offered_; the item carries only their index. Clearing the list first makes the
// indices start at 0 for this menu.
void KeyboardView::OfferChanges(int split, int key, GdkEvent* event) {
  offered_.clear();
  GtkWidget* menu = gtk_menu_new();
  const std::string number = std::to_string(split + 1);
  const auto add = [&](GtkWidget* into, GtkWidget* item, std::vector<disk::KeySplit> after) {
    // An entry that would change nothing is greyed, such as a cut at the split's lowest key or the
    // removal of the only split. The comparison must come before the list is moved away below.
    gtk_widget_set_sensitive(item, after != splits_);
    // The index is taken before the list is added, so it is the place the list is about to get.
    g_object_set_data(G_OBJECT(item), "fz1-offered", GINT_TO_POINTER(static_cast<int>(offered_.size())));
    offered_.push_back(std::move(after));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer s) {
                       auto* self = static_cast<KeyboardView*>(s);
                       const auto k = static_cast<std::size_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "fz1-offered")));
                       if (k >= self->offered_.size() || !self->hooks_.moved) return;
                       // A copy, so the hook's argument stays whole even if offered_ is cleared or
                       // refilled while the hook runs.
                       const std::vector<disk::KeySplit> after = self->offered_[k];
                       self->hooks_.moved(after);
                     }), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(into), item);
  };
  add(menu, gtk_menu_item_new_with_label(("Cut split " + number + " at " + editing::NoteName(key) + " (" + std::to_string(key) + ")").c_str()),
      SplitAtKey(splits_, split, key));
  add(menu, gtk_menu_item_new_with_label(("Remove split " + number + " (its neighbour takes its keys)").c_str()),
      RemoveSplit(splits_, split));
  GtkWidget* velocities = gtk_menu_item_new_with_label(("Velocities of split " + number + "…").c_str());
  // This entry carries the split's index and not a finished list, as the new velocities are known
  // only after the dialog.
  g_object_set_data(G_OBJECT(velocities), "fz1-split", GINT_TO_POINTER(split));
  g_signal_connect(velocities, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer s) {
                     auto* self = static_cast<KeyboardView*>(s);
                     self->AskVelocities(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "fz1-split")));
                   }), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), velocities);
  if (!voiceChoices_.empty()) {
    GtkWidget* plays = gtk_menu_item_new_with_label(("Split " + number + " plays").c_str());
    GtkWidget* voices = gtk_menu_new();
    for (std::size_t v = 0; v < voiceChoices_.size(); ++v) {
      GtkWidget* item = gtk_check_menu_item_new_with_label(("voice " + std::to_string(v + 1) + " \"" + voiceChoices_[v] + "\"").c_str());
      gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
      // Must come before add connects the handler: setting a check item active emits "activate",
      // which would report a change while the menu is still being built. Stored voices count from
      // 0, as v does, while the labels count from 1.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), splits_[static_cast<std::size_t>(split)].voice == v);
      std::vector<disk::KeySplit> after = splits_;
      after[static_cast<std::size_t>(split)].voice = static_cast<std::uint16_t>(v);
      add(voices, item, std::move(after));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(plays), voices);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), plays);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), area_, nullptr);
  if (event == nullptr) {
    // From the keys: under the split's zone.
    const KeyboardLayout k = Layout();
    for (const Zone& z : k.Zones())
      if (z.split == split) {
        // The zone's box is in layout coordinates, so the margin is added back to reach the
        // widget's. The menu's top left corner is then put at the box's bottom left.
        const GdkRectangle at{static_cast<int>(z.box.x + kMargin), static_cast<int>(z.box.y),
                              static_cast<int>(z.box.width), static_cast<int>(z.box.height)};
        gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(area_), &at, GDK_GRAVITY_SOUTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
        return;
      }
  }
  // The menu goes when it is closed, whatever was chosen.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     // Left to an idle call because GTK closes the menu before it activates the
                     // chosen item; destroying it right here would take the item away before its
                     // handler ran.
                     g_idle_add(+[](gpointer m) -> gboolean {
                       gtk_widget_destroy(GTK_WIDGET(m));
                       return G_SOURCE_REMOVE;
                     }, m);
                   }), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
}

// Tells the hook even when the split is the same as before, unlike Moved. An arrow that shifts an
// edge keeps the split but changes what there is to say about it.
void KeyboardView::Point(int split) {
  pointed_ = split;
  if (hooks_.pointed) hooks_.pointed(split);
  gtk_widget_queue_draw(area_);
}

bool KeyboardView::KeyPressed(const GdkEventKey* e) {
  // While the mouse drags an edge, a key's change would be lost at the next movement, which starts
  // again from the splits saved at the press.
  if (splits_.empty() || drag_) return false;
  const int focused = pointed_.value_or(0);
  const bool shift = (e->state & GDK_SHIFT_MASK) != 0, control = (e->state & GDK_CONTROL_MASK) != 0;
  if (e->keyval == GDK_KEY_Menu || (shift && e->keyval == GDK_KEY_F10)) {
    if (!editable_) return false;
    const disk::KeySplit& s = splits_[static_cast<std::size_t>(std::clamp(focused, 0, static_cast<int>(splits_.size()) - 1))];
    // The middle key, rounded up so that a split of two keys can still be cut: 40-41 gives 41, and
    // 40-45 gives 43. A split of one key gives that key, and the cut is greyed.
    OfferChanges(focused, (s.lowestKey + s.highestKey + 1) / 2, nullptr);
    return true;
  }
  KeyboardKey key;
  switch (e->keyval) {
    case GDK_KEY_Left: case GDK_KEY_KP_Left: key = KeyboardKey::kLeft; break;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: key = KeyboardKey::kRight; break;
    case GDK_KEY_Home: key = KeyboardKey::kHome; break;
    case GDK_KEY_End: key = KeyboardKey::kEnd; break;
    // Does what a click on the zone does, in a bank that cannot be edited as well.
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_space:
      if (hooks_.chosen) hooks_.chosen(focused);
      return true;
    default: return false;
  }
  const KeyboardStep step = StepOnKeyboard(splits_, focused, key, shift, control, editable_);
  // An edge already at its limit comes back unchanged and falls through to the plain Point below,
  // as does every press that only chooses a split.
  if (step.splits != splits_ && hooks_.moved) {
    // Drawn as changed at once (presses in a row go on from it), and told.
    splits_ = step.splits;
    // Called after splits_ is replaced, so the new keys are already in place when the hook hears
    // of the split, and before the change itself is reported.
    Point(step.focused);
    hooks_.moved(splits_);
    return true;
  }
  Point(step.focused);
  return true;
}

// Waits in gtk_dialog_run until the dialog is answered, and reports at most one change. The spin
// buttons start from the split's present velocities and do not go below 1.
void KeyboardView::AskVelocities(int split) {
  if (split < 0 || static_cast<std::size_t>(split) >= splits_.size()) return;
  const disk::KeySplit& now = splits_[static_cast<std::size_t>(split)];
  GtkWidget* toplevel = gtk_widget_get_toplevel(area_);
  GtkWidget* dialog = gtk_dialog_new_with_buttons(("Velocities of split " + std::to_string(split + 1)).c_str(),
                                                  GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                                  GTK_DIALOG_MODAL, "Cancel", GTK_RESPONSE_CANCEL, "Set",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  GtkWidget* lowest = gtk_spin_button_new_with_range(1, disk::kMaxVelocity, 1);
  GtkWidget* highest = gtk_spin_button_new_with_range(1, disk::kMaxVelocity, 1);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(lowest), now.lowestVelocity);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(highest), now.highestVelocity);
  // Enter in either field then presses Set, the default response chosen above.
  for (GtkWidget* spin : {lowest, highest}) gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
  int row = 0;
  // The underscore marks the letter that, with Alt, moves to the spin button beside the label. The
  // row goes up only with the second attach, so label and button share one.
  for (auto [text, spin] : {std::pair{"_Lowest velocity", lowest}, std::pair{"_Highest velocity", highest}}) {
    GtkWidget* label = gtk_label_new_with_mnemonic(text);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), spin);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, row++, 1, 1);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), grid);
  gtk_widget_show_all(dialog);
  // Closing the window or pressing Escape gives another response and counts as Cancel.
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  // Both values are read before the dialog is destroyed, as the spin buttons go with it.
  const int low = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(lowest));
  const int high = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(highest));
  gtk_widget_destroy(dialog);
  if (!accepted || !hooks_.moved) return;
  std::vector<disk::KeySplit> after = splits_;
  // The two the right way round, whichever way they were typed.
  after[static_cast<std::size_t>(split)].lowestVelocity = static_cast<std::uint8_t>(std::min(low, high));
  after[static_cast<std::size_t>(split)].highestVelocity = static_cast<std::uint8_t>(std::max(low, high));
  // Values typed as 100 and 20 are stored as 20-100. Set with nothing altered reports nothing.
  if (after != splits_) hooks_.moved(after);
}

// The voice is compared with the numbers given to Show, so it must be counted the same way. No
// value takes the highlight off.
void KeyboardView::Select(std::optional<int> voice) {
  selectedVoice_ = voice;
  gtk_widget_queue_draw(area_);
}

// Nothing is cached, so a resize or a new list needs no further step. The width is kept at 1 or
// more because the area may have no size yet, and a margin on each side could make it negative.
KeyboardLayout KeyboardView::Layout() const {
  const double width = std::max(0, gtk_widget_get_allocated_width(area_)) - 2 * kMargin;
  return KeyboardLayout(std::max(width, 1.0), gtk_widget_get_allocated_height(area_), splits_);
}

// During a drag only x matters, so the pointer may wander out of the lane. The early return also
// leaves the cursor as it was when the edge was taken.
void KeyboardView::Moved(double x, double y) {
  const KeyboardLayout k = Layout();
  x -= kMargin;
  if (drag_) {
    // The edge follows the pointer from key to key.
    const std::vector<disk::KeySplit> moved = MoveSplitEdge(drag_->before, drag_->edge.split, drag_->edge.high, k.KeyAtX(x));
    // Since each step starts from the saved splits, 40-45 and 46-50 dragged to 48 and back to 45
    // return exactly to what they were. Movement within one key changes nothing and draws nothing.
    if (moved != splits_) {
      splits_ = moved;
      // The split is the same but its keys have changed, so its description has to be given again.
      if (hooks_.pointed) hooks_.pointed(drag_->edge.split);
      gtk_widget_queue_draw(area_);
    }
    return;
  }
  const std::optional<int> split = k.SplitAt(x, y);
  // The pointer shows where an edge can be taken.
  GdkWindow* window = gtk_widget_get_window(area_);
  if (window != nullptr) {
    // EdgeAt gets the same reach here as on a press, so the cursor shows exactly where a press
    // would start a drag.
    const bool onEdge = editable_ && k.EdgeAt(x, y);
    GdkCursor* cursor = onEdge ? gdk_cursor_new_from_name(gdk_window_get_display(window), "col-resize") : nullptr;
    gdk_window_set_cursor(window, cursor);
    // The window holds its own reference to the cursor, so this one is given up. A null cursor,
    // set away from the edges, brings back the inherited one.
    if (cursor != nullptr) g_object_unref(cursor);
  }
  // Moving about within one split tells the hook nothing; leaving it for an empty spot reports no
  // split.
  if (split == pointed_) return;
  pointed_ = split;
  if (hooks_.pointed) hooks_.pointed(split);
  gtk_widget_queue_draw(area_);
}

// Painted from back to front: white keys, black keys, root dots, the names of the C keys, then the
// zones. It changes no state, and the saved cairo state undoes the shift by the margin.
void KeyboardView::Draw(cairo_t* cr) const {
  const KeyboardLayout k = Layout();
  cairo_save(cr);
  cairo_translate(cr, kMargin, 0);
  // The keys played by the selected voice's splits, tinted.
  const auto selected = [&](int split) {
    return selectedVoice_ && static_cast<std::size_t>(split) < voices_.size() &&
           voices_[static_cast<std::size_t>(split)] == *selectedVoice_;
  };
  const auto tinted = [&](int key) {
    for (std::size_t s = 0; s < splits_.size(); ++s)
      if (selected(static_cast<int>(s)) && splits_[s].lowestKey <= key && key <= splits_[s].highestKey) return true;
    return false;
  };
  // White keys go first, because each black key covers parts of two of them.
  for (bool black : {false, true}) {
    for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key) {
      if (IsBlackKey(key) != black) continue;
      const Box b = k.KeyBox(key);
      cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.width - (black ? 0 : 1), b.height - 1);
      if (black) cairo_set_source_rgb(cr, 0.13, 0.13, 0.15);
      else cairo_set_source_rgb(cr, 1, 1, 1);
      if (tinted(key)) cairo_set_source_rgb(cr, black ? 0.25 : 0.82, black ? 0.35 : 0.9, black ? 0.55 : 1.0);
      // The path is preserved so that the same rectangle can be outlined after it is filled.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, 0.45, 0.45, 0.48);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  }
  // The root keys, dotted on their keys.
  for (const disk::KeySplit& s : splits_) {
    if (s.rootKey < kFirstPianoKey || s.rootKey > kLastPianoKey) continue;
    const Box b = k.KeyBox(s.rootKey);
    // Sized to the key: a white key 10 wide gets a dot of radius 2.5, centred 5 above its bottom;
    // a black key 6 wide gets 1.5 and 3. From a width of 16 up it stays at radius 3 and 8 above.
    cairo_arc(cr, b.x + b.width / 2, b.y + b.height - std::min(8.0, b.width / 2), std::min(3.0, b.width / 4), 0, 2 * M_PI);
    cairo_set_source_rgb(cr, IsBlackKey(s.rootKey) ? 1 : 0.2, IsBlackKey(s.rootKey) ? 1 : 0.2, IsBlackKey(s.rootKey) ? 1 : 0.2);
    cairo_fill(cr);
  }
  // The C keys named under the keys.
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.32);
  for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key) {
    if (key % 12 != 0) continue;
    const Box b = k.KeyBox(key);
    // The box reaches 8 past the key on each side, since a white key may be too narrow for its
    // name. Only every seventh white key is named, so these boxes do not meet at ordinary widths.
    Label(cr, area_, editing::NoteName(key), {b.x - 8, k.LabelsTop(), b.width + 16, KeyboardLayout::kLabelsHeight}, 10);
  }
  DrawZones(cr, k);
  cairo_restore(cr);
}

// Each zone is finished before the next: fill, outline, focus ring, wedges, name. Later parts lie
// over earlier ones, so the name stays readable on top.
void KeyboardView::DrawZones(cairo_t* cr, const KeyboardLayout& k) const {
  for (const Zone& z : k.Zones()) {
    const auto s = static_cast<std::size_t>(z.split);
    // A split without a voice number is treated as voice 0 and takes that colour.
    const int voice = s < voices_.size() ? voices_[s] : 0;
    const Colour c = VoiceColour(voice);
    // Drawn slightly smaller than its slot so that neighbours show a gap: a lane 26 high gives a
    // box of 23. The least width of 2 keeps a very narrow zone visible.
    Box b{z.box.x + 0.5, z.box.y + 1.5, std::max(z.box.width - 1, 2.0), z.box.height - 3};
    RoundedBox(cr, b, 4);
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
    cairo_fill_preserve(cr);
    const bool isSelected = selectedVoice_ && voice == *selectedVoice_;
    const bool isPointed = pointed_ && *pointed_ == z.split;
    // The mouse can mark a split without the area having the focus, so the ring shows only when
    // the arrows would really act on it.
    const bool isFocused = isPointed && gtk_widget_has_focus(area_);
    cairo_set_source_rgb(cr, isSelected ? 0.05 : 0.35, isSelected ? 0.1 : 0.35, isSelected ? 0.45 : 0.38);
    cairo_set_line_width(cr, isSelected ? 2.5 : isPointed ? 2 : 1);
    cairo_stroke(cr);
    if (isFocused) {
      // The split the keys work on: a dashed ring inside it.
      const double dash[] = {3, 2};
      cairo_set_dash(cr, dash, 2, 0);
      cairo_set_source_rgb(cr, 0.05, 0.05, 0.08);
      cairo_set_line_width(cr, 1);
      RoundedBox(cr, {b.x + 3, b.y + 3, std::max(b.width - 6, 1.0), std::max(b.height - 6, 1.0)}, 3);
      cairo_stroke(cr);
      // Back to solid lines; the dash stays in the cairo context and would break up the next
      // zone's outline.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    // Its keys go on past the 88: a wedge at that end.
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);
    // The wedge has its tip 1 inside the zone's end and its base 5 further in. Its half height is
    // a third of the box at most, so it shrinks with low lanes: 4 in a box 23 high, 3 in one of 9.
    const double mid = b.y + b.height / 2, half = std::min(4.0, b.height / 3);
    if (z.goesOnBelow) {
      cairo_move_to(cr, b.x + 1, mid);
      cairo_line_to(cr, b.x + 6, mid - half);
      cairo_line_to(cr, b.x + 6, mid + half);
      cairo_fill(cr);
    }
    if (z.goesOnAbove) {
      cairo_move_to(cr, b.x + b.width - 1, mid);
      cairo_line_to(cr, b.x + b.width - 6, mid - half);
      cairo_line_to(cr, b.x + b.width - 6, mid + half);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
    const std::string name = s < names_.size() ? names_[s] : "";
    // The text is 4 smaller than the box's height and at most 12, so names shrink as lanes get
    // lower. Label draws nothing under a width of 10, so a box narrower than 18 stays without a
    // name.
    Label(cr, area_, name, {b.x + 4, b.y, b.width - 8, b.height}, std::min(12.0, b.height - 4));
  }
}

}  // namespace desktop
