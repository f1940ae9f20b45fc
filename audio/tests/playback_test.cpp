// What a play sends: the wave's samples, a selection, a loop play going round its loop, and
// a play as the FZ-1 will play it (one channel at the FZ-1 rate, or resampled).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "audio/playback.h"
#include "editing/samples.h"
#include "wave/resample.h"

namespace audio {
namespace {

using hostapp::Wave;

// The samples are interleaved: with two channels, the third value is the left of frame 1. Two
// bytes are set aside for each, so the values are 16-bit ones.
Wave WaveOf(const std::vector<int>& samples, int channels, std::uint32_t rate = 36000) {
  Wave w;
  w.channels = channels;
  w.samplesPerSec = rate;
  w.data.assign(samples.size() * 2, 0);
  for (std::size_t i = 0; i < samples.size(); ++i)
    editing::SetSampleAt(w, i / static_cast<std::size_t>(channels), static_cast<int>(i % channels), samples[i]);
  return w;
}

PlayChoice Choice(const std::function<void(PlayChoice&)>& set) {
  PlayChoice c;
  set(c);
  return c;
}

// The first `frames` frames a head sends, as 16-bit values, `outChannels` a frame.
std::vector<int> Sent(const Playback& p, std::size_t frames, int outChannels = 1) {
  // A new head for each call, so every check starts at the play's own start and not where an
  // earlier one stopped.
  PlayHead head(p);
  std::vector<float> out(frames * static_cast<std::size_t>(outChannels));
  head.Fill(out.data(), frames, outChannels);
  std::vector<int> values;
  // Undoes the division by 32768; a float holds every 16-bit value exactly, so the checks can
  // compare for equality.
  for (float f : out) values.push_back(static_cast<int>(std::lround(f * 32768.0f)));
  return values;
}

TEST(Playback, PlaysTheWaveOrItsSelectionAndThenSilence) {
  const Wave w = WaveOf({100, -100, 200, -200, 300, -300, 400, -400}, 2);
  Playback whole = MakePlayback(w, {});
  EXPECT_EQ(whole.rate, 36000u);
  EXPECT_EQ(Sent(whole, 5, 2), (std::vector<int>{100, -100, 200, -200, 300, -300, 400, -400, 0, 0}));
  // The range's end is one past its last frame, so this takes frames 1 and 2.
  Playback part = MakePlayback(w, Choice([&](PlayChoice& c) { c.selection = editing::FrameRange{1, 3}; }));
  EXPECT_EQ(Sent(part, 3, 2), (std::vector<int>{200, -200, 300, -300, 0, 0}));
  EXPECT_EQ(part.firstWaveFrame, 1u);
  // A mono play goes to both channels.
  EXPECT_EQ(Sent(MakePlayback(WaveOf({7, 8}, 1), {}), 2, 2), (std::vector<int>{7, 7, 8, 8}));

  PlayHead head(part);
  std::vector<float> out(4);
  EXPECT_EQ(head.Fill(out.data(), 1, 2), 1u);
  // One frame sent, added to the selection's first frame 1, gives 2: the cursor counts in the
  // wave's frames, not the play's.
  EXPECT_EQ(head.WaveFrame(), 2u) << "the cursor follows on the wave";
  EXPECT_FALSE(head.Done());
  EXPECT_EQ(head.Fill(out.data(), 2, 2), 1u) << "one frame of the play, then silence";
  EXPECT_TRUE(head.Done());
}

TEST(Playback, ALoopPlayGoesOnceToTheLoopsEndThenRoundTheLoop) {
  Wave w = WaveOf({1, 2, 3, 4, 5, 6, 7, 8}, 1);
  // The third and fourth values are the loop's first and last frames, both played: loop 1 holds
  // the samples 2 and 3, loop 2 the samples 5 and 6.
  w.loops = {{2047, 0, 1, 2, 0, 0}, {2048, 0, 4, 5, 0, 0}};
  // The sustain mark names loop 2, which must win over loop 1 although that comes first in the
  // list.
  w.marks = hostapp::LoopMarks{2, 0};
  const Playback p = MakePlayback(w, Choice([&](PlayChoice& c) { c.loop = true; }));
  EXPECT_EQ(Sent(p, 12), (std::vector<int>{1, 2, 3, 4, 5, 6, 5, 6, 5, 6, 5, 6})) << "the sustain loop, 2";
  w.marks.reset();
  EXPECT_EQ(Sent(MakePlayback(w, Choice([&](PlayChoice& c) { c.loop = true; })), 7), (std::vector<int>{1, 2, 3, 2, 3, 2, 3})) << "the first loop";
  // The selection starts on the loop's last frame. The play sends that frame (3) first, then goes
  // back to the loop's start, which lies before the selection.
  EXPECT_EQ(Sent(MakePlayback(w, Choice([&](PlayChoice& c) { c.selection = editing::FrameRange{2, 3}; c.loop = true; })), 5),
            (std::vector<int>{3, 2, 3, 2, 3}))
      << "from the selection's start";
  // A play with a loop has no last frame, so it is not done at any position.
  EXPECT_FALSE(PlayHead(p).Done());
  // A loop alone: from its start, round it, whatever the selection.
  const Playback alone = MakePlayback(w, Choice([&](PlayChoice& c) {
    // The selection covers the whole wave, so a play that heeded its start would begin with 1, not
    // 5.
    c.selection = editing::FrameRange{0, 8};
    c.loop = true;
    c.loopAlone = 2;
  }));
  EXPECT_EQ(Sent(alone, 6), (std::vector<int>{5, 6, 5, 6, 5, 6}));
  EXPECT_EQ(alone.firstWaveFrame, 4u) << "the cursor follows it on the wave";
  EXPECT_THROW(MakePlayback(w, Choice([&](PlayChoice& c) { c.loop = true; c.loopAlone = 3; })), std::invalid_argument);
  w.loops.clear();
  EXPECT_THROW(MakePlayback(w, Choice([&](PlayChoice& c) { c.loop = true; })), std::invalid_argument);
  // No loop is asked for here, so the throw comes from the selection alone: its end, 9, is past
  // the wave's 8 frames.
  EXPECT_THROW(MakePlayback(w, Choice([&](PlayChoice& c) { c.selection = editing::FrameRange{6, 9}; })), std::invalid_argument);
}

TEST(Playback, AsTheFz1PlaysOneChannelAtItsRate) {
  // Three stereo frames. Their sums are 500 + 1500 = 2000, -1 + -2 = -3 (each half cut toward
  // zero) and 4 + 1 = 5.
  const Wave w = WaveOf({1000, 3000, -3, -4, 8, 2}, 2, 44100);
  struct Case {
    SendChannel channel;
    std::vector<int> samples;
  };
  for (const Case& k : {Case{SendChannel::kSum, {2000, -3, 5}}, Case{SendChannel::kLeft, {1000, -3, 8}},
                        Case{SendChannel::kRight, {3000, -4, 2}}}) {
    // Without resampling the three frames stay as they are and only the rate changes, which is
    // what shifts the pitch.
    const Playback p = MakePlayback(w, Choice([&](PlayChoice& c) { c.asFz1 = true; c.channel = k.channel; }));
    EXPECT_EQ(p.rate, 36000u) << "44100 Hz goes at the rate code of 36000";
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(Sent(p, 3), k.samples);
  }
  // 27000 lies midway between 18000 and 36000, and the lower rate is expected.
  Wave low = WaveOf({5, 6}, 1, 27000);
  EXPECT_EQ(MakePlayback(low, Choice([&](PlayChoice& c) { c.asFz1 = true; })).rate, 18000u);

  // Resampled: the wave a send with resampling gives, its frames and its rate.
  std::vector<int> ramp;
  // A tenth of a second at 44100 Hz, which makes 3600 frames at 36000 Hz.
  for (int i = 0; i < 4410; ++i) ramp.push_back(static_cast<int>(8000 * std::sin(i * 0.05)));
  const Wave tone = WaveOf(ramp, 1, 44100);
  const Playback p = MakePlayback(tone, Choice([&](PlayChoice& c) { c.asFz1 = true; c.resample = true; }));
  const Wave resampled = hostapp::ResampleToNearestFz1Rate(tone);
  EXPECT_EQ(p.rate, 36000u);
  // Asserted rather than expected, so a play of the wrong length ends the test before the samples
  // are compared.
  ASSERT_EQ(p.Frames(), 3600u);
  std::vector<int> expected;
  for (std::size_t f = 0; f < resampled.Frames(); ++f) expected.push_back(editing::SampleAt(resampled, f, 0));
  // The resampled wave is already at an FZ-1 rate with one channel, so the play must pass on its
  // samples unaltered.
  EXPECT_EQ(Sent(p, 3600), expected);
}

TEST(Playback, AtAnotherRateTheLoopScales) {
  Wave w = WaveOf(std::vector<int>(3600, 100), 1);
  // The loop ends on the wave's last frame, so its range is 1800 to 3600; times 48000 / 36000 that
  // is 2400 to 4800, the very end of the converted play.
  w.loops = {{2047, 0, 1800, 3599, 0, 0}};
  const Playback p = AtRate(MakePlayback(w, Choice([&](PlayChoice& c) { c.loop = true; })), 48000);
  EXPECT_EQ(p.rate, 48000u);
  EXPECT_EQ(p.Frames(), 4800u);
  EXPECT_EQ(p.loop, (editing::FrameRange{2400, 4800}));
  // Each played frame now stands for 36000 / 48000 of a frame of the wave.
  EXPECT_NEAR(p.waveFramesPerFrame, 0.75, 1e-12);
}

// The sound system's rate can be further from the wave's than one pass of the converter goes
// (256 either way): the play is converted in passes, its length kept.
TEST(Playback, AtARateFarFromTheWavesThePlayGoesInPasses) {
  // The length is picked to leave about ten frames: 447393 * 48000 / 2147483647 is 10.00001. The
  // ratio is about 1 to 44739, far beyond 256.
  Wave fast = WaveOf(std::vector<int>(447'393, 1000), 1, 2'147'483'647u);
  const Playback p = AtRate(MakePlayback(fast, {}), 48000);
  EXPECT_EQ(p.Frames(), 10u);
  // The other direction: 48000 / 3 is 16000 frames for each of the 30, so 480000.
  Wave slow = WaveOf(std::vector<int>(30, 1000), 1, 3);
  const Playback q = AtRate(MakePlayback(slow, {}), 48000);
  EXPECT_EQ(q.Frames(), 480'000u);
  // The last value sent is frame 240000, half way through, far from the ends where the converter's
  // filter reaches past the wave. The level may differ by 4 percent.
  EXPECT_NEAR(Sent(q, 240'001).back(), 1000, 40) << "the middle of the play keeps the wave's level";
}

}  // namespace
}  // namespace audio
