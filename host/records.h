// The records that the driver and the host exchange, as named offsets with little-endian
// accessors over far pointers. Both sides (the driver's host/ and the host program's
// hostapp/) use these, so the two can never disagree on a layout.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace host {

using platform::FarPtr;

// SampRequest: the 24-byte request block of CALLSAMPDLL and of the host's wave services.
// Far pointers are split into a segment word and an offset word that do not lie side by
// side; pointerA and pointerC share segment word 2.
//
//   off  width  CALLSAMPDLL                          wave services
//    2    16    segment of pointerA and pointerC     same
//    4    16    segment of pointerB                  same
//    6    16    offset of pointerA                   data calls: 0
//    8    16    offset of pointerB                   data calls: byteCount
//   10    16    offset of pointerC; cmd 2: out dev   data calls: position, low word
//   12    16    cmd 2: in device                     data calls: position, high word;
//                                                    service 262: side-record type
//   14     8    slot; cmd 0: hostWindow low;         slot
//               cmd 2: out channel
//   15     8    cmd 0: hostWindow high;              data calls: 0
//               cmd 2: in channel
//   16    16    result                               service (the host writes its result)
//   17     8    command (dispatch byte)
namespace samp {
inline constexpr std::uint32_t kSize = 24;
inline constexpr std::uint32_t kSegmentA = 2;  // also the segment of pointerC
inline constexpr std::uint32_t kSegmentB = 4;
inline constexpr std::uint32_t kOffsetA = 6;
inline constexpr std::uint32_t kOffsetB = 8;
inline constexpr std::uint32_t kOffsetC = 10;
inline constexpr std::uint32_t kWord12 = 12;
inline constexpr std::uint32_t kSlot = 14;
inline constexpr std::uint32_t kByte15 = 15;
inline constexpr std::uint32_t kResult = 16;  // = service on calls to the host
inline constexpr std::uint32_t kCommand = 17;
// Data transfer fields of ReadWaveData and WriteWaveData.
inline constexpr std::uint32_t kByteCount = 8;
inline constexpr std::uint32_t kPosition = 10;  // 32 bits over words 10 and 12
inline constexpr std::uint32_t kSideRecordType = 12;
// Command 0 and command 2.
inline constexpr std::uint32_t kHostWindow = 14;  // 16 bits
inline constexpr std::uint32_t kMidiOutDevice = 10;
inline constexpr std::uint32_t kMidiInDevice = 12;
inline constexpr std::uint32_t kMidiOutChannel = 14;
inline constexpr std::uint32_t kMidiInChannel = 15;
}  // namespace samp

inline FarPtr PointerA(FarPtr req) {
  return FarPtr(platform::ReadU16(req, samp::kSegmentA), platform::ReadU16(req, samp::kOffsetA));
}
inline FarPtr PointerB(FarPtr req) {
  return FarPtr(platform::ReadU16(req, samp::kSegmentB), platform::ReadU16(req, samp::kOffsetB));
}
inline FarPtr PointerC(FarPtr req) {
  return FarPtr(platform::ReadU16(req, samp::kSegmentA), platform::ReadU16(req, samp::kOffsetC));
}
inline void SetPointerA(FarPtr req, FarPtr p) {
  platform::WriteU16(req, samp::kSegmentA, p.selector);
  platform::WriteU16(req, samp::kOffsetA, p.offset);
}
inline void SetPointerB(FarPtr req, FarPtr p) {
  platform::WriteU16(req, samp::kSegmentB, p.selector);
  platform::WriteU16(req, samp::kOffsetB, p.offset);
}
inline void SetPointerC(FarPtr req, FarPtr p) {
  platform::WriteU16(req, samp::kSegmentA, p.selector);
  platform::WriteU16(req, samp::kOffsetC, p.offset);
}
inline std::uint8_t Slot(FarPtr req) { return platform::ReadU8(req, samp::kSlot); }
inline void SetSlot(FarPtr req, std::uint8_t slot) { platform::WriteU8(req, samp::kSlot, slot); }
inline std::uint16_t Result(FarPtr req) { return platform::ReadU16(req, samp::kResult); }
inline void SetResult(FarPtr req, std::uint16_t r) { platform::WriteU16(req, samp::kResult, r); }
inline std::uint16_t Service(FarPtr req) { return platform::ReadU16(req, samp::kResult); }
inline void SetService(FarPtr req, std::uint16_t s) { platform::WriteU16(req, samp::kResult, s); }
inline std::uint8_t Command(FarPtr req) { return platform::ReadU8(req, samp::kCommand); }
inline std::uint32_t Position(FarPtr req) { return platform::ReadU32(req, samp::kPosition); }
inline std::uint16_t ByteCount(FarPtr req) { return platform::ReadU16(req, samp::kByteCount); }

// Results of CALLSAMPDLL commands.
inline constexpr std::uint16_t kResultDone = 0x00;
inline constexpr std::uint16_t kResultNoHandler = 0x80;
inline constexpr std::uint16_t kResultListCancelled = 0xA0;
inline constexpr std::uint16_t kResultFailed = 0xFF;

// Wave services (word 16 of a request to CALLWAVEMME).
enum WaveService : std::uint16_t {
  kGetTransferBuffer = 0,
  kGetWaveDesc = 1,
  kReadWaveData = 4,
  kWriteWaveData = 5,
  kGetSideTables = 8,
  kPrepareTransfer = 32,
  kNotifySlotChanged = 261,
  kAllocSideRecord = 262,
};

