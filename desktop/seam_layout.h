// A loop's seam as the seam view lays it out, apart from the toolkit: the frames up to the
// loop's end, then the frames from its start, as the FZ-1 plays them going round. Both sides
// hold as many frames (all within the loop), so the join is in the middle, and share one
// vertical scale, fitted to the louder side, so a quiet loop's seam is seen and a jump at the
// join is drawn as large as it is.
#pragma once

#include <cstddef>
#include <vector>

#include "wave/wave.h"

namespace desktop {

// The frames shown each side of the join, at most.
inline constexpr std::size_t kSeamFrames = 40;
// The most the scale enlarges a quiet seam.
inline constexpr double kMostSeamZoom = 64;

struct SeamLayout {
  std::vector<std::size_t> frames;  // the end's side, then the start's
  std::size_t join = 0;             // where the start's side begins in `frames`
  // Both sides are drawn at this many times full scale (1 for a full-scale seam).
  double zoom = 1;
};

// Empty (no frames) for a loop that is not within the wave.
SeamLayout LayOutSeam(const hostapp::Wave& wave, const hostapp::Loop& loop, std::size_t eachSide = kSeamFrames);

}  // namespace desktop
