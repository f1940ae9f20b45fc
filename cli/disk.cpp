// fz1 disk: FZ-1 floppy disk images (for the instrument's drive or a USB floppy emulator),
// full dumps and voice files. Each change of an image is made on a copy in memory and
// written beside the image and renamed over it, one program at a time; an image that is no
// FZ-1 disk is listed as far as it goes and changed never.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/commands.h"
#include "disk/full_dump.h"
#include "disk/image.h"
#include "disk/image_file.h"
#include "host/records.h"
#include "hostapp/output_file.h"
#include "hostapp/voice_file.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/disk_voices.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Action = DiskOptions::Action;

// Handed to the jobs calls of Extract and Build as their reporter. Failures go to stderr, so a
// result piped from stdout stays free of them.
void Tell(const std::string& line, bool failure) { (failure ? std::cerr : std::cout) << line << "\n"; }
// Handed to ImageLock by Format, Put, Delete and Label; stderr keeps the notice out of the results
// on stdout.
void Waiting(const std::string& line) { std::cerr << "fz1: " << line << "\n"; }

// A name from a disk or a file, quoted and escaped: such names may hold any byte.
std::string Quoted(const std::string& text) { return "\"" + jobs::EscapedCell(text) + "\""; }
// Adds a plain "s" for any count but 1: "1 sector", "0 sectors", "5 sectors". A word with another
// plural does not fit here.
std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// "18000 Hz, 4000 frames, loops 1:100-900 2:1000-1999, sustain 1, release 2"
std::string VoiceFacts(const hostapp::Wave& w) {
  std::string text = std::to_string(w.samplesPerSec) + " Hz, " + std::to_string(w.Frames()) + " frames";
  // Loops keep their slot numbers: with slot 1 empty and slot 2 running from 1000 to 1999 the
  // entry is " 2:1000-1999". The leading space joins the first entry to ", loops" below.
  std::string loops;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty)
      loops += " " + std::to_string(i + 1) + ":" + std::to_string(w.loops[i].start) + "-" + std::to_string(w.loops[i].end);
  text += loops.empty() ? ", no loops" : ", loops" + loops;
  // A wave without marks reads as a default LoopMarks; a sustain or release of 0 is left out of
  // the text.
  const hostapp::LoopMarks m = w.marks.value_or(hostapp::LoopMarks{});
  if (m.sustain != 0) text += ", sustain " + std::to_string(m.sustain);
  if (m.release != 0) text += ", release " + std::to_string(m.release);
  return text;
}

// The cells of a voice in a --tsv listing: rate, frames, loops, sustain, release.
std::string VoiceCells(const hostapp::Wave& w) {
  // Unlike in VoiceFacts, the space stands only between entries, so a voice with no loops gives an
  // empty cell and not a stray blank.
  std::string loops;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty)
      loops += (loops.empty() ? "" : " ") + std::to_string(i + 1) + ":" + std::to_string(w.loops[i].start) + "-" +
               std::to_string(w.loops[i].end);
  const hostapp::LoopMarks m = w.marks.value_or(hostapp::LoopMarks{});
  // Five cells with four tabs between them and none at the end; this must stay in step with
  // kNoVoiceCells and the last five names of kTsvColumns.
  return std::to_string(w.samplesPerSec) + "\t" + std::to_string(w.Frames()) + "\t" + loops + "\t" +
         std::to_string(m.sustain) + "\t" + std::to_string(m.release);
}
// Ten columns, shared by ListImage and ListVoices. Both build their rows by hand, so a new column
// has to be added to each of them in the same place.
constexpr const char* kTsvColumns = "number\ttype\tname\tsectors\tvoices\trate\tframes\tloops\tsustain\trelease\n";
// Five empty cells, rate to release. Four tabs are enough because the row before them already ends
// in a tab.
constexpr const char* kNoVoiceCells = "\t\t\t\t";

