// A trace of the cable: every MIDI message that a device sends and receives, one line each,
// with its time in milliseconds from when the trace was turned on, its direction and its
// bytes in hex. Long messages are shortened in the middle; the byte count is always given:
//
//      12.4 ms  out  F0 44 02 00 70 11 02 F7  (8 bytes)
//     118.0 ms  in   F0 44 02 00 70 72 00 06 05 0E 00 00 ... 03 0A 00 08 0F 04 F7  (136 bytes)
//
// Input is cut into messages as MIDI defines them (SysEx from F0 to F7, channel messages by
// their length, real-time bytes on their own), whatever pieces the device delivers; a SysEx
// cut short by a status byte, and a message still open when the device closes, is shown as
// "(incomplete)". Times come from the
// platform's clock, so a trace on the simulated clock is exactly repeatable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backends/midi_device.h"

namespace platform {

// Receives each line of the trace, without its newline; called from any thread, one line at
// a time.
using MidiTraceSink = std::function<void(const std::string& line)>;

// Devices registered in the device table from now on are traced to `sink` (nothing: no
// trace for later ones). The time counts from this call.
void TraceMidiDevices(MidiTraceSink sink);

// `device` with every message in and out told to `sink`, times counted from `start`
// (microseconds of the platform's clock).
std::shared_ptr<MidiDevice> TracedMidiDevice(std::shared_ptr<MidiDevice> device, MidiTraceSink sink,
                                             std::uint64_t startMicroseconds);

// Hands back the device that the device table should register: `device` itself, or `device`
// traced when TraceMidiDevices is in force.
std::shared_ptr<MidiDevice> TracedIfAsked(std::shared_ptr<MidiDevice> device);

// Cuts a byte stream into MIDI messages.
class MidiMessageSplitter {
 public:
  struct Message {
    std::vector<std::uint8_t> bytes;
    bool incomplete = false;  // a SysEx that a status byte cut short
    bool operator==(const Message&) const = default;
  };
  // The messages that these bytes complete or cut short, in order.
  std::vector<Message> Feed(std::span<const std::uint8_t> bytes);
  // What is left of a message not yet complete (empty if none), and starts afresh.
  std::vector<std::uint8_t> Flush();

 private:
  std::vector<std::uint8_t> current_;
  std::size_t expected_ = 0;  // the length of the channel or common message under way; 0: open-ended
  bool inSysex_ = false;
};

// One line of the trace.
std::string MidiTraceLine(std::uint64_t elapsedMicroseconds, bool out, std::span<const std::uint8_t> message,
                          bool incomplete = false);

}  // namespace platform
