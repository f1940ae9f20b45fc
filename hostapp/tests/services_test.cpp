// The host's wave services, called as the driver calls them: a 24-byte request block in
// selector memory, handed to CALLWAVEMME as a 32-bit far pointer.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "host/records.h"
#include "hostapp/host.h"
#include "wave/sound_file.h"

namespace hostapp {
namespace {

using namespace host;
namespace pl = platform;

// Each test sets slots through TheHost(), sends requests through the fixture's helpers, and then
// checks word 16, the far pointers left in the request, and the host's own accessors. All tests
// share the one host of the process, so SetUp resets it and makes two new blocks: the request and
// the side record request. Within a test the same request block serves every helper call, so
// fields that a call does not set keep their earlier values. Records are looked up through the
// side tables by base plus slot, and what the driver would write there is read back with GetSlot.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    TheHost().Reset();
    // GHND memory starts zeroed, so fields a test has not set read as 0. Both blocks stay locked
    // until TearDown, which keeps req_ and ask_ usable for the whole test.
    handle_ = pl::GlobalAlloc(pl::GHND, samp::kSize);
    req_ = pl::GlobalLock(handle_);
    ask_handle_ = pl::GlobalAlloc(pl::GHND, side_request::kSize);
    ask_ = pl::GlobalLock(ask_handle_);
  }
  void TearDown() override {
    pl::GlobalUnlock(handle_);
    pl::GlobalFree(handle_);
    pl::GlobalUnlock(ask_handle_);
    pl::GlobalFree(ask_handle_);
  }

  // Sets the service and slot, calls the host, returns word 16.
  std::uint16_t Call(std::uint16_t service, std::uint8_t slot) {
    // Just the service and slot are written here. Pointers, position and byte count must be in the
    // block before this call.
    SetService(req_, service);
    SetSlot(req_, slot);
    CALLWAVEMME(req_.SegPtr());
    return Result(req_);
  }
  // The same with the data transfer fields (position spans words 10 and 12).
  std::uint16_t Call(std::uint16_t service, std::uint8_t slot, std::uint32_t position,
                     std::uint16_t byteCount) {
    // The high half of position lands in word 12, which AllocSideRecord reads as the record type.
    // Alloc therefore uses the two-argument Call, since this one would overwrite its type.
    pl::WriteU32(req_, samp::kPosition, position);
    pl::WriteU16(req_, samp::kByteCount, byteCount);
    return Call(service, slot);
  }
  // AllocSideRecord as the driver makes it: a zeroed 68-byte request with the size in the
  // type's word, its address as pointerA, the type in word 12.
  std::uint16_t Alloc(std::uint8_t slot, std::uint16_t type, std::uint16_t size) {
    // Clearing first keeps the size word of an earlier type out of this request.
    pl::FillBytes(ask_, 0, side_request::kSize, 0);
    // An offset of 0 means the type has no size word. Nothing is written then, so an unsupported
    // type can still be sent to the host.
    if (std::uint32_t at = side_request::SizeWordOffset(type); at != 0) pl::WriteU16(ask_, at, size);
    pl::WriteU16(req_, samp::kSideRecordType, type);
    SetPointerA(req_, ask_);
    return Call(kAllocSideRecord, slot);
  }
  // PointerC names the record that describes the buffer, not the buffer itself, so the selector is
  // read from that record and paired with offset 0. The call also goes into the log and changes
  // the service and slot in the request. EXPECT is used because ASSERT cannot stand in a function
  // that returns a value.
  FarPtr Buffer() {
    EXPECT_EQ(Call(kGetTransferBuffer, 0), kServiceDone);
    return FarPtr(pl::ReadU16(PointerC(req_), transfer_ref::kSelector), 0);
  }
  FarPtr Desc(std::uint8_t slot) {
    EXPECT_EQ(Call(kGetWaveDesc, slot), kServiceDone);
    return PointerC(req_);
  }

