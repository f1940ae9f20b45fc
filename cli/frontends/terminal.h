// A frontend on a text terminal. A modal dialog is drawn from its controls' layout (the
// font's 6 x 11 pixel character cell is one terminal cell): caption, list with the selected
// entry marked, radio buttons, drop-down boxes and push buttons, disabled ones dimmed; keys:
// Tab and Shift-Tab move between the controls that can be used, the arrows (and Page Up,
// Page Down, Home, End, digits in the list) choose, Space or Enter presses the focused
// button (Enter anywhere else presses OK), Escape presses Cancel, and so does a signal
// caught while it waits for a key (Ctrl-C, when the program handles SIGINT).
// A modeless window (the progress display) is drawn from its framebuffer in true colour
// with half-block characters, scaled to fit, beside its percentage and direction texts; a
// press of Escape or c is a left-button press on its Cancel button.
// Without a terminal, modal dialogs end as cancelled and progress goes out as plain lines.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "cli/frontends/answers.h"
#include "cli/frontends/progress_lines.h"
#include "platform/user.h"

namespace frontends {

class TerminalFrontend : public platform::Frontend {
 public:
  // Keys come from inFd and the screen goes to outFd; both must be the terminal. When they
  // are not, `plain` takes the progress lines.
  TerminalFrontend(int inFd, int outFd, std::ostream& plain);
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  bool HasTerminal() const { return terminal_; }
  // Choices set in the next dialog before the person acts (entry, channel, loops; the
  // buttons are ignored).
  void Preset(SampleListAnswers preset) { preset_ = std::move(preset); }

  void RunModalLoop(platform::HWND dialog) override;
  void WindowShown(platform::HWND window) override;
  void WindowChanged(platform::HWND window) override;
  void WindowDestroyed(platform::HWND window) override;
  void PumpInput() override;

 private:
  struct Impl;
  void EnterRawMode();
  void LeaveRawMode();
  void Write(const std::string& bytes) const;
  void DrawProgress(platform::HWND window);

  int in_;
  int out_;
  bool terminal_;
  ProgressLines lines_;
  std::optional<SampleListAnswers> preset_;
  platform::HWND progress_ = 0;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
  Impl* raw_ = nullptr;  // the terminal's settings before raw mode
};

}  // namespace frontends
