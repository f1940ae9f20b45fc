// A selection copied out as a clip, and a clip pasted at a frame or over a selection, with the
// samples and loops each leaves; a clip of another format converted first.
#include "editing/clip_edits.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "editing/tests/wave_fixture.h"

namespace editing {
namespace {

using editing_test::LoopAt;
using editing_test::SamplesOf;
using editing_test::TenFrames;
using editing_test::WaveOf;
using hostapp::LoopMarks;
using hostapp::UnusedLoop;
using hostapp::Wave;

// The range's end is exclusive, so {3, 8} takes frames 3 to 7. Loop 2 over 4 to 6 fits and shifts
// by 3, while loop 3 over 7 to 8 needs frame 8 and is left out.
TEST(ClipEdits, ACopyKeepsTheFramesAndTheLoopsWithinThem) {
  Wave w = TenFrames();
  w.name = "TEN";
  const Wave clip = CopyRange(w, {3, 8});
  EXPECT_EQ(SamplesOf(clip), (std::vector<int>{300, 400, 500, 600, 700}));
  EXPECT_EQ(clip.name, "TEN");
  // Loop 2 lies within (as 1-3); loops 1 and 3 do not, and loop 2 keeps its number.
  EXPECT_EQ(clip.loops, (std::vector<hostapp::Loop>{UnusedLoop(0), LoopAt(1, 1, 3)}));
  EXPECT_EQ(clip.marks, (LoopMarks{2, 0})) << "the release mark went with loop 3";
  EXPECT_EQ(CopyRange(w, {0, 1}).loops, std::vector<hostapp::Loop>{}) << "entries in no use at the end go";
  EXPECT_THROW(CopyRange(w, {5, 5}), std::invalid_argument);
  EXPECT_THROW(CopyRange(w, {5, 11}), std::invalid_argument);
}

// Each case starts from ten frames with loops over 1-2, 4-6 and 7-8 and marks on loops 2 and 3. An
// empty range inserts, any other is replaced, and the numbers of the loops lost are returned.
TEST(ClipEdits, APasteInsertsOrReplacesAndTheLoopsFollowTheFrames) {
  const Wave clip = WaveOf({-1, -2});
  struct Case {
    const char* what;
    FrameRange replaced;
    std::vector<int> samples;
    std::vector<hostapp::Loop> loops;
    LoopMarks marks;
    std::vector<std::uint16_t> dropped;
  };
  // Over frames 4 to 6, three frames give way to two, so loop 3 moves one earlier, from 7-8 to
  // 6-7. Unlike a copy, a paste keeps unused entries at the table's end, as the last case shows.
  const Case cases[] = {
      {"at the start: every loop later", {0, 0}, {-1, -2, 0, 100, 200, 300, 400, 500, 600, 700, 800, 900},
       {LoopAt(0, 3, 4), LoopAt(1, 6, 8), LoopAt(2, 9, 10)}, {2, 3}, {}},
      {"inside loop 2: it grows", {5, 5}, {0, 100, 200, 300, 400, -1, -2, 500, 600, 700, 800, 900},
       {LoopAt(0, 1, 2), LoopAt(1, 4, 8), LoopAt(2, 9, 10)}, {2, 3}, {}},
      {"at the end: nothing moves", {10, 10}, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, -1, -2},
       {LoopAt(0, 1, 2), LoopAt(1, 4, 6), LoopAt(2, 7, 8)}, {2, 3}, {}},
      {"over frames 4-6: loop 2 and its mark go", {4, 7}, {0, 100, 200, 300, -1, -2, 700, 800, 900},
       {LoopAt(0, 1, 2), UnusedLoop(1), LoopAt(2, 6, 7)}, {0, 3}, {2}},
      {"over every frame", {0, 10}, {-1, -2}, {UnusedLoop(0), UnusedLoop(1), UnusedLoop(2)}, {0, 0}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    Wave w = TenFrames();
    EXPECT_EQ(Paste(w, c.replaced, clip), c.dropped) << c.what;
    EXPECT_EQ(SamplesOf(w), c.samples) << c.what;
    EXPECT_EQ(w.loops, c.loops) << c.what;
    EXPECT_EQ(w.marks, c.marks) << c.what;
  }
  Wave w = TenFrames();
  const Wave before = w;
  // Frame 10, just after the last one, is a valid place to paste; 11 is the first that is refused.
  EXPECT_THROW(Paste(w, {11, 11}, clip), std::invalid_argument) << "past the end";
  EXPECT_THROW(Paste(w, {0, 0}, WaveOf({1, 2}, 2)), std::invalid_argument) << "a stereo clip into mono";
  EXPECT_THROW(Paste(w, {0, 0}, Wave{}), std::invalid_argument) << "no frames";
  // One comparison covers the three refusals above: none may have changed the samples, loops or
  // marks before throwing.
  EXPECT_EQ(w, before);
}

TEST(ClipEdits, AClipOfAnotherFormatIsConvertedToTheWaves) {
  const Wave mono16 = WaveOf({0, 0});
  // Stereo summed as a send sums it; 8 bits scaled to 16.
  const Wave stereo = WaveOf({1000, 3000, -4, -2}, 2);
  EXPECT_EQ(FormatDifference(stereo, mono16), "36000 Hz 16-bit stereo");
  // Each frame becomes the mean of its channels: (1000 + 3000) / 2 is 2000 and (-4 - 2) / 2 is -3.
  EXPECT_EQ(SamplesOf(ConvertedLike(stereo, mono16)), (std::vector<int>{2000, -3}));
  const Wave eight = WaveOf({-64, 127}, 1, 8);
  // The scale is a plain factor of 256, so the 8-bit peak 127 becomes 32512, not 32767.
  EXPECT_EQ(SamplesOf(ConvertedLike(eight, mono16)), (std::vector<int>{-16384, 32512}));
  EXPECT_EQ(SamplesOf(ConvertedLike(mono16, WaveOf({0}, 2, 8))), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(SamplesOf(ConvertedLike(WaveOf({12800, -256}), WaveOf({0}, 2, 8))), (std::vector<int>{50, 50, -1, -1}))
      << "mono put on both channels, 16 bits scaled to 8";
  // 720 frames at 72000 Hz last as long as 360 at 36000 Hz, so the halved frame count shows the
  // duration is kept.
  Wave fast = WaveOf(std::vector<int>(720, 0));
  fast.samplesPerSec = 72000;
  const Wave slower = ConvertedLike(fast, mono16);
  EXPECT_EQ(slower.samplesPerSec, 36000u);
  EXPECT_EQ(slower.Frames(), 360u);
  // Only the format counts: the two waves differ in length and samples, yet the difference is
  // empty.
  EXPECT_EQ(FormatDifference(mono16, WaveOf({5})), "");
}

}  // namespace
}  // namespace editing
