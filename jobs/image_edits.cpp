/*
 * Makes files of the computer into entries for an FZ-1 disk image, and adds, deletes, labels and
 * formats on such images. PrepareToPut reads and checks a source without touching an image, and
 * PutOnImage takes what it made, so the image is locked only for the change itself. The functions
 * that change an existing image keep one order: take the lock, read the image with ImageToChange,
 * change the copy in memory, write it back. The lock comes first because a copy read before it
 * could be out of date when it is written.
 */
#include "jobs/image_edits.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fz1_files/full_dump.h"
#include "fz1_files/image_file.h"
#include "fz1_files/voice_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;

// A name from a disk or a file, quoted and escaped: such names may hold any byte.
std::string Quoted(const std::string& text) { return "\"" + EscapedCell(text) + "\""; }
// Only adds an s: 1 gives "1 voice", 0 and 2 give "0 voices" and "2 voices".
std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// The parameter is an unsigned char because toupper is undefined for negative values, which a
// plain char above 127 may be.
std::string Capitals(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The image held for this program; a name that cannot be locked is refused.
disk::ImageLock Locked(const std::string& path, const ImageWaiting& waiting) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return disk::ImageLock(path, waiting); });
}

}  // namespace

Putting PrepareToPut(const std::string& file, const PutChoices& o, std::ostream& warnings) {
  Putting p;
  p.file = file;
  // An FZ-1 file by its name is read as one (its head then says which kind); any other as a
  // WAV or AIFF file, as fz1 send reads it.
  const bool asItIs = !o.name && !o.channel && !o.resample && !o.sustain && !o.release;
  {
    Fz1FileBytes read;
    if (KindOfFz1File(file, {}) != Fz1FileKind::kImage) read = ReadFz1File(file);
    switch (read.kind) {
      case Fz1FileKind::kFullDump: {
        // A dump's name on the disk is fixed, so a name asked for is refused rather than quietly
        // ignored.
        if (o.name)
          throw JobError(JobError::Kind::kBadRequest, "disk put --name " + *o.name + ": " + file +
                                                                      " is a full dump, which a disk names " +
                                                                      disk::kFullDumpName);
        const disk::FullDump dump = disk::ReadFullDump(read.bytes, std::nullopt, file);
        for (const disk::DumpVoice& v : dump.voices) {
          const std::string which = file + ": voice " + std::to_string(v.number) + " " + Quoted(v.name);
          // The dump is stored whole, so one refused voice refuses all of it. Warnings are only
          // told, and the bytes stay as they were read.
          if (!v.checked.refusal.empty())
            throw JobError(JobError::Kind::kUnusable, "cannot put " + which + ": " + v.checked.refusal);
          for (const std::string& w : v.checked.warnings)
            warnings << "fz1: warning: " << which << ": " << w << " (the dump is put as it is)\n";
        }
        p.bytes = std::move(read.bytes);
        p.type = disk::kFullDump;
        p.counts = dump.counts;
        p.name = disk::kFullDumpName;
        p.facts = "full dump " + (dump.Name().empty() ? "" : Quoted(dump.Name()) + " ") + "of " +
                  Plural(dump.voices.size(), "voice");
        return p;
      }
      case Fz1FileKind::kVoiceFile: {
        // Leaving the switch here leads to PrepareVoiceFile below, which gets the file's name and
        // the choices and takes it as it takes a sound file.
        if (!asItIs) break;  // changed as asked: made again as a send makes it
        const hostapp::VoiceFile voice = hostapp::DecodeVoiceFile(read.bytes, file);
        // Stored as it is, unless the rule dropped what the instrument would misplay.
        for (const std::string& w : voice.warnings) warnings << "fz1: warning: " << file << ": " << w << "\n";
        // With no warning the file's own bytes are kept. The counts are taken from the size
        // further down, so this has to come before them.
        if (!voice.warnings.empty()) read.bytes = hostapp::EncodeVoiceFile(voice);
        const FoundVoice found = VoiceOf(voice, file);
        // The type is left at its default, kVoiceFile, here and for the voice made at the end of
        // this function.
        p.bytes = std::move(read.bytes);
        p.counts = VoiceFileCounts(p.bytes.size());
        p.name = found.name;
        p.facts = VoiceFacts(found);
        return p;
      }
      case Fz1FileKind::kBankFile:
      case Fz1FileKind::kEffectsFile: {
        // Kept as they are, named by --name, else a bank file by its first bank, an effects
        // file by its file's name.
        const bool bank = read.kind == Fz1FileKind::kBankFile;
        const std::optional<hostapp::FileHead> head = hostapp::ReadFileHead(read.bytes);
        // The head's bank count is passed on when there is a head. An effects file gets an empty
        // list, so its count of banks comes out as 0.
        const std::vector<disk::Bank> banks =
            bank ? disk::ReadBankFile(read.bytes, head ? std::optional<std::uint32_t>(head->banks) : std::nullopt)
                 : std::vector<disk::Bank>{};
        // A bank file has to give at least one bank, which is also what lets banks.front() be read
        // for its name below.
        if (read.bytes.size() < disk::bank_sector::kBytes || (bank && banks.empty()))
          throw JobError(JobError::Kind::kUnusable, "cannot put " + file + ": it holds no whole " +
                                                                    std::to_string(disk::bank_sector::kBytes) + "-byte " +
                                                                    (bank ? "bank" : "effects") + " sector");
        p.bytes = std::move(read.bytes);
        // Drops a part sector at the end by whole division: were a sector 1024 bytes, 2500 bytes
        // would be cut to 2048.
        p.bytes.resize(p.bytes.size() / disk::kSectorBytes * disk::kSectorBytes);
        p.type = bank ? disk::kBankFile : disk::kEffectsFile;
        p.counts = {static_cast<std::uint16_t>(banks.size()), 0, 0};
        // An unnamed first bank falls back to the file's name, so "pads.fzb" becomes PADS. The
        // argument of value_or is worked out even when a name was given.
        p.name = o.name.value_or(bank && !banks.front().name.empty() ? banks.front().name
                                                                      : Capitals(fs::path(file).stem().string()));
        p.facts = bank ? Plural(banks.size(), "bank") : "effects";
        return p;
      }
      case Fz1FileKind::kImage: break;  // a WAV or AIFF file
    }
  }
  PreparedVoice prepared = PrepareVoiceFile(file, o, warnings);
  p.bytes = std::move(prepared.file);
  // Counted from p.bytes, since prepared.file has just been moved from.
  p.counts = VoiceFileCounts(p.bytes.size());
  p.name = prepared.name;
  p.facts = std::to_string(prepared.rate) + " Hz, " + std::to_string(prepared.frames) + " frames";
  return p;
}

