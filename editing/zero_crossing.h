// Zero crossings, where a loop's end can meet its start without a click. A frame is one
// when the sum of its channels is 0, or when that sum and the previous frame's have opposite
// signs (the frame just past the crossing).
//
// A seam is clean only when the wave goes the same way at both ends: a loop whose start rises
// through zero wants an end that rises too, else the seam is a cusp. The slope at a frame is
// the sign of the step from the frame before it to the frame after it (the sums of their
// channels); a crossing that only touches zero, and a frame between equal neighbours, are flat.
#pragma once

#include <cstddef>
#include <optional>

#include "wave/wave.h"

namespace editing {

enum class SnapDirection { kForward, kBackward };
enum class Slope { kRising, kFalling, kFlat };

// The way the wave goes at `frame` (which is within the wave).
Slope SlopeAt(const hostapp::Wave& wave, std::size_t frame);
// "rising", "falling", "flat".
const char* SlopeName(Slope slope);

// The nearest zero crossing at or after `frame` (kForward) or at or before it (kBackward);
// with `slope` rising or falling, only a crossing that goes that way (flat: any). None when
// the wave has none that way (or `frame` is past its end).
std::optional<std::size_t> ZeroCrossing(const hostapp::Wave& wave, std::size_t frame, SnapDirection direction,
                                        std::optional<Slope> slope = std::nullopt);
// The nearer of the two ways (the earlier one when both are as near).
std::optional<std::size_t> NearestZeroCrossing(const hostapp::Wave& wave, std::size_t frame,
                                               std::optional<Slope> slope = std::nullopt);

// `frame` snapped to the nearest zero crossing that way, or `frame` itself when there is none.
std::size_t SnapToZeroCrossing(const hostapp::Wave& wave, std::size_t frame, SnapDirection direction,
                               std::optional<Slope> slope = std::nullopt);

}  // namespace editing
