/*
 * Lists the frames on both sides of a loop's jump back, with a zoom that enlarges quiet ones.
 */
#include "desktop/seam_layout.h"

#include <algorithm>
#include <cstdlib>

#include "editing/samples.h"

namespace desktop {

SeamLayout LayOutSeam(const hostapp::Wave& w, const hostapp::Loop& loop, std::size_t eachSide) {
  SeamLayout s;
  if (loop.end >= w.Frames() || loop.end < loop.start) return s;
  const std::size_t length = loop.end - loop.start + std::size_t{1};
  const std::size_t n = std::min(eachSide, length);
  // loop.end belongs to the loop: start 10, end 13 and three a side give 11, 12, 13, then 10, 11,
  // 12.
  for (std::size_t i = n; i-- > 0;) s.frames.push_back(loop.end - i);
  s.join = s.frames.size();
  for (std::size_t i = 0; i < n; ++i) s.frames.push_back(loop.start + i);
  int peak = 0;
  for (std::size_t f : s.frames)
    for (int c = 0; c < w.channels; ++c) peak = std::max(peak, std::abs(editing::SampleAt(w, f, c)));
  // Silence keeps the default zoom, as a peak of 0 cannot divide.
  if (peak > 0) s.zoom = std::clamp(static_cast<double>(editing::FullScale(w)) / peak, 1.0, kMostSeamZoom);
  return s;
}

}  // namespace desktop
