// The bytes that a backend's reading thread has read from a byte-stream device and not yet
// handed to the MIDI input side. A SysEx goes over whole, when its end byte comes (or when
// kLimit bytes are held); anything else goes at once with the bytes before it: a real-time
// byte, a short message's bytes, a status byte that cuts a SysEx short. So the input side,
// and the driver waiting on it, wakes once a message, not once a read (on a paced cable a
// read brings a byte or a few).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class MidiInputBatch {
 public:
  static constexpr std::size_t kLimit = 4096;

  // Adds bytes read; true when the bytes held are to be handed over now.
  bool Add(std::span<const std::uint8_t> bytes);
  // Takes the bytes held (what follows still knows whether a SysEx is under way).
  std::vector<std::uint8_t> Take();
  // Drops the bytes held and forgets any SysEx under way (the input was closed or reopened).
  void Reset();
  bool Empty() const { return held_.empty(); }
  // While a SysEx is under way: how many of its bytes are still to come if it is as long as
  // the last whole one that began with the same kHeadLength bytes (its maker, device and
  // command); 0 when none did, or it is already as long. Messages of one kind are of one
  // length, so a reader may leave that many bytes to collect.
  std::size_t SysexBytesExpected() const;
  bool InSysex() const { return inSysex_; }

  static constexpr std::size_t kHeadLength = 6;

 private:
  void Count(std::uint8_t sysexByte);
  void Remember(std::size_t length);

  struct Kind {
    std::array<std::uint8_t, kHeadLength> head{};
    std::size_t length = 0;  // F0 to F7
  };
  static constexpr std::size_t kKindsKept = 8;

  std::vector<std::uint8_t> held_;
  bool inSysex_ = false;
  std::size_t sysexSoFar_ = 0;  // the bytes of the SysEx under way, its F0 among them
  std::array<std::uint8_t, kHeadLength> head_{};  // its first bytes
  std::array<Kind, kKindsKept> kinds_{};          // the lengths seen, the oldest replaced first
  std::size_t nextKind_ = 0;
};

}  // namespace platform
