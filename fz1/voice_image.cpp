#include "fz1/voice_image.h"

#include <algorithm>
#include <stdexcept>

#include "driver/state.h"
#include "host/records.h"
#include "host/wave_services.h"
#include "platform/memory.h"

namespace fz1 {

using platform::FarPtr;
using platform::Real48;

std::array<VoiceImage, 4> voiceImages{};
std::int32_t totalSamples = 0;
std::int32_t remainingSamples = 0;
std::uint16_t foundSustainLoop = 0;
std::uint16_t foundReleaseLoop = 0;
bool sustainMarkFound = false;
bool releaseMarkFound = false;
std::string nameBuffer;
std::string requestName;

namespace {

// The values a receive writes into the SamplerRecord besides the period and the note.
constexpr std::uint32_t kCasioManufacturer = 0x44;
constexpr std::uint32_t kSmpteFormat30 = 30;
constexpr std::uint16_t kNameRequestExtra = 2;   // the NUL and a possible pad byte
constexpr std::uint32_t kHostNameMax = 12;        // characters a send takes from a NameRecord

std::uint8_t Slot() { return driver::State().currentSlot; }

std::uint32_t CheckedAt(std::uint32_t k, std::uint32_t width) {
  if (k > image::kSize || width > image::kSize - k) {
    throw std::out_of_range("voice image access at byte " + std::to_string(k));
  }
  return k;
}

std::uint32_t ReadImageBytes(std::uint32_t k, std::uint32_t width) {
  const VoiceImage& img = CurrentImage();
  CheckedAt(k, width);
  std::uint32_t v = 0;
  for (std::uint32_t i = width; i-- > 0;) v = (v << 8) | img[k + i];
  return v;
}

// A host record counts as usable when its table entry addresses `size` live bytes; the
// platform would refuse an access beyond them anyway, this turns that into "absent".
bool Usable(FarPtr record, std::uint32_t size) {
  return !record.IsNull() && platform::IsValidRange(record, 0, size);
}

void SetSamplerRecord(FarPtr record, std::int32_t samplesPerSec) {
  using namespace host::sampler;
  platform::FillBytes(record, kManufacturer, kSize - kManufacturer, 0);
  platform::WriteU32(record, kManufacturer, kCasioManufacturer);
  platform::WriteU32(record, kProduct, 0);
  platform::WriteU32(record, kUnityNote, ReadImageBytes(image::kUnityNote, 1));
  platform::WriteU32(record, kSmpteFormat, kSmpteFormat30);
  platform::WriteU32(record, kSamplePeriod, static_cast<std::uint32_t>(SamplePeriod(samplesPerSec)));
  platform::WriteU32(record, kLoopCount, host::loop::kEntries);
  platform::WriteU32(record, kSamplerDataLength, 0);
}

// Fills the eight LoopEntry records from the image's loops and notes the marked loops.
void SetLoopTable(FarPtr table) {
  using namespace host::loop;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    std::uint32_t start = ReadImage24(image::LoopStartAt(i));
    std::uint32_t end = ReadImage24(image::LoopEndAt(i));
    std::uint16_t mode = ReadImage16(image::LoopModeAt(i));
    if (mode == image::kModeSustain) {
      foundSustainLoop = static_cast<std::uint16_t>(i);
      sustainMarkFound = true;
    } else if (mode == image::kModeRelease) {
      foundReleaseLoop = static_cast<std::uint16_t>(i);
      releaseMarkFound = true;
    }
    std::uint32_t type = kTypeForward;
    if (start == end) {  // a loop not in use
      type = kTypeEmpty;
      start = end = 0xFFFFFFFFu;
    }
    std::uint32_t at = EntryAt(i);
    platform::WriteU32(table, at + kIdentifier, kFirstIdentifier + i);
    platform::WriteU32(table, at + kType, type);
    platform::WriteU32(table, at + kStart, start);
    platform::WriteU32(table, at + kEnd, end);
    platform::WriteU32(table, at + kFraction, 0);
    platform::WriteU32(table, at + kPlayCount, 0);
  }
}

// The sustain and release marks of loop i for a send that marks loops `sustain` and
// `release` (none: no loop gets that mark). Sustain goes first, so a loop chosen for both
// ends as the release loop. Modes other than the two marks are kept.
std::uint16_t MarkedMode(std::uint16_t mode, std::uint32_t i, std::optional<std::uint32_t> sustain,
                         std::optional<std::uint32_t> release) {
  if (sustain == i) mode = image::kModeSustain;
  else if (mode == image::kModeSustain) mode = image::kModeNeither;
  if (release == i) mode = image::kModeRelease;
  else if (mode == image::kModeRelease) mode = image::kModeNeither;
  return mode;
}

void WriteImage16(std::uint16_t value, std::uint32_t k) {
  VoiceImage& img = CurrentImage();
  CheckedAt(k, 2);
  img[k] = static_cast<std::uint8_t>(value);
  img[k + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

VoiceImage& CurrentImage() { return voiceImages.at(Slot()); }

std::uint32_t ReadImage32(std::uint32_t k) { return ReadImageBytes(k, 4); }
std::uint32_t ReadImage24(std::uint32_t k) { return ReadImageBytes(k, 3); }
std::uint16_t ReadImage16(std::uint32_t k) { return static_cast<std::uint16_t>(ReadImageBytes(k, 2)); }

void WriteImage32(std::uint32_t value, std::uint32_t k) {
  VoiceImage& img = CurrentImage();
  CheckedAt(k, 4);
  for (std::uint32_t i = 0; i < 4; ++i) img[k + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int32_t SamplePeriod(std::int32_t samplesPerSec) {
  Real48 q = Real48::FromInt(samplesPerSec) / Real48::FromInt(1000);
  Real48 period = q.IsZero() ? Real48::FromInt(1) : Real48::FromInt(1000000) / q;
  return period.Round();
}

std::uint8_t RateCodeFor(std::int32_t samplesPerSec) {
  if (samplesPerSec > 27000) return image::kRate36000;
  if (samplesPerSec > 13500) return image::kRate18000;
  return image::kRate9000;
}

std::optional<std::int32_t> RateOfCode(std::uint8_t rateCode) {
  switch (rateCode) {
    case image::kRate36000: return 36000;
    case image::kRate18000: return 18000;
    case image::kRate9000: return 9000;
    default: return std::nullopt;
  }
}

std::optional<std::uint32_t> LoopOfPosition(std::uint16_t position) {
  if (position == 0 || position > image::kLoops) return std::nullopt;  // "None."
  return position - 1u;
}

std::uint16_t PositionOfLoop(std::optional<std::uint32_t> loop) {
  return loop && *loop < image::kLoops ? static_cast<std::uint16_t>(*loop + 1) : 0;
}

void MapImageToHost() {
  using namespace host::wave;
  const std::uint8_t slot = Slot();
  // 1. The slot's wave description and the side tables.
  FarPtr desc = host::GetWaveDesc(slot);
  host::SideTables tables = host::GetSideTables();

  // 2. The name: bytes 178.. up to the first zero, at most 13.
  nameBuffer.clear();
  for (std::uint32_t k = image::kVoiceName; k < image::kVoiceName + image::kReceivedNameMax; ++k) {
    std::uint8_t c = CurrentImage()[k];
    if (c == 0) break;
    nameBuffer += static_cast<char>(c);
  }

  // 3-4. The format: 16-bit mono PCM at the voice's rate (an unknown code keeps the host's).
  if (std::optional<std::int32_t> rate = RateOfCode(CurrentImage()[image::kRateCode])) {
    platform::WriteU32(desc, kSamplesPerSec, static_cast<std::uint32_t>(*rate));
  }
  const std::uint16_t channels = 1;
  const std::uint16_t bitsPerSample = 16;
  const std::uint16_t bytesPerSample = bitsPerSample / 8;
  platform::WriteU16(desc, kChannels, channels);
  platform::WriteU16(desc, kBitsPerSample, bitsPerSample);
  platform::WriteU16(desc, kBlockAlign, bytesPerSample * channels);
  platform::WriteU16(desc, kFormatTag, 1);
  const std::uint32_t samplesPerSec = platform::ReadU32(desc, kSamplesPerSec);
  platform::WriteU32(desc, kAvgBytesPerSec, channels * samplesPerSec * bytesPerSample);

  // 5. The length. A negative one, or one beyond any voice, stays in the counts; the host
  // never sees it.
  totalSamples = static_cast<std::int32_t>(ReadImage32(image::kSampleEnd) - ReadImage32(image::kSampleStart));
  remainingSamples = totalSamples;
  std::uint32_t dataLength = remainingSamples > 0 && remainingSamples <= kMaxVoiceSamples
                                 ? static_cast<std::uint32_t>(remainingSamples) * channels * bytesPerSample
                                 : 0;
  platform::WriteU32(desc, kDataLength, dataLength);

  // 6. The sampler record.
  if (host::AllocSideRecord(slot, host::side::kTypeSampler, host::sampler::kSize)) {
    FarPtr record = host::SideRecord(tables.recordTable, host::side::kSamplerBase + slot);
    if (Usable(record, host::sampler::kSize)) {
      SetSamplerRecord(record, static_cast<std::int32_t>(samplesPerSec));
    }
  }

  // 7-8. The loop table and the marked loops.
  foundSustainLoop = 0;
  foundReleaseLoop = 0;
  sustainMarkFound = false;
  releaseMarkFound = false;
  if (host::AllocSideRecord(slot, host::side::kTypeLoops, host::loop::kTableSize)) {
    FarPtr table = host::SideRecord(tables.recordTable, host::side::kLoopBase + slot);
    if (Usable(table, host::loop::kTableSize)) SetLoopTable(table);
  }

  // 9. The name record, then the loops as the send dialog shows them.
  PutNameToHost();
  driver::SlotState& choices = driver::State().slots[slot];
  choices.sustainLoopChoice = sustainMarkFound ? PositionOfLoop(foundSustainLoop) : 0;
  choices.releaseLoopChoice = releaseMarkFound ? PositionOfLoop(foundReleaseLoop) : 0;
}

void PutNameToHost() {
  using namespace host::name_record;
  const std::uint8_t slot = Slot();
  host::SideTables tables = host::GetSideTables();
  std::string name = nameBuffer.substr(0, kNameBufferMax);
  auto requestSize = static_cast<std::uint16_t>(name.size() + kNameRequestExtra);
  if (host::AllocSideRecord(slot, host::side::kTypeName, requestSize)) {
    FarPtr record = host::SideRecord(tables.recordTable, host::side::kNameBase + slot);
    // The text and its NUL, padded with one more zero to an even length.
    std::uint32_t n = static_cast<std::uint32_t>(name.size()) + 1;
    if (n % 2 != 0) ++n;
    if (Usable(record, kText + n)) {
      platform::FillBytes(record, kText, n, 0);
      platform::WriteBytes(record, kText,
                           {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
      platform::WriteU32(record, kDataLength, n);
    }
  }
  host::NotifySlotChanged(slot);
}

void GetNameFromHost() {
  const std::uint8_t slot = Slot();
  host::SideTables tables = host::GetSideTables();
  const std::uint32_t index = host::side::kNameBase + slot;
  std::int16_t size = host::SideSize(tables.sizeTable, index);
  FarPtr record = host::SideRecord(tables.recordTable, index);
  if (size > 0) {
    std::uint32_t m = std::min<std::uint32_t>(kHostNameMax, static_cast<std::uint32_t>(size));
    if (Usable(record, host::name_record::kText + m)) {
      // Byte for byte: a NUL among them is kept and ends the name in the image.
      nameBuffer.assign(m, '\0');
      platform::ReadBytes(record, host::name_record::kText,
                          {reinterpret_cast<std::uint8_t*>(nameBuffer.data()), m});
      return;
    }
  }
  nameBuffer = requestName.substr(0, kHostNameMax);
}

void MapHostToImage() {
  using namespace host::wave;
  const std::uint8_t slot = Slot();
  // 1. The slot's wave description and the side tables.
  FarPtr desc = host::GetWaveDesc(slot);
  host::SideTables tables = host::GetSideTables();

  // 2-3. The name, zero-filled to 14 bytes.
  GetNameFromHost();
  VoiceImage& img = CurrentImage();
  std::fill_n(img.begin() + image::kVoiceName, image::kVoiceNameSize, std::uint8_t{0});
  std::size_t nameLength = std::min<std::size_t>(image::kVoiceNameSize, nameBuffer.size());
  std::copy_n(nameBuffer.begin(), nameLength, img.begin() + image::kVoiceName);

  // 4. The rate code.
  auto samplesPerSec = static_cast<std::int32_t>(platform::ReadU32(desc, kSamplesPerSec));
  img[image::kRateCode] = RateCodeFor(samplesPerSec);

  // 5-6. The sample's addresses. A wave without channels or with under 8 bits a sample
  // has no frames to count: it goes out with length 0.
  WriteImage32(0, image::kSampleStart);
  WriteImage32(0, image::kRangeStart);
  auto dataLength = static_cast<std::int32_t>(platform::ReadU32(desc, kDataLength));
  std::int32_t channels = platform::ReadU16(desc, kChannels);
  std::int32_t bytesPerSample = platform::ReadU16(desc, kBitsPerSample) / 8;
  totalSamples = channels == 0 || bytesPerSample == 0 ? 0 : dataLength / channels / bytesPerSample;
  WriteImage32(static_cast<std::uint32_t>(totalSamples), image::kSampleEnd);
  WriteImage32(static_cast<std::uint32_t>(totalSamples), image::kRangeEnd);

  // 7. The unity note.
  const std::uint32_t samplerIndex = host::side::kSamplerBase + slot;
  FarPtr sampler = host::SideRecord(tables.recordTable, samplerIndex);
  bool haveSampler = host::SideSize(tables.sizeTable, samplerIndex) > 0 &&
                     Usable(sampler, host::sampler::kUnityNote + 1);
  img[image::kUnityNote] =
      haveSampler ? platform::ReadU8(sampler, host::sampler::kUnityNote) : image::kDefaultUnityNote;

  // 8. The loops: entries the host's table holds, others (and empty ones) at the end.
  const std::uint32_t loopIndex = host::side::kLoopBase + slot;
  std::int32_t loopBytes = host::SideSize(tables.sizeTable, loopIndex);
  FarPtr loops = host::SideRecord(tables.recordTable, loopIndex);
  const driver::SlotState& choices = driver::State().slots[slot];
  std::optional<std::uint32_t> sustain = LoopOfPosition(choices.sustainLoopChoice);
  std::optional<std::uint32_t> release = LoopOfPosition(choices.releaseLoopChoice);
  for (std::uint32_t i = 0; i < image::kLoops; ++i) {
    using namespace host::loop;
    std::uint32_t start = static_cast<std::uint32_t>(totalSamples);
    std::uint32_t end = start;
    std::uint32_t at = EntryAt(i);
    bool held = loopBytes >= static_cast<std::int32_t>(kEntrySize * (i + 1)) &&
                Usable(loops, at + kEntrySize);
    if (held && platform::ReadU32(loops, at + kType) != kTypeEmpty) {
      start = platform::ReadU32(loops, at + kStart);
      end = platform::ReadU32(loops, at + kEnd);
    }
    WriteImage32(start, image::LoopStartAt(i));
    WriteImage32(end, image::LoopEndAt(i));
    WriteImage16(MarkedMode(ReadImage16(image::LoopModeAt(i)), i, sustain, release), image::LoopModeAt(i));
  }
}

}  // namespace fz1
