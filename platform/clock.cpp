/*
 * Keeps one process-wide clock, real or simulated, together with a time-ordered queue of events
 * and a sleep that NotifyEvent can end early. With the real clock, a helper thread runs the events
 * while sleepers wait on a condition variable. With the simulated clock, nothing runs by itself:
 * sleeping, advancing or running due events executes them on the calling thread and moves time
 * forward. One mutex guards the state and is released around event and observer callbacks, so
 * these may call back into the clock.
 */
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/helper_thread.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Counts from the steady clock's own epoch, so a value can be turned back into a time_point for
// wait_until.
std::uint64_t RealMicroseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        SteadyClock::now().time_since_epoch())
                                        .count());
}

// Events in time order; the sequence number keeps events of one microsecond in the order
// they were scheduled, and is the event's id.
using EventKey = std::pair<std::uint64_t, EventId>;

class Clock {
 public:
  ~Clock() {
    std::thread scheduler;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      events_.clear();
      // The thread is moved out under the lock but joined after it is released, because the
      // scheduler needs the mutex to see stopping_ and leave its loop.
      scheduler = std::move(scheduler_);
    }
    schedulerWake_.notify_all();
    if (scheduler.joinable()) {
      if (scheduler.get_id() == std::this_thread::get_id()) {
        scheduler.detach();  // the process is ending inside an event
      } else {
        scheduler.join();
      }
    }
  }

  // Pending events are dropped without running. lastId_ is not reset, so an id from before the
  // switch cannot cancel a later event.
  void Use(bool simulated, std::uint32_t startTick) {
    {
      std::lock_guard lock(mutex_);
      simulated_ = simulated;
      simStartTick_ = startTick;
      simMicroseconds_ = 0;
      events_.clear();
      ids_.clear();
      signalled_ = false;
    }
    schedulerWake_.notify_all();
  }

  bool IsSimulated() {
    std::lock_guard lock(mutex_);
    return simulated_;
  }

  std::uint64_t Now() {
    std::lock_guard lock(mutex_);
    return NowLocked();
  }

  std::uint32_t Tick() {
    std::lock_guard lock(mutex_);
    return TickLocked();
  }

  // A time already past is accepted, and the event runs at the next chance. The scheduler is woken
  // because the new event may be earlier than the one it is waiting for.
  EventId Schedule(std::uint64_t at, std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    const EventId id = ++lastId_;
    events_.emplace(EventKey{at, id}, std::move(fn));
    ids_.emplace(id, at);
    if (!simulated_) {
      StartSchedulerLocked();
      lock.unlock();
      schedulerWake_.notify_all();
    }
    return id;
  }

  // ids_ supplies the time needed to rebuild the event's key. An event that has begun running has
  // already left both maps, so cancelling it returns false.
  bool Cancel(EventId id) {
    std::lock_guard lock(mutex_);
    auto it = ids_.find(id);
    if (it == ids_.end()) return false;
    events_.erase(EventKey{it->second, id});
    ids_.erase(it);
    return true;
  }

  void Notify() {
    {
      std::lock_guard lock(mutex_);
      // The flag stays set until a sleep consumes it, so a notification sent before the sleep is
      // not lost. Several in a row count as one.
      signalled_ = true;
    }
    waiterWake_.notify_all();
  }

  void SleepUntil(std::uint32_t deadline) {
    std::unique_lock lock(mutex_);
    // Repeated calls with the same deadline are one wait: sleeping until 5000 at tick 4000 and
    // again at 4200 leaves waitSince_ at 4000.
    if (!waitKnown_ || deadline != waitDeadline_) {
      waitKnown_ = true;
      waitDeadline_ = deadline;
      waitSince_ = TickLocked();
      waitRanOut_ = false;
      ++waitTotals_.waits;
    }
    const std::uint32_t waitDeadline = deadline;
    if (waitObserver_) {
      const WaitInfo info{waitSince_, deadline, TickLocked()};
      // The observer is copied because SetObserver may replace it while the lock is released.
      WaitObserver observer = waitObserver_;
      lock.unlock();
      observer(info);
      lock.lock();
      // Back to the caller within the report period, so the observer is called again.
      const std::uint32_t slice = TickLocked() + kWaitReportMs - 1;
      // A sleep ends one tick after its deadline, hence the minus one above: from tick 1000 it
      // returns at 1000 + kWaitReportMs. A nearer deadline is left alone.
      if (TickPassed(deadline, slice)) deadline = slice;
    }
    if (simulated_) {
      SimulatedSleepUntil(lock, deadline);
    } else {
      RealSleepUntil(lock, deadline);
    }
    // Back with the wait's own deadline passed: it ran out, nothing it waited for came.
    if (!waitRanOut_ && waitKnown_ && waitDeadline_ == waitDeadline && TickPassed(TickLocked(), waitDeadline)) {
      // The flag counts a wait once even if the caller sleeps again on the same expired deadline.
      // The deadline is compared again because another thread may have begun a different wait
      // while the lock was free.
      waitRanOut_ = true;
      ++waitTotals_.ranOut;
      waitTotals_.ranOutMs += TickLocked() - waitSince_;
    }
  }

  WaitTotals Totals() {
    std::lock_guard lock(mutex_);
    return waitTotals_;
  }

  WaitObserver SetObserver(WaitObserver observer) {
    std::lock_guard lock(mutex_);
    std::swap(waitObserver_, observer);
    // Makes the next sleep count as a new wait, even with an unchanged deadline.
    waitKnown_ = false;
    return observer;
  }

  void RunDue() {
    std::unique_lock lock(mutex_);
    if (!simulated_) return;
    // Also runs events that these events schedule for the present or earlier.
    while (RunNextEventLocked(lock, simMicroseconds_)) {
    }
  }

  void Advance(std::uint64_t microseconds) {
    std::unique_lock lock(mutex_);
    if (!simulated_) return;
    const std::uint64_t target = simMicroseconds_ + microseconds;
    // Events see their own times on the way: advancing 500 from 1000 runs an event due at 1200
    // with the clock at 1200, then ends at 1500. An event may itself move the clock past the
    // target or switch clocks, so the last step checks both.
    while (RunNextEventLocked(lock, target)) {
    }
    if (simulated_ && simMicroseconds_ < target) simMicroseconds_ = target;
  }

  // Time stops at the last event run, not at the limit. The real clock just reports whether the
  // queue is empty.
  bool RunUntilIdle(std::uint32_t limitMs) {
    std::unique_lock lock(mutex_);
    if (!simulated_) return events_.empty();
    const std::uint64_t limit = simMicroseconds_ + std::uint64_t{limitMs} * 1000;
    while (RunNextEventLocked(lock, limit)) {
    }
    return events_.empty();
  }

 private:
  std::uint64_t NowLocked() const { return simulated_ ? simMicroseconds_ : RealMicroseconds(); }

  std::uint32_t TickLocked() const {
    // The tick wraps at 32 bits: a start tick of 4294967290 reads 4 after 10 ms.
    return static_cast<std::uint32_t>(NowLocked() / 1000) + (simulated_ ? simStartTick_ : 0);
  }

  // Runs the earliest event if it is due by `until` (moving the simulated clock to it).
  // The lock is released while the event runs. Returns whether an event ran.
  bool RunNextEventLocked(std::unique_lock<std::mutex>& lock, std::uint64_t until) {
    if (events_.empty() || events_.begin()->first.first > until) return false;
    // Extracting the node keeps the callback alive outside the map while it runs.
    auto node = events_.extract(events_.begin());
    ids_.erase(node.key().second);
    // An overdue event runs at the present time; the clock never moves back for it.
    if (simulated_ && node.key().first > simMicroseconds_) simMicroseconds_ = node.key().first;
    lock.unlock();
    node.mapped()();
    lock.lock();
    return true;
  }

  // The first microsecond at which the tick has passed `deadline`, or none when it has
  // passed already.
  bool DeadlinePassedAt(std::uint32_t deadline, std::uint64_t& at) const {
    // The signed difference survives the wrap: deadline 2 at tick 4294967294 leaves 5. Deadline
    // 100 at tick 98 leaves 3, giving the start of tick 101.
    const auto remaining = static_cast<std::int32_t>(deadline + 1 - TickLocked());
    if (remaining <= 0) return false;
    at = (NowLocked() / 1000 + static_cast<std::uint64_t>(remaining)) * 1000;
    return true;
  }

  void SimulatedSleepUntil(std::unique_lock<std::mutex>& lock, std::uint32_t deadline) {
    while (simulated_) {
      if (signalled_) {
        signalled_ = false;
        return;
      }
      std::uint64_t passedAt = 0;
      if (!DeadlinePassedAt(deadline, passedAt)) return;
      // An event due exactly at passedAt still runs. With none left by then, the clock jumps there
      // without real waiting. The loop recomputes passedAt because an event may have moved the
      // clock.
      if (!RunNextEventLocked(lock, passedAt)) {
        simMicroseconds_ = passedAt;
        return;
      }
    }
  }

  void RealSleepUntil(std::unique_lock<std::mutex>& lock, std::uint32_t deadline) {
    while (!simulated_) {
      if (signalled_) {
        signalled_ = false;
        return;
      }
      std::uint64_t passedAt = 0;
      if (!DeadlinePassedAt(deadline, passedAt)) return;
      // A wake-up proves nothing by itself, so the loop tests the signal and the deadline again.
      waiterWake_.wait_until(lock, SteadyClock::time_point(std::chrono::microseconds(passedAt)));
    }
  }

  void StartSchedulerLocked() {
    // The thread starts with the first event on the real clock and is then kept; stopping_ bars a
    // new one during destruction.
    if (scheduler_.joinable() || stopping_) return;
    scheduler_ = StartHelperThread([this] { RunScheduler(); });
  }

  // The real clock's scheduler thread: runs each event at its time.
  void RunScheduler() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      // The thread stays parked while the clock is simulated, leaving events to the callers.
      if (simulated_ || events_.empty()) {
        schedulerWake_.wait(lock);
        continue;
      }
      const std::uint64_t due = events_.begin()->first.first;
      if (due > RealMicroseconds()) {
        schedulerWake_.wait_until(lock, SteadyClock::time_point(std::chrono::microseconds(due)));
        continue;
      }
      // The lock has been held since the front event was read, so this runs that same event.
      RunNextEventLocked(lock, due);
    }
  }

  std::mutex mutex_;
  std::condition_variable waiterWake_;
  std::condition_variable schedulerWake_;
  bool simulated_ = false;
  std::uint32_t simStartTick_ = 0;
  std::uint64_t simMicroseconds_ = 0;
  bool signalled_ = false;
  bool stopping_ = false;
  EventId lastId_ = 0;
  std::map<EventKey, std::function<void()>> events_;
  // Maps an id to its event's time; it must gain and lose entries together with events_.
  std::map<EventId, std::uint64_t> ids_;
  std::thread scheduler_;
  WaitObserver waitObserver_;
  bool waitKnown_ = false;
  std::uint32_t waitDeadline_ = 0;
  std::uint32_t waitSince_ = 0;
  bool waitRanOut_ = false;
  WaitTotals waitTotals_;
};