  pl::HGLOBAL handle_ = 0;
  pl::HGLOBAL ask_handle_ = 0;
  FarPtr req_;
  FarPtr ask_;
};

// Builds test bytes in which a misplaced copy shows. The step of 7 runs through all 256 values
// before repeating, and i / 256 shifts each following run: byte 0 is 0, while byte 256 is 1793 cut
// to 8 bits, which is 1. A copy that is off by exactly 256 bytes is therefore noticed too. The
// sample rate stays at Wave's default.
Wave Counting(int channels, int bits, std::size_t frames) {
  Wave w;
  w.channels = channels;
  w.bitsPerSample = bits;
  w.data.resize(frames * channels * (bits / 8));
  for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return w;
}

TEST_F(Services, TransferBufferAndWaveDescAreTheHostsRecords) {
  FarPtr buffer = Buffer();
  EXPECT_TRUE(pl::IsValidRange(buffer, 0, kTransferBufferSize)) << "the driver uses 2048 bytes";
  pl::WriteU32(buffer, 2044, 0x01020304);  // writable up to its last used byte

  TheHost().SetSlot(2, Counting(2, 16, 10));
  FarPtr desc = Desc(2);
  EXPECT_EQ(desc, TheHost().WaveDesc(2));
  EXPECT_TRUE(pl::IsValidRange(desc, 0, wave::kSize));
  EXPECT_EQ(pl::ReadU16(desc, wave::kFormatTag), 1);
  EXPECT_EQ(pl::ReadU16(desc, wave::kChannels), 2);
  EXPECT_EQ(pl::ReadU32(desc, wave::kSamplesPerSec), 36000u);
  // 36000 frames of 4 bytes each, and below, 10 such frames make 40 bytes.
  EXPECT_EQ(pl::ReadU32(desc, wave::kAvgBytesPerSec), 144000u);
  EXPECT_EQ(pl::ReadU16(desc, wave::kBlockAlign), 4);
  EXPECT_EQ(pl::ReadU16(desc, wave::kBitsPerSample), 16);
  EXPECT_EQ(pl::ReadU32(desc, wave::kDataLength), 40u);
  EXPECT_NE(Desc(1), desc) << "each slot has its own WaveDesc";

  // The driver writes the wave description; the host takes it as the wave's format.
  pl::WriteU16(desc, wave::kChannels, 1);
  // With mono 16-bit frames of 2 bytes, a length of 6 is three frames. GetSlot must follow these
  // fields and return 6 of the 40 bytes stored, without any NotifySlotChanged in between.
  pl::WriteU16(desc, wave::kBlockAlign, 2);
  pl::WriteU32(desc, wave::kDataLength, 6);
  Wave back = TheHost().GetSlot(2);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(back.data.size(), 6u);
}

// ReadWaveData copies from frame `position` (frames, not bytes) into the buffer from
// offset 0; past the end of the wave it supplies what exists and leaves the rest as it was.
TEST_F(Services, ReadWaveDataMovesTheRightBytes) {
  struct Case {
    int channels, bits;
    std::size_t frames;
    std::uint32_t position;
    std::uint16_t byteCount;
    std::size_t supplied;
  };
  // The last number is the smaller of byteCount and what remains after position. For 1000 stereo
  // 16-bit frames from frame 512, 488 frames of 4 bytes remain, so 1952 of the 2048 bytes arrive.
  // In the last case position 512 lies past the 100 frames: nothing is supplied, yet the service
  // still reports kServiceDone.
  for (const Case& c : {Case{2, 16, 1000, 0, 2048, 2048}, Case{2, 16, 1000, 512, 2048, 488 * 4},
                        Case{1, 8, 1000, 512, 512, 488}, Case{1, 8, 700, 0, 512, 512},
                        Case{1, 16, 1000, 512, 1024, 976}, Case{2, 8, 300, 0, 1024, 600},
                        Case{1, 16, 100, 512, 1024, 0}}) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch " << c.bits << "bit pos " << c.position);
    Wave w = Counting(c.channels, c.bits, c.frames);
    TheHost().SetSlot(1, w);
    FarPtr buffer = Buffer();
    // The fill value marks bytes the service left alone, so writing zeros past the end of the wave
    // would fail the comparison below.
    pl::FillBytes(buffer, 0, kTransferBufferSize, 0xEE);
    ASSERT_EQ(Call(kReadWaveData, 1, c.position, c.byteCount), kServiceDone);
    std::vector<std::uint8_t> got(kTransferBufferSize);
    pl::ReadBytes(buffer, 0, got);
    // In the last case this offset lies beyond w.data, which does no harm because supplied is 0
    // and w.data is then not indexed.
    std::size_t from = c.position * w.BytesPerFrame();
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::uint8_t want = i < c.supplied ? w.data[from + i] : 0xEE;
      ASSERT_EQ(got[i], want) << "byte " << i;
    }
  }
}

