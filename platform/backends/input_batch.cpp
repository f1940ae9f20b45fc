#include "platform/backends/input_batch.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstStatus = 0x80;
constexpr std::uint8_t kFirstRealTime = 0xF8;

}  // namespace

bool MidiInputBatch::Add(std::span<const std::uint8_t> bytes) {
  bool now = false;
  for (std::uint8_t b : bytes) {
    if (b == kSysexStart) {
      // (a SysEx cut short by this one goes now, and this one waits for its end)
      now = now || inSysex_;
      inSysex_ = true;
      sysexSoFar_ = 0;
      Count(b);
    } else if (inSysex_ && b < kFirstStatus) {
      // a SysEx data byte: held
      Count(b);
    } else {
      // real time, a SysEx's end, any other status, or a data byte of a short message
      now = true;
      if (b == kSysexEnd && inSysex_ && sysexSoFar_ >= kHeadLength) Remember(sysexSoFar_ + 1);
      if (b == kSysexEnd || (b >= kFirstStatus && b < kFirstRealTime)) inSysex_ = false;
    }
  }
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  return now || held_.size() >= kLimit;
}

std::vector<std::uint8_t> MidiInputBatch::Take() { return std::exchange(held_, {}); }

void MidiInputBatch::Reset() {
  held_.clear();
  inSysex_ = false;
  sysexSoFar_ = 0;
  kinds_ = {};
  nextKind_ = 0;
}

void MidiInputBatch::Count(std::uint8_t b) {
  if (sysexSoFar_ < kHeadLength) head_[sysexSoFar_] = b;
  ++sysexSoFar_;
}

void MidiInputBatch::Remember(std::size_t length) {
  auto kind = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.length != 0 && k.head == head_; });
  if (kind == kinds_.end()) {
    kind = kinds_.begin() + static_cast<std::ptrdiff_t>(nextKind_);
    nextKind_ = (nextKind_ + 1) % kKindsKept;
  }
  *kind = Kind{head_, length};
}

std::size_t MidiInputBatch::SysexBytesExpected() const {
  if (!inSysex_ || sysexSoFar_ < kHeadLength) return 0;
  for (const Kind& k : kinds_) {
    if (k.length != 0 && k.head == head_) return k.length > sysexSoFar_ ? k.length - sysexSoFar_ : 0;
  }
  return 0;
}

}  // namespace platform
