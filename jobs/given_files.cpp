/*
 * Sorts the paths given to the program into the bank panel, a wave slot or nowhere, then opens
 * them in the order given. A path is judged by its content first, then by its extension, and last
 * by its size. One bank source can be shown in a call, while waves fill the free slots from the
 * lowest up. Whatever does not open is gathered with its reason, and one closing message covers
 * the failures not yet told.
 */
#include "jobs/given_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "fz1_files/layout.h"
#include "fz1_files/voice_file.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;

// Lower-cased and with its dot, so "KICK.WAV" gives ".wav"; empty for a name without one. The
// unsigned char keeps tolower defined for bytes above 127.
std::string Extension(const std::string& path) {
  std::string e = fs::path(path).extension().string();
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// A regular file's first sector as far as it goes, and its size; nothing for what is no
// regular file or cannot be opened (never waited on: a FIFO is not read).
struct FirstSector {
  std::vector<std::uint8_t> bytes;
  // The whole file's size, however few bytes were read.
  std::uint64_t size = 0;
};
std::optional<FirstSector> ReadFirstSector(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FirstSector first;
  first.size = static_cast<std::uint64_t>(st.st_size);
  first.bytes.resize(hostapp::file_head::kAt + hostapp::file_head::kBytes);
  std::size_t got = 0;
  while (got < first.bytes.size()) {
    const ssize_t n = ::read(fd, first.bytes.data() + got, first.bytes.size() - got);
    // An interrupted read is tried again; an error or the end of the file keeps what has come so
    // far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  first.bytes.resize(got);
  return first;
}

constexpr const char* kHoldsNoVoice = "holds no voice to open (fz1 disk put puts it on a disk image)";

}  // namespace

// The head outranks the name: a full dump called kick.wav goes to the bank panel. A file that
// cannot be opened here is still judged by its extension.
GivenKind WhereItOpens(const std::string& path) {
  std::error_code ec;
  // With the error code a path that does not exist gives false instead of throwing, and goes on to
  // be judged by its name.
  if (fs::is_directory(path, ec)) return {GivenPlace::kBankPanel, {}};
  const std::string extension = Extension(path);
  const std::optional<FirstSector> first = ReadFirstSector(path);
  if (first) {
    if (const std::optional<hostapp::FileHead> head = hostapp::ReadFileHead(first->bytes)) {
      switch (head->type) {
        case hostapp::Fz1FileType::kFullDump: return {GivenPlace::kBankPanel, {}};
        case hostapp::Fz1FileType::kVoice: return {GivenPlace::kSlot, {}};
        case hostapp::Fz1FileType::kBank: return {GivenPlace::kNowhere, std::string("it is a bank file, which ") + kHoldsNoVoice};
        case hostapp::Fz1FileType::kEffects:
          return {GivenPlace::kNowhere, std::string("it is an effects file, which ") + kHoldsNoVoice};
      }
    }
  }
  if (extension == ".fzf" || extension == ".img") return {GivenPlace::kBankPanel, {}};
  if (extension == ".fzb") return {GivenPlace::kNowhere, std::string("it is a bank file, which ") + kHoldsNoVoice};
  if (extension == ".fze") return {GivenPlace::kNowhere, std::string("it is an effects file, which ") + kHoldsNoVoice};
  // The empty extension counts as a slot name, so a file without one goes to a slot even at
  // exactly the size of a disk image.
  static const std::array<const char*, 7> kSlotNames{"", ".wav", ".wave", ".aif", ".aiff", ".flac", ".fzv"};
  const bool slotName = std::find(kSlotNames.begin(), kSlotNames.end(), extension) != kSlotNames.end();
  // A floppy emulator's image under a name of its own (".ima", ".dsk") is known by its size.
  if (!slotName && first && first->size == disk::kImageBytes) return {GivenPlace::kBankPanel, {}};
  return {GivenPlace::kSlot, {}};
}

std::vector<NotOpened> OpenGivenFiles(const std::vector<std::string>& files, const std::optional<std::string>& backupFolder,
                                      WaveSlots& slots, ShownBank& bank, SlotsFace& face,
                                      const std::function<void(const std::string&)>& titled) {
  const auto title = [&](const std::string& t) {
    if (titled) titled(t);
  };
  std::vector<NotOpened> notOpened;
  // Set only after a show that succeeded, so a source that failed leaves the panel free for the
  // next one.
  std::optional<std::string> shown;
  const auto show = [&](const std::string& source) {
    if (shown) {
      notOpened.push_back({source, "the bank panel shows one disk image, full dump or backup folder at a time, and it "
                                   "shows " + *shown});
      return;
    }
    const std::string problem = bank.Show(source);
    if (problem.empty()) shown = source;
    else notOpened.push_back({source, problem});
  };
  // Shown before the files, so a backup folder that opens keeps the panel and a disk image among
  // the files is refused.
  if (backupFolder) show(*backupFolder);
  for (const std::string& file : files) {
    const GivenKind kind = WhereItOpens(file);
    if (kind.place == GivenPlace::kNowhere) {
      notOpened.push_back({file, kind.why});
      continue;
    }
    if (kind.place == GivenPlace::kBankPanel) {
      show(file);
      continue;
    }
    // The first free slot: one whose file could not be read is free for the next.
    int slot = 0;
    while (slot < kSlotCount && slots.Filled(slot)) ++slot;
    if (slot == kSlotCount) {
      notOpened.push_back({file, "the " + std::to_string(kSlotCount) + " slots are taken"});
      continue;
    }
    // The title is set before the open, so that it is in place if the open reports a failure.
    title("Open into slot " + std::to_string(slot + 1) + " failed");
    slots.Open(slot, file);
    // The true marks this failure as told already: it stays out of the closing message but is
    // still returned.
    if (!slots.Filled(slot)) notOpened.push_back({file, "it could not be read", true});
  }
  std::vector<NotOpened> untold;
  for (const NotOpened& n : notOpened)
    if (!n.told) untold.push_back(n);
  if (!untold.empty()) {
    std::string names, detail;
    for (const NotOpened& n : untold) {
      names += (names.empty() ? "" : ", ") + n.file;
      detail += (detail.empty() ? "" : "\n") + n.file + ": " + n.why + ".";
    }
    // The backup folder counts as a file given: with three files and a folder, two of them untold,
    // the text reads "2 of the 4 files given were not opened".
    const std::size_t given = files.size() + (backupFolder ? 1 : 0);
    title("Not every file given was opened");
    face.Failure("Not opened: " + names + ".",
                 std::to_string(untold.size()) + " of the " + std::to_string(given) + " files given " +
                     (untold.size() == 1 ? "was" : "were") + " not opened",
                 detail);
  }
  return notOpened;
}

}  // namespace jobs
