#include "cli/dialogs.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <csignal>
#include <iostream>

#include "cli/frontends/progress_lines.h"
#include "cli/frontends/scripted.h"
#include "cli/frontends/terminal.h"

namespace cli {

namespace {

constexpr int kVoiceList = 301;
constexpr int kCancelButton = 2;
constexpr int kPercentText = 145;

// Ctrl-C during a transfer is the Cancel button; a second one ends the program, and puts
// the terminal back as it was first (raw mode and a hidden cursor would outlive it).
std::atomic<int> interrupts{0};
termios startModes;
bool haveStartModes = false;
void OnInterrupt(int) {
  if (interrupts.fetch_add(1) < 1) return;
  if (haveStartModes) {
    tcsetattr(STDIN_FILENO, TCSANOW, &startModes);
    static const char kShowCursor[] = "\x1b[0m\x1b[?25h\n";
    if (isatty(STDOUT_FILENO)) {
      ssize_t written = write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
      (void)written;
    }
  }
  _exit(130);
}

}  // namespace

// The voice dialog: the scripted answers from the command line, or the terminal dialog
// when a choice is missing. The progress display: drawn in the terminal when the output is
// one, else as plain lines on standard error at each tenth; Escape or c (in the terminal) and
// Ctrl-C (anywhere) are a click on its Cancel button.
class Dialogs::Frontend : public platform::Frontend {
 public:
  Frontend(const DialogChoices& c, bool sending, bool ask) : ask_(ask), lines_(std::cerr) {
    frontends::SampleListAnswers answers;
    if (c.voice) answers.entry = *c.voice - 1;
    if (sending) {
      answers.channel = c.channel;
      answers.sustain = c.sustain;
      answers.release = c.release;
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      terminal_ = std::make_unique<frontends::TerminalFrontend>(STDIN_FILENO, STDOUT_FILENO, std::cerr);
      terminal_->Preset(answers);
    }
    scripted_.Answer(answers);
  }

  void RunModalLoop(platform::HWND dialog) override {
    if (ask_ && terminal_) terminal_->RunModalLoop(dialog);
    else scripted_.RunModalLoop(dialog);
    // A Ctrl-C given to the voice dialog (its Cancel) is not one for the progress display.
    handled_ = interrupts.load();
    if (platform::DialogEndCode(dialog) == platform::IDOK) {
      platform::LRESULT entry = platform::SendDlgItemMessage(dialog, kVoiceList, platform::LB_GETCURSEL, 0, 0);
      chosenVoice_ = entry < 0 ? 0 : static_cast<int>(entry) + 1;
    }
  }
  void WindowShown(platform::HWND window) override {
    if (!frontends::IsProgressWindow(window)) return;
    progress_ = window;
    if (terminal_) terminal_->WindowShown(window);
    else ShowLine(window);
  }
  void WindowChanged(platform::HWND window) override {
    if (window != progress_) return;
    if (terminal_) terminal_->WindowChanged(window);
    else ShowLine(window);
  }
  void WindowDestroyed(platform::HWND window) override {
    if (window != progress_) return;
    if (terminal_) terminal_->WindowDestroyed(window);
    else lines_.Closed(window);
    progress_ = 0;
  }
  void PumpInput() override {
    if (progress_ == 0) return;
    platform::HWND cancel = platform::GetDlgItem(progress_, kCancelButton);
    if (terminal_) terminal_->PumpInput();
    if (interrupts.load() > handled_) {
      handled_ = interrupts.load();
      // Queued as a person's press is, so the display's own poll takes it.
      if (std::optional<platform::WindowInfo> w = platform::DescribeWindow(cancel)) {
        platform::PostMessage(cancel, platform::WM_LBUTTONDOWN, 0,
                              platform::MAKELONG(static_cast<std::uint16_t>(w->rect.Width() / 2),
                                                 static_cast<std::uint16_t>(w->rect.Height() / 2)));
      }
    }
    platform::MSG msg;
    if (platform::PeekMessage(&msg, cancel, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDOWN, platform::PM_NOREMOVE)) {
      cancelled_ = true;
    }
  }

  int chosenVoice_ = 0;
  bool cancelled_ = false;

 private:
  // A line at each tenth passed, and the last one.
  void ShowLine(platform::HWND window) {
    std::string text = platform::GetDlgItemText(window, kPercentText);
    int tenth = static_cast<int>(std::strtod(text.c_str(), nullptr)) / 10;
    if (tenth == lastTenth_ && text != "100.0") return;
    lastTenth_ = tenth;
    lines_.Update(window);
  }

  bool ask_;
  std::unique_ptr<frontends::TerminalFrontend> terminal_;
  frontends::ScriptedFrontend scripted_;
  frontends::ProgressLines lines_;
  platform::HWND progress_ = 0;
  int handled_ = 0;
  int lastTenth_ = -1;
};

Dialogs::Dialogs(const DialogChoices& choices, bool sending, bool ask)
    : frontend_(std::make_unique<Frontend>(choices, sending, ask)) {
  interrupts = 0;
  haveStartModes = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &startModes) == 0;
  std::signal(SIGINT, OnInterrupt);
  previous_ = platform::SetFrontend(frontend_.get());
}

Dialogs::~Dialogs() { Finish(); }

int Dialogs::ChosenVoice() const { return frontend_->chosenVoice_; }
bool Dialogs::Cancelled() const { return frontend_->cancelled_; }

void Dialogs::Finish() {
  if (platform::GetFrontend() == frontend_.get()) platform::SetFrontend(previous_);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace cli