Clock& TheClock() {
  static Clock clock;
  return clock;
}

}  // namespace

std::uint32_t GetTickCount() { return TheClock().Tick(); }
void UseRealClock() { TheClock().Use(false, 0); }
void UseSimulatedClock(std::uint32_t startTick) { TheClock().Use(true, startTick); }
bool IsSimulatedClock() { return TheClock().IsSimulated(); }
void SleepUntilEvent(std::uint32_t deadlineTick) { TheClock().SleepUntil(deadlineTick); }
void NotifyEvent() { TheClock().Notify(); }
WaitObserver SetWaitObserver(WaitObserver observer) { return TheClock().SetObserver(std::move(observer)); }
WaitTotals GetWaitTotals() { return TheClock().Totals(); }
std::uint64_t NowMicroseconds() { return TheClock().Now(); }
EventId ScheduleAt(std::uint64_t atMicroseconds, std::function<void()> fn) {
  return TheClock().Schedule(atMicroseconds, std::move(fn));
}
bool CancelEvent(EventId id) { return TheClock().Cancel(id); }
void RunDueEvents() { TheClock().RunDue(); }
void AdvanceSimulatedClock(std::uint64_t microseconds) { TheClock().Advance(microseconds); }
bool RunScheduledEventsUntilIdle(std::uint32_t limitMs) {
  return TheClock().RunUntilIdle(limitMs);
}

}  // namespace platform
