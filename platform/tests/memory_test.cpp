/*
 * Checks global memory blocks, the far pointers into them and the local heap of a data segment.
 * The global tests share one path: GlobalAlloc gives a handle, GlobalLock turns it into a far
 * pointer, and the Read and Write helpers reach the bytes through that pointer. The count of live
 * global blocks is not tied to one test, so each test frees what it took and counts are compared
 * with a value read at its start.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(GlobalMemory, ZeroInitAndFillPatternAndHandleSelectorPairing) {
  int before = LiveGlobalBlocks();
  HGLOBAL zeroed = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 100);
  HGLOBAL raw = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(zeroed, 0);
  ASSERT_NE(raw, 0);
  EXPECT_EQ(LiveGlobalBlocks(), before + 2);

  FarPtr z = GlobalLock(zeroed);
  FarPtr r = GlobalLock(raw);
  EXPECT_EQ(z.offset, 0);
  // A four-byte read at 96 covers bytes 96 to 99, the last of the 100 requested.
  EXPECT_EQ(ReadU32(z, 96), 0u);
  EXPECT_NE(ReadU32(r, 0), 0u) << "memory not asked to be zeroed must not pass as zeroed";

  EXPECT_EQ(GlobalHandle(z.selector), zeroed);
  EXPECT_EQ(GlobalHandle(zeroed), 0) << "a handle is not a selector";
  EXPECT_EQ(GlobalSize(zeroed), 100u);

  // Only one lock was taken, so this unlock drops the last one; false means no lock is left, not
  // that the call failed.
  EXPECT_TRUE(GlobalUnlock(zeroed) == false);
  EXPECT_EQ(GlobalFree(zeroed), 0);
  EXPECT_EQ(GlobalFree(zeroed), zeroed) << "a second free fails";
  GlobalUnlock(raw);
  EXPECT_EQ(GlobalFree(raw), 0);
  EXPECT_EQ(LiveGlobalBlocks(), before);
}

TEST(FarPointers, EveryResolveIsBoundsChecked) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  FarPtr p = GlobalLock(h);
  // Stored low byte first, as 44 33 22 11 from offset 12, so the word at 12 is 0x3344 and byte 15
  // is 0x11.
  WriteU32(p, 12, 0x11223344);
  EXPECT_EQ(ReadU16(p, 12), 0x3344);
  EXPECT_EQ(ReadU8(p, 15), 0x11);
  // Bytes 13 to 16 are wanted and 15 is the last one: the whole access must fit, not just its
  // start.
  EXPECT_THROW(ReadU32(p, 13), BadPointer);
  EXPECT_THROW(ReadU8(FarPtr(p.selector, 16)), BadPointer);
  EXPECT_THROW(WriteU8(FarPtr(), 0, 1), BadPointer) << "null pointer";
  EXPECT_THROW(ReadU8(FarPtr(static_cast<Selector>(p.selector - 1), 0)), BadPointer) << "not a selector";
  EXPECT_FALSE(IsValidRange(p, 0, 17));
  EXPECT_TRUE(IsValidRange(p, 0, 16));
  GlobalFree(h);
  EXPECT_THROW(ReadU8(p), BadPointer) << "freed block";
}

TEST(FarPointers, TextsAndTableEntries) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  FarPtr p = GlobalLock(h);
  // The limit of 5 counts the closing zero, so four characters fit.
  WriteCString(p, 0, "ABCDEFGH", 5);
  EXPECT_EQ(ReadCString(p, 0, 80), "ABCD");
  WriteFarPtr(p, 8, FarPtr(0x1237, 0x0042));
  EXPECT_EQ(ReadU16(p, 8), 0x0042) << "offset word first";
  EXPECT_EQ(ReadU16(p, 10), 0x1237);
  EXPECT_EQ(ReadFarPtr(p, 8), FarPtr(0x1237, 0x0042));
  // Overwrites every zero in the block, so the read meets the block's end before its limit of 80.
  FillBytes(p, 0, 16, 'x');
  EXPECT_THROW(ReadCString(p, 0, 80), BadPointer) << "a text that runs off its block";
  GlobalFree(h);
}

TEST(GlobalMemory, InjectedFailure) {
  FailGlobalAllocAfter(1);
  HGLOBAL first = GlobalAlloc(GHND, 8);
  EXPECT_NE(first, 0);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0);
  // Switches the injected failure off; left on, it would also fail allocations of later tests.
  FailGlobalAllocAfter(-1);
  HGLOBAL third = GlobalAlloc(GHND, 8);
  EXPECT_NE(third, 0);
  GlobalFree(first);
  GlobalFree(third);
}

TEST(DataSegment, LocalHeapHandsOutDisjointNearBlocks) {
  int globals = LiveGlobalBlocks();
  // 0x200 bytes with the heap from 0x100 leave 256. Two blocks of 80 take 160, so at most 96
  // remain and 200 cannot fit.
  DataSegment ds(0x200, 0x100);
  std::uint16_t a = ds.LocalAlloc(LMEM_ZEROINIT, 80);
  std::uint16_t b = ds.LocalAlloc(LMEM_FIXED, 80);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_GE(a, 0x100);
  EXPECT_TRUE(a + 80 <= b || b + 80 <= a);
  EXPECT_EQ(ReadU8(ds.At(a), 79), 0);
  EXPECT_EQ(ds.LocalAlloc(0, 200), 0) << "heap full";
  EXPECT_EQ(ds.LocalFree(a), 0);
  EXPECT_EQ(ds.LocalFree(a), a);
  EXPECT_EQ(ds.LiveLocalBlocks(), 1);
  EXPECT_EQ(LiveGlobalBlocks(), globals) << "a segment is not a global block";
}

}  // namespace
}  // namespace platform
