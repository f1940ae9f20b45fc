// Checking a send: what an FZ-1 voice holds after a wave was sent into it, against what a
// receive of that voice gives back.
//
// A send puts one 16-bit channel into the voice (an 8-bit sample x as (x - 128) x 256; of a
// stereo wave the left, the right, or the sum of their halves), the FZ-1 rate that the
// wave's rate maps to, the name, the unity note (60 without sampler information), the
// start and end of each loop in its place of the loop table (a loop not in use, and one that
// starts where it ends, is no loop to the FZ-1), and the two marks (a loop chosen for both
// carries the release mark alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave/wave.h"

namespace jobs {

// The first difference, in words ("frame 1234: sent -2, given back -3", "the name: sent
// "KICK", given back "KICK2""), between the voice a send of `sent` with these marks makes
// and the voice a receive gave back; nothing when they agree.
std::optional<std::string> FirstDifference(const hostapp::Wave& sent, int channel, hostapp::LoopMarks sentMarks,
                                           const hostapp::Wave& received, hostapp::LoopMarks receivedMarks);

class DriverSession;

// The wave slot that a check of a send receives into: another than the one sent from.
int VerifySlot(int sentFrom);

// Receives FZ-1 voice `voice` (1..64) back into another wave slot than `slot`, unseen, and
// compares it with `sent`, sent from `slot` with that channel and those marks: the first
// difference, or why it could not be received back; nothing when the voice holds what was
// sent.
std::optional<std::string> VerifySend(DriverSession& session, int slot, int voice, const hostapp::Wave& sent,
                                      int channel, hostapp::LoopMarks marks);

}  // namespace jobs
