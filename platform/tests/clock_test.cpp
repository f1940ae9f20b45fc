#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace platform {
namespace {

class SimulatedClock : public ::testing::Test {
 protected:
  void SetUp() override { UseSimulatedClock(1000); }
  void TearDown() override { UseRealClock(); }
};

TEST(TickComparison, SignedDifferenceAcrossTheWrap) {
  struct Case {
    std::uint32_t now;
    std::uint32_t deadline;
    bool passed;
  };
  const Case cases[] = {
      {100, 100, false},  {101, 100, true},         {99, 100, false},
      {5, 0xFFFFFFF0u, true},  // now wrapped past the deadline
      {0xFFFFFFF0u, 5, false},  // the deadline lies beyond the wrap
      {0x80000000u, 0, false},  // half the range away counts as before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TickPassed(c.now, c.deadline), c.passed) << c.now << " vs " << c.deadline;
  }
}

TEST_F(SimulatedClock, AWaitJumpsStraightToTheFirstTickPastTheDeadline) {
  EXPECT_TRUE(IsSimulatedClock());
  EXPECT_EQ(GetTickCount(), 1000u);
  const auto wallStart = std::chrono::steady_clock::now();
  SleepUntilEvent(6000);
  EXPECT_EQ(GetTickCount(), 6001u);
  EXPECT_EQ(NowMicroseconds(), 5'001'000u);
  // A deadline already passed costs nothing and moves nothing.
  SleepUntilEvent(6000);
  SleepUntilEvent(10);
  EXPECT_EQ(NowMicroseconds(), 5'001'000u);
  // The 5 s took no real time worth speaking of (generous: a loaded machine may stall).
  EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(2));
}

// A host watching the waits sees one wait for every loop toward one deadline, with its
// start kept, about every report period, and a new wait for a new deadline.
TEST_F(SimulatedClock, TheWaitObserverSeesEachWaitAboutEveryReportPeriod) {
  std::vector<WaitInfo> seen;
  SetWaitObserver([&](const WaitInfo& w) { seen.push_back(w); });
  const std::uint32_t deadline = GetTickCount() + 350;
  int passes = 0;
  while (!TickPassed(GetTickCount(), deadline) && passes < 100) {
    SleepUntilEvent(deadline);
    ++passes;
  }
  EXPECT_EQ(GetTickCount(), deadline + 1) << "the wait still ends when its deadline has passed";
  ASSERT_EQ(seen.size(), 4u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].since, 1000u);
    EXPECT_EQ(seen[i].deadline, deadline);
    EXPECT_EQ(seen[i].now, 1000u + kWaitReportMs * i);
  }
  SleepUntilEvent(GetTickCount() + 10);
  EXPECT_EQ(seen.back().since, deadline + 1) << "a new deadline is a new wait";
  EXPECT_TRUE(SetWaitObserver(nullptr));
  SleepUntilEvent(GetTickCount() + 1000);
  EXPECT_EQ(seen.size(), 5u);
}

