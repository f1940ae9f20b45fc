#include "fz1_files/image_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "fz1_files/voice_file.h"
#include "wave/sound_file.h"

namespace disk {

namespace {

namespace fs = std::filesystem;

// A temporary image's name: the image's, this mark and six letters or digits.
constexpr std::string_view kTemporaryMark = ".fz1-";
constexpr std::size_t kTemporaryLetters = 6;
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void Fail(const char* verb, const std::string& path, const std::string& reason) {
  throw DiskError(std::string("cannot ") + verb + " " + path + ": " + reason);
}

std::string TemporaryName(const std::string& target) {
  static std::mt19937 letters{std::random_device{}()};
  std::string name = target + std::string(kTemporaryMark);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) name += kLetters[letters() % kLetters.size()];
  return name;
}

bool IsTemporaryOf(const std::string& entry, const std::string& image) {
  const std::string start = image + std::string(kTemporaryMark);
  return entry.size() == start.size() + kTemporaryLetters && entry.compare(0, start.size(), start) == 0 &&
         entry.find_first_not_of(kLetters, start.size()) == std::string::npos;
}

// Removes the temporary images of `target` beside it: regular files of its name, the mark
// and six letters. Called with the image's lock held, when no other writer of it runs.
void RemoveLeftovers(const std::string& target) {
  const fs::path path(target);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    struct stat st {};
    if (IsTemporaryOf(e->d_name, path.filename().string()) && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(dir);
}

// The file a write of `path` replaces: the final target of a symbolic link, else the name.
std::string TargetOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(path, ec);
  return ec ? path : target.string();
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the image to `path`: a new file (`exclusive`), or over the one there.
void WriteImage(const std::string& path, const Image& image, bool exclusive) {
  const std::string target = exclusive ? path : TargetOf(path);
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && exclusive) Fail("write", path, "it exists");
  if (exists && !S_ISREG(old.st_mode)) Fail("write", path, hostapp::EntryKind(old.st_mode) + ", not a disk image");
  mode_t mode = 0;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const fs::path where(target);
  const std::string folder = where.has_parent_path() ? where.parent_path().string() : ".";

  // An unnamed file where the file system makes one and this process can link it in.
  std::string named;  // the temporary file's name, while it has one
  int fd = ::access("/proc/self/fd", X_OK) == 0 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (fd < 0) {
    named = TemporaryName(target);
    fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      Fail("write", path, std::string("cannot make a temporary file beside it: ") + std::strerror(error));
    }
  }
  struct Cleanup {
    int fd;
    std::string& named;
    ~Cleanup() {
      if (fd >= 0) ::close(fd);
      if (!named.empty()) ::unlink(named.c_str());
    }
  } cleanup{fd, named};
  const auto failed = [&](int error) { Fail("write", path, std::strerror(error)); };
  if (!WriteAll(fd, image.Bytes())) failed(errno);
  ::fchmod(fd, mode);
  if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    [[maybe_unused]] const int kept = ::fchown(fd, old.st_uid, old.st_gid);  // as far as we may
  }
  if (::fsync(fd) != 0) failed(errno);
  if (named.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (exclusive) {
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
        Fail("write", path, errno == EEXIST ? "another program made it meanwhile" : std::strerror(errno));
      return;
    }
    // A name for the moment of the rename.
    for (;;) {
      named = TemporaryName(target);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno != EEXIST) {
        const int error = errno;
        named.clear();
        failed(error);
      }
    }
  }
  if (exclusive) {
    if (::link(named.c_str(), target.c_str()) != 0)
      Fail("write", path, errno == EEXIST ? "another program made it meanwhile" : std::strerror(errno));
    return;  // the temporary name goes with the cleanup
  }
  if (::rename(named.c_str(), target.c_str()) != 0) failed(errno);
  named.clear();
}

}  // namespace

Image ReadImageFile(const std::string& path) {
  try {
    return Image::Read(hostapp::ReadBoundedFile(path, kImageBytes,
                                                "an FZ-1 disk image (" + std::to_string(kImageBytes) + " bytes)"));
  } catch (const hostapp::WaveFileError& e) {
    throw DiskError(e.what());
  }
}

void WriteImageFile(const std::string& path, const Image& image) { WriteImage(path, image, false); }

void WriteNewImageFile(const std::string& path, const Image& image) { WriteImage(path, image, true); }

ImageLock::ImageLock(const std::string& path, const std::function<void(const std::string&)>& waiting) {
  bool told = false;
  while (true) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT) return;  // nothing to hold yet
      Fail("lock", path, std::strerror(errno));
    }
    struct stat held {};
    if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
      const std::string why = !S_ISREG(held.st_mode) && held.st_mode != 0 ? hostapp::EntryKind(held.st_mode) + ", not a disk image"
                                                                            : std::string(std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
      Fail("lock", path, why);
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) Fail("lock", path, std::strerror(errno));
      if (!told && waiting) waiting("waiting for another program that changes " + path + " (Ctrl-C gives up)");
      told = true;
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) Fail("lock", path, std::strerror(errno));
      }
    }
    // The name may meanwhile give a new file, renamed over the one locked: hold that one.
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      RemoveLeftovers(TargetOf(path));
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
}

ImageLock::~ImageLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace disk
