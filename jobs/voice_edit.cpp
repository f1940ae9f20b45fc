/*
 * Reads and changes voice parameter blocks inside voice files, full dumps and disk images. Places
 * turns each of these into one numbered list of blocks, each with the position it came from, and
 * both showing and setting pick from that list through Chosen. SetFields edits a copy of one
 * block, puts it back at its position in a copy of the data, and has Checked judge the data before
 * and after. Only when that passes is the file written, all under one lock taken before the file
 * is read.
 */
#include "jobs/voice_edit.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "fz1_files/full_dump.h"
#include "fz1_files/image_file.h"
#include "jobs/voice_fields.h"
#include "wave/escaped_text.h"
#include "wave/output_file.h"
#include "fz1_files/voice_file.h"
#include "jobs/disk_voices.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;
namespace vb = hostapp::voice_block;
using disk::full_dump::kVoiceRecordBytes;
using disk::full_dump::kVoicesPerSector;

// Where a voice's block lies: in the file's bytes, or in the data of a file of the image.
struct Place {
  VoiceBlock voice;
  int diskFile = 0;     // the image's file (1..), 0 for a .fzv or .fzf
  // Stays 0 for a voice file, whose block comes first. For a voice in an image it counts from the
  // start of that file's data, not of the image.
  std::size_t at = 0;   // the block's first byte in the bytes or the data
};

// The voices of data that hold a voice file (`dump` false) or a full dump, and where each block lies.
void VoicesOfData(std::span<const std::uint8_t> data, bool dump, const std::optional<disk::FileCounts>& counts,
                  bool firstOfTwo, const std::string& what, const std::string& prefix, int diskFile,
                  std::vector<Place>& places) {
  if (!dump) {
    // The length must be checked before the copy below, which reads a whole block without looking
    // at the size.
    if (data.size() < vb::kSize) throw JobError(JobError::Kind::kUnusable, "cannot read " + what + ": it is shorter than a voice's block");
    Place p;
    std::copy_n(data.begin(), vb::kSize, p.voice.block.begin());
    p.voice.from = prefix.empty() ? "voice 1" : prefix;
    p.voice.name = hostapp::VoiceNameOf(p.voice.block);
    p.diskFile = diskFile;
    places.push_back(p);
    return;
  }
  const disk::FullDump d = disk::ReadFullDump(data, counts, what, firstOfTwo);
  for (const disk::DumpVoice& v : d.voices) {
    Place p;
    p.voice.block = v.Block();
    // The number in this text is the voice's own in its dump. It can differ from the number in the
    // whole list, which Places gives later.
    p.voice.from = (prefix.empty() ? "" : prefix + ", ") + "voice " + std::to_string(v.number);
    p.voice.name = v.name;
    p.diskFile = diskFile;
    const auto k = static_cast<std::uint32_t>(v.number - 1);
    // Voice records follow the bank sectors, kVoicesPerSector to a sector. With one bank, voice 1
    // has k = 0 and lies at byte kSectorBytes; voice kVoicesPerSector + 1 opens the sector after
    // that. Checked finds the voice again by the same sum, so the two must change together.
    p.at = std::size_t{disk::kSectorBytes} * (d.counts.banks + k / kVoicesPerSector) + kVoiceRecordBytes * (k % kVoicesPerSector);
    places.push_back(p);
  }
}

// Goes by the name alone, without opening the file. The extension is put in lower case first, so
// "X.WAV" counts too; tolower needs the unsigned char, as a negative char would be out of its
// range.
bool IsSoundFileName(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* e : {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac"})
    if (extension == e) return true;
  return false;
}

std::string FileFrom(const disk::DiskFile& f) {
  return "file " + std::to_string(f.number) + " \"" + hostapp::EscapedCell(f.name) + "\"";
}

// The voices of the file whose bytes these are.
std::vector<Place> Places(const std::string& path, const Fz1FileBytes& file, const disk::Image* image) {
  // `image` may be null except for a disk image, where it is used without a test. The list that is
  // returned is never empty.
  std::vector<Place> places;
  switch (file.kind) {
    case Fz1FileKind::kVoiceFile: VoicesOfData(file.bytes, false, std::nullopt, false, path, "", 0, places); break;
    case Fz1FileKind::kFullDump: VoicesOfData(file.bytes, true, std::nullopt, false, path, "", 0, places); break;
    case Fz1FileKind::kImage:
      if (!image->IsFz1Disk()) throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": it is no FZ-1 disk: " + image->Problems().front());
      for (const disk::DiskFile& f : image->Files()) {
        // Files with a problem, files of other types and the second part of a two-part dump are
        // passed over without an error, so they take up no voice numbers.
        if (!f.problem.empty() || (f.type != disk::kVoiceFile && f.type != disk::kFullDump) ||
            f.part == disk::DumpPart::kSecondOfTwo)
          continue;
        VoicesOfData(image->FileData(f), f.type == disk::kFullDump, f.counts, f.part == disk::DumpPart::kFirstOfTwo,
                     FileFrom(f), FileFrom(f), f.number, places);
      }
      break;
    default: throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": it holds no voice (it is a bank or effects file)");
  }
  // Numbers are given once everything is collected, so they run on across the files of an image: a
  // voice file followed by a dump of three voices gives 1, then 2 to 4.
  for (std::size_t k = 0; k < places.size(); ++k) places[k].voice.number = static_cast<int>(k + 1);
  if (places.empty()) throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": it holds no voice");
  return places;
}

