#include "driver/settings.h"

#include <string>

#include "driver/state.h"
#include "platform/kernel.h"
#include "platform/profile.h"

namespace driver {

std::uint32_t shortTimeOut = kDefaultShortTimeOut;
std::uint32_t longTimeOut = kDefaultLongTimeOut;

void LoadTimeouts() {
  std::string path = SettingsPath();
  shortTimeOut = platform::GetPrivateProfileInt(kSettingsSection, kShortTimeOutKey,
                                                kDefaultShortTimeOut, path);
  longTimeOut = platform::GetPrivateProfileInt(kSettingsSection, kLongTimeOutKey,
                                               kDefaultLongTimeOut, path);
}

void SaveTimeouts() {
  std::string path = SettingsPath();
  platform::WritePrivateProfileString(kSettingsSection, kShortTimeOutKey,
                                      std::to_string(shortTimeOut), path);
  platform::WritePrivateProfileString(kSettingsSection, kLongTimeOutKey,
                                      std::to_string(longTimeOut), path);
}

std::string DirectoryOf(std::string_view path) {
  if (path.size() > 255) path = path.substr(0, 255);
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
