// The waveform's pure parts: the extent of the frames under each pixel column, and the view
// (zoom and scroll) with its mapping between columns and frames.
#include "desktop/waveform.h"

#include <gtest/gtest.h>

#include "desktop/wave_view.h"
#include "editing/tests/wave_fixture.h"

namespace desktop {
namespace {

using editing_test::WaveOf;

TEST(WaveformColumns, EachColumnIsTheLowestAndHighestOfItsFrames) {
  // 16-bit samples count as fractions of 32768, so 16384 is 0.5 and -32768 is exactly -1, while
  // 32767 falls just short of 1.
  const hostapp::Wave mono = WaveOf({0, 16384, -16384, 32767, -32768, 8192, 0, 0});
  struct Case {
    const char* what;
    std::size_t first, count;
    int columns;
    std::vector<std::pair<float, float>> extents;
  };
  // Eight frames over four columns pair up, so the second column spans -16384 to 32767. Two frames
  // over four columns go the other way: each frame fills two columns, with its low equal to its
  // high.
  const Case cases[] = {
      {"two frames a column", 0, 8, 4, {{0, 0.5f}, {-0.5f, 32767 / 32768.0f}, {-1, 0.25f}, {0, 0}}},
      {"one column for all", 0, 8, 1, {{-1, 32767 / 32768.0f}}},
      {"a column narrower than a frame shows the frame it is on", 2, 2, 4, {{-0.5f, -0.5f}, {-0.5f, -0.5f},
                                                                            {32767 / 32768.0f, 32767 / 32768.0f},
                                                                            {32767 / 32768.0f, 32767 / 32768.0f}}},
      {"frames past the wave's end are not read", 6, 100, 1, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ColumnExtent> got = WaveformColumns(mono, 0, c.first, c.count, c.columns);
    // A wrong size ends the test here, since the loop below uses the same index for both lists.
    ASSERT_EQ(got.size(), c.extents.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].low, c.extents[i].first) << "column " << i;
      EXPECT_FLOAT_EQ(got[i].high, c.extents[i].second) << "column " << i;
    }
  }
}

TEST(WaveformColumns, ReadsTheChannelAskedForInEitherSampleFormat) {
  // Left 0, right rising; 8-bit samples are unsigned around 128.
  const hostapp::Wave stereo = WaveOf({0, -100, 0, 100, 0, 127, 0, -128}, 2, 8);
  // Channel 1 holds -100, 100, 127 and -128, so two columns take two frames each; the second has
  // its high before its low in time.
  const std::vector<ColumnExtent> right = WaveformColumns(stereo, 1, 0, 4, 2);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_FLOAT_EQ(right[0].low, -100 / 128.0f);
  EXPECT_FLOAT_EQ(right[0].high, 100 / 128.0f);
  EXPECT_FLOAT_EQ(right[1].low, -1.0f);
  EXPECT_FLOAT_EQ(right[1].high, 127 / 128.0f);
  const std::vector<ColumnExtent> left = WaveformColumns(stereo, 0, 0, 4, 1);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FLOAT_EQ(left[0].low, 0);
  EXPECT_FLOAT_EQ(left[0].high, 0);
}

TEST(WaveformColumns, NothingToDrawGivesNoColumns) {
  const hostapp::Wave mono = WaveOf({1, 2, 3, 4});
  hostapp::Wave wide = mono;
  // The data still has bytes enough for the single 24-bit frame asked for below, so the empty
  // result has to come from the format and not from running out of samples.
  wide.bitsPerSample = 24;
  EXPECT_TRUE(WaveformColumns(mono, 0, 0, 4, 0).empty()) << "no columns";
  EXPECT_TRUE(WaveformColumns(mono, 0, 4, 4, 8).empty()) << "first past the end";
  EXPECT_TRUE(WaveformColumns(mono, 0, 0, 0, 8).empty()) << "no frames";
  EXPECT_TRUE(WaveformColumns(mono, 1, 0, 4, 8).empty()) << "a channel the wave lacks";
  EXPECT_TRUE(WaveformColumns(mono, -1, 0, 4, 8).empty()) << "a channel below 0";
  EXPECT_TRUE(WaveformColumns(wide, 0, 0, 1, 8).empty()) << "a sample format the waveform cannot read";
  EXPECT_TRUE(WaveformColumns(hostapp::Wave{}, 0, 0, 1, 8).empty()) << "an empty wave";
}

TEST(WaveformColumns, AColumnOfAVeryLongWaveReadsAFewOfItsFrames) {
  // One column over a million frames reads kMaxFramesPerColumn of them, evenly spread: a
  // spike on one of those is seen, one between them is not.
  std::vector<int> samples(1u << 20, 0);
  // Multiples of step are taken to be the frames read. The spike at step * 7 is on one of them and
  // the spike half a step later lies between two, which needs a step of at least 2.
  const std::size_t step = samples.size() / kMaxFramesPerColumn;
  samples[step * 7] = 30000;
  samples[step * 7 + step / 2] = -30000;
  const std::vector<ColumnExtent> got = WaveformColumns(WaveOf(samples), 0, 0, samples.size(), 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].high, 30000 / 32768.0f);
  EXPECT_FLOAT_EQ(got[0].low, 0);
}