void RefuseSoundFile(const std::string& path) {
  if (IsSoundFileName(path))
    throw JobError(JobError::Kind::kUnusable, "cannot read the voice parameters of " + path +
                             ": a WAV, AIFF or FLAC file keeps none (no envelopes, filter or LFO); an FZ-1 voice file "
                             "(.fzv), full dump (.fzf) or disk image does (fz1 receive X.fzv, fz1 disk put)");
}

// Returns a reference into `places`, so the vector must outlive it. Without a number the choice
// must be unambiguous: a file of several voices is refused rather than read as voice 1.
const Place& Chosen(const std::string& path, const std::vector<Place>& places, std::optional<int> voice) {
  if (!voice) {
    if (places.size() == 1) return places.front();
    throw JobError(JobError::Kind::kBadRequest, path + " holds " + std::to_string(places.size()) + " voices: give --voice 1 to " +
                             std::to_string(places.size()) + " (fz1 disk list " + path + " shows them)");
  }
  // The test against 1 is needed as well as the upper one: 0 would pass the upper test and then
  // index before the first place.
  if (*voice < 1 || static_cast<std::size_t>(*voice) > places.size())
    throw JobError(JobError::Kind::kBadRequest, "cannot find voice " + std::to_string(*voice) + " in " + path + ": it holds " +
                             std::to_string(places.size()) + (places.size() == 1 ? " voice" : " voices"));
  return places[static_cast<std::size_t>(*voice - 1)];
}

// What the one rule says of the voice at `place` in these bytes: its refusal, else its warnings.
std::pair<std::string, std::vector<std::string>> Checked(const Fz1FileBytes& file, const disk::Image* image,
                                                         const Place& place, std::span<const std::uint8_t> data) {
  // The dump is read anew from `data`, and the voice is found by its byte position instead of its
  // place in the list, since a change may alter which voices the dump yields. A voice that is no
  // longer found is reported as a refusal, which stops the write.
  const auto ofDump = [&](const std::optional<disk::FileCounts>& counts, bool firstOfTwo) {
    const disk::FullDump d = disk::ReadFullDump(data, counts, "the dump", firstOfTwo);
    for (const disk::DumpVoice& v : d.voices)
      if (place.at == std::size_t{disk::kSectorBytes} * (d.counts.banks + (v.number - 1u) / kVoicesPerSector) +
                          kVoiceRecordBytes * ((v.number - 1u) % kVoicesPerSector))
        return std::pair{v.checked.refusal, v.checked.warnings};
    return std::pair{std::string("it is no longer among the dump's voices"), std::vector<std::string>{}};
  };
  const auto ofVoiceFile = [&] {
    const hostapp::VoiceOfFile v = hostapp::CheckVoiceFile(data, "the voice file");
    return std::pair{v.checked.refusal, v.checked.warnings};
  };
  if (file.kind == Fz1FileKind::kVoiceFile) return ofVoiceFile();
  if (file.kind == Fz1FileKind::kFullDump) return ofDump(std::nullopt, false);
  // Relies on Files() holding file number n at index n - 1; SetFields does the same when it
  // fetches and rewrites the data.
  const disk::DiskFile& f = image->Files()[static_cast<std::size_t>(place.diskFile - 1)];
  if (f.type == disk::kVoiceFile) return ofVoiceFile();
  return ofDump(f.counts, f.part == disk::DumpPart::kFirstOfTwo);
}

std::vector<VoiceBlock> BlocksOf(const std::string& path) {
  RefuseSoundFile(path);
  const Fz1FileBytes file = ReadFz1File(path);
  std::optional<disk::Image> image;
  if (file.kind == Fz1FileKind::kImage) image = disk::Image::Read(file.bytes);
  std::vector<VoiceBlock> voices;
  for (Place& p : Places(path, file, image ? &*image : nullptr)) voices.push_back(std::move(p.voice));
  return voices;
}

