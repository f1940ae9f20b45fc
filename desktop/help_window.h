// The host's help in a window of its own (toolkit thread only): one at a time; showing
// another replaces it. It is centred over the window it is for and takes its own keys even
// while that window is modal (Escape or Close ends the help alone).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace desktop {

class HelpWindow {
 public:
  HelpWindow() = default;
  ~HelpWindow();
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // `parent` (may be null): the window it stays above and is centred over.
  void Show(GtkWindow* parent, const std::string& title, const std::string& text);
  void Close();

 private:
  GtkWidget* window_ = nullptr;
  GtkWindowGroup* group_ = nullptr;  // its own: a modal dialog's grab does not take its keys
};

}  // namespace desktop