TEST(WaveView, WithinKeepsTheViewInsideTheWaveAndAtLeastSixteenFramesWide) {
  struct Case {
    const char* what;
    WaveView view;
    std::size_t frames;
    WaveView within;
  };
  // A view of 100 frames from 990 would end at 1090, so its start moves back by 90 and its width
  // stays. A view of 3 frames grows to 16 from the same start, unless the wave itself has fewer.
  const Case cases[] = {
      {"count 0 is the whole wave", {0, 0}, 1000, {0, 1000}},
      {"a view past the end moves back into the wave", {990, 100}, 1000, {900, 100}},
      {"zoomed past sixteen frames", {500, 3}, 1000, {500, 16}},
      {"a wave shorter than sixteen frames shows whole", {0, 3}, 10, {0, 10}},
      {"wider than the wave", {200, 5000}, 1000, {0, 1000}},
      {"an empty wave", {5, 5}, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WaveView v = c.view.Within(c.frames);
    EXPECT_EQ(v.first, c.within.first);
    EXPECT_EQ(v.count, c.within.count);
  }
}

TEST(WaveView, ColumnsAndFramesMapBothWays) {
  const WaveView v{1000, 400};  // 400 frames over 200 columns: two frames a column
  EXPECT_EQ(v.FrameAt(0, 200), 1000u);
  // A column is two frames wide, so x 0.9 is 1.8 frames in and rounds down to the second frame.
  EXPECT_EQ(v.FrameAt(0.9, 200), 1001u);
  EXPECT_EQ(v.FrameAt(100, 200), 1200u);
  EXPECT_EQ(v.FrameAt(-50, 200), 1000u) << "left of the waveform is its first frame";
  EXPECT_EQ(v.FrameAt(5000, 200), 1399u) << "right of it is its last";
  EXPECT_DOUBLE_EQ(v.XOf(1200, 200), 100);
  EXPECT_DOUBLE_EQ(v.XOf(900, 200), -50) << "a frame left of the view lies left of 0";
  // Each x must lie from its frame's left edge up to, but not on, the next frame's. Here 13.5
  // gives frame 1027, which runs from 13.5 to 14.
  for (double x : {0.0, 13.5, 99.0, 199.9}) {
    const std::size_t f = v.FrameAt(x, 200);
    EXPECT_LE(v.XOf(f, 200), x);
    EXPECT_GT(v.XOf(f + 1, 200), x);
  }
}

TEST(WaveView, ZoomKeepsTheFrameUnderThePointerWhereItIs) {
  const std::size_t frames = 100000;
  const WaveView whole = WaveView{}.Within(frames);
  const std::size_t at = 30000;
  const double x = whole.XOf(at, 1000);
  // Frame 30000 stands at x 300 of 1000. Zooming in four times leaves 25000 frames, so the view
  // has to begin near 30000 - 7500 = 22500 to keep it there.
  const WaveView in = whole.Zoomed(4, at, frames);
  EXPECT_EQ(in.count, frames / 4);
  // The view starts on a whole frame, so the place may be off by a fraction of a pixel.
  EXPECT_NEAR(in.XOf(at, 1000), x, 1.0);
  // A factor below 1 zooms out: 25000 / 0.25 is the whole wave again, which leaves 0 as the one
  // possible start.
  const WaveView back = in.Zoomed(0.25, at, frames);
  EXPECT_EQ(back.count, frames);
  EXPECT_EQ(back.first, 0u);
  // Near the end the zoomed view stays within the wave.
  const WaveView end = whole.Zoomed(10, frames - 1, frames);
  // With the last frame held in place the view ends at the wave's end, give or take one frame, but
  // not past it.
  EXPECT_LE(end.first + end.count, frames);
  EXPECT_GE(end.first + end.count, frames - 1);
  EXPECT_EQ(WaveView{}.Zoomed(2, 0, 0).count, 0u) << "an empty wave has nothing to zoom";
}

TEST(WaveView, ScrollingStopsAtEitherEnd) {
  const std::size_t frames = 1000;
  const WaveView v{400, 100};
  EXPECT_EQ(v.Scrolled(50, frames).first, 450u);
  EXPECT_EQ(v.Scrolled(-50, frames).first, 350u);
  EXPECT_EQ(v.Scrolled(-5000, frames).first, 0u);
  // The last start that still leaves 100 frames to show is 1000 - 100 = 900. The view stops there
  // and keeps its width instead of shrinking against the end.
  EXPECT_EQ(v.Scrolled(5000, frames).first, 900u);
  EXPECT_EQ(v.Scrolled(5000, frames).count, 100u);
}

}  // namespace
}  // namespace desktop
