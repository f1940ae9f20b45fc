// The part of a wave that a slot's waveform shows (zoom and scroll), the mapping between its
// pixel columns and the wave's frames, and what an editor draws over the wave.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "editing/frame_range.h"

namespace desktop {

struct WaveView {
  std::size_t first = 0;  // the frame at the left edge
  std::size_t count = 0;  // the frames across the width; 0: the whole wave

  // The view of a wave of `frames` frames, kept within it; at least 16 frames wide (zoomed
  // that far, a frame is many pixels wide).
  static constexpr std::size_t kFewestFrames = 16;
  WaveView Within(std::size_t frames) const {
    if (frames == 0) return {};
    WaveView v{first, count == 0 ? frames : std::clamp<std::size_t>(count, std::min(kFewestFrames, frames), frames)};
    v.first = std::min(v.first, frames - v.count);
    return v;
  }
  // The frame under pixel column x of `width` columns.
  std::size_t FrameAt(double x, int width) const {
    if (width <= 0 || count == 0) return first;
    const double f = static_cast<double>(first) + std::max(0.0, x) * static_cast<double>(count) / width;
    return std::min(first + count - 1, static_cast<std::size_t>(f));
  }
  // The x of a frame's left edge (outside the view: left of 0 or right of width).
  double XOf(std::size_t frame, int width) const {
    if (count == 0) return 0;
    return (static_cast<double>(frame) - static_cast<double>(first)) * width / static_cast<double>(count);
  }
  // Zoomed by `factor` (above 1 in, below 1 out) keeping frame `at` where it is on the screen.
  WaveView Zoomed(double factor, std::size_t at, std::size_t frames) const {
    const WaveView v = Within(frames);
    if (v.count == 0) return v;
    const auto count = static_cast<std::size_t>(std::max(1.0, static_cast<double>(v.count) / factor));
    const double share = static_cast<double>(at - std::min(at, v.first)) / static_cast<double>(v.count);
    const double left = static_cast<double>(at) - share * static_cast<double>(count);
    return WaveView{static_cast<std::size_t>(std::max(0.0, left)), count}.Within(frames);
  }
  // Moved by `frames` to the right (negative: to the left).
  WaveView Scrolled(double by, std::size_t frames) const {
    const WaveView v = Within(frames);
    const double left = std::max(0.0, static_cast<double>(v.first) + by);
    return WaveView{static_cast<std::size_t>(left), v.count}.Within(frames);
  }
};

struct EditorMarks {
  WaveView view;                                // the whole wave when its count is 0
  std::optional<editing::FrameRange> selection;
  std::optional<std::size_t> cursor;            // a frame
  std::optional<std::size_t> playing;           // the frame a play has reached
  bool ruler = false;                           // a time ruler along the top
};

}  // namespace desktop
