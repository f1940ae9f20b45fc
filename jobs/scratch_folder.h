// A folder of the program's own for work that leaves nothing behind: made new in the
// temporary folder ("fz1-restore-XXXXXX"), removed with all it holds when it ends, and also
// when SIGTERM, SIGHUP, SIGQUIT or (while the program leaves it to the default) SIGINT ends
// the program meanwhile, so a killed restore or desktop leaves no extracted voices in /tmp.
// The signal's handler removes the folders with system calls alone, as a handler may, and
// then the temporary files of the outputs under way (wave/output_file.h); the program
// then ends by the signal as it would have.
#pragma once

#include <filesystem>
#include <string_view>

namespace jobs {

class ScratchFolder {
 public:
  // Makes the folder TMPDIR/PREFIX-XXXXXX. Throws JobError (failed) "cannot make a folder in
  // /tmp: <reason>".
  explicit ScratchFolder(std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  int place_ = -1;  // where the signal handler finds it
};

// Removes every scratch folder that exists; safe in a signal handler.
void RemoveScratchFolders();

}  // namespace jobs