TEST_F(Services, WriteWaveDataStoresBlocksAndPastDataLengthIsNoPartOfTheWave) {
  TheHost().SetSlot(0, Counting(1, 16, 64));  // 128 bytes
  FarPtr buffer = Buffer();
  std::vector<std::uint8_t> block(64);
  // The values 1 to 64 contain no zero, so the block cannot be mistaken for the zeroed gap checked
  // below.
  std::iota(block.begin(), block.end(), 1);
  pl::WriteBytes(buffer, 0, block);
  ASSERT_EQ(Call(kWriteWaveData, 0, 32, 64), kServiceDone);  // frames 32..63: bytes 64..127
  // The drain writes on past dataLength.
  ASSERT_EQ(Call(kWriteWaveData, 0, 96, 64), kServiceDone);  // bytes 192..255

  // This is a reference to the slot's own vector, not a copy. The size of 256 comes from frame 96
  // at 2 bytes, which is byte 192, plus the 64 bytes written.
  const std::vector<std::uint8_t>& stored = TheHost().StoredData(0);
  ASSERT_EQ(stored.size(), 256u);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), stored.begin() + 64));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), stored.begin() + 192));
  EXPECT_EQ(stored[128], 0) << "the gap is zero";

  Wave w = TheHost().GetSlot(0);
  ASSERT_EQ(w.data.size(), 128u) << "dataLength still says 128 bytes";
  EXPECT_EQ(w.data[0], Counting(1, 16, 64).data[0]) << "bytes before the write kept";
  EXPECT_TRUE(std::equal(block.begin(), block.end(), w.data.begin() + 64));

  // A read never hands out the bytes past dataLength.
  pl::FillBytes(buffer, 0, 64, 0xEE);
  // Frame 96 starts at byte 192, where bytes are stored but dataLength ends at 128. The call
  // succeeds and supplies nothing, so the fill value stays.
  ASSERT_EQ(Call(kReadWaveData, 0, 96, 64), kServiceDone);
  EXPECT_EQ(pl::ReadU8(buffer, 0), 0xEE);
}

// A slot saved as a file holds its wave alone, not the blocks the drain wrote past it.
TEST_F(Services, BlocksPastDataLengthAreNotSaved) {
  TheHost().SetSlot(0, Counting(1, 16, 40));  // 80 bytes
  // A nonzero marker at the start of the block makes the bytes past the wave differ from plain
  // padding.
  pl::WriteU16(Buffer(), 0, 0x7777);
  ASSERT_EQ(Call(kWriteWaveData, 0, 64, 64), kServiceDone);  // bytes 128..191
  EXPECT_EQ(TheHost().StoredData(0).size(), 192u);
  const std::vector<std::uint8_t> file = EncodeSoundFile(TheHost().GetSlot(0), "drain.wav");
  std::istringstream in(std::string(file.begin(), file.end()));
  // Comparing the whole vector checks the length as well: 80 bytes must come back although 192 are
  // stored.
  EXPECT_EQ(ReadSoundStream(in, "drain.wav").wave.data, Counting(1, 16, 40).data);
}

