// Resampling to the FZ-1's rates: the rate chosen, the length, the pitch, the channels
// kept apart, the format and the loop points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "wave/resample.h"

namespace hostapp {
namespace {

TEST(Resample, NearestRateFollowsTheDriversRateCodes) {
  struct Case {
    std::uint32_t in, out;
  };
  for (Case c : {Case{48000, 36000}, Case{44100, 36000}, Case{27001, 36000}, Case{27000, 18000},
                 Case{22050, 18000}, Case{13501, 18000}, Case{13500, 9000}, Case{11025, 9000},
                 Case{8000, 9000}, Case{1, 9000}})
    EXPECT_EQ(NearestFz1Rate(c.in), c.out) << c.in;
  for (std::uint32_t r : {36000u, 18000u, 9000u}) EXPECT_TRUE(IsFz1Rate(r));
  for (std::uint32_t r : {0u, 44100u, 35999u, 9001u}) EXPECT_FALSE(IsFz1Rate(r));
}

TEST(Fz1PlaybackNote, SaysTheRateAndThePitchChange) {
  const struct {
    std::uint32_t rate;
    const char* note;
  } cases[] = {
      {44100, "the FZ-1 plays it at 36000 Hz, 3.5 semitones low"},
      {48000, "the FZ-1 plays it at 36000 Hz, 5.0 semitones low"},
      {32000, "the FZ-1 plays it at 36000 Hz, 2.0 semitones high"},
      {8000, "the FZ-1 plays it at 9000 Hz, 2.0 semitones high"},
      {35999, "the FZ-1 plays it at 36000 Hz, less than 0.1 semitone high"},
      {36000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Fz1PlaybackNote(c.rate), c.note) << c.rate;
}

// Left: a sine of `hz` at amplitude 0.5; right (when stereo): silence.
Wave Sine(std::uint32_t rate, std::size_t frames, double hz, int channels, int bits) {
  Wave w;
  w.samplesPerSec = rate;
  w.channels = channels;
  w.bitsPerSample = bits;
  for (std::size_t i = 0; i < frames; ++i) {
    double x = 0.5 * std::sin(2 * std::numbers::pi * hz * i / rate);
    for (int c = 0; c < channels; ++c) {
      double v = c == 0 ? x : 0.0;
      if (bits == 8) {
        w.data.push_back(static_cast<std::uint8_t>(std::lround(v * 127) + 128));
      } else {
        auto s = static_cast<std::int16_t>(std::lround(v * 32767));
        w.data.push_back(static_cast<std::uint8_t>(s & 0xFF));
        w.data.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
      }
    }
  }
  return w;
}
double Sample(const Wave& w, std::size_t frame, int channel) {
  std::size_t i = frame * w.channels + channel;
  return w.bitsPerSample == 8 ? (w.data[i] - 128) / 128.0
                              : static_cast<std::int16_t>(w.data[2 * i] | w.data[2 * i + 1] << 8) / 32768.0;
}

TEST(Resample, ConvertsRateAndLengthAndKeepsPitchFormatAndChannels) {
  struct Case {
    std::uint32_t rate;
    int channels, bits;
    std::uint32_t wantRate;
    std::size_t wantFrames;
  };
  // 0.1 s of 441 Hz at each rate.
  for (Case c : {Case{44100, 1, 16, 36000, 3600}, Case{22050, 2, 16, 18000, 1800},
                 Case{11025, 2, 8, 9000, 900}, Case{8000, 1, 8, 9000, 900}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << "ch " << c.bits << "bit");
    Wave in = Sine(c.rate, c.rate / 10, 441, c.channels, c.bits);
    Wave out = ResampleToNearestFz1Rate(in);
    EXPECT_EQ(out.samplesPerSec, c.wantRate);
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.bitsPerSample, c.bits);
    ASSERT_EQ(out.Frames(), c.wantFrames);
    ASSERT_EQ(out.data.size(), c.wantFrames * out.BytesPerFrame());

    // Pitch: 441 Hz over 0.1 s crosses zero upward 44 times, whatever the rate; the
    // amplitude stays 0.5 away from the ends (where the filter settles).
    int upward = 0;
    double peak = 0, rightPeak = 0;
    for (std::size_t i = 1; i < out.Frames(); ++i) {
      if (Sample(out, i - 1, 0) < 0 && Sample(out, i, 0) >= 0) ++upward;
      if (i > out.Frames() / 10 && i < out.Frames() * 9 / 10) peak = std::max(peak, std::abs(Sample(out, i, 0)));
      if (c.channels == 2) rightPeak = std::max(rightPeak, std::abs(Sample(out, i, 1)));
    }
    EXPECT_NEAR(upward, 44, 1);
    EXPECT_NEAR(peak, 0.5, 0.03);
    EXPECT_LT(rightPeak, 0.02) << "the channels stay apart";
  }
}

TEST(Resample, ScalesLoopsAndSamplePeriodAndLeavesFz1RatesAlone) {
  Wave in = Sine(44100, 4410, 441, 1, 16);
  in.name = "FLUTE";
  in.sampler = Sampler{};
  in.sampler->unityNote = 69;
  in.sampler->samplePeriod = 22676;
  in.loops = {Loop{0, 0, 441, 881, 0, 0}, Loop{1, 255, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0},
              Loop{2, 0, 4000, 4409, 0, 0}};
  Wave out = ResampleToNearestFz1Rate(in);
  EXPECT_EQ(out.name, "FLUTE");
  ASSERT_TRUE(out.sampler.has_value());
  EXPECT_EQ(out.sampler->unityNote, 69u);
  EXPECT_EQ(out.sampler->samplePeriod, 27778u);
  ASSERT_EQ(out.loops.size(), 3u);
  EXPECT_EQ(out.loops[0].start, 360u);
  EXPECT_EQ(out.loops[0].end, 719u);
  EXPECT_EQ(out.loops[1], in.loops[1]) << "an empty entry stays empty";
  EXPECT_EQ(out.loops[2].end, 3599u) << "within the new length";

  Wave fz = Sine(18000, 100, 441, 2, 8);
  fz.loops = in.loops;
  EXPECT_EQ(ResampleToNearestFz1Rate(fz), fz);

  Wave empty;
  empty.samplesPerSec = 44100;
  EXPECT_EQ(ResampleToNearestFz1Rate(empty).samplesPerSec, 36000u);
  EXPECT_TRUE(ResampleToNearestFz1Rate(empty).data.empty());
}

// Beyond what one pass of the converter takes (256 either way) the wave goes in two passes;
// beyond two it is refused with a reason, never an abort.
TEST(Resample, FarRatesGoInTwoPassesAndBeyondThatAreRefused) {
  Wave slow = Sine(100, 200, 10, 1, 16);  // 100 Hz -> 9000 Hz: a ratio of 90
  Wave crawl = Sine(10, 20, 1, 1, 16);    // 10 Hz -> 9000 Hz: 900, beyond one pass
  Wave outOfRange = Sine(36000, 10, 440, 1, 16);
  outOfRange.samplesPerSec = 4'000'000'000u;  // 36000 / 4e9: beyond two passes
  EXPECT_EQ(ResampledFrames(crawl), 18000u);
  Wave out = ResampleToNearestFz1Rate(crawl);
  ASSERT_EQ(out.Frames(), 18000u);
  // The 1 Hz sine keeps its shape: a quarter of its period (2250 frames at 9000 Hz) in, it peaks.
  EXPECT_NEAR(Sample(out, 2250, 0), 0.5, 0.02);
  EXPECT_NEAR(Sample(ResampleToNearestFz1Rate(slow), 225, 0), 0.5, 0.02);
  EXPECT_THROW(ResampleToNearestFz1Rate(outOfRange), std::invalid_argument);
}

// At the highest rate a WAV file can name, a short wave lasts less than one frame at 36000 Hz:
// refused, saying so (it was once resampled to no frame at all); a longer one makes its few.
TEST(Resample, AWaveShorterThanOneFrameAtItsFz1RateIsRefusedSayingSo) {
  Wave brief = Sine(36000, 1000, 440, 1, 16);
  brief.samplesPerSec = 2'147'483'647u;
  try {
    ResampleToNearestFz1Rate(brief);
    ADD_FAILURE() << "resampled to no frame";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "its 1000 frames at 2147483647 Hz last 0.47 microseconds, less than one frame at 36000 Hz");
  }
  Wave longer = Sine(36000, 200'000, 440, 1, 16);
  longer.samplesPerSec = 2'147'483'647u;
  EXPECT_EQ(ResampledFrames(longer), 3u);
  EXPECT_EQ(ResampleToNearestFz1Rate(longer).Frames(), 3u);
}

}  // namespace
}  // namespace hostapp
