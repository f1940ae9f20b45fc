#include "wave/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "wave/sound_file.h"

namespace hostapp {

namespace {

// At most this many links are followed, as the kernel does (ELOOP beyond).
constexpr int kMaxLinks = 40;

std::string Reason(int error) { return std::strerror(error); }

// The temporary files of the outputs under way, which a signal that ends the program (SIGTERM,
// SIGHUP when its terminal closes, SIGQUIT) removes before the program ends as the signal
// says: the user's folder keeps only what was named. The handler reads no more than these
// fixed places, as a signal handler may.
struct TemporaryName {
  std::atomic<bool> inUse{false};
  char path[PATH_MAX] = {};
};
std::array<TemporaryName, 8> temporaryNames;
std::mutex temporaryNamesTaken;  // between threads that make or drop an output, never in the handler

void RemoveTemporariesAndEnd(int signal) {
  RemoveTemporaryOutputs();
  ::raise(signal);  // the handler was reset to the default when it ran: the program ends by the signal
}

// Takes the handler of each of those signals that is still the default, once.
void RemoveTemporariesOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_handler = RemoveTemporariesAndEnd;
      sa.sa_flags = SA_RESETHAND;
      sigemptyset(&sa.sa_mask);
      ::sigaction(signal, &sa, nullptr);
    }
  });
}

// The place that keeps `path` for the handler, or -1 when all are taken (the file is then
// left, as before, to a signal).
int KeepTemporaryName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  RemoveTemporariesOnSignals();
  std::lock_guard lock(temporaryNamesTaken);
  for (std::size_t i = 0; i < temporaryNames.size(); ++i) {
    TemporaryName& t = temporaryNames[i];
    if (t.inUse.load()) continue;
    std::memcpy(t.path, path.c_str(), path.size() + 1);
    t.inUse.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void DropTemporaryName(int& place) {
  if (place < 0) return;
  std::lock_guard lock(temporaryNamesTaken);
  temporaryNames[static_cast<std::size_t>(place)].inUse.store(false);
  place = -1;
}

}  // namespace

void RemoveTemporaryOutputs() {
  for (TemporaryName& t : temporaryNames) {
    if (t.inUse.load()) ::unlink(t.path);
  }
}

namespace {

// The path that a chain of symbolic links ends at (itself when it is no link); the last
// link's target need not exist. Empty, with errno set, on a loop or an unreadable link.
std::string FinalTarget(const std::string& path) {
  std::filesystem::path p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p.string();
    std::error_code ec;
    std::filesystem::path next = std::filesystem::read_symlink(p, ec);
    if (ec) {
      errno = ec.value();
      return {};
    }
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  errno = ELOOP;
  return {};
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISBLK(mode)) return "it is a block device (a disk), not a file";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is no file that can be written";
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
  // A reader that has gone is a write error to report, not a signal that ends the program.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  return done == bytes.size();
}

}  // namespace

OutputFile::OutputFile(std::string path, const std::function<void(const std::string&)>& notice, Written written)
    : path_(std::move(path)) {
  if (written == Written::kAsFolderEntry) {
    // The entry itself, whatever it is, is replaced: nothing it names is opened or followed.
    target_ = path_;
    struct stat st {};
    const bool exists = ::lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) Fail(Reason(errno));
    if (exists && S_ISDIR(st.st_mode)) Fail(KindOf(st.st_mode));
    MakeTemporary(exists && S_ISREG(st.st_mode) ? &st : nullptr);
    return;
  }
  if (path_ == "-") {
    if (::isatty(STDOUT_FILENO)) Fail("standard output is a terminal; name a file or redirect it");
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) Fail(Reason(errno));
    standardOutput_ = true;
    return;
  }
  target_ = FinalTarget(path_);
  if (target_.empty()) Fail(Reason(errno));
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) Fail(Reason(errno));
  if (!exists) {
    const std::filesystem::path parent = std::filesystem::path(target_).parent_path();
    struct stat dir {};
    if (!parent.empty() && ::stat(parent.c_str(), &dir) != 0) Fail("no such directory " + parent.string());
    if (!parent.empty() && !S_ISDIR(dir.st_mode)) Fail(parent.string() + " is not a directory");
  }

  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) {
      if (notice) notice("waiting for a program to read the FIFO " + path_);
      fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) Fail(Reason(errno));
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) Fail(KindOf(st.st_mode));
  if (exists && ::access(target_.c_str(), W_OK) != 0) Fail(Reason(errno));
  MakeTemporary(exists ? &st : nullptr);
}

// A name of its own (mkstemp: made new, O_EXCL, so no link or file planted there is
// followed or reused), with the mode and owner of the file it replaces.
void OutputFile::MakeTemporary(const struct stat* replaced) {
  mode_t mode = 0;
  if (replaced != nullptr) {
    mode = replaced->st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  temporary_ = target_ + ".XXXXXX";
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    Fail(std::string("cannot make a temporary file beside it: ") + Reason(error));
  }
  temporaryPlace_ = KeepTemporaryName(temporary_);
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  ::fchmod(fd_, mode);  // mkstemp made it private; the file keeps the mode it had
  if (replaced != nullptr && (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid())) {
    [[maybe_unused]] int kept = ::fchown(fd_, replaced->st_uid, replaced->st_gid);  // as far as we may
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  DropTemporaryName(temporaryPlace_);
}

void OutputFile::Fail(const std::string& reason) const {
  throw WaveFileError("cannot write " + (path_ == "-" ? std::string("standard output") : path_) + ": " + reason);
}

void OutputFile::Commit(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) Fail("already written");
  int error = 0;
  bool ok = WriteAll(fd_, bytes, error);
  if (ok && !temporary_.empty() && ::fsync(fd_) != 0) {
    ok = false;
    error = errno;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && ok && errno != EINTR) {
    ok = false;
    error = errno;
  }
  if (!ok) Fail(Reason(error));
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(Reason(errno));
  DropTemporaryName(temporaryPlace_);
  temporary_.clear();
}

}  // namespace hostapp
