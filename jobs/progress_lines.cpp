/*
 * Turns the state of a progress window into lines on a stream. Update announces a window it has
 * not been following, then prints its percentage when the text or the step differs from the last
 * one printed; Closed ends the following and may add a final line. Closed has an effect only for
 * the window that Update took up last. Print and Say both pass their text through FitToWidth.
 */
#include "jobs/progress_lines.h"

#include <cstdlib>
#include <sstream>

#include "resources/dialogs.h"

namespace jobs {

using namespace resources::progress;

bool IsProgressWindow(platform::HWND window) {
  return platform::GetDlgItem(window, kPercentage) != 0 && platform::GetDlgItem(window, kDirection) != 0;
}

platform::HWND ShownProgressWindow() {
  for (platform::HWND window : platform::TopLevelWindows()) {
    if (IsProgressWindow(window) && platform::IsWindowVisible(window)) return window;
  }
  return 0;
}

std::string DisplayedPercentage(platform::HWND window, bool complete) {
  if (!IsProgressWindow(window)) return {};
  return complete ? "100.0" : platform::GetDlgItemText(window, kPercentage);
}

std::string FitToWidth(const std::string& text, int columns, const std::string& indent) {
  // Text that fits is returned as it is, runs of spaces included; longer text is rebuilt with
  // single spaces between its words.
  if (columns <= 0 || static_cast<int>(text.size()) <= columns) return text;
  // Leading spaces stay: they indent the first line.
  const std::size_t lead = text.find_first_not_of(' ');
  std::string out = text.substr(0, lead == std::string::npos ? text.size() : lead);
  std::size_t lineLength = out.size();
  bool lineHasWord = false;
  std::istringstream words(lead == std::string::npos ? "" : text.substr(lead));
  for (std::string word; words >> word;) {
    // A unit stays with its number: "5 s", "3.5 %".
    if (lineHasWord && (word == "s" || word == "s," || word == "%" || word == "Hz" || word == "Hz,")) {
      const std::size_t last = out.rfind(' ');
      const std::size_t lineStart = out.rfind('\n');
      // Takes the number back off the line when its unit no longer fits: "Waiting 15 s" in 10
      // columns becomes "Waiting" and, indented below, "15 s". A number that already begins an
      // indented line stays, since moving it would leave that line blank.
      if (static_cast<int>(lineLength + 1 + word.size()) > columns && last != std::string::npos &&
          (lineStart == std::string::npos || last > lineStart + indent.size())) {
        const std::string number = out.substr(last + 1);
        out.erase(last);
        out += "\n" + indent + number;
        lineLength = indent.size() + number.size();
      }
    }
    if (lineHasWord && static_cast<int>(lineLength + 1 + word.size()) > columns) {
      out += "\n" + indent;
      lineLength = indent.size();
      lineHasWord = false;
    }
    if (lineHasWord) {
      out += " ";
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    lineHasWord = true;
  }
  return out;
}

void ProgressLines::Print(const std::string& percent, const std::string& figures) {
  // Kept without the figures, so a change of the figures alone prints no new line.
  lastText_ = percent;
  // One column short of the width: a line that fills it exactly wraps on some terminals.
  out_ << FitToWidth("  " + percent + " % completed" + (figures.empty() ? "" : ", " + figures),
                     columns_ > 1 ? columns_ - 1 : 0)
       << "\n";
  out_.flush();
}

void ProgressLines::Update(platform::HWND window, const std::string& figures, bool complete) {
  if (!IsProgressWindow(window)) return;
  // Forgetting the old text and step lets a new window print its first percentage even when it
  // equals the last one printed. Closed sets window_ to 0, so a handle used again counts as new
  // too.
  if (window != window_) {
    window_ = window;
    lastText_.clear();
    lastStep_.reset();
    Say(platform::GetDlgItemText(window, kDirection));
  }
  const std::string text = DisplayedPercentage(window, complete);
  if (text == lastText_) return;
  if (step_ > 0) {
    // A line at the first text and at each step passed; the texts between are skipped.
    const int at = static_cast<int>(std::strtod(text.c_str(), nullptr)) / step_;
    if (lastStep_ && at == *lastStep_) return;
    lastStep_ = at;
  }
  Print(text, figures);
}

void ProgressLines::Closed(platform::HWND window, const std::string& figures, bool complete) {
  if (window != window_) return;
  // Goes straight to Print, so the step does not hold back this last line.
  if (complete && lastText_ != "100.0") Print("100.0", figures);
  window_ = 0;
}

void ProgressLines::Say(const std::string& text) {
  out_ << FitToWidth(text, columns_ > 1 ? columns_ - 1 : 0) << "\n";
  out_.flush();
}

}  // namespace jobs
