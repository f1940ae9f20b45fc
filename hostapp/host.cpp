#include "hostapp/host.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace hostapp {

using namespace host;
namespace pl = platform;

// A block of host memory with a selector of its own, bounds-checked to exactly `bytes`
// and zeroed. (A segment with no local heap, so it is not counted as a global block.)
class Host::Segment {
 public:
  explicit Segment(std::uint16_t bytes) : segment_(bytes, bytes), bytes_(bytes) {}
  FarPtr At(std::uint16_t offset = 0) const { return segment_.At(offset); }
  std::uint16_t bytes() const { return bytes_; }

 private:
  pl::DataSegment segment_;
  std::uint16_t bytes_;
};

namespace {

// The record identifiers the host writes into the heads of its name and sampler records.
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
         std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}
constexpr std::uint32_t kNameIdentifier = FourCC('n', 'a', 'm', 'e');
constexpr std::uint32_t kSamplerIdentifier = FourCC('s', 'm', 'p', 'l');
constexpr std::uint32_t kNameHead = name_record::kText;       // 8
constexpr std::uint32_t kSamplerHead = sampler::kManufacturer;  // 8

// The TransferBufferRef: word 0 the buffer's selector (what the driver reads), word 2 its
// size in bytes (the host's own).
constexpr std::uint32_t kTransferRefSize = 4;
constexpr std::uint32_t kTransferRefBytes = 2;

constexpr std::uint32_t SideIndex(std::uint16_t type, int slot) {
  switch (type) {
    case side::kTypeName: return side::kNameBase + slot;
    case side::kTypeSampler: return side::kSamplerBase + slot;
    default: return side::kLoopBase + slot;
  }
}

std::int16_t ClampToTableEntry(std::uint32_t v) {
  return static_cast<std::int16_t>(std::min<std::uint32_t>(v, std::numeric_limits<std::int16_t>::max()));
}

bool IsSlot(int slot) { return slot >= 0 && slot < kSlots; }

void CheckSlot(int slot) {
  if (!IsSlot(slot)) throw std::invalid_argument("no wave slot " + std::to_string(slot));
}

void WriteWaveFormat(FarPtr desc, int channels, int bits, std::uint32_t rate, std::uint32_t bytes) {
  std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
  pl::WriteU16(desc, wave::kFormatTag, 1);
  pl::WriteU16(desc, wave::kChannels, static_cast<std::uint16_t>(channels));
  pl::WriteU32(desc, wave::kSamplesPerSec, rate);
  pl::WriteU32(desc, wave::kAvgBytesPerSec, rate * blockAlign);
  pl::WriteU16(desc, wave::kBlockAlign, blockAlign);
  pl::WriteU16(desc, wave::kBitsPerSample, static_cast<std::uint16_t>(bits));
  pl::WriteU32(desc, wave::kDataLength, bytes);
}

void WriteLoopEntry(FarPtr table, std::uint32_t i, const Loop& l) {
  std::uint32_t at = loop::EntryAt(i);
  pl::WriteU32(table, at + loop::kIdentifier, l.identifier);
  pl::WriteU32(table, at + loop::kType, l.type);
  pl::WriteU32(table, at + loop::kStart, l.start);
  pl::WriteU32(table, at + loop::kEnd, l.end);
  pl::WriteU32(table, at + loop::kFraction, l.fraction);
  pl::WriteU32(table, at + loop::kPlayCount, l.playCount);
}

Loop ReadLoopEntry(FarPtr table, std::uint32_t i) {
  std::uint32_t at = loop::EntryAt(i);
  return Loop{pl::ReadU32(table, at + loop::kIdentifier), pl::ReadU32(table, at + loop::kType),
              pl::ReadU32(table, at + loop::kStart),      pl::ReadU32(table, at + loop::kEnd),
              pl::ReadU32(table, at + loop::kFraction),   pl::ReadU32(table, at + loop::kPlayCount)};
}

