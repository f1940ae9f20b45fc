#include "platform/backends/input_batch.h"

#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstStatus = 0x80;
constexpr std::uint8_t kFirstRealTime = 0xF8;

}  // namespace

bool MidiInputBatch::Add(std::span<const std::uint8_t> bytes, std::size_t sysexRoom) {
  bool now = false;
  for (std::uint8_t b : bytes) {
    if (b == kSysexStart) {
      // (a SysEx cut short by this one goes now, and this one waits for its end)
      now = now || inSysex_;
      inSysex_ = true;
      sysexHeld_ = 1;
    } else if (inSysex_ && b < kFirstStatus) {
      // a SysEx data byte: held, unless it fills the buffer
      ++sysexHeld_;
    } else {
      // real time, a SysEx's end, any other status, or a data byte of a short message
      now = true;
      if (b == kSysexEnd || (b >= kFirstStatus && b < kFirstRealTime)) inSysex_ = false;
    }
    if (inSysex_ && sysexRoom != 0 && sysexHeld_ >= sysexRoom) now = true;
  }
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  return now || held_.size() >= kLimit;
}

std::vector<std::uint8_t> MidiInputBatch::Take() {
  sysexHeld_ = 0;
  return std::exchange(held_, {});
}

void MidiInputBatch::Reset() {
  held_.clear();
  inSysex_ = false;
  sysexHeld_ = 0;
}

}  // namespace platform
