// Sending a sample: command 0x21 sends one wave slot, as 16-bit samples of the chosen
// channel, with its parameters into an FZ-1 voice: 512 frames a chunk, 32 samples a data
// message, with a progress display and Cancel.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/messages.h"
#include "fz1/sample_values.h"
#include "fz1/sysex_codes.h"
#include "fz1/transfer_guard.h"
#include "fz1/transfer_steps.h"
#include "fz1/transfers.h"
#include "fz1/voice_image.h"
#include "host/records.h"
#include "host/wave_services.h"
#include "midi/exchange.h"
#include "platform/cursor.h"
#include "resources/strings.h"
#include "ui/progress.h"
#include "ui/sample_list.h"

namespace fz1 {

namespace {

using platform::FarPtr;

constexpr std::int32_t kChunkFrames = 512;
constexpr int kMessagesPerChunk = 16;
constexpr int kSamplesPerMessage = 32;
constexpr std::uint16_t kSampleReplySize = 6;
constexpr std::int32_t kMaxChunks = 0xFFFF;  // the open request carries 16 bits of the count
constexpr std::int16_t kRemoteLoadPauseMs = 5000;
constexpr std::int16_t kOpenPauseMs = 300;
constexpr std::size_t kMaxFileNamePart = 64;

// The send under way.
struct Send {
  FarPtr request;         // the host's own block, reused for every wave service
  FarPtr transferBuffer;  // selector:0 from GetTransferBuffer
  WaveFormat format;
  std::uint16_t bytesPerFrame = 0;
  std::int32_t readPosition = 0;
};

// The file name part of a length-prefixed path: what follows the last NUL, colon or
// backslash, at most 64 characters.
std::string FileNamePart(std::string_view s) {
  std::size_t i = s.find_last_of(std::string_view(":\\\0", 3));
  std::string_view part = i == std::string_view::npos ? s : s.substr(i + 1);
  return std::string(part.substr(0, kMaxFileNamePart));
}

// The wave's file name as the host passes it: a length byte, then the characters.
std::string ReadLengthPrefixed(FarPtr p) {
  std::uint8_t length = platform::ReadU8(p, 0);
  std::string text(length, '\0');
  platform::ReadBytes(p, 1, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  return text;
}

// The file name part without its extension (the last four characters), so at most 60
// characters; names shorter than four characters give an empty name.
std::string RequestNameOf(std::string_view fileName) {
  std::string part = FileNamePart(fileName);
  return part.size() >= 4 ? part.substr(0, part.size() - 4) : std::string();
}

// A wave the FZ-1 cannot take, or that the transfer buffer cannot carry, is refused
// before any SysEx goes out. Returns the detail string, or 0 when the wave can be sent.
std::uint16_t RefusalOf(const WaveFormat& f, std::int32_t frames) {
  if (f.channels == 0 || f.blockAlign == 0 || f.bitsPerSample < 8) return resources::kWaveNoFrames;
  if ((f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.channels > 2)
    return resources::kWaveFormatUnsupported;
  // A byte count above 2^31 - 1 reads as negative and would give no frames or a negative
  // count; every such wave is far beyond the chunks the open request can announce.
  if (f.dataLength < 0 || frames / kChunkFrames + (frames % kChunkFrames != 0) > kMaxChunks)
    return resources::kWaveTooLong;
  return 0;
}

// 512 frames from the host, sent as 16 data messages. True when the exchange of the last
// message sent succeeded and the FZ-1 did not refuse it.
bool SendChunk(Send& tx) {
  platform::FillBytes(tx.transferBuffer, 0, host::kTransferBufferSize, 0);
  MoveWaveData(tx.request, host::kReadWaveData, driver::State().currentSlot, tx.readPosition,
               static_cast<std::uint16_t>(tx.bytesPerFrame * kChunkFrames));

  std::array<std::uint8_t, host::kTransferBufferSize> chunk{};
  platform::ReadBytes(tx.transferBuffer, 0, chunk);

  bool ok = true;
  for (int m = 0; m < kMessagesPerChunk && ok; ++m) {
    midi::replySizeTable[0] = kSampleReplySize;
    midi::PrepareExchange(midi::midiInHandle, sysex::data::kSize, 1);
    std::array<std::int16_t, kSamplesPerMessage> samples{};
    for (int k = 0; k < kSamplesPerMessage; ++k) {
      samples[k] = SampleValue(chunk, tx.format, tx.bytesPerFrame, kSamplesPerMessage * m + k,
                               ui::EffectiveChannel(ui::ChannelChoice));
    }
    midi::WriteMessage(0, sysex::DataMessage(driver::State().midiOutChannel, sysex::EncodeSamples(samples)));
    // The FZ-1's error reply refuses the message (a wrong checksum, no memory left): the
    // data phase ends as after a time-out. Any other reply is taken as accepted.
    ok = midi::RunExchange(midi::midiOutHandle, LongTimeOut()) && !RefusedWithErrorReply(0);
    if (!ok) driver::SetSummaryText(resources::kSampleTransferError);
    midi::ReleaseExchange();
  }

  tx.readPosition += kChunkFrames;
  remainingSamples -= kChunkFrames;
  if (remainingSamples < 0) remainingSamples = 0;
  ui::percentage = PercentDone();
  ui::ShowPercent(ui::progressDialog, ui::percentage);
  return ok;
}

}  // namespace

void SendSample(FarPtr request) {
  driver::DriverState& s = driver::State();
  std::uint16_t result = host::kResultDone;
  s.currentSlot = host::Slot(request);
  driver::LoadTimeouts();
  requestName = RequestNameOf(ReadLengthPrefixed(host::PointerB(request)));

  std::int16_t voice = ui::ChooseVoice(false);
  if (voice < 0) {
    driver::ReturnResult(request, host::kResultListCancelled);
    return;
  }
  s.CurrentSlot().lastSendVoice = static_cast<std::uint16_t>(voice);
  currentVoice = static_cast<std::uint16_t>(voice);

  TransferGuard guard;  // closes what is open if the host's memory fails us midway
  midi::OpenMidiPorts(midi::midiInHandle, midi::midiOutHandle);

  Send tx;
  tx.request = request;
  tx.transferBuffer = BeginTransfer(request, s.currentSlot);
  FarPtr wave = host::PointerC(request);
  host::CallWaveService(request, host::kGetSideTables);

  tx.format = ReadWaveFormat(wave);
  tx.bytesPerFrame = static_cast<std::uint16_t>((tx.format.bitsPerSample / 8) * tx.format.channels);
  std::int32_t frames = tx.format.blockAlign == 0 ? 0 : tx.format.dataLength / tx.format.blockAlign;

  if (std::uint16_t refusal = RefusalOf(tx.format, frames); refusal != 0) {
    result = host::kResultFailed;
    driver::SetSummaryText(resources::kWaveNotSent);
    driver::SetDetailText(refusal);
  } else {
    remainingSamples = frames;
    totalSamples = remainingSamples;
    std::int32_t chunks = remainingSamples / kChunkFrames + (remainingSamples % kChunkFrames != 0);

    bool prepared = EnterRemoteLoad(1);
    if (prepared) {
      platform::SetCursor(platform::LoadCursor(s.module, resources::kTimeCursorName));
      midi::DelayMs(kRemoteLoadPauseMs);
      platform::SetCursor(platform::LoadCursor(0, platform::IDC_ARROW));
      prepared = SendOpen(chunks, 1, 1);
    }
    if (prepared) {
      midi::DelayMs(kOpenPauseMs);
      prepared = SendParameters();
    }
    if (!prepared) {
      result = host::kResultFailed;
    } else {
      bool progress = remainingSamples > 0;
      if (progress) {
        ui::OpenProgress(s.hostWindow, true);
        guard.ProgressOpened();
      }
      while (remainingSamples > 0) {
        if (!SendChunk(tx)) {
          remainingSamples = 0;
          result = host::kResultFailed;
        }
        if (ui::PollCancel()) remainingSamples = 0;
      }
      if (progress && !ui::cancelFlag) ui::CancelProgress(ui::progressDialog);
      SendEnd();
    }
  }
  midi::CloseMidiPorts();
  guard.Done();
  driver::ReturnResult(request, result);
}

}  // namespace fz1