// The fields of the sampler record after its head, in record order.
constexpr std::uint32_t Sampler::*kSamplerFields[] = {
    &Sampler::manufacturer,  &Sampler::product,     &Sampler::samplePeriod,
    &Sampler::unityNote,     &Sampler::pitchFraction, &Sampler::smpteFormat,
    &Sampler::smpteOffset,   &Sampler::loopCount,   &Sampler::samplerDataLength};
static_assert(std::size(kSamplerFields) * 4 + kSamplerHead == sampler::kSize);

}  // namespace

Host::Host()
    : transferBuffer_(std::make_unique<Segment>(kTransferBufferBytes)),
      transferBufferRef_(std::make_unique<Segment>(kTransferRefSize)),
      sizeTable_(std::make_unique<Segment>(2 * side::kEntries)),
      recordTable_(std::make_unique<Segment>(4 * side::kEntries)) {
  pl::WriteU16(transferBufferRef_->At(), transfer_ref::kSelector, transferBuffer_->At().selector);
  pl::WriteU16(transferBufferRef_->At(), kTransferRefBytes, kTransferBufferBytes);
  for (Slot& s : slots_) s.waveDesc = std::make_unique<Segment>(wave::kSize);
  Reset();
}

Host::~Host() = default;

void Host::Reset() {
  for (int i = 0; i < kSlots; ++i) {
    ClearRecords(i);
    pl::FillBytes(slots_[i].waveDesc->At(), 0, wave::kSize, 0);
    WriteWaveFormat(slots_[i].waveDesc->At(), 1, 16, 36000, 0);
    slots_[i].data.clear();
  }
  pl::FillBytes(transferBuffer_->At(), 0, kTransferBufferBytes, 0);
  calls_.clear();
  refusedTypes_.clear();
  window_.Reset();
}

FarPtr Host::WaveDesc(int slot) const {
  CheckSlot(slot);
  return slots_[slot].waveDesc->At();
}
FarPtr Host::TransferBufferRef() const { return transferBufferRef_->At(); }
FarPtr Host::TransferBuffer() const { return transferBuffer_->At(); }
FarPtr Host::SizeTable() const { return sizeTable_->At(); }
FarPtr Host::RecordTable() const { return recordTable_->At(); }

const std::vector<std::uint8_t>& Host::StoredData(int slot) const {
  CheckSlot(slot);
  return slots_[slot].data;
}

std::vector<std::uint16_t> Host::Services() const {
  std::vector<std::uint16_t> out;
  for (const ServiceCall& c : calls_) out.push_back(c.service);
  return out;
}

void Host::RefuseSideRecords(std::uint16_t type, bool refuse) {
  if (refuse)
    refusedTypes_.insert(type);
  else
    refusedTypes_.erase(type);
}

std::unique_ptr<Host::Segment>& Host::Record(int slot, std::uint16_t type) {
  Slot& s = slots_[slot];
  switch (type) {
    case side::kTypeName: return s.name;
    case side::kTypeSampler: return s.sampler;
    default: return s.loops;
  }
}

void Host::SetRecord(int slot, std::uint16_t type, std::unique_ptr<Segment> record, std::int16_t size) {
  std::uint32_t index = SideIndex(type, slot);
  pl::WriteFarPtr(RecordTable(), 4 * index, record ? record->At() : FarPtr());
  pl::WriteU16(SizeTable(), 2 * index, static_cast<std::uint16_t>(record ? size : 0));
  Record(slot, type) = std::move(record);  // frees the record it replaces
}

void Host::ClearRecords(int slot) {
  for (std::uint16_t type : {side::kTypeName, side::kTypeSampler, side::kTypeLoops})
    SetRecord(slot, type, nullptr, 0);
}

