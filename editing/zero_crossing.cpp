/*
 * Finds zero crossings by testing one frame after another with IsCrossing, which compares the
 * signs of channel sums; snapping falls back to the frame given when the search finds none.
 */
#include "editing/zero_crossing.h"

#include "editing/samples.h"

namespace editing {

namespace {

long Sum(const hostapp::Wave& w, std::size_t frame) {
  long s = 0;
  for (int c = 0; c < w.channels; ++c) s += SampleAt(w, frame, c);
  return s;
}

bool IsCrossing(const hostapp::Wave& w, std::size_t frame) {
  const long here = Sum(w, frame);
  if (here == 0) return true;
  // The first frame has none before it to compare with, and frame - 1 would wrap.
  if (frame == 0) return false;
  const long before = Sum(w, frame - 1);
  return (before < 0 && here > 0) || (before > 0 && here < 0);
}

}  // namespace

std::optional<std::size_t> ZeroCrossing(const hostapp::Wave& w, std::size_t frame, SnapDirection direction) {
  const std::size_t frames = w.Frames();
  if (frame >= frames) return std::nullopt;
  if (direction == SnapDirection::kForward) {
    for (std::size_t f = frame; f < frames; ++f)
      if (IsCrossing(w, f)) return f;
  } else {
    // The condition compares before it decrements, so the body sees frame down to 0 and the
    // unsigned f never wraps inside it.
    for (std::size_t f = frame + 1; f-- > 0;)
      if (IsCrossing(w, f)) return f;
  }
  return std::nullopt;
}

std::size_t SnapToZeroCrossing(const hostapp::Wave& w, std::size_t frame, SnapDirection direction) {
  return ZeroCrossing(w, frame, direction).value_or(frame);
}

}  // namespace editing
