#include "cli/dialogs.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

#include "cli/frontends/progress_lines.h"
#include "cli/frontends/scripted.h"

namespace cli {

namespace {

constexpr int kVoiceList = 301;
constexpr int kCancelButton = 2;

// Ctrl-C during a transfer is the Cancel button; a second one ends the program.
std::atomic<int> interrupts{0};
void OnInterrupt(int) {
  if (interrupts.fetch_add(1) >= 1) _exit(130);
}

}  // namespace

// The scripted answers for the voice dialog; the progress display as lines on standard
// error; an interrupt turned into a click on the display's Cancel button.
class Dialogs::Frontend : public platform::Frontend {
 public:
  Frontend(const DialogChoices& c, bool sending) : lines_(std::cerr) {
    frontends::SampleListAnswers answers;
    if (c.voice) answers.entry = *c.voice - 1;
    if (sending) {
      answers.channel = c.channel;
      answers.sustain = c.sustain;
      answers.release = c.release;
    }
    scripted_.Answer(answers);
    scripted_.SetModalHook([this](platform::HWND dialog) { dialog_ = dialog; });
  }

  void RunModalLoop(platform::HWND dialog) override {
    scripted_.RunModalLoop(dialog);
    if (platform::DialogEndCode(dialog) == platform::IDOK) {
      platform::LRESULT entry = platform::SendDlgItemMessage(dialog, kVoiceList, platform::LB_GETCURSEL, 0, 0);
      chosenVoice_ = entry < 0 ? 0 : static_cast<int>(entry) + 1;
    }
  }
  void WindowShown(platform::HWND window) override {
    if (frontends::IsProgressWindow(window)) {
      progress_ = window;
      lines_.Update(window);
    }
  }
  void WindowChanged(platform::HWND window) override {
    if (window == progress_) lines_.Update(window);
  }
  void WindowDestroyed(platform::HWND window) override {
    if (window == progress_) {
      lines_.Closed(window);
      progress_ = 0;
    }
  }
  void PumpInput() override {
    if (progress_ != 0 && interrupts.load() > handled_) {
      handled_ = interrupts.load();
      cancelled_ = true;
      frontends::Click(platform::GetDlgItem(progress_, kCancelButton));
    }
  }

  int chosenVoice_ = 0;
  bool cancelled_ = false;

 private:
  frontends::ScriptedFrontend scripted_;
  frontends::ProgressLines lines_;
  platform::HWND dialog_ = 0;
  platform::HWND progress_ = 0;
  int handled_ = 0;
};

Dialogs::Dialogs(const DialogChoices& choices, bool sending, bool ask)
    : frontend_(std::make_unique<Frontend>(choices, sending)) {
  (void)ask;
  interrupts = 0;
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
