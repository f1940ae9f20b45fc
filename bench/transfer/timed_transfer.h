// One transfer timed through CALLSAMPDLL on the real clock or the simulated one: its wall and
// CPU time, and the waits that the protocol prescribes, measured as the driver makes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "bench/cpu_time.h"
#include "platform/clock.h"
#include "platform/mmsystem.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// The waits of one transfer that the protocol prescribes, measured as the driver makes them
// (it reports each wait as it begins, platform::SetWaitObserver):
//   a pause     a wait with no reply awaited and no message handed out since the wait before
//               (the send's pause after the remote load request and after the open request);
//   a time-out  a wait for a reply that ran to its deadline (the drain that ends a receive).
// A wait lasts from its first report to the first report of the next wait, or to the end of
// the transfer. A wait for a message to leave the device, or for a reply that came, is
// neither: that time is the cable's.
class ProtocolWaits {
 public:
  ProtocolWaits() : messagesOut_(platform::GetMidiTraffic().longMessagesOut) {
    previous_ = platform::SetWaitObserver([this](const platform::WaitInfo& w) { Report(w); });
  }
  ~ProtocolWaits() { platform::SetWaitObserver(std::move(previous_)); }
  ProtocolWaits(const ProtocolWaits&) = delete;
  ProtocolWaits& operator=(const ProtocolWaits&) = delete;

  // Ends the wait under way at the end of the transfer.
  void Finish() {
    Close(Clock::now(), platform::GetTickCount());
    platform::SetWaitObserver(std::move(previous_));
  }

  double pauseSeconds = 0;
  int pauses = 0;
  double timeOutSeconds = 0;
  int timeOuts = 0;

 private:
  struct Wait {
    platform::WaitInfo info;
    Clock::time_point began;
    bool awaitsReply = false;
    bool afterNewMessage = false;
  };

  void Report(const platform::WaitInfo& w) {
    if (current_ && current_->info.since == w.since && current_->info.deadline == w.deadline) return;
    const Clock::time_point now = Clock::now();
    Close(now, w.now);
    const platform::MidiTraffic traffic = platform::GetMidiTraffic();
    current_ = Wait{w, now, traffic.buffersQueued > 0, traffic.longMessagesOut != messagesOut_};
    messagesOut_ = traffic.longMessagesOut;
  }
  void Close(Clock::time_point end, std::uint32_t endTick) {
    if (!current_) return;
    const double seconds = std::chrono::duration<double>(end - current_->began).count();
    if (!current_->awaitsReply && !current_->afterNewMessage) {
      pauseSeconds += seconds;
      ++pauses;
    } else if (current_->awaitsReply && platform::TickPassed(endTick, current_->info.deadline)) {
      timeOutSeconds += seconds;
      ++timeOuts;
    }
    current_.reset();
  }

  platform::WaitObserver previous_;
  std::optional<Wait> current_;
  std::uint64_t messagesOut_ = 0;
};

// One transfer timed: wall and CPU seconds, the protocol's waits, and the result.
struct Timed {
  std::uint16_t result = 0;
  double wall = 0;
  double cpu = 0;
  double protocolWait = 0;
  int pauses = 0;
  int timeOuts = 0;
  Clock::time_point start;
  Clock::time_point end;
};

// With waits measured (the real clock's rows) or not (the simulated clock's figures, which
// the reports of every wait would add to).
enum class Waits { kMeasured, kNotMeasured };

template <typename F>
Timed Time(F&& transfer, Waits measure = Waits::kMeasured) {
  Timed t;
  std::optional<ProtocolWaits> waits;
  if (measure == Waits::kMeasured) waits.emplace();
  const double cpu0 = ProcessCpuSeconds();
  t.start = Clock::now();
  t.result = transfer();
  t.end = Clock::now();
  t.cpu = ProcessCpuSeconds() - cpu0;
  t.wall = std::chrono::duration<double>(t.end - t.start).count();
  if (waits) {
    waits->Finish();
    t.protocolWait = waits->pauseSeconds + waits->timeOutSeconds;
    t.pauses = waits->pauses;
    t.timeOuts = waits->timeOuts;
  }
  return t;
}

}  // namespace bench
