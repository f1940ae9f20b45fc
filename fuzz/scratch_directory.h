// A directory of this process's own for the settings file a fuzz target writes, so that two
// runs at once (two engineers, two CI jobs) never read each other's file. Removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& ScratchDirectory(const char* name) {
  static const std::string directory = [name] {
    std::string d = (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d);
    static std::string removed;
    removed = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return d;
  }();
  return directory;
}
