/*
 * Finds the voices held in FZ-1 files (voice files, full dumps, disk images) and, the other way,
 * turns a wave file into the bytes of a voice file. Reading starts by settling the file's kind;
 * each voice then becomes a FoundVoice, which has its checked facts at once and fetches its
 * samples only when `load` is called. In an image, a file that cannot be read is noted in
 * `unreadable` and the others are still taken. A full dump saved on two disks is joined before it
 * is decoded, so its voices look like those of any other dump.
 */
#include "jobs/disk_voices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "fz1_files/image_file.h"
#include "fz1_files/sent_voice.h"
#include "host/records.h"
#include "jobs/job_error.h"
#include "jobs/send_wave.h"
#include "wave/escaped_text.h"

namespace jobs {

namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for the negative values a plain char
  // may have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The same words serve as the `from` of a voice and inside error messages, for example: file 3
// "PIANO".
std::string FileFrom(const disk::DiskFile& f) {
  return "file " + std::to_string(f.number) + " \"" + hostapp::EscapedCell(f.name) + "\"";
}

// The largest FZ-1 file of any kind, and of each.
constexpr std::uint64_t kLargestFile = std::max({disk::kMaxFullDumpBytes, hostapp::kMaxVoiceFileBytes,
                                                 std::uint64_t{disk::kImageBytes}});
// Goes with LongestOf, which puts the same limit into words; ReadFz1File uses them as a pair, so a
// change to one needs the other.
std::uint64_t LargestOf(Fz1FileKind kind) {
  switch (kind) {
    case Fz1FileKind::kFullDump: return disk::kMaxFullDumpBytes;
    case Fz1FileKind::kVoiceFile: return hostapp::kMaxVoiceFileBytes;
    case Fz1FileKind::kBankFile:
    case Fz1FileKind::kEffectsFile: return disk::kMaxBankFileBytes;
    case Fz1FileKind::kImage: break;
  }
  return disk::kImageBytes;
}
std::string LongestOf(Fz1FileKind kind) {
  switch (kind) {
    case Fz1FileKind::kFullDump: return "any FZ-1 full dump (" + std::to_string(disk::kMaxFullDumpBytes) + " bytes)";
    case Fz1FileKind::kVoiceFile: return "any FZ-1 voice file (" + std::to_string(hostapp::kMaxVoiceFileBytes) + " bytes)";
    case Fz1FileKind::kBankFile:
    case Fz1FileKind::kEffectsFile:
      return "any FZ-1 bank or effects file (" + std::to_string(disk::kMaxBankFileBytes) + " bytes)";
    case Fz1FileKind::kImage: break;
  }
  return "an FZ-1 disk image (" + std::to_string(disk::kImageBytes) + " bytes)";
}

// The full dump of a disk file, with the second disk's part of its wave memory when there is
// one. Throws JobError for a part of a two-disk dump without the other.
std::shared_ptr<const disk::FullDump> DumpOfDiskFile(const disk::Image& image, const disk::DiskFile& f,
                                                     const disk::Image* second) {
  const std::string what = FileFrom(f);
  // Refused before any data is read, since the second part alone is only the tail of the wave
  // memory.
  if (f.part == disk::DumpPart::kSecondOfTwo)
    throw JobError(JobError::Kind::kUnusable, "cannot read " + what + ": it is disk 2 of a full dump saved on two disks, the rest of its "
                          "wave memory; give the image of disk 1 before it");
  std::vector<std::uint8_t> data = image.FileData(f);
  if (f.part == disk::DumpPart::kFirstOfTwo) {
    const disk::DiskFile* rest = nullptr;
    // Files with a problem of their own are passed over. The search does not stop at a match, so
    // the last fitting file is the one taken.
    if (second)
      for (const disk::DiskFile& g : second->Files())
        if (g.type == disk::kFullDump && g.part == disk::DumpPart::kSecondOfTwo && g.problem.empty()) rest = &g;
    if (!rest)
      throw JobError(JobError::Kind::kUnusable, "cannot read " + what + ": it is disk 1 of a full dump saved on two disks; give the image "
                            "of disk 2 too" + std::string(second ? " (the second image given holds no disk 2 of a full dump)" : ""));
    // The counts are what shows that the two parts belong together; joining parts of different
    // dumps would give voices the wrong samples.
    if (rest->counts != f.counts)
      throw JobError(JobError::Kind::kUnusable, "cannot read " + what + ": the two disks hold parts of different full dumps (their counts " +
                            "differ)");
    const std::vector<std::uint8_t> more = second->FileData(*rest);
    // Disk 2's bytes go directly behind disk 1's, so ReadFullDump gets one unbroken dump, read
    // with the counts of disk 1.
    data.insert(data.end(), more.begin(), more.end());
  }
  return std::make_shared<const disk::FullDump>(disk::ReadFullDump(data, f.counts, what));
}

}  // namespace

