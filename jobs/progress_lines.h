// The progress window as plain lines of text, for output that is no terminal: the
// direction when the window appears, then a line each time its percentage text changes,
// with the host's figures after it when it has some.
#pragma once

#include <ostream>
#include <string>

#include "platform/user.h"

namespace frontends {

class ProgressLines {
 public:
  explicit ProgressLines(std::ostream& out) : out_(out) {}
  // The window has appeared or changed; prints what is new.
  void Update(platform::HWND window, const std::string& figures = {});
  void Closed(platform::HWND window);

 private:
  std::ostream& out_;
  platform::HWND window_ = 0;
  std::string lastText_;
};

// Whether the window is a progress display (it has the percentage and direction controls).
bool IsProgressWindow(platform::HWND window);

}  // namespace frontends
