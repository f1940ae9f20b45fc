/*
 * Wraps a MIDI device so that its traffic passes through unchanged while a copy is cut into
 * messages and formatted as text lines for a sink. Settings shared across the process, guarded by
 * a mutex, decide whether a device gets the wrapper at all. Each direction keeps its own splitter
 * and lock, so a message spread over several calls still comes out as one line. Closing a side
 * reports whatever its splitter still holds.
 */
#include "platform/backends/midi_trace.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/midi_input.h"

namespace platform {
namespace {

// A message longer than this shows its first kHeadBytes and last kTailBytes.
constexpr std::size_t kShortenAbove = 24;
constexpr std::size_t kHeadBytes = 12;
constexpr std::size_t kTailBytes = 7;

struct TraceSettings {
  std::mutex mutex;
  MidiTraceSink sink;
  std::uint64_t start = 0;
};

TraceSettings& Settings() {
  static TraceSettings settings;
  return settings;
}

class TracedDevice : public MidiDevice {
 public:
  TracedDevice(std::shared_ptr<MidiDevice> inner, MidiTraceSink sink, std::uint64_t start)
      : sink_(std::move(sink)), start_(start), inner_(std::move(inner)) {}

  std::string Describe() const override { return inner_->Describe(); }
  bool HasInput() const override { return inner_->HasInput(); }
  bool HasOutput() const override { return inner_->HasOutput(); }
  std::string LastError() const override { return inner_->LastError(); }

  MMRESULT OpenOutput() override { return inner_->OpenOutput(); }
  void CloseOutput() override {
    // The device closes first and outside the direction's lock; the splitter is emptied only once
    // the device is done.
    inner_->CloseOutput();
    Flush(out_, true);
  }
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    // Traced before the call below moves the bytes away, so a line tells what was handed over, not
    // what the device managed to send.
    Trace(out_, true, bytes);
    inner_->Write(std::move(bytes), std::move(sent));
  }
  void ResetOutput() override { inner_->ResetOutput(); }

  MMRESULT OpenInput(MidiBytesSink sink) override {
    // The wrapper must pass on SysexRoom() too: a device may ask it to decide when bytes go over.
    // The callback holds `this`, so the device must not deliver once the wrapper is gone.
    return inner_->OpenInput(MidiBytesSink(
        [this, sink](std::span<const std::uint8_t> bytes) {
          Trace(in_, false, bytes);
          sink(bytes);
        },
        [sink] { return sink.SysexRoom(); }));
  }
  void CloseInput() override {
    // Closing may still deliver held bytes through the callback above, which takes the lock in
    // Trace; flushing earlier would miss them.
    inner_->CloseInput();
    Flush(in_, false);
  }

 private:
  struct Direction {
    std::mutex mutex;
    MidiMessageSplitter splitter;
  };

  void Trace(Direction& d, bool out, std::span<const std::uint8_t> bytes) {
    // Held while the sink runs, so a sink must not write to this same device: that would take the
    // mutex twice.
    std::lock_guard lock(d.mutex);
    const std::uint64_t now = NowMicroseconds() - start_;
    for (const MidiMessageSplitter::Message& m : d.splitter.Feed(bytes)) sink_(MidiTraceLine(now, out, m.bytes, m.incomplete));
  }

  void Flush(Direction& d, bool out) {
    std::lock_guard lock(d.mutex);
    const std::vector<std::uint8_t> rest = d.splitter.Flush();
    if (!rest.empty()) sink_(MidiTraceLine(NowMicroseconds() - start_, out, rest, true));
  }

  const MidiTraceSink sink_;
  const std::uint64_t start_;
  Direction out_;
  Direction in_;
  const std::shared_ptr<MidiDevice> inner_;  // goes first, so it can deliver until it has gone
};

}  // namespace

void TraceMidiDevices(MidiTraceSink sink) {
  TraceSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(sink);
  s.start = NowMicroseconds();
}

