/*
 * Searches a wave frame by frame for places where the sum of its channels meets or passes zero,
 * optionally keeping to one slope. ZeroCrossing does the scan in one direction; the nearest search
 * runs it both ways, and the snap falls back on the frame it was given. Nothing here changes the
 * wave.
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

// Samples -5, 3 make the second frame a crossing. In -5, 0, 3 it is the zero itself, and the 3
// after it does not count again, since 0 has no sign to oppose.
bool IsCrossing(const hostapp::Wave& w, std::size_t frame) {
  const long here = Sum(w, frame);
  if (here == 0) return true;
  if (frame == 0) return false;
  const long before = Sum(w, frame - 1);
  return (before < 0 && here > 0) || (before > 0 && here < 0);
}

bool Goes(const hostapp::Wave& w, std::size_t frame, std::optional<Slope> slope) {
  return !slope || *slope == Slope::kFlat || SlopeAt(w, frame) == *slope;
}

}  // namespace

Slope SlopeAt(const hostapp::Wave& w, std::size_t frame) {
  const std::size_t frames = w.Frames();
  if (frame >= frames) return Slope::kFlat;
  // At either end of the wave the missing neighbour is replaced by the frame itself.
  const long before = Sum(w, frame > 0 ? frame - 1 : frame);
  const long after = Sum(w, frame + 1 < frames ? frame + 1 : frame);
  return after > before ? Slope::kRising : after < before ? Slope::kFalling : Slope::kFlat;
}

const char* SlopeName(Slope slope) {
  switch (slope) {
    case Slope::kRising: return "rising";
    case Slope::kFalling: return "falling";
    case Slope::kFlat: break;
  }
  return "flat";
}

std::optional<std::size_t> ZeroCrossing(const hostapp::Wave& w, std::size_t frame, SnapDirection direction,
                                        std::optional<Slope> slope) {
  const std::size_t frames = w.Frames();
  if (frame >= frames) return std::nullopt;
  if (direction == SnapDirection::kForward) {
    for (std::size_t f = frame; f < frames; ++f)
      if (IsCrossing(w, f) && Goes(w, f, slope)) return f;
  } else {
    // The index is unsigned, so it is tested before it is lowered: the scan begins at frame
    // itself, includes 0 and then stops.
    for (std::size_t f = frame + 1; f-- > 0;)
      if (IsCrossing(w, f) && Goes(w, f, slope)) return f;
  }
  return std::nullopt;
}

std::optional<std::size_t> NearestZeroCrossing(const hostapp::Wave& w, std::size_t frame, std::optional<Slope> slope) {
  const std::optional<std::size_t> back = ZeroCrossing(w, frame, SnapDirection::kBackward, slope);
  const std::optional<std::size_t> ahead = ZeroCrossing(w, frame, SnapDirection::kForward, slope);
  if (!back) return ahead;
  if (!ahead) return back;
  // If frame is itself a match, both searches return it and the distances are 0.
  return *ahead - frame < frame - *back ? ahead : back;
}

std::size_t SnapToZeroCrossing(const hostapp::Wave& w, std::size_t frame, SnapDirection direction,
                               std::optional<Slope> slope) {
  return ZeroCrossing(w, frame, direction, slope).value_or(frame);
}

}  // namespace editing