// A wait that a notify ends is no wait run out; one that reaches its deadline is, with what it
// took, however many calls it took (the observer cuts it into slices) and once only.
TEST_F(SimulatedClock, WaitTotalsCountTheWaitsThatRanOutAndTheirLength) {
  const WaitTotals before = GetWaitTotals();
  ScheduleAt(NowMicroseconds() + 40'000, [] { NotifyEvent(); });
  SleepUntilEvent(GetTickCount() + 500);  // ended at 40 ms by the notify
  SetWaitObserver([](const WaitInfo&) {});
  const std::uint32_t deadline = GetTickCount() + 250;
  while (!TickPassed(GetTickCount(), deadline)) SleepUntilEvent(deadline);
  SleepUntilEvent(deadline);  // called once more after the end: the same wait, not counted again
  SetWaitObserver(nullptr);
  const WaitTotals after = GetWaitTotals();
  EXPECT_EQ(after.waits - before.waits, 2u);
  EXPECT_EQ(after.ranOut - before.ranOut, 1u);
  EXPECT_EQ(after.ranOutMs - before.ranOutMs, 251u) << "from its start to the first tick past the deadline";
}

TEST(SimulatedClockWrap, WaitsAcrossTheWrapOfTheTick) {
  UseSimulatedClock(0xFFFFFF00u);
  const std::uint32_t deadline = 0xFFFFFF00u + 0x200;  // wraps to 0x100
  int passes = 0;
  while (!TickPassed(GetTickCount(), deadline) && passes < 10) {
    SleepUntilEvent(deadline);
    ++passes;
  }
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(GetTickCount(), 0x101u);
  EXPECT_EQ(NowMicroseconds(), 0x201u * 1000);
  UseRealClock();
}

TEST_F(SimulatedClock, EventsRunInTimeOrderAndOnlyANotifyEndsTheWaitEarly) {
  std::vector<int> order;
  std::vector<std::uint64_t> times;
  auto record = [&](int n) {
    return [&, n] {
      order.push_back(n);
      times.push_back(NowMicroseconds());
    };
  };
  ScheduleAt(3'000'500, record(3));
  ScheduleAt(1'000'250, record(1));
  ScheduleAt(1'000'250, record(2));  // same time: runs after the one scheduled first
  ScheduleAt(2'000'000, [&] {
    order.push_back(9);
    NotifyEvent();  // as mmsystem does after a callback
  });
  const EventId cancelled = ScheduleAt(1'500'000, record(99));
  EXPECT_TRUE(CancelEvent(cancelled));
  EXPECT_FALSE(CancelEvent(cancelled));

  SleepUntilEvent(1000 + 10'000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 9})) << "events without a notify do not end the wait";
  EXPECT_EQ(NowMicroseconds(), 2'000'000u) << "the wait ends at the event that notified";
  EXPECT_EQ(times, (std::vector<std::uint64_t>{1'000'250, 1'000'250}));

  SleepUntilEvent(1000 + 10'000);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 9, 3}));
  EXPECT_EQ(GetTickCount(), 11'001u);
}

TEST_F(SimulatedClock, APendingNotifyReturnsAtOnceAndIsConsumed) {
  NotifyEvent();
  SleepUntilEvent(5000);
  EXPECT_EQ(NowMicroseconds(), 0u);
  SleepUntilEvent(5000);
  EXPECT_EQ(GetTickCount(), 5001u);
}

TEST_F(SimulatedClock, EventsMayScheduleMoreEventsAndPastTimesRunAtOnce) {
  int runs = 0;
  std::function<void()> chain = [&] {
    if (++runs < 5) ScheduleAt(NowMicroseconds() + 320, chain);
  };
  ScheduleAt(0, chain);
  AdvanceSimulatedClock(1000);
  EXPECT_EQ(runs, 4) << "at 0, 320, 640 and 960 us";
  EXPECT_EQ(NowMicroseconds(), 1000u);
  EXPECT_TRUE(RunScheduledEventsUntilIdle());
  EXPECT_EQ(runs, 5);
  EXPECT_EQ(NowMicroseconds(), 1280u);

  bool ran = false;
  ScheduleAt(5, [&] { ran = true; });  // in the past
  RunDueEvents();
  EXPECT_TRUE(ran);
  EXPECT_EQ(NowMicroseconds(), 1280u) << "time never runs backwards";
}

TEST_F(SimulatedClock, RunUntilIdleStopsAtItsLimitForAPeerThatNeverStops) {
  std::function<void()> forever = [&] { ScheduleAt(NowMicroseconds() + 1000, forever); };
  ScheduleAt(0, forever);
  EXPECT_FALSE(RunScheduledEventsUntilIdle(50));
  EXPECT_LE(NowMicroseconds(), 50'000u);
}

TEST_F(SimulatedClock, SwitchingClocksDiscardsScheduledEvents) {
  bool ran = false;
  ScheduleAt(10, [&] { ran = true; });
  UseSimulatedClock(0);
  SleepUntilEvent(100);
  EXPECT_FALSE(ran);
  EXPECT_EQ(GetTickCount(), 101u);
}

TEST(RealClock, WaitsPastTheDeadlineAndWakesEarlyOnANotify) {
  UseRealClock();
  ASSERT_FALSE(IsSimulatedClock());
  const std::uint32_t start = GetTickCount();
  while (!TickPassed(GetTickCount(), start + 30)) SleepUntilEvent(start + 30);
  EXPECT_GE(GetTickCount() - start, 31u);

  std::thread notifier([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    NotifyEvent();
  });
  const std::uint32_t before = GetTickCount();
  SleepUntilEvent(before + 20'000);
  notifier.join();
  EXPECT_LT(GetTickCount() - before, 10'000u) << "the notify ended the wait, not the deadline";
}

TEST(RealClock, ScheduledEventsRunOnTheSchedulerThreadAtTheirTime) {
  UseRealClock();
  std::atomic<std::uint64_t> ranAt{0};
  std::atomic<bool> otherThread{false};
  const auto self = std::this_thread::get_id();
  const std::uint64_t due = NowMicroseconds() + 20'000;
  ScheduleAt(due, [&] {
    otherThread = std::this_thread::get_id() != self;
    ranAt = NowMicroseconds();
    NotifyEvent();
  });
  const std::uint32_t deadline = GetTickCount() + 10'000;
  while (ranAt == 0 && !TickPassed(GetTickCount(), deadline)) SleepUntilEvent(deadline);
  ASSERT_NE(ranAt.load(), 0u);
  EXPECT_GE(ranAt.load(), due);
  EXPECT_TRUE(otherThread);
}

}  // namespace
}  // namespace platform