std::vector<FieldChange> SetFields(const std::string& path, std::optional<int> voice,
                                   const std::vector<std::pair<std::string, std::string>>& values, const DiskLines& lines) {
  RefuseSoundFile(path);
  if (values.empty()) throw JobError(JobError::Kind::kBadRequest, "voice set " + path + ": give a field to set (--FIELD VALUE; fz1 voice show lists them)");
  // All field names are checked before the lock is taken and before any value is set, so an
  // unknown name costs no wait, and FieldNamed can be dereferenced in the loop below.
  for (const auto& [field, value] : values)
    if (!FieldNamed(field)) throw JobError(JobError::Kind::kBadRequest, "voice set: there is no field " + field + " (fz1 voice show lists them)");
  // Held until the function returns, so that reading, checking and writing form one step for
  // whoever takes the same lock. Reading before this line could write back bytes that had changed
  // in the meantime.
  disk::ImageLock lock(path, [&](const std::string& waiting) { lines("fz1: " + waiting, false); });
  Fz1FileBytes file = ReadFz1File(path);
  std::optional<disk::Image> image;
  if (file.kind == Fz1FileKind::kImage) {
    image = disk::Image::Read(file.bytes);
    // An image that is no FZ-1 disk passes this test and is refused by Places, which names the
    // problem.
    if (image->IsFz1Disk() && !image->EarlierForm().empty())
      throw JobError(JobError::Kind::kUnusable, "cannot change " + path + ": it is in the form earlier fz1 builds wrote (fz1 disk repair " +
                               path + " rewrites it in the instrument's form first)");
  }
  const std::vector<Place> places = Places(path, file, image ? &*image : nullptr);
  const Place& place = Chosen(path, places, voice);
  const std::string which = path + ", " + place.voice.from + " \"" + hostapp::EscapedCell(place.voice.name) + "\"";

  // A copy, so a value refused halfway through the list leaves neither the places nor the file
  // changed.
  hostapp::VoiceParameterBlock block = place.voice.block;
  std::vector<FieldChange> changes;
  for (const auto& [name, value] : values) {
    const VoiceField& f = *FieldNamed(name);
    // Fields are set one after another in the same block, so each sees those set before it. A
    // field given twice yields two changes, the second starting from the value the first left.
    const std::string before = ValueOf(f, block);
    if (std::optional<std::string> why = SetField(f, block, value))
      throw JobError(JobError::Kind::kBadRequest, "cannot set " + which + ": " + *why);
    // The new value is read back from the block, so the caller is shown what was stored and not
    // the text that was typed.
    changes.push_back({name, before, ValueOf(f, block)});
  }

  // The bytes with the block changed, checked again by the one rule.
  std::vector<std::uint8_t> data = image ? image->FileData(image->Files()[static_cast<std::size_t>(place.diskFile - 1)])
                                         : file.bytes;
  // Must run before the block is copied in: it records the warnings the voice already had, against
  // which the new ones are judged.
  const auto [oldRefusal, oldWarnings] = Checked(file, image ? &*image : nullptr, place, data);
  // Overwrites the block in place with one of the same size, so the data keeps its length and the
  // other voices their positions.
  std::copy(block.begin(), block.end(), data.begin() + static_cast<std::ptrdiff_t>(place.at));
  const auto [refusal, warnings] = Checked(file, image ? &*image : nullptr, place, data);
  if (!refusal.empty()) throw JobError(JobError::Kind::kBadRequest, "cannot set " + which + ": the voice would be none: " + refusal);
  // Only warnings the voice did not have before refuse the change, so a voice that already carries
  // one can still be edited. With A before and A and B after, B is the reason given. They are
  // compared as text, so an old warning that is now worded differently counts as new.
  for (const std::string& w : warnings)
    if (std::find(oldWarnings.begin(), oldWarnings.end(), w) == oldWarnings.end())
      throw JobError(JobError::Kind::kBadRequest, "cannot set " + which + ": " + w);

  // The write has its own error kind, so a file that cannot be written is told apart from one that
  // cannot be read, which the wrapper in SetVoiceFields covers.
  TakenUp(JobError::Kind::kFailed, [&] {
    if (image) {
      // The file's data is replaced in the image in memory first; the image is then written out
      // whole.
      image->RewriteFileData(image->Files()[static_cast<std::size_t>(place.diskFile - 1)], data);
      disk::WriteImageFile(path, *image);
    } else {
      hostapp::OutputFile(path).Commit(data);
    }
  });
  return changes;
}

}  // namespace

std::vector<VoiceBlock> VoiceBlocksOf(const std::string& path) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return BlocksOf(path); });
}

VoiceBlock VoiceBlockOf(const std::string& path, std::optional<int> voice) {
  std::vector<Place> places;
  // Chosen looks only at the voice and the number of places, so the file and position are left 0
  // here; such places must not be used for writing.
  for (VoiceBlock& v : VoiceBlocksOf(path)) places.push_back({std::move(v), 0, 0});
  // The voice is copied out, as `places` ends with this call.
  return Chosen(path, places, voice).voice;
}

std::vector<FieldChange> SetVoiceFields(const std::string& path, std::optional<int> voice,
                                        const std::vector<std::pair<std::string, std::string>>& values,
                                        const DiskLines& lines) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return SetFields(path, voice, values, lines); });
}

}  // namespace jobs
