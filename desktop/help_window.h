// The host's help in a window of its own (toolkit thread only): one at a time; showing
// another replaces it.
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

  // `parent` (may be null): the window it stays above.
  void Show(GtkWindow* parent, const std::string& title, const std::string& text);
  void Close();

 private:
  GtkWidget* window_ = nullptr;
};

}  // namespace desktop
