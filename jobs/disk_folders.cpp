/*
 * Moves voices between FZ-1 files and a backup folder of WAV files with its tables. Extraction
 * reads the source, takes the folder's lock, writes one WAV for each voice it can load, and writes
 * the tables after them. A build goes the other way: it fills disk images in memory from the rows
 * of the table and touches the image files only when every voice has been placed. In both
 * directions a single bad voice is told through `lines` and counted, while trouble with the whole
 * job throws JobError.
 */
#include "jobs/disk_folders.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "fz1_files/full_dump.h"
#include "jobs/voice_fields.h"
#include "emulator/bank_store.h"
#include "fz1_files/image.h"
#include "fz1_files/image_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_voices.h"
#include "jobs/job_error.h"
#include "jobs/wave_file.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;

// The key splits of the first bank of its dump that play the voice.
std::vector<KeyZone> ZonesOf(const FoundVoice& v) {
  std::vector<KeyZone> zones;
  // A voice that came from a voice file has no dump, and so gets no zones.
  if (!v.dump || v.dump->banks.empty()) return zones;
  // Splits name voices from 0, as `record` does: the dump's voice 1 matches splits whose voice is
  // 0.
  for (const disk::KeySplit& s : v.dump->banks.front().splits)
    if (s.voice == v.record) zones.push_back({s.lowestKey, s.highestKey, s.lowestVelocity, s.highestVelocity});
  return zones;
}

}  // namespace

std::string DiskLabelOf(const std::string& image) {
  std::string label = fs::path(image).stem().string();
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) {
    // Works byte by byte, so a letter that takes two bytes in UTF-8 becomes two underscores.
    return c >= 0x20 && c < 0x7F ? static_cast<char>(std::toupper(c)) : '_';
  });
  return label.substr(0, disk::label_sector::kNameBytes);
}

