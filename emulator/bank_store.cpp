/*
 * Keeps a bank of voices as one file per voice in a directory, and guards that directory with a
 * lock. A voice is encoded into a byte image, written to a temporary file and renamed into place;
 * loading lists the directory, then reads and decodes the voice files one by one, collecting
 * problems instead of stopping at them. LockBank is to be held around both, because loading
 * deletes leftover temporary files that a running writer could still need. Voice numbers are
 * 0-based in the code but 1-based in file names, file headers and messages.
 */
#include "emulator/bank_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace emulator::bank {

namespace {

constexpr char kMagic[4] = {'F', 'Z', '1', 'V'};

// Numbers are stored low byte first, built byte by byte so that the file does not depend on the
// machine's byte order. 0x1234 is stored as 34 12. The caller makes sure that the bytes exist.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  // The high half is widened before the shift, so its top bit cannot land in the sign of an int.
  return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

// Returns false so that a caller can report and fail in one statement. A null error just drops the
// text.
bool Failed(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal that
// interrupts it is no failure. On false, errno still holds the reason for the caller.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// What an entry of the bank is when it is no regular file, for the reports.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "no regular file";
}

// The voice (0-based) whose file has this name, or -1.
int VoiceOfFileName(const std::string& name) {
  // Compares with the exact names that VoiceFileName makes, so voice-1.fz1v without its leading
  // zero is not a voice file.
  for (int v = 0; v < kVoiceCount; ++v) {
    if (name == VoiceFileName(v)) return v;
  }
  return -1;
}

// Reads a voice file with the checks of LoadBank: opened without waiting (a FIFO with no
// writer opens at once), a regular file, a size a voice file can have, then read whole.
std::optional<std::vector<std::uint8_t>> ReadVoiceFile(const std::filesystem::path& file, std::string* error) {
  // Here error must not be null, unlike in Failed.
  const auto fail = [&](std::string why) -> std::optional<std::vector<std::uint8_t>> {
    *error = file.string() + ": " + why;
    return std::nullopt;
  };
  // O_NOCTTY keeps a terminal under this name from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that is
  // read next, even if the name is replaced in between.
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(KindOf(st.st_mode) + ", not a voice file; left alone");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The limit is checked before the buffer is allocated, so a huge file costs no memory.
  if (size > kMaxVoiceFileBytes) {
    return fail(std::to_string(size) + " bytes, more than a voice file holds (at most " +
                std::to_string(kMaxVoiceFileBytes) + "); left alone");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::string("cannot read it: ") + std::strerror(errno));
    if (n == 0) break;  // it shrank meanwhile: the length check of the decoding tells
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that a short read left unfilled.
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::string VoiceFileName(int voice) {
  char name[32];
  std::snprintf(name, sizeof name, "voice-%02d.fz1v", voice + 1);
  return name;
}

// Lays out the header fields, then the parameter payloads one after another, then the samples at
// two bytes each. Three samples make a file of kSamplesAt + 6 bytes.
std::vector<std::uint8_t> EncodeVoiceFile(int voice, const Voice& v) {
  std::vector<std::uint8_t> b(kSamplesAt + 2 * v.samples.size(), 0);
  std::memcpy(b.data() + kMagicAt, kMagic, sizeof kMagic);
  Put16(b, kVersionAt, kFormatVersion);
  Put16(b, kVoiceNumberAt, static_cast<std::uint16_t>(voice + 1));
  Put32(b, kSampleCountAt, static_cast<std::uint32_t>(v.samples.size()));
  Put32(b, kReservedAt, 0);
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    std::memcpy(b.data() + kPayloadsAt + m * kPayloadBytes, v.payloads[m].data(), kPayloadBytes);
  }
  for (std::size_t i = 0; i < v.samples.size(); ++i) {
    Put16(b, kSamplesAt + 2 * i, static_cast<std::uint16_t>(v.samples[i]));
  }
  return b;
}

// Checks from the outside in: length, mark, format, voice number, sample count. Each check makes
// the next field meaningful to read, and nothing is copied until all have passed.
std::optional<Voice> DecodeVoiceFile(std::span<const std::uint8_t> bytes, int voice,
                                     std::string* error) {
  // The fields read below lie before kSamplesAt, so this check comes first to keep those reads
  // inside the buffer.
  if (bytes.size() < kSamplesAt) {
    Failed(error, "too short for a voice file (" + std::to_string(bytes.size()) + " bytes)");
    return std::nullopt;
  }
  if (std::memcmp(bytes.data() + kMagicAt, kMagic, sizeof kMagic) != 0) {
    Failed(error, "not a voice file (no FZ1V mark)");
    return std::nullopt;
  }
  if (Get16(bytes, kVersionAt) != kFormatVersion) {
    Failed(error, "voice file format " + std::to_string(Get16(bytes, kVersionAt)) +
                      ", this emulator reads format " + std::to_string(kFormatVersion));
    return std::nullopt;
  }
  // A file copied or renamed to another voice's name is refused, since the number inside still
  // names the old one.
  if (Get16(bytes, kVoiceNumberAt) != voice + 1) {
    Failed(error, "holds voice " + std::to_string(Get16(bytes, kVoiceNumberAt)) +
                      ", not voice " + std::to_string(voice + 1));
    return std::nullopt;
  }
  std::uint32_t count = Get32(bytes, kSampleCountAt);
  // The length must match exactly, so both a truncated file and one with extra bytes are refused.
  // The count is bounded before it sizes anything, and widened before it is doubled.
  if (count > kMaxSampleCount || bytes.size() != kSamplesAt + 2 * std::size_t{count}) {
    Failed(error, "its length (" + std::to_string(bytes.size()) + " bytes) does not match its " +
                      std::to_string(count) + " samples");
    return std::nullopt;
  }
  Voice v;
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    std::memcpy(v.payloads[m].data(), bytes.data() + kPayloadsAt + m * kPayloadBytes,
                kPayloadBytes);
  }
  v.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    v.samples[i] = static_cast<std::int16_t>(Get16(bytes, kSamplesAt + 2 * i));
  }
  return v;
}

