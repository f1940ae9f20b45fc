// Receiving a sample: command 0x20 brings one FZ-1 voice, its parameters, name and loops
// into a wave slot, 32 samples a data message, with a progress display and Cancel.
#include <array>
#include <cstdint>

#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/messages.h"
#include "fz1/sysex_codes.h"
#include "fz1/transfer_guard.h"
#include "fz1/transfer_steps.h"
#include "fz1/transfers.h"
#include "fz1/voice_image.h"
#include "host/records.h"
#include "host/wave_services.h"
#include "midi/exchange.h"
#include "resources/strings.h"
#include "ui/progress.h"
#include "ui/sample_list.h"

namespace fz1 {

namespace {

using platform::FarPtr;

constexpr std::uint16_t kBlockBytes = 64;  // one data message: 32 samples, low byte first
constexpr std::int32_t kBlockSamples = 32;
constexpr std::uint16_t kBlocksPerPercent = 21;
// The most blocks the drain takes: all that the largest FZ-1 memory holds (32 768).
constexpr std::int32_t kMaxDrainBlocks = kMaxVoiceSamples / kBlockSamples;

// The receive under way.
struct Receive {
  FarPtr request;         // the host's own block, reused for every wave service
  FarPtr transferBuffer;  // selector:0 from GetTransferBuffer
  std::int32_t writePosition = 0;
  std::uint16_t blockCounter = 0;
};

// One acknowledge out, one data message back, its 64 bytes to the host's wave. A reply that
// is no whole data message, or whose checksum fails, fails the block as a time-out does:
// nothing of it reaches the host.
bool ReceiveBlock(Receive& rx) {
  std::array<std::uint8_t, sysex::data::kBytes> block{};
  if (!AcknowledgeAndReceive(block, DataReplyCheck::kWhole)) {
    remainingSamples = 0;
    driver::SetSummaryText(resources::kBlockReceiveError);
    return false;
  }
  platform::WriteBytes(rx.transferBuffer, 0, block);

  MoveWaveData(rx.request, host::kWriteWaveData, driver::State().currentSlot, rx.writePosition, kBlockBytes);

  rx.writePosition += kBlockSamples;
  remainingSamples -= kBlockSamples;
  if (++rx.blockCounter >= kBlocksPerPercent) {
    ui::percentage = PercentDone();
    if (ui::percentage <= platform::Real48::FromInt(100)) ui::ShowPercent(ui::progressDialog, ui::percentage);
    rx.blockCounter = 0;
  }
  return true;
}

// After a cancel the wave ends after the blocks received (at least one frame).
void FixReceivedLength(std::int32_t n) {
  FarPtr wave = host::GetWaveDesc(driver::State().currentSlot);
  if (n == 0) n = 1;
  std::uint16_t channels = platform::ReadU16(wave, host::wave::kChannels);
  std::uint16_t bits = platform::ReadU16(wave, host::wave::kBitsPerSample);
  platform::WriteU32(wave, host::wave::kDataLength,
                     static_cast<std::uint32_t>(n * channels * (bits / 8)));
}

}  // namespace

void ReceiveSample(FarPtr request) {
  driver::DriverState& s = driver::State();
  std::uint16_t result = host::kResultDone;
  s.currentSlot = host::Slot(request);
  driver::LoadTimeouts();

  std::int16_t voice = ui::ChooseVoice(true);
  if (voice < 0) {
    driver::ReturnResult(request, host::kResultListCancelled);
    return;
  }
  s.CurrentSlot().lastReceiveVoice = static_cast<std::uint16_t>(voice);
  currentVoice = static_cast<std::uint16_t>(voice);

  Receive rx;
  rx.request = request;
  rx.transferBuffer = BeginTransfer(request, s.currentSlot);

  TransferGuard guard;  // closes what is open if the host's memory fails us midway
  midi::OpenMidiPorts(midi::midiInHandle, midi::midiOutHandle);

  if (!EnterRemoteSave(1) || !ReceiveParameters(false)) {
    result = host::kResultFailed;
  } else if (totalSamples = remainingSamples; remainingSamples <= 0) {
    result = host::kResultFailed;
    driver::SetSummaryText(resources::kSampleTransferError);
    driver::SetDetailText(resources::kZeroLength);
  } else if (remainingSamples > kMaxVoiceSamples) {
    result = host::kResultFailed;
    driver::SetSummaryText(resources::kSampleTransferError);
    driver::SetDetailText(resources::kLengthBeyondMemory);
  } else {
    ui::OpenProgress(s.hostWindow, false);
    guard.ProgressOpened();
    while (remainingSamples > 0) {
      if (!ReceiveBlock(rx)) {
        remainingSamples = 0;
        result = host::kResultFailed;
      }
      if (ui::PollCancel()) {
        FixReceivedLength(totalSamples - remainingSamples);
        remainingSamples = 0;
      }
    }
    // The drain: whatever the FZ-1 still sends is taken like the blocks before, until an
    // exchange fails (normally by time-out) or a reply is refused; that is not reported. An
    // instrument that never stops sending is cut off after the most that any voice holds,
    // as if the next exchange had failed.
    if (result == host::kResultDone) {
      std::int32_t drained = 0;
      while (drained < kMaxDrainBlocks && ReceiveBlock(rx)) ++drained;
      if (drained == kMaxDrainBlocks) remainingSamples = 0;
    }
    if (!ui::cancelFlag) ui::CancelProgress(ui::progressDialog);
  }
  midi::CloseMidiPorts();
  guard.Done();
  driver::ReturnResult(request, result);
}

}  // namespace fz1
