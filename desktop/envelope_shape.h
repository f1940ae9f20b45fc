// A voice's two envelopes (amplifier and filter) as curves apart from the toolkit: the eight
// points of an envelope laid over a width and height, the point under the pointer, a point
// dragged back into the step's rate and level, and the voice fields that change.
//
// An envelope is eight steps (fz1_files/voice_file.h): each goes from the level before it (0
// before the first) to its own level, 0 to 255, at its rate, 0 to 127, the top bit of the
// rate byte set when it falls. A step takes the longer the farther it goes and the lower its
// rate: its time is |level change| / rate (a rate of 0 taken as 1). The voice sustains at its
// sustain step's level until the key is let go and ends at its end step; the steps after
// the end step are not played (drawn, but dimmed, by the view).
//
// Across the width each step is its point's distance from the point before: a few pixels
// for any step (so that points that take no time can still be held), the rest shared by the
// steps' times. A point dragged sideways keeps that share's time a pixel: the step's new
// width is its new time, and the rate is the one that takes the step's new level change in
// it. Up and down is the level. A step's falling bit follows its levels, as does the next
// step's, whose change the drag also moves.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fz1_files/voice_file.h"

namespace desktop {

struct Envelope {
  int sustainStep = 0;  // 0..7
  int endStep = 7;
  std::array<std::uint8_t, 8> rates{};   // as the block holds them: the top bit is falling
  std::array<std::uint8_t, 8> levels{};
  bool operator==(const Envelope&) const = default;
};
enum class EnvelopeKind { kAmplifier, kFilter };
Envelope EnvelopeOf(const hostapp::VoiceParameterBlock& block, EnvelopeKind kind);

// The fields of fz1 voice set (jobs/voice_fields.h) that take `before` to `after`, as names
// and values: "amp-env-rate-3" "192", "filter-env-level-1" "200".
std::vector<std::pair<std::string, std::string>> EnvelopeFieldValues(const Envelope& before, const Envelope& after,
                                                                     EnvelopeKind kind);

struct EnvelopePoint {
  double x = 0, y = 0;
};

class EnvelopeShape {
 public:
  static constexpr double kLeastStep = 8;  // pixels
  static constexpr int kMostRate = 127;
  static constexpr int kMostLevel = 255;

  EnvelopeShape(const Envelope& envelope, double width, double height);

  // The start (level 0 at x 0) and the eight points, each after its step.
  EnvelopePoint Start() const { return {0, height_}; }
  const std::array<EnvelopePoint, 8>& Points() const { return points_; }
  // The point within `reach` pixels of (x, y), the nearest.
  std::optional<int> PointAt(double x, double y, double reach = 6) const;
  // The envelope once point `step` is dragged to (x, y).
  Envelope Dragged(int step, double x, double y) const;
  // A step's time, |level change| / rate.
  double StepTime(int step) const;

 private:
  Envelope envelope_;
  double width_, height_;
  double pixelsPerTime_ = 0;
  std::array<EnvelopePoint, 8> points_{};
};

// The step's rate without its falling bit, and the byte of a rate with the falling bit
// set when `falling`.
int RateSpeed(std::uint8_t rate);
std::uint8_t RateByte(int speed, bool falling);

}  // namespace desktop
