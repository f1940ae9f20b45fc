// The time a run over many voices has left, from voices seen full and empty: each case a
// run's history and what is to come, and the time to the millisecond.
#include "jobs/run_estimate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jobs {
namespace {

// A full voice as the cases see them: 1 s outside its data phase, 4 s in it for 20000 frames
// (0.2 ms a frame, 5 s the voice); an empty one takes 50 ms.
enum Kind { kFull, kEmpty };
VoicesSeen Seen(const std::vector<Kind>& kinds) {
  VoicesSeen seen;
  for (Kind k : kinds) {
    if (k == kFull) seen.Full(1000, 4000, 20000);
    else seen.Empty(50);
  }
  return seen;
}

std::vector<std::optional<std::uint64_t>> Unknown(int n) { return std::vector<std::optional<std::uint64_t>>(n); }

TEST(RunEstimate, FullAndEmptyVoicesAreCountedApart) {
  const std::vector<Kind> sixFull(6, kFull);
  std::vector<Kind> sixFullEightEmpty = sixFull;
  sixFullEightEmpty.insert(sixFullEightEmpty.end(), 8, kEmpty);
  std::vector<Kind> sixFullOneEmpty = sixFull;
  sixFullOneEmpty.push_back(kEmpty);
  const struct {
    const char* what;
    std::vector<Kind> seen;
    std::optional<VoiceUnderWay> underWay;
    std::vector<std::optional<std::uint64_t>> toCome;
    std::optional<std::uint32_t> ms;
  } cases[] = {
      {"nothing seen yet", {}, std::nullopt, Unknown(64), std::nullopt},
      {"only full voices seen: the rest taken as full", {kFull, kFull}, std::nullopt, Unknown(62), 62 * 5000},
      // 6 of the last 7 full: each voice to come 6/7 of 5 s and 1/7 of 50 ms.
      {"an empty voice seen", sixFullOneEmpty, std::nullopt, Unknown(57), 244692},
      {"the last eight empty: the rest taken as empty", sixFullEightEmpty, std::nullopt, Unknown(50), 50 * 50},
      {"lengths known beforehand", {kFull, kEmpty}, std::nullopt, {0, 10000, std::nullopt},
       50 + (1000 + 2000) + (5000 + 50) / 2},
      {"an empty voice known beforehand, none seen", {kFull}, std::nullopt, {0, 0}, 0},
      {"the voice under way, its length known", {kFull}, VoiceUnderWay{20000, 5000, 400}, {}, 3000 + 600},
      {"the voice under way, its length not known", {kFull}, VoiceUnderWay{std::nullopt, 0, 1200}, {}, 5000 - 1200},
      {"the voice under way past its usual time", {kFull}, VoiceUnderWay{20000, 20000, 3000}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RemainingMs(Seen(c.seen), c.underWay, c.toCome), c.ms);
  }
}

TEST(RunEstimate, TheShareOfFullVoicesIsThatOfTheLastOnesSeen) {
  VoicesSeen seen;
  EXPECT_DOUBLE_EQ(seen.RecentFullShare(), 1.0);
  for (int i = 0; i < 10; ++i) seen.Full(1000, 4000, 20000);
  for (int i = 0; i < 2; ++i) seen.Empty(50);
  EXPECT_DOUBLE_EQ(seen.RecentFullShare(), 6.0 / kRecentVoices);
  EXPECT_DOUBLE_EQ(seen.FullFixedMs(), 1000.0);
  EXPECT_DOUBLE_EQ(seen.FrameMs(), 0.2);
  EXPECT_DOUBLE_EQ(seen.FullFrames(), 20000.0);
  EXPECT_DOUBLE_EQ(seen.EmptyMs(), 50.0);
}

}  // namespace
}  // namespace jobs
