// What an edit of the frames did to the loops and marks, said as the edit's message says it.
#include "editing/loop_changes.h"

#include <gtest/gtest.h>

#include "editing/clip_edits.h"
#include "editing/tests/wave_fixture.h"
#include "editing/wave_edits.h"

namespace editing {
namespace {

using editing_test::LoopAt;
using editing_test::WaveOf;
using hostapp::LoopMarks;
using hostapp::Wave;

// 100 frames; loop 1 over 10-19 (sustain), loop 2 over 40-49 (release), loop 3 over 70-79.
Wave ThreeLoops() {
  // A constant non-zero level is enough here, as only the loops and marks are compared; the gaps
  // between the loops leave room to cut or paste without touching one.
  Wave w = WaveOf(std::vector<int>(100, 5));
  w.loops = {LoopAt(0, 10, 19), LoopAt(1, 40, 49), LoopAt(2, 70, 79)};
  w.marks = LoopMarks{1, 2};
  return w;
}

// The wording depends on how many loops moved and whether by the same distance. One loop is given
// its new frames, several with one shift share the distance, and several with different shifts are
// only said to have moved.
TEST(LoopChanges, ACutSaysTheLoopsAndMarksItTookAndTheLoopsItMoved) {
  struct Case {
    const char* what;
    void (*edit)(Wave&);
    const char* said;
  };
  // A trim from frame 15 cuts into loop 1 over 10 to 19, so it goes whole. In the combined case
  // loop 1 moves 5 earlier but loop 3 only 2, as the paste added 3 frames before it, so no single
  // distance fits.
  const Case cases[] = {
      {"a trim past loop 1", [](Wave& w) { TrimToRange(w, {15, 100}); },
       "loop 1 and its sustain mark removed; loops 2 and 3 moved 15 frames earlier"},
      {"a trim keeping loop 2 alone", [](Wave& w) { TrimToRange(w, {30, 60}); },
       "loops 1 and 3 and the sustain mark removed; loop 2 moved to frames 10 to 19"},
      {"a delete of loops 1 and 2", [](Wave& w) { DeleteRange(w, {0, 50}); },
       "loops 1 and 2 and the sustain and release marks removed; loop 3 moved to frames 20 to 29"},
      {"a delete after every loop", [](Wave& w) { DeleteRange(w, {90, 100}); }, ""},
      {"a paste before loop 3", [](Wave& w) { Paste(w, {60, 60}, WaveOf({1, 2, 3})); },
       "loop 3 moved to frames 73 to 82"},
      {"a paste within loop 2", [](Wave& w) { Paste(w, {45, 45}, WaveOf({1, 2, 3})); },
       "loop 2 now over frames 40 to 52; loop 3 moved to frames 73 to 82"},
      {"a paste within loop 2 and a cut before loop 1", [](Wave& w) {
         Paste(w, {45, 45}, WaveOf({1, 2, 3}));
         DeleteRange(w, {0, 5});
       }, "loops 1, 2 and 3 moved with the frames"},
      {"a gain", [](Wave& w) { ChangeGain(w, {0, 100}, 3); }, ""},
      {"a mark taken alone", [](Wave& w) { w.marks->release = 0; }, "the release mark removed"},
  };
  for (const Case& c : cases) {
    const Wave before = ThreeLoops();
    Wave after = before;
    // The edits work on a copy, which leaves the wave before the edit to compare against.
    c.edit(after);
    EXPECT_EQ(LoopChanges(before, after), c.said) << c.what;
  }
  EXPECT_EQ(NumberList({1, 2, 3}), "1, 2 and 3");
}

}  // namespace
}  // namespace editing