ExtractOutcome ExtractToFolder(const std::string& source, const fs::path& dir, const DiskLines& lines,
                               const std::optional<std::string>& second) {
  // Run twice: before the source is read, to refuse early, and again under the lock, because
  // another program may have filled the folder during the wait. A missing folder passes.
  // symlink_status makes a link that points nowhere count as existing, so it is refused as no
  // folder.
  const auto refuseFolder = [&]() {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dir, ec)) && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)))
      throw JobError(JobError::Kind::kBadRequest,
                     "cannot extract into " + dir.string() + ": " +
                         (fs::is_directory(dir, ec) ? "it is not empty (give a new or empty folder)" : "it is no folder"));
  };
  refuseFolder();
  const Fz1Voices found = VoicesOfFile(source, second);
  const std::string named = second ? source + " and " + *second : source;
  // Voices that were found but refused count as found, so a source with nothing else still gives a
  // folder, its table listing them as failed.
  if (found.voices.empty()) {
    std::string why = "it holds no voice";
    if (!found.unreadable.empty()) why = "it holds no voice that can be read: " + found.unreadable.front();
    throw JobError(JobError::Kind::kUnusable, "cannot extract " + named + ": " + why);
  }
  for (const std::string& note : found.notes) lines("fz1: warning: " + note, true);
  // One program at a time in the folder; the second finds the first's voices there.
  std::string why;
  const std::shared_ptr<emulator::bank::BankLock> held = emulator::bank::LockBank(
      dir, [&](const std::string& waiting) { lines("fz1: " + waiting, false); }, &why);
  if (!held) throw JobError(JobError::Kind::kUnusable, "cannot extract into " + dir.string() + ": " + why);
  refuseFolder();

  ExtractOutcome outcome;
  BankTable table;
  int number = 0;
  for (const std::string& file : found.unreadable) {
    lines("fz1: " + file, true);
    ++outcome.unreadableFiles;
  }
  for (const FoundVoice& v : found.voices) {
    // Goes up for failed voices too, so numbers follow the source's order: if voice 2 fails, the
    // next one is still 3 and row 2 says why 2 is absent.
    ++number;
    const std::string which = "voice " + std::to_string(number) + " \"" + EscapedCell(v.name) + "\" (" + v.from + ")";
    for (const std::string& w : v.checked.warnings) lines("fz1: warning: " + which + ": " + w, true);
    hostapp::Wave wave;
    // A voice can fail in two ways: the check already refused it, or loading its samples throws.
    // Both end in the same failed row.
    std::string problem = v.checked.refusal;
    if (problem.empty()) {
      try {
        wave = v.Wave();
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    if (!problem.empty()) {
      lines("fz1: " + which + " is left out: " + problem, true);
      BankRow row;
      row.voice = number;
      row.name = v.name;
      row.state = BankRow::State::kFailed;
      row.summary = "The voice could not be read.";
      row.detail = problem;
      table[number] = row;
      ++outcome.failedVoices;
      continue;
    }
    const std::string file = VoiceFileName(number, wave.name.value_or(""));
    SaveWaveFileInFolder((dir / file).string(), wave);
    table[number] = RowOf(number, file, wave);
    table[number].zones = ZonesOf(v);
    outcome.extracted.push_back({number, file, v.dump, v.record});
    if (!FieldsBeyondAWave(v.checked.block).empty()) ++outcome.beyondAWave;
    ++outcome.written;
    lines(which + ": " + std::to_string(wave.Frames()) + " frames at " + std::to_string(wave.samplesPerSec) + " Hz into " +
              EscapedCell(file),
          false);
  }
  // Comes after all the WAVs, so an extraction that throws on the way has written no table, and
  // BuildFromFolder turns down a folder without one.
  WriteBankTable(dir, table);
  // The banks of the full dump the voices came from, each split with the folder's number of
  // its voice (0 for one left out), so that a build of the folder gives them back.
  std::shared_ptr<const disk::FullDump> dump;
  // Takes the dump of the first extracted voice that has one; the banks of a further dump in the
  // same image are not written.
  for (const ExtractedVoice& e : outcome.extracted)
    if (e.dump && !dump) dump = e.dump;
  if (dump && !dump->banks.empty()) {
    std::vector<FolderBank> banks;
    for (const disk::Bank& b : dump->banks) {
      FolderBank bank{b.name, b.splits};
      for (disk::KeySplit& split : bank.splits) {
        const int record = split.voice;
        // Cleared first, so that a split whose voice was left out stays 0. With two voice files
        // ahead of the dump in the image, the dump's record 0 was extracted as number 3, and its
        // splits get 3 here. Comparing the dump pointer as well keeps equal records of another
        // dump apart.
        split.voice = 0;
        for (const ExtractedVoice& e : outcome.extracted)
          if (e.dump == dump && e.record == record) split.voice = static_cast<std::uint16_t>(e.number);
      }
      banks.push_back(std::move(bank));
    }
    WriteBanksTable(dir, banks);
  }
  if (outcome.beyondAWave > 0)
    lines(std::to_string(outcome.beyondAWave) + (outcome.beyondAWave == 1 ? " voice holds" : " voices hold") +
              " settings that a WAV keeps none of (envelopes, filter, LFO, velocity and key follow; fz1 voice show " +
              source + " shows them): they stay in " + named,
          false);
  return outcome;
}

// The first image keeps the given name whole, extension included; for k = 2, "out/set.ima" gives
// "out/set-2.img".
std::string BuildImageName(const std::string& image, int k) {
  if (k <= 1) return image;
  const fs::path p(image);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(k) + ".img")).string();
}

