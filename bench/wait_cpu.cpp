// Prints the CPU time a 5 s wait costs on the real clock, as a share of its wall time:
// the driver's pause (DelayMs) and an exchange that waits its full 5 s time-out for a reply
// that never comes over an idle loopback cable. Aim: below 0.02.
#include <cstdio>
#include <memory>
#include <span>

#include "bench/cpu_time.h"
#include "driver/state.h"
#include "midi/exchange.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"

namespace {

class SilentPeer : public platform::LoopbackPeer {
 public:
  void OnBytesFromDriver(std::span<const std::uint8_t>, platform::LoopbackLink&) override {}
};

}  // namespace

int main() {
  driver::LibraryStartup();
  platform::UseRealClock();

  bench::CpuMeter pause;
  midi::DelayMs(5000);
  pause.Stop();
  std::printf("DelayMs(5000):                 wall %.3f s, cpu %.4f s, cpu/wall %.4f (aim < 0.02)\n",
              pause.wall, pause.cpu, pause.Ratio());

  const platform::MidiDeviceIds ids =
      platform::RegisterLoopbackDevice(std::make_shared<SilentPeer>(), platform::kMidiBaud, "silent");
  driver::State().midiOutDevice = ids.output;
  driver::State().midiInDevice = ids.input;
  driver::SetDetailText("");
  midi::OpenMidiPorts(midi::midiInHandle, midi::midiOutHandle);
  const std::uint8_t request[] = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  midi::replySizeTable[0] = 136;
  midi::PrepareExchange(midi::midiInHandle, sizeof request, 1);
  midi::WriteMessage(0, request);
  bench::CpuMeter timeout;
  const bool ok = midi::RunExchange(midi::midiOutHandle, 500);
  timeout.Stop();
  midi::ReleaseExchange();
  midi::CloseMidiPorts();
  std::printf("RunExchange time-out of 500:   wall %.3f s, cpu %.4f s, cpu/wall %.4f (aim < 0.02)%s\n",
              timeout.wall, timeout.cpu, timeout.Ratio(), ok ? "  [unexpected reply]" : "");
  return 0;
}
