// A directory of one test's own under the system's temporary folder ($TMPDIR, else /tmp),
// made by mkdtemp so that no two tests, and no two runs of the suite at once on one machine,
// ever share one. Removed with everything in it when the object goes.
//
//   tests::ScratchDirectory dir("fz1-cli");   // /tmp/fz1-cli-Ab12Cd
//   std::ofstream(dir.path() / "QZ.INI") << ...;
//
// Header only, so each test program compiles it with its own flags.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tests {

class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tests
