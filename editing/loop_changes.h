// What an edit of a wave's frames did to its loops and their marks, in words for the edit's
// message and its name in the undo history: "loop 1 and its sustain mark removed", "loop 2
// moved to frames 100 to 199", "loops 2 and 3 moved 5321 frames earlier". A cut that takes a
// loop away, or moves the loops after it, then never does so without a word.
#pragma once

#include <string>

#include "wave/wave.h"

namespace editing {

// Empty when every loop and mark is as it was (loops added are not said: the edits that add
// one are named for it).
std::string LoopChanges(const hostapp::Wave& before, const hostapp::Wave& after);

// "1", "1 and 3", "1, 2 and 3".
std::string NumberList(const std::vector<std::uint16_t>& numbers);

}  // namespace editing