Fz1FileKind KindOfFz1File(const std::string& path, std::span<const std::uint8_t> bytes) {
  // The head wins over the name: a full dump that was named "tone.fzv" is still kFullDump.
  if (const std::optional<hostapp::FileHead> head = hostapp::ReadFileHead(bytes)) {
    switch (head->type) {
      case hostapp::Fz1FileType::kFullDump: return Fz1FileKind::kFullDump;
      case hostapp::Fz1FileType::kVoice: return Fz1FileKind::kVoiceFile;
      case hostapp::Fz1FileType::kBank: return Fz1FileKind::kBankFile;
      case hostapp::Fz1FileType::kEffects: return Fz1FileKind::kEffectsFile;
    }
  }
  // Reached when the bytes have no readable head, as when ReadFz1File asks about the name alone.
  // Any other extension, or none, counts as a disk image.
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".fzf") return Fz1FileKind::kFullDump;
  if (extension == ".fzv") return Fz1FileKind::kVoiceFile;
  if (extension == ".fzb") return Fz1FileKind::kBankFile;
  if (extension == ".fze") return Fz1FileKind::kEffectsFile;
  return Fz1FileKind::kImage;
}

Fz1FileBytes ReadFz1File(const std::string& path) {
  Fz1FileBytes file;
  // No longer than the kind its name gives; a voice file's name may hold a full dump, which
  // its head then says.
  const Fz1FileKind named = KindOfFz1File(path, {});
  file.bytes = TakenUp(JobError::Kind::kUnusable, [&] {
    return named == Fz1FileKind::kVoiceFile
               ? hostapp::ReadBoundedFile(path, kLargestFile, "any FZ-1 file (a full dump at its largest, " +
                                                                  std::to_string(kLargestFile) + " bytes)")
               : hostapp::ReadBoundedFile(path, LargestOf(named), LongestOf(named));
  });
  // The kind is asked a second time, now with the content. A file named .fzv may have been read up
  // to kLargestFile, so the limit of its real kind is applied only below: one whose head says
  // voice file must still be within kMaxVoiceFileBytes.
  file.kind = KindOfFz1File(path, file.bytes);
  if (file.bytes.size() > LargestOf(file.kind))
    throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": it is " + std::to_string(file.bytes.size()) +
                                                  " bytes long, longer than " + LongestOf(file.kind));
  return file;
}

// Made from the voice's block with no samples, so nothing is loaded; the length therefore has to
// come from checked.length, as VoiceFacts takes it.
hostapp::Wave FoundVoice::Facts() const { return hostapp::WaveOfVoice(checked.block, {}); }

// Calls `load` each time, and throws what it throws: for a refused voice that is a JobError with
// the reason.
hostapp::Wave FoundVoice::Wave() const {
  const hostapp::VoiceFile voice = load();
  return hostapp::VoiceFileContents(voice).wave;
}

FoundVoice VoiceOf(hostapp::VoiceFile voice, const std::string& from) {
  FoundVoice found;
  found.from = from;
  found.name = hostapp::VoiceNameOf(voice.block);
  // Everything taken from `voice` has to be read before the move below empties it.
  found.checked.block = voice.block;
  found.checked.length = static_cast<std::uint32_t>(voice.samples.size());
  found.checked.warnings = voice.warnings;
  auto held = std::make_shared<const hostapp::VoiceFile>(std::move(voice));
  // Copies of the FoundVoice share the one held voice file; each call hands out a copy of its own.
  found.load = [held] { return *held; };
  return found;
}

