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

class Dialogs {
 public:
  // ask: a choice is missing and standard input and output are a terminal, so the dialog
  // is shown.
  Dialogs(const DialogChoices& choices, bool sending, bool ask);
  ~Dialogs();
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // The voice the dialog ended on, 1..64 (0 when it was not confirmed).
  int ChosenVoice() const;
  // Whether the person pressed Cancel on the progress display.
  bool Cancelled() const;
  // Puts the terminal back as it was.
  void Finish();

 private:
  class Frontend;
  std::unique_ptr<Frontend> frontend_;
  platform::Frontend* previous_ = nullptr;
};

}  // namespace cli
