/*
 * Each lookup reads the environment afresh and caches nothing, and the three XDG folders fall back
 * through HomeFolder() when their variable is rejected.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

const char* AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails here too, its first character being the terminator. The pointer belongs
  // to the environment, so callers copy it into a std::string at once.
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = AbsoluteVariable("HOME")) return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "/";
}

std::string UserConfigHome() {
  if (const char* config = AbsoluteVariable("XDG_CONFIG_HOME")) return config;
  return HomeFolder() + "/.config";
}

std::string UserDataHome() {
  if (const char* data = AbsoluteVariable("XDG_DATA_HOME")) return data;
  return HomeFolder() + "/.local/share";
}

std::string UserStateHome() {
  if (const char* state = AbsoluteVariable("XDG_STATE_HOME")) return state;
  return HomeFolder() + "/.local/state";
}

bool DataHomeGiven() { return AbsoluteVariable("XDG_DATA_HOME") != nullptr; }

}  // namespace platform
