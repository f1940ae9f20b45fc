// A platform window as the toolkit shows it (toolkit thread only), in one of two looks. In
// the theme's look it is a desktop window like any other, its title the window's caption,
// its frame the window manager's, its client area drawn control by control in the desktop's
// theme (themed_drawing.h), each control where the dialog's template puts it. In the classic
// look it is an undecorated window holding the window's picture (frame, caption and client
// area, as the platform draws them), scaled by whole pixels, and a press on the caption
// moves it. Presses, the wheel and the keys go to the host's thread as input events, in the
// client area's platform pixels; the lines beside a progress display stand in the same
// window, apart from the driver's own.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/dialog_scene.h"
#include "desktop/inbox.h"
#include "desktop/themed_drawing.h"
#include "platform/gdi.h"

namespace desktop {

// How the driver's windows are drawn: in the desktop's theme, or as the platform draws them.
enum class Look { kTheme, kClassic };

// What the host's thread hands the toolkit about a window.
struct WindowPicture {
  platform::HWND hwnd = 0;
  std::string title;
  int x = 0;  // screen position, platform pixels
  int y = 0;
  int clientLeft = 0;  // the client area's top left in the picture
  int clientTop = 0;
  int width = 0;  // the whole window, platform pixels
  int height = 0;
  bool modal = false;
  platform::Framebuffer pixels;  // the classic look: the whole window as the platform draws it
  DialogScene scene;             // the theme's look
};

class PresentedWindow {
 public:
  // `owner`: the desktop window to keep it above (may be null).
  // `scale`: the whole-pixel factor of the classic look (the theme's may be larger: ThemeScale).
  PresentedWindow(const WindowPicture& picture, Look look, int scale, GtkWindow* owner, Inbox& inbox);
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
  // A drop-down list waiting to be shown.
  struct PopUp {
    GtkWidget* menu;
    GdkWindow* window;
    GdkRectangle box;
    GdkEvent* trigger;  // the press that opened it; null when a key did
    int tries;
  };
  static gboolean TryPopUp(gpointer data);
  // The newest button press on the window, or null after a key press.
  void KeepPress(GdkEvent* press);

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  void SetPixels(const platform::Framebuffer& pixels);
  // The drawing's size in widget pixels.
  void SizeArea();
  // Widget pixels to the client area's platform pixels.
  int ClientX(double x) const { return static_cast<int>(x / scale_) - picture_.clientLeft; }
  int ClientY(double y) const { return static_cast<int>(y / scale_) - picture_.clientTop; }

  WindowPicture picture_;
  Look look_;
  double scale_;
  std::unique_ptr<ThemedDrawing> drawing_;  // the theme's look
  Inbox& inbox_;
  GtkWindow* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GdkEvent* press_ = nullptr;
  GtkWidget* side_ = nullptr;       // the host's lines beside the driver's window
  GtkWidget* sideText_ = nullptr;
  GtkWidget* sideFrame_ = nullptr;  // what shows or hides them
  cairo_surface_t* surface_ = nullptr;
};

// Shows the desktop's busy cursor over the whole of `window`, or puts back its own; nothing
// while the window is not realized.
void ShowBusyCursor(GtkWindow* window, bool busy);

}  // namespace desktop