// The voice's file is replaced in one step by the rename, so a reader finds the old contents or
// the new, not a half-written mix. On failure the old file stays and the temporary one is removed.
bool WriteVoice(const std::filesystem::path& dir, int voice, const Voice& v, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Failed(error, "cannot create bank directory " + dir.string() + ": " + ec.message());
  const std::filesystem::path target = dir / VoiceFileName(voice);
  const std::filesystem::path temporary = target.string() + std::string(kTemporarySuffix);
  struct stat st {};
  // lstat looks at a symbolic link itself, so a link is refused here rather than replaced by the
  // rename. When nothing has that name yet, lstat fails and the write goes ahead.
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Failed(error, "cannot save voice " + std::to_string(voice + 1) + ": " + target.string() + " is " +
                             KindOf(st.st_mode) + ", not a voice file; left alone");
  }
  // O_TRUNC lets a leftover from an interrupted write be used again.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Failed(error, "cannot create " + temporary.string() + ": " + std::strerror(errno));
  }
  // The contents are flushed to the device before the rename gives them the voice's name.
  // Otherwise a crash could leave that name on a file whose data never arrived.
  bool ok = WriteAll(fd, EncodeVoiceFile(voice, v)) && ::fsync(fd) == 0;
  // Saved at once, because close and unlink may change errno before the message is made.
  int savedErrno = errno;
  // close can report a late write error. It counts as a failure, but does not hide an earlier one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return Failed(error, "cannot write " + temporary.string() + ": " + std::strerror(savedErrno));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    savedErrno = errno;
    ::unlink(temporary.c_str());
    return Failed(error, "cannot rename " + temporary.string() + " to " + target.string() + ": " +
                             std::strerror(savedErrno));
  }
  return true;
}