// What a file of a disk holds, for a listing: its voices' facts, or why it cannot be read.
struct FileFacts {
  // One entry for a voice file that was read, those of the dump for a full dump, none for another
  // type or an unreadable file.
  std::vector<jobs::FoundVoice> voices;
  std::string unreadable;
};
// For a voice file the result has either one entry in voices or a reason in unreadable. ListImage
// relies on that when it takes voices[0] after testing unreadable alone.
FileFacts FactsOf(const disk::Image& image, const disk::DiskFile& f) {
  FileFacts facts;
  // A problem already noted on the directory entry becomes the reason, and the data is not
  // fetched.
  if (!f.problem.empty()) return {{}, f.problem};
  try {
    const std::vector<std::uint8_t> data = image.FileData(f);
    // Other types fall past both branches with no voices and no reason. A dump is split by the
    // counts of its directory entry; PrepareToPut has no entry yet and passes none.
    if (f.type == disk::kVoiceFile)
      facts.voices.push_back(jobs::VoiceOf(hostapp::DecodeVoiceFile(data, f.name), f.name));
    else if (f.type == disk::kFullDump)
      facts.voices = jobs::VoicesOfFullDump(disk::ReadFullDump(data, f.counts, f.name), "");
  } catch (const std::exception& e) {
    // Kept as text, not thrown on, so that one damaged file does not end the listing of the files
    // after it.
    facts.unreadable = e.what();
  }
  return facts;
}

// An image that is no FZ-1 disk is still listed on stdout; its problems then go to stderr and the
// exit code is kExitUsage, so a script can tell the two cases apart.
int ListImage(const std::string& path, bool tsv) {
  disk::Image image = disk::ReadImageFile(path);
  if (tsv) std::cout << kTsvColumns;
  else if (image.IsFz1Disk()) std::cout << path << ": FZ-1 disk " << Quoted(image.Label()) << "\n";
  else std::cout << path << ": no FZ-1 disk; what it holds, as far as it can be read:\n";
  for (const disk::DiskFile& f : image.Files()) {
    const FileFacts facts = FactsOf(image, f);
    // The same sum that Put and Delete print; change all three together, or the listing and the
    // messages disagree on a file's size.
    const std::uint32_t sectors = f.DataSectors() + 1;
    if (tsv) {
      std::cout << f.number << "\t" << disk::FileTypeName(f.type) << "\t" << jobs::EscapedCell(f.name) << "\t" << sectors
                << "\t" << facts.voices.size() << "\t";
      // A full dump shows how many voices it has but no facts, as one row cannot hold several
      // rates. An unreadable voice file shows 0 voices and empty cells; its reason appears in the
      // plain listing only.
      std::cout << (f.type == disk::kVoiceFile && facts.voices.size() == 1 ? VoiceCells(facts.voices[0].wave) : kNoVoiceCells)
                << "\n";
      continue;
    }
    char head[128];
    // snprintf cuts the head at 127 characters instead of running over the buffer. The widths are
    // minimums: an escaped name longer than 12 characters pushes the sector count to the right.
    std::snprintf(head, sizeof head, "  %2d  %-9s  %-12s  %4u sectors", f.number, disk::FileTypeName(f.type).c_str(),
                  jobs::EscapedCell(f.name).c_str(), sectors);
    std::cout << head;
    if (!facts.unreadable.empty()) std::cout << "  cannot be read: " << facts.unreadable;
    else if (f.type == disk::kVoiceFile) std::cout << "  " << VoiceFacts(facts.voices[0].wave);
    else if (f.type == disk::kFullDump)
      std::cout << "  " << Plural(f.counts.banks, "bank") << ", " << Plural(facts.voices.size(), "voice");
    std::cout << "\n";
    if (f.type == disk::kFullDump)
      for (const jobs::FoundVoice& v : facts.voices)
        std::cout << "        " << v.from << " " << Quoted(v.wave.name.value_or("")) << ": " << VoiceFacts(v.wave) << "\n";
  }
  if (!tsv && image.IsFz1Disk())
    std::cout << "free: " << image.FreeSectors() << " of " << disk::kDataSectors << " sectors, " << image.FreeEntries()
              << " of " << disk::directory::kEntries << " directory entries\n";
  if (image.IsFz1Disk()) return kExitDone;
  std::cerr << "fz1: " << path << " is no FZ-1 disk:\n";
  for (const std::string& p : image.Problems()) std::cerr << "  " << p << "\n";
  return kExitUsage;
}

