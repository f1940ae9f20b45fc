/*
 * Runs the bank panel: reads a backup folder, a disk image or a full dump, shows it through face_,
 * and carries out the changes asked for. instrument_ describes the source on show, bankExtract_
 * holds the scratch folder with the voices of a file, and draft_ holds a planned instrument not
 * yet built. A change to a file is made by a job that writes it, after which Show reads the file
 * again and renews this state. The draft methods work in memory until BuildDraft writes the plan
 * out.
 */
#include "jobs/shown_bank.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "fz1_files/image_file.h"
#include "fz1_files/sent_voice.h"
#include "editing/note_name.h"
#include "host/records.h"
#include "jobs/bank_run.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/disk_voices.h"
#include "jobs/image_edits.h"
#include "jobs/instrument_build.h"
#include "jobs/scratch_folder.h"
#include "jobs/send_wave.h"
#include "jobs/voice_edit.h"
#include "jobs/wave_file.h"

namespace jobs {

namespace fs = std::filesystem;

namespace {

std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// The banks of a dump with each split's voice found in the list: the row of the voice that
// is the dump's record.
std::vector<ShownKeyBank> BanksOf(const disk::FullDump& dump, const std::vector<ShownVoiceBlock>& voices,
                                  const std::vector<int>& records) {
  std::vector<ShownKeyBank> banks;
  for (const disk::Bank& b : dump.banks) {
    ShownKeyBank bank{b.name, {}};
    for (const disk::KeySplit& split : b.splits) {
      // Voice 0 stays when no listed voice has the split's record; listed voices count from 1.
      ShownSplit shown{split, 0};
      // voices and records run in parallel, one entry in each per listed voice. inDump keeps out
      // voices of a voice file, which have no record in the dump.
      for (std::size_t i = 0; i < voices.size(); ++i)
        if (voices[i].inDump && records[i] == split.voice) shown.voice = voices[i].voice;
      bank.splits.push_back(shown);
    }
    banks.push_back(std::move(bank));
  }
  return banks;
}

// number is the voice's place in the panel's list, from 1; file is the disk file it came from, or
// 0 when the source is no image. The block is taken only from a readable voice, so an unreadable
// one is still listed by name, without it.
ShownVoiceBlock BlockOf(const FoundVoice& v, int number, int file) {
  ShownVoiceBlock shown{number, v.name, file, v.dump != nullptr, std::nullopt};
  if (v.Readable()) shown.block = v.checked.block;
  return shown;
}

}  // namespace

// Lists the voices of a file and, when a full dump is among them, its banks. Voices are numbered
// in the order found, across files: two in the first file and three in the second become 1 to 5.
// An image that is no FZ-1 disk throws, while a single file in it that cannot be read merely adds
// no voices.
ShownInstrument InstrumentOfFile(const std::string& path, const std::optional<std::string>& second) {
  ShownInstrument shown;
  shown.path = path;
  std::vector<int> records;  // each voice's record in the dump, -1 for a voice file's
  std::shared_ptr<const disk::FullDump> dump;
  const Fz1FileBytes read = ReadFz1File(path);
  if (read.kind == Fz1FileKind::kImage) {
    // In the order of fz1 restore and fz1 voice show: the files in directory order, those
    // that cannot be read giving none.
    shown.source = ShownInstrument::Source::kImage;
    const disk::Image image = disk::Image::Read(read.bytes);
    if (!image.IsFz1Disk()) throw disk::DiskError("cannot read " + path + ": it is no FZ-1 disk: " + image.Problems().front());
    shown.label = image.Label();
    // The first reason found is the one kept, which is why the loop below tests for an empty
    // unchangeable. Only a disk 1 whose voices cannot be read replaces an earlier reason.
    if (!image.EarlierForm().empty())
      shown.unchangeable = "it is in the form earlier fz1 builds wrote (fz1 disk repair " + path + " mends it)";
    std::optional<disk::Image> secondImage;
    // Read outside the try of the loop, so a second image that cannot be read fails the whole call
    // instead of leaving out one file.
    if (second) secondImage = disk::Image::Read(ReadFz1File(*second).bytes);
    for (const disk::DiskFile& f : image.Files()) {
      // Neither part of a two-disk dump is changed here: the two go together.
      if (f.part == disk::DumpPart::kFirstOfTwo && shown.unchangeable.empty())
        shown.unchangeable = "it holds disk 1 of a full dump saved on two disks";
      if (f.part == disk::DumpPart::kSecondOfTwo && shown.unchangeable.empty())
        shown.unchangeable = "it holds disk 2 of a full dump saved on two disks (open disk 1 to see its voices)";
      std::vector<FoundVoice> voices;
      try {
        voices = VoicesOfDiskFile(image, f, secondImage ? &*secondImage : nullptr);
      } catch (const std::exception&) {
        if (f.part == disk::DumpPart::kFirstOfTwo)
          shown.unchangeable = "it holds disk 1 of a full dump saved on two disks, and no image of disk 2 is beside it "
                               "(NAME-2.img for NAME-1.img): its voices are shown with both";
        continue;
      }
      for (const FoundVoice& v : voices) {
        // The size is taken before the push, so the first voice gets 1. Each push here needs its
        // partner in records, or BanksOf would match splits to the wrong voices.
        shown.voices.push_back(BlockOf(v, static_cast<int>(shown.voices.size()) + 1, f.number));
        records.push_back(v.record);
        // The first dump met is the one whose banks are shown.
        if (v.dump && !dump) dump = v.dump;
      }
    }
  } else {
    // Whatever is no image comes here. There are no disk files to number, hence the file number 0.
    shown.source = ShownInstrument::Source::kFullDump;
    for (const FoundVoice& v : VoicesOfFile(path).voices) {
      shown.voices.push_back(BlockOf(v, static_cast<int>(shown.voices.size()) + 1, 0));
      records.push_back(v.record);
      if (v.dump && !dump) dump = v.dump;
    }
  }
  if (dump) shown.banks = BanksOf(*dump, shown.voices, records);
  return shown;
}

// For KIT-1.img this gives KIT-2.img of the same folder, provided that is a regular file and
// KIT-1.img holds the first part of a two-disk dump. Otherwise, a failing read included, it gives
// nothing, and the caller goes on with the one image.
std::optional<std::string> SecondDiskBeside(const std::string& image) {
  const fs::path p(image);
  const std::string stem = p.stem().string();
  // The size is tested first, since size() - 2 would wrap round for a shorter stem.
  if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, "-1") != 0) return std::nullopt;
  const fs::path beside = p.parent_path() / (stem.substr(0, stem.size() - 2) + "-2" + p.extension().string());
  std::error_code ec;
  if (!fs::is_regular_file(beside, ec)) return std::nullopt;
  try {
    const disk::Image first = disk::Image::Read(ReadFz1File(image).bytes);
    for (const disk::DiskFile& f : first.Files())
      if (f.part == disk::DumpPart::kFirstOfTwo) return beside.string();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Shows a backup folder or a file, and returns an empty string, or the reason when it cannot be
// read. A file is first extracted into a scratch folder, so both kinds end as a folder whose table
// ReadBankTable reads. The results are gathered in locals; draft_, instrument_ and bankExtract_
// change only once the table is in, so a failed read leaves the panel as it was.
std::string ShownBank::Show(const std::string& given) {
  std::string folder = given;
  std::string shownAs = given;
  std::error_code ec;
  std::unique_ptr<Extracted> fresh;
  ShownInstrument read;
  // Run passes the extracted folder back here after a restore from it. Without this test it would
  // be taken for an ordinary backup folder, and the tie to the file it came from would be lost.
  const bool reshown = bankExtract_ && given == bankExtract_->voices.string();
  if (reshown) {
    shownAs = bankExtract_->source;  // the extracted folder again, after a restore from it
  } else if (fs::is_regular_file(given, ec)) {
    std::unique_ptr<Extracted> extract;
    try {
      extract = std::make_unique<Extracted>(ScratchFolder("fz1-bank"), given);
    } catch (const std::exception& e) {
      face_.Status("The bank panel is as it was.", e.what());
      return e.what();
    }
    try {
      const std::optional<std::string> second = SecondDiskBeside(given);
      // Only the text on show names both disks; the extract keeps given alone as its source.
      if (second) shownAs = given + " and " + *second;
      read = InstrumentOfFile(given, second);
      // An empty disk (a new one) is shown with no voices: there is nothing to extract.
      if (read.voices.empty() && read.source == ShownInstrument::Source::kImage) fs::create_directories(extract->voices);
      else
        ExtractToFolder(
            given, extract->voices,
            [&](const std::string& line, bool failure) {
              // Progress lines are dropped; failures alone reach the status.
              if (failure) face_.Status(line);
            },
            second);
    } catch (const std::exception& e) {
      face_.Status("The bank panel is as it was.", "Cannot read the voices of " + given, e.what());
      return e.what();
    }
    // Held in fresh, not yet in bankExtract_, because reading the table below can still fail.
    fresh = std::move(extract);
    folder = fresh->voices.string();
  }
  BankTable table;
  try {
    table = ReadBankTable(folder);
  } catch (const std::exception& e) {
    face_.Status("The bank panel is as it was.", "Cannot read the backup in " + folder, e.what());
    return e.what();
  }
  // The folder shown again keeps its description, a fresh file brings the one just read, and a
  // plain backup folder gets a default one.
  ShownInstrument instrument = reshown ? instrument_ : fresh ? std::move(read) : ShownInstrument{};
  // The source shown until now (and its extracted folder) goes only once this one is read.
  if (!reshown) bankExtract_ = std::move(fresh);
  // given must not be read from here on: DropDraft passes bankExtract_->source, which the
  // assignment above may have destroyed.
  draft_.reset();
  instrument_ = std::move(instrument);
  // A plain backup folder has left bankExtract_ null by now, so only extracted files are shown
  // read-only.
  const bool readOnly = bankExtract_ != nullptr;
  std::vector<BankVoice> voices;
  for (const auto& [voice, row] : table) {
    BankVoice v{voice, row.file, row.name, row.rate, row.frames, {}, {}};
    // Makes text such as "1:0-999 3:2000-2999": loops in no use are left out, but the numbers
    // still count them.
    for (std::size_t i = 0; i < row.loops.size(); ++i) {
      const hostapp::Loop& l = row.loops[i];
      if (l.type == host::loop::kTypeEmpty) continue;
      v.loops += (v.loops.empty() ? "" : " ") + std::to_string(i + 1) + ":" + std::to_string(l.start) + "-" +
                 std::to_string(l.end);
    }
    v.state = row.state == BankRow::State::kOk ? "ok" : row.state == BankRow::State::kEmpty ? "empty" : "failed";
    voices.push_back(std::move(v));
  }
  face_.ShowBank(folder, shownAs, readOnly, voices);
  face_.ShowInstrument(instrument_);
  if (readOnly)
    face_.Status("The bank panel shows " + shownAs + " (" + std::to_string(table.size()) +
                 (table.size() == 1 ? " voice" : " voices") + ", read-only: its files are in " + folder +
                 " while it is shown).");
  else
    face_.Status("The bank panel shows " + folder + " (" + std::to_string(table.size()) + " voices in its " +
                 std::string(kBankTableName) + ").");
  return {};
}

// Takes a backup or a restore through to its end, then shows the path it worked on. Prepare can
// refuse the request; that returns early, before job->Run has made any transfer, so there are no
// waves to put back on that way out.
void ShownBank::Run(bool backup, const HostRequest& r, DriverSession& session, const PortOptions& ports,
                    const WaveSlots& slots, BankRunFace& face) {
  // An empty choice of voices is handed on as nullopt, not as an empty string.
  const std::optional<std::string> voices = r.what.empty() ? std::nullopt : std::optional<std::string>(r.what);
  // The run's transfers go through the host's slots: the waves they hold go back after it.
  const WaveSlots::Kept kept = slots.Keep();
  BankRunOutcome run;
  std::string what;
  const auto status = [this](const std::string& line) { face_.Status(line); };
  if (backup) {
    std::unique_ptr<Backup> job;
    try {
      job = Backup::Prepare(r.path, voices, false, ports, status);
    } catch (const JobError& e) {
      face_.Status("No backup was made: " + std::string(e.what()) + ".");
      return;
    }
    what = "backup of voices " + VoiceList(job->Voices()) + " into " + r.path;
    face_.Status("Backing up voices " + VoiceList(job->Voices()) + " into " + r.path + "...");
    run = job->Run(session, face);
  } else {
    std::unique_ptr<Restore> job;
    try {
      job = Restore::Prepare(r.path, voices);
    } catch (const JobError& e) {
      face_.Status("Nothing was restored: " + std::string(e.what()) + ".");
      return;
    }
    what = "restore from " + r.path;
    face_.Status("Restoring from " + r.path + (r.verify ? ", each voice verified..." : "..."));
    run = job->Run(session, face, r.verify);
  }
  WaveSlots::PutBack(kept);
  std::string line = std::string(run.stopped ? "Stopped: " : "") + what + ": " + std::to_string(run.done) +
                     (backup ? " received, " + std::to_string(run.empty) + " empty, " : " sent, ") +
                     std::to_string(run.failed) + " failed.";
  face_.ShowBankRun(1.0, line, false);
  face_.Status(line);
  Show(r.path);
}

// The gate for edits that need a disk image. It gives the image's path, or tells the reason itself
// and gives nothing, so that callers simply return. doing completes the sentence "Cannot ...", as
// in "Cannot relabel a disk: ...". The path is a copy, which callers still need after Show has
// replaced instrument_.
std::optional<std::string> ShownBank::ImageToChange(const std::string& doing) {
  if (draft_ || instrument_.source != ShownInstrument::Source::kImage) {
    face_.Status("Cannot " + doing + ": the bank panel shows no disk image (Image… or New image… in the panel).");
    return std::nullopt;
  }
  if (!instrument_.unchangeable.empty()) {
    face_.Status("Cannot " + doing + ": " + instrument_.path + " " + instrument_.unchangeable + ".");
    return std::nullopt;
  }
  return instrument_.path;
}

namespace {

// Lines a job tells while it changes a file: the failures and what waits.
struct Told {
  std::vector<std::string> lines;
  // The functions handed out here and by Waiting hold this object's address, so a Told must stay
  // where it is until the job has returned.
  DiskLines Lines() {
    return [this](const std::string& line, bool) { lines.push_back(line); };
  }
  ImageWaiting Waiting() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
  // Puts each collected line on a row of its own and the reason last: two lines and a reason make
  // three rows.
  std::string Detail(const std::string& why) const {
    std::string detail;
    for (const std::string& l : lines) detail += l + "\n";
    return detail + why;
  }
};

}  // namespace

// A format that fails returns before Show, so the panel stays on what it showed.
void ShownBank::NewImage(const std::string& path) {
  Told told;
  try {
    face_.Status(FormatImage(path, std::nullopt, false, told.Waiting()) + ".");
  } catch (const std::exception& e) {
    face_.Failure("No image was made.", "Cannot make " + path, told.Detail(e.what()));
    return;
  }
  Show(path);
}

// Puts the wave of one slot on the image shown, in three stages: save it to a scratch file,
// prepare that file, write it to the image. A failure at one of them is told and returns before
// Show. slot counts from 0, so 2 is told as "slot 3".
void ShownBank::PutSlot(int slot, const WaveSlots& slots) {
  const std::string which = "slot " + std::to_string(slot + 1);
  const std::optional<std::string> image = ImageToChange("put " + which + " on a disk");
  if (!image) return;
  std::optional<hostapp::Wave> wave = slots.WaveToSave(slot);
  if (!wave) {
    face_.Status("Cannot put " + which + " on " + *image + ": it is empty.");
    return;
  }
  Told told;
  std::ostringstream warnings;
  std::optional<Putting> putting;
  std::string why;
  try {
    // The wave as a save of it writes it, into a file of the host's own: an FZ-1 voice file
    // when it came with a voice block and is mono (the block kept), else a WAV.
    const ScratchFolder scratch("fz1-put");
    const bool asVoice = wave->parameterBlock && wave->channels == 1;
    // A missing or empty name gives "SLOT 3" for slot 2. *wave->name is reached only with a name
    // present, since a missing one has already taken the first branch.
    const std::string stem = Fz1VoiceName(wave->name.value_or("")).empty() ? "SLOT " + std::to_string(slot + 1)
                                                                           : Fz1VoiceName(*wave->name);
    const std::string file = (scratch.Path() / (stem + (asVoice ? ".fzv" : ".wav"))).string();
    SaveWaveFile(file, *wave);
    PutChoices choices;
    // Several channels are summed into one, and the closing status line tells of it.
    if (wave->channels > 1) choices.channel = hostapp::kSendSum;
    putting = PrepareToPut(file, choices, warnings);
    // The slot's name takes the place of the scratch path, which would mean nothing to the person.
    putting->file = which;
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!putting) {
    face_.Failure(which + " was not put on " + *image + ".", "Cannot put " + which + " on " + *image,
                  warnings.str() + why);
    return;
  }
  PutOutcome put;
  try {
    put = PutOnImage(*image, {*putting}, told.Waiting());
  } catch (const std::exception& e) {
    face_.Failure(*image + " is as it was.", "Cannot put " + which + " on " + *image, told.Detail(e.what()));
    return;
  }
  // PutOnImage can also return normally with nothing put. Its unwritten text is then told in
  // preference to the first refusal.
  if (put.put.empty()) {
    const std::string reason = !put.unwritten.empty() ? put.unwritten : put.refused.empty() ? "" : put.refused.front();
    face_.Failure(*image + " is as it was.", "Cannot put " + which + " on " + *image, told.Detail(reason));
    return;
  }
  Show(*image);
  std::string line = put.put.front().line;
  // The job's line becomes the start of a sentence, so its first letter is made a capital.
  line[0] = 'P';
  face_.Status(line + (wave->channels > 1 ? "; its two channels summed" : "") + ".");
}

// Deletes by disk file, not by voice: the set folds voices of the same file into one entry. With a
// dump in file 2, choosing two of its voices gives the single item "2", and the dump's other
// voices go with them.
void ShownBank::DeleteVoices(const std::vector<int>& voices) {
  const std::optional<std::string> image = ImageToChange("delete from a disk");
  if (!image) return;
  std::set<int> files;
  for (int v : voices)
    for (const ShownVoiceBlock& b : instrument_.voices)
      if (b.voice == v && b.file > 0) files.insert(b.file);
  if (files.empty()) {
    face_.Status("Nothing was deleted: no voice of " + *image + " is selected.");
    return;
  }
  std::vector<std::string> items;
  for (int f : files) items.push_back(std::to_string(f));
  Told told;
  std::vector<std::string> lines;
  try {
    lines = DeleteFromImage(*image, items, told.Waiting());
  } catch (const std::exception& e) {
    face_.Failure(*image + " is as it was.", "Cannot delete from " + *image, told.Detail(e.what()));
    return;
  }
  // Voice numbers are places in the list, so they have to be counted anew after a deletion.
  Show(*image);
  std::string said;
  for (const std::string& l : lines) said += (said.empty() ? "" : "; ") + l;
  said[0] = 'D';
  face_.Status(said + ".");
}

void ShownBank::Relabel(const std::string& label) {
  const std::optional<std::string> image = ImageToChange("relabel a disk");
  if (!image) return;
  Told told;
  std::string line;
  try {
    line = LabelImage(*image, label, told.Waiting());
  } catch (const std::exception& e) {
    face_.Failure(*image + " is as it was.", "Cannot relabel " + *image, told.Detail(e.what()));
    return;
  }
  Show(*image);
  face_.Status(line + ".");
}

// Takes a full dump as well as an image, which ImageToChange would refuse, so the tests are made
// here. The closing line is built from the changes the job returns, as "field before to after"; an
// empty list reads "nothing changed".
void ShownBank::SetVoiceFields(int voice, const std::vector<std::pair<std::string, std::string>>& values) {
  if (draft_ || (instrument_.source != ShownInstrument::Source::kImage &&
                 instrument_.source != ShownInstrument::Source::kFullDump)) {
    face_.Status("Cannot change a voice: the bank panel shows no disk image or full dump.");
    return;
  }
  if (!instrument_.unchangeable.empty()) {
    face_.Status("Cannot change a voice of " + instrument_.path + ": it " + instrument_.unchangeable + ".");
    return;
  }
  // A copy, because Show replaces instrument_ and the path is still needed after it.
  const std::string path = instrument_.path;
  Told told;
  std::vector<FieldChange> changed;
  try {
    // Qualified with the namespace, or the name would find this member function instead of the
    // job.
    changed = jobs::SetVoiceFields(path, voice, values, told.Lines());
  } catch (const std::exception& e) {
    face_.Failure(path + " is as it was.", "Cannot change voice " + std::to_string(voice) + " of " + path,
                  told.Detail(e.what()));
    return;
  }
  Show(path);
  std::string said;
  for (const FieldChange& c : changed) said += (said.empty() ? "" : ", ") + c.field + " " + c.before + " to " + c.after;
  face_.Status("Voice " + std::to_string(voice) + " of " + path + ": " + (said.empty() ? "nothing changed" : said) + ".");
}

// Empty slots are passed over, but the names keep the slot numbers: waves in the first and third
// slot become "slot 1" and "slot 3", and the draft is one of "the 2 slots".
void ShownBank::DraftFromSlots(const WaveSlots& slots) {
  std::vector<NamedWave> waves;
  for (int s = 0; s < kSlotCount; ++s)
    if (std::optional<hostapp::Wave> wave = slots.WaveToSave(s)) waves.push_back({"slot " + std::to_string(s + 1), *wave});
  if (waves.empty()) {
    face_.Status("Nothing to build: the four slots are empty.");
    return;
  }
  auto draft = std::make_unique<Draft>();
  Told told;
  try {
    draft->plan = PlanWaves(waves, KeyLayout::kAroundNotes, "SLOTS", told.Lines());
  } catch (const std::exception& e) {
    face_.Failure("No instrument was planned.", "Cannot plan an instrument of the slots", told.Detail(e.what()));
    return;
  }
  for (const std::string& line : told.lines) face_.Status(line);
  draft->from = waves.size() == 1 ? waves.front().name : "the " + Plural(waves.size(), "slot");
  // Only a finished plan takes the place of draft_; a throw above leaves an earlier draft as it
  // was.
  draft_ = std::move(draft);
  ShowDraft();
}

// Plans from one source instead of the slots' waves. Here too an earlier draft stays when planning
// fails.
void ShownBank::DraftFromSource(const std::string& source) {
  auto draft = std::make_unique<Draft>();
  Told told;
  try {
    InstrumentChoices choices;
    choices.from = {source};
    draft->plan = PlanInstrument(choices, told.Lines());
    draft->from = source;
  } catch (const std::exception& e) {
    face_.Failure("No instrument was planned.", "Cannot plan an instrument of " + source, told.Detail(e.what()));
    return;
  }
  for (std::string& line : told.lines) face_.Status(line);
  draft_ = std::move(draft);
  ShowDraft();
}

// Fills the panel from draft_, which must be set. instrument_ becomes a kDraft source, while
// bankExtract_ is left alone so that DropDraft can go back to it. SetDraftSplits passes false for
// said, because it tells a line of its own and needs only the redrawing.
void ShownBank::ShowDraft(bool said) {
  const InstrumentPlan& plan = draft_->plan;
  ShownInstrument shown;
  shown.source = ShownInstrument::Source::kDraft;
  shown.path = draft_->from;
  std::vector<BankVoice> list;
  for (std::size_t k = 0; k < plan.voices.size(); ++k) {
    const PlannedVoice& v = plan.voices[k];
    const int number = static_cast<int>(k) + 1;
    // A slot's wave by its name, a file by its own.
    const std::string name = v.wave ? v.wave->name.value_or(v.file) + " (" + v.file + ")" : fs::path(v.file).stem().string();
    shown.voices.push_back({number, name, 0, false, std::nullopt});
    list.push_back({number, "", name, v.rate, v.frames, "", "planned"});
  }
  for (const PlannedBank& b : plan.banks) {
    ShownKeyBank bank{b.name, {}};
    // A planned split holds a place in plan.voices counted from 0, while the list counts from 1: 0
    // is shown as voice 1.
    for (const disk::KeySplit& s : b.splits) bank.splits.push_back({s, s.voice + 1});
    shown.banks.push_back(std::move(bank));
  }
  instrument_ = shown;
  face_.ShowBank("", "a new instrument of " + draft_->from, true, list);
  face_.ShowInstrument(instrument_);
  if (!said) return;
  std::size_t splits = 0;
  for (const PlannedBank& b : plan.banks) splits += b.splits.size();
  face_.Status("Planned an instrument of " + draft_->from + ": " + Plural(plan.voices.size(), "voice") + ", " +
               Plural(splits, "key split") + "; drag the zones' edges on the keyboard, then Build…");
}

// Replaces the key splits of one bank of the draft, the bank counted from 0. Nothing is stored
// until the whole list has passed, and a refusal draws the draft again so that the panel returns
// to the stored splits. Without a draft, or with a bank out of range, the call does nothing.
void ShownBank::SetDraftSplits(int bank, std::vector<disk::KeySplit> splits) {
  if (!draft_ || bank < 0 || static_cast<std::size_t>(bank) >= draft_->plan.banks.size()) return;
  for (const disk::KeySplit& s : splits) {
    // The check is given the number of voices; the lookup by s.voice further down relies on it.
    const std::string problem = disk::SplitProblem(s, draft_->plan.voices.size());
    if (!problem.empty()) {
      face_.Status("The key splits are as they were: " + problem + ".");
      ShowDraft(false);
      return;
    }
  }
  if (splits.empty() || splits.size() > disk::bank_sector::kMaxKeySplits) {
    face_.Status("The key splits are as they were: a bank holds 1 to 64 key splits.");
    ShowDraft(false);
    return;
  }
  PlannedBank& planned = draft_->plan.banks[static_cast<std::size_t>(bank)];
  // Each split whose keys or voice changed; every split when some were cut or removed.
  const bool recounted = splits.size() != planned.splits.size();
  std::string moved;
  for (std::size_t k = 0; k < splits.size(); ++k) {
    // A reference, because a change of voice below also sets the root key in the list that is
    // stored.
    disk::KeySplit& s = splits[k];
    // recounted is tested first, so planned.splits[k] is read only when both lists have the same
    // length. With another count the splits cannot be paired by place, and each is told by its
    // keys alone.
    const bool keys = recounted || s.lowestKey != planned.splits[k].lowestKey || s.highestKey != planned.splits[k].highestKey;
    const bool voice = !recounted && s.voice != planned.splits[k].voice;
    const bool velocities = !recounted && (s.lowestVelocity != planned.splits[k].lowestVelocity ||
                                           s.highestVelocity != planned.splits[k].highestVelocity);
    // A split that differs only in another field, such as its root key, is stored below without
    // being told.
    if (!keys && !voice && !velocities) continue;
    std::string said = "split " + std::to_string(k + 1);
    if (keys)
      said += " keys " + editing::NoteName(s.lowestKey) + "-" + editing::NoteName(s.highestKey) + " (" +
              std::to_string(s.lowestKey) + "-" + std::to_string(s.highestKey) + ")";
    if (velocities)
      said += std::string(keys ? "," : "") + " velocities " + std::to_string(s.lowestVelocity) + "-" +
              std::to_string(s.highestVelocity);
    if (voice) {
      const std::size_t v = s.voice;
      const PlannedVoice& played = draft_->plan.voices[v];
      // A split given another voice plays it at the voice's own pitch: its root is that
      // voice's unity note.
      s.rootKey = played.unityNote;
      said += (keys || velocities ? ", " : " ") + std::string("plays voice ") + std::to_string(v + 1) + " \"" +
              (played.wave ? played.wave->name.value_or(played.file) : fs::path(played.file).stem().string()) +
              "\" (root " + editing::NoteName(s.rootKey) + ")";
    }
    moved += (moved.empty() ? "" : ", ") + said;
  }
  // Must come before the assignment below, which overwrites the old count. Three splits in place
  // of two begin "3 key splits (2 before): ".
  if (recounted) moved = std::to_string(splits.size()) + " key splits (" + std::to_string(planned.splits.size()) + " before): " + moved;
  planned.splits = splits;
  ShowDraft(false);
  face_.Status("Bank " + std::to_string(bank + 1) + " \"" + planned.name + "\": " + (moved.empty() ? "as it was" : moved) +
               ".");
}

// Writes the draft to files and then shows the first of them. A failed build keeps the draft, so
// it can be tried again with another name or fit.
void ShownBank::BuildDraft(const std::string& out, DiskFit fit) {
  if (!draft_) {
    face_.Status("Nothing to build: plan an instrument first (Build… in the bank panel).");
    return;
  }
  InstrumentChoices choices;
  choices.out = out;
  choices.replace = true;  // the chooser asked before a file of the name was replaced
  // A fit that is neither of these two leaves both flags false.
  choices.fit = fit == DiskFit::kFit;
  choices.twoDisks = fit == DiskFit::kTwoDisks;
  Told told;
  BuiltInstrument built;
  try {
    built = BuildInstrument(draft_->plan, choices, told.Lines());
  } catch (const std::exception& e) {
    face_.Failure("No instrument was built.", "Cannot build " + out, told.Detail(e.what()));
    return;
  }
  for (const std::string& line : told.lines) face_.Status(line);
  for (const RateChange& r : built.fitted)
    face_.Status("Fitted voice " + std::to_string(r.voice) + " \"" + EscapedCell(r.name) + "\": " + std::to_string(r.from) +
                 " Hz to " + std::to_string(r.to) + " Hz.");
  // Let go before Show, which would return without clearing it if the new file could not be read.
  draft_.reset();
  // Of two disks the first is passed, and Show itself looks for the second beside it.
  Show(built.written.front());
  std::string where;
  for (const std::string& w : built.written) where += (where.empty() ? "" : " and ") + w;
  face_.Status("Built " + where + ": " + Plural(static_cast<std::size_t>(built.voices), "voice") + ", " +
               Plural(static_cast<std::size_t>(built.banks), "bank") + ", " +
               Plural(static_cast<std::size_t>(built.splits), "key split") +
               (built.failed > 0 ? "; " + std::to_string(built.failed) + " left out (said above)" : "") + ".");
}

// Lets the plan go and returns to the extracted file, if one is still held, by reading its source
// afresh. With none held, the panel and instrument_ are cleared.
void ShownBank::DropDraft() {
  if (!draft_) return;
  draft_.reset();
  face_.Status("The planned instrument was let go.");
  // What the panel showed before it, again.
  if (bankExtract_) {
    Show(bankExtract_->source);
    return;
  }
  instrument_ = {};
  face_.ShowBank("", "", false, {});
  face_.ShowInstrument(instrument_);
}

}  // namespace jobs
