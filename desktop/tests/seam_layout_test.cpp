// The seam view's frames: as many each side of the join, all within the loop, one scale.
#include "desktop/seam_layout.h"

#include <gtest/gtest.h>

#include "editing/tests/wave_fixture.h"

namespace desktop {
namespace {

using editing_test::LoopAt;
using editing_test::WaveOf;

TEST(SeamLayout, BothEndsHoldAsManyFramesOfTheLoopAtOneScale) {
  // A quiet start (peak 100) and a louder end (peak 1000).
  std::vector<int> samples(200, 0);
  for (int i = 0; i < 200; ++i) samples[i] = i < 100 ? 100 : -1000;
  const hostapp::Wave w = WaveOf(samples);
  const SeamLayout s = LayOutSeam(w, LoopAt(0, 50, 149), 4);
  EXPECT_EQ(s.frames, (std::vector<std::size_t>{146, 147, 148, 149, 50, 51, 52, 53}));
  EXPECT_EQ(s.join, 4u);
  EXPECT_DOUBLE_EQ(s.zoom, 32.767) << "fitted to the louder side, for both";

  // A loop shorter than the sides shows its own frames alone, as many each side.
  const SeamLayout shortLoop = LayOutSeam(w, LoopAt(0, 2, 4), 40);
  EXPECT_EQ(shortLoop.frames, (std::vector<std::size_t>{2, 3, 4, 2, 3, 4}));
  EXPECT_EQ(shortLoop.join, 3u);
  EXPECT_DOUBLE_EQ(LayOutSeam(WaveOf(std::vector<int>(10, 1)), LoopAt(0, 0, 9)).zoom, kMostSeamZoom);
  EXPECT_DOUBLE_EQ(LayOutSeam(WaveOf(std::vector<int>(10, 0)), LoopAt(0, 0, 9)).zoom, 1.0) << "silence";
  EXPECT_TRUE(LayOutSeam(w, LoopAt(0, 150, 200)).frames.empty()) << "past the wave's end";
}

}  // namespace
}  // namespace desktop
