// A send, through CALLSAMPDLL as a host calls it, from arbitrary host records: the input
// overwrites fields of the slot's wave description (format, channels, rate, block align,
// bits, data length), the side tables' sizes and record pointers, bytes of the name, sampler
// and loop records, and gives the wave's bytes, the file name, the stored channel choice
// and the dialog's answers. The instrument is a well-behaved virtual FZ-1 (its memory bounds
// how long a send can run). Whatever the records say, the send must end with 0, 160 or 255,
// with the MIDI ports closed, every global and local heap block given back, and the host's
// wave description, tables and records exactly as they were: a send writes none of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/loopback_peer.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "tests/support/transfer_rig.h"

namespace {

using platform::FarPtr;

struct Instrument {
  std::shared_ptr<emulator::VirtualFz1Peer> peer = std::make_shared<emulator::VirtualFz1Peer>();
};

proof::DriverRig& Rig() {
  static proof::DriverRig* rig = [] {
    platform::UseSimulatedClock();
    auto* r = new proof::DriverRig(ScratchDirectory("fz1-send-fuzz"), proof::Settings{});
    r->Open();
    return r;
  }();
  return *rig;
}

Instrument& TheInstrument() {
  static Instrument* instrument = new Instrument;
  return *instrument;
}

std::vector<std::uint8_t> BytesAt(FarPtr p, std::uint32_t length) {
  std::vector<std::uint8_t> bytes(length);
  platform::ReadBytes(p, 0, bytes);
  return bytes;
}

// The slot's records as the host keeps them: wave description, both tables, and the wave as it
// reads back.
struct Records {
  std::vector<std::uint8_t> waveDesc, sizeTable, recordTable;
  hostapp::Wave wave;
  bool operator==(const Records&) const = default;
};

Records Snapshot(int slot) {
  hostapp::Host& host = hostapp::TheHost();
  return {BytesAt(host.WaveDesc(slot), host::wave::kSize), BytesAt(host.SizeTable(), 2 * host::side::kEntries),
          BytesAt(host.RecordTable(), 4 * host::side::kEntries), host.GetSlot(slot)};
}

// Overwrites up to eight bytes of a record, when its pointer names one.
void Scribble(FuzzedDataProvider& in, FarPtr record, std::uint32_t size) {
  const int writes = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < writes; ++i) {
    const std::uint32_t at = in.ConsumeIntegralInRange<std::uint32_t>(0, size - 1);
    const std::uint8_t value = in.ConsumeIntegral<std::uint8_t>();
    if (platform::IsValidRange(record, at, 1)) platform::WriteU8(record, at, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  proof::DriverRig& rig = Rig();
  Instrument& fz1 = TheInstrument();
  platform::RemoveAllMidiDevices();
  platform::UseSimulatedClock();
  rig.Connect(platform::RegisterLoopbackDevice(fz1.peer, 0, "virtual FZ-1"));

  hostapp::Host& host = hostapp::TheHost();
  host.Reset();
  const int slot = in.ConsumeIntegralInRange(0, 3);
  hostapp::Wave wave;
  wave.channels = in.ConsumeBool() ? 2 : 1;
  wave.bitsPerSample = in.ConsumeBool() ? 8 : 16;
  wave.samplesPerSec = in.ConsumeIntegral<std::uint32_t>();
  wave.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 4096));
  if (in.ConsumeBool()) wave.name = in.ConsumeRandomLengthString(40);
  if (in.ConsumeBool()) wave.sampler = hostapp::Sampler{.unityNote = in.ConsumeIntegral<std::uint8_t>()};
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i) {
    wave.loops.push_back({.identifier = 0, .type = in.ConsumeIntegralInRange<std::uint32_t>(0, 3),
                          .start = in.ConsumeIntegral<std::uint32_t>(), .end = in.ConsumeIntegral<std::uint32_t>(),
                          .fraction = 0, .playCount = 0});
  }
  host.SetSlot(slot, wave);

  // The wave description's fields, each kept or replaced.
  const FarPtr desc = host.WaveDesc(slot);
  if (in.ConsumeBool()) platform::WriteU16(desc, host::wave::kFormatTag, in.ConsumeIntegral<std::uint16_t>());
  if (in.ConsumeBool()) platform::WriteU16(desc, host::wave::kChannels, in.ConsumeIntegral<std::uint16_t>());
  if (in.ConsumeBool()) platform::WriteU32(desc, host::wave::kSamplesPerSec, in.ConsumeIntegral<std::uint32_t>());
  if (in.ConsumeBool()) platform::WriteU16(desc, host::wave::kBlockAlign, in.ConsumeIntegral<std::uint16_t>());
  if (in.ConsumeBool()) platform::WriteU16(desc, host::wave::kBitsPerSample, in.ConsumeIntegral<std::uint16_t>());
  if (in.ConsumeBool()) platform::WriteU32(desc, host::wave::kDataLength, in.ConsumeIntegral<std::uint32_t>());
  // The side tables' entries of the slot and the records they name.
  struct Side {
    std::uint32_t index;
    std::uint32_t size;
  };
  const Side sides[] = {{host::side::kNameBase + static_cast<std::uint32_t>(slot), 8 + 64},
                        {host::side::kSamplerBase + static_cast<std::uint32_t>(slot), host::sampler::kSize},
                        {host::side::kLoopBase + static_cast<std::uint32_t>(slot), host::loop::kTableSize}};
  for (const Side& side : sides) {
    if (in.ConsumeBool()) platform::WriteU16(host.SizeTable(), 2 * side.index, in.ConsumeIntegral<std::uint16_t>());
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      platform::WriteFarPtr(host.RecordTable(), 4 * side.index,
                            FarPtr(in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>()));
    }
    Scribble(in, host::SideRecord(host.RecordTable(), side.index), side.size);
  }

  std::ofstream(ScratchDirectory("fz1-send-fuzz") + "/QZ.INI")
      << "[Wavoria]\nFZ1_LongTimeOut=500\nFZ1_ShortTimeOut=50\nChannelSelected=" << in.ConsumeIntegral<std::uint16_t>()
      << "\n";
  rig.ResetFrontend();
  jobs::SampleListAnswers answers;
  const int voice = in.ConsumeIntegralInRange(0, 63);
  answers.entry = voice;
  if (in.ConsumeBool()) answers.channel = in.ConsumeIntegralInRange(0, 2);
  if (in.ConsumeBool()) answers.sustain = in.ConsumeIntegralInRange(0, 9);
  if (in.ConsumeBool()) answers.release = in.ConsumeIntegralInRange(0, 9);
  rig.frontend().Answer(answers);
  const std::string fileName = in.ConsumeRandomLengthString(255);

  const Records before = Snapshot(slot);
  const int globalBlocks = platform::LiveGlobalBlocks();
  const int localBlocks = driver::State().dataSegment->LiveLocalBlocks();
  const std::uint16_t result = rig.Send(static_cast<std::uint8_t>(slot), fileName);
  FUZZ_CHECK(result == host::kResultDone || result == host::kResultFailed || result == host::kResultListCancelled);
  FUZZ_CHECK(platform::OpenMidiHandles() == 0);
  FUZZ_CHECK(platform::LiveGlobalBlocks() == globalBlocks);
  FUZZ_CHECK(driver::State().dataSegment->LiveLocalBlocks() == localBlocks);
  FUZZ_CHECK(Snapshot(slot) == before);
  // The voice goes back to blank, so the instrument's memory never fills up over a run.
  fz1.peer->WithInstrument([&](emulator::VirtualFz1& f) { return f.StoreVoice(voice, emulator::BlankVoice()); });
  return 0;
}