TEST_F(Services, NotifySlotChangedTakesUpTheNewDescriptionAndDropsTheOldBytes) {
  TheHost().SetSlot(3, Counting(2, 8, 100));
  FarPtr desc = Desc(3);
  // As a receive maps a voice: mono 16-bit at 18000 Hz, 40 samples.
  pl::WriteU16(desc, wave::kChannels, 1);
  // The format fields must be in place before NotifySlotChanged, which takes them up and drops the
  // 200 bytes of the old stereo wave.
  pl::WriteU16(desc, wave::kBitsPerSample, 16);
  pl::WriteU16(desc, wave::kBlockAlign, 2);
  pl::WriteU32(desc, wave::kSamplesPerSec, 18000);
  pl::WriteU32(desc, wave::kDataLength, 80);
  ASSERT_EQ(Call(kNotifySlotChanged, 3), kServiceDone);
  EXPECT_TRUE(TheHost().StoredData(3).empty());

  FarPtr buffer = Buffer();
  pl::FillBytes(buffer, 0, 64, 0x11);
  ASSERT_EQ(Call(kWriteWaveData, 3, 0, 64), kServiceDone);
  pl::FillBytes(buffer, 0, 64, 0x22);
  // Frame 32 is byte 64, so this block covers bytes 64 to 127. With dataLength at 80, the wave
  // keeps the first 16 of them.
  ASSERT_EQ(Call(kWriteWaveData, 3, 32, 64), kServiceDone);
  Wave w = TheHost().GetSlot(3);
  EXPECT_EQ(w.samplesPerSec, 18000u);
  ASSERT_EQ(w.data.size(), 80u);
  EXPECT_EQ(w.data[63], 0x11);
  EXPECT_EQ(w.data[64], 0x22);
}

TEST_F(Services, SideTablesDescribeEverySlotsRecords) {
  Wave w = Counting(1, 16, 4);
  w.name = "KICK";
  // The loop count of 8 in this sampler record differs on purpose from the two loops given next.
  // The host must keep the field as it is and not recount it.
  w.sampler = Sampler{0x44, 0, 27778, 57, 0, 30, 0, 8, 0};
  w.loops = {Loop{7, 0, 10, 20, 0, 0}, Loop{8, 0, 1, 3, 0, 0}};
  TheHost().SetSlot(1, w);

  ASSERT_EQ(Call(kGetSideTables, 0), kServiceDone);
  FarPtr sizes = PointerA(req_);
  FarPtr records = PointerB(req_);
  EXPECT_EQ(sizes, TheHost().SizeTable());
  EXPECT_EQ(records, TheHost().RecordTable());

  // Name: 8-byte head, data length 6 ("KICK", NUL, pad 0); sizeTable counts those 6.
  EXPECT_EQ(SideSize(sizes, side::kNameBase + 1), 6);
  FarPtr name = SideRecord(records, side::kNameBase + 1);
  EXPECT_EQ(pl::ReadU32(name, name_record::kDataLength), 6u);
  std::vector<std::uint8_t> text(6);
  pl::ReadBytes(name, name_record::kText, text);
  EXPECT_EQ(text, (std::vector<std::uint8_t>{'K', 'I', 'C', 'K', 0, 0}));

  FarPtr smpl = SideRecord(records, side::kSamplerBase + 1);
  EXPECT_TRUE(pl::IsValidRange(smpl, 0, sampler::kSize));
  // The table counts 36 bytes because the 8-byte head of the 44-byte record is left out.
  EXPECT_EQ(SideSize(sizes, side::kSamplerBase + 1), 36);
  EXPECT_EQ(pl::ReadU32(smpl, sampler::kManufacturer), 0x44u);
  EXPECT_EQ(pl::ReadU32(smpl, sampler::kSamplePeriod), 27778u);
  EXPECT_EQ(pl::ReadU32(smpl, sampler::kUnityNote), 57u);
  EXPECT_EQ(pl::ReadU32(smpl, sampler::kLoopCount), 8u);

  // Loops: the table always has room for 8 entries; sizeTable counts the two in use.
  FarPtr loops = SideRecord(records, side::kLoopBase + 1);
  EXPECT_TRUE(pl::IsValidRange(loops, 0, loop::kTableSize));
  // Two entries of 24 bytes. The size in the table tells used entries from spare ones, and the
  // first spare entry is marked with the empty type.
  EXPECT_EQ(SideSize(sizes, side::kLoopBase + 1), 48);
  EXPECT_EQ(pl::ReadU32(loops, loop::EntryAt(1) + loop::kStart), 1u);
  EXPECT_EQ(pl::ReadU32(loops, loop::EntryAt(1) + loop::kEnd), 3u);
  EXPECT_EQ(pl::ReadU32(loops, loop::EntryAt(2) + loop::kType), loop::kTypeEmpty);

  // The other slots have none: size 0 and a null pointer.
  for (std::uint32_t base : {side::kNameBase, side::kSamplerBase, side::kLoopBase}) {
    EXPECT_EQ(SideSize(sizes, base + 0), 0);
    EXPECT_TRUE(SideRecord(records, base + 2).IsNull());
  }
  EXPECT_EQ(TheHost().GetSlot(1), w);
}

