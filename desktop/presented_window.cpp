/*
 * Shows one platform window as a toolkit window and turns the user's actions in it into input
 * events for the host's thread. The constructor fixes the look, and drawing, sizing and updating
 * branch on it: the theme's look draws from the kept scene, the classic look from a surface made
 * of the window's pixels. The handlers leave the dialog's contents alone: they push to the inbox,
 * and new contents come back through Update. Drop-down lists are menus of their own, with heap
 * state that does not hang on the window object.
 */
#include "desktop/presented_window.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

// What one menu item answers. The signal connection made in PopUpChoices owns it and deletes it
// when the connection goes; the inbox must outlive the menu.
struct Choice {
  Inbox* inbox;
  platform::HWND combo;
  int item;
};

void OnChoice(GtkMenuItem*, gpointer data) {
  const Choice* c = static_cast<const Choice*>(data);
  InputEvent e;
  e.kind = InputEvent::kChoose;
  e.window = c->combo;
  e.item = c->item;
  c->inbox->PushInput(e);
}

// The keys the platform's dialogs answer, as virtual keys; 0 for others.
platform::WPARAM VirtualKey(guint keyval, bool alt) {
  switch (keyval) {
    case GDK_KEY_Tab:
    // Shift-Tab arrives under this keyval. The virtual key is the same as Tab's, so OnKey sets the
    // shift flag for it.
    case GDK_KEY_ISO_Left_Tab: return platform::VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return platform::VK_RETURN;
    case GDK_KEY_Escape: return platform::VK_ESCAPE;
    case GDK_KEY_space: return platform::VK_SPACE;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return platform::VK_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return alt ? platform::VK_F4 : platform::VK_DOWN;  // Alt-Down opens a box
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return platform::VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return platform::VK_RIGHT;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return platform::VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return platform::VK_NEXT;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return platform::VK_HOME;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return platform::VK_END;
    case GDK_KEY_F1: return platform::VK_F1;
    case GDK_KEY_F4: return platform::VK_F4;
    default: return 0;
  }
}

}  // namespace

PresentedWindow::PresentedWindow(const WindowPicture& picture, Look look, int scale, GtkWindow* owner, Inbox& inbox)
    : picture_(picture), look_(look), scale_(scale), inbox_(inbox) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, picture.title.c_str());
  if (look_ == Look::kTheme) {
    // The drawing is made first, because the theme's factor is worked out from its line height and
    // replaces the caller's whole factor in scale_.
    drawing_ = std::make_unique<ThemedDrawing>();
    scale_ = ThemeScale(scale, drawing_->LineHeight());
    picture_.clientLeft = picture_.clientTop = 0;  // the window manager frames it
  } else {
    // The platform draws the frame and the caption itself, as it always has.
    gtk_window_set_decorated(window_, FALSE);
  }
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner != nullptr) gtk_window_set_transient_for(window_, owner);
  gtk_window_set_modal(window_, picture.modal);
  area_ = gtk_drawing_area_new();
  // A drawing area gets no button or wheel events unless it asks for them.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
  // The host's lines stand beside the driver's window in a part of the same window, set off
  // by a separator (and in the classic look by a frame of its own).
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(row), area_, FALSE, FALSE, 0);
  side_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  sideText_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(sideText_), 0);
  gtk_label_set_yalign(GTK_LABEL(sideText_), 0.5);
  gtk_label_set_line_wrap(GTK_LABEL(sideText_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(sideText_), 30);
  gtk_label_set_width_chars(GTK_LABEL(sideText_), 30);
  gtk_widget_set_margin_start(sideText_, 12);
  gtk_widget_set_margin_end(sideText_, 12);
  gtk_box_pack_start(GTK_BOX(side_), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(side_), sideText_, TRUE, TRUE, 0);
  GtkWidget* sideHolder = side_;
  if (look_ == Look::kClassic) {
    sideHolder = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(sideHolder), GTK_SHADOW_OUT);
    gtk_container_add(GTK_CONTAINER(sideHolder), side_);
  }
  sideFrame_ = sideHolder;
  gtk_box_pack_start(GTK_BOX(row), sideHolder, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), row);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);
  // Keys are taken at the window, since the drawing area is not made focusable and would not get
  // them.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  if (look_ == Look::kClassic) {
    SetPixels(picture.pixels);
    gtk_window_move(window_, picture.x * scale, picture.y * scale);
  } else {
    SizeArea();
    // Where the driver put its window (the middle of the screen, for its dialogs), the
    // window's middle stays: the platform's screen is the desktop's at the whole factor.
    const int middleX = (picture.x + picture.width / 2) * scale;
    const int middleY = (picture.y + picture.height / 2) * scale;
    // With x 100, width 300 and factor 2 the middle is at 500; a scene 280 wide at 2.5 takes 700
    // pixels, so the window goes to 150. The floor of 0 keeps a large window's top left on the
    // screen.
    gtk_window_move(window_, std::max(0, middleX - static_cast<int>(picture.scene.width * scale_) / 2),
                    std::max(0, middleY - static_cast<int>(picture.scene.height * scale_) / 2));
  }
  gtk_widget_show_all(GTK_WIDGET(window_));
  // The call above has shown the side part too; it stays hidden until SetSideText is given some
  // text.
  gtk_widget_hide(sideFrame_);
  gtk_window_present(window_);
}

