/*
 * Keeps a disk image as raw bytes and derives from them the file list, the problems and the held
 * sectors. Parse does all of that derivation: Formatted and Read run it on new bytes, while
 * AddFile and RemoveFile edit the bytes directly and then run it again, so the lists follow the
 * bytes. Both edits first refuse an image with any problem, which also guarantees them a full-size
 * image to index into.
 */
#include "disk/image.h"

#include <algorithm>
#include <cstring>

#include "hostapp/escaped_text.h"

namespace disk {

namespace {

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The text ends at the first zero byte, if there is one, then loses its trailing spaces. For an
// all-blank name find_last_not_of gives npos, and npos + 1 is 0, so the result is empty.
std::string Trimmed(const std::uint8_t* p, std::size_t n) {
  std::string text(reinterpret_cast<const char*>(p), n);
  text.erase(std::min(text.find('\0'), text.size()));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
// A name as the disk holds it: 12 characters, padded with spaces.
void PutName(std::uint8_t* p, std::string_view name) {
  std::memset(p, ' ', directory::kNameBytes);
  std::memcpy(p, name.data(), std::min<std::size_t>(name.size(), directory::kNameBytes));
}

std::string Described(const DiskFile& f) {
  return "file " + std::to_string(f.number) + " \"" + hostapp::EscapedCell(f.name) + "\"";
}

}  // namespace

// Voices round up to whole sectors: 5 voices take (5 + 3) / 4 = 2.
std::uint32_t FileCounts::DataSectors() const {
  return banks + (voices + full_dump::kVoicesPerSector - 1) / full_dump::kVoicesPerSector + waveSectors;
}

std::uint32_t DiskFile::DataSectors() const {
  std::uint32_t n = 0;
  for (const Run& r : runs) n += r.Sectors();
  return n;
}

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
  std::memset(s + label_sector::kFillFrom, label_sector::kFill, kSectorBytes - label_sector::kFillFrom);
  Put16(s + label_sector::kFormatMark, label_sector::kFormatMarkValue);
  image.SetLabel(label);
  // The format mark and the map must be in place before Parse, which would otherwise report the
  // new disk as unformatted.
  image.WriteAllocationMap();
  image.Parse();
  return image;
}

Image Image::Read(std::vector<std::uint8_t> bytes) {
  Image image(std::move(bytes));
  image.Parse();
  return image;
}

// Sector 10, for example, is bit 2 of map byte 1. The image must be long enough to hold its label
// sector, so callers check its size first.
bool Image::MarkedInUse(std::uint32_t sector) const {
  return (Sector(kLabelSector)[label_sector::kAllocationMap + sector / 8] >> (sector % 8)) & 1;
}

void Image::Parse() {
  files_.clear();
  problems_.clear();
  held_.assign(kSectors, false);
  if (bytes_.size() != kImageBytes)
    problems_.push_back("it is " + std::to_string(bytes_.size()) + " bytes long, not the " +
                        std::to_string(kImageBytes) + " bytes of an FZ-1 disk image");
  const std::uint32_t present = std::min<std::uint32_t>(kSectors, static_cast<std::uint32_t>(bytes_.size() / kSectorBytes));
  if (present <= kDirectorySector) return;

  const std::uint8_t* label = Sector(kLabelSector);
  if (Get16(label + label_sector::kFormatMark) != label_sector::kFormatMarkValue || !MarkedInUse(kLabelSector) ||
      !MarkedInUse(kDirectorySector))
    problems_.push_back("it has no FZ-1 label sector (the value 2 at bytes 14-15 of sector 0, and sectors 0 and 1 "
                        "marked in use): it is not formatted as an FZ-1 disk");
  held_[kLabelSector] = held_[kDirectorySector] = true;

  std::vector<int> owner(kSectors, 0);  // by sector: the file number holding it
  const std::uint8_t* dir = Sector(kDirectorySector);
  for (std::uint32_t i = 0; i < directory::kEntries; ++i) {
    const std::uint8_t* e = dir + directory::EntryAt(i);
    if (e[directory::kName] == 0) break;
    DiskFile f;
    f.number = static_cast<int>(i + 1);
    f.name = Trimmed(e + directory::kName, directory::kNameBytes);
    f.type = e[directory::kType];
    f.diskNumber = e[directory::kDiskNumber];
    f.informationSector = Get16(e + directory::kFirstSector);

    // The sectors of the file, each checked before it is taken.
    std::vector<std::uint32_t> taken;
    // Accepts a sector only if it exists, may belong to a file and has no owner yet; otherwise it
    // sets the problem that ends the loops below. Directory order decides: if files 2 and 5 share
    // a sector, file 2 keeps it and file 5 gets the problem.
    auto take = [&](std::uint32_t s, const std::string& what) {
      if (s < kFirstFileSector || s >= present) {
        f.problem = what + " lies outside the disk's sectors " + std::to_string(kFirstFileSector) + " to " +
                    std::to_string(present - 1);
      } else if (owner[s] == f.number) {
        f.problem = "its runs hold sector " + std::to_string(s) + " twice (a chain that loops)";
      } else if (owner[s] != 0) {
        f.problem = "sector " + std::to_string(s) + " is also file " + std::to_string(owner[s]) + "'s (the files overlap)";
      } else {
        owner[s] = f.number;
        taken.push_back(s);
        return true;
      }
      return false;
    };
    // The information sector is taken like the data, so a run that covers it is reported as a
    // repeat.
    if (take(f.informationSector, "its first sector " + std::to_string(f.informationSector))) {
      const std::uint8_t* info = Sector(f.informationSector);
      for (std::uint32_t r = 0; r < information_sector::kMaxCountedRuns && f.problem.empty(); ++r) {
        Run run{Get16(info + information_sector::RunFirstAt(r)), Get16(info + information_sector::RunLastAt(r))};
        if (run.first == 0) break;
        const std::string which = "run " + std::to_string(r + 1) + " (sectors " + std::to_string(run.first) + " to " +
                                  std::to_string(run.last) + ")";
        if (run.last < run.first) {
          f.problem = which + " runs backwards";
          break;
        }
        for (std::uint32_t s = run.first; s <= run.last && f.problem.empty(); ++s) take(s, which);
        f.runs.push_back(run);
      }
      f.counts = {Get16(info + information_sector::kBanks), Get16(info + information_sector::kVoices),
                  Get16(info + information_sector::kWaveSectors)};
      const std::uint32_t data = f.DataSectors();
      if (f.problem.empty() && data == 0) f.problem = "it has no sectors of data";
      // The counts of the parts of voices and full dumps, read as they were written, or in
      // the older form where the last word gives the data's size in sectors.
      const bool agree = f.counts.DataSectors() == data &&
                         (f.type != kVoiceFile || (f.counts.banks == 0 && f.counts.voices == 1));
      // The sum alone does not settle a voice file: counts of 0, 0, 5 add up to 5 sectors just as
      // 0, 1, 4 do, but only the second counts the voice, so a voice file must also say 0 banks
      // and 1 voice.
      if (f.problem.empty() && (f.type == kVoiceFile || f.type == kFullDump) && !agree) {
        if (f.counts.waveSectors == data) {
          // In a voice file of 5 data sectors the older form says 5; one of them is the voice's
          // block, so the counts become 0, 1, 4.
          f.counts = f.type == kVoiceFile ? FileCounts{0, 1, static_cast<std::uint16_t>(data - 1)} : FileCounts{};
        } else {
          f.problem = "its information sector counts " + std::to_string(f.counts.banks) + " banks, " +
                      std::to_string(f.counts.voices) + " voices and " + std::to_string(f.counts.waveSectors) +
                      " wave sectors, " + std::to_string(f.counts.DataSectors()) + " sectors of data; its runs hold " +
                      std::to_string(data);
        }
      }
    }
    // Done even for a file with a problem, so the sectors it did get are not counted as free.
    for (std::uint32_t s : taken) held_[s] = true;
    if (!f.problem.empty()) problems_.push_back(Described(f) + ": " + f.problem);
    files_.push_back(std::move(f));
  }
}

std::string Image::Label() const {
  if (bytes_.size() < kSectorBytes) return "";
  return Trimmed(Sector(kLabelSector) + label_sector::kLabel, label_sector::kNameBytes);
}

// Map and files must agree that a sector is free: one that a file holds is not given away although
// the map marks it free, and one marked in use is left alone although no file holds it. AddFile
// searches by the same test, so its message gives a matching number.
std::uint32_t Image::FreeSectors() const {
  if (bytes_.size() != kImageBytes) return 0;
  std::uint32_t n = 0;
  for (std::uint32_t s = kFirstWrittenSector; s < kSectors; ++s) n += !MarkedInUse(s) && !held_[s];
  return n;
}

// Rounds up and adds the information sector: 1025 bytes take 1 + 2 = 3. Empty data still takes 1 +
// 1 = 2, because Parse counts a file without data sectors as a problem.
std::uint32_t Image::SectorsFor(std::size_t dataBytes) {
  return 1 + std::max<std::uint32_t>(1, static_cast<std::uint32_t>((dataBytes + kSectorBytes - 1) / kSectorBytes));
}

// The file must come from this image's current list: its sector numbers are used as they are, and
// an empty problem means that Parse found each of them present.
std::vector<std::uint8_t> Image::FileData(const DiskFile& file) const {
  if (!file.problem.empty()) throw DiskError("cannot read " + Described(file) + ": " + file.problem);
  std::vector<std::uint8_t> data;
  data.reserve(std::size_t{kSectorBytes} * file.DataSectors());
  for (const Run& r : file.runs)
    data.insert(data.end(), Sector(r.first), Sector(r.first) + std::size_t{kSectorBytes} * r.Sectors());
  return data;
}

void Image::RequireFz1Disk(std::string_view change) const {
  if (problems_.empty()) return;
  std::string text = "cannot " + std::string(change) + ": the image is no FZ-1 disk: " + problems_.front();
  if (problems_.size() > 1) text += " (and " + std::to_string(problems_.size() - 1) + " more)";
  throw DiskError(text);
}

// Each refusal comes before the first write, which is how it leaves the image as it was. The
// counts are written as given; for a voice or a full dump, counts that do not fit the data's
// sectors can make Parse mark the file, and the image then takes no further change.
const DiskFile& Image::AddFile(std::string_view name, std::uint8_t type, FileCounts counts,
                               std::span<const std::uint8_t> data) {
  const std::string what = "add \"" + std::string(name.substr(0, directory::kNameBytes)) + "\"";
  RequireFz1Disk(what);
  if (files_.size() >= directory::kEntries)
    throw DiskError("cannot " + what + ": the directory is full (a disk holds " + std::to_string(directory::kEntries) +
                    " files)");
  const std::uint32_t needed = SectorsFor(data.size());
  std::vector<std::uint32_t> free;
  for (std::uint32_t s = kFirstWrittenSector; s < kSectors && free.size() < needed; ++s)
    if (!MarkedInUse(s) && !held_[s]) free.push_back(s);
  if (free.size() < needed)
    throw DiskError("cannot " + what + ": it needs " + std::to_string(needed) + " sectors, the disk has " +
                    std::to_string(FreeSectors()) + " free");
  // The lowest free sector becomes the information sector and the rest are joined into runs: free
  // sectors 3, 4, 7 and 8 give information sector 3 and the runs 4 to 4 and 7 to 8.
  std::vector<Run> runs;
  for (std::size_t i = 1; i < free.size(); ++i) {
    if (!runs.empty() && runs.back().last + 1u == free[i]) runs.back().last = static_cast<std::uint16_t>(free[i]);
    else runs.push_back({static_cast<std::uint16_t>(free[i]), static_cast<std::uint16_t>(free[i])});
  }
  if (runs.size() > information_sector::kMaxCountedRuns)
    throw DiskError("cannot " + what + ": its free sectors lie in " + std::to_string(runs.size()) +
                    " pieces, more than a file's " + std::to_string(information_sector::kMaxCountedRuns));

  std::uint8_t* info = Sector(free[0]);
  // The zeros end the run list: after the last pair written, Parse meets a first sector of 0 and
  // stops, instead of taking old contents for more runs.
  std::memset(info, 0, kSectorBytes);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Put16(info + information_sector::RunFirstAt(static_cast<std::uint32_t>(r)), runs[r].first);
    Put16(info + information_sector::RunLastAt(static_cast<std::uint32_t>(r)), runs[r].last);
  }
  Put16(info + information_sector::kBanks, counts.banks);
  Put16(info + information_sector::kVoices, counts.voices);
  Put16(info + information_sector::kWaveSectors, counts.waveSectors);
  for (std::size_t i = 1; i < free.size(); ++i) {
    std::uint8_t* s = Sector(free[i]);
    const std::size_t from = (i - 1) * kSectorBytes;
    // Of 2500 bytes the third sector gets 2500 - 2048 = 452, and zeros after them. For empty data
    // n is 0 and the sector is all zero.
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
  e[directory::kDiskNumber] = 0;
  Put16(e + directory::kFirstSector, free[0]);
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  for (std::uint32_t s : free) map[s / 8] = static_cast<std::uint8_t>(map[s / 8] | 1u << (s % 8));
  // The new entry is the last before the directory's end, so it is the back of the rebuilt list.
  // The reference lasts until the next file is added or removed.
  Parse();
  return files_.back();
}

// Only the map and the directory change; the data bytes stay in their sectors. Later files are
// renumbered: after file 2 goes, file 3 is file 2, so several are best removed from the highest
// number down.
void Image::RemoveFile(int number) {
  RequireFz1Disk("delete file " + std::to_string(number));
  if (number < 1 || number > static_cast<int>(files_.size()))
    throw DiskError("cannot delete file " + std::to_string(number) + ": the disk holds " +
                    std::to_string(files_.size()) + " files");
  const DiskFile& f = files_[static_cast<std::size_t>(number - 1)];
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  auto release = [&](std::uint32_t s) { map[s / 8] = static_cast<std::uint8_t>(map[s / 8] & ~(1u << (s % 8))); };
  release(f.informationSector);
  for (const Run& r : f.runs)
    for (std::uint32_t s = r.first; s <= r.last; ++s) release(s);
  std::uint8_t* dir = Sector(kDirectorySector);
  // For file 2 the 62 entries after it move down one place; for file 64 the length is 0.
  std::memmove(dir + directory::EntryAt(static_cast<std::uint32_t>(number - 1)),
               dir + directory::EntryAt(static_cast<std::uint32_t>(number)),
               directory::kEntryBytes * (directory::kEntries - static_cast<std::uint32_t>(number)));
  // In a full directory the last place would otherwise still hold a copy of the entry moved down
  // from it.
  std::memset(dir + directory::EntryAt(directory::kEntries - 1), 0, directory::kEntryBytes);
  // This clears files_, which f refers into, so f must not be used after it.
  Parse();
}

void Image::SetLabel(std::string_view label) {
  std::uint8_t* s = Sector(kLabelSector);
  PutName(s + label_sector::kLabel, label);
  PutName(s + label_sector::kLabelCopy, label);
}

void Image::WriteAllocationMap() {
  std::uint8_t* map = Sector(kLabelSector) + label_sector::kAllocationMap;
  // This forgets the sectors of every file, so it suits only a new disk. The three bits set below
  // make the first map byte 7.
  std::memset(map, 0, label_sector::kAllocationMapBytes);
  for (std::uint32_t s : {kLabelSector, kDirectorySector, kSecondDirectorySector})
    map[s / 8] = static_cast<std::uint8_t>(map[s / 8] | 1u << (s % 8));
}

}  // namespace disk
