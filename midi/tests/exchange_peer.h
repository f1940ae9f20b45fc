// A scripted peer at the far end of a loopback cable, for tests of the exchange engine and
// the message set: it records every SysEx message the driver sends and answers the k-th
// with the k-th entry of its script (one or more replies, each after its own delay).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "driver/state.h"
#include "midi/exchange.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"

namespace midi::testing {

using Bytes = std::vector<std::uint8_t>;

struct ScriptedReply {
  Bytes bytes;
  std::uint32_t delayMs = 0;
};

class ScriptedPeer : public platform::LoopbackPeer {
 public:
  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, platform::LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      if (b == 0xF0) partial_.clear();  // a message cut off before its F7 is dropped
      partial_.push_back(b);
      if (b != 0xF7) continue;
      received.push_back(partial_);
      partial_.clear();
      if (onMessage) onMessage();
      if (script.empty()) continue;
      for (const ScriptedReply& r : script.front()) link.SendToDriver(r.bytes, r.delayMs);
      script.pop_front();
    }
  }

  // The replies to the next message the driver sends (none: stay silent).
  void Answer(std::vector<ScriptedReply> replies) { script.push_back(std::move(replies)); }
  void AnswerWith(Bytes reply) { Answer({{std::move(reply), 0}}); }

  std::deque<std::vector<ScriptedReply>> script;
  std::vector<Bytes> received;
  // Called as each message from the driver has arrived, while its exchange waits.
  std::function<void()> onMessage;

 private:
  Bytes partial_;
};

// The simulated clock, the driver started, a loopback device with a scripted peer chosen as
// the driver's MIDI devices and opened as a transfer opens them; every global block that
// the test makes must be gone at its end.
class LoopbackFixture {
 public:
  // startTick: the simulated clock's first tick; none: the real clock.
  explicit LoopbackFixture(std::uint32_t baud = 0, std::optional<std::uint32_t> startTick = 1000) {
    driver::LibraryStartup();
    platform::RemoveAllMidiDevices();
    if (startTick) {
      platform::UseSimulatedClock(*startTick);
    } else {
      platform::UseRealClock();
    }
    peer = std::make_shared<ScriptedPeer>();
    const platform::MidiDeviceIds ids = platform::RegisterLoopbackDevice(peer, baud, "test peer");
    driver::State().midiOutDevice = ids.output;
    driver::State().midiInDevice = ids.input;
    driver::SetDetailText("");
    blocksBefore = platform::LiveGlobalBlocks();
    midi::OpenMidiPorts(midi::midiInHandle, midi::midiOutHandle);
  }
  ~LoopbackFixture() {
    midi::CloseMidiPorts();
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
  }

  std::shared_ptr<ScriptedPeer> peer;
  int blocksBefore = 0;
};

}  // namespace midi::testing