BuildOutcome BuildFromFolder(const std::string& image, const fs::path& dir, bool replace, const DiskLines& lines) {
  std::error_code ec;
  if (!fs::is_regular_file(dir / kBankTableName, ec))
    throw JobError(JobError::Kind::kUnusable, "cannot build from " + dir.string() + ": it holds no " +
                                                  std::string(kBankTableName) +
                                                  " (give the folder of an fz1 backup or of fz1 disk extract)");
  const BankTable table = ReadBankTable(dir);

  BuildOutcome outcome;
  std::vector<disk::Image> disks;
  for (const auto& [voice, row] : table) {
    // Rows that are not kOk are passed over silently and do not count in `failed`.
    if (row.state != BankRow::State::kOk) continue;
    const std::string file = (dir / row.file).string();
    std::ostringstream warnings;
    PutChoices choices;
    // PrepareVoiceFile throws for a stereo file when no channel is chosen, so one is set for every
    // voice.
    choices.channel = 0;
    choices.voiceName = row.name;
    choices.marksWithout = row.marks;  // the file's own marks count first, as fz1 restore sends them
    std::optional<PreparedVoice> prepared;
    std::string why;
    try {
      prepared = PrepareVoiceFile(file, choices, warnings);
    } catch (const JobError& e) {
      why = e.what();
    }
    std::istringstream told(warnings.str());
    // Told before the outcome is looked at, so the warnings of a refused voice are heard too.
    for (std::string line; std::getline(told, line);) lines(line, true);
    if (!prepared) {
      lines("fz1: voice " + std::to_string(voice) + " left out: " + why, true);
      ++outcome.failed;
      continue;
    }
    const disk::FileCounts counts = VoiceFileCounts(prepared->file.size());
    // Such a voice would not fit even an empty disk, so it has to go before the test below opens a
    // new one for it.
    if (disk::Image::SectorsFor(prepared->file.size()) > disk::kDataSectors) {
      lines("fz1: voice " + std::to_string(voice) + " left out: its voice file takes " +
                std::to_string(disk::Image::SectorsFor(prepared->file.size())) + " sectors, more than a disk's " +
                std::to_string(disk::kDataSectors),
            true);
      ++outcome.failed;
      continue;
    }
    // Only the last disk is tried, which keeps voices in table order across the images, even if an
    // earlier disk has room left.
    const bool fits = !disks.empty() && disks.back().FreeEntries() > 0 &&
                      disks.back().FreeSectors() >= disk::Image::SectorsFor(prepared->file.size());
    if (!fits) {
      // The disk and its entry in outcome.images are added together, so both back() calls below
      // mean the same image and index i pairs them when writing. The number is size() + 1 before
      // the push and size() after it: 1 both times for the first disk.
      disks.push_back(disk::Image::Formatted(DiskLabelOf(BuildImageName(image, static_cast<int>(disks.size()) + 1))));
      outcome.images.push_back({BuildImageName(image, static_cast<int>(disks.size())), {}});
    }
    TakenUp(JobError::Kind::kFailed, [&] { disks.back().AddFile(prepared->name, disk::kVoiceFile, counts, prepared->file); });
    outcome.images.back().voices.push_back(voice);
  }
  if (disks.empty())
    throw JobError(JobError::Kind::kUnusable, "cannot build " + image + ": " + dir.string() + " holds no voice to put");
  // All paths are checked before the first write, so a clash on the third image leaves the first
  // two unwritten as well.
  if (!replace) {
    for (const BuiltImage& b : outcome.images)
      if (fs::exists(fs::symlink_status(b.path, ec)))
        throw JobError(JobError::Kind::kBadRequest, "cannot build " + image + ": " + b.path + " exists (--force replaces it)");
  }
  for (std::size_t i = 0; i < disks.size(); ++i) {
    try {
      if (replace) {
        disk::ImageLock lock(outcome.images[i].path, [&](const std::string& waiting) { lines("fz1: " + waiting, false); });
        disk::WriteImageFile(outcome.images[i].path, disks[i]);
      } else {
        disk::WriteNewImageFile(outcome.images[i].path, disks[i]);
      }
    } catch (const disk::DiskError& e) {
      outcome.unwritten = e.what();
      // Drops the image that failed and those after it: if the second of three fails, only the
      // first stays listed.
      outcome.images.resize(i);
      break;
    }
  }
  return outcome;
}

}  // namespace jobs
