// The clock and the one wait primitive.
//
// GetTickCount is the 32-bit millisecond tick of the 16-bit system; it wraps after about
// 49.7 days. It comes from one of two clocks:
//   real       CLOCK_MONOTONIC; scheduled events run on a scheduler thread of this module.
//   simulated  a counter that moves only inside SleepUntilEvent (and the Run*/Advance calls
//              below), straight to the next scheduled event or to the deadline, so a 5 000 ms
//              pause costs microseconds and gives the same result every run. Scheduled events
//              run on the waiting thread, in time order (ties in the order scheduled).
//
// Under both clocks there is a microsecond time base (NowMicroseconds) on which backends
// schedule work: a MIDI byte at 31 250 baud takes 320 us, finer than the tick.
//
// Switching clocks discards every scheduled event; do it while no MIDI device is open
// (tests switch in their set-up, before they register devices).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds, 32 bits, wrapping.
std::uint32_t GetTickCount();

void UseRealClock();  // the default
void UseSimulatedClock(std::uint32_t startTick = 0);
bool IsSimulatedClock();

// Whether tick `now` lies after `deadline`, compared as a signed 32-bit difference so the
// answer stays right across the wrap.
constexpr bool TickPassed(std::uint32_t now, std::uint32_t deadline) {
  return static_cast<std::int32_t>(now - deadline) > 0;
}

// The one wait primitive. Returns when a MIDI callback has fired since the previous return
// (or one is pending), or when GetTickCount() has passed deadlineTick (TickPassed). It may
// return early; callers loop on their own checks. A wait that must end once the tick has
// reached T (rather than passed it) passes T - 1.
// On the simulated clock it advances time to the earlier of the next scheduled event and
// the first microsecond at which the deadline has passed, running the event; on the real
// clock it sleeps on a condition variable and burns no processor time.
void SleepUntilEvent(std::uint32_t deadlineTick);

// Wakes SleepUntilEvent: called by mmsystem after it has delivered a MIDI callback. Safe
// from any thread.
void NotifyEvent();

// ---- Watching the waits (for a host that shows what the driver waits for) -------------

// One wait: the calls of SleepUntilEvent toward one deadline. A caller that loops after an
// early return and calls again with the same deadline goes on with the same wait.
struct WaitInfo {
  std::uint32_t since = 0;     // the tick at which the wait began
  std::uint32_t deadline = 0;  // the tick that it passes at the latest
  std::uint32_t now = 0;
};
inline constexpr std::uint32_t kWaitReportMs = 100;
// Called on the waiting thread, with no lock of this module held, as each call of
// SleepUntilEvent begins; while an observer is set, SleepUntilEvent returns at the latest
// kWaitReportMs after it began (on the simulated clock in simulated time), so a caller's
// loop brings the observer back that often. The observer may draw and read input but must
// not wait itself. One observer at a time; an empty one removes it. Returns the one it
// replaces.
using WaitObserver = std::function<void(const WaitInfo&)>;
WaitObserver SetWaitObserver(WaitObserver observer);

// ---- What the waits cost (for benchmarks) -------------------------------------------

// Since the program started: the waits (as above, the calls toward one deadline), and those
// that ran out, returning with their deadline passed (a pause, or a wait for a reply that
// never came), with the milliseconds from their beginning to their end.
struct WaitTotals {
  std::uint64_t waits = 0;
  std::uint64_t ranOut = 0;
  std::uint64_t ranOutMs = 0;
};
WaitTotals GetWaitTotals();

// ---- Scheduling (for backends) -------------------------------------------------------

// The microsecond time base of the clock in use. Simulated: starts at 0 when the clock is
// made, and GetTickCount() == startTick + NowMicroseconds() / 1000 (mod 2^32).
std::uint64_t NowMicroseconds();

using EventId = std::uint64_t;

// Runs fn once at microsecond `at` of the clock in use (at once if that has passed: at the
// next wait on the simulated clock, on the scheduler thread on the real one). Events never
// run while a lock of this module is held, so fn may schedule more events. Returns an id
// for CancelEvent (never 0).
EventId ScheduleAt(std::uint64_t atMicroseconds, std::function<void()> fn);
// Removes an event not yet run; returns whether it was still pending. An event already
// running is not waited for.
bool CancelEvent(EventId id);

// Simulated clock only (no effect on the real clock):
// runs every event due at the current time without moving the clock;
void RunDueEvents();
// advances the clock by `microseconds`, running the events due on the way;
void AdvanceSimulatedClock(std::uint64_t microseconds);
// runs scheduled events in time order until none is left or `limitMs` has passed (a peer
// that keeps talking would otherwise never let it return); returns whether none is left.
bool RunScheduledEventsUntilIdle(std::uint32_t limitMs = 60'000);

}  // namespace platform
