// A frontend on a text terminal of at least 80 x 24 cells.
//
// A modal dialog is drawn in cells from its controls' layout (dialog_screen.h), in the
// middle of the screen, and drawn again only when something on it changed. Keys: Tab and
// Shift-Tab move between the controls that can be used, the arrows (and Page Up, Page
// Down, Home, End, digits in the list) choose, Space or Enter presses the focused button
// (Enter anywhere else presses OK), F1, ? or h presses Help, Escape presses Cancel, and so
// does a signal caught while it waits for a key (Ctrl-C, when the program handles SIGINT).
// A help text (ShowHelp) is shown in a box over the dialog until a key is pressed.
//
// A modeless window (the progress display) is drawn from its framebuffer in true colour
// with half-block characters, scaled to fit, beside its percentage and direction texts and
// the host's status lines (SetStatusLines: the figures of the transfer, what it waits for),
// each broken at spaces to fit beside the picture.
// Escape or c is a press of its Cancel button, or goes to the host (SetCancelKeyHandler).
// While a transfer runs (BeginTransfer to EndTransfer) the terminal stays in raw mode, so
// a key is read at once, and the status lines are shown also when no window is.
//
// Without a terminal, or on one smaller than 80 x 24, modal dialogs end as cancelled and
// progress goes out as plain lines, after a one-line note that says why.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/answers.h"
#include "jobs/progress_lines.h"
#include "platform/user.h"

namespace frontends {

inline constexpr int kMinTerminalColumns = 80;
inline constexpr int kMinTerminalRows = 24;

// Whether fd is a terminal of at least 80 x 24 cells; when it is a smaller one, *note says
// so ("the terminal is 60 x 20, smaller than the 80 x 24 that the dialogs need").
bool TerminalFits(int fd, std::string* note = nullptr);

// The columns of the terminal on fd, if it is one that says.
std::optional<int> TerminalColumns(int fd);

class TerminalFrontend : public platform::Frontend {
 public:
  // Keys come from inFd and the screen goes to outFd; both must be the terminal. When they
  // are not, or the terminal is too small, `plain` takes the progress lines.
  TerminalFrontend(int inFd, int outFd, std::ostream& plain);
  ~TerminalFrontend() override;
  TerminalFrontend(const TerminalFrontend&) = delete;
  TerminalFrontend& operator=(const TerminalFrontend&) = delete;

  // Whether input and output are a terminal (of any size).
  bool HasTerminal() const { return terminal_; }
  // Choices set in the next dialog before the person acts (entry, channel, loops; the
  // buttons are ignored).
  void Preset(jobs::SampleListAnswers preset) { preset_ = std::move(preset); }
  // The host's lines shown with the progress, asked for at each drawing; empty ones are
  // left out.
  void SetStatusLines(std::function<std::vector<std::string>()> source) { statusLines_ = std::move(source); }
  // Asked before OK is pressed in a dialog: a reason not to pass it on ("Sustain Loop 8:
  // tone.wav has 2 loops (0 is None.)"), shown under the dialog, which stays; empty: pass it.
  void SetOkCheck(std::function<std::string(platform::HWND dialog)> check) { okCheck_ = std::move(check); }
  // Whether every frame of the transfer has moved: the percentage then reads 100, whatever
  // the driver's last step was.
  void SetCompleteSource(std::function<bool()> source) { complete_ = std::move(source); }
  // Escape or c during a transfer goes to the host instead of pressing Cancel.
  void SetCancelKeyHandler(std::function<void()> handler) { cancelKey_ = std::move(handler); }
  void BeginTransfer();
  void EndTransfer();
  // Draws what changed and reads the keys: the host calls it while the driver waits.
  void Refresh();

  void RunModalLoop(platform::HWND dialog) override;
  void WindowShown(platform::HWND window) override;
  void WindowChanged(platform::HWND window) override;
  void WindowDestroyed(platform::HWND window) override;
  void PumpInput() override;
  void ShowHelp(platform::HWND owner, std::string_view text) override;

 private:
  struct Impl;
  bool Usable();  // a terminal that fits; says why not once
  void EnterRawMode();
  void LeaveRawMode();
  void Write(const std::string& bytes) const;
  void DrawProgress();
  void DrawStatus();
  void ReadProgressKeys();

  int in_;
  int out_;
  bool terminal_;
  bool noted_ = false;
  std::ostream& plain_;
  jobs::ProgressLines lines_;
  std::optional<jobs::SampleListAnswers> preset_;
  std::function<std::vector<std::string>()> statusLines_;
  std::function<void()> cancelKey_;
  std::function<bool()> complete_;
  std::function<std::string(platform::HWND)> okCheck_;
  bool completeShown_ = false;
  bool inTransfer_ = false;
  platform::HWND progress_ = 0;
  int pictureColumns_ = 0;  // the width of the progress picture, 0 when none is drawn
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
  std::vector<std::string> statusShown_;
  std::size_t statusRows_ = 0;  // the rows those lines took
  std::string dialogShown_;  // the last dialog screen written, to draw only changes
  Impl* raw_ = nullptr;      // the terminal's settings before raw mode
};

}  // namespace frontends
