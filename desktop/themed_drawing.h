// The driver's windows drawn in the desktop's theme (toolkit thread only): each control of a
// scene (dialog_scene.h) rendered the way the theme renders a button, a radio button, a
// frame, a separator, a label, a list with its scroll bar, a drop-down list and a progress
// bar, in the theme's font, at its rectangle times the scale; every text as the driver gave
// it, its mnemonic underlined. What the scene does not know is drawn from the platform's
// own pixels.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "desktop/dialog_scene.h"

namespace desktop {

class ThemedDrawing {
 public:
  ThemedDrawing();
  ~ThemedDrawing();
  ThemedDrawing(const ThemedDrawing&) = delete;
  ThemedDrawing& operator=(const ThemedDrawing&) = delete;

  // The height of a line of the theme's font, in pixels.
  int LineHeight() const { return lineHeight_; }
  // The scene onto `cr` (origin at the client area's top left), platform pixels times `scale`.
  void Draw(cairo_t* cr, const DialogScene& scene, double scale);

 private:
  struct Styles;
  void Background(cairo_t* cr, const DialogScene& scene, double scale);
  void Label(cairo_t* cr, const SceneControl& c, double scale);
  void PushButton(cairo_t* cr, const SceneControl& c, double scale);
  void RadioButton(cairo_t* cr, const SceneControl& c, double scale);
  void GroupFrame(cairo_t* cr, const SceneControl& c, double scale);
  void Separator(cairo_t* cr, const SceneControl& c, double scale);
  void List(cairo_t* cr, const SceneControl& c, double scale);
  void DropDown(cairo_t* cr, const SceneControl& c, double scale);
  void Meter(cairo_t* cr, const SceneControl& c, double scale);
  void Pixels(cairo_t* cr, const DialogScene& scene, const SceneControl& c, double scale);

  std::unique_ptr<Styles> styles_;
  int lineHeight_ = 0;
  double windowWidth_ = 0;  // of the scene being drawn
  double windowHeight_ = 0;
};

// A new image surface holding the pixels (at least 1 x 1), for cairo to draw.
cairo_surface_t* FramebufferSurface(const platform::Framebuffer& pixels);

}  // namespace desktop
