// Segmented memory on a flat address space: selectors, far pointers, global memory
// blocks and the local heap of a data segment.
//
// A far pointer is a 16-bit selector and a 16-bit offset. The selector table maps each
// live selector to a block (bytes and size). Resolve() is the one function that turns a
// far pointer into real bytes, and it checks the block's limit: a null, freed or
// out-of-range far pointer throws BadPointer, never reads or writes stray memory. Every
// other accessor here goes through it.
//
// Selectors have the shape of protected-mode LDT selectors (8k + 7) and the handle of a
// global block is its selector minus one (8k + 6), so a selector passed where a handle
// belongs, or the reverse, is caught. Freed selectors are reused as late as possible, so
// a stale pointer keeps failing for a long time instead of reaching a new block.
//
// The table is guarded by one lock: MIDI input callbacks fill buffers from another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

using Selector = std::uint16_t;
using HGLOBAL = std::uint16_t;

struct FarPtr {
  Selector selector = 0;
  std::uint16_t offset = 0;

  constexpr FarPtr() = default;
  constexpr FarPtr(Selector sel, std::uint16_t off) : selector(sel), offset(off) {}

  // The 32-bit form: selector in the high word, offset in the low word.
  static constexpr FarPtr FromSegPtr(std::uint32_t v) {
    return FarPtr(static_cast<Selector>(v >> 16), static_cast<std::uint16_t>(v));
  }
  constexpr std::uint32_t SegPtr() const { return (std::uint32_t{selector} << 16) | offset; }
  constexpr bool IsNull() const { return selector == 0; }
  constexpr bool operator==(const FarPtr&) const = default;
};

// A far pointer that names no live block, or a range that leaves its block.
class BadPointer : public std::runtime_error {
 public:
  BadPointer(FarPtr p, std::uint32_t at, std::size_t length);
  FarPtr pointer;
  std::uint32_t at;
  std::size_t length;
};

// Global memory flags.
inline constexpr std::uint16_t GMEM_FIXED = 0x0000;
inline constexpr std::uint16_t GMEM_MOVEABLE = 0x0002;
inline constexpr std::uint16_t GMEM_ZEROINIT = 0x0040;
inline constexpr std::uint16_t GMEM_DDESHARE = 0x2000;
inline constexpr std::uint16_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Local memory flags.
inline constexpr std::uint16_t LMEM_FIXED = 0x0000;
inline constexpr std::uint16_t LMEM_ZEROINIT = 0x0040;

// The largest global block (the 16-bit system's limit was about 16 MiB).
inline constexpr std::uint32_t kMaxGlobalBlock = 16u << 20;

// Resolves `length` bytes at p + at. Throws BadPointer. The span stays valid until the
// block is freed; prefer the copying accessors below where another thread may free it.
std::span<std::uint8_t> Resolve(FarPtr p, std::uint32_t at, std::size_t length);

// Whether Resolve(p, at, length) would succeed.
bool IsValidRange(FarPtr p, std::uint32_t at, std::size_t length);

// Little-endian accessors at p + at, bounds-checked (BadPointer).
std::uint8_t ReadU8(FarPtr p, std::uint32_t at = 0);
std::uint16_t ReadU16(FarPtr p, std::uint32_t at = 0);
std::uint32_t ReadU32(FarPtr p, std::uint32_t at = 0);
inline std::int16_t ReadI16(FarPtr p, std::uint32_t at = 0) {
  return static_cast<std::int16_t>(ReadU16(p, at));
}
inline std::int32_t ReadI32(FarPtr p, std::uint32_t at = 0) {
  return static_cast<std::int32_t>(ReadU32(p, at));
}
void WriteU8(FarPtr p, std::uint32_t at, std::uint8_t v);
void WriteU16(FarPtr p, std::uint32_t at, std::uint16_t v);
void WriteU32(FarPtr p, std::uint32_t at, std::uint32_t v);
// A far pointer stored as offset word then segment word (the layout of a table entry).
FarPtr ReadFarPtr(FarPtr p, std::uint32_t at = 0);
void WriteFarPtr(FarPtr p, std::uint32_t at, FarPtr v);

void ReadBytes(FarPtr p, std::uint32_t at, std::span<std::uint8_t> out);
void WriteBytes(FarPtr p, std::uint32_t at, std::span<const std::uint8_t> in);
void FillBytes(FarPtr p, std::uint32_t at, std::size_t length, std::uint8_t value);

// A NUL-terminated text of at most maxLength characters starting at p + at; reading stops
// at the NUL, at maxLength, or throws BadPointer if the block ends before either.
std::string ReadCString(FarPtr p, std::uint32_t at, std::size_t maxLength);
// Writes text and a NUL into a buffer of `capacity` bytes, cutting the text to capacity - 1.
void WriteCString(FarPtr p, std::uint32_t at, std::string_view text, std::size_t capacity);

// ---- Global memory -------------------------------------------------------------------

// Returns the handle of a new block, or 0 (failure). Without GMEM_ZEROINIT the block holds
// a fill pattern, not zeros, so code that relies on zeroed memory it did not ask for shows.
HGLOBAL GlobalAlloc(std::uint16_t flags, std::uint32_t bytes);
// Returns the block's address (selector:0) and counts the lock, or a null pointer (failure).
FarPtr GlobalLock(HGLOBAL h);
// Returns true while the block stays locked, false when unlocked or on failure.
bool GlobalUnlock(HGLOBAL h);
// Returns the handle of the global block with this selector, or 0 (failure).
HGLOBAL GlobalHandle(Selector sel);
// Returns 0 on success, the handle on failure.
HGLOBAL GlobalFree(HGLOBAL h);
// Returns the block's size in bytes, or 0 (failure).
std::uint32_t GlobalSize(HGLOBAL h);

// The number of live global blocks (tests check that work frees what it made).
int LiveGlobalBlocks();

// Test hook: the next `count` allocations succeed, then GlobalAlloc fails until the hook
// is turned off with a negative count.
void FailGlobalAllocAfter(int count);

// ---- Segments and the local heap -----------------------------------------------------

// A data segment: a block of its own with a selector (not a global block, so it is not
// counted as one) holding a module's static data at the offsets the module chooses, and
// a local heap in [heapStart, size) from which LocalAlloc hands out near offsets.
class DataSegment {
 public:
  DataSegment(std::uint16_t size, std::uint16_t heapStart);
  ~DataSegment();
  DataSegment(const DataSegment&) = delete;
  DataSegment& operator=(const DataSegment&) = delete;

  Selector selector() const { return selector_; }
  FarPtr At(std::uint16_t offset) const { return FarPtr(selector_, offset); }

  // Returns the near offset of a new block, or 0 (failure).
  std::uint16_t LocalAlloc(std::uint16_t flags, std::uint16_t bytes);
  // Returns 0 on success, the offset on failure.
  std::uint16_t LocalFree(std::uint16_t offset);
  int LiveLocalBlocks() const;

 private:
  Selector selector_;
  std::uint16_t heapStart_;
  std::uint16_t heapEnd_;
  struct Blocks;
  Blocks* blocks_;
};

}  // namespace platform
