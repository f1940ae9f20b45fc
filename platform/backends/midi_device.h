// The interface between mmsystem and a MIDI backend: a byte-stream device with an output
// side and an input side. mmsystem keeps the handles, headers and SysEx buffers; a device
// only moves bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mmsystem.h"

namespace platform {

// Receives bytes from a device's input, in arrival order, on the device's delivery thread;
// and, for a device that holds a SysEx back until its end, says how many more SysEx bytes the
// buffer now taking input holds before it is full (it is then handed back without waiting for
// the end, so the device hands those bytes over as soon as they have come).
class MidiBytesSink {
 public:
  using Bytes = std::span<const std::uint8_t>;

  MidiBytesSink() = default;
  MidiBytesSink(std::nullptr_t) {}
  template <typename Deliver, typename = std::enable_if_t<std::is_invocable_v<Deliver&, Bytes> &&
                                                          !std::is_same_v<std::decay_t<Deliver>, MidiBytesSink>>>
  MidiBytesSink(Deliver deliver) : deliver_(std::move(deliver)) {}
  MidiBytesSink(std::function<void(Bytes)> deliver, std::function<std::size_t()> sysexRoom)
      : deliver_(std::move(deliver)), sysexRoom_(std::move(sysexRoom)) {}

  void operator()(Bytes bytes) const { deliver_(bytes); }
  explicit operator bool() const { return static_cast<bool>(deliver_); }
  // 0 when no buffer waits or the receiver does not say.
  std::size_t SysexRoom() const { return sysexRoom_ ? sysexRoom_() : 0; }

 private:
  std::function<void(Bytes)> deliver_;
  std::function<std::size_t()> sysexRoom_;
};

class MidiDevice {
 public:
  virtual ~MidiDevice() = default;

  // Where the device goes, for listings: "loopback, 31250 baud", "rawmidi /dev/midi1".
  virtual std::string Describe() const = 0;
  virtual bool HasInput() const = 0;
  virtual bool HasOutput() const = 0;
  // Why the last open failed ("cannot open /dev/midi1: Permission denied"), or why the open
  // port loses what it carries ("cannot write to /dev/midi1: No such device"), else empty.
  virtual std::string LastError() const { return {}; }
  // Why the stack behind the device's ports went away with them ("the JACK server went
  // away"), so that nothing reaches them any more; else empty.
  virtual std::string StackGone() const { return {}; }

  // Returns MMSYSERR_NOERROR, or the code of the failure (LastError() says more).
  virtual MMRESULT OpenOutput() = 0;
  virtual void CloseOutput() = 0;
  // Sends bytes after those already given. sent() is called once the last of them has left
  // the device: before Write returns when the device takes them at once, later (on another
  // thread, or inside a wait on the simulated clock) when it paces the wire. sent() is not
  // called for a write cut off by ResetOutput.
  virtual void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) = 0;
  // Drops every byte not yet sent.
  virtual void ResetOutput() = 0;

  // Returns MMSYSERR_NOERROR, or the code of the failure. The sink may be called from the
  // moment this returns; it must stay callable after CloseInput (mmsystem ignores late bytes).
  virtual MMRESULT OpenInput(MidiBytesSink sink) = 0;
  virtual void CloseInput() = 0;
};

}  // namespace platform