std::shared_ptr<MidiDevice> TracedMidiDevice(std::shared_ptr<MidiDevice> device, MidiTraceSink sink,
                                             std::uint64_t startMicroseconds) {
  return std::make_shared<TracedDevice>(std::move(device), std::move(sink), startMicroseconds);
}

std::shared_ptr<MidiDevice> TracedIfAsked(std::shared_ptr<MidiDevice> device) {
  TraceSettings& s = Settings();
  std::lock_guard lock(s.mutex);
  // The sink and start time are copied into the wrapper, so a later TraceMidiDevices call leaves
  // devices already wrapped as they are.
  if (!s.sink || !device) return device;
  return TracedMidiDevice(std::move(device), s.sink, s.start);
}

std::vector<MidiMessageSplitter::Message> MidiMessageSplitter::Feed(std::span<const std::uint8_t> bytes) {
  std::vector<Message> done;
  // `cut`: what is under way ends before its end (a SysEx's F7)
  auto finish = [&](bool cut = false) {
    // Only a SysEx can be marked incomplete here; stray bytes or a short channel message end
    // unmarked.
    if (!current_.empty()) done.push_back({std::move(current_), cut && inSysex_});
    current_.clear();
    expected_ = 0;
    inSysex_ = false;
  };
  for (std::uint8_t b : bytes) {
    if (b >= 0xF8) {  // real-time: a message of its own, even inside a SysEx
      // current_ stays untouched: F0 44 F8 02 F7 gives F8 first, then F0 44 02 F7.
      done.push_back({{b}});
    } else if (b == 0xF0) {
      finish(true);
      current_ = {b};
      inSysex_ = true;
    } else if (b == 0xF7) {
      // An F7 outside a SysEx ends what was open and becomes a message of one byte.
      if (!inSysex_) finish();
      current_.push_back(b);
      finish();
    } else if (b & 0x80) {  // a status byte ends whatever was under way
      finish(true);
      current_ = {b};
      // Status byte included: two data bytes make 3. A negative count is taken as none, so the
      // status byte stands alone.
      expected_ = static_cast<std::size_t>(std::max(DataBytesOf(b), 0)) + 1;
      if (expected_ == 1) finish();
    } else {
      current_.push_back(b);  // data of the message under way, or stray bytes kept together
      // After a complete message expected_ is 0, so further data bytes without a status gather
      // until the next status byte or Flush().
      if (!inSysex_ && expected_ != 0 && current_.size() == expected_) finish();
    }
  }
  return done;
}

std::vector<std::uint8_t> MidiMessageSplitter::Flush() {
  std::vector<std::uint8_t> rest = std::move(current_);
  current_.clear();
  expected_ = 0;
  inSysex_ = false;
  return rest;
}

std::string MidiTraceLine(std::uint64_t elapsedMicroseconds, bool out, std::span<const std::uint8_t> message,
                          bool incomplete) {
  char head[48];
  std::snprintf(head, sizeof head, "%10.1f ms  %-3s ", static_cast<double>(elapsedMicroseconds) / 1000.0,
                out ? "out" : "in");
  std::string line = head;
  auto hex = [&line](std::uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, " %02X", b);
    line += text;
  };
  // With 136 bytes, indexes 0 to 11 and 129 to 135 are shown; above 24 bytes the two ranges cannot
  // overlap.
  if (message.size() > kShortenAbove) {
    for (std::size_t i = 0; i < kHeadBytes; ++i) hex(message[i]);
    line += " ...";
    for (std::size_t i = message.size() - kTailBytes; i < message.size(); ++i) hex(message[i]);
  } else {
    for (std::uint8_t b : message) hex(b);
  }
  line += "  (" + std::to_string(message.size()) + (message.size() == 1 ? " byte" : " bytes");
  line += incomplete ? ", incomplete)" : ")";
  return line;
}

}  // namespace platform
