/*
 * Decodes a floppy image held as one byte vector into files and problems, and edits it in place.
 * The bytes are the one source of truth: Parse derives the file list, the problems, the
 * earlier-form warnings and the table of held sectors from them, and the methods that add,
 * rewrite, remove or repair files change the bytes first and call Parse last. Faults met in
 * reading are recorded as text, while those four methods look at that record first and throw
 * DiskError. Since Parse rebuilds the file list, a reference to a DiskFile in it, such as AddFile
 * returns, lasts only until the next of these changes.
 */
#include "fz1_files/image.h"

#include <algorithm>
#include <cstring>

#include "fz1_files/voice_file.h"
#include "wave/escaped_text.h"

namespace disk {

namespace {

// Low byte first: the bytes 0x34 0x12 read as 0x1234.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Keeps the low 16 bits of `v`; anything above them is dropped.
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Cuts at the first zero byte, then drops trailing spaces. Without a zero, find gives npos, which
// erase would throw on, so it is held to the size. For text that is all spaces, npos + 1 wraps to
// 0 and the whole of it goes.
std::string Trimmed(const std::uint8_t* p, std::size_t n) {
  std::string text(reinterpret_cast<const char*>(p), n);
  text.erase(std::min(text.find('\0'), text.size()));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
// A name as the disk holds it: 12 characters, padded with spaces.
void PutName(std::uint8_t* p, std::string_view name) {
  // Spaces first, then at most 12 characters over them, so a longer name is cut and no zero byte
  // ends it.
  std::memset(p, ' ', directory::kNameBytes);
  std::memcpy(p, name.data(), std::min<std::size_t>(name.size(), directory::kNameBytes));
}

// The runs into an information sector, from byte 0.
void WriteRuns(std::uint8_t* info, const std::vector<Run>& runs) {
  // Writes no end mark: the reader stops at a run whose first sector is 0, so the caller must have
  // zeroed the run table before.
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Put16(info + information_sector::RunFirstAt(static_cast<std::uint32_t>(r)), runs[r].first);
    Put16(info + information_sector::RunLastAt(static_cast<std::uint32_t>(r)), runs[r].last);
  }
}

// A voice block's name as the instrument pads it, where the block holds it zero-filled
// after its characters: spaces to 12 characters, then two zero bytes. Whether it changed.
bool PadVoiceName(std::uint8_t* block) {
  std::uint8_t* name = block + hostapp::voice_block::kName;
  const std::uint32_t width = hostapp::voice_block::kNameWritten;
  const auto end = static_cast<std::uint32_t>(std::find(name, name + width, 0) - name);
  // No zero within the written width means there is nothing to pad. Any other byte after the first
  // zero means the field is not plainly zero-filled, and it is left alone.
  if (end == width || std::any_of(name + end, name + hostapp::voice_block::kNameBytes, [](std::uint8_t c) { return c != 0; }))
    return false;
  // "KICK" followed by zeros gets 8 spaces. The fill stops at the written width, so the zero bytes
  // past it stay.
  std::memset(name + end, ' ', width - end);
  return true;
}

std::string Described(const DiskFile& f) {
  return "file " + std::to_string(f.number) + " \"" + hostapp::EscapedCell(f.name) + "\"";
}

}  // namespace

std::uint32_t FileCounts::DataSectors() const {
  // Voice records are rounded up to whole sectors: 2 banks, 5 voices and 100 wave sectors take 2 +
  // 2 + 100 = 104.
  return banks + (voices + full_dump::kVoicesPerSector - 1) / full_dump::kVoicesPerSector + waveSectors;
}

std::uint32_t DiskFile::Sectors() const {
  // In the earlier form the information sector lies outside the runs and is counted apart; in the
  // instrument's form the first run already includes it. A run 3 to 10 thus gives 8 sectors in the
  // instrument's form and 9 in the earlier one.
  std::uint32_t n = form == FileForm::kEarlierFz1 ? 1 : 0;
  for (const Run& r : runs) n += r.Sectors();
  return n;
}

// One sector is the information sector. A file whose runs were never read has 0 sectors, and the
// test keeps the unsigned subtraction from wrapping.
std::uint32_t DiskFile::DataSectors() const { return Sectors() > 0 ? Sectors() - 1 : 0; }

std::string FileTypeName(std::uint8_t type) {
  switch (type) {
    case kFullDump: return "full dump";
    case kVoiceFile: return "voice";
    case kBankFile: return "bank";
    case kEffectsFile: return "effects";
    case kSequenceFile: return "sequence";
    case kProgramFile: return "program";
    default: return "type " + std::to_string(type);
  }
}

Image Image::Formatted(std::string_view label) {
  Image image(std::vector<std::uint8_t>(kImageBytes, 0));
  std::uint8_t* s = image.Sector(kLabelSector);
  // The fill runs to the end of the sector, so it must come before whatever else is written to the
  // label sector.
  std::memset(s + label_sector::kFillFrom, label_sector::kFill, kSectorBytes - label_sector::kFillFrom);
  Put16(s + label_sector::kFormatMark, label_sector::kFormatMarkValue);
  image.SetLabel(label);
  image.WriteAllocationMap();
  // Fills the table of held sectors, which FreeSectors and AddFile index.
  image.Parse();
  return image;
}

Image Image::Read(std::vector<std::uint8_t> bytes) {
  Image image(std::move(bytes));
  image.Parse();
  return image;
}

bool Image::MarkedInUse(std::uint32_t sector) const {
  // One bit a sector, lowest bit first: sector 10 is bit 2 of byte 1.
  return (Sector(kLabelSector)[label_sector::kAllocationMap + sector / 8] >> (sector % 8)) & 1;
}

std::string SoundFileKindOf(std::span<const std::uint8_t> bytes) {
  // Compares the length first, so bytes too short for a mark do not match and are not read past
  // their end.
  const auto mark = [&](std::size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // RIFF and FORM are containers for other content too, so the form type at byte 8 must match as
  // well.
  if ((mark(0, "RIFF") || mark(0, "RF64")) && mark(8, "WAVE")) return "WAV";
  if (mark(0, "FORM") && (mark(8, "AIFF") || mark(8, "AIFC"))) return "AIFF";
  if (mark(0, "fLaC")) return "FLAC";
  if (mark(0, "OggS")) return "Ogg";
  return "";
}

// Starts from nothing each time, so it can run after any change of the bytes. The early returns
// leave an empty file list and at least one problem, which is enough to refuse every later change
// of the files.
void Image::Parse() {
  files_.clear();
  problems_.clear();
  earlierForm_.clear();
  held_.assign(kSectors, false);
  // A sound file given where an image belongs: nothing of it is read as a directory.
  if (const std::string sound = SoundFileKindOf(bytes_); !sound.empty()) {
    problems_.push_back("it is a " + sound + " file, not an FZ-1 disk image");
    return;
  }
  if (bytes_.size() != kImageBytes)
    problems_.push_back("it is " + std::to_string(bytes_.size()) + " bytes long, not the " +
                        std::to_string(kImageBytes) + " bytes of an FZ-1 disk image");
  // Whole sectors that are really there, at most a disk's worth; a partial last one does not
  // count. An image of the wrong size is still read within this bound, and without a directory
  // sector there is nothing more to read.
  const std::uint32_t present = std::min<std::uint32_t>(kSectors, static_cast<std::uint32_t>(bytes_.size() / kSectorBytes));
  if (present <= kDirectorySector) return;

  const std::uint8_t* label = Sector(kLabelSector);
  // A missing label is noted but does not stop the reading, so the files can still be listed.
  if (Get16(label + label_sector::kFormatMark) != label_sector::kFormatMarkValue || !MarkedInUse(kLabelSector) ||
      !MarkedInUse(kDirectorySector))
    problems_.push_back("it has no FZ-1 label sector (the value 2 at bytes 14-15 of sector 0, and sectors 0 and 1 "
                        "marked in use): it is not formatted as an FZ-1 disk");
  held_[kLabelSector] = held_[kDirectorySector] = true;

  // File numbers start at 1, which leaves 0 to mean that no file holds the sector.
  std::vector<int> owner(kSectors, 0);  // by sector: the file number holding it
  const std::uint8_t* dir = Sector(kDirectorySector);
  for (std::uint32_t i = 0; i < directory::kEntries; ++i) {
    const std::uint8_t* e = dir + directory::EntryAt(i);
    // A zero first name byte ends the directory, and entries after it are not looked at. The files
    // therefore fill the entries from the first on without a gap, which AddFile relies on when it
    // takes the count of files as the next index.
    if (e[directory::kName] == 0) break;
    DiskFile f;
    f.number = static_cast<int>(i + 1);
    f.name = Trimmed(e + directory::kName, directory::kNameBytes);
    f.type = e[directory::kType];
    f.diskNumber = e[directory::kDiskNumber];
    f.informationSector = Get16(e + directory::kFirstSector);
    // Files claim their sectors in directory order, so where two overlap, the later entry is the
    // one given the problem.
    ParseFile(f, owner, present);
    if (!f.problem.empty()) problems_.push_back(Described(f) + ": " + f.problem);
    else if (f.form == FileForm::kEarlierFz1)
      earlierForm_.push_back(Described(f) + ": its information sector " + std::to_string(f.informationSector) +
                             " lies outside its runs, as earlier fz1 builds wrote files; the instrument misreads it");
    // A file with a problem is listed too, with as much of it as was read; this also keeps each
    // file's number equal to its place in the list plus 1.
    files_.push_back(std::move(f));
  }
  // Sectors claimed by a file before its problem was found count as held too, so they are not
  // handed out as free.
  for (std::uint32_t s = 0; s < kSectors; ++s) held_[s] = held_[s] || owner[s] != 0;
}

// Checks a file in steps, each relying on the ones before, and stops at the first fault: the
// information sector, the run list, the form, the claim on each sector, then the counts. Sector
// numbers are tested against `present` before they are used to reach bytes or the owner table.
void Image::ParseFile(DiskFile& f, std::vector<int>& owner, std::uint32_t present) {
  const std::string sectors = "the disk's sectors " + std::to_string(kFirstFileSector) + " to " + std::to_string(present - 1);
  const auto outside = [&](std::uint32_t s) { return s < kFirstFileSector || s >= present; };
  if (outside(f.informationSector)) {
    f.problem = "its information sector " + std::to_string(f.informationSector) + " lies outside " + sectors;
    return;
  }
  const std::uint8_t* info = Sector(f.informationSector);
  for (std::uint32_t r = 0; r < information_sector::kMaxRuns; ++r) {
    const Run run{Get16(info + information_sector::RunFirstAt(r)), Get16(info + information_sector::RunLastAt(r))};
    // The list ends at a first sector of 0, or at the most runs the sector has room for.
    if (run.first == 0) break;
    const std::string which = "run " + std::to_string(r + 1) + " (sectors " + std::to_string(run.first) + " to " +
                              std::to_string(run.last) + ")";
    // Run::Sectors gives 0 for a backward run, so one let through would drop out of the totals
    // unnoticed.
    if (run.last < run.first) {
      f.problem = which + " runs backwards";
      return;
    }
    if (outside(run.first) || outside(run.last)) {
      f.problem = which + " lies outside " + sectors;
      return;
    }
    f.runs.push_back(run);
  }
  if (f.runs.empty()) {
    f.problem = "its information sector " + std::to_string(f.informationSector) + " lists no run of sectors";
    return;
  }
  f.counts = {Get16(info + information_sector::kBanks), Get16(info + information_sector::kVoices),
              Get16(info + information_sector::kWaveSectors)};
  const auto inRuns = [&](std::uint32_t s) {
    return std::any_of(f.runs.begin(), f.runs.end(), [&](const Run& r) { return r.first <= s && s <= r.last; });
  };
  const std::string starts = "its information sector " + std::to_string(f.informationSector);
  if (f.runs.front().first != f.informationSector) {
    // The earlier fz1 form: the information sector outside the runs, and counts of a voice
    // file or a full dump that the runs hold exactly. Nothing else is taken for it.
    std::uint32_t inAllRuns = 0;
    for (const Run& r : f.runs) inAllRuns += r.Sectors();
    // For example, information sector 3 with one run 4 to 10 is the earlier form if the counts
    // come to exactly 7 data sectors. An information sector inside the runs, but not at their
    // start, is a problem.
    if (inRuns(f.informationSector) || f.counts.DataSectors() != inAllRuns ||
        (f.type != kVoiceFile && f.type != kFullDump)) {
      f.problem = starts + " is not the first sector of its first run (sectors " + std::to_string(f.runs.front().first) +
                  " to " + std::to_string(f.runs.front().last) + ")";
      return;
    }
    f.form = FileForm::kEarlierFz1;
  }

  // The sectors of the file, each held once.
  const auto take = [&](std::uint32_t s) {
    // Finding the file's own number means that two of its runs share a sector.
    if (owner[s] == f.number) {
      f.problem = "its runs hold sector " + std::to_string(s) + " twice (a chain that loops)";
    } else if (owner[s] != 0) {
      f.problem = "sector " + std::to_string(s) + " is also file " + std::to_string(owner[s]) + "'s (the files overlap)";
    } else {
      owner[s] = f.number;
      return true;
    }
    return false;
  };
  // In the instrument's form the first run starts with the information sector, so claiming it here
  // as well would report it as held twice.
  bool whole = f.form == FileForm::kInstrument || take(f.informationSector);
  // `whole` stops both loops at the first sector refused, so the problem names that one.
  for (const Run& r : f.runs)
    for (std::uint32_t s = r.first; whole && s <= r.last; ++s) whole = take(s);
  if (!whole) return;
  const std::uint32_t data = f.DataSectors();
  // This is an instrument-form file whose runs hold just its information sector.
  if (data == 0) {
    f.problem = "it has no sectors of data";
    return;
  }
  const std::string counted = "its information sector counts " + std::to_string(f.counts.banks) + " banks, " +
                              std::to_string(f.counts.voices) + " voices and " + std::to_string(f.counts.waveSectors) +
                              " wave sectors, " + std::to_string(f.counts.DataSectors()) + " sectors of data; its runs hold " +
                              std::to_string(data);
  if (f.type == kVoiceFile) {
    // Runs longer than the counts need are accepted; only too few sectors, or counts other than no
    // bank and one voice, are a problem. Types other than voice and full dump have no check of
    // their counts.
    if (f.counts.banks != 0 || f.counts.voices != 1 || f.counts.DataSectors() > data) f.problem = counted;
  } else if (f.type == kFullDump) {
    if (f.counts.banks > full_dump::kMaxBankSectors || f.counts.voices > full_dump::kMaxVoices ||
        f.counts.waveSectors > full_dump::kMaxWaveSectors) {
      f.problem = counted + " (a full dump holds at most " + std::to_string(full_dump::kMaxBankSectors) + " banks, " +
                  std::to_string(full_dump::kMaxVoices) + " voices and " + std::to_string(full_dump::kMaxWaveSectors) +
                  " wave sectors)";
    } else if (f.diskNumber == kSecondDisk) {
      f.part = DumpPart::kSecondOfTwo;
      // The second disk carries wave sectors alone, so it cannot hold more than the dump counts.
      if (data > f.counts.waveSectors) f.problem = counted + " (as the second disk of a full dump: its wave sectors)";
    } else if (f.diskNumber != kFirstDisk) {
      f.problem = "its disk number is " + std::to_string(f.diskNumber) + "; a full dump lies on two disks at most";
    } else if (data < f.counts.DataSectors()) {
      // Fewer sectors than counted make it the first of two disks, provided that at least one wave
      // sector follows the banks and voices. With 2 banks, 5 voices and 1500 wave sectors, 1504
      // are counted: 1000 in the runs is a first disk, 4 is a problem.
      f.part = DumpPart::kFirstOfTwo;
      if (data <= f.counts.DataSectors() - f.counts.waveSectors)
        f.problem = counted + " (too few for the first disk of a full dump: its banks and voices)";
    }
  }
}

std::string Image::Label() const {
  // An image shorter than one sector has no label to read.
  if (bytes_.size() < kSectorBytes) return "";
  return Trimmed(Sector(kLabelSector) + label_sector::kLabel, label_sector::kNameBytes);
}

std::uint32_t Image::FreeSectors() const {
  if (bytes_.size() != kImageBytes) return 0;
  std::uint32_t n = 0;
  // Both tests are needed: the map may mark a sector free that a file holds, or in use when no
  // file holds it. Neither kind is free.
  for (std::uint32_t s = kFirstWrittenSector; s < kSectors; ++s) n += !MarkedInUse(s) && !held_[s];
  return n;
}

std::uint32_t Image::SectorsFor(std::size_t dataBytes) {
  // At least one data sector, since Parse calls a file without any a problem. With 1024-byte
  // sectors, 0 and 1024 bytes both take 2 sectors, and 1025 take 3.
  return 1 + std::max<std::uint32_t>(1, static_cast<std::uint32_t>((dataBytes + kSectorBytes - 1) / kSectorBytes));
}

// Gives whole sectors, not the length once added: 1025 bytes put in by AddFile come back as 2048,
// zeros at the end.
std::vector<std::uint8_t> Image::FileData(const DiskFile& file) const {
  if (!file.problem.empty()) throw DiskError("cannot read " + Described(file) + ": " + file.problem);
  std::vector<std::uint8_t> data;
  data.reserve(std::size_t{kSectorBytes} * file.DataSectors());
  for (std::size_t i = 0; i < file.runs.size(); ++i) {
    const Run& r = file.runs[i];
    // In the instrument's form the chain's first sector is the information sector.
    const std::uint32_t first = r.first + (i == 0 && file.form == FileForm::kInstrument ? 1u : 0u);
    // A first run of the information sector alone, such as 3 to 3, starts here at 4 and adds
    // nothing.
    if (first <= r.last) data.insert(data.end(), Sector(first), Sector(r.last) + kSectorBytes);
  }
  return data;
}

// `change` is a verb phrase that completes "cannot ...". The text gives the first problem and the
// number of others.
void Image::RequireFz1Disk(std::string_view change) const {
  if (problems_.empty()) return;
  std::string text = "cannot " + std::string(change) + ": the image is no FZ-1 disk: " + problems_.front();
  if (problems_.size() > 1) text += " (and " + std::to_string(problems_.size() - 1) + " more)";
  throw DiskError(text);
}

// Repair calls RequireFz1Disk instead, since this test would refuse the very images it exists to
// rewrite.
void Image::RequireChangeable(std::string_view change) const {
  RequireFz1Disk(change);
  if (!earlierForm_.empty())
    throw DiskError("cannot " + std::string(change) + ": the image is in the form earlier fz1 builds wrote, which "
                    "the instrument misreads (" + earlierForm_.front() + "); fz1 disk repair rewrites it first");
}

// Everything that can refuse the file is tested before the first byte is written, which is what
// leaves the image as it was on a throw. The counts are written as given; Parse judges them
// afterwards, and a mismatch shows in the returned file's `problem`.
const DiskFile& Image::AddFile(std::string_view name, std::uint8_t type, FileCounts counts,
                               std::span<const std::uint8_t> data, std::uint8_t diskNumber) {
  const std::string what = "add \"" + std::string(name.substr(0, directory::kNameBytes)) + "\"";
  RequireChangeable(what);
  if (files_.size() >= directory::kEntries)
    throw DiskError("cannot " + what + ": the directory is full (a disk holds " + std::to_string(directory::kEntries) +
                    " files)");
  const std::uint32_t needed = SectorsFor(data.size());
  std::vector<std::uint32_t> free;
  // Ascending order matters: the joining into runs below compares each sector with the one before
  // it.
  for (std::uint32_t s = kFirstWrittenSector; s < kSectors && free.size() < needed; ++s)
    if (!MarkedInUse(s) && !held_[s]) free.push_back(s);
  if (free.size() < needed)
    throw DiskError("cannot " + what + ": it needs " + std::to_string(needed) + " sectors, the disk has " +
                    std::to_string(FreeSectors()) + " free");
  std::vector<Run> runs;
  for (std::uint32_t s : free) {
    // Free sectors 3, 4, 5 and 9 become the runs 3 to 5 and 9 to 9.
    if (!runs.empty() && runs.back().last + 1u == s) runs.back().last = static_cast<std::uint16_t>(s);
    else runs.push_back({static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(s)});
  }
  if (runs.size() > information_sector::kMaxRuns)
    throw DiskError("cannot " + what + ": its free sectors lie in " + std::to_string(runs.size()) +
                    " pieces, more than a file's " + std::to_string(information_sector::kMaxRuns));

  // The lowest sector also begins the first run, which is what makes this the instrument's form.
  // Clearing it first ends the run list after the last run written.
  std::uint8_t* info = Sector(free[0]);
  std::memset(info, 0, kSectorBytes);
  WriteRuns(info, runs);
  Put16(info + information_sector::kBanks, counts.banks);
  Put16(info + information_sector::kVoices, counts.voices);
  Put16(info + information_sector::kWaveSectors, counts.waveSectors);
  for (std::size_t i = 1; i < free.size(); ++i) {
    std::uint8_t* s = Sector(free[i]);
    const std::size_t from = (i - 1) * kSectorBytes;
    // Data sector i takes the bytes from (i - 1) sectors on. For 1025 bytes the second one gets 1
    // byte and zeros; for empty data the single sector is all zeros.
    const std::size_t n = from < data.size() ? std::min<std::size_t>(kSectorBytes, data.size() - from) : 0;
    std::memset(s, 0, kSectorBytes);
    if (n > 0) std::memcpy(s, data.data() + from, n);
  }
  const auto index = static_cast<std::uint32_t>(files_.size());
  std::uint8_t* e = Sector(kDirectorySector) + directory::EntryAt(index);
  // The entry after it ends the directory, whatever a disk written elsewhere left there.
  if (index + 1 < directory::kEntries) std::memset(e + directory::kEntryBytes, 0, directory::kEntryBytes);
  PutName(e + directory::kName, name);
  if (e[directory::kName] == 0) e[directory::kName] = ' ';  // a zero would end the directory
  e[directory::kType] = type;
  e[directory::kDiskNumber] = diskNumber;
  Put16(e + directory::kFirstSector, free[0]);
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  for (std::uint32_t s : free) map[s / 8] = static_cast<std::uint8_t>(map[s / 8] | 1u << (s % 8));
  // The new entry is the last before the directory's end, so after this it is the back of the
  // list.
  Parse();
  return files_.back();
}

void Image::RewriteFileData(const DiskFile& file, std::span<const std::uint8_t> data) {
  RequireChangeable("change " + Described(file));
  if (!file.problem.empty()) throw DiskError("cannot change " + Described(file) + ": " + file.problem);
  if (data.size() > std::size_t{kSectorBytes} * file.DataSectors())
    throw DiskError("cannot change " + Described(file) + ": " + std::to_string(data.size()) +
                    " bytes of data, more than its " + std::to_string(file.DataSectors()) + " sectors hold");
  std::size_t from = 0;
  for (std::size_t i = 0; i < file.runs.size() && from < data.size(); ++i) {
    const Run& r = file.runs[i];
    // The first sector of the first run is always skipped, with no test of the form:
    // RequireChangeable has already refused an image with a file in the earlier form, so here it
    // is the information sector.
    for (std::uint32_t s = r.first + (i == 0 ? 1u : 0u); s <= r.last && from < data.size(); ++s) {
      const std::size_t n = std::min<std::size_t>(kSectorBytes, data.size() - from);
      // Copies only the bytes given: 300 bytes leave the rest of that sector as it was. The
      // information sector and directory entry are not touched either, so the counts must still
      // fit the new data.
      std::memcpy(Sector(s), data.data() + from, n);
      from += n;
    }
  }
  // `file` may be an element of the list that this clears, so it must not be used after it.
  Parse();
}

void Image::RemoveFile(int number) {
  RequireChangeable("delete file " + std::to_string(number));
  if (number < 1 || number > static_cast<int>(files_.size()))
    throw DiskError("cannot delete file " + std::to_string(number) + ": the disk holds " +
                    std::to_string(files_.size()) + " files");
  const DiskFile& f = files_[static_cast<std::size_t>(number - 1)];
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  auto release = [&](std::uint32_t s) { map[s / 8] = static_cast<std::uint8_t>(map[s / 8] & ~(1u << (s % 8))); };
  // The first run covers this sector too; clearing a bit twice does no harm. The sectors' contents
  // stay, and only the map and the directory change.
  release(f.informationSector);
  for (const Run& r : f.runs)
    for (std::uint32_t s = r.first; s <= r.last; ++s) release(s);
  std::uint8_t* dir = Sector(kDirectorySector);
  // Closes the gap, since a zero entry in the middle would hide the files after it. Deleting file
  // 2 of 64 moves 62 entries down one place, and their files' numbers drop by 1. The ranges
  // overlap, hence memmove.
  std::memmove(dir + directory::EntryAt(static_cast<std::uint32_t>(number - 1)),
               dir + directory::EntryAt(static_cast<std::uint32_t>(number)),
               directory::kEntryBytes * (directory::kEntries - static_cast<std::uint32_t>(number)));
  // In a full directory the last entry would otherwise remain twice after the move.
  std::memset(dir + directory::EntryAt(directory::kEntries - 1), 0, directory::kEntryBytes);
  Parse();
}

// Writes both copies of the label so that they agree. Parse is not needed, as nothing it derives
// depends on the label's text.
void Image::SetLabel(std::string_view label) {
  std::uint8_t* s = Sector(kLabelSector);
  PutName(s + label_sector::kLabel, label);
  PutName(s + label_sector::kLabelCopy, label);
}

// Returns an empty list, with the image unchanged, when no file is in the earlier form.
std::vector<std::string> Image::Repair() {
  RequireFz1Disk("repair the image");
  std::vector<std::string> done;
  for (const DiskFile& f : files_) {
    if (f.form != FileForm::kEarlierFz1) continue;
    // The information sector joins the chain in front: the data stay where they are.
    std::vector<Run> runs = f.runs;
    // With information sector 3, a first run 4 to 10 grows to 3 to 10. If the two do not touch, a
    // run of that one sector goes in front, which is why the number of runs can pass the limit.
    if (runs.front().first == f.informationSector + 1u) runs.front().first = f.informationSector;
    else runs.insert(runs.begin(), Run{f.informationSector, f.informationSector});
    if (runs.size() > information_sector::kMaxRuns)
      throw DiskError("cannot repair " + Described(f) + ": its runs are " + std::to_string(f.runs.size()) +
                      " pieces, and its information sector would make them more than a file's " +
                      std::to_string(information_sector::kMaxRuns));
    std::uint8_t* info = Sector(f.informationSector);
    // Clears only up to the counts, which stay as they were; the run table is then written anew.
    std::memset(info, 0, information_sector::kBanks);
    WriteRuns(info, runs);
    std::string line = Described(f) + ": its information sector " + std::to_string(f.informationSector) +
                       " begins its chain of sectors";
    std::uint8_t* e = Sector(kDirectorySector) + directory::EntryAt(static_cast<std::uint32_t>(f.number - 1));
    if (f.type == kFullDump && f.name != kFullDumpName) {
      PutName(e + directory::kName, kFullDumpName);
      line += ", and it is named " + std::string(kFullDumpName);
    }
    // `f` still holds the runs from before the rewrite, so its first sector is the first data
    // sector, where the voice's block lies, and not the information sector.
    if (f.type == kVoiceFile && PadVoiceName(Sector(f.runs.front().first))) line += ", and its voice's name is padded";
    done.push_back(line);
  }
  // Comes after the loop because `f` refers into the list that Parse rebuilds.
  Parse();
  return done;
}

// Clears the whole map before marking the disk's own three sectors, so it suits only a disk
// without files: those of any file would be marked free.
void Image::WriteAllocationMap() {
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  std::memset(map, 0, label_sector::kAllocationMapBytes);
  for (std::uint32_t s : {kLabelSector, kDirectorySector, kReservedSector})
    map[s / 8] = static_cast<std::uint8_t>(map[s / 8] | 1u << (s % 8));
}

}  // namespace disk