std::vector<int> FilesNamed(const disk::Image& image, const std::vector<std::string>& items) {
  std::vector<int> numbers;
  for (const std::string& item : items) {
    // Up to three digits are a file number, which keeps stoi within range; "1234" is looked for as
    // a name. A number is not tried as a name as well: "12" means file 12 even if another file is
    // called "12".
    const bool number = !item.empty() && item.size() <= 3 &&
                        std::all_of(item.begin(), item.end(), [](unsigned char c) { return std::isdigit(c); });
    std::vector<int> found;
    for (const disk::DiskFile& f : image.Files())
      if (number ? f.number == std::stoi(item) : f.name == item) found.push_back(f.number);
    // Tried only when no name matches exactly. With files "Pad" and "PAD" on the disk, "Pad" names
    // the first alone, while "pad" names both.
    if (found.empty() && !number)
      for (const disk::DiskFile& f : image.Files())
        if (Capitals(f.name) == Capitals(item)) found.push_back(f.number);
    if (found.empty()) {
      throw JobError(JobError::Kind::kBadRequest, (number ? "no file " + item : "no file named " + Quoted(item)) +
                                                      " on the disk (fz1 disk list shows its files)");
    }
    numbers.insert(numbers.end(), found.begin(), found.end());
  }
  // Two items may name the same file, so 3, 1, 3 becomes 1, 3. DeleteFromImage depends on numbers
  // that rise and do not repeat.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

disk::Image ImageToChange(const std::string& path) {
  std::error_code ec;
  // Asked before reading, so that a missing file gets the hint on how to make a disk instead of a
  // read error.
  if (!fs::exists(path, ec))
    throw JobError(JobError::Kind::kUnusable, "cannot change " + path + ": there is no such file (fz1 disk format " +
                                                  path + " makes an empty disk)");
  disk::Image image = TakenUp(JobError::Kind::kUnusable, [&] { return disk::ReadImageFile(path); });
  // Taking the first problem relies on an image that is no FZ-1 disk having at least one listed.
  if (!image.IsFz1Disk())
    throw JobError(JobError::Kind::kUnusable, "cannot change " + path + ": it is no FZ-1 disk: " + image.Problems().front() +
                                                  " (fz1 disk list " + path + " shows all that is wrong)");
  if (!image.EarlierForm().empty())
    throw JobError(JobError::Kind::kUnusable,
                   "cannot change " + path + ": it is in the form earlier fz1 builds wrote, which the instrument misreads (" +
                       image.EarlierForm().front() + "); fz1 disk repair " + path + " rewrites it in the instrument's form first");
  return image;
}

PutOutcome PutOnImage(const std::string& path, const std::vector<Putting>& putting, const ImageWaiting& waiting) {
  const disk::ImageLock lock = Locked(path, waiting);
  disk::Image image = ImageToChange(path);
  PutOutcome outcome;
  for (const Putting& p : putting) {
    // Each file has its own try: one that is refused is noted with its reason, and the files after
    // it, which may be smaller, are still tried.
    try {
      // Looks at the image as changed so far, so of two dumps in one call the first goes on and
      // the second is refused with the first one's number. The throw is caught just below and
      // becomes a refusal like any other.
      if (p.type == disk::kFullDump)
        for (const disk::DiskFile& f : image.Files())
          if (f.type == disk::kFullDump)
            throw disk::DiskError("cannot add " + p.facts + ": the disk holds a full dump already (file " +
                                  std::to_string(f.number) + "), and the instrument loads one a disk");
      const disk::DiskFile& f = image.AddFile(p.name, p.type, p.counts, p.bytes);
      // The line is made at once because its free sectors are those left after this file, not
      // after the whole call.
      outcome.put.push_back({p.file, f.number, "put " + p.file + " as file " + std::to_string(f.number) + " " +
                                                   Quoted(f.name) + " (" + p.facts + "; " + std::to_string(f.Sectors()) +
                                                   " sectors, " + std::to_string(image.FreeSectors()) + " free)"});
    } catch (const disk::DiskError& e) {
      outcome.refused.push_back(p.file + ": " + e.what());
    }
  }
  // With nothing added there is nothing to write, and the file is left untouched.
  if (outcome.put.empty()) return outcome;
  try {
    disk::WriteImageFile(path, image);
  } catch (const disk::DiskError& e) {
    outcome.unwritten = e.what();
    // The lines tell of files that are only in memory, so they must not be returned after a failed
    // write. The refusals still hold and stay.
    outcome.put.clear();
  }
  return outcome;
}

std::vector<std::string> DeleteFromImage(const std::string& path, const std::vector<std::string>& items,
                                         const ImageWaiting& waiting) {
  const disk::ImageLock lock = Locked(path, waiting);
  disk::Image image = ImageToChange(path);
  // All items are looked up before anything is removed, so one that names no file throws with the
  // image unchanged.
  const std::vector<int> chosen = FilesNamed(image, items);
  std::vector<std::string> lines;
  // A file's place in the list is its number less one. Going from the highest number down keeps a
  // removal from shifting the files still to go: with 2 and 5 chosen, 5 goes first.
  for (auto n = chosen.rbegin(); n != chosen.rend(); ++n) {
    // A copy, because the line below still needs the name and size after the entry is gone.
    const disk::DiskFile f = image.Files()[static_cast<std::size_t>(*n - 1)];
    image.RemoveFile(*n);
    // Inserted at the front, which turns the downward order back into a rising one for the reader.
    lines.insert(lines.begin(), "deleted file " + std::to_string(f.number) + " " + Quoted(f.name) + " (" +
                                    Plural(f.Sectors(), "sector") + " freed)");
  }
  TakenUp(JobError::Kind::kUnusable, [&] { disk::WriteImageFile(path, image); });
  lines.push_back(path + ": " + Plural(image.Files().size(), "file") + ", " + std::to_string(image.FreeSectors()) +
                  " free sectors");
  return lines;
}

std::string LabelImage(const std::string& path, const std::string& label, const ImageWaiting& waiting) {
  const disk::ImageLock lock = Locked(path, waiting);
  disk::Image image = ImageToChange(path);
  image.SetLabel(label);
  TakenUp(JobError::Kind::kUnusable, [&] { disk::WriteImageFile(path, image); });
  // Shows the label as the image now holds it, not as it was asked for.
  return path + ": labelled " + Quoted(image.Label());
}

std::string FormatImage(const std::string& path, const std::optional<std::string>& label, bool replace,
                        const ImageWaiting& waiting) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is missing also counts as a taken
  // name.
  if (fs::exists(fs::symlink_status(path, ec)) && !replace)
    throw JobError(JobError::Kind::kBadRequest, "cannot format " + path + ": it exists (--force replaces it with an empty disk)");
  // Asked even when replacing: no choice turns a folder into an image.
  if (fs::is_directory(path, ec)) throw JobError(JobError::Kind::kBadRequest, "cannot format " + path + ": it is a folder");
  const disk::Image image = disk::Image::Formatted(label.value_or(DiskLabelOf(path)));
  // Empty unless something is replaced, and declared out here so that the lock is still held while
  // the image is written.
  std::optional<disk::ImageLock> lock;
  // What is there and is no regular file is no image to replace.
  if (replace) TakenUp(JobError::Kind::kBadRequest, [&] { lock.emplace(path, waiting); });
  TakenUp(JobError::Kind::kFailed, [&] {
    if (replace) disk::WriteImageFile(path, image);
    else disk::WriteNewImageFile(path, image);  // another program's image of the name is never replaced
  });
  return "formatted " + path + ": an empty FZ-1 disk " + Quoted(image.Label()) + " (" +
         std::to_string(image.FreeSectors()) + " free sectors, " + std::to_string(image.FreeEntries()) +
         " directory entries)";
}

}  // namespace jobs
