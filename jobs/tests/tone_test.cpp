// The test tone: its length, level, name and unity note, and a sustain loop over whole
// periods, so that it plays round the loop without a jump.
#include "jobs/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editing/samples.h"

namespace jobs {
namespace {

TEST(MakeTone, ASineAtHalfScaleWithALoopOverWholePeriodsOfItsSecondHalf) {
  struct Case {
    Tone tone;
    std::size_t frames;
    std::uint32_t note;
  };
  const Case cases[] = {
      {{36000, 1.0, 440.0, "TONE"}, 36000, 69},
      {{9000, 0.5, 1000.0, "HIGH"}, 4500, 83},
      {{18000, 0.25, 110.0, "LOW"}, 4500, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone.name);
    const hostapp::Wave w = MakeTone(c.tone);
    ASSERT_EQ(w.Frames(), c.frames);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bitsPerSample, 16);
    EXPECT_EQ(w.samplesPerSec, static_cast<std::uint32_t>(c.tone.rate));
    EXPECT_EQ(w.name, c.tone.name);
    ASSERT_TRUE(w.sampler);
    EXPECT_EQ(w.sampler->unityNote, c.note);
    EXPECT_EQ(w.sampler->samplePeriod, static_cast<std::uint32_t>(std::lround(1e9 / c.tone.rate)));
    int highest = 0;
    for (std::size_t f = 0; f < w.Frames(); ++f) highest = std::max(highest, editing::SampleAt(w, f, 0));
    EXPECT_LE(highest, 16384) << "half of full scale";
    EXPECT_GT(highest, 16000);

    ASSERT_EQ(w.loops.size(), 1u);
    const hostapp::Loop& loop = w.loops[0];
    EXPECT_EQ(loop.start, c.frames / 2);
    EXPECT_LT(loop.end, c.frames);
    const double period = c.tone.rate / c.tone.frequency;
    const double periods = (loop.end + 1.0 - loop.start) / period;
    EXPECT_NEAR(periods, std::round(periods), 0.01) << "whole periods";
    // Round the loop, the frame after its end is its start: the sine goes on there.
    const double next = 0.5 * 32767 * std::sin(2 * std::numbers::pi * c.tone.frequency * (loop.end + 1.0) / c.tone.rate);
    EXPECT_NEAR(editing::SampleAt(w, loop.start, 0), next, 0.01 * 32767);
    EXPECT_EQ(w.marks, (hostapp::LoopMarks{1, 0})) << "the loop carries the sustain mark";
  }
}

TEST(MakeTone, AToneTooShortForAPeriodIsOneFrameAtLeastAndHasNoLoop) {
  const hostapp::Wave none = MakeTone({36000, 0.0, 440.0, "T"});
  EXPECT_EQ(none.Frames(), 1u);
  EXPECT_TRUE(none.loops.empty());
  EXPECT_EQ(none.marks, (hostapp::LoopMarks{0, 0}));
  // The unity note stays a MIDI key however far the frequency lies.
  EXPECT_EQ(MakeTone({36000, 0.1, 8.0, "T"}).sampler->unityNote, 0u);
  EXPECT_EQ(MakeTone({36000, 0.1, 17000.0, "T"}).sampler->unityNote, 127u);
}

}  // namespace
}  // namespace jobs
