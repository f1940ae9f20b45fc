// How fz1 presents the driver's windows: the voice dialog answered from the command line
// (or asked in the terminal when a choice is missing), and the progress display drawn in
// the terminal (plain lines when the output is no terminal), where Escape, c or Ctrl-C is
// a click on its Cancel button.
#pragma once

#include <memory>
#include <optional>

#include "platform/user.h"

namespace cli {

struct DialogChoices {
  std::optional<int> voice;    // 1..64
  std::optional<int> channel;  // 0 Left, 1 Right, 2 Sum
  std::optional<int> sustain;  // loop box positions
  std::optional<int> release;
};

// How a transfer's dialogs were presented, as fz1 reports the transfer afterwards.
class TransferDialogs {
 public:
  virtual ~TransferDialogs() = default;
  // The voice the dialog ended on, 1..64 (0 when it was not confirmed).
  virtual int ChosenVoice() const = 0;
  // Whether the person pressed Cancel on the progress display.
  virtual bool Cancelled() const = 0;
  // Puts the terminal or the desktop back as it was.
  virtual void Finish() = 0;
};

class Dialogs : public TransferDialogs {
 public:
  // ask: a choice is missing and standard input and output are a terminal, so the dialog
  // is shown.
  Dialogs(const DialogChoices& choices, bool sending, bool ask);
  ~Dialogs() override;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  int ChosenVoice() const override;
  bool Cancelled() const override;
  void Finish() override;

 private:
  class Frontend;
  std::unique_ptr<Frontend> frontend_;
  platform::Frontend* previous_ = nullptr;
};

}  // namespace cli