// The receive's order of records: sampler (44), loops (192), then the name of 5 characters
// (request size 7), each written by the driver, then NotifySlotChanged.
TEST_F(Services, AllocSideRecordMakesRecordsAsLargeAsAskedAndKeepsTheTablesConsistent) {
  Wave old = Counting(1, 16, 4);
  old.name = "OLDNAME";
  TheHost().SetSlot(2, old);
  ASSERT_EQ(Call(kGetSideTables, 0), kServiceDone);
  FarPtr sizes = PointerA(req_);
  FarPtr records = PointerB(req_);
  // Kept so that the old record's selector can be tested after the new name has replaced it.
  FarPtr oldName = SideRecord(records, side::kNameBase + 2);

  ASSERT_EQ(Alloc(2, side::kTypeSampler, 44), kServiceDone);
  FarPtr smpl = SideRecord(records, side::kSamplerBase + 2);
  EXPECT_TRUE(pl::IsValidRange(smpl, 0, 44));
  EXPECT_FALSE(pl::IsValidRange(smpl, 0, 45));
  EXPECT_EQ(SideSize(sizes, side::kSamplerBase + 2), 36);

  ASSERT_EQ(Alloc(2, side::kTypeLoops, 192), kServiceDone);
  FarPtr loops = SideRecord(records, side::kLoopBase + 2);
  EXPECT_TRUE(pl::IsValidRange(loops, 0, 192));
  // A loop table has no head, so its size is counted in full: 8 entries of 24 bytes. The sampler's
  // requested 44 includes its head, whereas the name's 7 below excludes it and yields a record of
  // 15 bytes.
  EXPECT_EQ(SideSize(sizes, side::kLoopBase + 2), 192);

  ASSERT_EQ(Alloc(2, side::kTypeName, 7), kServiceDone);
  FarPtr name = SideRecord(records, side::kNameBase + 2);
  EXPECT_TRUE(pl::IsValidRange(name, 0, 8 + 7));
  EXPECT_FALSE(pl::IsValidRange(name, 0, 8 + 8));
  EXPECT_EQ(SideSize(sizes, side::kNameBase + 2), 7);
  // This also requires that the new name has not been given the old selector, since the old
  // pointer would then still be valid.
  EXPECT_FALSE(pl::IsValidRange(oldName, 0, 1)) << "the record replaced is freed";

  // PIANO and its NUL take 6 bytes, one less than the 7 asked for. The size table keeps 7 until
  // NotifySlotChanged reads this length from the record.
  pl::WriteU32(name, name_record::kDataLength, 6);
  pl::WriteCString(name, name_record::kText, "PIANO", 6);
  for (std::uint32_t i = 0; i < loop::kEntries; ++i) {
    pl::WriteU32(loops, loop::EntryAt(i) + loop::kIdentifier, 2047 + i);
    pl::WriteU32(loops, loop::EntryAt(i) + loop::kType, i == 0 ? 0 : 255);
    pl::WriteU32(loops, loop::EntryAt(i) + loop::kStart, i == 0 ? 100 : 0xFFFFFFFF);
    pl::WriteU32(loops, loop::EntryAt(i) + loop::kEnd, i == 0 ? 200 : 0xFFFFFFFF);
  }
  pl::WriteU32(smpl, sampler::kUnityNote, 48);
  ASSERT_EQ(Call(kNotifySlotChanged, 2), kServiceDone);
  EXPECT_EQ(SideSize(sizes, side::kNameBase + 2), 6) << "the text bytes the driver wrote";

  Wave w = TheHost().GetSlot(2);
  EXPECT_EQ(w.name, "PIANO");
  ASSERT_TRUE(w.sampler.has_value());
  EXPECT_EQ(w.sampler->unityNote, 48u);
  // All 8 entries come back, the empty ones included, because the size table still says 192 bytes.
  ASSERT_EQ(w.loops.size(), 8u);
  EXPECT_EQ(w.loops[0], (Loop{2047, 0, 100, 200, 0, 0}));
  EXPECT_EQ(w.loops[7].type, loop::kTypeEmpty);

  // NotifySlotChanged was the last service called, so the allocation of the name is the entry
  // before it. GetSlot is no service and leaves no entry.
  ServiceCall last = TheHost().Calls()[TheHost().Calls().size() - 2];
  EXPECT_EQ(last.service, kAllocSideRecord);
  EXPECT_EQ(last.word12, side::kTypeName);
  EXPECT_EQ(last.requestedSize, 7);
}