// Takes two passes: the first sorts the directory's names into voice files, leftovers and foreign
// entries, the second reads the voices in number order, whatever order the directory listed them
// in. A voice that cannot be loaded adds a problem and the rest still load.
LoadedBank LoadBank(const std::filesystem::path& dir) {
  LoadedBank bank;
  std::array<bool, kVoiceCount> named{};
  std::vector<std::string> foreign;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (int v = VoiceOfFileName(name); v >= 0) {
      named[static_cast<std::size_t>(v)] = true;
      continue;
    }
    // The suffix alone is not enough: what is left after removing it must be a voice file's name,
    // and the entry must be a regular file and not a link. Other entries are reported as foreign
    // and not deleted.
    if (name.size() > kTemporarySuffix.size() && name.ends_with(kTemporarySuffix) &&
        VoiceOfFileName(name.substr(0, name.size() - kTemporarySuffix.size())) >= 0 &&
        it->symlink_status(ec).type() == std::filesystem::file_type::regular) {
      // An interrupted write's leftover: the lock says nobody is writing it now.
      if (::unlink(it->path().c_str()) != 0)
        bank.problems.push_back("cannot remove " + it->path().string() + ": " + std::strerror(errno));
      continue;
    }
    foreign.push_back(name);
  }
  if (!foreign.empty()) {
    std::string list;
    for (const std::string& name : foreign) list += (list.empty() ? "" : ", ") + name;
    bank.problems.push_back("the bank " + dir.string() + " holds what is no voice file, left alone: " + list);
  }
  for (int voice = 0; voice < kVoiceCount; ++voice) {
    if (!named[static_cast<std::size_t>(voice)]) continue;
    // Set before reading, so a bank whose files are all damaged still differs from an empty one.
    bank.anyFile = true;
    const std::filesystem::path file = dir / VoiceFileName(voice);
    std::string why;
    std::optional<std::vector<std::uint8_t>> bytes = ReadVoiceFile(file, &why);
    if (!bytes) {
      bank.problems.push_back("cannot load " + why);
      continue;
    }
    auto v = DecodeVoiceFile(*bytes, voice, &why);
    if (!v) {
      bank.problems.push_back("cannot load " + file.string() + ": " + why);
      continue;
    }
    bank.voices[static_cast<std::size_t>(voice)] = std::move(*v);
  }
  return bank;
}

namespace {

// The program that holds the directory open at `fd` locked, as /proc/locks and its command
// line tell: "fz1 gui (process 4242)"; empty when it cannot be told.
std::string HolderOf(int fd) {
  // Finds the lock by the directory's device and inode, the way /proc/locks writes them. The
  // spaces around the pattern keep inode 123 from matching inside 1234.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  char device[64];
  std::snprintf(device, sizeof device, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  long pid = 0;
  for (std::string line; pid == 0 && std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10954469 0 EOF"
    const std::size_t at = line.find(device);
    if (at == std::string::npos || line.find("FLOCK") == std::string::npos) continue;
    // The match begins at the space after the process number, so the search goes back from the
    // digit before it to the space in front of the number. In the line above that yields 4242.
    const std::size_t start = line.rfind(' ', at - 1);
    if (start != std::string::npos) pid = std::strtol(line.c_str() + start + 1, nullptr, 10);
  }
  if (pid <= 0) return {};
  // Its program and, when it has one, its sub-command: "fz1 gui", "fz1 receive".
  std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  // The arguments in cmdline are separated by NUL bytes, and two are enough. The second is left
  // out when it starts with a dash, since it is then an option and no sub-command.
  std::vector<std::string> words;
  for (std::string word; words.size() < 2 && std::getline(command, word, '\0');) words.push_back(word);
  std::string name = words.empty() ? std::string() : std::filesystem::path(words[0]).filename().string();
  if (words.size() > 1 && !words[1].empty() && words[1][0] != '-') name += " " + words[1];
  return (name.empty() ? "a program" : name) + " (process " + std::to_string(pid) + ")";
}

}  // namespace

// Owns the locked directory's descriptor for as long as the lock is wanted. Copying is forbidden
// because two owners would close the same descriptor twice.
class BankLock {
 public:
  explicit BankLock(int fd) : fd_(fd) {}
  ~BankLock() { ::close(fd_); }  // closing the directory releases the lock
  BankLock(const BankLock&) = delete;
  BankLock& operator=(const BankLock&) = delete;

