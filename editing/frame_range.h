// A range of a wave's frames, as a selection holds it: first up to, not including, end.
#pragma once

#include <cstddef>

namespace editing {

struct FrameRange {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last frame
  std::size_t Length() const { return end > first ? end - first : 0; }
  bool Empty() const { return end <= first; }
  bool operator==(const FrameRange&) const = default;
};

}  // namespace editing
