// Prints how close 100 request-and-reply exchanges over the loopback cable paced at
// 31 250 baud come to the wire time of their bytes (320 us a byte) on the real clock: a
// 7-byte acknowledge out, a 136-byte data message back, as in the data phase of a receive.
// The peer answers at once. Aim: elapsed / wire time below 1.02.
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "bench/cpu_time.h"
#include "driver/state.h"
#include "midi/exchange.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"

namespace {

constexpr int kExchanges = 100;
constexpr std::size_t kRequestLength = 7;
constexpr std::size_t kReplyLength = 136;

// Answers every message from the driver with one 136-byte SysEx, with no delay.
class AnsweringPeer : public platform::LoopbackPeer {
 public:
  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, platform::LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      if (b != 0xF7) continue;
      std::vector<std::uint8_t> reply(kReplyLength, 0x15);
      reply.front() = 0xF0;
      reply.back() = 0xF7;
      link.SendToDriver(std::move(reply), 0);
    }
  }
};

}  // namespace

int main() {
  driver::LibraryStartup();
  platform::UseRealClock();
  const platform::MidiDeviceIds ids = platform::RegisterLoopbackDevice(
      std::make_shared<AnsweringPeer>(), platform::kMidiBaud, "answering");
  driver::State().midiOutDevice = ids.output;
  driver::State().midiInDevice = ids.input;
  driver::SetDetailText("");
  midi::OpenMidiPorts(midi::midiInHandle, midi::midiOutHandle);

  const std::uint8_t request[kRequestLength] = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  int failed = 0;
  bench::CpuMeter meter;
  for (int i = 0; i < kExchanges; ++i) {
    midi::replySizeTable[0] = kReplyLength;
    midi::PrepareExchange(midi::midiInHandle, kRequestLength, 1);
    midi::WriteMessage(0, request);
    if (!midi::RunExchange(midi::midiOutHandle, 500)) ++failed;
    midi::ReleaseExchange();
  }
  meter.Stop();
  midi::CloseMidiPorts();

  const double wire =
      kExchanges * static_cast<double>(kRequestLength + kReplyLength) *
      static_cast<double>(platform::kMidiMicrosecondsPerByte) / 1e6;
  std::printf("%d exchanges (%zu bytes out, %zu back, 31250 baud): elapsed %.4f s, wire %.4f s\n",
              kExchanges, kRequestLength, kReplyLength, meter.wall, wire);
  std::printf("elapsed / wire time %.4f (aim < 1.02); cpu/wall %.4f; failed exchanges %d\n",
              meter.wall / wire, meter.Ratio(), failed);
  return failed == 0 ? 0 : 1;
}
