// What a transfer under way is doing, as the host sees it from outside the driver: the
// driver's waits (the wait primitive, and the wait cursor through the cursor calls), the
// data phase (from the status message that opens it until the progress display goes), and
// the frames moved, counted from the MIDI traffic (one FZ-1 data message carries 32
// samples). Any frontend can show it: a terminal, plain lines, a desktop window.
//
// Everything runs on the driver's thread: the observers are called there, and a frontend
// asks for a Report whenever it draws (from the wait hook while the driver waits, or while
// the driver polls for Cancel). Stop takes the MIDI devices away from the driver, so that
// the exchange under way fails at once: the way to end a receive whose drain would go on
// for as long as the FZ-1 keeps sending.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/cursor.h"

namespace hostapp {

class Host;

// Samples in one FZ-1 data message.
inline constexpr std::int64_t kFramesPerDataMessage = 32;
// An exchange that has waited this long is worth saying.
inline constexpr std::uint32_t kWaitWorthSayingMs = 500;

struct TransferReport {
  enum class Phase {
    kPreparing,  // before the data phase: the FZ-1 is brought into remote mode
    kData,       // sample data moving
    kFinishing,  // a receive past its last block: the drain, until an exchange fails
    kCancelled,  // the display is gone after Cancel (a receive: the drain goes on)
    kEnded,      // the display is gone
    kStopped,    // Stop took the MIDI devices away
  };
  Phase phase = Phase::kPreparing;
  bool sending = false;
  bool cancelPressed = false;     // Cancel pressed, maybe not yet taken by the driver
  std::int64_t framesMoved = 0;   // in the data phase, at most framesTotal
  std::int64_t framesTotal = 0;
  std::uint32_t elapsedMs = 0;    // since the data phase began (frozen when it ends)
  std::optional<std::uint32_t> remainingMs;  // from the rate so far, while data moves
  // The wait under way when it is worth saying (the wait cursor is up, or an exchange has
  // waited kWaitWorthSayingMs), with its count: "waiting for the FZ-1 to answer: 2 s of 5".
  // At the end of a receive (kFinishing) the wait is the driver's usual last one, which
  // Activity says in its own words: `wait` stays empty.
  std::string wait;
  // The wait under way, seen within the last report period: how long it has waited and
  // how long it may; 0 and 0 when none is.
  std::uint32_t waitedMs = 0;
  std::uint32_t waitLengthMs = 0;
  // A receive after Cancel (kCancelled): the frames the FZ-1 sent since, which the driver
  // takes in and drops, the time since the display went, and about how long the rest of the
  // voice takes at the rate seen.
  std::int64_t framesDropped = 0;
  std::uint32_t drainMs = 0;
  std::optional<std::uint32_t> drainRemainingMs;

  // Whether every frame of the data phase has moved: the display's part is then 100 %,
  // whatever the driver's last percentage step was.
  bool DataComplete() const { return framesTotal > 0 && framesMoved >= framesTotal; }

  // "12800 of 36000 frames, 4 s elapsed, about 11 s remaining"; empty before the data phase.
  std::string Figures() const;
  // What is going on, for the line under the figures: "all 21600 frames received; the
  // driver waits 5 s for anything more, as after every receive: 2 s of 5", "cancelled: the
  // FZ-1 is still sending the rest of the voice: 9120 frames dropped, 7 s, about 18 s
  // left", ...; without `counts`, the same without the figures that move.
  std::string Activity(bool counts = true) const;
};

// "4 s", "1 min 05 s".
std::string FormatDuration(std::uint32_t ms);

class TransferWatch {
 public:
  // Watches the transfer of slot `slot` over the devices `fz1` (those that Stop takes
  // away). Installs the cursor and wait observers and the host window's status hook; the
  // destructor removes them.
  TransferWatch(Host& host, int slot, bool sending, platform::MidiDeviceIds fz1);
  ~TransferWatch();
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // Called at every report of a wait (platform::SetWaitObserver), after the watch has
  // taken note of it: where a frontend draws and reads keys while the driver waits.
  void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

  // The person pressed Cancel; the driver takes it at its next poll.
  void CancelPressed();
  // The progress display has gone (after the last block, a failure or a Cancel).
  void DataPhaseEnded();
  // Takes the MIDI devices away from the driver: the exchange under way fails now.
  void Stop();

  TransferReport Report() const;
  // Frames moved when the data phase ended, or when Stop came before that; the frames
  // a receive holds from before a Stop, or that a cancelled send sent.
  std::int64_t FramesMovedInDataPhase() const;
  bool DataPhaseBegan() const { return dataBegan_; }
  bool Stopped() const { return stopped_; }

 private:
  void DataPhaseBegins();
  std::int64_t FramesNow() const;  // counted from the traffic, not capped

  Host& host_;
  int slot_;
  bool sending_;
  platform::MidiDeviceIds fz1_;
  std::function<void()> waitHook_;

  bool dataBegan_ = false;
  bool dataEnded_ = false;
  bool cancelPressed_ = false;
  bool stopped_ = false;
  std::uint32_t dataStartTick_ = 0;
  std::uint32_t dataEndTick_ = 0;
  std::uint64_t trafficAtStart_ = 0;
  std::int64_t framesTotal_ = 0;
  std::int64_t framesAtEnd_ = 0;

  platform::CursorObserver previousCursorObserver_;
  platform::WaitObserver previousWaitObserver_;
  bool cursorUp_ = false;
  std::optional<platform::WaitInfo> lastWait_;
};

}  // namespace hostapp