int ListVoices(const std::string& path, bool tsv) {
  const std::vector<jobs::FoundVoice> voices = jobs::VoicesOfFile(path);
  const bool dump = jobs::KindOfFz1File(path) == jobs::Fz1FileKind::kFullDump;
  if (tsv) std::cout << kTsvColumns;
  else std::cout << path << ": " << (dump ? "full dump of " + Plural(voices.size(), "voice") : "FZ-1 voice file") << "\n";
  // Voices have no directory number here, so they are counted from 1 in the order of the file.
  int n = 0;
  for (const jobs::FoundVoice& v : voices) {
    ++n;
    if (tsv) {
      // The sectors cell stays empty, since a file outside a disk takes none, and the voices cell
      // is 1 because each row is one voice. A voice's problem is told only in the plain form.
      std::cout << n << "\tvoice\t" << jobs::EscapedCell(v.wave.name.value_or("")) << "\t\t1\t" << VoiceCells(v.wave) << "\n";
    } else {
      std::cout << "  " << n << "  " << Quoted(v.wave.name.value_or("")) << ": " << VoiceFacts(v.wave) << "\n";
      if (!v.problem.empty()) std::cout << "     " << v.problem << "\n";
    }
  }
  return kExitDone;
}

// Gives the bytes unchanged; an empty file gives an empty vector. A file that cannot be opened
// throws, which PrepareToPut turns into its reason.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw disk::DiskError("cannot read " + path + ": " + std::strerror(errno));
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Capitals(std::string text) {
  // The lambda takes unsigned char because toupper is undefined for the negative values a plain
  // char can have above 0x7F.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// One file to put: its directory name, type, counts and bytes.
struct Putting {
  // Goes into the directory as it stands here; Put prints the name of the entry that AddFile
  // returns.
  std::string name;
  std::uint8_t type = disk::kVoiceFile;
  disk::FileCounts counts;
  std::vector<std::uint8_t> bytes;
  // Text for Put's message only; nothing of it reaches the disk.
  std::string facts;
};
// Full dumps, and voice files with no change asked, go to the disk byte for byte; the rest is made
// anew by PrepareVoiceFile. On failure the result is empty and the reason is in *why, which must
// not be null.
std::optional<Putting> PrepareToPut(const std::string& file, const DiskOptions& o, std::string* why) {
  Putting p;
  try {
    switch (jobs::KindOfFz1File(file)) {
      case jobs::Fz1FileKind::kFullDump: {
        p.bytes = ReadAll(file);
        // Parsed even though the bytes are stored as they are: the parse supplies the counts for
        // the directory, and a dump it throws on is refused before the image is touched.
        const disk::FullDump dump = disk::ReadFullDump(p.bytes, std::nullopt, file);
        p.type = disk::kFullDump;
        p.counts = dump.counts;
        // Without --name the file's own name serves: "kick set.fzf" becomes "KICK SET", cut to
        // what a directory entry holds. The other voice options have no effect on a dump.
        p.name = o.name.value_or(Capitals(fs::path(file).stem().string())).substr(0, disk::directory::kNameBytes);
        p.facts = "full dump of " + Plural(dump.voices.size(), "voice");
        return p;
      }
      case jobs::Fz1FileKind::kVoiceFile: {
        // A single one of these options is enough to leave this branch, since the stored bytes
        // would not carry the change.
        if (!o.name && !o.channel && !o.resample && !o.sustain && !o.release) {
          p.bytes = ReadAll(file);  // stored as it is
          const hostapp::Wave w = hostapp::VoiceFileContents(hostapp::DecodeVoiceFile(p.bytes, file)).wave;
          p.counts = jobs::VoiceFileCounts(p.bytes.size());
          p.name = w.name.value_or("");
          p.facts = VoiceFacts(w);
          return p;
        }
        break;  // changed as asked: made again as a send makes it
      }
      // Not refused here: such a file goes on to PrepareVoiceFile like a sound file, and if that
      // gives nothing, its reason is in *why.
      case jobs::Fz1FileKind::kImage: break;
    }
  } catch (const std::exception& e) {
    *why = e.what();
    return std::nullopt;
  }
  jobs::PutChoices choices;
  choices.name = o.name;
  if (o.channel) choices.channel = static_cast<int>(*o.channel);
  choices.resample = o.resample;
  choices.sustain = o.sustain;
  choices.release = o.release;
  std::ostringstream warnings;
  std::optional<jobs::PreparedVoice> prepared = jobs::PrepareVoiceFile(file, choices, warnings, why);
  // Printed before the result is tested, so warnings are seen for a refused file too.
  std::cerr << warnings.str();
  if (!prepared) return std::nullopt;
  p.bytes = std::move(prepared->file);
  p.counts = jobs::VoiceFileCounts(p.bytes.size());
  p.name = prepared->name;
  p.facts = std::to_string(prepared->rate) + " Hz, " + std::to_string(prepared->frames) + " frames";
  return p;
}

// The files of the image that the arguments name (numbers, else names; a name names every
// file that has it, compared without regard to case when no file has it exactly).
std::optional<std::vector<int>> Chosen(const disk::Image& image, const std::vector<std::string>& items, std::string* why) {
  // One item that matches nothing fails the whole request, so Delete and Get do not act on part of
  // what was asked.
  std::vector<int> numbers;
  for (const std::string& item : items) {
    // One to three digits mean a file number, which also keeps stoi within range. A file whose
    // name is "12" is therefore reached by its number, not by its name; "1234" is taken as a name.
    const bool number = !item.empty() && item.size() <= 3 &&
                        std::all_of(item.begin(), item.end(), [](unsigned char c) { return std::isdigit(c); });
    std::vector<int> found;
    for (const disk::DiskFile& f : image.Files())
      if (number ? f.number == std::stoi(item) : f.name == item) found.push_back(f.number);
    // With "Kick" and "KICK" on the disk, "KICK" picks the second alone, while "kick" has no exact
    // match and picks both.
    if (found.empty() && !number)
      for (const disk::DiskFile& f : image.Files())
        if (Capitals(f.name) == Capitals(item)) found.push_back(f.number);
    if (found.empty()) {
      *why = (number ? "no file " + item : "no file named " + Quoted(item)) + " on the disk (fz1 disk list shows its files)";
      return std::nullopt;
    }
    numbers.insert(numbers.end(), found.begin(), found.end());
  }
  // Ascending and without repeats: "3 1 3" gives 1, 3. Delete walks the list backwards and would
  // remove a second file if a number came twice.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// Reads the image to change it, held for this program; a missing image or one that is no
// FZ-1 disk is refused.
disk::Image ImageToChange(const std::string& path) {
  // Callers take the ImageLock first and keep it until they have written; otherwise another
  // program's change between the read and the write would be lost.
  std::error_code ec;
  if (!fs::exists(path, ec))
    throw disk::DiskError("cannot change " + path + ": there is no such file (fz1 disk format " + path +
                          " makes an empty disk)");
  disk::Image image = disk::ReadImageFile(path);
  if (!image.IsFz1Disk())
    throw disk::DiskError("cannot change " + path + ": it is no FZ-1 disk: " + image.Problems().front() +
                          " (fz1 disk list " + path + " shows all that is wrong)");
  return image;
}

int Format(const DiskOptions& o) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that leads nowhere also counts as existing
  // and needs --force.
  if (fs::exists(fs::symlink_status(o.image, ec)) && !o.force)
    return UsageError("cannot format " + o.image + ": it exists (--force replaces it with an empty disk)");
  // Refused even with --force.
  if (fs::is_directory(o.image, ec)) return UsageError("cannot format " + o.image + ": it is a folder");
  disk::ImageLock lock(o.image, Waiting);
  // Without a label option, one is made from the image's path.
  const disk::Image image = disk::Image::Formatted(o.label.value_or(jobs::DiskLabelOf(o.image)));
  disk::WriteImageFile(o.image, image);
  std::cout << "formatted " << o.image << ": an empty FZ-1 disk " << Quoted(image.Label()) << " ("
            << image.FreeSectors() << " free sectors, " << image.FreeEntries() << " directory entries)\n";
  return kExitDone;
}

// Files are added one by one to the image in memory, and one that fails does not stop the rest.
// The image file is written once, at the end.
int Put(const DiskOptions& o) {
  if (o.name && o.items.size() > 1) return UsageError("disk put: --name names one file; " + std::to_string(o.items.size()) + " are given");
  disk::ImageLock lock(o.image, Waiting);
  disk::Image image = ImageToChange(o.image);
  int failed = 0, added = 0;
  bool unreadable = false;  // a file that could not be read or taken: exit 2, as for fz1 send
  for (const std::string& file : o.items) {
    std::string why;
    std::optional<Putting> p = PrepareToPut(file, o, &why);
    if (!p) {
      std::cerr << "fz1: " << why << "\n";
      ++failed;
      unreadable = true;
      continue;
    }
    try {
      // The line is built from the returned entry, and the free count already allows for this
      // file.
      const disk::DiskFile& f = image.AddFile(p->name, p->type, p->counts, p->bytes);
      std::cout << "put " << file << " as file " << f.number << " " << Quoted(f.name) << " (" << p->facts << "; "
                << f.DataSectors() + 1 << " sectors, " << image.FreeSectors() << " free)\n";
      ++added;
    } catch (const disk::DiskError& e) {
      std::cerr << "fz1: " << file << ": " << e.what() << "\n";
      ++failed;
    }
  }
  // With nothing added the image file is left untouched, as the message below says.
  if (added > 0) disk::WriteImageFile(o.image, image);
  if (failed > 0) std::cerr << "fz1: " << Plural(static_cast<std::size_t>(failed), "file") << " not put; "
                            << (added > 0 ? "the others are on the disk" : o.image + " is as it was") << "\n";
  if (failed == 0) return kExitDone;
  // An unreadable file outweighs one the disk had no place for: if both happen in one run, the
  // exit code is kExitUsage.
  return unreadable ? kExitUsage : kExitFailed;
}

int Get(const DiskOptions& o) {
  // Takes no lock, as the image is only read.
  const disk::Image image = disk::ReadImageFile(o.image);
  if (!image.IsFz1Disk())
    return UsageError("cannot get files from " + o.image + ": it is no FZ-1 disk: " + image.Problems().front());
  std::vector<int> numbers;
  if (o.items.empty()) {
    for (const disk::DiskFile& f : image.Files()) numbers.push_back(f.number);
  } else {
    std::string why;
    std::optional<std::vector<int>> chosen = Chosen(image, o.items, &why);
    if (!chosen) return UsageError(why);
    numbers = *chosen;
  }
  const fs::path into = o.into.value_or(".");
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return UsageError("cannot make " + into.string() + ": " + ec.message());
  int failed = 0, written = 0;
  for (int n : numbers) {
    // File numbers start at 1 and match the position in Files(), so file 3 is at index 2.
    const disk::DiskFile& f = image.Files()[static_cast<std::size_t>(n - 1)];
    const std::string stem = jobs::VoiceFileName(f.number, f.name);  // "03 KICK.wav"
    // Drops the four characters of ".wav", so that each branch can add its own ending: "03
    // KICK.wav" gives "03 KICK". VoiceFileName has to keep an ending of that length.
    const std::string base = stem.substr(0, stem.size() - 4);
    try {
      std::string file;
      if (f.type == disk::kVoiceFile && !o.fzv) {
        file = base + ".wav";
        const jobs::FoundVoice v = jobs::VoiceOf(hostapp::DecodeVoiceFile(image.FileData(f), f.name), f.name);
        hostapp::SaveWaveFile((into / file).string(), v.wave);
      } else if (f.type == disk::kVoiceFile || f.type == disk::kFullDump) {
        file = base + (f.type == disk::kVoiceFile ? ".fzv" : ".fzf");
        hostapp::OutputFile((into / file).string()).Commit(image.FileData(f));
      } else {
        std::cerr << "fz1: file " << f.number << " " << Quoted(f.name) << " is a " << disk::FileTypeName(f.type)
                  << " file; get takes voices and full dumps\n";
        // Counts as a failure only when files were asked for by name or number; a plain get of the
        // whole disk passes over other types and can still succeed.
        if (!o.items.empty()) ++failed;
        continue;
      }
      std::cout << "got file " << f.number << " " << Quoted(f.name) << " into " << (into / file).string() << "\n";
      ++written;
    } catch (const std::exception& e) {
      std::cerr << "fz1: file " << f.number << " " << Quoted(f.name) << ": " << e.what() << "\n";
      ++failed;
    }
  }
  if (written == 0 && failed == 0) std::cout << o.image << " holds no voice or full dump\n";
  return failed > 0 ? kExitFailed : kExitDone;
}

int Delete(const DiskOptions& o) {
  disk::ImageLock lock(o.image, Waiting);
  disk::Image image = ImageToChange(o.image);
  std::string why;
  std::optional<std::vector<int>> chosen = Chosen(image, o.items, &why);
  if (!chosen) return UsageError(why);
  std::vector<std::string> lines;
  // Highest number first, so that a removal cannot shift the files still to be removed: for 2 and
  // 5, file 5 goes while 2 keeps its place.
  for (auto n = chosen->rbegin(); n != chosen->rend(); ++n) {
    // A copy, because the entry leaves the image on the next line and its name and size are needed
    // after that.
    const disk::DiskFile f = image.Files()[static_cast<std::size_t>(*n - 1)];
    image.RemoveFile(*n);
    lines.insert(lines.begin(), "deleted file " + std::to_string(f.number) + " " + Quoted(f.name) + " (" +
                                    Plural(f.DataSectors() + 1, "sector") + " freed)");
  }
  disk::WriteImageFile(o.image, image);
  // Told after the write: if that throws, no file is reported as deleted.
  for (const std::string& line : lines) std::cout << line << "\n";
  std::cout << o.image << ": " << Plural(image.Files().size(), "file") << ", " << image.FreeSectors() << " free sectors\n";
  return kExitDone;
}

int Label(const DiskOptions& o) {
  disk::ImageLock lock(o.image, Waiting);
  disk::Image image = ImageToChange(o.image);
  // No label given means an empty one. The message prints the label read back from the image.
  image.SetLabel(o.label.value_or(""));
  disk::WriteImageFile(o.image, image);
  std::cout << o.image << ": labelled " << Quoted(image.Label()) << "\n";
  return kExitDone;
}

int Extract(const DiskOptions& o) {
  const int n = jobs::ExtractToFolder(o.image, o.dir, Tell);
  std::cout << "extracted " << Plural(static_cast<std::size_t>(n), "voice") << " of " << o.image << " into " << o.dir
            << " (fz1 restore " << o.dir << " sends them to the FZ-1)\n";
  return kExitDone;
}

int Build(const DiskOptions& o) {
  const jobs::BuildOutcome outcome = jobs::BuildFromFolder(o.image, o.dir, o.force, Tell);
  for (const jobs::BuiltImage& b : outcome.images)
    std::cout << "built " << b.path << ": " << (b.voices.size() == 1 ? "voice " : "voices ") << jobs::VoiceList(b.voices)
              << " of " << o.dir << "\n";
  // The figures here are plain text, whereas ListImage prints its limits from the disk constants.
  if (outcome.images.size() > 1)
    std::cout << "the voices do not fit one disk (1277 sectors, 64 files): " << outcome.images.size() << " images\n";
  if (outcome.failed > 0) std::cerr << "fz1: " << Plural(static_cast<std::size_t>(outcome.failed), "voice") << " left out\n";
  // Images already built stay; the exit code alone tells that they lack some voices.
  return outcome.failed > 0 ? kExitFailed : kExitDone;
}

}  // namespace

// Errors thrown below end here as a usage error; by then the locks of the functions left have been
// released by their destructors.
int RunDisk(const DiskOptions& o) {
  try {
    switch (o.action) {
      case Action::kFormat: return Format(o);
      case Action::kList:
        // The kind of the file decides, so list takes a bare voice file or full dump as well as an
        // image.
        return jobs::KindOfFz1File(o.image) == jobs::Fz1FileKind::kImage ? ListImage(o.image, o.tsv)
                                                                         : ListVoices(o.image, o.tsv);
      case Action::kPut: return Put(o);
      case Action::kGet: return Get(o);
      case Action::kDelete: return Delete(o);
      case Action::kLabel: return Label(o);
      case Action::kExtract: return Extract(o);
      case Action::kBuild: return Build(o);
    }
  } catch (const std::exception& e) {
    return UsageError(e.what());
  }
  return kExitUsage;
}

}  // namespace cli
