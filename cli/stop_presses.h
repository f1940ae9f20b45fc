// The presses of Escape, c and Ctrl-C while fz1 runs its transfers, counted in one place for
// the frontend that acts on them (the first cancels, the next stops now). While they are
// counted (CountPresses to StopCountingPresses) Ctrl-C is counted by a signal handler, and
// the third press, when it is a Ctrl-C, ends the program with 130 at once: first the
// terminal's modes are put back as they were when the counting began and `farewell` is
// written when standard output is a terminal, since raw mode or a hidden cursor would
// outlive the program, and the temporary file of an output under way is removed.
#pragma once

#include <string_view>

namespace cli {

// Starts counting from 0. `farewell` must outlive the counting (a string literal).
void CountPresses(std::string_view farewell);
// Ctrl-C ends the program again as it does by default.
void StopCountingPresses();
// A key that counts (Escape or c), read by the frontend.
void AddPress();
int Presses();
// Back to 0: the presses so far are not for what comes next.
void ForgetPresses();

}  // namespace cli
