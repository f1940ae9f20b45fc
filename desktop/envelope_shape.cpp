/*
 * Turns the envelope bytes of a voice parameter block into eight points on a plot, and a dragged
 * point back into rate and level bytes. The EnvelopeShape constructor sums StepTime to fix one
 * scale of pixels per unit of time; Dragged reads a pointer position back through that same scale
 * and returns a changed copy, leaving the shape as it was. EnvelopeFieldValues then names what
 * differs between two envelopes.
 */
#include "desktop/envelope_shape.h"

#include <algorithm>
#include <cmath>

namespace desktop {

namespace {

namespace vb = hostapp::voice_block;

constexpr std::uint8_t kFallingBit = 0x80;
// The least time the width stands for: eight steps over the whole range at the highest rate,
// so that a quick envelope is drawn quick, not stretched over the width.
constexpr double kLeastTotalTime = 8.0 * EnvelopeShape::kMostLevel / EnvelopeShape::kMostRate;

std::uint32_t Base(EnvelopeKind kind) {
  return kind == EnvelopeKind::kAmplifier ? vb::kAmplifierEnvelope : vb::kFilterEnvelope;
}

}  // namespace

int RateSpeed(std::uint8_t rate) { return rate & ~kFallingBit; }

// The speed is clamped to 0..127 before the bit is added, so it can't spill into the falling bit:
// 64 falling gives 192, and 200 rising gives 127.
std::uint8_t RateByte(int speed, bool falling) {
  return static_cast<std::uint8_t>(std::clamp(speed, 0, EnvelopeShape::kMostRate) | (falling ? kFallingBit : 0));
}

Envelope EnvelopeOf(const hostapp::VoiceParameterBlock& block, EnvelopeKind kind) {
  const std::uint32_t at = Base(kind);
  Envelope e;
  // A byte past the last step is cut to the last step, so both numbers stay usable as step
  // indexes.
  e.sustainStep = std::min<int>(block[at + vb::kEnvelopeSustainStep], vb::kEnvelopeSteps - 1);
  e.endStep = std::min<int>(block[at + vb::kEnvelopeEndStep], vb::kEnvelopeSteps - 1);
  for (std::uint32_t s = 0; s < vb::kEnvelopeSteps; ++s) {
    e.rates[s] = block[at + vb::kEnvelopeRates + s];
    e.levels[s] = block[at + vb::kEnvelopeLevels + s];
  }
  return e;
}

std::vector<std::pair<std::string, std::string>> EnvelopeFieldValues(const Envelope& before, const Envelope& after,
                                                                     EnvelopeKind kind) {
  const std::string prefix = kind == EnvelopeKind::kAmplifier ? "amp-env" : "filter-env";
  std::vector<std::pair<std::string, std::string>> values;
  // Steps count from 0 in an Envelope and from 1 in the fields: a sustainStep of 2 goes out as
  // "3". Rates go out as the whole byte, falling bit included.
  if (before.sustainStep != after.sustainStep) values.push_back({prefix + "-sustain", std::to_string(after.sustainStep + 1)});
  if (before.endStep != after.endStep) values.push_back({prefix + "-end", std::to_string(after.endStep + 1)});
  for (std::size_t s = 0; s < after.rates.size(); ++s) {
    const std::string step = std::to_string(s + 1);
    if (before.rates[s] != after.rates[s]) values.push_back({prefix + "-rate-" + step, std::to_string(after.rates[s])});
    if (before.levels[s] != after.levels[s]) values.push_back({prefix + "-level-" + step, std::to_string(after.levels[s])});
  }
  return values;
}

EnvelopeShape::EnvelopeShape(const Envelope& envelope, double width, double height)
    : envelope_(envelope), width_(width), height_(height) {
  const double free = std::max(0.0, width_ - kLeastStep * static_cast<double>(points_.size()));
  double total = 0;
  for (int s = 0; s < static_cast<int>(points_.size()); ++s) total += StepTime(s);
  // With a width of 464, 64 pixels go to the least steps and 400 are shared: a total time of 40
  // gives 10 pixels a unit, so a step of time 10 is 108 wide. A width of 64 or less gives a scale
  // of 0.
  pixelsPerTime_ = free / std::max(total, kLeastTotalTime);
  double x = 0;
  for (int s = 0; s < static_cast<int>(points_.size()); ++s) {
    x += kLeastStep + StepTime(s) * pixelsPerTime_;
    points_[static_cast<std::size_t>(s)] = {x, height_ * (1 - envelope_.levels[static_cast<std::size_t>(s)] / double(kMostLevel))};
  }
}

double EnvelopeShape::StepTime(int step) const {
  const int before = step == 0 ? 0 : envelope_.levels[static_cast<std::size_t>(step - 1)];
  const int change = std::abs(envelope_.levels[static_cast<std::size_t>(step)] - before);
  return change / static_cast<double>(std::max(1, RateSpeed(envelope_.rates[static_cast<std::size_t>(step)])));
}

std::optional<int> EnvelopeShape::PointAt(double x, double y, double reach) const {
  std::optional<int> found;
  double nearest = reach;
  for (std::size_t s = 0; s < points_.size(); ++s) {
    const double d = std::hypot(points_[s].x - x, points_[s].y - y);
    if (d <= nearest) {
      nearest = d;
      found = static_cast<int>(s);
    }
  }
  return found;
}

Envelope EnvelopeShape::Dragged(int step, double x, double y) const {
  Envelope e = envelope_;
  if (step < 0 || step >= static_cast<int>(points_.size())) return e;
  const auto s = static_cast<std::size_t>(step);
  const int before = step == 0 ? 0 : e.levels[s - 1];
  const double shown = height_ > 0 ? 1 - y / height_ : 0;
  const int level = std::clamp(static_cast<int>(std::lround(shown * kMostLevel)), 0, kMostLevel);
  e.levels[s] = static_cast<std::uint8_t>(level);
  const double left = step == 0 ? 0 : points_[s - 1].x;
  // Undoes the constructor's layout: at 10 pixels a unit, 108 pixels from the point before is time
  // 10, and a change of 100 then gives rate 10.
  const double time = pixelsPerTime_ > 0 ? std::max(0.0, x - left - kLeastStep) / pixelsPerTime_ : 0;
  const int change = std::abs(level - before);
  // With no level change no rate can be worked out from the time, so the step keeps its rate byte.
  if (change > 0) {
    const int speed = time > 0 ? static_cast<int>(std::lround(change / time)) : kMostRate;
    e.rates[s] = RateByte(std::clamp(speed, 1, kMostRate), level < before);
  }
  if (s + 1 < e.levels.size() && e.levels[s + 1] != level)
    e.rates[s + 1] = RateByte(RateSpeed(e.rates[s + 1]), e.levels[s + 1] < level);
  return e;
}

}  // namespace desktop
