// A whole receive, through CALLSAMPDLL as a host calls it, against an instrument whose replies
// are arbitrary: the k-th message from the driver is answered with the k-th piece of the
// input, a length byte, a delay byte (tens of milliseconds, past the time-out from 51 on) and
// that many bytes; when the input is used up the instrument is silent. Whatever it sends,
// the receive must end with 0 or 255, with the MIDI ports closed and every global block and
// local heap block it made given back.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "tests/support/transfer_rig.h"

namespace {

class ArbitraryFz1 : public platform::LoopbackPeer {
 public:
  explicit ArbitraryFz1(std::span<const std::uint8_t> script) : script_(script) {}

  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, platform::LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      if (b != 0xF7) continue;  // each message the driver sends ends in F7
      if (script_.size() < 2) return;
      const std::size_t length = std::min<std::size_t>(script_[0], script_.size() - 2);
      const std::uint32_t delayMs = 10u * script_[1];
      link.SendToDriver({script_.begin() + 2, script_.begin() + 2 + static_cast<std::ptrdiff_t>(length)}, delayMs);
      script_ = script_.subspan(2 + length);
    }
  }

 private:
  std::span<const std::uint8_t> script_;
};

proof::DriverRig& Rig() {
  static proof::DriverRig* rig = [] {
    platform::UseSimulatedClock();
    auto* r = new proof::DriverRig(ScratchDirectory("fz1-receive-fuzz"), proof::Settings{.longTimeOut = 50, .shortTimeOut = 50});
    r->Open();
    return r;
  }();
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  proof::DriverRig& rig = Rig();
  // A fresh cable on a fresh clock: nothing of the last input is still on the wire.
  platform::RemoveAllMidiDevices();
  platform::UseSimulatedClock();
  hostapp::TheHost().Reset();
  const std::uint8_t slot = data[0] % 4;
  const std::uint8_t voice = static_cast<std::uint8_t>((data[0] >> 2) % 64);
  auto fz1 = std::make_shared<ArbitraryFz1>(std::span<const std::uint8_t>(data + 1, size - 1));
  rig.Connect(platform::RegisterLoopbackDevice(fz1, 0, "arbitrary FZ-1"));
  rig.ResetFrontend();
  jobs::SampleListAnswers answers;
  answers.entry = voice;
  rig.frontend().Answer(answers);

  const int globalBlocks = platform::LiveGlobalBlocks();
  const int localBlocks = driver::State().dataSegment->LiveLocalBlocks();
  const std::uint16_t result = rig.Receive(slot);
  FUZZ_CHECK(result == host::kResultDone || result == host::kResultFailed);
  FUZZ_CHECK(platform::OpenMidiHandles() == 0);
  FUZZ_CHECK(platform::LiveGlobalBlocks() == globalBlocks);
  FUZZ_CHECK(driver::State().dataSegment->LiveLocalBlocks() == localBlocks);
  if (result == host::kResultFailed) {
    FUZZ_CHECK(!rig.Summary().empty());
    FUZZ_CHECK(!rig.Detail().empty());
  }
  (void)hostapp::TheHost().GetSlot(slot);  // the records the driver wrote can be read back
  return 0;
}