void Host::SetSlot(int slot, const Wave& w) {
  CheckSlot(slot);
  if (w.channels != 1 && w.channels != 2)
    throw std::invalid_argument(std::to_string(w.channels) + " channels: a slot holds mono or stereo");
  if (w.bitsPerSample != 8 && w.bitsPerSample != 16)
    throw std::invalid_argument(std::to_string(w.bitsPerSample) + " bits: a slot holds 8 or 16 bits");
  if (w.data.size() > kMaxWaveBytes) throw std::invalid_argument("the wave is larger than a slot holds");

  ClearRecords(slot);
  Slot& s = slots_[slot];
  WriteWaveFormat(s.waveDesc->At(), w.channels, w.bitsPerSample, w.samplesPerSec,
                  static_cast<std::uint32_t>(w.data.size()));
  s.data = w.data;

  if (w.name) {
    std::string text = w.name->substr(0, std::min(w.name->find('\0'), kMaxNameLength));
    std::uint32_t n = static_cast<std::uint32_t>(text.size() + 1 + 1) & ~1u;  // NUL, padded even
    auto r = std::make_unique<Segment>(static_cast<std::uint16_t>(kNameHead + n));
    pl::WriteU32(r->At(), name_record::kIdentifier, kNameIdentifier);
    pl::WriteU32(r->At(), name_record::kDataLength, n);
    pl::WriteBytes(r->At(), kNameHead,
                   {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    SetRecord(slot, side::kTypeName, std::move(r), static_cast<std::int16_t>(n));
  }
  if (w.sampler) {
    auto r = std::make_unique<Segment>(sampler::kSize);
    pl::WriteU32(r->At(), sampler::kIdentifier, kSamplerIdentifier);
    pl::WriteU32(r->At(), sampler::kLength, sampler::kSize - kSamplerHead);
    for (std::uint32_t i = 0; i < std::size(kSamplerFields); ++i)
      pl::WriteU32(r->At(), kSamplerHead + 4 * i, (*w.sampler).*kSamplerFields[i]);
    SetRecord(slot, side::kTypeSampler, std::move(r), sampler::kSize - kSamplerHead);
  }
  if (!w.loops.empty()) {
    std::uint32_t used = std::min<std::uint32_t>(static_cast<std::uint32_t>(w.loops.size()), loop::kEntries);
    auto r = std::make_unique<Segment>(loop::kTableSize);
    for (std::uint32_t i = 0; i < loop::kEntries; ++i) {
      WriteLoopEntry(r->At(), i, i < used ? w.loops[i] : UnusedLoop(i));
    }
    SetRecord(slot, side::kTypeLoops, std::move(r), static_cast<std::int16_t>(used * loop::kEntrySize));
  }
}

Wave Host::GetSlot(int slot) const {
  CheckSlot(slot);
  const Slot& s = slots_[slot];
  FarPtr desc = s.waveDesc->At();
  Wave w;
  w.channels = pl::ReadU16(desc, wave::kChannels);
  w.bitsPerSample = pl::ReadU16(desc, wave::kBitsPerSample);
  w.samplesPerSec = pl::ReadU32(desc, wave::kSamplesPerSec);
  std::size_t bytes = std::min<std::size_t>(pl::ReadU32(desc, wave::kDataLength), s.data.size());
  w.data.assign(s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(bytes));

  // A record counts as present as the driver sees it: a size above 0 and a live pointer.
  auto present = [&](std::uint16_t type, std::uint32_t head) -> std::pair<FarPtr, std::uint32_t> {
    std::uint32_t index = SideIndex(type, slot);
    std::int16_t size = SideSize(SizeTable(), index);
    FarPtr p = SideRecord(RecordTable(), index);
    const Segment* r = type == side::kTypeName ? s.name.get()
                       : type == side::kTypeSampler ? s.sampler.get() : s.loops.get();
    if (size <= 0 || p.IsNull() || r == nullptr || !(p == r->At())) return {FarPtr(), 0};
    return {p, std::min<std::uint32_t>(static_cast<std::uint32_t>(size), r->bytes() - head)};
  };
  if (auto [p, n] = present(side::kTypeName, kNameHead); !p.IsNull())
    w.name = pl::ReadCString(p, kNameHead, n);
  if (auto [p, n] = present(side::kTypeSampler, kSamplerHead); !p.IsNull()) {
    Sampler sm;
    for (std::uint32_t i = 0; i < std::size(kSamplerFields); ++i)
      sm.*kSamplerFields[i] = pl::ReadU32(p, kSamplerHead + 4 * i);
    w.sampler = sm;
  }
  if (auto [p, n] = present(side::kTypeLoops, 0); !p.IsNull())
    for (std::uint32_t i = 0; i < std::min(n / loop::kEntrySize, loop::kEntries); ++i)
      w.loops.push_back(ReadLoopEntry(p, i));
  return w;
}

// ---- The services -----------------------------------------------------------------------

void Host::Serve(FarPtr request) {
  ServiceCall call;
  std::uint16_t result = kServiceBadPointer;
  try {
    call.service = Service(request);
    call.slot = host::Slot(request);
    call.position = Position(request);
    call.byteCount = ByteCount(request);
    call.word12 = pl::ReadU16(request, samp::kWord12);
    result = Dispatch(request, call.service, call);
  } catch (const pl::BadPointer&) {
    result = kServiceBadPointer;
  }
  call.result = result;
  calls_.push_back(call);
  try {
    SetResult(request, result);
  } catch (const pl::BadPointer&) {
    // The request itself is no valid block: there is nowhere to write the result.
  }
}

std::uint16_t Host::Dispatch(FarPtr request, std::uint16_t service, ServiceCall& call) {
  int slot = call.slot;
  switch (service) {
    case kGetTransferBuffer:
      SetPointerC(request, TransferBufferRef());
      return kServiceDone;
    case kGetWaveDesc:
      if (!IsSlot(slot)) return kServiceBadSlot;
      SetPointerC(request, WaveDesc(slot));
      return kServiceDone;
    case kReadWaveData:
    case kWriteWaveData:
      if (!IsSlot(slot)) return kServiceBadSlot;
      return MoveWaveData(request, slot, service == kReadWaveData);
    case kGetSideTables:
      SetPointerA(request, SizeTable());
      SetPointerB(request, RecordTable());
      return kServiceDone;
    case kPrepareTransfer:
      return kServiceDone;  // noted in the call log; nothing to prepare
    case kNotifySlotChanged:
      if (!IsSlot(slot)) return kServiceBadSlot;
      TakeUpSlot(slot);
      return kServiceDone;
    case kAllocSideRecord:
      if (!IsSlot(slot)) return kServiceBadSlot;
      return AllocSideRecord(request, slot, call);
    default:
      return kServiceUnknown;
  }
}

// The stored bytes that belong to the wave: up to dataLength.
std::uint32_t Host::StoredLimit(int slot) const {
  return static_cast<std::uint32_t>(std::min<std::size_t>(
      pl::ReadU32(slots_[slot].waveDesc->At(), wave::kDataLength), slots_[slot].data.size()));
}

// ReadWaveData / WriteWaveData: byteCount bytes between the transfer buffer (from offset 0)
// and the wave from frame `position`. A read past the end supplies the bytes that exist and
// leaves the rest of the buffer as it was; a write past the end grows the stored data
// (dataLength stays as the WaveDesc says, so those bytes are no part of the wave).
std::uint16_t Host::MoveWaveData(FarPtr request, int slot, bool toBuffer) {
  std::uint16_t byteCount = ByteCount(request);
  std::uint32_t position = Position(request);
  FarPtr desc = slots_[slot].waveDesc->At();
  std::uint32_t frameBytes = pl::ReadU16(desc, wave::kBlockAlign);
  if (frameBytes == 0)
    frameBytes = pl::ReadU16(desc, wave::kChannels) * (pl::ReadU16(desc, wave::kBitsPerSample) / 8u);
  if (byteCount > kTransferBufferBytes || frameBytes == 0) return kServiceBadRange;
  std::uint64_t offset = std::uint64_t{position} * frameBytes;
  if (offset + byteCount > kMaxWaveBytes) return kServiceBadRange;

  std::vector<std::uint8_t>& data = slots_[slot].data;
  auto buffer = pl::Resolve(TransferBuffer(), 0, byteCount);
  if (toBuffer) {
    std::uint32_t limit = StoredLimit(slot);
    if (offset < limit) {
      std::size_t n = std::min<std::uint64_t>(byteCount, limit - offset);
      std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    }
  } else {
    if (data.size() < offset + byteCount) data.resize(offset + byteCount, 0);
    std::copy(buffer.begin(), buffer.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return kServiceDone;
}

// NotifySlotChanged: the driver has rewritten the slot's WaveDesc and side records and will
// now write the new wave's bytes, so the old ones go. The name's sizeTable entry becomes
// the data length that the driver wrote into the record (the text bytes after the head).
void Host::TakeUpSlot(int slot) {
  Slot& s = slots_[slot];
  s.data.clear();
  if (s.name) {
    std::uint32_t n = pl::ReadU32(s.name->At(), name_record::kDataLength);
    std::uint32_t room = s.name->bytes() - kNameHead;
    if (n <= room) pl::WriteU16(SizeTable(), 2 * SideIndex(side::kTypeName, slot), ClampToTableEntry(n));
  }
}

// AllocSideRecord: makes a new record of the type in word 12, of the size in the type's
// word of the SideRecordRequest at pointerA, in place of the slot's old one. Room: a name
// 8 + size bytes; a sampler record 44 bytes; a loop table 192 bytes (more if asked). The
// sizeTable entry counts the record's data: the name's text bytes after the head (the size
// asked for until NotifySlotChanged), the 36 bytes of the sampler record after its head,
// the loop table's bytes of loop entries.
std::uint16_t Host::AllocSideRecord(FarPtr request, int slot, ServiceCall& call) {
  std::uint16_t type = call.word12;
  if (type != side::kTypeName && type != side::kTypeSampler && type != side::kTypeLoops)
    return kServiceRefused;
  FarPtr ask = PointerA(request);
  if (!pl::IsValidRange(ask, 0, side_request::kSize)) return kServiceBadPointer;
  call.sideRecordRequest.resize(side_request::kSize);
  pl::ReadBytes(ask, 0, call.sideRecordRequest);
  std::uint16_t size = pl::ReadU16(ask, side_request::SizeWordOffset(type));
  call.requestedSize = size;
  if (refusedTypes_.contains(type)) return kServiceRefused;

  std::uint32_t bytes = 0;
  std::uint32_t tableSize = 0;
  std::uint32_t identifier = 0;
  switch (type) {
    case side::kTypeName:
      bytes = kNameHead + size;
      tableSize = size;
      identifier = kNameIdentifier;
      break;
    case side::kTypeSampler:
      bytes = std::max<std::uint32_t>(sampler::kSize, size);
      tableSize = bytes - kSamplerHead;
      identifier = kSamplerIdentifier;
      break;
    default:
      bytes = std::max<std::uint32_t>(loop::kTableSize, size);
      tableSize = size;
      break;
  }
  if (bytes > std::numeric_limits<std::uint16_t>::max()) return kServiceRefused;
  auto r = std::make_unique<Segment>(static_cast<std::uint16_t>(bytes));
  if (type == side::kTypeName) pl::WriteU32(r->At(), name_record::kIdentifier, identifier);
  if (type == side::kTypeSampler) {
    pl::WriteU32(r->At(), sampler::kIdentifier, identifier);
    pl::WriteU32(r->At(), sampler::kLength, tableSize);
  }
  SetRecord(slot, type, std::move(r), ClampToTableEntry(tableSize));
  return kServiceDone;
}

Host& TheHost() {
  static Host* host = new Host;  // never destroyed: the driver may call in during exit
  return *host;
}

}  // namespace hostapp

extern "C" void CALLWAVEMME(std::uint32_t request) {
  hostapp::TheHost().Serve(platform::FarPtr::FromSegPtr(request));
}
