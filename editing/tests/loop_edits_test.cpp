// Loops made, moved, deleted and marked; zero crossings found both ways.
#include <gtest/gtest.h>

#include <stdexcept>

#include "editing/loop_edits.h"
#include "editing/tests/wave_fixture.h"
#include "editing/zero_crossing.h"

namespace editing {
namespace {

using editing_test::LoopAt;
using editing_test::SamplesOf;
using editing_test::WaveOf;
using hostapp::Loop;
using hostapp::LoopMarks;
using hostapp::UnusedLoop;
using hostapp::Wave;

// Gaps are filled before the table grows: the unused second entry becomes loop 2, and only then is
// entry 4 added. Loops may overlap or repeat, as the four over 70 to 79 do.
TEST(LoopEdits, ALoopFromASelectionTakesTheFirstFreeEntryUpToEight) {
  Wave w = WaveOf(std::vector<int>(100, 0));
  w.loops = {LoopAt(0, 0, 9), UnusedLoop(1), LoopAt(2, 20, 29)};
  EXPECT_EQ(MakeLoop(w, {40, 50}), 2) << "the entry in no use";
  EXPECT_EQ(w.loops[1], LoopAt(1, 40, 49)) << "the end is the selection's last frame";
  EXPECT_EQ(MakeLoop(w, {60, 61}), 4);
  EXPECT_EQ(w.loops.size(), 4u);
  for (int k = 5; k <= 8; ++k) EXPECT_EQ(MakeLoop(w, {70, 80}), k);
  const Wave full = w;
  EXPECT_THROW(MakeLoop(w, {1, 2}), std::invalid_argument) << "a ninth loop";
  // A refused ninth loop must not have grown the table or overwritten an entry.
  EXPECT_EQ(w, full);
  Wave shortWave = WaveOf({0, 0, 0});
  EXPECT_THROW(MakeLoop(shortWave, {2, 2}), std::invalid_argument) << "nothing selected";
  // The range {1, 4} ends on frame 3, one past the last frame of a three-frame wave.
  EXPECT_THROW(MakeLoop(shortWave, {1, 4}), std::invalid_argument) << "past the end";
  EXPECT_TRUE(shortWave.loops.empty());
}

TEST(LoopEdits, EndsMoveWithinTheWaveAndNeverCross) {
  Wave w = WaveOf(std::vector<int>(50, 0));
  w.loops = {LoopAt(0, 10, 20)};
  // The end has to move first: with the loop still over 10 to 20, a start at 30 would pass the end
  // and be refused. Start and end may meet, which leaves a loop of one frame.
  MoveLoopEnd(w, 1, 30);
  MoveLoopStart(w, 1, 30);
  EXPECT_EQ(w.loops[0], LoopAt(0, 30, 30));
  EXPECT_THROW(MoveLoopStart(w, 1, 31), std::invalid_argument);
  EXPECT_THROW(MoveLoopEnd(w, 1, 29), std::invalid_argument);
  // With 50 frames the last is 49, so 50 is the first frame refused.
  EXPECT_THROW(MoveLoopEnd(w, 1, 50), std::invalid_argument) << "past the end";
  EXPECT_THROW(MoveLoopEnd(w, 2, 40), std::invalid_argument) << "no loop 2";
  EXPECT_EQ(w.loops[0], LoopAt(0, 30, 30));
}

TEST(LoopEdits, DeletingALoopKeepsTheOthersNumbersAndClearsItsMark) {
  Wave w = WaveOf(std::vector<int>(50, 0));
  w.loops = {LoopAt(0, 0, 9), LoopAt(1, 10, 19), LoopAt(2, 20, 29)};
  SetSustainLoop(w, 2);
  SetReleaseLoop(w, 3);
  EXPECT_EQ(w.marks, (LoopMarks{2, 3}));
  // Loop 2 lies between two others, so its entry stays as unused and loop 3 keeps its number, and
  // with it the release mark.
  DeleteLoop(w, 2);
  EXPECT_EQ(w.loops, (std::vector<Loop>{LoopAt(0, 0, 9), UnusedLoop(1), LoopAt(2, 20, 29)}));
  EXPECT_EQ(w.marks, (LoopMarks{0, 3}));
  // Removing loop 3 takes two entries off the table, its own and the unused one that was waiting
  // before it.
  DeleteLoop(w, 3);
  EXPECT_EQ(w.loops, (std::vector<Loop>{LoopAt(0, 0, 9)})) << "entries in no use at the end go";
  EXPECT_EQ(w.marks, (LoopMarks{0, 0}));
  EXPECT_THROW(DeleteLoop(w, 2), std::invalid_argument);
  EXPECT_THROW(SetSustainLoop(w, 3), std::invalid_argument);
  // Set and then cleared, so that the 0 is seen to remove a mark that was really there.
  SetReleaseLoop(w, 1);
  SetReleaseLoop(w, 0);
  EXPECT_EQ(w.marks, (LoopMarks{0, 0}));
}

TEST(LoopEdits, TypedFramesSetBothEndsAtOnce) {
  Wave w = WaveOf(std::vector<int>(50, 0));
  w.loops = {LoopAt(0, 10, 20)};
  // Moving one end at a time depends on the order here, since a start of 30 is past the old end of
  // 20; setting both together compares only the new values.
  SetLoopFrames(w, 1, 30, 45);
  EXPECT_EQ(w.loops[0], LoopAt(0, 30, 45)) << "both ends past the old end at once";
  SetLoopFrames(w, 1, 2, 2);
  EXPECT_EQ(w.loops[0], LoopAt(0, 2, 2));
  EXPECT_THROW(SetLoopFrames(w, 1, 40, 39), std::invalid_argument);
  EXPECT_THROW(SetLoopFrames(w, 1, 0, 50), std::invalid_argument) << "past the end";
  EXPECT_THROW(SetLoopFrames(w, 2, 0, 1), std::invalid_argument) << "no loop 2";
  EXPECT_EQ(w.loops[0], LoopAt(0, 2, 2));
}

// The loop's own level falls from 800 to 0 at frame 7, while the frames before its start climb 0,
// 400, 800, so each mixed value shows which frames were used and in what share.
TEST(LoopEdits, ACrossfadeFadesTheLoopsLastFramesIntoThoseBeforeItsStart) {
  //                 frame: 0  1    2    3    4    5    6    7    8    9
  Wave w = WaveOf({0, 0, 400, 800, 800, 800, 800, 0, 0, 77});
  w.loops = {LoopAt(0, 4, 8)};
  EXPECT_EQ(CrossfadeRoom(w, 1), 4u) << "the frames before the start";
  // Frames 6-8 fade into frames 1-3 by 1/3, 2/3 and all of it: 8 ends as 3 was.
  CrossfadeLoop(w, 1, 3);
  // Frame 6 is 800 * 2/3 + 0 * 1/3 = 533, frame 7 is 0 * 1/3 + 400 * 2/3 = 267, and frame 8 is all
  // of frame 3, 800. Frame 9, after the loop, keeps its 77.
  EXPECT_EQ(SamplesOf(w), (std::vector<int>{0, 0, 400, 800, 800, 800, 533, 267, 800, 77}));
  EXPECT_EQ(w.loops[0], LoopAt(0, 4, 8));

  Wave stereo = WaveOf({100, -100, 0, 0, 0, 0}, 2);
  stereo.loops = {LoopAt(0, 1, 2)};
  // A length of 1 has no partial steps: frame 2 becomes a plain copy of frame 0 in both channels.
  CrossfadeLoop(stereo, 1, 1);
  EXPECT_EQ(SamplesOf(stereo), (std::vector<int>{100, -100, 0, 0, 100, -100})) << "each channel";

  const Wave before = w;
  // The loop is 5 frames long, so it is the 4 frames before its start that refuse this length.
  EXPECT_THROW(CrossfadeLoop(w, 1, 5), std::invalid_argument) << "more than the frames before the start";
  EXPECT_THROW(CrossfadeLoop(w, 1, 0), std::invalid_argument);
  Wave atZero = WaveOf({1, 2, 3});
  atZero.loops = {LoopAt(0, 0, 2)};
  EXPECT_EQ(CrossfadeRoom(atZero, 1), 0u);
  EXPECT_THROW(CrossfadeLoop(atZero, 1, 1), std::invalid_argument);
  EXPECT_EQ(w, before);
}

// A crossing is named by the first frame on the new side, here 2, 5 and 8. A frame that is itself
// a crossing is its own answer, and a zero counts as one, so 9 after the zero at 8 is not another.
TEST(ZeroCrossing, SnapsToTheNearestCrossingEachWay) {
  //                 frame: 0    1    2   3   4    5    6    7   8   9
  const Wave w = WaveOf({-50, -20, 30, 40, 10, -10, -30, -5, 0, 7});
  struct Case {
    std::size_t frame;
    SnapDirection direction;
    std::optional<std::size_t> crossing;
  };
  using enum SnapDirection;
  // Frame 1 looking back finds none, as nothing comes before frame 0 to change from, and frame 10,
  // past the end, gives none instead of throwing.
  const Case cases[] = {
      {0, kForward, 2}, {2, kForward, 2}, {3, kForward, 5}, {6, kForward, 8}, {9, kForward, std::nullopt},
      {9, kBackward, 8}, {7, kBackward, 5}, {4, kBackward, 2}, {1, kBackward, std::nullopt},
      {10, kForward, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZeroCrossing(w, c.frame, c.direction), c.crossing)
        << "frame " << c.frame << (c.direction == kForward ? " forward" : " backward");
  }
  EXPECT_EQ(SnapToZeroCrossing(w, 1, kBackward), 1u) << "none: the frame stays";
  EXPECT_EQ(SnapToZeroCrossing(w, 3, kForward), 5u);
  // A stereo frame's channels are summed: (100, -100) sums to 0.
  const Wave stereo = WaveOf({100, 50, 100, -100, 20, 30});
  EXPECT_EQ(ZeroCrossing(WaveOf({100, 50, 100, -100, 20, 30}, 2), 0, kForward), 1u);
  // The same six values read as one channel stay positive until -100 at frame 3, so the channel
  // count alone moves the crossing.
  EXPECT_EQ(ZeroCrossing(stereo, 0, kForward), 3u) << "mono: the sign changes at frame 3";
}

// The slope is taken from the frames on either side: around the zero at 8 they are -5 and 7, so it
// rises, while 100 on both sides of a zero is flat.
TEST(ZeroCrossing, ASlopeTakesOnlyTheCrossingsThatGoThatWay) {
  //                 frame: 0    1    2   3   4    5    6    7   8   9
  const Wave w = WaveOf({-50, -20, 30, 40, 10, -10, -30, -5, 0, 7});
  // Crossings: 2 rises, 5 falls, 8 (a zero between -5 and 7) rises.
  EXPECT_EQ(SlopeAt(w, 2), Slope::kRising);
  EXPECT_EQ(SlopeAt(w, 5), Slope::kFalling);
  EXPECT_EQ(SlopeAt(w, 8), Slope::kRising);
  EXPECT_EQ(SlopeAt(w, 0), Slope::kRising) << "the first frame: from itself to the next";
  EXPECT_EQ(SlopeAt(WaveOf({100, 0, 100}), 1), Slope::kFlat) << "a zero that only touches";
  struct Case {
    std::size_t frame;
    SnapDirection direction;
    std::optional<Slope> slope;
    std::optional<std::size_t> crossing;
  };
  using enum SnapDirection;
  // From frame 4 back, the one crossing is the rising one at 2, so asking for a falling one finds
  // none. Asking for flat still gives 2: it filters nothing, as no slope at all does.
  const Case cases[] = {
      {3, kForward, Slope::kRising, 8},    {3, kForward, Slope::kFalling, 5},
      {9, kBackward, Slope::kFalling, 5},  {9, kBackward, Slope::kRising, 8},
      {4, kBackward, Slope::kFalling, std::nullopt}, {4, kBackward, Slope::kFlat, 2},
      {6, kBackward, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZeroCrossing(w, c.frame, c.direction, c.slope), c.crossing)
        << "frame " << c.frame << (c.direction == kForward ? " forward " : " backward ")
        << (c.slope ? SlopeName(*c.slope) : "any");
  }
  EXPECT_EQ(NearestZeroCrossing(w, 6, Slope::kRising), 8u) << "2 is four frames back, 8 two ahead";
  // Frame 5 is one ahead and 2 is two back, so the nearer wins when no slope is asked for.
  EXPECT_EQ(NearestZeroCrossing(w, 4), 5u);
  // The rising crossing at 2 is nearer but passed over, because the slope is matched before the
  // distance decides.
  EXPECT_EQ(NearestZeroCrossing(w, 0, Slope::kFalling), 5u);
  EXPECT_EQ(SnapToZeroCrossing(w, 4, kBackward, Slope::kFalling), 4u) << "none that way: the frame stays";
}

}  // namespace
}  // namespace editing
