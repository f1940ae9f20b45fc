// The bytes that a backend's reading thread has read from a byte-stream device and not yet
// handed to the MIDI input side. A SysEx goes over whole, when its end byte comes; anything
// else goes at once with the bytes before it: a real-time byte, a short message's bytes, a
// status byte that cuts a SysEx short. So the input side, and the driver waiting on it, wakes
// once a message, not once a read (on a paced cable a read brings a byte or a few). A SysEx
// also goes as soon as it fills the buffer that takes it (the room the caller gives, such as
// a 6-byte buffer for a 7-byte reply, which is handed back full), or kLimit bytes are held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class MidiInputBatch {
 public:
  static constexpr std::size_t kLimit = 4096;

  // Adds bytes read; true when the bytes held are to be handed over now. `sysexRoom`: how many
  // SysEx bytes the buffer that takes the SysEx under way still holds (0: not known).
  bool Add(std::span<const std::uint8_t> bytes, std::size_t sysexRoom = 0);
  // Takes the bytes held (what follows still knows whether a SysEx is under way).
  std::vector<std::uint8_t> Take();
  // Drops the bytes held and forgets any SysEx under way (the input was closed or reopened).
  void Reset();
  bool Empty() const { return held_.empty(); }

 private:
  std::vector<std::uint8_t> held_;
  bool inSysex_ = false;
  std::size_t sysexHeld_ = 0;  // the bytes held of the SysEx under way, its F0 among them
};

}  // namespace platform