void PresentedWindow::SetSideText(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(sideText_), text.c_str());
  // Read before the change, since only a side part going from shown to hidden leaves the window
  // too wide. The toolkit raises the 1 by 1 asked for to what the contents need.
  const bool shown = gtk_widget_get_visible(sideFrame_);
  gtk_widget_set_visible(sideFrame_, !text.empty());
  if (shown && text.empty()) gtk_window_resize(window_, 1, 1);
}

// Destroying the window takes the child widgets and their signal connections with it, so the
// handlers no longer run on this object. The surface and the kept press are owned here and
// released separately.
PresentedWindow::~PresentedWindow() {
  gtk_widget_destroy(GTK_WIDGET(window_));
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  if (press_ != nullptr) gdk_event_free(press_);
}

// Takes over the title and the contents. The handle, position and modality stay as constructed, so
// events go on carrying the first picture's handle.
void PresentedWindow::Update(const WindowPicture& picture) {
  picture_.title = picture.title;
  gtk_window_set_title(window_, picture.title.c_str());
  if (look_ == Look::kTheme) {
    // Compared before the kept scene is overwritten; afterwards the two would be equal.
    const bool resized = picture.scene.width != picture_.scene.width || picture.scene.height != picture_.scene.height;
    picture_.scene = picture.scene;
    if (resized) {
      SizeArea();
      gtk_window_resize(window_, 1, 1);
    }
    gtk_widget_queue_draw(area_);
    return;
  }
  const bool resized = picture.pixels.width != picture_.pixels.width || picture.pixels.height != picture_.pixels.height;
  // The theme's branch above leaves these offsets at the 0 set in the constructor, which ClientX
  // and ClientY count on.
  picture_.clientLeft = picture.clientLeft;
  picture_.clientTop = picture.clientTop;
  SetPixels(picture.pixels);
  if (resized) gtk_window_resize(window_, 1, 1);
}

void PresentedWindow::SizeArea() {
  // Rounded to whole widget pixels: a scene 201 wide at 1.25 is 251.25, so 251.
  gtk_widget_set_size_request(area_, static_cast<int>(std::round(picture_.scene.width * scale_)),
                              static_cast<int>(std::round(picture_.scene.height * scale_)));
}

void PresentedWindow::SetPixels(const platform::Framebuffer& pixels) {
  // Reads the old surface's size, so it must come before that surface is destroyed. With the size
  // unchanged, the area is only redrawn.
  const bool resized = surface_ == nullptr || cairo_image_surface_get_width(surface_) != pixels.width ||
                       cairo_image_surface_get_height(surface_) != pixels.height;
  picture_.pixels = pixels;
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  surface_ = FramebufferSurface(pixels);
  if (resized) gtk_widget_set_size_request(area_, static_cast<int>(pixels.width * scale_), static_cast<int>(pixels.height * scale_));
  gtk_widget_queue_draw(area_);
}

void ShowBusyCursor(GtkWindow* window, bool busy) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  if (w == nullptr) return;
  // A null cursor gives the window its parent's again. The GDK window keeps a reference of its
  // own, so the one made here is released below.
  GdkCursor* cursor = busy ? gdk_cursor_new_from_name(gdk_window_get_display(w), "wait") : nullptr;
  gdk_window_set_cursor(w, cursor);
  if (cursor != nullptr) g_object_unref(cursor);
}

