// How fz1 presents the driver's windows and what a transfer is doing: the voice dialog
// answered from the command line (or asked in the terminal when a choice is missing), the
// progress display drawn in the terminal with the transfer's figures and waits (plain lines
// on standard error when the output is no terminal, or one smaller than 80 x 24), the
// host's help, and the keys that end a transfer.
//
// Escape, c or Ctrl-C presses Cancel; once Cancel is pressed, or when it can no longer be
// taken (a receive's drain), the next one stops now: the MIDI devices are taken away from
// the driver, so the exchange under way fails (hostapp/transfer_watch.h). A third Ctrl-C
// puts the terminal back and ends the program with 130.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jobs/dialog_choices.h"
#include "jobs/transfer_dialogs.h"
#include "platform/backends/device_table.h"
#include "platform/user.h"

namespace cli {

class Dialogs : public jobs::TransferDialogs {
 public:
  // ask: a choice is missing and standard input and output are a terminal, so the dialog
  // is shown. The transfer goes through `slot` and the devices `fz1`.
  Dialogs(const jobs::DialogChoices& choices, bool sending, bool ask, int slot, platform::MidiDeviceIds fz1);
  ~Dialogs() override;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  void CheckLoopBoxes(const std::string& file, int slot) override;
  int ChosenVoice() const override;
  jobs::TransferSeen Seen() const override;
  // Puts the terminal back as it was (Ctrl-C keeps its meaning until the destructor).
  void Finish() override;

 private:
  class Frontend;
  std::unique_ptr<Frontend> frontend_;
  platform::Frontend* previous_ = nullptr;
};

}  // namespace cli