std::vector<FoundVoice> VoicesOfFullDump(std::shared_ptr<const disk::FullDump> dump, const std::string& what,
                                         const std::string& prefix) {
  std::vector<FoundVoice> voices;
  for (const disk::DumpVoice& v : dump->voices) {
    FoundVoice found;
    found.from = prefix + "voice " + std::to_string(v.number);
    found.name = v.name;
    found.checked = v.checked;
    // `v` is a reference into the dump's own list, so the lambda also holds the shared pointer:
    // without it, a voice that outlives the caller's dump would point at freed memory.
    found.load = [dump, &v, what] {
      return TakenUp(JobError::Kind::kUnusable, [&] { return disk::VoiceFileOf(*dump, v, what); });
    };
    found.dump = dump;
    // Counted from 0, as the key splits count, while `number` and the text in `from` count from 1.
    found.record = v.number - 1;
    voices.push_back(std::move(found));
  }
  return voices;
}

std::vector<FoundVoice> VoicesOfDiskFile(const disk::Image& image, const disk::DiskFile& f, const disk::Image* second) {
  return TakenUp(JobError::Kind::kUnusable, [&]() -> std::vector<FoundVoice> {
    if (f.type == disk::kVoiceFile) {
      hostapp::VoiceOfFile read = hostapp::CheckVoiceFile(image.FileData(f), FileFrom(f));
      if (read.checked.refusal.empty()) return {VoiceOf(std::move(read.voice), FileFrom(f))};
      // Returned rather than thrown, so that the voice keeps its place in the list and
      // ExtractToFolder can record it as failed under its number.
      FoundVoice refused;  // named, with the reason, and no samples to be had
      refused.from = FileFrom(f);
      refused.name = hostapp::VoiceNameOf(read.checked.block);
      refused.checked = std::move(read.checked);
      // The message is built now and copied into the lambda, which then needs nothing of `refused`
      // or the image.
      const std::string why = "cannot read " + FileFrom(f) + ": " + refused.checked.refusal;
      refused.load = [why]() -> hostapp::VoiceFile { throw JobError(JobError::Kind::kUnusable, why); };
      return {refused};
    }
    if (f.type == disk::kFullDump) return VoicesOfFullDump(DumpOfDiskFile(image, f, second), FileFrom(f), FileFrom(f) + ", ");
    // Other kinds of file hold no voice and are no error.
    return {};
  });
}

Fz1Voices VoicesOfImage(const disk::Image& image, const disk::Image* second) {
  if (!image.IsFz1Disk()) throw JobError(JobError::Kind::kUnusable, "the image is no FZ-1 disk: " + image.Problems().front());
  Fz1Voices found;
  found.notes = image.EarlierForm();
  // Catches per file, so one damaged file costs only its own voices.
  const auto add = [&](const disk::Image& from, const disk::DiskFile& f, const disk::Image* more) {
    try {
      for (FoundVoice& v : VoicesOfDiskFile(from, f, more)) found.voices.push_back(std::move(v));
    } catch (const std::exception& e) {
      found.unreadable.push_back(e.what());
    }
  };
  for (const disk::DiskFile& f : image.Files()) add(image, f, second);
  if (second) {
    if (!second->IsFz1Disk()) throw JobError(JobError::Kind::kUnusable, "the second image is no FZ-1 disk: " + second->Problems().front());
    // The second part of a split dump was already joined to its first part in the loop above and
    // would only be refused here. The second disk's other files are read without a partner disk,
    // so a first part found there ends up in `unreadable`.
    for (const disk::DiskFile& f : second->Files())
      if (f.part != disk::DumpPart::kSecondOfTwo) add(*second, f, nullptr);
  }
  return found;
}