 private:
  int fd_;
};

// Creates the directory when it is absent, then looks at what is there. stat follows links, so a
// link to a directory is accepted.
std::optional<std::string> BankDirectoryProblem(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create bank directory " + dir.string() + ": " + ec.message();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "the bank directory " + dir.string() + " is no directory";
  // Making or renaming a file in a directory needs both write and search permission on it.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return "cannot write into the bank directory " + dir.string() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

// Hands out one shared lock per directory within a process, and waits when another process holds
// it. The lock lasts until the last holder lets go of its pointer. Null means that error tells
// why.
std::shared_ptr<BankLock> LockBank(const std::filesystem::path& dir,
                                   const std::function<void(const std::string&)>& waiting, std::string* error,
                                   const std::function<bool()>& givenUp) {
  // The locks this process holds, by directory: a second holder here shares the first's,
  // since a second flock of the same directory in one process would wait for itself. A
  // child made by fork holds none of its parent's: it takes its own.
  struct Held {
    // A forked child inherits a copy of this map. The process number stored here differs from its
    // own, so it skips the parent's entry.
    pid_t process;
    // Weak, so that the map does not itself keep a bank locked after its last user is gone.
    std::weak_ptr<BankLock> lock;
  };
  static std::mutex mutex;
  static std::map<std::filesystem::path, Held> held;

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    Failed(error, "cannot create bank directory " + dir.string() + ": " + ec.message());
    return nullptr;
  }
  // Different spellings of a path, such as one through a link, must lead to the same entry.
  const std::filesystem::path key = std::filesystem::canonical(dir, ec);
  // Held from the lookup to the insertion, so two threads cannot both miss the entry and then lock
  // the directory against each other.
  std::lock_guard lock(mutex);
  if (auto it = held.find(key); it != held.end() && it->second.process == ::getpid()) {
    if (auto existing = it->second.lock.lock()) return existing;
  }
  // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
  // after this process released it.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Failed(error, "cannot open bank directory " + dir.string() + ": " + std::strerror(errno));
    return nullptr;
  }
  // The first try does not block, so the waiting message appears only when the lock really is
  // taken. Other errors drop through to the loops below, which try again and report them.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK && waiting) {
      const std::string holder = HolderOf(fd);
      waiting("waiting for " + (holder.empty() ? std::string("another program") : holder) + ", which uses the bank " +
              dir.string() + " (Ctrl-C gives up)");
    }
    // A blocking flock could not ask givenUp in between, so with that callback the lock is polled
    // about every 50 ms. Without it, the call sleeps in the kernel until the lock is free.
    if (givenUp) {
      // Asked again and again, so that the waiter can give up between the asks.
      while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
          Failed(error, "cannot lock bank directory " + dir.string() + ": " + std::strerror(errno));
          ::close(fd);
          return nullptr;
        }
        if (givenUp()) {
          Failed(error, "the wait for the bank " + dir.string() + " was given up");
          ::close(fd);
          return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    } else {
      // A signal interrupts the wait without ending it; the call is simply made again.
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        Failed(error, "cannot lock bank directory " + dir.string() + ": " + std::strerror(errno));
        ::close(fd);
        return nullptr;
      }
    }
  }
  auto taken = std::make_shared<BankLock>(fd);
  // Replaces an entry whose lock has expired or that came from the parent process.
  held[key] = Held{::getpid(), taken};
  return taken;
}

}  // namespace emulator::bank
