/*
 * Keeps one process-wide table of cursor images, together with the current cursor, a short history
 * and an observer. The free functions at the end forward to a single Cursors object, whose mutex
 * guards all of that state. Registering stores an image under its module and name and assigns a
 * handle; loading finds that handle again, so a cursor must be registered before it can be loaded.
 * Setting a cursor changes the current handle, records it and then tells the observer.
 */
#include "platform/cursor.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/resources.h"

namespace platform {
namespace {

// Resource ids up to this value travel in the name pointer itself.
constexpr std::uintptr_t kMaxIntegerResource = 0xFFFF;
constexpr HCURSOR kFirstResourceCursor = 0x2000;

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 may have.
std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// "#<id>" for an integer resource, the upper-case name otherwise.
std::string ResourceKey(const char* name) {
  // A small pointer value is an id and not an address, so it must be tested before anything reads
  // through it.
  const auto value = reinterpret_cast<std::uintptr_t>(name);
  if (value <= kMaxIntegerResource) return IntegerResourceName(value);
  return UpperCase(name);
}

// The system arrow: a plain arrow with its hot spot at the tip.
CursorImage ArrowImage() {
  CursorImage image;
  // A set AND bit leaves the screen showing, so the image starts fully transparent and the loop
  // clears the bits of the arrow.
  image.andMask.fill(0xFF);
  for (int y = 0; y < 16; ++y) {
    // The row widens by about three quarters of a pixel per line: row 0 is the single tip pixel,
    // row 8 covers x 0 to 6 and row 15 covers 0 to 10.
    for (int x = 0; x <= y / 2 + y / 4 && x < 12; ++x) {
      const int byte = y * CursorImage::kBytesPerRow + x / 8;
      // The leftmost pixel is the highest bit: x = 10 falls in the row's second byte at 0x20.
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      image.andMask[byte] = static_cast<std::uint8_t>(image.andMask[byte] & ~bit);
      const bool edge = x == 0 || x == y / 2 + y / 4 || y == 15;
      if (!edge) image.xorMask[byte] |= bit;  // white inside, black outline
    }
  }
  return image;
}

struct Cursor {
  HINSTANCE module;
  std::string name;
  std::unique_ptr<CursorImage> image;  // stable address for CursorImageOf
};

class Cursors {
 public:
  Cursors() { cursors_[kArrowCursor] = Cursor{0, "IDC_ARROW", std::make_unique<CursorImage>(ArrowImage())}; }

  void Register(HINSTANCE module, std::string name, const CursorImage& image) {
    std::lock_guard lock(mutex_);
    const std::string key = UpperCase(std::move(name));
    for (auto& [handle, c] : cursors_) {
      // Registering the same module and name again overwrites the image in place, so the handle
      // and pointers already given out by ImageOf stay valid.
      if (c.module == module && c.name == key) {
        *c.image = image;
        return;
      }
    }
    cursors_[nextHandle_++] = Cursor{module, key, std::make_unique<CursorImage>(image)};
  }

  HCURSOR Load(HINSTANCE module, const char* name) {
    if (name == nullptr) return 0;
    // Compares the pointer itself, before any key is made from it. The search below skips module
    // 0, so this is the one way to load the arrow.
    if (module == 0 && name == IDC_ARROW) return kArrowCursor;
    std::lock_guard lock(mutex_);
    const std::string key = ResourceKey(name);
    for (const auto& [handle, c] : cursors_) {
      if (module != 0 && c.module == module && c.name == key) return handle;
    }
    return 0;
  }

  // The observer is copied under the lock and called after its release. The mutex is not
  // recursive, so an observer that asks for the current cursor would otherwise deadlock. The
  // handle is stored without checking that it is registered.
  HCURSOR Set(HCURSOR cursor) {
    HCURSOR previous;
    CursorObserver observer;
    {
      std::lock_guard lock(mutex_);
      previous = current_;
      current_ = cursor;
      // A host runs for hours: keep the recent cursors, not every one ever shown.
      if (history_.size() >= kHistoryLength) history_.erase(history_.begin());
      history_.push_back(cursor);
      observer = observer_;
    }
    if (observer) observer(cursor);
    return previous;
  }

  CursorObserver SetObserver(CursorObserver observer) {
    std::lock_guard lock(mutex_);
    // After the swap the parameter holds the previous observer, which goes back to the caller.
    std::swap(observer_, observer);
    return observer;
  }

  HCURSOR Current() {
    std::lock_guard lock(mutex_);
    return current_;
  }

  // Returns null for an unknown handle. The table keeps ownership of the image, and no entry is
  // ever removed.
  const CursorImage* ImageOf(HCURSOR cursor) {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(cursor);
    return it == cursors_.end() ? nullptr : it->second.image.get();
  }

  std::string NameOf(HCURSOR cursor) {
    std::lock_guard lock(mutex_);
    auto it = cursors_.find(cursor);
    return it == cursors_.end() ? std::string() : it->second.name;
  }

  std::vector<HCURSOR> History() {
    std::lock_guard lock(mutex_);
    return history_;
  }

  void ClearHistory() {
    std::lock_guard lock(mutex_);
    history_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<HCURSOR, Cursor> cursors_;
  HCURSOR nextHandle_ = kFirstResourceCursor;
  HCURSOR current_ = kArrowCursor;
  static constexpr std::size_t kHistoryLength = 256;
  std::vector<HCURSOR> history_;
  CursorObserver observer_;
};

Cursors& TheCursors() {
  // Built on first use, so it is ready even for a registration that runs during static
  // initialisation.
  static Cursors cursors;
  return cursors;
}

}  // namespace

void RegisterCursor(HINSTANCE module, std::string name, CursorImage image) {
  TheCursors().Register(module, std::move(name), image);
}
HCURSOR LoadCursor(HINSTANCE module, const char* name) { return TheCursors().Load(module, name); }
HCURSOR SetCursor(HCURSOR cursor) { return TheCursors().Set(cursor); }
HCURSOR GetCursor() { return TheCursors().Current(); }
CursorObserver SetCursorObserver(CursorObserver observer) { return TheCursors().SetObserver(std::move(observer)); }
bool IsArrowOrNone(HCURSOR cursor) { return cursor == 0 || cursor == kArrowCursor; }
const CursorImage* CursorImageOf(HCURSOR cursor) { return TheCursors().ImageOf(cursor); }
std::string CursorName(HCURSOR cursor) { return TheCursors().NameOf(cursor); }
std::vector<HCURSOR> CursorHistory() { return TheCursors().History(); }
void ClearCursorHistory() { TheCursors().ClearHistory(); }

}  // namespace platform
