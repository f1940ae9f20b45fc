// An FZ-1 floppy disk image in memory (fz1_files/layout.h): its label, its directory and the
// sectors of each file, read tolerantly, changed only when the whole of it adds up.
//
// Reading never fails on what the bytes hold: whatever does not add up (a wrong size, no
// label sector, a directory entry or a run outside the disk, runs that loop or overlap
// another file, an information sector that is not the first sector of its file's first run,
// counts that its runs cannot hold) is a problem of the disk, or of the one file it
// concerns, and the rest is read as far as it goes, so a listing can show it. An image with
// any problem is no FZ-1 disk to this program: it is not changed, and no file of it is read
// out. Files in the form that earlier fz1 builds wrote are read, with a warning, and such
// an image is changed only by its repair into the instrument's form.
//
// Free sectors are those the allocation map marks free that no file holds; a file written
// takes them lowest first, from sector 3 on, its information sector the first of them.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fz1_files/layout.h"

namespace disk {

// A change that the disk cannot take (a disk or a directory that is full, an image that is no
// FZ-1 disk); what() says which and why.
class DiskError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file's parts as its information sector counts them.
struct FileCounts {
  std::uint16_t banks = 0;
  std::uint16_t voices = 0;
  std::uint16_t waveSectors = 0;
  // The data sectors that these parts take.
  std::uint32_t DataSectors() const;
  bool operator==(const FileCounts&) const = default;
};

// How a file lies on the disk: as the instrument writes it (its information sector the first
// sector of its first run), or as earlier fz1 builds wrote it (the information sector
// outside the runs, which hold the data alone).
enum class FileForm { kInstrument, kEarlierFz1 };

// Which part of a full dump a file is: the whole, or one of the two disks of a dump larger
// than a disk (fz1_files/layout.h).
enum class DumpPart { kWhole, kFirstOfTwo, kSecondOfTwo };

struct Run {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  std::uint32_t Sectors() const { return last >= first ? last - first + 1u : 0; }
  bool operator==(const Run&) const = default;
};

struct DiskFile {
  int number = 0;            // 1..64, its place in the directory
  std::string name;          // trailing spaces dropped
  std::uint8_t type = 0;     // FileType
  std::uint8_t diskNumber = 0;
  std::uint16_t informationSector = 0;
  std::vector<Run> runs;     // as its information sector holds them
  FileCounts counts;
  FileForm form = FileForm::kInstrument;
  DumpPart part = DumpPart::kWhole;  // for a full dump
  // What is wrong with it (it points outside the disk, its runs loop or overlap another
  // file's, its counts need more than its runs hold); empty when it reads whole.
  std::string problem;

  // The sectors it takes, its information sector among them, and those of its data.
  std::uint32_t Sectors() const;
  std::uint32_t DataSectors() const;
};

// What kind of sound file these bytes begin as ("WAV", "AIFF", "FLAC", "Ogg"), by the
// marks at their start; empty for bytes that begin as none.
std::string SoundFileKindOf(std::span<const std::uint8_t> bytes);

// "full dump", "voice", "bank", "effects", "sequence", "program", else "type N".
std::string FileTypeName(std::uint8_t type);

class Image {
 public:
  // A new, empty disk: the label sector, an empty directory, sector 2 zero; every other
  // sector zero. The label is cut to 12 characters.
  static Image Formatted(std::string_view label);
  // The image of these bytes, with what does not add up in its problems.
  static Image Read(std::vector<std::uint8_t> bytes);

  // What is wrong with the disk as a whole and with each file ("file 3 \"KICK\": ..."), in
  // order; empty for an FZ-1 disk.
  const std::vector<std::string>& Problems() const { return problems_; }
  bool IsFz1Disk() const { return problems_.empty(); }
  // The files in the earlier fz1 form, each said as a problem is; empty when there are none.
  const std::vector<std::string>& EarlierForm() const { return earlierForm_; }

  std::string Label() const;  // trailing spaces dropped
  const std::vector<DiskFile>& Files() const { return files_; }
  std::uint32_t FreeSectors() const;
  std::uint32_t FreeEntries() const { return directory::kEntries - static_cast<std::uint32_t>(files_.size()); }
  // The sectors that a file of this many data bytes takes, its information sector included.
  static std::uint32_t SectorsFor(std::size_t dataBytes);

  // The file's data: its runs' sectors in order but its information sector, and nothing
  // else of the disk. Throws DiskError for a file with a problem.
  std::vector<std::uint8_t> FileData(const DiskFile& file) const;

  // Adds a file of these data bytes (zero-filled to whole sectors) as the directory's last
  // entry, in the lowest free sectors, the first of them its information sector. Throws
  // DiskError when the disk is no FZ-1 disk or in the earlier form, when the directory is
  // full, or when the file does not fit the free sectors; the image is then as it was.
  // `diskNumber`: 1 for the second disk of a two-disk full dump.
  const DiskFile& AddFile(std::string_view name, std::uint8_t type, FileCounts counts,
                          std::span<const std::uint8_t> data, std::uint8_t diskNumber = kFirstDisk);
  // Writes `data` over the file's data, along its runs, the sectors past them as they were:
  // a change of a file that keeps its size (a voice's parameters). Throws DiskError when the
  // disk cannot be changed, the file has a problem or the data are longer than its sectors.
  void RewriteFileData(const DiskFile& file, std::span<const std::uint8_t> data);
  // Removes the file `number` (1..): its entry (the later ones move up) and its sectors.
  void RemoveFile(int number);
  void SetLabel(std::string_view label);

  // Rewrites every file in the earlier fz1 form in the instrument's form: its information
  // sector becomes the first sector of its first run (no data moves), a full dump is named
  // FULL-DATA-FZ, and a voice file's name in its block is padded with spaces as the
  // instrument pads names. Returns what was done, a line a file. Throws DiskError when the
  // disk is no FZ-1 disk, or a file's runs leave no place for one more.
  std::vector<std::string> Repair();

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  explicit Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void Parse();
  void RequireFz1Disk(std::string_view change) const;
  void RequireChangeable(std::string_view change) const;
  void ParseFile(DiskFile& f, std::vector<int>& owner, std::uint32_t present);
  void WriteAllocationMap();
  bool MarkedInUse(std::uint32_t sector) const;
  std::uint8_t* Sector(std::uint32_t n) { return bytes_.data() + std::size_t{kSectorBytes} * n; }
  const std::uint8_t* Sector(std::uint32_t n) const { return bytes_.data() + std::size_t{kSectorBytes} * n; }

  std::vector<std::uint8_t> bytes_;
  std::vector<DiskFile> files_;
  std::vector<std::string> problems_;
  std::vector<std::string> earlierForm_;
  std::vector<bool> held_;  // by sector: a file (or the disk itself) holds it
};

}  // namespace disk