namespace {

// VoicesOfFile, throwing what the FZ-1's files throw.
Fz1Voices VoicesOfFileRead(const std::string& path, const std::optional<std::string>& secondPath) {
  Fz1FileBytes file = ReadFz1File(path);
  // A second path makes sense only beside a disk image; the other kinds are whole in one file.
  if (secondPath && file.kind != Fz1FileKind::kImage)
    throw JobError(JobError::Kind::kUnusable, "cannot read " + path + " with " + *secondPath + ": two files given are the two disk images "
                          "of a full dump saved on two disks, and " + path + " is no disk image");
  Fz1Voices found;
  switch (file.kind) {
    case Fz1FileKind::kVoiceFile:
      found.voices.push_back(VoiceOf(hostapp::DecodeVoiceFile(file.bytes, path), "voice 1"));
      return found;
    case Fz1FileKind::kFullDump:
      found.voices = VoicesOfFullDump(
          std::make_shared<const disk::FullDump>(disk::ReadFullDump(file.bytes, std::nullopt, path)), path, "");
      return found;
    case Fz1FileKind::kBankFile:
    case Fz1FileKind::kEffectsFile: return found;  // no voice
    case Fz1FileKind::kImage: break;
  }
  disk::Image image = disk::Image::Read(std::move(file.bytes));
  // VoicesOfImage makes the same test, but cannot name the path in its message.
  if (!image.IsFz1Disk()) throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": it is no FZ-1 disk: " + image.Problems().front());
  if (!secondPath) return VoicesOfImage(image);
  disk::Image second = disk::ReadImageFile(*secondPath);
  if (!second.IsFz1Disk())
    throw JobError(JobError::Kind::kUnusable, "cannot read " + *secondPath + ": it is no FZ-1 disk: " + second.Problems().front());
  // Given the other way round, the disks are taken in their order.
  const auto holds = [](const disk::Image& i, disk::DumpPart part) {
    return std::any_of(i.Files().begin(), i.Files().end(),
                       [&](const disk::DiskFile& f) { return f.type == disk::kFullDump && f.part == part; });
  };
  // Swaps only when that helps: if both images hold a disk 1, the given order stands. The test
  // after it therefore fails only when neither image has one.
  if (!holds(image, disk::DumpPart::kFirstOfTwo) && holds(second, disk::DumpPart::kFirstOfTwo)) std::swap(image, second);
  if (!holds(image, disk::DumpPart::kFirstOfTwo))
    throw JobError(JobError::Kind::kUnusable, "cannot read " + path + " with " + *secondPath + ": neither holds disk 1 of a full dump saved "
                          "on two disks");
  return VoicesOfImage(image, &second);
}

}  // namespace

Fz1Voices VoicesOfFile(const std::string& path, const std::optional<std::string>& secondPath) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return VoicesOfFileRead(path, secondPath); });
}

std::shared_ptr<const disk::FullDump> FullDumpOfFile(const std::string& path, const std::optional<std::string>& second) {
  Fz1FileBytes file = ReadFz1File(path);
  // A lone full dump is decoded straight from the bytes already read; an image goes through
  // VoicesOfFile, which reads the path again.
  if (file.kind == Fz1FileKind::kFullDump && !second)
    return TakenUp(JobError::Kind::kUnusable, [&] {
      return std::make_shared<const disk::FullDump>(disk::ReadFullDump(file.bytes, std::nullopt, path));
    });
  if (file.kind != Fz1FileKind::kImage)
    throw JobError(JobError::Kind::kUnusable,
                   "cannot read " + path + ": it is " +
                       (file.kind == Fz1FileKind::kFullDump ? "a full dump, and a second file is given for it"
                                                            : "no full dump and no disk image"));
  const Fz1Voices found = VoicesOfFile(path, second);
  // The dump is reached through its voices, and the first one in the order of the list is taken.
  for (const FoundVoice& v : found.voices)
    if (v.dump) return v.dump;
  std::string why = "it holds no full dump";
  // A reading error says more than "no full dump": it may be, for example, that disk 2 is needed
  // too.
  if (!found.unreadable.empty()) why = found.unreadable.front();
  else if (!found.voices.empty()) why += " (its voice files are no instrument: fz1 disk extract takes them)";
  throw JobError(JobError::Kind::kUnusable, "cannot read " + path + ": " + why);
}

// Unused loops are skipped but the others keep their own numbers: with loops 1 and 3 in use the
// list reads "1:0-500 3:800-900", so the numbers match those --sustain and --release take.
std::string LoopList(const hostapp::Wave& w, const char* between) {
  std::string loops;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (w.loops[i].type != host::loop::kTypeEmpty)
      loops += (loops.empty() ? "" : between) + std::to_string(i + 1) + ":" + std::to_string(w.loops[i].start) + "-" +
               std::to_string(w.loops[i].end);
  return loops;
}

