// The choices of the driver's voice dialog as a job is given them (a voice, and for a send
// the channel and the two loop boxes), the answers they make, and the voice a dialog shows.
#pragma once

#include <optional>

#include "jobs/answers.h"
#include "platform/user.h"

namespace jobs {

struct DialogChoices {
  std::optional<int> voice = {};    // 1..64
  std::optional<int> channel = {};  // 0 Left, 1 Right, 2 Sum
  std::optional<int> sustain = {};  // loop box positions
  std::optional<int> release = {};
};

// The answers of the voice dialog that the choices give (a receive takes the voice alone).
frontends::SampleListAnswers AnswersOf(const DialogChoices& choices, bool sending);

// The voice selected in the voice dialog's list, 1..64; 0 when none is.
int ListedVoice(platform::HWND dialog);

}  // namespace jobs
