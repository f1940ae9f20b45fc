// The choices of the driver's voice dialog as a job is given them (a voice, and for a send
// the channel and the two loop boxes), the answers they make, and the voice a dialog shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "jobs/answers.h"
#include "jobs/job_error.h"
#include "platform/user.h"
#include "wave/wave.h"

namespace jobs {

struct DialogChoices {
  std::optional<int> voice = {};    // 1..64
  std::optional<int> channel = {};  // 0 Left, 1 Right, 2 Sum
  std::optional<int> sustain = {};  // loop box positions
  std::optional<int> release = {};
};

// The answers of the voice dialog that the choices give (a receive takes the voice alone).
SampleListAnswers AnswersOf(const DialogChoices& choices, bool sending);

// The voice selected in the voice dialog's list, 1..64; 0 when none is.
int ListedVoice(platform::HWND dialog);

// What the voice dialog ended on: the voice (1..64, 0 when not confirmed) and, for a send,
// the loop box positions (-1 when the boxes were not in use).
struct VoiceDialogOutcome {
  int voice = 0;
  int sustain = -1;
  int release = -1;
};
// Read from the dialog when its modal loop has ended (the window still exists).
VoiceDialogOutcome ReadVoiceDialog(platform::HWND dialog);

// Why loop `choice` (1..8, 0 none) cannot be a mark of a wave of `file` with these loops:
// "--sustain 8: tone.wav has 2 loops (0 is None.)", "--sustain 2: loop 2 of tone.wav is in no
// use (0 is None.)", `what` naming the choice (the option, or the dialog's box); nothing when
// it can.
std::optional<JobError> LoopChoiceProblem(const std::string& what, int choice, const std::string& file,
                                          const std::vector<hostapp::Loop>& loops);
// What is wrong with the loop boxes of a send's voice dialog for a wave of `file` with these
// loops, in the same words; nothing when nothing is (or the boxes are not in use).
std::optional<JobError> LoopBoxesProblem(platform::HWND dialog, const std::string& file,
                                         const std::vector<hostapp::Loop>& loops);

}  // namespace jobs
