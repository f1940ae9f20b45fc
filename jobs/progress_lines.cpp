#include "jobs/progress_lines.h"

#include "resources/dialogs.h"

namespace frontends {

using namespace resources::progress;

bool IsProgressWindow(platform::HWND window) {
  return platform::GetDlgItem(window, kPercentage) != 0 && platform::GetDlgItem(window, kDirection) != 0;
}

void ProgressLines::Update(platform::HWND window, const std::string& figures) {
  if (!IsProgressWindow(window)) return;
  if (window != window_) {
    window_ = window;
    lastText_.clear();
    out_ << platform::GetDlgItemText(window, kDirection) << "\n";
  }
  std::string text = platform::GetDlgItemText(window, kPercentage);
  if (text != lastText_) {
    lastText_ = text;
    out_ << "  " << text << " % completed" << (figures.empty() ? "" : ", " + figures) << "\n";
    out_.flush();
  }
}

void ProgressLines::Closed(platform::HWND window) {
  if (window == window_) window_ = 0;
}

}  // namespace frontends
