// The loopback backend: an in-process MIDI cable from the driver's ports to a peer object at
// the other end (the virtual FZ-1, or a test's fake). Each direction is its own wire, as on
// a real cable. A paced wire carries 10 bits a byte at the given baud rate (320 us a byte at
// 31 250 baud) and queues bytes behind those still on it; an unpaced wire (baud 0) delivers
// bytes at the moment they are due.
//
// On the simulated clock every delivery happens inside SleepUntilEvent (clock.h) on the
// waiting thread, in a repeatable order. On the real clock the scheduler thread of clock.h
// delivers bytes and runs the peer and the driver's callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backends/device_table.h"

namespace platform {

inline constexpr std::uint32_t kMidiBaud = 31'250;
inline constexpr std::uint32_t kMidiBitsPerByte = 10;  // start bit, 8 data bits, stop bit
inline constexpr std::uint64_t kMidiMicrosecondsPerByte = 320;

// The microseconds that one byte takes on a wire of this baud rate (0 for unpaced).
constexpr std::uint64_t MicrosecondsPerByte(std::uint32_t baud) {
  return baud == 0 ? 0 : (std::uint64_t{kMidiBitsPerByte} * 1'000'000 + baud - 1) / baud;
}

class LoopbackLink {
 public:
  virtual ~LoopbackLink() = default;
  // Puts bytes on the wire to the driver, starting delayMs after now (the peer's processing
  // time); a paced cable then takes 320 us a byte (10 bits at 31 250 baud). Bytes reach the
  // driver's input only while it is open; safe from any thread.
  virtual void SendToDriver(std::vector<std::uint8_t> bytes, std::uint32_t delayMs) = 0;
};

class LoopbackPeer {
 public:
  virtual ~LoopbackPeer() = default;
  // Bytes from the driver's output as they come off the wire at the peer's end (on a paced
  // wire one call per byte, or a few when a delivery ran late on the real clock).
  virtual void OnBytesFromDriver(std::span<const std::uint8_t> bytes, LoopbackLink& link) = 0;
};

// Registers a loopback device with this peer at the far end; baud 0 (unpaced) or a baud rate
// such as kMidiBaud. Both sides are present.
MidiDeviceIds RegisterLoopbackDevice(std::shared_ptr<LoopbackPeer> peer, std::uint32_t baud,
                                     std::string name = "loopback");

}  // namespace platform
