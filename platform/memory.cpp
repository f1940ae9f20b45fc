/*
 * Gives the program segmented memory: each block is an array of its own behind a 16-bit selector,
 * and a far pointer becomes real bytes only after its range is checked. The read and write helpers
 * go through WithBytes, which holds the table's lock while it resolves the pointer and touches the
 * bytes, and a bad range throws BadPointer. Global blocks and data segments draw their selectors
 * from one shared table. A data segment also runs a small heap inside its block, with the
 * bookkeeping held outside the segment's bytes.
 */
#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// Selector index i is the selector (i << 3) | 7; index 0 is the null selector.
constexpr std::size_t kSelectorCount = 8192;
// New arrays start out zeroed, so this fill is what makes a block allocated without the zero flag
// come out non-zero.
constexpr std::uint8_t kUninitialisedFill = 0xCD;

// The kind keeps the Global functions off data segments, which share the table but belong to their
// DataSegment object.
enum class BlockKind : std::uint8_t { Free, Global, Segment };

struct Block {
  BlockKind kind = BlockKind::Free;
  std::uint16_t flags = 0;
  std::uint16_t lockCount = 0;
  std::uint32_t size = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
};

struct SelectorTable {
  // Recursive because WithBytes holds it while calling Resolve, which locks it again; a plain
  // mutex would deadlock there.
  std::recursive_mutex lock;
  std::vector<Block> blocks = std::vector<Block>(kSelectorCount);
  // Where the next search starts; runs from 1 to kSelectorCount - 1, so the null selector's entry
  // is never taken.
  std::size_t nextIndex = 1;
  int liveGlobal = 0;
  // Global allocations that may still succeed before the injected failures begin; -1 means no
  // limit.
  int failAfter = -1;

  static Selector SelectorOf(std::size_t index) { return static_cast<Selector>((index << 3) | 7); }
  // A selector without all three low bits set maps to 0, which Find rejects. Index 1 is selector
  // 0x000F, index 2 is 0x0017; a 16-bit value shifted by 3 is at most 8191, so the index always
  // fits the table.
  static std::size_t IndexOf(Selector sel) {
    return (sel & 7) == 7 ? static_cast<std::size_t>(sel >> 3) : 0;
  }

  Block* Find(Selector sel) {
    std::size_t i = IndexOf(sel);
    if (i == 0 || blocks[i].kind == BlockKind::Free) return nullptr;
    return &blocks[i];
  }

  // Next-fit over the table, so freed selectors come back as late as possible.
  std::size_t Take(BlockKind kind, std::uint32_t size, std::uint16_t flags) {
    // Tries every index but 0 once, starting at nextIndex, and returns 0 when all are in use.
    for (std::size_t n = 1; n < kSelectorCount; ++n) {
      std::size_t i = nextIndex;
      nextIndex = nextIndex + 1 < kSelectorCount ? nextIndex + 1 : 1;
      if (blocks[i].kind != BlockKind::Free) continue;
      Block& b = blocks[i];
      b.kind = kind;
      b.flags = flags;
      b.lockCount = 0;
      b.size = size;
      // An empty block still owns one byte, which GlobalAlloc's fill writes to. Its size stays 0,
      // so Resolve gives no access to that byte.
      b.bytes = std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size);
      return i;
    }
    return 0;
  }

  // Frees the bytes, so spans from Resolve into this block dangle afterwards. The count of live
  // global blocks is left to the caller.
  void Release(std::size_t i) {
    blocks[i] = Block{};
  }
};

SelectorTable& Table() {
  static SelectorTable* table = new SelectorTable;  // never destroyed: callbacks may outlive statics
  return *table;
}

}  // namespace

// The message reads like "bad far pointer 000F:0010+2 (4 bytes)"; snprintf cuts it if the numbers
// are too long for the buffer.
BadPointer::BadPointer(FarPtr p, std::uint32_t at_, std::size_t length_)
    : std::runtime_error("bad far pointer " + [&] {
        char text[40];
        std::snprintf(text, sizeof text, "%04X:%04X+%u (%zu bytes)", p.selector, p.offset,
                      static_cast<unsigned>(at_), length_);
        return std::string(text);
      }()),
      pointer(p),
      at(at_),
      length(length_) {}

// The span stays usable after the lock is dropped only as long as the block is not released;
// WithBytes keeps the lock for that reason.
std::span<std::uint8_t> Resolve(FarPtr p, std::uint32_t at, std::size_t length) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = t.Find(p.selector);
  std::uint64_t start = std::uint64_t{p.offset} + at;
  // The 64-bit start cannot wrap, and testing it against the size first keeps the subtraction from
  // going below zero. In a 16-byte block, offset 12 plus 2 is start 14: 2 bytes pass, 3 throw.
  // Zero bytes at the very end are allowed.
  if (b == nullptr || start > b->size || length > b->size - start) throw BadPointer(p, at, length);
  return {b->bytes.get() + start, length};
}

