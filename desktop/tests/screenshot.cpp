// Saves the whole screen of the display in $DISPLAY as a PNG file: the pictures in docs/
// and the desktop tests' evidence. screenshot OUT.png [X Y W H]
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: screenshot OUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "screenshot: cannot open the display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  int x = 0, y = 0, w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  if (argc == 6) {
    x = std::atoi(argv[2]);
    y = std::atoi(argv[3]);
    w = std::atoi(argv[4]);
    h = std::atoi(argv[5]);
  }
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, x, y, w, h);
  GError* error = nullptr;
  if (picture == nullptr || !gdk_pixbuf_save(picture, argv[1], "png", &error, nullptr)) {
    std::fprintf(stderr, "screenshot: cannot save %s: %s\n", argv[1], error != nullptr ? error->message : "no picture");
    return 1;
  }
  g_object_unref(picture);
  return 0;
}