TEST_F(Services, RefusedRecordLeavesNonzeroAndTheTablesAsTheyWere) {
  Wave w = Counting(1, 16, 4);
  w.sampler = Sampler{};
  TheHost().SetSlot(0, w);
  FarPtr before = SideRecord(TheHost().RecordTable(), side::kSamplerBase);
  TheHost().RefuseSideRecords(side::kTypeSampler, true);
  EXPECT_NE(Alloc(0, side::kTypeSampler, 44), kServiceDone);
  // A refusal must come before anything is replaced: the table still names the old sampler record,
  // which stays in the slot.
  EXPECT_EQ(SideRecord(TheHost().RecordTable(), side::kSamplerBase), before);
  EXPECT_EQ(Alloc(0, side::kTypeLoops, 192), kServiceDone) << "only that type is refused";
  // Types other than name, sampler and loops give a nonzero result without any refusal hook.
  for (std::uint16_t type : {0, 1, 5, 6, 7}) EXPECT_NE(Alloc(0, type, 10), kServiceDone) << type;
  TheHost().RefuseSideRecords(side::kTypeSampler, false);
  EXPECT_EQ(Alloc(0, side::kTypeSampler, 44), kServiceDone);
}

TEST_F(Services, BadSlotsAndBadPointersGiveNonzeroResultsAndNeverCrash) {
  // 4 is the first slot number out of range and 255 the largest a byte can hold. Position 0 and 64
  // bytes are acceptable values, so the slot alone is at fault.
  for (std::uint8_t slot : {4, 255})
    for (std::uint16_t service : {kGetWaveDesc, kReadWaveData, kWriteWaveData, kNotifySlotChanged})
      EXPECT_NE(Call(service, slot, 0, 64), kServiceDone) << service << " slot " << int(slot);
  EXPECT_NE(Alloc(4, side::kTypeName, 7), kServiceDone);
  EXPECT_NE(Call(99, 0), kServiceDone) << "unknown service";

  // AllocSideRecord whose pointerA names no block.
  pl::WriteU16(req_, samp::kSideRecordType, side::kTypeName);
  // The pointer is set by hand because Alloc would put the valid ask_ there.
  SetPointerA(req_, FarPtr(0x1234, 0));
  EXPECT_EQ(Call(kAllocSideRecord, 0), kServiceBadPointer);
  // The selector is valid here but just 2 bytes remain behind the offset, so the host must check
  // the whole range of the request record.
  SetPointerA(req_, FarPtr(ask_.selector, side_request::kSize - 2));  // runs off the block
  EXPECT_EQ(Call(kAllocSideRecord, 0), kServiceBadPointer);

  // A byteCount beyond the transfer buffer, a position far beyond any wave.
  TheHost().SetSlot(0, Counting(1, 16, 10));
  // The limit is the buffer's full 4096 bytes, not the 2048 that the driver uses, so 4097 is the
  // first count refused.
  EXPECT_EQ(Call(kReadWaveData, 0, 0, kTransferBufferBytes + 1), kServiceBadRange);
  // In 32-bit arithmetic this range would wrap: 0xFFFFFFE0 frames of 2 bytes give 0xFFFFFFC0, and
  // adding 64 gives 0, which looks like a small end offset. The range check has to hold without
  // that wrap, and the 20 stored bytes must stay as they were.
  EXPECT_EQ(Call(kWriteWaveData, 0, 0xFFFFFFE0u, 64), kServiceBadRange);
  EXPECT_TRUE(TheHost().StoredData(0).size() == 20u);

  // The request block itself is no valid memory: the call returns and is logged.
  std::size_t calls = TheHost().Calls().size();
  CALLWAVEMME(FarPtr(0x4321, 0).SegPtr());
  // Only the last 4 bytes of the block lie behind this pointer, so word 16 is out of reach. The
  // result can be seen in the call log alone.
  CALLWAVEMME(FarPtr(req_.selector, samp::kSize - 4).SegPtr());
  EXPECT_EQ(TheHost().Calls().size(), calls + 2);
  EXPECT_EQ(TheHost().Calls().back().result, kServiceBadPointer);
  // The count taken before the two calls is the index of the first of them.
  EXPECT_EQ(TheHost().Calls()[calls].service, ServiceCall::kUnreadable);
}

