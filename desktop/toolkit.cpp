/*
 * Runs the GTK main loop on a helper thread and lets other code hand it closures. Start blocks
 * until that thread reports through a promise whether the display opened and how large its screen
 * is. Posted work then travels through GLib's default main context, and Stop sends its quit
 * request the same way before joining.
 */
#include "desktop/toolkit.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>

#include "platform/helper_thread.h"

namespace desktop {

namespace {

gboolean RunPosted(gpointer data) {
  // Takes back ownership of the closure Post allocated, so it is freed after its single run;
  // G_SOURCE_REMOVE then keeps GLib from calling again with a dangling pointer.
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

struct ScreenFacts {
  bool opened = false;
  std::string why;
  int width = 0;
  int height = 0;
};

int ScaleFor(int width, int height) {
  if (const char* forced = std::getenv("FZ1_GUI_SCALE")) {
    // atoi gives 0 for text that is not a number, so such a setting falls through to the computed
    // factor.
    int n = std::atoi(forced);
    if (n >= 1 && n <= 8) return n;
  }
  // The largest whole factor that leaves the platform a screen of 640 x 384, room for its
  // dialogs: 2 on a 1366 x 768 laptop, where 1 draws text about 7 pixels high.
  return std::max(1, std::min(width / 640, height / 384));
}

}  // namespace

Toolkit::~Toolkit() { Stop(); }

bool Toolkit::Start(std::string* why) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  std::promise<ScreenFacts> opened;
  std::future<ScreenFacts> facts = opened.get_future();
  thread_ = platform::StartHelperThread([&opened] {
    ScreenFacts f;
    if (!gtk_init_check(nullptr, nullptr)) {
      f.why = "cannot open the display";
      opened.set_value(f);
      return;
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display == nullptr ? nullptr : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 1024, 768};
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    f.opened = true;
    f.width = area.width;
    f.height = area.height;
    opened.set_value(f);
    gtk_main();
  });
  ScreenFacts f = facts.get();
  if (!f.opened) {
    // The lambda has returned without entering a loop. Joining here while running_ is still false
    // leaves nothing for Stop or the destructor to do.
    thread_.join();
    *why = f.why;
    return false;
  }
  running_ = true;
  scale_ = ScaleFor(f.width, f.height);
  screenWidth_ = f.width / scale_;
  screenHeight_ = f.height / scale_;
  return true;
}

void Toolkit::Post(std::function<void()> work) {
  if (!running_) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(work)), nullptr);
}

void Toolkit::Stop() {
  if (!running_) return;
  // Must come before running_ is cleared, since Post drops work once it is false. Work posted
  // earlier still runs first.
  Post([] { gtk_main_quit(); });
  running_ = false;
  thread_.join();
}

}  // namespace desktop
