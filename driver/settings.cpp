#include "driver/settings.h"

#include <algorithm>
#include <string>

#include "driver/state.h"
#include "platform/kernel.h"
#include "platform/profile.h"

namespace driver {

std::uint32_t shortTimeOut = kDefaultShortTimeOut;
std::uint32_t longTimeOut = kDefaultLongTimeOut;

namespace {

// A time-out as the profile's integer reader reads it: the value's leading decimal digits
// (the value comes trimmed of spaces and tabs), whatever text follows them, so "30 ; note"
// is 30. A value with no leading digit, or a number outside kMinTimeOut..kMaxTimeOut, reads
// as the default: taken as the integer reader takes it, "abc" would be 0 (every exchange
// timing out at once) and 6554 would wrap to a 4 ms wait.
std::uint32_t ReadTimeOut(const char* key, std::uint32_t defaultValue, const std::string& path) {
  const std::string text = platform::GetPrivateProfileString(kSettingsSection, key, "", path);
  std::uint32_t value = 0;  // held at kMaxTimeOut + 1 once above, however many digits follow
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    value = std::min(value * 10 + static_cast<std::uint32_t>(text[digits] - '0'), kMaxTimeOut + 1);
  }
  if (digits == 0) return defaultValue;
  return value >= kMinTimeOut && value <= kMaxTimeOut ? value : defaultValue;
}

}  // namespace

void LoadTimeouts() {
  std::string path = SettingsPath();
  shortTimeOut = ReadTimeOut(kShortTimeOutKey, kDefaultShortTimeOut, path);
  longTimeOut = ReadTimeOut(kLongTimeOutKey, kDefaultLongTimeOut, path);
}

void SaveTimeouts() {
  std::string path = SettingsPath();
  platform::WritePrivateProfileString(kSettingsSection, kShortTimeOutKey,
                                      std::to_string(shortTimeOut), path);
  platform::WritePrivateProfileString(kSettingsSection, kLongTimeOutKey,
                                      std::to_string(longTimeOut), path);
}

std::string DirectoryOf(std::string_view path) {
  std::size_t i = path.find_last_of(":\\");
  if (i == std::string_view::npos) return {};
  if (i == 0) return std::string(path.substr(0, 1));
  if (path[i] == '\\' && path[i - 1] == ':') return std::string(path.substr(0, i + 1));
  if (path[i] == '\\') return std::string(path.substr(0, i));
  return std::string(path.substr(0, i + 1));
}

std::string SettingsPath() {
  return DirectoryOf(platform::ModuleFileName(State().module)) + "\\QZ.INI";
}

}  // namespace driver
