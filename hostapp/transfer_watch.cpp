/*
 * Builds a picture of one transfer from the cursor, the wait reports, the host window's status
 * message and the MIDI traffic count, and turns it into text. The first status message opens the
 * data phase by storing a start tick, a traffic baseline and the frame total. DataPhaseEnded and
 * Stop freeze the frame count, and Report derives the phase, rates and wait from this state when
 * asked. Figures and Activity then work from the finished report alone, so they can be called
 * without a live watch.
 */
#include "hostapp/transfer_watch.h"

#include <algorithm>

#include "host/records.h"
#include "hostapp/host.h"
#include "platform/cursor.h"
#include "platform/mmsystem.h"

namespace hostapp {

namespace pl = platform;

// Whole seconds are cut, not rounded: 59999 ms gives "59 s" and 65000 ms gives "1 min 05 s".
// Minutes are not carried into hours.
std::string FormatDuration(std::uint32_t ms) {
  const std::uint32_t seconds = ms / 1000;
  if (seconds < 60) return std::to_string(seconds) + " s";
  std::string s = std::to_string(seconds % 60);
  if (s.size() < 2) s = "0" + s;
  return std::to_string(seconds / 60) + " min " + s + " s";
}

std::string TransferReport::Figures() const {
  if (phase == Phase::kPreparing || framesTotal == 0) return {};
  std::string text = std::to_string(framesMoved) + " of " + std::to_string(framesTotal) + " frames, " +
                     FormatDuration(elapsedMs) + " elapsed";
  if (phase == Phase::kData || phase == Phase::kFinishing) {
    // A send whose last reply has come stays in kData, so completion is tested on the frames
    // rather than on the phase.
    if (framesMoved >= framesTotal) text += ", 0 s remaining";
    else if (remainingMs) text += ", about " + FormatDuration(*remainingMs) + " remaining";
    else text += ", time remaining not known yet";
  }
  return text;
}

std::string TransferReport::Activity(bool counts) const {
  switch (phase) {
    case Phase::kPreparing:
      if (cancelPressed) return "Cancel pressed: taken when the sample data begins";
      return sending ? "getting the FZ-1 ready to take the sample" : "asking the FZ-1 for the voice";
    case Phase::kData:
      return cancelPressed ? "Cancel pressed: taken after the exchange under way" : "";
    case Phase::kFinishing: {
      // The driver takes whatever more comes until one long time-out passes without any:
      // the normal end of every receive, not a fault.
      std::string text = "all " + std::to_string(framesTotal) + " frames received; the driver waits ";
      // A length of 0 means that the report found no wait under way, so there is no count to show.
      if (waitLengthMs == 0) return text + "for anything more, as after every receive";
      // Rounded up, so a wait of 4500 ms is called 5 s rather than 4.
      const std::string length = std::to_string((waitLengthMs + 999) / 1000);
      text += length + " s for anything more, as after every receive";
      return counts ? text + ": " + std::to_string(waitedMs / 1000) + " s of " + length : text;
    }
    case Phase::kCancelled: {
      if (sending) return "cancelled: ending the send";
      // Without counts the text stays the same from one report to the next while the drain goes
      // on.
      if (!counts) return "cancelled: the FZ-1 is still sending the rest of the voice";
      std::string text = "cancelled: the FZ-1 is still sending the rest of the voice: " +
                         std::to_string(framesDropped) + " frames taken in and dropped, " + FormatDuration(drainMs);
      if (drainRemainingMs) text += ", about " + FormatDuration(*drainRemainingMs) + " left";
      return text;
    }
    case Phase::kEnded: return "";
    case Phase::kStopped: return "stopped: the MIDI port is closed";
  }
  return {};
}

TransferWatch::TransferWatch(Host& host, int slot, bool sending, pl::MidiDeviceIds fz1)
    : host_(host), slot_(slot), sending_(sending), fz1_(fz1) {
  // The cursor may have changed before the observer was installed, so its present state is read
  // once here.
  cursorUp_ = !pl::IsArrowOrNone(pl::GetCursor());
  // The observers before ours are called too, and put back when the watch goes.
  previousCursorObserver_ = pl::SetCursorObserver([this](pl::HCURSOR shown) {
    cursorUp_ = !pl::IsArrowOrNone(shown);
    if (previousCursorObserver_) previousCursorObserver_(shown);
  });
  previousWaitObserver_ = pl::SetWaitObserver([this](const pl::WaitInfo& wait) {
    if (previousWaitObserver_) previousWaitObserver_(wait);
    // Stored before the hook runs, so a Report made inside the hook already includes this wait.
    lastWait_ = wait;
    if (waitHook_) waitHook_();
  });
  // The status message opens the data phase, before the first block.
  host_.Window().SetStatusHook([this](const std::string&) { DataPhaseBegins(); });
}

// The installed callbacks capture this object, so they must be gone before it is. Each watch puts
// back what it found, so overlapping watches have to be destroyed in reverse order.
TransferWatch::~TransferWatch() {
  pl::SetCursorObserver(std::move(previousCursorObserver_));
  pl::SetWaitObserver(std::move(previousWaitObserver_));
  host_.Window().SetStatusHook(nullptr);
}

void TransferWatch::DataPhaseBegins() {
  // Later status messages must not move the start tick or the traffic baseline.
  if (dataBegan_) return;
  dataBegan_ = true;
  dataStartTick_ = pl::GetTickCount();
  trafficAtStart_ = pl::GetMidiTraffic().sysexIn;
  FarPtr wave = host_.WaveDesc(slot_);
  const std::uint16_t blockAlign = platform::ReadU16(wave, host::wave::kBlockAlign);
  const std::uint32_t bytes = platform::ReadU32(wave, host::wave::kDataLength);
  // A block align of 0 gives a total of 0, which Figures shows as no text.
  framesTotal_ = blockAlign == 0 ? 0 : bytes / blockAlign;
}

void TransferWatch::CancelPressed() { cancelPressed_ = true; }

void TransferWatch::DataPhaseEnded() {
  if (!dataBegan_ || dataEnded_) return;
  // After a Stop the count frozen there stands.
  if (!stopped_) framesAtEnd_ = FramesNow();
  dataEnded_ = true;
  dataEndTick_ = pl::GetTickCount();
}

void TransferWatch::Stop() {
  // The count is taken before the devices are disconnected, and only while the data phase is open,
  // so a finished phase keeps its figure.
  if (stopped_) return;
  // What moved until now is what counts: a reply cut short by the stop is no block.
  if (dataBegan_ && !dataEnded_) framesAtEnd_ = FramesNow();
  stopped_ = true;
  pl::DisconnectMidiDevices(fz1_.input, fz1_.output);
}

std::int64_t TransferWatch::FramesNow() const {
  // Every data message is answered: a receive counts the blocks that came, a send the
  // replies to those it sent, so a message cut off by Stop is not counted.
  return kFramesPerDataMessage * static_cast<std::int64_t>(pl::GetMidiTraffic().sysexIn - trafficAtStart_);
}

std::int64_t TransferWatch::FramesMovedInDataPhase() const {
  if (!dataBegan_) return 0;
  const std::int64_t raw = dataEnded_ || stopped_ ? framesAtEnd_ : FramesNow();
  // The last message may be only partly filled: 1500 frames take 47 messages, counted as 1504 and
  // capped to 1500.
  return std::min(raw, framesTotal_);
}

TransferReport TransferWatch::Report() const {
  using Phase = TransferReport::Phase;
  TransferReport r;
  r.sending = sending_;
  r.cancelPressed = cancelPressed_;
  const std::uint32_t now = pl::GetTickCount();
  const std::int64_t live = dataBegan_ ? FramesNow() : 0;
  if (dataBegan_) {
    r.framesTotal = framesTotal_;
    r.framesMoved = FramesMovedInDataPhase();
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero.
    r.elapsedMs = (dataEnded_ ? dataEndTick_ : now) - dataStartTick_;
    // No estimate is made without a measurable rate. With 8000 of 20000 frames moved in 4000 ms
    // the rate is 2 frames a millisecond, leaving 6000 ms.
    if (!dataEnded_ && !stopped_ && r.framesMoved > 0 && r.elapsedMs > 0 && r.framesMoved < r.framesTotal) {
      const double rate = static_cast<double>(r.framesMoved) / r.elapsedMs;  // frames a millisecond
      r.remainingMs = static_cast<std::uint32_t>(static_cast<double>(r.framesTotal - r.framesMoved) / rate);
    }
  }
  if (dataEnded_ && cancelPressed_ && !sending_ && !stopped_) {
    // The rest of the voice, taken in and dropped: counted at the rate the data came.
    r.framesDropped = std::max<std::int64_t>(0, live - framesAtEnd_);
    r.drainMs = now - dataEndTick_;
    const std::uint32_t dataMs = dataEndTick_ - dataStartTick_;
    // Uses the uncapped count, which goes on rising after the display has gone.
    const std::int64_t left = framesTotal_ - std::max(live, framesAtEnd_);
    if (framesAtEnd_ > 0 && dataMs > 0 && left > 0) {
      // With 3200 frames in 1000 ms before the end and 6400 left, this gives 2000 ms. If nothing
      // had moved by then, the estimate stays unset.
      r.drainRemainingMs = static_cast<std::uint32_t>(static_cast<double>(left) * dataMs / framesAtEnd_);
    } else if (left <= 0) {
      r.drainRemainingMs = 0;
    }
  }
  // The order matters: a stop outranks every other state, and an ended phase is settled before the
  // frame count is looked at.
  if (stopped_) r.phase = Phase::kStopped;
  else if (!dataBegan_) r.phase = Phase::kPreparing;
  else if (dataEnded_) r.phase = cancelPressed_ ? Phase::kCancelled : Phase::kEnded;
  else if (!sending_ && live >= framesTotal_) r.phase = Phase::kFinishing;
  else r.phase = Phase::kData;

  // A wait seen within the last report period is the one under way.
  if (lastWait_ && now - lastWait_->now <= pl::kWaitReportMs && !pl::TickPassed(now, lastWait_->deadline)) {
    const std::uint32_t waited = now - lastWait_->since;
    const std::uint32_t length = lastWait_->deadline - lastWait_->since;
    r.waitedMs = waited;
    r.waitLengthMs = length;
    // Waited time is rounded down and the length up, so 2300 ms of 4500 reads "2 s of 5".
    const std::string count = std::to_string(waited / 1000) + " s of " + std::to_string((length + 999) / 1000);
    const bool awaitingReply = pl::GetMidiTraffic().buffersQueued > 0;
    if (r.phase == Phase::kFinishing) {
      // said by Activity
    } else if (cursorUp_ && !awaitingReply) {
      // The wait cursor with no MIDI buffer queued is told apart from a wait for a reply.
      r.wait = "waiting for the FZ-1 to get ready: " + count;
    } else if (cursorUp_ || waited >= kWaitWorthSayingMs) {
      // Without the wait cursor, a wait shorter than kWaitWorthSayingMs leaves the text empty,
      // though waitedMs and waitLengthMs are still set.
      r.wait = "waiting for the FZ-1 to answer: " + count;
    }
  }
  return r;
}

}  // namespace hostapp
