// The progress window as plain lines of text, for output that is no terminal: the
// direction when the window appears, then a line each time its percentage text changes (or,
// for a person, each time it passes a step of ten), with the host's figures after it when
// it has some. Once every frame has moved the line says 100 %, whatever the driver's last
// step was.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/user.h"

namespace jobs {

class ProgressLines {
 public:
  // `stepPercent`: a line only when the percentage passes a multiple of it (0: at every
  // change); `columns`: the width the lines are fitted to (0: any).
  explicit ProgressLines(std::ostream& out, int stepPercent = 0, int columns = 0)
      : out_(out), step_(stepPercent), columns_(columns) {}
  // The window has appeared or changed; prints what is new. `complete`: every frame has moved.
  void Update(platform::HWND window, const std::string& figures = {}, bool complete = false);
  // The window has gone; a line for 100 % when every frame had moved and none said so yet.
  void Closed(platform::HWND window, const std::string& figures = {}, bool complete = false);
  // A line of its own, fitted like the others.
  void Say(const std::string& text);

 private:
  void Print(const std::string& percent, const std::string& figures);

  std::ostream& out_;
  int step_;
  int columns_;
  platform::HWND window_ = 0;
  std::string lastText_;
  std::optional<int> lastStep_;
};

// Whether the window is a progress display (it has the percentage and direction controls).
bool IsProgressWindow(platform::HWND window);
// The progress display that is up, 0 for none.
platform::HWND ShownProgressWindow();
// The percentage a progress display shows ("7.1"), the one figure every face gives: the
// driver's, and "100.0" once every frame of the data phase has moved (`complete`), whatever
// the driver's last step was. Empty for a window that is no progress display.
std::string DisplayedPercentage(platform::HWND window, bool complete);

// The text broken at spaces into lines of at most `columns` cells (0: one line), those after
// the first indented by `indent`; a word longer than a line stands alone on its line.
std::string FitToWidth(const std::string& text, int columns, const std::string& indent = "    ");

}  // namespace jobs
