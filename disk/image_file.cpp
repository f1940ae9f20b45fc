/*
 * Moves an image between a file and memory, and keeps two programs from changing the same file at
 * once. A change takes the ImageLock first and only then reads, edits and writes, since an image
 * read before the lock may already be out of date.
 */
#include "disk/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "hostapp/output_file.h"

namespace disk {

namespace {

// Files larger than this are no disk image a little off its size, and are not read at all.
constexpr off_t kLargestRead = 4 * off_t{kImageBytes};

[[noreturn]] void Fail(const char* verb, const std::string& path, const std::string& reason) {
  throw DiskError(std::string("cannot ") + verb + " " + path + ": " + reason);
}

}  // namespace

Image ReadImageFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("read", path, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("read", path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Fail("read", path, "it is no regular file");
  if (st.st_size > kLargestRead)
    Fail("read", path, "it is " + std::to_string(st.st_size) + " bytes long, not the " + std::to_string(kImageBytes) +
                           " bytes of an FZ-1 disk image");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read", path, std::strerror(errno));
    // The file has become shorter since fstat: what was read is kept, and Image::Read notes the
    // wrong size.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return Image::Read(std::move(bytes));
}

void WriteImageFile(const std::string& path, const Image& image) {
  try {
    hostapp::OutputFile(path).Commit(image.Bytes());
  } catch (const std::exception& e) {
    // Keeps the message and changes only the type, so callers have one kind of error to catch.
    throw DiskError(e.what());
  }
}

ImageLock::ImageLock(const std::string& path, const std::function<void(const std::string&)>& waiting) {
  bool told = false;
  while (true) {
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and the lock
    // with it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT) return;  // nothing to hold yet
      Fail("lock", path, std::strerror(errno));
    }
    // Tried without blocking first, so that `waiting` is told only when there is a wait.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) Fail("lock", path, std::strerror(errno));
      if (!told && waiting) waiting("waiting for another program that changes " + path + " (Ctrl-C gives up)");
      told = true;
      while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) Fail("lock", path, std::strerror(errno));
      }
    }
    // The name may meanwhile give a new file, renamed over the one locked: hold that one.
    struct stat held {}, named {};
    // Device and inode together identify the file. If the name is gone by now, the next turn's
    // open gives ENOENT and the constructor returns holding nothing.
    if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return;
    ::close(fd_);
    fd_ = -1;
  }
}

ImageLock::~ImageLock() {
  // Closing the descriptor releases the lock; -1 means that none was taken.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace disk
