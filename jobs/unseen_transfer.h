// Calls of the driver that the person does not see: for the one call, a scripted frontend
// takes the place of the one in use (the terminal, the desktop), answers the voice dialog or
// reads it and cancels it, and shows no progress.
#pragma once

#include <optional>

#include "jobs/driver_session.h"
#include "wave/wave.h"

namespace jobs {

// What the driver's send dialog offers for a slot: the loop boxes (the marks that the last
// receive into the slot found, or those that the last send from it was given) and the
// channel button checked (none: nothing).
struct SendChoices {
  hostapp::LoopMarks marks;
  std::optional<int> channel;  // 0 Left, 1 Right, 2 Sum
};
// The dialog is read and cancelled: nothing goes to the FZ-1.
SendChoices ReadSendChoices(DriverSession& session, int slot);

// A receive of FZ-1 voice `voice` (1..64) into the slot.
TransferResult ReceiveUnseen(DriverSession& session, int slot, int voice);

}  // namespace jobs
