// The time ruler's layout: ticks at round times, and labels that never run into each other,
// however many digits the frame numbers of a long wave take.
#include "desktop/ruler.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

// The ruler's font as drawn (10 pixels sans): no character advances more than 6.4 pixels.
double LabelWidth(const std::string& label) { return 6.4 * static_cast<double>(label.size()); }

TEST(RulerTicks, LabelsNeverOverlapAndTicksAreRoundTimes) {
  constexpr std::size_t kLong = 33554432;  // the most a slot holds: 64 MiB of 16-bit mono
  struct Case {
    const char* what;
    WaveView view;
    std::uint32_t rate;
    int width;
  };
  const Case cases[] = {
      {"a long wave whole, a narrow slot", {0, kLong}, 36000, 600},
      {"a long wave whole", {0, kLong}, 36000, 1000},
      {"a long wave whole, a wide slot", {0, kLong}, 9000, 1366},
      {"a second at the end of a long wave", {kLong - 36000, 36000}, 36000, 800},
      {"sixteen frames at the end of a long wave", {kLong - 16, 16}, 36000, 800},
      {"a short wave whole", {0, 21600}, 36000, 800},
      {"a short wave at 9000 Hz, narrow", {0, 4500}, 9000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RulerTick> ticks = RulerTicks(c.view, c.rate, c.width, LabelWidth);
    ASSERT_GE(ticks.size(), 2u) << "the ruler says where the view is";
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i].frame, c.view.first);
      EXPECT_LT(ticks[i].frame, c.view.first + c.view.count);
      if (i == 0) continue;
      EXPECT_GT(ticks[i].frame, ticks[i - 1].frame);
      // Each label begins just right of its tick; the one before must end well short of it.
      EXPECT_LE(ticks[i - 1].x + LabelWidth(ticks[i - 1].label) + kRulerLabelGap, ticks[i].x)
          << "\"" << ticks[i - 1].label << "\" runs into \"" << ticks[i].label << "\"";
    }
    for (const RulerTick& t : ticks) {
      if (t.label.empty()) continue;
      EXPECT_EQ(t.label.substr(t.label.rfind(' ') + 1), std::to_string(t.frame));
      EXPECT_LE(t.x + kRulerLabelOffset + LabelWidth(t.label), c.width) << "\"" << t.label << "\" runs past the right edge";
    }
    EXPECT_FALSE(ticks.front().label.empty());
  }
}

// A tick near the right edge keeps its line but not a label that would be cut there.
TEST(RulerTicks, ALabelThatWouldBeCutAtTheRightEdgeIsLeftOut) {
  // 35000 frames across 1000 pixels: ticks every 0.1 s, the last at 0.9 s, 925 pixels in, its
  // label ("0.90 s  32400", 83 pixels) would end past 1000.
  const std::vector<RulerTick> ticks = RulerTicks({0, 35000}, 36000, 1000, LabelWidth);
  ASSERT_EQ(ticks.size(), 10u);
  EXPECT_DOUBLE_EQ(ticks.back().x, 925.5);
  EXPECT_EQ(ticks.back().label, "");
  EXPECT_EQ(ticks[8].label, "0.80 s  28800") << "it ends short of the edge";
}

TEST(RulerTicks, EachLabelIsItsTimeAndFrame) {
  const std::vector<RulerTick> ticks = RulerTicks({0, 36000}, 36000, 1000, LabelWidth);
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].label, "0.00 s  0");
  EXPECT_EQ(ticks[1].label, "0.10 s  3600");
  EXPECT_DOUBLE_EQ(ticks[1].x, 100.5) << "the middle of the pixel column of its frame";
  const std::vector<RulerTick> minutes = RulerTicks({0, 33554432}, 36000, 1000, LabelWidth);
  ASSERT_GE(minutes.size(), 2u);
  EXPECT_EQ(minutes[1].label.rfind(" s  ") + 4 + std::to_string(minutes[1].frame).size(), minutes[1].label.size());
  EXPECT_EQ(minutes[1].label.find('.'), std::string::npos) << "whole seconds without decimals: " << minutes[1].label;
  EXPECT_TRUE(RulerTicks({0, 0}, 36000, 1000, LabelWidth).empty());
  EXPECT_TRUE(RulerTicks({0, 100}, 0, 1000, LabelWidth).empty());
}

}  // namespace
}  // namespace desktop