void PresentedWindow::SetBusy(bool busy) { ShowBusyCursor(window_, busy); }

// Builds a menu for one use and hands it in a PopUp record to TryPopUp, at once and then from a
// timer if it could not be shown. The record carries what the retries need, so they do not touch
// this object. A selection outside the items, such as -1, marks none. The area must already be
// realized, as its GDK window is referenced here.
void PresentedWindow::PopUpChoices(platform::HWND combo, const platform::RECT& box,
                                   const std::vector<std::string>& items, int selection) {
  GtkWidget* menu = gtk_menu_new();
  for (std::size_t i = 0; i < items.size(); ++i) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(items[i].c_str());
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    // Set before the handler is connected: a change of the active state emits "activate", which
    // would send a choice the user never made.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), static_cast<int>(i) == selection);
    auto* choice = new Choice{&inbox_, combo, static_cast<int>(i)};
    g_signal_connect_data(item, "activate", G_CALLBACK(OnChoice), choice,
                          [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  // Destroyed from an idle call, because the toolkit closes a menu before it activates the chosen
  // item; destroying it at once would delete the Choice before OnChoice reads it.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     g_idle_add([](gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); return G_SOURCE_REMOVE; }, m);
                   }), nullptr);
  // The reference keeps the GDK window readable after its dialog is gone, which TryPopUp tests.
  // The box is converted the opposite way to ClientX: left 10 with clientLeft 3 at scale 2 gives
  // 26. The press is copied because KeepPress may free the kept one between tries.
  auto* popUp = new PopUp{menu, GDK_WINDOW(g_object_ref(gtk_widget_get_window(area_))),
                          GdkRectangle{static_cast<int>((box.left + picture_.clientLeft) * scale_),
                                       static_cast<int>((box.top + picture_.clientTop) * scale_),
                                       static_cast<int>(box.Width() * scale_), static_cast<int>(box.Height() * scale_)},
                          press_ != nullptr ? gdk_event_copy(press_) : nullptr, 0};
  if (TryPopUp(popUp) == G_SOURCE_CONTINUE) g_timeout_add(50, &PresentedWindow::TryPopUp, popUp);
}

// The list takes the pointer and the keyboard while it is shown. The press that opened it is
// its trigger, so the release of that press (which on a loaded machine may come only after
// the list is up) leaves it open. While another program still holds the pointer the toolkit
// shows nothing; it is tried again every 50 ms for 3 s.
gboolean PresentedWindow::TryPopUp(gpointer data) {
  auto* popUp = static_cast<PopUp*>(data);
  const bool gone = gdk_window_is_destroyed(popUp->window);  // its dialog closed meanwhile
  if (!gone) {
    gtk_menu_popup_at_rect(GTK_MENU(popUp->menu), popUp->window, &popUp->box, GDK_GRAVITY_SOUTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, popUp->trigger);
  }
  const bool shown = !gone && gtk_widget_get_visible(popUp->menu);
  // The direct call is try 1 and the timer goes on from 2, so the 60th and last comes after 59
  // waits of 50 ms, about 2.95 s.
  if (!shown && !gone && ++popUp->tries < 60) return G_SOURCE_CONTINUE;
  // A menu that was shown is destroyed by its "deactivate" handler; one that never was has to go
  // here.
  if (!shown) gtk_widget_destroy(popUp->menu);
  g_object_unref(popUp->window);
  if (popUp->trigger != nullptr) gdk_event_free(popUp->trigger);
  delete popUp;
  return G_SOURCE_REMOVE;
}

gboolean PresentedWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<PresentedWindow*>(data);
  if (self->look_ == Look::kTheme) {
    self->drawing_->Draw(cr, self->picture_.scene, self->scale_);
    return TRUE;
  }
  if (self->surface_ == nullptr) return TRUE;
  // The scale is set before the source so that the picture is stretched with it. The filter
  // belongs to the source pattern, so it must follow the call that sets the source.
  cairo_scale(cr, self->scale_, self->scale_);
  cairo_set_source_surface(cr, self->surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);  // whole pixels, no blur
  cairo_paint(cr);
  return TRUE;
}