// The same test as in Resolve, answered without throwing; the two must change together.
bool IsValidRange(FarPtr p, std::uint32_t at, std::size_t length) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = t.Find(p.selector);
  std::uint64_t start = std::uint64_t{p.offset} + at;
  return b != nullptr && start <= b->size && length <= b->size - start;
}

namespace {
template <typename Fn>
void WithBytes(FarPtr p, std::uint32_t at, std::size_t length, Fn fn) {
  std::lock_guard guard(Table().lock);
  fn(Resolve(p, at, length).data());
}
}  // namespace

std::uint8_t ReadU8(FarPtr p, std::uint32_t at) {
  std::uint8_t v = 0;
  WithBytes(p, at, 1, [&](std::uint8_t* b) { v = b[0]; });
  return v;
}

std::uint16_t ReadU16(FarPtr p, std::uint32_t at) {
  std::uint16_t v = 0;
  // The low byte comes first: bytes 34 12 read as 0x1234, whatever the host's byte order.
  WithBytes(p, at, 2, [&](std::uint8_t* b) { v = static_cast<std::uint16_t>(b[0] | (b[1] << 8)); });
  return v;
}

std::uint32_t ReadU32(FarPtr p, std::uint32_t at) {
  std::uint32_t v = 0;
  WithBytes(p, at, 4, [&](std::uint8_t* b) {
    // Each byte is widened before its shift, as a byte promoted to int would reach the sign bit
    // when shifted by 24.
    v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
        (std::uint32_t{b[3]} << 24);
  });
  return v;
}

void WriteU8(FarPtr p, std::uint32_t at, std::uint8_t v) {
  WithBytes(p, at, 1, [&](std::uint8_t* b) { b[0] = v; });
}

void WriteU16(FarPtr p, std::uint32_t at, std::uint16_t v) {
  WithBytes(p, at, 2, [&](std::uint8_t* b) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
  });
}

void WriteU32(FarPtr p, std::uint32_t at, std::uint32_t v) {
  WithBytes(p, at, 4, [&](std::uint8_t* b) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  });
}

FarPtr ReadFarPtr(FarPtr p, std::uint32_t at) {
  std::uint32_t v = ReadU32(p, at);
  // The offset is the low word and the selector the high one: bytes 10 00 0F 00 are 000F:0010.
  return FarPtr(static_cast<Selector>(v >> 16), static_cast<std::uint16_t>(v));
}

void WriteFarPtr(FarPtr p, std::uint32_t at, FarPtr v) { WriteU32(p, at, v.SegPtr()); }

void ReadBytes(FarPtr p, std::uint32_t at, std::span<std::uint8_t> out) {
  WithBytes(p, at, out.size(), [&](std::uint8_t* b) {
    // An empty span may hold a null pointer, which memcpy must not get. The far pointer has been
    // checked even then.
    if (!out.empty()) std::memcpy(out.data(), b, out.size());
  });
}

void WriteBytes(FarPtr p, std::uint32_t at, std::span<const std::uint8_t> in) {
  WithBytes(p, at, in.size(), [&](std::uint8_t* b) {
    if (!in.empty()) std::memcpy(b, in.data(), in.size());
  });
}

void FillBytes(FarPtr p, std::uint32_t at, std::size_t length, std::uint8_t value) {
  WithBytes(p, at, length, [&](std::uint8_t* b) {
    if (length != 0) std::memset(b, value, length);
  });
}

// Checks byte by byte, so a string that ends inside the block reads well even if maxLength reaches
// past it. Text without a NUL throws at the block's end, or is cut at maxLength if that comes
// first.
std::string ReadCString(FarPtr p, std::uint32_t at, std::size_t maxLength) {
  std::string text;
  for (std::size_t i = 0; i < maxLength; ++i) {
    std::uint8_t c = ReadU8(p, static_cast<std::uint32_t>(at + i));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The capacity counts the NUL: "letter" into 5 bytes is stored as "lett" and a NUL. Only the bytes
// written are range-checked, not the whole capacity.
void WriteCString(FarPtr p, std::uint32_t at, std::string_view text, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t n = std::min(text.size(), capacity - 1);
  WithBytes(p, at, n + 1, [&](std::uint8_t* b) {
    if (n != 0) std::memcpy(b, text.data(), n);
    b[n] = 0;
  });
}

// ---- Global memory -------------------------------------------------------------------

HGLOBAL GlobalAlloc(std::uint16_t flags, std::uint32_t bytes) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  if (bytes > kMaxGlobalBlock) return 0; /* error */
  // With a limit of 2, two allocations pass and later ones fail until the limit is set again.
  // Oversized requests are turned away before they can use up the count.
  if (t.failAfter == 0) return 0;        /* error: injected */
  if (t.failAfter > 0) --t.failAfter;
  std::size_t i = t.Take(BlockKind::Global, bytes, flags);
  if (i == 0) return 0; /* error: no selector left */
  Block& b = t.blocks[i];
  std::memset(b.bytes.get(), (flags & GMEM_ZEROINIT) ? 0 : kUninitialisedFill, bytes == 0 ? 1 : bytes);
  ++t.liveGlobal;
  // The handle is the selector less one, so its low bits are 6 and not 7: index 1 has selector
  // 0x000F and handle 0x000E.
  return static_cast<HGLOBAL>(SelectorTable::SelectorOf(i) - 1);
}

namespace {
Block* FindGlobal(SelectorTable& t, HGLOBAL h) {
  // The low bits tell a handle from a selector, so a selector passed by mistake is refused.
  if ((h & 7) != 6) return nullptr;
  Block* b = t.Find(static_cast<Selector>(h + 1));
  return (b != nullptr && b->kind == BlockKind::Global) ? b : nullptr;
}
}  // namespace

// Blocks do not move, so locking only counts, and the pointer is the same each time.
FarPtr GlobalLock(HGLOBAL h) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = FindGlobal(t, h);
  if (b == nullptr) return FarPtr(); /* error */
  ++b->lockCount;
  return FarPtr(static_cast<Selector>(h + 1), 0);
}

