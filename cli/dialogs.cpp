#include "cli/dialogs.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/frontends/terminal.h"
#include "cli/stop_presses.h"
#include "hostapp/host.h"
#include "hostapp/transfer_watch.h"
#include "jobs/progress_lines.h"
#include "jobs/scripted.h"
#include "resources/dialogs.h"

namespace cli {

namespace {

using Phase = hostapp::TransferReport::Phase;

// Written when the third Ctrl-C ends the program: the terminal frontend's colours and hidden
// cursor would outlive it.
constexpr std::string_view kShowCursor = "\x1b[0m\x1b[?25h\n";
// Plain progress lines for a person: one a step of ten per cent.
constexpr int kPlainStepPercent = 10;

}  // namespace

// The voice dialog: the scripted answers from the command line, or the terminal dialog
// when a choice is missing. The progress display and the transfer's figures: in the
// terminal when it is one of 80 x 24 or more, else as plain lines on standard error.
class Dialogs::Frontend : public platform::Frontend {
 public:
  Frontend(const jobs::DialogChoices& c, bool sending, bool ask, int slot, platform::MidiDeviceIds fz1)
      : ask_(ask),
        sending_(sending),
        lines_(std::cerr, kPlainStepPercent, frontends::TerminalColumns(STDERR_FILENO).value_or(0)),
        watch_(hostapp::TheHost(), slot, sending, fz1) {
    const jobs::SampleListAnswers answers = jobs::AnswersOf(c, sending);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      terminal_ = std::make_unique<frontends::TerminalFrontend>(STDIN_FILENO, STDOUT_FILENO, std::cerr);
      terminal_->Preset(answers);
      terminal_->SetStatusLines([this] { return StatusLines(); });
      terminal_->SetCompleteSource([this] { return watch_.Report().DataComplete(); });
      terminal_->SetCancelKeyHandler([this] {
        AddPress();
        HandlePresses();
      });
      std::string note;
      onTerminal_ = frontends::TerminalFits(STDOUT_FILENO, &note);
      if (!onTerminal_) lines_.Say("fz1: " + note + ": progress as plain lines");
    }
    scripted_.Answer(answers);
    watch_.SetWaitHook([this] { OnWait(); });
  }

  void RunModalLoop(platform::HWND dialog) override {
    if (ask_ && terminal_) terminal_->RunModalLoop(dialog);
    else scripted_.RunModalLoop(dialog);
    // A Ctrl-C given to the voice dialog (its Cancel) is not one for the transfer.
    ForgetPresses();
    handled_ = 0;
    if (platform::DialogEndCode(dialog) == platform::IDOK) {
      chosenVoice_ = jobs::ListedVoice(dialog);
      if (onTerminal_) terminal_->BeginTransfer();
    }
  }
  void ShowHelp(platform::HWND owner, std::string_view text) override {
    if (terminal_) terminal_->ShowHelp(owner, text);
    else std::cerr << text;
  }
  void WindowShown(platform::HWND window) override {
    if (!jobs::IsProgressWindow(window)) return;
    progress_ = window;
    if (onTerminal_) terminal_->WindowShown(window);
    else ShowLine(window);
    if (cancelPending_) PressCancel();
  }
  void WindowChanged(platform::HWND window) override {
    if (window != progress_) return;
    if (onTerminal_) terminal_->WindowChanged(window);
    else ShowLine(window);
  }
  void WindowDestroyed(platform::HWND window) override {
    if (window != progress_) return;
    watch_.DataPhaseEnded();
    if (onTerminal_) {
      terminal_->WindowDestroyed(window);
    } else {
      const hostapp::TransferReport r = watch_.Report();
      lines_.Closed(window, r.Figures(), r.DataComplete());
    }
    progress_ = 0;
  }
  void PumpInput() override {
    HandlePresses();
    if (onTerminal_) terminal_->PumpInput();
  }

  void Finish() {
    if (terminal_) terminal_->EndTransfer();
  }
  void CheckLoopBoxes(const std::string& file, int slot) {
    if (!terminal_) return;
    terminal_->SetOkCheck([file, slot](platform::HWND dialog) -> std::string {
      const std::optional<jobs::JobError> problem = jobs::LoopBoxesProblem(dialog, file, hostapp::TheHost().GetSlot(slot).loops);
      return problem ? problem->what() : "";
    });
  }

  int chosenVoice_ = 0;
  bool cancelled_ = false;
  const hostapp::TransferWatch& watch() const { return watch_; }

