// Zero crossings, where a loop's end can meet its start without a click. A frame is one
// when the sum of its channels is 0, or when that sum and the previous frame's have opposite
// signs (the frame just past the crossing).
#pragma once

#include <cstddef>
#include <optional>

#include "wave/wave.h"

namespace editing {

enum class SnapDirection { kForward, kBackward };

// The nearest zero crossing at or after `frame` (kForward) or at or before it (kBackward);
// none when the wave has none that way (or `frame` is past its end).
std::optional<std::size_t> ZeroCrossing(const hostapp::Wave& wave, std::size_t frame, SnapDirection direction);

// `frame` snapped to the nearest zero crossing that way, or `frame` itself when there is none.
std::size_t SnapToZeroCrossing(const hostapp::Wave& wave, std::size_t frame, SnapDirection direction);

}  // namespace editing
