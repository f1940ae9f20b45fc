// A voice's envelopes as curves with no display: the eight points from the block's bytes,
// a point dragged back into its step's rate and level, and the voice fields that carry the
// change (set through the fields of fz1 voice set, they give the envelope dragged).
#include "desktop/envelope_shape.h"

#include <gtest/gtest.h>

#include "jobs/voice_fields.h"

namespace desktop {
namespace {

constexpr double kWidth = 400, kHeight = 100;

// A block whose amplifier envelope is laid out by hand at byte 120: sustain step, end step,
// the eight rates, the eight levels.
hostapp::VoiceParameterBlock BlockWith(int sustain, int end, std::array<std::uint8_t, 8> rates,
                                       std::array<std::uint8_t, 8> levels) {
  hostapp::VoiceParameterBlock b{};
  b[120] = static_cast<std::uint8_t>(sustain);
  b[121] = static_cast<std::uint8_t>(end);
  for (int s = 0; s < 8; ++s) {
    b[static_cast<std::size_t>(122 + s)] = rates[static_cast<std::size_t>(s)];
    b[static_cast<std::size_t>(130 + s)] = levels[static_cast<std::size_t>(s)];
  }
  // The filter envelope: a new voice's.
  b[138] = 0;
  b[139] = 7;
  for (int s = 0; s < 8; ++s) b[static_cast<std::size_t>(140 + s)] = s == 0 ? 127 : 192;
  b[148] = 255;
  return b;
}

// Up at 40 to full, down at 20 to 128 (sustained there), held, let go at 10 to nothing.
const hostapp::VoiceParameterBlock kPluck =
    BlockWith(1, 3, {40, 0x80 | 20, 30, 0x80 | 10, 192, 192, 192, 192}, {255, 128, 128, 0, 0, 0, 0, 0});

TEST(EnvelopeShape, TheBlocksBytesAreTheEnvelopesPoints) {
  const Envelope amp = EnvelopeOf(kPluck, EnvelopeKind::kAmplifier);
  EXPECT_EQ(amp.sustainStep, 1);
  EXPECT_EQ(amp.endStep, 3);
  EXPECT_EQ(amp.rates[1], 0x80 | 20);
  EXPECT_EQ(amp.levels[1], 128);
  const Envelope filter = EnvelopeOf(kPluck, EnvelopeKind::kFilter);
  EXPECT_EQ(filter.levels[0], 255);
  EXPECT_EQ(filter.rates[1], 192);

  const EnvelopeShape shape(amp, kWidth, kHeight);
  const auto& p = shape.Points();
  EXPECT_DOUBLE_EQ(p[0].y, 0) << "full level on top";
  EXPECT_NEAR(p[1].y, kHeight * (1 - 128.0 / 255), 1e-9);
  EXPECT_DOUBLE_EQ(p[3].y, kHeight) << "nothing at the bottom";
  // Times: 255/40, 127/20, 0, 128/10; each step its few pixels and its share of the rest.
  EXPECT_DOUBLE_EQ(shape.StepTime(0), 255.0 / 40);
  EXPECT_DOUBLE_EQ(shape.StepTime(2), 0);
  EXPECT_DOUBLE_EQ(p[2].x - p[1].x, EnvelopeShape::kLeastStep) << "a step that takes no time";
  const double perTime = (p[3].x - p[2].x - EnvelopeShape::kLeastStep) / shape.StepTime(3);
  EXPECT_NEAR(p[0].x - EnvelopeShape::kLeastStep, perTime * shape.StepTime(0), 1e-9);
  EXPECT_NEAR(p[7].x, kWidth, 1e-9) << "the steps fill the width";
  for (int s = 1; s < 8; ++s) EXPECT_GT(p[static_cast<std::size_t>(s)].x, p[static_cast<std::size_t>(s - 1)].x);
  // A quick envelope is drawn quick: the new voice's filter envelope takes part of the width.
  EXPECT_LT(EnvelopeShape(filter, kWidth, kHeight).Points()[1].x, kWidth / 2);
}

TEST(EnvelopeShape, APointDraggedIsItsStepsRateAndLevel) {
  const Envelope amp = EnvelopeOf(kPluck, EnvelopeKind::kAmplifier);
  const EnvelopeShape shape(amp, kWidth, kHeight);
  const auto& p = shape.Points();
  // Let go where it was: the envelope as it was (a rate within rounding).
  for (int s = 0; s < 8; ++s) {
    const Envelope same = shape.Dragged(s, p[static_cast<std::size_t>(s)].x, p[static_cast<std::size_t>(s)].y);
    EXPECT_EQ(same.levels, amp.levels) << s;
    EXPECT_NEAR(RateSpeed(same.rates[static_cast<std::size_t>(s)]), RateSpeed(amp.rates[static_cast<std::size_t>(s)]), 1) << s;
  }
  // The decay's point twice as far from the attack's: half the rate, the same level.
  const double longer = p[0].x + 2 * (p[1].x - p[0].x - EnvelopeShape::kLeastStep) + EnvelopeShape::kLeastStep;
  const Envelope slower = shape.Dragged(1, longer, p[1].y);
  EXPECT_EQ(slower.levels[1], 128);
  EXPECT_NEAR(RateSpeed(slower.rates[1]), 10, 1);
  EXPECT_TRUE(slower.rates[1] & 0x80) << "it still falls";
  // Dragged to the attack's point: no time, the highest rate.
  EXPECT_EQ(RateSpeed(shape.Dragged(1, p[0].x, p[1].y).rates[1]), EnvelopeShape::kMostRate);
  // The held step (2) dragged up above the decay: it rises now, and the release after it
  // still falls; dragged to the bottom, the release has nothing left to fall by.
  const Envelope up = shape.Dragged(2, p[2].x + 30, 0);
  EXPECT_EQ(up.levels[2], 255);
  EXPECT_FALSE(up.rates[2] & 0x80);
  EXPECT_TRUE(up.rates[3] & 0x80);
  const Envelope attackDown = shape.Dragged(0, p[0].x, kHeight / 4 * 3);
  EXPECT_EQ(attackDown.levels[0], 64);
  EXPECT_FALSE(attackDown.rates[0] & 0x80);
  EXPECT_FALSE(attackDown.rates[1] & 0x80) << "the decay to 128 rises from 64 now";
  // Beyond the box: the level within 0..255.
  EXPECT_EQ(shape.Dragged(3, p[3].x, kHeight + 40).levels[3], 0);
  EXPECT_EQ(shape.Dragged(0, p[0].x, -40).levels[0], 255);
}

TEST(EnvelopeShape, ThePointUnderThePointerIsTheNearest) {
  const EnvelopeShape shape(EnvelopeOf(kPluck, EnvelopeKind::kAmplifier), kWidth, kHeight);
  const auto& p = shape.Points();
  EXPECT_EQ(shape.PointAt(p[3].x + 2, p[3].y - 2), 3);
  EXPECT_EQ(shape.PointAt(p[1].x, p[1].y + 40), std::nullopt);
  // Points 1 and 2 are a few pixels apart at one level: the nearer is taken.
  EXPECT_EQ(shape.PointAt(p[2].x - 1, p[2].y), 2);
  EXPECT_EQ(shape.PointAt(p[1].x + 1, p[1].y), 1);
}

// The fields named are fz1 voice set's, and setting them gives the envelope dragged.
TEST(EnvelopeShape, TheFieldsOfTheChangeSetTheEnvelopeDragged) {
  for (EnvelopeKind kind : {EnvelopeKind::kAmplifier, EnvelopeKind::kFilter}) {
    const Envelope before = EnvelopeOf(kPluck, kind);
    const EnvelopeShape shape(before, kWidth, kHeight);
    Envelope after = shape.Dragged(1, shape.Points()[1].x + 25, kHeight / 2);
    after.sustainStep = 2;
    after.endStep = 5;
    const auto values = EnvelopeFieldValues(before, after, kind);
    EXPECT_GE(values.size(), 3u);
    hostapp::VoiceParameterBlock block = kPluck;
    for (const auto& [name, value] : values) {
      const jobs::VoiceField* field = jobs::FieldNamed(name);
      ASSERT_NE(field, nullptr) << name;
      EXPECT_EQ(jobs::SetField(*field, block, value), std::nullopt) << name << " " << value;
    }
    EXPECT_EQ(EnvelopeOf(block, kind), after);
    EXPECT_TRUE(EnvelopeFieldValues(after, after, kind).empty());
  }
}

}  // namespace
}  // namespace desktop