TEST_F(Services, CallLogRecordsEachCallAndResetClearsIt) {
  TheHost().SetSlot(1, Counting(1, 16, 100));
  Call(kPrepareTransfer, 1);
  Call(kGetTransferBuffer, 0);
  Call(kGetWaveDesc, 1);
  Call(kReadWaveData, 1, 32, 64);
  EXPECT_EQ(TheHost().Services(), (std::vector<std::uint16_t>{32, 0, 1, 4}));
  // A reference into the log, so it has to be used before the Reset below clears the entries.
  const ServiceCall& read = TheHost().Calls().back();
  EXPECT_EQ(read.slot, 1);
  EXPECT_EQ(read.position, 32u);
  EXPECT_EQ(read.byteCount, 64);
  EXPECT_EQ(read.result, kServiceDone);

  // Set just before Reset, so that the successful Alloc further down proves the refusal was
  // lifted.
  TheHost().RefuseSideRecords(side::kTypeName, true);
  TheHost().Reset();
  EXPECT_TRUE(TheHost().Calls().empty());
  EXPECT_TRUE(TheHost().GetSlot(1).data.empty());
  EXPECT_EQ(Alloc(1, side::kTypeName, 7), kServiceDone) << "Reset lifts refusals";
  // The fixture's own two blocks are already in this count, so the test compares before and after
  // instead of expecting zero.
  int blocks = pl::LiveGlobalBlocks();
  TheHost().SetSlot(1, Counting(2, 8, 10));
  Call(kGetSideTables, 0);
  EXPECT_EQ(pl::LiveGlobalBlocks(), blocks) << "host records are no global blocks";
}

}  // namespace
}  // namespace hostapp
