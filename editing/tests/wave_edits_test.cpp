// The edits of a wave's frames and values, with the samples and loops each must leave.
#include <gtest/gtest.h>

#include <stdexcept>

#include "editing/tests/wave_fixture.h"
#include "editing/wave_edits.h"

namespace editing {
namespace {

using editing_test::LoopAt;
using editing_test::SamplesOf;
using editing_test::TenFrames;
using editing_test::WaveOf;
using hostapp::LoopMarks;
using hostapp::UnusedLoop;
using hostapp::Wave;

// Works on the ten frames of TenFrames, whose loops lie on frames 1-2, 4-6 and 7-8 with marks {2,
// 3}. Ranges are half-open while loop ends are inclusive. So trimming to {3, 8} keeps frames 3 to
// 7: loop 2 moves from 4-6 to 1-3, loop 1 starts too early, and loop 3 ends on frame 8, one too
// far. The dropped list holds loop numbers counted from 1, while LoopAt and UnusedLoop take
// entries counted from 0.
TEST(WaveEdits, CutsMoveTheLoopsAfterThemAndDropTheLoopsTheyTouch) {
  struct Case {
    const char* what;
    bool trim;  // else delete
    FrameRange range;
    std::vector<int> samples;
    std::vector<hostapp::Loop> loops;
    LoopMarks marks;
    std::vector<std::uint16_t> dropped;
  };
  const Case cases[] = {
      {"trim keeping loop 2 whole", true, {3, 8}, {300, 400, 500, 600, 700},
       {UnusedLoop(0), LoopAt(1, 1, 3), UnusedLoop(2)}, {2, 0}, {1, 3}},
      {"trim keeping every loop", true, {1, 9}, {100, 200, 300, 400, 500, 600, 700, 800},
       {LoopAt(0, 0, 1), LoopAt(1, 3, 5), LoopAt(2, 6, 7)}, {2, 3}, {}},
      {"trim cutting the last frame of loop 3", true, {0, 8}, {0, 100, 200, 300, 400, 500, 600, 700},
       {LoopAt(0, 1, 2), LoopAt(1, 4, 6), UnusedLoop(2)}, {2, 0}, {3}},
      {"delete before every loop", false, {0, 1}, {100, 200, 300, 400, 500, 600, 700, 800, 900},
       {LoopAt(0, 0, 1), LoopAt(1, 3, 5), LoopAt(2, 6, 7)}, {2, 3}, {}},
      {"delete between loops 1 and 2", false, {3, 4}, {0, 100, 200, 400, 500, 600, 700, 800, 900},
       {LoopAt(0, 1, 2), LoopAt(1, 3, 5), LoopAt(2, 6, 7)}, {2, 3}, {}},
      {"delete inside loop 2", false, {5, 6}, {0, 100, 200, 300, 400, 600, 700, 800, 900},
       {LoopAt(0, 1, 2), UnusedLoop(1), LoopAt(2, 6, 7)}, {0, 3}, {2}},
      {"delete the first frame of loop 3 to the end", false, {7, 10}, {0, 100, 200, 300, 400, 500, 600},
       {LoopAt(0, 1, 2), LoopAt(1, 4, 6), UnusedLoop(2)}, {2, 0}, {3}},
  };
  // Each case starts from a fresh wave, since the edit changes it in place. Samples, loops, marks
  // and the returned list are compared separately, so a failure shows which of them went wrong.
  for (const Case& c : cases) {
    Wave w = TenFrames();
    auto dropped = c.trim ? TrimToRange(w, c.range) : DeleteRange(w, c.range);
    EXPECT_EQ(SamplesOf(w), c.samples) << c.what;
    EXPECT_EQ(w.loops, c.loops) << c.what;
    EXPECT_EQ(w.marks, c.marks) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
  }
}

// Runs each value edit on a new copy of the same stereo wave. Frames outside the edit's range must
// come back unchanged, and so must the loop, even though it overlaps the edited frames.
TEST(WaveEdits, ValueEditsGiveTheseSamplesAndKeepTheLoops) {
  struct Case {
    const char* what;
    void (*edit)(Wave&);
    std::vector<int> samples;
  };
  // Five frames of a stereo wave (left, right), the edits on frames 1 to 4.
  const std::vector<int> start = {1000, -1000, 2000, -4000, 8000, 16000, -1000, 6, 30000, -32768};
  // The peak is taken within the range alone: frame 4 holds -32768, but normalising frames 1 to 3
  // scales by 32767 / 16000 = 2.048, so 2000 becomes 4096. Fading in over the four frames from 1
  // multiplies by 0, 1/3, 2/3 and 1, so 8000 in frame 2 becomes 2667.
  const Case cases[] = {
      {"silence", [](Wave& w) { Silence(w, {1, 4}); }, {1000, -1000, 0, 0, 0, 0, 0, 0, 30000, -32768}},
      {"normalise (peak 16000 to 32767)", [](Wave& w) { Normalise(w, {1, 4}); },
       {1000, -1000, 4096, -8192, 16384, 32767, -2048, 12, 30000, -32768}},
      {"gain +6.0206 dB doubles", [](Wave& w) { ChangeGain(w, {1, 4}, 6.0205999132796239); },
       {1000, -1000, 4000, -8000, 16000, 32000, -2000, 12, 30000, -32768}},
      {"gain -6.0206 dB halves", [](Wave& w) { ChangeGain(w, {0, 5}, -6.0205999132796239); },
       {500, -500, 1000, -2000, 4000, 8000, -500, 3, 15000, -16384}},
      {"fade in over frames 1-4", [](Wave& w) { FadeIn(w, {1, 5}); },
       {1000, -1000, 0, 0, 2667, 5333, -667, 4, 30000, -32768}},
      {"fade out over frames 0-3", [](Wave& w) { FadeOut(w, {0, 4}); },
       {1000, -1000, 1333, -2667, 2667, 5333, 0, 0, 30000, -32768}},
  };
  for (const Case& c : cases) {
    Wave w = WaveOf(start, 2);
    w.loops = {LoopAt(0, 1, 3)};
    c.edit(w);
    EXPECT_EQ(SamplesOf(w), c.samples) << c.what;
    EXPECT_EQ(w.loops, (std::vector<hostapp::Loop>{LoopAt(0, 1, 3)})) << c.what;
  }
  // Gain clips at full scale both ways.
  Wave loud = WaveOf({20000, -20000, 100});
  // 12 dB is a factor of about 3.981: 20000 would become 79621 and stops at 32767, -20000 stops at
  // -32768, and 100 has room to become 398.
  ChangeGain(loud, {0, 3}, 12.0);
  EXPECT_EQ(SamplesOf(loud), (std::vector<int>{32767, -32768, 398}));
}

// Checks that loops move with reversed frames only when they lie wholly inside the range, and that
// frames are swapped as units.
TEST(WaveEdits, ReverseMirrorsTheFramesAndTheLoopsWithinThem) {
  Wave w = TenFrames();  // loops 1-2, 4-6, 7-8
  Reverse(w, {1, 8});    // frames 1 to 7
  EXPECT_EQ(SamplesOf(w), (std::vector<int>{0, 700, 600, 500, 400, 300, 200, 100, 800, 900}));
  // Loop 1 (1-2) mirrors to 6-7 and loop 2 (4-6) to 2-4; loop 3 reaches past the range and stays.
  EXPECT_EQ(w.loops, (std::vector<hostapp::Loop>{LoopAt(0, 6, 7), LoopAt(1, 2, 4), LoopAt(2, 7, 8)}));
  // Marks name loops by number, and mirroring changes an entry's frames but not its place, so the
  // marks still fit.
  EXPECT_EQ(w.marks, (LoopMarks{2, 3}));
  Wave stereo = WaveOf({1, -1, 2, -2, 3, -3}, 2);
  Reverse(stereo, {0, 3});
  EXPECT_EQ(SamplesOf(stereo), (std::vector<int>{3, -3, 2, -2, 1, -1})) << "frames, not samples, are reversed";
  // A range of one frame is its own mirror image, so nothing moves.
  Reverse(stereo, {0, 1});
  EXPECT_EQ(SamplesOf(stereo), (std::vector<int>{3, -3, 2, -2, 1, -1}));
}

TEST(WaveEdits, RemoveDcOffsetCentresEachChannelOverTheRange) {
  // Left averages 1000 over frames 1-3, right -2 (rounded from -2.33).
  Wave w = WaveOf({50, 50, 900, -3, 1000, 0, 1100, -4, 70, 70}, 2);
  // Each channel has its own offset, and the larger of 1000 and 2 is returned. The right channel
  // gains 2 where its mean was negative, so -3, 0, -4 become -1, 2, -2.
  EXPECT_EQ(RemoveDcOffset(w, {1, 4}), 1000);
  EXPECT_EQ(SamplesOf(w), (std::vector<int>{50, 50, -100, -1, 0, 2, 100, -2, 70, 70}));
  // After the first pass the right channel still sums to -1 over three frames. That mean of -0.33
  // rounds to 0, so a second pass finds nothing to take.
  EXPECT_EQ(RemoveDcOffset(w, {1, 4}), 0) << "centred, it stays";
  Wave eight = WaveOf({10, 20, 30}, 1, 8);
  RemoveDcOffset(eight, {0, 3});
  EXPECT_EQ(SamplesOf(eight), (std::vector<int>{-10, 0, 10})) << "about the 8-bit zero line";
}

// Eight-bit data is stored unsigned with 128 as zero, so this test looks at the raw bytes as well
// as the signed values.
TEST(WaveEdits, EightBitWavesAreEditedAboutTheirZeroLine) {
  Wave w = WaveOf({-64, 32, 0, 127}, 1, 8);
  EXPECT_EQ(w.data, (std::vector<std::uint8_t>{64, 160, 128, 255}));
  Normalise(w, {0, 2});
  // The peak in frames 0 and 1 is 64, so the factor is 127 / 64: -64 becomes -127 and 32 becomes
  // 63.5, rounded to 64. The 127 in frame 3 is outside the range and does not count.
  EXPECT_EQ(SamplesOf(w), (std::vector<int>{-127, 64, 0, 127}));
  Silence(w, {0, 1});
  EXPECT_EQ(w.data, (std::vector<std::uint8_t>{128, 192, 128, 255}));
}

// The full-scale pairs show that the sum cannot overflow: 32767 / 2 twice gives 32766, and -32768
// / 2 twice gives -32768 exactly.
TEST(WaveEdits, StereoMixesToMonoAsASendsSum) {
  Wave w = WaveOf({1000, 3000, -3, -4, 32767, 32767, -32768, -32768, 5, -5}, 2);
  w.loops = {LoopAt(0, 1, 3)};
  w.name = "PAD";
  MixToMono(w);
  EXPECT_EQ(w.channels, 1);
  // Each half toward zero: -3 / 2 + -4 / 2 = -1 + -2.
  EXPECT_EQ(SamplesOf(w), (std::vector<int>{2000, -3, 32766, -32768, 0}));
  EXPECT_EQ(w.data.size(), 10u);
  EXPECT_EQ(w.loops, (std::vector<hostapp::Loop>{LoopAt(0, 1, 3)}));
  EXPECT_EQ(w.name, "PAD");
  // The wave has one channel by now, so a second mix is refused.
  EXPECT_THROW(MixToMono(w), std::invalid_argument);
}

TEST(WaveEdits, ResamplesToAnFz1RateOnly) {
  Wave w = WaveOf(std::vector<int>(3600, 0));
  w.loops = {LoopAt(0, 1000, 1999)};
  ResampleToFz1Rate(w, 18000);
  EXPECT_EQ(w.samplesPerSec, 18000u);
  EXPECT_EQ(w.Frames(), 1800u);
  // Halving the rate halves loop positions too: 1000 becomes 500, and 1999, which halves to 999.5,
  // comes out as 1000.
  EXPECT_EQ(w.loops, (std::vector<hostapp::Loop>{LoopAt(0, 500, 1000)}));
  EXPECT_THROW(ResampleToFz1Rate(w, 44100), std::invalid_argument);
}

// The bad ranges are empty, backwards or past frame 9, plus a deletion of the whole wave. One
// comparison at the end covers them all, because a single stray write by any call would show
// there.
TEST(WaveEdits, BadRangesAreRefusedAndLeaveTheWave) {
  const Wave before = TenFrames();
  Wave w = before;
  EXPECT_THROW(TrimToRange(w, {4, 4}), std::invalid_argument);
  EXPECT_THROW(Silence(w, {8, 11}), std::invalid_argument);
  EXPECT_THROW(DeleteRange(w, {0, 10}), std::invalid_argument) << "a wave keeps one frame";
  EXPECT_THROW(FadeIn(w, {5, 3}), std::invalid_argument);
  EXPECT_THROW(Reverse(w, {9, 11}), std::invalid_argument);
  EXPECT_THROW(RemoveDcOffset(w, {3, 3}), std::invalid_argument);
  EXPECT_EQ(w, before);
}

TEST(WaveEdits, NameIsCutToTwelveCharactersAndTheNoteMakesASamplerRecord) {
  Wave w = WaveOf({0, 1});
  SetName(w, "GRAND PIANO LOW C");
  // The twelfth character is the space after PIANO; the cut does not trim it.
  EXPECT_EQ(w.name, "GRAND PIANO ");
  SetName(w, "");
  EXPECT_FALSE(w.name.has_value());
  SetUnityNote(w, 48);
  ASSERT_TRUE(w.sampler.has_value());
  EXPECT_EQ(w.sampler->unityNote, 48u);
  EXPECT_EQ(w.sampler->samplePeriod, 27778u) << "1e9 / 36000 ns";
  // The note is checked before the record is touched, so the earlier 48 must survive.
  EXPECT_THROW(SetUnityNote(w, 128), std::invalid_argument);
  EXPECT_EQ(w.sampler->unityNote, 48u);
}

}  // namespace
}  // namespace editing