 private:
  // While the driver waits: draw, read keys, act on the presses.
  void OnWait() {
    HandlePresses();
    if (onTerminal_) terminal_->Refresh();
    else SayPlainly();
  }

  // The first press is a Cancel while one can still be taken; the next stops now.
  void HandlePresses() {
    const int seen = Presses();
    while (handled_ < seen) {
      ++handled_;
      const Phase phase = watch_.Report().phase;
      if (!cancelPending_ && !cancelled_ && (phase == Phase::kPreparing || phase == Phase::kData)) {
        PressCancel();
      } else if (!watch_.Stopped()) {
        watch_.Stop();
      }
    }
  }

  // Queued as a person's press is, so the display's own poll takes it; before the display
  // is there, it is pressed as soon as it shows.
  void PressCancel() {
    watch_.CancelPressed();
    if (progress_ == 0) {
      cancelPending_ = true;
      return;
    }
    cancelPending_ = false;
    cancelled_ = true;
    jobs::PostClick(platform::GetDlgItem(progress_, resources::progress::kCancel));
  }

  std::vector<std::string> StatusLines() const {
    const hostapp::TransferReport r = watch_.Report();
    std::string keys;
    if (!watch_.Stopped() && (cancelPending_ || cancelled_ || r.phase == Phase::kFinishing)) {
      if (r.phase == Phase::kFinishing) {
        keys = "Escape or Ctrl-C ends the wait now: the voice is in whole";
      } else {
        keys = "Escape or Ctrl-C stops now";
        if (!sending_ && watch_.DataPhaseBegan()) keys += "; the part received is kept";
      }
    }
    // Alone on the screen (no progress display), the lines say first what runs.
    std::string what;
    if (progress_ == 0 && chosenVoice_ > 0) {
      what = (sending_ ? "Sending to FZ-1 voice " : "Receiving FZ-1 voice ") + std::to_string(chosenVoice_);
    }
    return {what, r.Figures(), r.Activity(), r.wait, keys};
  }

  // A line at each new percentage, with the figures; a line when a wait worth saying
  // begins, and when the transfer finishes, is cancelled or is stopped.
  void ShowLine(platform::HWND window) {
    const hostapp::TransferReport r = watch_.Report();
    lines_.Update(window, r.Figures(), r.DataComplete());
    SayPlainly();
  }
  void SayPlainly() {
    const hostapp::TransferReport r = watch_.Report();
    std::string wait = r.wait.substr(0, r.wait.find(':'));
    if (wait != lastWaitSaid_ && !wait.empty()) {
      lines_.Say("  " + wait + " (up to " + r.wait.substr(r.wait.rfind(" of ") + 4) + " s)");
    }
    lastWaitSaid_ = wait;
    const bool worthSaying = r.phase == Phase::kFinishing || r.phase == Phase::kCancelled || r.phase == Phase::kStopped;
    // Said once a phase, without its moving count: the lines are a record, not a display.
    const std::string activity = r.Activity(false);
    if (worthSaying && activity != lastActivitySaid_) {
      lines_.Say("  " + activity);
      lastActivitySaid_ = activity;
    }
  }

  bool ask_;
  bool sending_;
  bool onTerminal_ = false;
  std::unique_ptr<frontends::TerminalFrontend> terminal_;
  jobs::ScriptedFrontend scripted_;
  jobs::ProgressLines lines_;
  hostapp::TransferWatch watch_;
  platform::HWND progress_ = 0;
  int handled_ = 0;
  bool cancelPending_ = false;
  std::string lastWaitSaid_;
  std::string lastActivitySaid_;
};

Dialogs::Dialogs(const jobs::DialogChoices& choices, bool sending, bool ask, int slot, platform::MidiDeviceIds fz1)
    : frontend_(std::make_unique<Frontend>(choices, sending, ask, slot, fz1)) {
  CountPresses(kShowCursor);
  previous_ = platform::SetFrontend(frontend_.get());
}

// Ctrl-C keeps its meaning until the program has saved what it received.
Dialogs::~Dialogs() {
  Finish();
  StopCountingPresses();
}

void Dialogs::CheckLoopBoxes(const std::string& file, int slot) { frontend_->CheckLoopBoxes(file, slot); }
int Dialogs::ChosenVoice() const { return frontend_->chosenVoice_; }
jobs::TransferSeen Dialogs::Seen() const { return jobs::SeenBy(frontend_->watch(), frontend_->cancelled_); }

void Dialogs::Finish() {
  if (platform::GetFrontend() == frontend_.get()) {
    frontend_->Finish();
    platform::SetFrontend(previous_);
  }
}

}  // namespace cli
