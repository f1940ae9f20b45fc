/*
 * Keeps a process-wide map from module handle and number to text, filled by registration and read
 * by both LoadString overloads, so a module must register before its texts are found.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {
struct StringTables {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, std::uint16_t>, std::string> texts;
};
// Allocated on first use and never deleted, so it still works while static objects are being
// destroyed at exit.
StringTables& Tables() {
  static StringTables* tables = new StringTables;
  return *tables;
}
// The pointer outlives the lock: map nodes do not move on insertion and none is erased here.
const std::string* Find(HINSTANCE module, std::uint16_t id) {
  StringTables& t = Tables();
  std::lock_guard guard(t.lock);
  auto it = t.texts.find({module, id});
  return it == t.texts.end() ? nullptr : &it->second;
}
}  // namespace

// Copies each text; a repeated id in the same module replaces the earlier one.
void RegisterStringTable(HINSTANCE module, std::span<const StringResource> table) {
  StringTables& t = Tables();
  std::lock_guard guard(t.lock);
  for (const StringResource& s : table) t.texts[{module, s.id}] = s.text;
}

int LoadString(HINSTANCE module, std::uint16_t id, char* buffer, int bufferSize) {
  if (buffer == nullptr || bufferSize <= 0) return 0;
  const std::string* text = Find(module, id);
  // With bufferSize 5, "Hello" is cut to "Hell" and 4 is returned.
  std::size_t n = text == nullptr ? 0 : std::min<std::size_t>(text->size(), bufferSize - 1);
  if (n != 0) std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int LoadString(HINSTANCE module, std::uint16_t id, FarPtr buffer, int bufferSize) {
  // Must precede the cast to size_t, which would turn a negative size into a huge one.
  if (bufferSize <= 0) return 0;
  const std::string* text = Find(module, id);
  std::string_view view = text == nullptr ? std::string_view() : std::string_view(*text);
  WriteCString(buffer, 0, view, static_cast<std::size_t>(bufferSize));
  return static_cast<int>(std::min<std::size_t>(view.size(), bufferSize - 1));
}

std::string IntegerResourceName(std::uintptr_t id) {
  std::string name = "#";
  name += std::to_string(id);
  return name;
}

}  // namespace platform
