// The input side of a MIDI input handle: turns the device's byte stream into SysEx buffers
// and short messages, by the rules listed in mmsystem.h. It owns the queue of buffers that
// midiInAddBuffer gave it and writes into them through memory.h; what the handle must call
// back comes out as a list of events, so the caller can call back after dropping its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/memory.h"

namespace platform {

// How many data bytes follow a status byte other than SysEx and real-time (80-F6): 0 to 2,
// or -1 for one that MIDI leaves undefined (F4, F5).
int DataBytesOf(std::uint8_t status);

struct MidiInputEvent {
  std::uint16_t message;  // MIM_DATA, MIM_LONGDATA, MIM_LONGERROR
  std::uint32_t param1;   // MIM_DATA: the packed message; otherwise the header's SegPtr
};

class MidiInputAssembler {
 public:
  // Queues a prepared header; its lpData and dwBufferLength are read once, here. The caller
  // has checked them and set MHDR_INQUEUE.
  void AddBuffer(FarPtr header);
  bool Holds(FarPtr header) const;
  bool HasBuffers() const { return queue_.empty() == false; }
  std::size_t QueuedBuffers() const { return queue_.size(); }
  // The SysEx bytes that the buffer now taking input holds before it is full (and is handed
  // back); 0 when no buffer is queued.
  std::size_t SysexRoom() const { return queue_.empty() ? 0 : queue_.front().length - queue_.front().recorded; }

  void Feed(std::span<const std::uint8_t> bytes, std::vector<MidiInputEvent>& events);
  // midiInStop: hands back the buffer being filled if it holds bytes; ends any message.
  void Stop(std::vector<MidiInputEvent>& events);
  // midiInReset: hands back every queued buffer.
  void Reset(std::vector<MidiInputEvent>& events);

 private:
  struct Buffer {
    FarPtr header;
    FarPtr data;
    std::uint32_t length;
    std::uint32_t recorded;
  };

  void FeedByte(std::uint8_t b, std::vector<MidiInputEvent>& events);
  void StoreSysexByte(std::uint8_t b, std::vector<MidiInputEvent>& events);
  // Hands back the front buffer if it holds bytes of the message being assembled.
  void EndSysex(std::uint16_t message, std::vector<MidiInputEvent>& events);
  void HandBack(std::uint16_t message, std::vector<MidiInputEvent>& events);
  void StartShortMessage(std::uint8_t status, std::vector<MidiInputEvent>& events);
  void EndMessages();

  std::deque<Buffer> queue_;
  bool inSysex_ = false;
  // Short message assembly: the status in force (kept for running status on channel
  // messages), the data bytes it takes and those collected so far.
  std::uint8_t status_ = 0;
  int dataNeeded_ = 0;
  int dataHeld_ = 0;
  std::uint8_t data_[2] = {0, 0};
};

}  // namespace platform
