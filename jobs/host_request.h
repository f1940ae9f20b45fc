// A request of the desktop's slots window to the host's thread: open a file into a slot, save
// it, receive into it, send it, edit it, step through its undo history, show or run a bank.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "editing/frame_range.h"
#include "wave/wave.h"

namespace jobs {

class ShownBank;
class WaveSlots;

// kEdit changes the slot's wave with `edit`, an edit called `what` ("Trim") that the slot's
// undo history records; kUndo and kRedo step through it. kCopy, kCut, kPaste and kKeepAsSlot
// are the clipboard's, on the frames of `range` (kPaste: in place of them, at range.first
// when empty). kKeepFragment puts what came of a failed receive into the slot, kDropFragment
// lets it go. kShowBank reads the backup folder `path` for the bank panel; kBackup and
// kRestore run over it for the voices listed in `what` ("" all), through the slot, a restore
// checking each voice when `verify`. kChangeBank makes a change of the bank panel's, called
// `what` ("Delete from disk.img"), with `bankChange` (jobs/shown_bank.h).
struct HostRequest {
  enum Kind {
    kOpen, kSaveAs, kReceive, kSend, kQuit, kEdit, kUndo, kRedo, kCopy, kCut, kPaste, kKeepAsSlot, kKeepFragment,
    kDropFragment, kShowBank, kBackup, kRestore, kChangeBank,
  };
  HostRequest(Kind k = kQuit, int s = 0, std::string p = {}) : kind(k), slot(s), path(std::move(p)) {}
  Kind kind = kQuit;
  int slot = 0;
  std::string path;
  std::string what;
  std::function<void(hostapp::Wave&)> edit;
  editing::FrameRange range;
  bool verify = false;
  bool resample = false;  // kSend: converted to the FZ-1 rate first
  int voice = 0;          // kSend: the FZ-1 voice the voice dialog opens on (0: the driver's own choice)
  std::function<void(ShownBank&, const WaveSlots&)> bankChange;
};

}  // namespace jobs
