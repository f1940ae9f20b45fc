#include "platform/midi_input.h"

#include <algorithm>

#include "platform/mmsystem.h"

namespace platform {
namespace {

// MIDI byte classes.
//   00-7F  data            80-EF  channel status (running status applies)
//   F0     SysEx start     F1-F6  system common    F7  SysEx end    F8-FF  real time
constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;

bool IsStatus(std::uint8_t b) { return (b & 0x80) != 0; }

std::uint32_t Pack(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  return std::uint32_t{status} | (std::uint32_t{d1} << 8) | (std::uint32_t{d2} << 16);
}

}  // namespace

int DataBytesOf(std::uint8_t status) {
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      break;
    default:
      return 2;
  }
  switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 1;
    case 0xF2:  // song position
      return 2;
    case 0xF6:  // tune request
      return 0;
    default:  // F4, F5 undefined
      return -1;
  }
}

void MidiInputAssembler::AddBuffer(FarPtr header) {
  queue_.push_back(Buffer{header, ReadFarPtr(header, midihdr::kData),
                          ReadU32(header, midihdr::kBufferLength), 0});
  WriteU32(header, midihdr::kBytesRecorded, 0);
}

bool MidiInputAssembler::Holds(FarPtr header) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const Buffer& b) { return b.header == header; });
}

void MidiInputAssembler::Feed(std::span<const std::uint8_t> bytes,
                              std::vector<MidiInputEvent>& events) {
  for (std::uint8_t b : bytes) FeedByte(b, events);
}

void MidiInputAssembler::FeedByte(std::uint8_t b, std::vector<MidiInputEvent>& events) {
  if (b >= kFirstRealTime) {  // passes through anything, stored nowhere
    events.push_back(MidiInputEvent{MIM_DATA, b});
    return;
  }
  if (inSysex_) {
    if (!IsStatus(b)) {
      StoreSysexByte(b, events);
      return;
    }
    if (b == kSysexEnd) {
      StoreSysexByte(b, events);
      EndSysex(MIM_LONGDATA, events);
      return;
    }
    EndSysex(MIM_LONGERROR, events);  // a status byte cuts the SysEx short
  }
  if (b == kSysexStart) {
    EndMessages();
    inSysex_ = true;
    StoreSysexByte(b, events);
    return;
  }
  if (IsStatus(b)) {
    StartShortMessage(b, events);
    return;
  }
  if (dataNeeded_ <= 0) return;  // a data byte with no status in force
  data_[dataHeld_++] = b;
  if (dataHeld_ < dataNeeded_) return;
  events.push_back(MidiInputEvent{MIM_DATA, Pack(status_, data_[0], data_[1])});
  dataHeld_ = 0;
  data_[0] = data_[1] = 0;
  if (status_ >= 0xF0) {  // system common messages set no running status
    status_ = 0;
    dataNeeded_ = 0;
  }
}

void MidiInputAssembler::StartShortMessage(std::uint8_t status,
                                           std::vector<MidiInputEvent>& events) {
  EndMessages();
  const int needed = DataBytesOf(status);
  if (status == kSysexEnd || needed < 0) return;  // stray end or undefined status: dropped
  if (needed == 0) {
    events.push_back(MidiInputEvent{MIM_DATA, status});
    return;
  }
  status_ = status;
  dataNeeded_ = needed;
}

void MidiInputAssembler::EndMessages() {
  inSysex_ = false;
  status_ = 0;
  dataNeeded_ = 0;
  dataHeld_ = 0;
  data_[0] = data_[1] = 0;
}

void MidiInputAssembler::StoreSysexByte(std::uint8_t b, std::vector<MidiInputEvent>& events) {
  if (queue_.empty()) return;  // no buffer: the byte is lost
  Buffer& front = queue_.front();
  try {
    WriteU8(front.data, front.recorded, b);
  } catch (const BadPointer&) {
    queue_.pop_front();  // freed while queued: the buffer is gone, and so is the byte
    return;
  }
  ++front.recorded;
  if (front.recorded >= front.length) HandBack(MIM_LONGDATA, events);
}

void MidiInputAssembler::EndSysex(std::uint16_t message, std::vector<MidiInputEvent>& events) {
  inSysex_ = false;
  if (!queue_.empty() && queue_.front().recorded > 0) HandBack(message, events);
}

void MidiInputAssembler::HandBack(std::uint16_t message, std::vector<MidiInputEvent>& events) {
  Buffer b = queue_.front();
  queue_.pop_front();
  try {
    WriteU32(b.header, midihdr::kBytesRecorded, b.recorded);
    const std::uint32_t flags = ReadU32(b.header, midihdr::kFlags);
    WriteU32(b.header, midihdr::kFlags, (flags & ~MHDR_INQUEUE) | MHDR_DONE);
  } catch (const BadPointer&) {
    return;  // the header was freed while queued: there is no one to hand it to
  }
  events.push_back(MidiInputEvent{message, b.header.SegPtr()});
}

void MidiInputAssembler::Stop(std::vector<MidiInputEvent>& events) {
  if (!queue_.empty() && queue_.front().recorded > 0) HandBack(MIM_LONGDATA, events);
  EndMessages();
}

void MidiInputAssembler::Reset(std::vector<MidiInputEvent>& events) {
  while (!queue_.empty()) HandBack(MIM_LONGDATA, events);
  EndMessages();
}

}  // namespace platform
