#include "jobs/scratch_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "jobs/job_error.h"
#include "wave/output_file.h"

namespace jobs {

namespace {

// The folders that exist, by place; the handler reads no more than these fixed places.
struct Place {
  std::atomic<bool> inUse{false};
  char path[PATH_MAX] = {};
};
std::array<Place, 8> places;
std::mutex placesTaken;  // between threads that make or remove a folder, never in the handler

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
struct sigaction before[std::size(kSignals)];  // the actions the handler took over

// An entry as getdents64 gives it.
struct DirectoryEntry {
  std::uint64_t inode;
  std::int64_t next;
  unsigned short length;
  unsigned char type;
  char name[1];
};
constexpr int kDeepest = 4;   // folders within folders that are removed
constexpr int kPasses = 16;   // readings of a folder until nothing more goes

bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Removes `name` in the folder `parent` and all in it, with system calls alone.
void RemoveTree(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < kPasses && depth < kDeepest; ++pass) {
      bool removed = false;
      ::lseek(fd, 0, SEEK_SET);
      for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
          const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
          at += entry->length;
          if (IsDotOrDotDot(entry->name)) continue;
          RemoveTree(fd, entry->name, depth + 1);
          removed = true;
        }
      }
      if (!removed) break;
    }
    ::close(fd);
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveAndEnd(int signal) {
  RemoveScratchFolders();
  hostapp::RemoveTemporaryOutputs();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != signal) continue;
    // The action taken over, when it was a handler of its own; else the default, again.
    if (before[i].sa_handler != SIG_DFL && before[i].sa_handler != SIG_IGN && !(before[i].sa_flags & SA_SIGINFO)) {
      before[i].sa_handler(signal);
      return;
    }
  }
  ::raise(signal);  // the handler was reset to the default when it ran: the program ends by the signal
}

void RemoveOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction old {};
      if (::sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
      if (kSignals[i] == SIGINT && old.sa_handler != SIG_DFL) continue;  // the program's own Ctrl-C
      before[i] = old;
      struct sigaction sa {};
      sa.sa_handler = RemoveAndEnd;
      sa.sa_flags = SA_RESETHAND;
      sigemptyset(&sa.sa_mask);
      ::sigaction(kSignals[i], &sa, nullptr);
    }
  });
}

}  // namespace

void RemoveScratchFolders() {
  for (Place& p : places)
    if (p.inUse.load()) RemoveTree(AT_FDCWD, p.path, 0);
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  std::string pattern = (temporary / (std::string(prefix) + "-XXXXXX")).string();
  if (pattern.size() >= PATH_MAX)
    throw JobError(JobError::Kind::kFailed, "cannot make a folder in " + temporary.string() + ": its name is too long");
  RemoveOnSignals();
  std::lock_guard lock(placesTaken);
  if (::mkdtemp(pattern.data()) == nullptr)
    throw JobError(JobError::Kind::kFailed, "cannot make a folder in " + temporary.string() + ": " + std::strerror(errno));
  path_ = pattern;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i].inUse.load()) continue;
    std::memcpy(places[i].path, pattern.c_str(), pattern.size() + 1);
    places[i].inUse.store(true);
    place_ = static_cast<int>(i);
    break;
  }
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)), place_(other.place_) {
  other.path_.clear();
  other.place_ = -1;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::lock_guard lock(placesTaken);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  if (place_ >= 0) places[static_cast<std::size_t>(place_)].inUse.store(false);
}

}  // namespace jobs
