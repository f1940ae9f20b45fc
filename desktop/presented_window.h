// A platform window as the toolkit shows it (toolkit thread only): an undecorated desktop
// window holding the window's picture (frame, caption and client area, as the platform
// draws them), scaled by whole pixels. A press on the caption moves the window; every other
// press, the wheel and the keys go to the host's thread as input events.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/inbox.h"
#include "platform/gdi.h"

namespace desktop {

// What the host's thread hands the toolkit about a window.
struct WindowPicture {
  platform::HWND hwnd = 0;
  std::string title;
  int x = 0;  // screen position, platform pixels
  int y = 0;
  int clientLeft = 0;  // the client area's top left in the picture
  int clientTop = 0;
  bool modal = false;
  platform::Framebuffer pixels;
};

class PresentedWindow {
 public:
  // `owner`: the desktop window to keep it above (may be null).
  PresentedWindow(const WindowPicture& picture, int scale, GtkWindow* owner, Inbox& inbox);
  ~PresentedWindow();
  PresentedWindow(const PresentedWindow&) = delete;
  PresentedWindow& operator=(const PresentedWindow&) = delete;

  GtkWindow* Window() const { return window_; }
  void Update(const WindowPicture& picture);
  void SetBusy(bool busy);
  // Lines shown to the right of the picture (the host's figures beside a progress display);
  // empty hides them.
  void SetSideText(const std::string& text);
  bool Modal() const { return picture_.modal; }
  // Shows the entries of a drop-down list under its box (client rectangle, platform pixels);
  // the one chosen goes to the host as a kChoose event for `combo`.
  void PopUpChoices(platform::HWND combo, const platform::RECT& box, const std::vector<std::string>& items,
                    int selection);

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  void SetPixels(const platform::Framebuffer& pixels);
  // Widget pixels to the client area's platform pixels.
  int ClientX(double x) const { return static_cast<int>(x) / scale_ - picture_.clientLeft; }
  int ClientY(double y) const { return static_cast<int>(y) / scale_ - picture_.clientTop; }

  WindowPicture picture_;
  int scale_;
  Inbox& inbox_;
  GtkWindow* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkWidget* side_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
};

// Shows the desktop's busy cursor over the whole of `window`, or puts back its own; nothing
// while the window is not realized.
void ShowBusyCursor(GtkWindow* window, bool busy);

}  // namespace desktop