// True means the block is still locked; false covers both the last unlock and a failure.
bool GlobalUnlock(HGLOBAL h) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = FindGlobal(t, h);
  if (b == nullptr || b->lockCount == 0) return false;
  --b->lockCount;
  return b->lockCount != 0;
}

HGLOBAL GlobalHandle(Selector sel) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = t.Find(sel);
  if (b == nullptr || b->kind != BlockKind::Global) return 0; /* error */
  return static_cast<HGLOBAL>(sel - 1);
}

// Returns 0 on success and the handle itself on failure. A lock count above zero does not prevent
// the release.
HGLOBAL GlobalFree(HGLOBAL h) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  if (FindGlobal(t, h) == nullptr) return h; /* error */
  t.Release(SelectorTable::IndexOf(static_cast<Selector>(h + 1)));
  --t.liveGlobal;
  return 0;
}

std::uint32_t GlobalSize(HGLOBAL h) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  Block* b = FindGlobal(t, h);
  return b == nullptr ? 0 : b->size;
}

int LiveGlobalBlocks() {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  return t.liveGlobal;
}

void FailGlobalAllocAfter(int count) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  t.failAfter = count < 0 ? -1 : count;
}

// ---- Segments and the local heap -----------------------------------------------------

struct DataSegment::Blocks {
  // LocalAlloc relies on the map's order by offset to see the gaps between blocks from low to
  // high.
  std::map<std::uint16_t, std::uint16_t> used;  // offset -> size
};

DataSegment::DataSegment(std::uint16_t size, std::uint16_t heapStart)
    : selector_(0), heapStart_(heapStart), heapEnd_(size), blocks_(new Blocks) {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  std::size_t i = t.Take(BlockKind::Segment, size, GMEM_FIXED);
  if (i == 0) throw std::runtime_error("no selector left for a data segment");
  std::memset(t.blocks[i].bytes.get(), 0, size);
  selector_ = SelectorTable::SelectorOf(i);
}

DataSegment::~DataSegment() {
  SelectorTable& t = Table();
  std::lock_guard guard(t.lock);
  t.Release(SelectorTable::IndexOf(selector_));
  delete blocks_;
}

std::uint16_t DataSegment::LocalAlloc(std::uint16_t flags, std::uint16_t bytes) {
  // Blocks are even-sized and start on even offsets; offset 0 is never handed out.
  std::uint32_t need = (std::uint32_t{bytes} + 1u) & ~1u;
  if (need == 0) need = 2;
  std::uint32_t candidate = (heapStart_ + 1u) & ~1u;
  if (candidate == 0) candidate = 2;
  // First fit: with blocks at 2 (4 bytes) and 10 (6 bytes), a request for 4 moves from 2 to 6, and
  // as 6 + 4 reaches just to 10, it gets offset 6.
  for (const auto& [offset, size] : blocks_->used) {
    if (candidate + need <= offset) break;
    candidate = std::max<std::uint32_t>(candidate, offset + size);
  }
  if (candidate + need > heapEnd_) return 0; /* error: heap full */
  std::uint16_t at = static_cast<std::uint16_t>(candidate);
  blocks_->used[at] = static_cast<std::uint16_t>(need);
  FillBytes(At(at), 0, need, (flags & LMEM_ZEROINIT) ? 0 : kUninitialisedFill);
  return at;
}

// Only the exact offset LocalAlloc returned is accepted; any other comes back unchanged.
std::uint16_t DataSegment::LocalFree(std::uint16_t offset) {
  auto it = blocks_->used.find(offset);
  if (it == blocks_->used.end()) return offset; /* error */
  blocks_->used.erase(it);
  return 0;
}

int DataSegment::LiveLocalBlocks() const { return static_cast<int>(blocks_->used.size()); }

}  // namespace platform
