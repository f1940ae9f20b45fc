// The settings file reader and writer on arbitrary text. The input is split into the file's
// text and a section, key and value to set, and a second section and key to look up. Then:
// a value found is trimmed and holds no line feed (a lone carriage return inside a
// line is kept as part of it); a number read from it is its leading
// digits modulo 65536; after setting a writable entry the text reads back the value set
// (trimmed) and every other entry reads as before; and the driver reads its time-outs from
// the text as QZ.INI: each the number from 1 to 6553 that its value starts with, or its
// default.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "driver/settings.h"
#include "driver/state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"
#include "platform/kernel.h"
#include "platform/profile.h"

namespace {


std::string_view Trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// Names match without regard to case or to the blanks around them.
bool SameName(std::string_view a, std::string_view b) {
  a = Trimmed(a);
  b = Trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The leading decimal digits, modulo 65536.
std::uint16_t LeadingNumber(std::string_view v) {
  std::uint32_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    n = (n * 10 + static_cast<std::uint32_t>(c - '0')) % 65536;
  }
  return static_cast<std::uint16_t>(n);
}

void CheckFound(const std::optional<std::string>& value) {
  if (!value) return;
  FUZZ_CHECK(Trimmed(*value) == *value);
  FUZZ_CHECK(value->find('\n') == std::string::npos);
  FUZZ_CHECK(platform::ProfileIntFromValue(*value) == LeadingNumber(*value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(16);
  const std::string key = in.ConsumeRandomLengthString(16);
  const std::string value = in.ConsumeRandomLengthString(16);
  const std::string otherSection = in.ConsumeRandomLengthString(16);
  const std::string otherKey = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();

  const std::optional<std::string> found = platform::FindProfileValue(text, section, key);
  const std::optional<std::string> other = platform::FindProfileValue(text, otherSection, otherKey);
  CheckFound(found);
  CheckFound(other);

  if (platform::IsWritableProfileEntry(section, key, value)) {
    const std::string written = platform::SetProfileValue(text, section, key, value);
    const std::optional<std::string> back = platform::FindProfileValue(written, section, key);
    FUZZ_CHECK(back && *back == Trimmed(value));
    if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
      FUZZ_CHECK(platform::FindProfileValue(written, otherSection, otherKey) == other);
    }
  }

  // The same text as the driver's settings file.
  static const bool ready = [] {
    driver::LibraryStartup();
    platform::SetModuleFileNameForTesting(driver::State().module, ScratchDirectory("fz1-ini-fuzz") + "/libFZ1.so");
    return true;
  }();
  (void)ready;
  std::ofstream(ScratchDirectory("fz1-ini-fuzz") + "/QZ.INI", std::ios::binary | std::ios::trunc) << text;
  driver::LoadTimeouts();
  // A time-out is the number from 1 to 6553 that the value starts with, else the default.
  const auto expected = [&](const char* k, std::uint32_t fallback) {
    auto v = platform::FindProfileValue(text, driver::kSettingsSection, k);
    if (!v) return fallback;
    const std::string number = v->substr(0, v->find_first_not_of("0123456789"));
    const std::size_t significant = number.find_first_not_of('0');
    if (significant == std::string::npos || number.size() - significant > 4) return fallback;
    const auto n = static_cast<std::uint32_t>(std::stoul(number.substr(significant)));
    return n >= 1 && n <= 6553 ? n : fallback;
  };
  FUZZ_CHECK(driver::shortTimeOut == expected(driver::kShortTimeOutKey, driver::kDefaultShortTimeOut));
  FUZZ_CHECK(driver::longTimeOut == expected(driver::kLongTimeOutKey, driver::kDefaultLongTimeOut));
  return 0;
}