gboolean PresentedWindow::OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<PresentedWindow*>(data);
  // The toolkit sends double and triple clicks in addition to the plain press of each click, so
  // passing them on would count a press twice.
  if (e->button != 1 || e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;
  const int y = static_cast<int>(e->y / self->scale_);
  // `y` counts picture pixels, frame included: at scale 2 with clientTop 22, a press at 41 gives
  // 20 and lies in the caption. With clientTop 0, as in the theme's look, no press starts a move.
  if (e->type == GDK_BUTTON_PRESS && y < self->picture_.clientTop && self->picture_.clientTop > 0) {
    // The caption bar: the display moves the window, the platform is not told.
    gtk_window_begin_move_drag(self->window_, 1, static_cast<gint>(e->x_root), static_cast<gint>(e->y_root), e->time);
    return TRUE;
  }
  // Kept as the trigger for a list this press may open; presses on the caption have already
  // returned.
  if (e->type == GDK_BUTTON_PRESS) self->KeepPress(reinterpret_cast<GdkEvent*>(e));
  InputEvent in;
  in.kind = e->type == GDK_BUTTON_PRESS ? InputEvent::kButtonDown : InputEvent::kButtonUp;
  in.window = self->picture_.hwnd;
  in.x = self->ClientX(e->x);
  in.y = self->ClientY(e->y);
  in.shift = (e->state & GDK_SHIFT_MASK) != 0;
  self->inbox_.PushInput(in);
  return TRUE;
}

gboolean PresentedWindow::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* self = static_cast<PresentedWindow*>(data);
  int notches = 0;
  // A smooth event counts as one notch by its sign, however far it moved. Sideways scrolling
  // leaves 0 and is dropped.
  if (e->direction == GDK_SCROLL_UP) notches = 1;
  else if (e->direction == GDK_SCROLL_DOWN) notches = -1;
  else if (e->direction == GDK_SCROLL_SMOOTH) notches = e->delta_y < 0 ? 1 : e->delta_y > 0 ? -1 : 0;
  if (notches == 0) return TRUE;
  InputEvent in;
  in.kind = InputEvent::kWheel;
  in.window = self->picture_.hwnd;
  in.x = self->ClientX(e->x);
  in.y = self->ClientY(e->y);
  // A notch down is a negative number stored in a WPARAM; a reader gets it back by taking the low
  // 16 bits as signed.
  in.key = static_cast<platform::WPARAM>(static_cast<std::int16_t>(notches * platform::WHEEL_DELTA));
  self->inbox_.PushInput(in);
  return TRUE;
}

void PresentedWindow::KeepPress(GdkEvent* press) {
  if (press_ != nullptr) gdk_event_free(press_);
  // Copied, because the toolkit's event does not last beyond the handler.
  press_ = press != nullptr ? gdk_event_copy(press) : nullptr;
}

gboolean PresentedWindow::OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* self = static_cast<PresentedWindow*>(data);
  self->KeepPress(nullptr);  // a list a key opens has no press to wait out
  const bool alt = (e->state & GDK_MOD1_MASK) != 0;
  InputEvent in;
  in.window = self->picture_.hwnd;
  in.shift = (e->state & GDK_SHIFT_MASK) != 0 || e->keyval == GDK_KEY_ISO_Left_Tab;
  // Virtual keys are tried first, so a space goes out as a key press and not as a character.
  if (platform::WPARAM vk = VirtualKey(e->keyval, alt); vk != 0) {
    in.kind = InputEvent::kKeyDown;
    in.key = vk;
  } else {
    guint32 c = gdk_keyval_to_unicode(e->keyval);
    // Only printable ASCII goes on as a character. Keys that have none give 0; returning FALSE
    // leaves them, and Ctrl with a character, to the toolkit.
    if (c < 32 || c >= 127 || (e->state & GDK_CONTROL_MASK)) return FALSE;
    in.kind = alt ? InputEvent::kAltChar : InputEvent::kChar;
    // Alt-N and Alt-Shift-N both arrive as a small n, the latter with the shift flag set.
    in.key = static_cast<platform::WPARAM>(alt ? g_unichar_tolower(c) : c);
  }
  self->inbox_.PushInput(in);
  return TRUE;
}

gboolean PresentedWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<PresentedWindow*>(data);
  InputEvent in;
  in.kind = InputEvent::kClose;
  in.window = self->picture_.hwnd;
  self->inbox_.PushInput(in);
  return TRUE;  // the platform decides whether the window goes
}

}  // namespace desktop
