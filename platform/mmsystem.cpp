/*
 * Implements the MIDI calls as thin wrappers over one process-wide table of open ports, guarded by
 * a single mutex. A call finds its port by handle, changes header flags and queues under the lock,
 * and collects the callbacks that result as a list. The lock is dropped around device calls,
 * application callbacks and the event wake-up, because devices and callbacks may re-enter this
 * module and the mutex is not recursive. Devices report back through closures that hold weak
 * references, so a report for a port that is gone is ignored. Buffers must be handed back before a
 * port is unplugged, since a closed port gets no more data callbacks.
 */
#include "platform/mmsystem.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/midi_input.h"

namespace platform {
namespace {

// One callback still to be made, gathered under the lock and delivered by Deliver. param2 carries
// the input time for data messages and is 0 for output and open messages.
struct PendingCall {
  std::uint16_t message;
  std::uint32_t param1;
  std::uint32_t param2;
};

// What every open handle has: its device, its callback, and whether it is still open. A
// callback being delivered counts in `delivering`, so a close can wait for it to finish.
struct Port {
  std::uint16_t handle = 0;
  std::shared_ptr<MidiDevice> device;
  MidiCallback callback = nullptr;
  std::uint32_t instance = 0;
  // Goes false once, in Unplug, and is not set again. Threads that still hold the port through a
  // shared_ptr test it after taking the lock, since the handle may have been closed meanwhile.
  bool open = true;
  int delivering = 0;
};

struct OutPort : Port {
  struct InFlight {
    // Identifies the send rather than the header, because a header can be queued again after a
    // reset. If send 5 is reset and its header goes out again as 6, a late completion for 5
    // matches nothing and leaves 6 alone.
    std::uint64_t token;
    FarPtr header;
  };
  std::deque<InFlight> inFlight;  // long messages handed to the device, oldest first
  std::uint64_t lastToken = 0;
};

struct InPort : Port {
  MidiInputAssembler assembler;
  // While this is false, OnInput drops bytes before they reach the assembler. Buffers can be
  // queued all the same.
  bool started = false;
  std::uint32_t startTick = 0;
};

// Set while this thread is inside a callback, so a close made from a callback does not wait
// for itself.
thread_local int callbackDepth = 0;

// A size above 28 is accepted, but just the 28 bytes of the known layout are checked. Callers run
// this before the handle lookup, so a bad header on a bad handle gives MMSYSERR_INVALPARAM.
MMRESULT CheckHeader(FarPtr hdr, std::uint16_t size) {
  if (hdr.IsNull() || size < midihdr::kSize || !IsValidRange(hdr, 0, midihdr::kSize)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

// The buffer that a header names must lie in a live block and be at most 64 KiB.
MMRESULT CheckBuffer(FarPtr hdr) {
  const FarPtr data = ReadFarPtr(hdr, midihdr::kData);
  const std::uint32_t length = ReadU32(hdr, midihdr::kBufferLength);
  // A length of 0 is refused, 0x10000 passes and 0x10001 does not. The length is tested before the
  // range, so IsValidRange is not asked about an oversized one.
  if (length == 0 || length > midihdr::kMaxBufferLength || !IsValidRange(data, 0, length)) {
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

std::uint32_t Flags(FarPtr hdr) { return ReadU32(hdr, midihdr::kFlags); }
void SetFlags(FarPtr hdr, std::uint32_t flags) { WriteU32(hdr, midihdr::kFlags, flags); }

class MidiSystem {
 public:
  MidiSystem() { NowMicroseconds(); }  // the clock outlives this table at exit

  // ---- Opening and closing -------------------------------------------------------------

  template <typename P>
  MMRESULT Open(std::uint16_t* handle, std::shared_ptr<MidiDevice> device, MidiCallback cb,
                std::uint32_t instance, std::uint32_t flags, std::uint16_t openMessage) {
    // The handle is zeroed right after this null check, so each later failure leaves the caller
    // with 0, which NewHandleLocked does not give out.
    if (handle == nullptr) return MMSYSERR_INVALPARAM;
    *handle = 0;
    const std::uint32_t callbackType = flags & CALLBACK_TYPEMASK;
    // Bits outside the type mask are refused first: 0x30001 leaves 1 and fails. 0x10000 lies
    // inside the mask but is neither of the two supported types, so it fails the second test.
    if ((flags & ~CALLBACK_TYPEMASK) != 0 ||
        (callbackType != CALLBACK_NULL && callbackType != CALLBACK_FUNCTION)) {
      return MMSYSERR_INVALFLAG;
    }
    if (callbackType == CALLBACK_FUNCTION && cb == nullptr) return MMSYSERR_INVALPARAM;
    if (!device) return MMSYSERR_BADDEVICEID;
    constexpr bool kInput = std::is_same_v<P, InPort>;
    std::set<MidiDevice*>& openDevices = kInput ? openInputs_ : openOutputs_;
    {
      std::lock_guard lock(mutex_);
      // Inserting reserves the device before it is opened, so a second caller gets
      // MMSYSERR_ALLOCATED even while the first is still inside the device's open call without the
      // lock.
      if (!openDevices.insert(device.get()).second) return MMSYSERR_ALLOCATED;
    }
    auto port = std::make_shared<P>();
    MMRESULT opened;
    if constexpr (kInput) {
      // The port owns the device and the device is given this sink, so a strong reference here
      // could form a cycle that keeps both alive. Input that comes before midiInStart is dropped,
      // so the sink may run before the port has its handle.
      std::weak_ptr<InPort> weak = port;
      opened = device->OpenInput(MidiBytesSink([this, weak](std::span<const std::uint8_t> bytes) { OnInput(weak, bytes); },
                                               [this, weak] { return SysexRoom(weak); }));
    } else {
      opened = device->OpenOutput();
    }
    std::unique_lock lock(mutex_);
    if (opened != MMSYSERR_NOERROR) {
      // Gives the reservation back, otherwise a device that failed to open would stay
      // MMSYSERR_ALLOCATED.
      openDevices.erase(device.get());
      return opened;
    }
    port->handle = NewHandleLocked();
    port->device = std::move(device);
    port->callback = callbackType == CALLBACK_FUNCTION ? cb : nullptr;
    port->instance = instance;
    PortsOf<P>()[port->handle] = port;
    *handle = port->handle;
    // The handle is in the table and in the caller's variable before the open callback runs, so
    // the callback can already use it. The port is held by a local shared_ptr in case the callback
    // closes it.
    Deliver(lock, *port, {PendingCall{openMessage, 0, 0}});
    return MMSYSERR_NOERROR;
  }

  template <typename P>
  MMRESULT Close(std::uint16_t handle, std::uint16_t closeMessage) {
    constexpr bool kInput = std::is_same_v<P, InPort>;
    std::unique_lock lock(mutex_);
    std::shared_ptr<P> port = FindLocked<P>(handle);
    if (!port) return MMSYSERR_INVALHANDLE;
    if constexpr (kInput) {
      // Nothing has been changed at this point, so a refused close leaves the port fully working;
      // the caller resets it and tries again.
      if (port->assembler.HasBuffers()) return MIDIERR_STILLPLAYING;
    } else {
      if (!port->inFlight.empty()) return MIDIERR_STILLPLAYING;
    }
    Unplug(lock, *port, closeMessage);
    return MMSYSERR_NOERROR;
  }

  // ---- Headers -------------------------------------------------------------------------

  template <typename P>
  MMRESULT Prepare(std::uint16_t handle, FarPtr hdr, std::uint16_t size) {
    // The lock spans the reading and writing of the flags, so a device thread completing the same
    // header cannot slip in between and have its change overwritten.
    std::lock_guard lock(mutex_);
    try {
      if (MMRESULT r = CheckHeader(hdr, size)) return r;
      if (!FindLocked<P>(handle)) return MMSYSERR_INVALHANDLE;
      if (MMRESULT r = CheckBuffer(hdr)) return r;
      const std::uint32_t flags = Flags(hdr);
      // The flags are left as they are here, so preparing a header that is queued does not clear
      // MHDR_INQUEUE.
      if (flags & MHDR_PREPARED) return MMSYSERR_NOERROR;
      // Stale state bits go as the header becomes prepared: flags 0x1 (done) become 0x2.
      SetFlags(hdr, (flags | MHDR_PREPARED) & ~(MHDR_DONE | MHDR_INQUEUE));
      return MMSYSERR_NOERROR;
    } catch (const BadPointer&) {
      return MMSYSERR_INVALPARAM;
    }
  }

  template <typename P>
  MMRESULT Unprepare(std::uint16_t handle, FarPtr hdr, std::uint16_t size) {
    std::lock_guard lock(mutex_);
    try {
      if (MMRESULT r = CheckHeader(hdr, size)) return r;
      if (!FindLocked<P>(handle)) return MMSYSERR_INVALHANDLE;
      const std::uint32_t flags = Flags(hdr);
      if (!(flags & MHDR_PREPARED)) return MMSYSERR_NOERROR;
      // While MHDR_INQUEUE is set, the assembler or the in-flight list still refers to the header,
      // and its completion will write to it.
      if (flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
      SetFlags(hdr, flags & ~MHDR_PREPARED);
      return MMSYSERR_NOERROR;
    } catch (const BadPointer&) {
      return MMSYSERR_INVALPARAM;
    }
  }

  // Checks a header about to be queued and marks it queued.
  static MMRESULT QueueHeader(FarPtr hdr) {
    const std::uint32_t flags = Flags(hdr);
    if (!(flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    // The buffer is checked again although Prepare did so, because the application may have
    // changed the header or freed the block since. It comes before SetFlags, so a refused header
    // is not left marked as queued.
    if (MMRESULT r = CheckBuffer(hdr)) return r;
    // A header that has been through one round goes from 0x3 (prepared, done) to 0x6 (prepared,
    // queued); MarkSent later turns 0x6 back into 0x3.
    SetFlags(hdr, (flags & ~MHDR_DONE) | MHDR_INQUEUE);
    return MMSYSERR_NOERROR;
  }

  // ---- Output --------------------------------------------------------------------------

  MMRESULT LongMsg(HMIDIOUT handle, FarPtr hdr, std::uint16_t size) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<OutPort> port;
    std::vector<std::uint8_t> bytes;
    std::uint64_t token = 0;
    try {
      if (MMRESULT r = CheckHeader(hdr, size)) return r;
      port = FindLocked<OutPort>(handle);
      if (!port) return MMSYSERR_INVALHANDLE;
      if (MMRESULT r = QueueHeader(hdr)) return r;
      // The message is copied while the lock is held, so the device works from its own bytes and
      // not from application memory.
      bytes.resize(ReadU32(hdr, midihdr::kBufferLength));
      ReadBytes(ReadFarPtr(hdr, midihdr::kData), 0, bytes);
    } catch (const BadPointer&) {
      return MMSYSERR_INVALPARAM;
    }
    token = ++port->lastToken;
    // The entry must exist before Write is called, since an unpaced device completes inside that
    // call and OnSent would otherwise find no token to match.
    port->inFlight.push_back(OutPort::InFlight{token, hdr});
    ++traffic_.longMessagesOut;
    traffic_.bytesOut += bytes.size();
    std::weak_ptr<OutPort> weak = port;
    // OnSent takes the mutex, so holding it across Write would deadlock on a device that completes
    // at once.
    lock.unlock();
    port->device->Write(std::move(bytes), [this, weak, token] { OnSent(weak, token); });
    return MMSYSERR_NOERROR;
  }

  MMRESULT OutReset(HMIDIOUT handle) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<OutPort> port = FindLocked<OutPort>(handle);
    if (!port) return MMSYSERR_INVALHANDLE;
    std::vector<PendingCall> calls;
    // Headers are marked done and the list is emptied before the device is reset, so completions
    // that the reset provokes find no token and MOM_DONE is not sent twice. The callbacks wait
    // until the device has been reset.
    for (const OutPort::InFlight& f : port->inFlight) MarkSent(f.header, calls);
    port->inFlight.clear();
    lock.unlock();
    port->device->ResetOutput();
    lock.lock();
    Deliver(lock, *port, calls);
    return MMSYSERR_NOERROR;
  }

  // ---- Input ---------------------------------------------------------------------------

  MMRESULT AddBuffer(HMIDIIN handle, FarPtr hdr, std::uint16_t size) {
    std::lock_guard lock(mutex_);
    try {
      if (MMRESULT r = CheckHeader(hdr, size)) return r;
      std::shared_ptr<InPort> port = FindLocked<InPort>(handle);
      if (!port) return MMSYSERR_INVALHANDLE;
      if (MMRESULT r = QueueHeader(hdr)) return r;
      // The assembler reads the header's pointer and length at this moment, so it relies on the
      // checks QueueHeader has just made.
      port->assembler.AddBuffer(hdr);
      return MMSYSERR_NOERROR;
    } catch (const BadPointer&) {
      return MMSYSERR_INVALPARAM;
    }
  }

  MMRESULT Start(HMIDIIN handle) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<InPort> port = FindLocked<InPort>(handle);
    if (!port) return MMSYSERR_INVALHANDLE;
    // A second start keeps the first start time, so the times reported in param2 do not jump back
    // to zero in mid-session.
    if (!port->started) {
      port->started = true;
      port->startTick = GetTickCount();
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT StopOrReset(HMIDIIN handle, bool reset) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<InPort> port = FindLocked<InPort>(handle);
    if (!port) return MMSYSERR_INVALHANDLE;
    std::vector<MidiInputEvent> events;
    if (reset) {
      port->assembler.Reset(events);
    } else {
      port->assembler.Stop(events);
    }
    // Cleared before Deliver releases the lock, so bytes that arrive during the callbacks are
    // dropped unless a callback starts input again. startTick is kept, because Calls still needs
    // it for these events.
    port->started = false;
    Deliver(lock, *port, Calls(*port, events));
    return MMSYSERR_NOERROR;
  }

  int OpenHandles() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(inputs_.size() + outputs_.size());
  }

  MidiTraffic Traffic() {
    std::lock_guard lock(mutex_);
    MidiTraffic t = traffic_;
    t.buffersQueued = 0;
    // Counted afresh from the open ports, unlike the other figures, which are running totals.
    for (const auto& [handle, port] : inputs_) t.buffersQueued += port->assembler.QueuedBuffers();
    return t;
  }

  int Disconnect(const std::shared_ptr<MidiDevice>& input, const std::shared_ptr<MidiDevice>& output) {
    std::unique_lock lock(mutex_);
    // The ports are collected first because Deliver and Unplug release the lock and Unplug erases
    // from the maps, which would upset a loop over them. The shared_ptr copies also keep the ports
    // alive after their handles are gone.
    std::vector<std::shared_ptr<InPort>> ins;
    std::vector<std::shared_ptr<OutPort>> outs;
    for (const auto& [handle, port] : inputs_) {
      if (input && port->device == input) ins.push_back(port);
    }
    for (const auto& [handle, port] : outputs_) {
      if (output && port->device == output) outs.push_back(port);
    }
    for (const std::shared_ptr<InPort>& port : ins) {
      std::vector<MidiInputEvent> events;
      port->assembler.Reset(events);
      port->started = false;
      // Buffers go back before Unplug, because Deliver makes no calls on a port that is no longer
      // open.
      Deliver(lock, *port, Calls(*port, events));
      Unplug(lock, *port, MIM_CLOSE);
    }
    for (const std::shared_ptr<OutPort>& port : outs) {
      std::vector<PendingCall> calls;
      for (const OutPort::InFlight& f : port->inFlight) MarkSent(f.header, calls);
      port->inFlight.clear();
      Deliver(lock, *port, calls);
      lock.unlock();
      port->device->ResetOutput();
      lock.lock();
      Unplug(lock, *port, MOM_CLOSE);
    }
    return static_cast<int>(ins.size() + outs.size());
  }

 private:
  template <typename P>
  std::map<std::uint16_t, std::shared_ptr<P>>& PortsOf() {
    if constexpr (std::is_same_v<P, InPort>) {
      return inputs_;
    } else {
      return outputs_;
    }
  }

  // Closes a port whose buffers have been handed back, under its owner: the handle goes, the
  // device is closed and free to open again, and the close callback is made. Returns with
  // `lock` held.
  template <typename P>
  void Unplug(std::unique_lock<std::mutex>& lock, P& port, std::uint16_t closeMessage) {
    constexpr bool kInput = std::is_same_v<P, InPort>;
    // From here Deliver, OnInput and OnSent turn away, and with the handle erased new calls get
    // MMSYSERR_INVALHANDLE. What remains is to wait for callbacks already running on other
    // threads.
    port.open = false;
    PortsOf<P>().erase(port.handle);
    if (callbackDepth == 0) delivered_.wait(lock, [&] { return port.delivering == 0; });
    lock.unlock();
    if constexpr (kInput) {
      port.device->CloseInput();
    } else {
      port.device->CloseOutput();
    }
    // The device leaves the open set after it has been closed, so another thread cannot open it
    // while the close is in progress.
    lock.lock();
    (kInput ? openInputs_ : openOutputs_).erase(port.device.get());
    lock.unlock();
    // Called directly, since Deliver would skip a closed port. The device is already free, so the
    // callback may open it again.
    if (port.callback != nullptr) {
      ++callbackDepth;
      port.callback(port.handle, closeMessage, port.instance, 0, 0);
      --callbackDepth;
    }
    lock.lock();
  }

  // Needs mutex_ held. Returning a shared_ptr lets the caller go on using the port after
  // unlocking, even if another thread closes it.
  template <typename P>
  std::shared_ptr<P> FindLocked(std::uint16_t handle) {
    auto& ports = PortsOf<P>();
    auto it = ports.find(handle);
    return it == ports.end() ? nullptr : it->second;
  }

  // Handles count up and skip 0 and those in use, so a stale handle stays invalid for long.
  std::uint16_t NewHandleLocked() {
    do {
      // Inputs and outputs share one number range, so an output handle given to an input function
      // is not found. After 0xFFFF the counter wraps to 0, which is skipped, and goes on at 1.
      ++lastHandle_;
    } while (lastHandle_ == 0 || inputs_.count(lastHandle_) || outputs_.count(lastHandle_));
    return lastHandle_;
  }

  static void MarkSent(FarPtr hdr, std::vector<PendingCall>& calls) {
    try {
      SetFlags(hdr, (Flags(hdr) & ~MHDR_INQUEUE) | MHDR_DONE);
    } catch (const BadPointer&) {
      return;  // freed while the device held it: there is no one to hand it to
    }
    calls.push_back(PendingCall{MOM_DONE, hdr.SegPtr(), 0});
  }

  std::vector<PendingCall> Calls(const InPort& port, const std::vector<MidiInputEvent>& events) {
    std::vector<PendingCall> calls;
    if (events.empty()) return calls;
    // Unsigned arithmetic survives a wrap of the tick count: a start at 0xFFFFFFF0 and a time of
    // 0x10 give 0x20, or 32 ms.
    const std::uint32_t time = GetTickCount() - port.startTick;
    for (const MidiInputEvent& e : events) calls.push_back(PendingCall{e.message, e.param1, time});
    return calls;
  }

  void OnSent(const std::weak_ptr<OutPort>& weak, std::uint64_t token) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<OutPort> port = weak.lock();
    if (!port || !port->open) return;
    for (auto it = port->inFlight.begin(); it != port->inFlight.end(); ++it) {
      if (it->token != token) continue;
      const FarPtr hdr = it->header;
      // Erased before Deliver drops the lock, so a reset or close made from the callback no longer
      // sees this message. The iterator is dead after this, hence the return below.
      port->inFlight.erase(it);
      std::vector<PendingCall> calls;
      MarkSent(hdr, calls);
      Deliver(lock, *port, calls);
      return;
    }
  }

  void OnInput(const std::weak_ptr<InPort>& weak, std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<InPort> port = weak.lock();
    if (!port) return;
    // Each callback is made as its byte arrives, so a buffer queued from a callback takes
    // the bytes that follow.
    std::vector<MidiInputEvent> events;
    if (port->open) traffic_.bytesIn += bytes.size();
    for (std::uint8_t b : bytes) {
      // Tested for each byte, because the callback for an earlier byte may have stopped or closed
      // the port; the rest of the span is then dropped.
      if (!port->open || !port->started) return;
      port->assembler.Feed({&b, 1}, events);
      if (events.empty()) continue;
      for (const MidiInputEvent& e : events) {
        // Counted here alone, so buffers handed back by a stop, a reset or a disconnect are not in
        // the total.
        if (e.message == MIM_LONGDATA || e.message == MIM_LONGERROR) ++traffic_.sysexIn;
      }
      Deliver(lock, *port, Calls(*port, events));
      events.clear();
    }
  }

  // What the port's buffer now taking input has room for, while the port takes input.
  std::size_t SysexRoom(const std::weak_ptr<InPort>& weak) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<InPort> port = weak.lock();
    return port && port->open && port->started ? port->assembler.SysexRoom() : 0;
  }

  // Calls the port's callback for each call with the lock released, then wakes the waiter.
  void Deliver(std::unique_lock<std::mutex>& lock, Port& port,
               const std::vector<PendingCall>& calls) {
    if (calls.empty()) return;
    for (const PendingCall& c : calls) {
      // Checked again on each round because the lock was released during the last callback, which
      // may have closed the port; the remaining calls are then discarded.
      if (!port.open) break;
      if (port.callback == nullptr) continue;
      // Raised before unlocking, so a close on another thread sees the callback and waits for it
      // in Unplug.
      ++port.delivering;
      const MidiCallback callback = port.callback;
      const std::uint16_t handle = port.handle;
      const std::uint32_t instance = port.instance;
      lock.unlock();
      ++callbackDepth;
      callback(handle, c.message, instance, c.param1, c.param2);
      --callbackDepth;
      lock.lock();
      --port.delivering;
      // One condition variable serves every port, so all waiters are woken and each tests its own
      // port's count.
      delivered_.notify_all();
    }
    lock.unlock();
    // Reached even when the port has no callback, so a thread that polls the header flags in
    // SleepUntilEvent wakes as well.
    NotifyEvent();
    lock.lock();
  }

  // Guards the maps, the sets, the counters and the changing state of the ports, assemblers
  // included.
  std::mutex mutex_;
  std::condition_variable delivered_;
  std::map<std::uint16_t, std::shared_ptr<InPort>> inputs_;
  std::map<std::uint16_t, std::shared_ptr<OutPort>> outputs_;
  // Holds devices from the moment an open begins, so it can contain one that has no entry in the
  // handle maps yet.
  std::set<MidiDevice*> openInputs_;
  std::set<MidiDevice*> openOutputs_;
  // The first handle given out is therefore 0x10.
  std::uint16_t lastHandle_ = 0x0F;
  MidiTraffic traffic_;
};

MidiSystem& System() {
  static MidiSystem system;
  return system;
}

}  // namespace

const char* MmResultName(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR: return "MMSYSERR_NOERROR";
    case MMSYSERR_ERROR: return "MMSYSERR_ERROR";
    case MMSYSERR_BADDEVICEID: return "MMSYSERR_BADDEVICEID";
    case MMSYSERR_ALLOCATED: return "MMSYSERR_ALLOCATED";
    case MMSYSERR_INVALHANDLE: return "MMSYSERR_INVALHANDLE";
    case MMSYSERR_NODRIVER: return "MMSYSERR_NODRIVER";
    case MMSYSERR_NOMEM: return "MMSYSERR_NOMEM";
    case MMSYSERR_INVALFLAG: return "MMSYSERR_INVALFLAG";
    case MMSYSERR_INVALPARAM: return "MMSYSERR_INVALPARAM";
    case MIDIERR_UNPREPARED: return "MIDIERR_UNPREPARED";
    case MIDIERR_STILLPLAYING: return "MIDIERR_STILLPLAYING";
    case MIDIERR_NOTREADY: return "MIDIERR_NOTREADY";
    default: break;
  }
  // The returned pointer stays valid until the same thread asks for another unlisted code; listed
  // names are literals and last.
  thread_local std::string other;
  other = "MMRESULT " + std::to_string(code);
  return other.c_str();
}

MMRESULT midiOutOpen(HMIDIOUT* out, std::uint16_t deviceId, MidiCallback cb,
                     std::uint32_t instance, std::uint32_t flags) {
  // An unknown number yields a null device, which Open reports as MMSYSERR_BADDEVICEID after it
  // has checked the flags and the callback.
  return System().Open<OutPort>(out, MidiOutputDevice(deviceId), cb, instance, flags, MOM_OPEN);
}
MMRESULT midiInOpen(HMIDIIN* in, std::uint16_t deviceId, MidiCallback cb, std::uint32_t instance,
                    std::uint32_t flags) {
  return System().Open<InPort>(in, MidiInputDevice(deviceId), cb, instance, flags, MIM_OPEN);
}
MMRESULT midiOutClose(HMIDIOUT out) { return System().Close<OutPort>(out, MOM_CLOSE); }
MMRESULT midiInClose(HMIDIIN in) { return System().Close<InPort>(in, MIM_CLOSE); }

MMRESULT midiOutPrepareHeader(HMIDIOUT out, FarPtr hdr, std::uint16_t size) {
  return System().Prepare<OutPort>(out, hdr, size);
}
MMRESULT midiOutUnprepareHeader(HMIDIOUT out, FarPtr hdr, std::uint16_t size) {
  return System().Unprepare<OutPort>(out, hdr, size);
}
MMRESULT midiOutLongMsg(HMIDIOUT out, FarPtr hdr, std::uint16_t size) {
  return System().LongMsg(out, hdr, size);
}
MMRESULT midiOutReset(HMIDIOUT out) { return System().OutReset(out); }

MMRESULT midiInPrepareHeader(HMIDIIN in, FarPtr hdr, std::uint16_t size) {
  return System().Prepare<InPort>(in, hdr, size);
}
MMRESULT midiInUnprepareHeader(HMIDIIN in, FarPtr hdr, std::uint16_t size) {
  return System().Unprepare<InPort>(in, hdr, size);
}
MMRESULT midiInAddBuffer(HMIDIIN in, FarPtr hdr, std::uint16_t size) {
  return System().AddBuffer(in, hdr, size);
}
MMRESULT midiInStart(HMIDIIN in) { return System().Start(in); }
MMRESULT midiInStop(HMIDIIN in) { return System().StopOrReset(in, false); }
MMRESULT midiInReset(HMIDIIN in) { return System().StopOrReset(in, true); }

int OpenMidiHandles() { return System().OpenHandles(); }

MidiTraffic GetMidiTraffic() { return System().Traffic(); }
int DisconnectMidiDevices(std::uint16_t inputDevice, std::uint16_t outputDevice) {
  // A number with no device gives a null pointer, and Disconnect leaves that side alone.
  return System().Disconnect(MidiInputDevice(inputDevice), MidiOutputDevice(outputDevice));
}

}  // namespace platform