std::string VoiceFacts(const FoundVoice& v) {
  const hostapp::Wave w = v.Facts();
  const std::string loops = LoopList(w, " ");
  std::string text = std::to_string(w.samplesPerSec) + " Hz, " + std::to_string(v.checked.length) + " frames";
  text += loops.empty() ? ", no loops" : ", loops " + loops;
  // A voice without marks is treated as having none set, and a mark of 0 is not mentioned.
  const hostapp::LoopMarks m = w.marks.value_or(hostapp::LoopMarks{});
  if (m.sustain != 0) text += ", sustain " + std::to_string(m.sustain);
  if (m.release != 0) text += ", release " + std::to_string(m.release);
  return text;
}

disk::FileCounts VoiceFileCounts(std::size_t bytes) {
  // Rounds up: three full sectors and one byte more make 4 sectors, stored as 3. The test for 0
  // keeps an empty file from wrapping round to 65535.
  const std::size_t sectors = (bytes + disk::kSectorBytes - 1) / disk::kSectorBytes;
  return {0, 1, static_cast<std::uint16_t>(sectors > 0 ? sectors - 1 : 0)};
}

PreparedVoice PrepareVoiceFile(const std::string& file, const PutChoices& c, std::ostream& warnings) {
  hostapp::Wave wave = PrepareSendWave(file, c.resample, warnings, c.voiceName);
  // Only stereo needs the choice; a mono wave goes on without one and falls back to kSendLeft when
  // it is encoded.
  if (wave.channels > 1 && !c.channel)
    throw JobError(JobError::Kind::kBadRequest, file + " is stereo: give --channel left, right or sum (what the voice takes of it)");
  for (auto [option, choice] : {std::pair{"--sustain", c.sustain}, std::pair{"--release", c.release}}) {
    // With 2 loops, 0 to 2 pass. The cast turns a negative choice into a huge number, so it is
    // refused here too, before the narrowing to 16 bits below.
    if (choice && static_cast<std::size_t>(*choice) > wave.loops.size())
      throw JobError(JobError::Kind::kBadRequest, std::string(option) + " " + std::to_string(*choice) + ": " + file +
                                                      " has " + std::to_string(wave.loops.size()) +
                                                      (wave.loops.size() == 1 ? " loop" : " loops") + " (0 is None.)");
  }
  if (c.name) {
    const std::string shown = Fz1VoiceName(*c.name);
    // The name may change on its way to the FZ-1's form; the user is told what it became, and the
    // voice is made all the same.
    if (shown != *c.name)
      warnings << "fz1: warning: --name " << *c.name << ": the FZ-1 names the voice \"" << shown << "\"\n";
    wave.name = shown;
  }
  // marksWithout stands in only for a wave that has no marks of its own. The explicit options come
  // last and each replaces one mark: --sustain 2 alone leaves the release mark as it was settled
  // here.
  hostapp::LoopMarks marks = wave.marks || !c.marksWithout ? hostapp::DefaultMarks(wave) : *c.marksWithout;
  if (c.sustain) marks.sustain = static_cast<std::uint16_t>(*c.sustain);
  if (c.release) marks.release = static_cast<std::uint16_t>(*c.release);
  wave.marks = marks;
  PreparedVoice prepared;
  prepared.file = TakenUp(JobError::Kind::kUnusable,
                          [&] { return hostapp::EncodeVoiceFile(wave, file, c.channel.value_or(hostapp::kSendLeft)); });
  // Read back from the encoded bytes, so the name BuildFromFolder gives the disk file is the one
  // the voice itself holds.
  prepared.name = hostapp::VoiceNameOf(hostapp::DecodeVoiceFile(prepared.file, file).block);
  prepared.frames = wave.Frames();
  // Taken through the rate code, so this is the rate the voice will have on the FZ-1, which can
  // differ from the wave's own.
  prepared.rate = hostapp::RateOfCode(hostapp::RateCodeFor(wave.samplesPerSec));
  return prepared;
}

}  // namespace jobs