// WaveDesc: the wave description of one slot. Bytes 20 to 35 are laid out as the PCM
// wave format record; bytes 0 to 19 and 36 to 39 are the host's.
namespace wave {
inline constexpr std::uint32_t kSize = 44;
inline constexpr std::uint32_t kFormatTag = 20;      // 16: 1 = PCM
inline constexpr std::uint32_t kChannels = 22;       // 16
inline constexpr std::uint32_t kSamplesPerSec = 24;  // 32
inline constexpr std::uint32_t kAvgBytesPerSec = 28; // 32
inline constexpr std::uint32_t kBlockAlign = 32;     // 16
inline constexpr std::uint32_t kBitsPerSample = 34;  // 16
inline constexpr std::uint32_t kDataLength = 40;     // 32: bytes of sample data
}  // namespace wave

// The transfer buffer: all sample bytes pass through it; the driver uses bytes 0 to 2047.
// GetTransferBuffer returns a TransferBufferRef whose first word is its selector.
inline constexpr std::uint32_t kTransferBufferSize = 2048;
namespace transfer_ref {
inline constexpr std::uint32_t kSelector = 0;
}

// Side tables: sizeTable (signed 16-bit entries) and recordTable (far pointers, offset word
// then segment word); entry base + slot belongs to one record kind.
namespace side {
inline constexpr std::uint32_t kNameBase = 22;
inline constexpr std::uint32_t kSamplerBase = 275;
inline constexpr std::uint32_t kLoopBase = 286;
inline constexpr std::uint32_t kEntries = 290;  // enough for every index above
inline constexpr std::uint16_t kTypeName = 2;
inline constexpr std::uint16_t kTypeLoops = 3;
inline constexpr std::uint16_t kTypeSampler = 4;
}  // namespace side

inline std::int16_t SideSize(FarPtr sizeTable, std::uint32_t index) {
  return platform::ReadI16(sizeTable, 2 * index);
}
inline FarPtr SideRecord(FarPtr recordTable, std::uint32_t index) {
  return platform::ReadFarPtr(recordTable, 4 * index);
}

// NameRecord: 8-byte head (identifier, data length n), then the NUL-terminated text padded
// to even length. sizeTable counts the text bytes after the head.
namespace name_record {
inline constexpr std::uint32_t kIdentifier = 0;
inline constexpr std::uint32_t kDataLength = 4;
inline constexpr std::uint32_t kText = 8;
}  // namespace name_record

// SamplerRecord: 44 bytes, an 8-byte head then the RIFF 'smpl' chunk header, 32 bits each.
namespace sampler {
inline constexpr std::uint32_t kSize = 44;
inline constexpr std::uint32_t kIdentifier = 0;
inline constexpr std::uint32_t kLength = 4;
inline constexpr std::uint32_t kManufacturer = 8;
inline constexpr std::uint32_t kProduct = 12;
inline constexpr std::uint32_t kSamplePeriod = 16;  // nanoseconds
inline constexpr std::uint32_t kUnityNote = 20;
inline constexpr std::uint32_t kPitchFraction = 24;
inline constexpr std::uint32_t kSmpteFormat = 28;
inline constexpr std::uint32_t kSmpteOffset = 32;
inline constexpr std::uint32_t kLoopCount = 36;
inline constexpr std::uint32_t kSamplerDataLength = 40;
}  // namespace sampler

// LoopTable: eight LoopEntry records of 24 bytes with no head; entry i at 24 * i. Each is
// the RIFF 'smpl' loop record. An empty entry has type 255 and start = end = -1.
namespace loop {
inline constexpr std::uint32_t kEntrySize = 24;
inline constexpr std::uint32_t kEntries = 8;
inline constexpr std::uint32_t kTableSize = kEntrySize * kEntries;  // 192
inline constexpr std::uint32_t kIdentifier = 0;
inline constexpr std::uint32_t kType = 4;
inline constexpr std::uint32_t kStart = 8;
inline constexpr std::uint32_t kEnd = 12;
inline constexpr std::uint32_t kFraction = 16;
inline constexpr std::uint32_t kPlayCount = 20;
inline constexpr std::uint32_t kTypeForward = 0;
inline constexpr std::uint32_t kTypeEmpty = 255;
inline constexpr std::uint32_t kFirstIdentifier = 2047;
inline constexpr std::uint32_t EntryAt(std::uint32_t i) { return kEntrySize * i; }
}  // namespace loop

// SideRecordRequest: 68 bytes, all zero but the 16-bit size of the wanted record in the
// word that belongs to its type.
namespace side_request {
inline constexpr std::uint32_t kSize = 68;
// Offset of the size word for record types 1 to 6; 0 for a type outside that range.
inline constexpr std::uint32_t SizeWordOffset(std::uint16_t type) {
  switch (type) {
    case 1: return 6;
    case 2: return 28;
    case 3: return 50;
    case 4: return 48;
    case 5: return 54;
    case 6: return 58;
    default: return 0;
  }
}
}  // namespace side_request

}  // namespace host

// The host's entry, exported by the host program and imported by the driver: one far
// pointer (selector in the high word) to a SampRequest with the service in word 16.
extern "C" void CALLWAVEMME(std::uint32_t request);
