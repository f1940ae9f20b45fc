// Where a wave file that the host writes goes, as the user named it:
//
//   named                  written
//   a regular file, or a   to a temporary file beside it, renamed over it when complete, with
//   name not yet taken     the old file's mode (a new one: 0666 less the umask); a failure
//                          leaves the old file byte for byte and no temporary file
//   a symbolic link        its final target, in the same way (a dangling link's target is made)
//   a character device,    straight to it; a write error (a full disk or device, a reader
//   a FIFO                 gone) is a failure. A FIFO waits for its reader when opened
//   "-"                    standard output, straight (refused when it is a terminal)
//   anything else          refused: a directory, a block device, a socket
//
// An entry of a folder that the program keeps (a backup's files) is written otherwise: always
// as a regular file made beside it and renamed over the entry itself, whatever that is (a
// symbolic link is replaced, never followed; a FIFO or a device replaced, never opened); only
// a directory is refused.
//
// The target is opened (or the temporary file made) when the OutputFile is made, so a name
// that cannot be written is found out before any work; the bytes go at Commit. A SIGTERM,
// SIGHUP or SIGQUIT that ends the program meanwhile removes the temporary file first.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace hostapp {

class OutputFile {
 public:
  enum class Written { kAsNamed, kAsFolderEntry };

  // Throws WaveFileError "cannot write PATH: <reason>". `notice` is told when the open waits
  // (a FIFO with no reader yet).
  explicit OutputFile(std::string path, const std::function<void(const std::string&)>& notice = {},
                      Written written = Written::kAsNamed);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Writes the whole file; throws WaveFileError when any of it cannot be written. Once only.
  void Commit(std::span<const std::uint8_t> bytes);

  // The output is standard output, so reports belong on standard error.
  bool IsStandardOutput() const { return standardOutput_; }

 private:
  [[noreturn]] void Fail(const std::string& reason) const;
  // Makes temporary_ beside target_ and opens it as fd_; `replaced` is the regular file it
  // will replace, if any.
  void MakeTemporary(const struct stat* replaced);

  std::string path_;       // as named
  std::string target_;     // the file written: a symlink's final target, or path_
  std::string temporary_;  // beside target_, when it is replaced by renaming
  int temporaryPlace_ = -1;  // where a signal that ends the program finds temporary_ to remove it
  int fd_ = -1;
  bool standardOutput_ = false;
};

// Removes the temporary files of the outputs under way; safe in a signal handler, for one
// that ends the program otherwise than by the signals above (a third Ctrl-C).
void RemoveTemporaryOutputs();

}  // namespace hostapp
