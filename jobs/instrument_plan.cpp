/*
 * Turns sources of sound (a folder of waves, a backup folder, an SFZ file, waves in memory) into
 * an InstrumentPlan: a list of voices, and banks whose key splits name voices by their index in
 * that list. PlanSource picks the planner by what the path is. The folder planners take a file's
 * facts from Facts and lay notes over keys with SplitsAroundNotes or ChromaticSplits, while
 * SfzPlanner takes keys from the regions. Joined then puts several plans together and shifts the
 * indexes. Sound files that cannot be read are told on `lines`, counted in `failed` and skipped; a
 * source that leaves no voice throws JobError.
 */
#include "jobs/instrument_plan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "fz1_files/sfz.h"
#include "editing/note_name.h"
#include "host/records.h"
#include "wave/escaped_text.h"
#include "jobs/wave_file.h"
#include "jobs/bank_table.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 128;
// A MIDI note-on of velocity 0 means note off, so the velocities a split can answer to start at 1.
constexpr int kLowestVelocity = 1;
constexpr int kHighestVelocity = 127;
// The filter offset's scale: fully open at and above kOpenHz, closed at kClosedHz.
constexpr double kOpenHz = 18000.0;
constexpr double kClosedHz = 20.0;
constexpr double kMostResonanceDb = 40.0;
constexpr int kSemitone = 256;  // a pitch offset's units

std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

std::string Lower(std::string text) {
  // The character goes in as unsigned char because std::tolower is undefined for negative values,
  // which bytes above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Goes by the extension alone, in any case; whether the content can be read shows later, in Facts.
bool IsSoundFile(const fs::path& p) {
  static const std::set<std::string> kinds = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".fzv"};
  return kinds.count(Lower(p.extension().string())) > 0;
}

// Names in order, numbers in them counted as numbers: "kick 2" before "kick 10".
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Where both names have digits, the whole runs are compared at once, without converting them,
    // so a number of any length works.
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      const std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // With leading zeros gone, the number with more digits is the larger: "2" comes before "10".
      // A run of zeros alone finds no other digit, and the min with its size turns that into an
      // empty text. "007" and "7" count as equal here and the comparison goes on behind them.
      const std::string xs = x.substr(std::min(x.find_first_not_of('0'), x.size()));
      const std::string ys = y.substr(std::min(y.find_first_not_of('0'), y.size()));
      if (xs.size() != ys.size()) return xs.size() < ys.size();
      if (xs != ys) return xs < ys;
      i = ie;
      j = je;
      continue;
    }
    const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y;
    ++i;
    ++j;
  }
  // A name that is the start of the other comes first. Names equal up to case or leading zeros
  // fall back to a plain comparison, so two different names do not tie and the sorted order is
  // fixed.
  return a.size() - i < b.size() - j || (a.size() - i == b.size() - j && a < b);
}

// The facts of a sound file for a plan (its samples are read again when it is built).
std::optional<PlannedVoice> Facts(const fs::path& file, const DiskLines& lines, InstrumentPlan& plan) {
  try {
    const hostapp::WaveFileContents c = ReadWaveFile(file.string());
    PlannedVoice v;
    v.file = file.string();
    v.shown = EscapedCell(file.filename().string());
    v.rate = c.wave.samplesPerSec;
    v.frames = c.wave.Frames();
    v.channels = c.wave.channels;
    // A wave without a sampler chunk gets Sampler's default note here, so this field does not show
    // whether the file named a note; HasUnityNote does.
    v.unityNote = static_cast<std::uint8_t>(std::min<std::uint32_t>(c.wave.sampler.value_or(hostapp::Sampler{}).unityNote, 127));
    return v;
  } catch (const std::exception& e) {
    // One bad file does not stop the plan: it is told, counted, and the caller goes on with the
    // next.
    lines("fz1: " + std::string(e.what()) + "; left out", true);
    ++plan.failed;
    return std::nullopt;
  }
}

// Whether the file's wave has a sampler chunk (a unity note of its own).
bool HasUnityNote(const fs::path& file) {
  // Loads the file once more to look for the chunk. A file that fails to load counts as having no
  // note.
  try {
    return LoadWaveFile(file.string()).sampler.has_value();
  } catch (const std::exception&) {
    return false;
  }
}

// Gives splits whose voice is the index in `notes`, so the notes must stand in the order of the
// plan's voices. The chromatic layout uses their count alone.
std::vector<disk::KeySplit> LaidOut(const std::vector<int>& notes, KeyLayout layout) {
  return layout == KeyLayout::kChromatic ? ChromaticSplits(notes.size()) : SplitsAroundNotes(notes);
}

// Lays the plan's voices over the keys by their notes (none: the wave says none), as the
// header says; `what` names the waves' source in what is told.
void LayOver(InstrumentPlan& plan, const std::vector<std::optional<int>>& notes, KeyLayout layout,
             const std::string& bankName, const std::string& what, const DiskLines& lines) {
  std::vector<std::string> without;
  // `notes` and the plan's voices run in parallel: entry k of one belongs to entry k of the other.
  for (std::size_t k = 0; k < notes.size(); ++k)
    if (!notes[k]) without.push_back(plan.voices[k].shown);
  // When no wave names a note there is nothing to lay around, and one key each is a usable
  // fallback. When some do and some do not, the mix is refused below rather than guessed.
  if (layout == KeyLayout::kAroundNotes && without.size() == notes.size()) {
    layout = KeyLayout::kChromatic;
    lines("no wave of " + what + " says its unity note (in its name or its sampler chunk): each takes one key of its "
          "own from C2 up, as --keys chromatic lays them",
          false);
  }
  if (layout == KeyLayout::kAroundNotes && !without.empty()) {
    std::string named;
    for (std::size_t k = 0; k < without.size() && k < 3; ++k) named += (k ? ", " : "") + without[k];
    if (without.size() > 3) named += ", ...";
    throw JobError(JobError::Kind::kUnusable, "cannot lay " + what + " over the keys: " + std::to_string(without.size()) + " of " +
                             Plural(notes.size(), "sound file") + (without.size() == 1 ? " says" : " say") +
                             " no unity note (" + named +
                             "); name the note in the file's name (\"Piano C4.wav\"), give it a sampler chunk, or "
                             "give --keys chromatic for one key each from C2 up");
  }
  // ChromaticSplits stops at the last key, so voices past it would get no split; they are refused
  // before that.
  if (layout == KeyLayout::kChromatic && plan.voices.size() > static_cast<std::size_t>(kKeys - kChromaticFirstKey))
    throw JobError(JobError::Kind::kUnusable, "cannot lay " + what + " over the keys: " + Plural(plan.voices.size(), "sound file") +
                             ", one key each from C2 up, go past G9");
  std::vector<int> given;
  // The 60 is a filler for the chromatic layout, which does not read the values. Around notes, the
  // checks above have made sure that there is a note for each wave.
  for (const auto& n : notes) given.push_back(n.value_or(60));
  // In the chromatic layout the unity note is the very key ChromaticSplits gives voice k, so the
  // wave sounds at its own pitch there.
  for (std::size_t k = 0; k < plan.voices.size(); ++k)
    plan.voices[k].unityNote =
        static_cast<std::uint8_t>(layout == KeyLayout::kChromatic ? kChromaticFirstKey + static_cast<int>(k) : given[k]);
  std::set<int> distinct(given.begin(), given.end());
  if (layout == KeyLayout::kAroundNotes && distinct.size() < given.size())
    lines("sound files that share a unity note share its keys and split the velocities between them", false);
  plan.banks.push_back({bankName, LaidOut(given, layout)});
}

// Reads the folder itself, not the folders inside it, and makes one bank of it.
InstrumentPlan PlanWaveFolder(const fs::path& dir, KeyLayout layout, const std::string& bankName, const DiskLines& lines) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (IsSoundFile(e.path()) && e.is_regular_file(ec)) files.push_back(e.path());
  if (ec) throw JobError(JobError::Kind::kUnusable, "cannot read the folder " + dir.string() + ": " + ec.message());
  if (files.empty())
    throw JobError(JobError::Kind::kUnusable, "cannot build from " + dir.string() + ": it holds no WAV, AIFF, FLAC or FZ-1 voice file "
                             "(and no bank.tsv)");
  // A directory is listed in no set order; sorting makes the voice numbers and the chromatic keys
  // the same from run to run.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return NaturalLess(a.filename().string(), b.filename().string()); });
  InstrumentPlan plan;
  std::vector<std::optional<int>> notes;
  for (const fs::path& f : files) {
    std::optional<PlannedVoice> v = Facts(f, lines, plan);
    // A file that cannot be read is skipped before either list grows, which keeps notes and voices
    // in step.
    if (!v) continue;
    // A note in the file's name wins over the sampler chunk: "Piano C4.wav" is laid at 60 even if
    // its chunk says 57.
    std::optional<int> note = NoteInName(f.stem().string());
    if (!note && HasUnityNote(f)) note = v->unityNote;
    notes.push_back(note);
    plan.voices.push_back(std::move(*v));
  }
  if (plan.voices.empty()) throw JobError(JobError::Kind::kUnusable, "cannot build from " + dir.string() + ": none of its sound files can be read");
  LayOver(plan, notes, layout, bankName, dir.string(), lines);
  return plan;
}

// Takes the voices from the folder's bank.tsv, then the splits from the first of these that
// applies: the banks table, the key zones of bank.tsv, or a layout by the voices' notes. A
// chromatic layout passes over both tables.
InstrumentPlan PlanBackupFolder(const fs::path& dir, KeyLayout layout, const std::string& bankName, const DiskLines& lines) {
  const BankTable table = ReadBankTable(dir);
  InstrumentPlan plan;
  PlannedBank bank{bankName, {}};
  bool zoned = false;
  std::vector<int> notes;
  std::vector<int> numbers;  // by planned voice: its number in the folder
  for (const auto& [number, row] : table) {
    // Rows in another state are skipped without a message and without counting as failed.
    if (row.state != BankRow::State::kOk) continue;
    std::optional<PlannedVoice> v = Facts(dir / row.file, lines, plan);
    if (!v) continue;
    v->shown = "voice " + std::to_string(number) + " \"" + EscapedCell(row.name) + "\" (" + EscapedCell(row.file) + ")";
    v->voiceName = row.name;
    v->backedUpMarks = row.marks;
    // The table's note replaces the one Facts took from the file, and becomes the root key of the
    // voice's zones and its note in a layout.
    v->unityNote = static_cast<std::uint8_t>(std::min<std::uint32_t>(row.note, 127));
    // Taken before the voice is added, so it is the index the voice is about to get.
    const auto voice = static_cast<std::uint16_t>(plan.voices.size());
    for (const KeyZone& z : row.zones) {
      zoned = true;
      // A zone holds keys and velocities; the split is filled up with all outputs and full level.
      bank.splits.push_back({z.lowestKey, z.highestKey, z.lowestVelocity, z.highestVelocity, v->unityNote, 0,
                             disk::kAllOutputs, disk::kMaxLevel, voice});
    }
    notes.push_back(v->unityNote);
    numbers.push_back(number);
    plan.voices.push_back(std::move(*v));
  }
  if (plan.voices.empty())
    throw JobError(JobError::Kind::kUnusable, "cannot build from " + dir.string() + ": its " + std::string(kBankTableName) +
                             " lists no voice that can be read");
  // The dump's own banks, when the folder holds them (fz1 disk extract of a full dump).
  if (layout != KeyLayout::kChromatic)
    if (std::optional<std::vector<FolderBank>> banks = ReadBanksTable(dir)) {
      std::size_t lacking = 0;
      for (const FolderBank& b : *banks) {
        PlannedBank planned{b.name, {}};
        for (disk::KeySplit split : b.splits) {
          // The banks table names voices by their number in the folder, the plan by index. With
          // voices 1 and 3 read, `numbers` is {1, 3}: a split of voice 3 gets index 1, and a split
          // of voice 2 is counted as lacking.
          const auto at = std::find(numbers.begin(), numbers.end(), split.voice);
          if (split.voice == 0 || at == numbers.end()) {
            ++lacking;
            continue;
          }
          split.voice = static_cast<std::uint16_t>(at - numbers.begin());
          planned.splits.push_back(split);
        }
        // A bank is kept even when all its splits were dropped, so the banks after it keep their
        // places.
        plan.banks.push_back(std::move(planned));
      }
      if (lacking > 0)
        lines(Plural(lacking, "key split") + " of " + (dir / kBanksTableName).string() + " " +
                  (lacking == 1 ? "plays a voice" : "play voices") + " that the folder does not hold whole; left out",
              false);
      // The banks table replaces what was gathered from the zones: `bank` is dropped here, and the
      // given bank name with it.
      return plan;
    }
  // One zone on any voice is enough for the zones to be used as they stand; voices without one are
  // then kept but not played.
  if (!zoned || layout == KeyLayout::kChromatic) {
    if (layout == KeyLayout::kChromatic)
      for (std::size_t k = 0; k < plan.voices.size(); ++k)
        plan.voices[k].unityNote = static_cast<std::uint8_t>(kChromaticFirstKey + k);
    bank.splits = LaidOut(notes, layout);
  } else {
    std::size_t unplayed = 0;
    // Looks for each voice's index among all the splits, since one voice may have several or none.
    for (std::size_t k = 0; k < plan.voices.size(); ++k)
      unplayed += std::none_of(bank.splits.begin(), bank.splits.end(), [&](const disk::KeySplit& s) { return s.voice == k; });
    if (unplayed > 0)
      lines(Plural(unplayed, "voice") + " of " + dir.string() + " that no key split plays (bank.tsv gives none) " +
                (unplayed == 1 ? "is" : "are") + " kept in the dump",
            false);
  }
  plan.banks.push_back(std::move(bank));
  return plan;
}

// A number of an opcode: whole or with a fraction, as SFZ writes them.
std::optional<double> Number(const std::string& text) {
  // The whole text has to be a number: "12dB" and an empty text give none. std::from_chars reads a
  // '.' as the decimal point whatever the locale.
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What a sound file holds of loops, for the regions that play it.
struct WaveLoops {
  // Loop number k is loops[k - 1]; the marks hold such numbers, with 0 for no loop.
  std::vector<hostapp::Loop> loops;
  std::optional<hostapp::LoopMarks> marks;
  bool hasNote = false;
};

std::string Shortest(double v) {
  // std::to_string writes six decimals, so the point keeps the zeros of a whole number from being
  // cut: 1000000.000000 becomes 1000000, and 0.500000 becomes 0.5.
  std::string text = std::to_string(v);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The file of a path whose last part differs in case only (an SFZ written on a disk that
// ignores case); the path as it is when there is none.
fs::path CaseOf(const fs::path& path) {
  // Just the last part of the path is matched; the folders before it must be spelled as they are
  // on the disk. If the folder cannot be opened the loop does not run, the path comes back
  // unchanged, and reading it later tells the failure.
  std::error_code ec;
  const std::string want = Lower(path.filename().string());
  for (const fs::directory_entry& e : fs::directory_iterator(path.parent_path(), ec))
    if (Lower(e.path().filename().string()) == want) return e.path();
  return path;
}

// Plans one SFZ file. Region runs for the regions in file order and either adds a split, with a
// voice where none matches, or leaves the region out and says why. What concerns the file as a
// whole is gathered meanwhile and told once by Plan. An object serves for one call of Plan, which
// moves the plan out.
class SfzPlanner {
 public:
  SfzPlanner(const fs::path& file, bool bankPerGroup, std::string bankName, const DiskLines& lines)
      : file_(file), bankPerGroup_(bankPerGroup), bankName_(std::move(bankName)), lines_(lines) {}

  InstrumentPlan Plan() {
    disk::SfzFile sfz;
    try {
      sfz = disk::ParseSfz(disk::ReadSfzText(file_), file_, disk::ReadSfzText);
    } catch (const disk::SfzError& e) {
      throw JobError(JobError::Kind::kUnusable, std::string("cannot build from ") + e.what());
    }
    if (sfz.regions.empty()) throw JobError(JobError::Kind::kUnusable, "cannot build from " + file_.string() + ": it holds no <region>");
    for (const disk::SfzRegion& r : sfz.regions) Region(r, sfz);
    // The names come from a set, so an opcode used in a hundred regions is named once; what the
    // parser ignored follows behind.
    std::vector<std::string> unused(unknown_.begin(), unknown_.end());
    unused.insert(unused.end(), sfz.ignored.begin(), sfz.ignored.end());
    if (!unused.empty()) {
      std::string named;
      for (const std::string& u : unused) named += (named.empty() ? "" : ", ") + u;
      lines_("fz1: warning: " + Name() + ": opcodes that fz1 maps to nothing of the FZ-1's, left out: " + named, true);
    }
    if (loud_) lines_("fz1: warning: " + Name() + ": a volume above 0 dB plays at the FZ-1's full level, 127", true);
    // Checked after the warnings, so that the reasons have been told before the error.
    if (plan_.voices.empty()) throw JobError(JobError::Kind::kUnusable, "cannot build from " + file_.string() + ": none of its regions can be played");
    // The map is ordered by group number, and so are the banks.
    for (auto& [group, bank] : banks_) plan_.banks.push_back(std::move(bank));
    return std::move(plan_);
  }

 private:
  std::string Name() const { return file_.filename().string(); }

  // Counts one failure a region, so a caller must return right after it or the region would be
  // counted twice.
  void LeaveOut(const disk::SfzRegion& r, const std::string& why) {
    lines_("fz1: " + Name() + " line " + std::to_string(r.line) + ": the region " + why + "; left out", true);
    ++plan_.failed;
  }

  // The key of an opcode (a number or a name); `bad` when it is none.
  std::optional<int> Key(const disk::SfzRegion& r, const char* name, bool& bad) {
    // An absent opcode gives nothing and leaves `bad` alone. Once `bad` is set, later calls return
    // at once, so a region with several wrong opcodes is told and counted for the first of them.
    const std::optional<std::string> text = r.Value(name);
    if (!text || bad) return std::nullopt;
    const std::optional<int> key = editing::ParseNote(*text);
    if (!key) {
      LeaveOut(r, std::string(name) + "=" + *text + " is no key (0 to 127, or a name such as C4)");
      bad = true;
    }
    return key;
  }

  // The number of an opcode within its limits; `bad` when it is none.
  std::optional<double> Value(const disk::SfzRegion& r, std::initializer_list<const char*> names, double least, double most,
                              bool& bad) {
    // Searches from the region's last opcode backwards, so the last one written wins.
    std::optional<std::string> text;
    std::string name;
    for (auto op = r.opcodes.rbegin(); op != r.opcodes.rend() && !text; ++op)
      for (const char* n : names)
        if (op->name == n) {
          text = op->value;
          name = n;
        }
    if (!text || bad) return std::nullopt;
    const std::optional<double> v = Number(*text);
    // Both limits are allowed values.
    if (!v || *v < least || *v > most) {
      LeaveOut(r, name + "=" + *text + " is no number from " + Shortest(least) + " to " + Shortest(most));
      bad = true;
      return std::nullopt;
    }
    return v;
  }

  // What the file at `sample` holds, read once for all the regions that play it.
  bool Read(const fs::path& sample, const disk::SfzRegion& r) {
    // The path is the key of `facts_`, `waves_` and `unreadable_` alike, and Region looks up by
    // the same string.
    const std::string key = sample.string();
    if (facts_.count(key)) return true;
    // Facts told the failure when the file was first tried; further regions that play it add to
    // the count without a message.
    if (unreadable_.count(key)) {
      ++plan_.failed;
      return false;
    }
    std::optional<PlannedVoice> read = Facts(sample, lines_, plan_);
    if (!read) {
      unreadable_.insert(key);
      return false;
    }
    read->shown = EscapedCell(r.samplePath);
    facts_[key] = *read;
    // If this second reading fails, `waves_` gets no entry here, and Region's lookup makes an
    // empty one: no loops, no marks, no note.
    try {
      const hostapp::Wave w = LoadWaveFile(key);
      waves_[key] = {w.loops, w.marks, w.sampler.has_value()};
    } catch (const std::exception&) {
    }
    return true;
  }

  void Region(const disk::SfzRegion& r, const disk::SfzFile& sfz) {
    static const std::set<std::string> kMapped = {
        "sample", "lokey", "hikey", "key", "pitch_keycenter", "lovel", "hivel", "transpose", "tune", "loop_mode",
        "loopmode", "loop_start", "loopstart", "loop_end", "loopend", "mutegroup", "cutoff", "resonance", "volume",
        "lochan", "hichan", "group_label"};
    // Done before any check, so opcodes of regions that are left out are named too.
    for (const disk::SfzOpcode& op : r.opcodes)
      if (!kMapped.count(op.name)) unknown_.insert(op.name);
    if (r.samplePath.empty()) return LeaveOut(r, "has no sample");
    // Sample paths count from the SFZ file's own folder. Another spelling of the name is tried
    // when the exact one does not exist.
    fs::path sample = file_.parent_path() / r.samplePath;
    std::error_code ec;
    if (!fs::exists(sample, ec)) sample = CaseOf(sample);
    if (!Read(sample, r)) return;
    // A copy, because the region's tuning, filter and loops go into it while other regions start
    // from the file's plain facts.
    PlannedVoice v = facts_[sample.string()];
    const WaveLoops& own = waves_[sample.string()];

    bool bad = false;
    const std::optional<int> keyAll = Key(r, "key", bad);
    const std::optional<int> low = Key(r, "lokey", bad), high = Key(r, "hikey", bad);
    std::optional<int> center;
    // The value "sample" asks for the file's own note, or 60 when it has no sampler chunk. It has
    // to be caught first, since Key would refuse the word as no key.
    if (const std::optional<std::string> c = r.Value("pitch_keycenter"); c && Lower(*c) == "sample")
      center = own.hasNote ? v.unityNote : 60;
    else
      center = Key(r, "pitch_keycenter", bad);
    const auto lovel = Value(r, {"lovel"}, 0, 127, bad), hivel = Value(r, {"hivel"}, 0, 127, bad);
    const auto transpose = Value(r, {"transpose"}, -127, 127, bad), tune = Value(r, {"tune"}, -9600, 9600, bad);
    const auto cutoff = Value(r, {"cutoff"}, 0, 1e6, bad), resonance = Value(r, {"resonance"}, 0, 1e3, bad);
    const auto volume = Value(r, {"volume"}, -144, 48, bad);
    const auto lochan = Value(r, {"lochan"}, 1, 16, bad), hichan = Value(r, {"hichan"}, 1, 16, bad);
    const auto mutegroup = Value(r, {"mutegroup"}, 0, 1e9, bad);
    // The opcodes are all read before this test, and neither voice nor split has been added yet,
    // so a refused region leaves nothing behind in the plan.
    if (bad) return;

    disk::KeySplit split;
    // lokey and hikey go before key, and key before the full range: key=60 with hikey=64 plays 60
    // to 64, while no key opcode at all plays 0 to 127.
    split.lowestKey = static_cast<std::uint8_t>(low.value_or(keyAll.value_or(0)));
    split.highestKey = static_cast<std::uint8_t>(high.value_or(keyAll.value_or(127)));
    if (split.lowestKey > split.highestKey)
      return LeaveOut(r, "plays no key (lokey " + std::to_string(split.lowestKey) + " is above hikey " +
                             std::to_string(split.highestKey) + ")");
    split.lowestVelocity = static_cast<std::uint8_t>(lovel.value_or(kLowestVelocity));
    split.highestVelocity = static_cast<std::uint8_t>(hivel.value_or(kHighestVelocity));
    if (split.lowestVelocity > split.highestVelocity) return LeaveOut(r, "plays at no velocity (lovel is above hivel)");
    // The root falls back to key and then to 60, the SFZ default.
    v.unityNote = static_cast<std::uint8_t>(center.value_or(keyAll.value_or(60)));
    split.rootKey = v.unityNote;
    // Both opcodes add up in 256ths of a semitone: transpose=1 with tune=-25 gives 256 - 64 = 192.
    // The offset is set when either is present, even if the sum is 0. Transpose 127 with tune 9600
    // would come to 57088, so the sum is clamped to 16 bits.
    const long pitch = std::lround(transpose.value_or(0) * kSemitone + tune.value_or(0) * kSemitone / 100.0);
    if (transpose || tune) v.pitchOffset = static_cast<std::int16_t>(std::clamp<long>(pitch, -32768, 32767));
    // The scale is logarithmic: 18000 Hz and above gives 0, 1800 Hz gives 86, 20 Hz gives 255.
    // Raising the cutoff to 20 first also keeps a cutoff of 0 out of the division.
    if (cutoff)
      v.filter = static_cast<std::uint8_t>(std::clamp<long>(
          std::lround(255.0 * std::log(kOpenHz / std::max(*cutoff, kClosedHz)) / std::log(kOpenHz / kClosedHz)), 0, 255));
    // Linear in decibels: 10 dB gives 64, and 40 dB or more gives 255.
    if (resonance)
      v.resonance = static_cast<std::uint8_t>(std::clamp<long>(std::lround(*resonance / kMostResonanceDb * 255), 0, 255));
    // Decibels become a linear level: 0 dB is 127 and -6 dB is 64. Anything above 0 is clamped to
    // 127 and noted for the one warning at the end.
    if (volume) {
      split.level = static_cast<std::uint8_t>(std::clamp<long>(std::lround(127.0 * std::pow(10.0, *volume / 20)), 0, 127));
      loud_ = loud_ || *volume > 0;
    }
    if (lochan) {
      // SFZ counts channels from 1, the split from 0: lochan=10 is stored as 9.
      split.channel = static_cast<std::uint8_t>(*lochan - 1);
      if (hichan && *hichan != *lochan)
        lines_("fz1: warning: " + Name() + " line " + std::to_string(r.line) +
                   ": a key split plays on one MIDI channel: lochan " + Shortest(*lochan),
               true);
    }
    // Groups 1 to 8 pick one output bit each, and higher ones wrap around: 3 gives bit 2, 9 gives
    // bit 0 again. Group 0 leaves the split's outputs as they were.
    if (mutegroup && *mutegroup >= 1)
      split.outputs = static_cast<std::uint8_t>(1u << ((static_cast<long>(*mutegroup) - 1) % 8));
    // Must come before the search for an equal voice, since loops and marks are part of what is
    // compared.
    if (!Loops(r, v, own)) return;

    // Regions with equal voices share one, so its samples are needed once. Level, channel and
    // outputs belong to the split: two regions that differ in volume share a voice, two that
    // differ in tune do not.
    std::size_t voice = 0;
    while (voice < plan_.voices.size() && !plan_.voices[voice].SameVoiceAs(v)) ++voice;
    if (voice == plan_.voices.size()) plan_.voices.push_back(v);
    split.voice = static_cast<std::uint16_t>(voice);
    const int bank = bankPerGroup_ ? r.group : 0;
    // A bank comes into being with its first accepted region, so a group with none gives no bank.
    if (!banks_.count(bank)) {
      std::string name = bankName_;
      if (bankPerGroup_) {
        // With a bank for each group, the group's label names it; without a label it is the given
        // name and the group's number, as in "Piano 2", or the bare name for group 0.
        const auto g = std::find_if(sfz.groups.begin(), sfz.groups.end(), [&](const disk::SfzGroup& x) { return x.number == bank; });
        name = g != sfz.groups.end() && !g->label.empty() ? g->label : bankName_ + (bank > 0 ? " " + std::to_string(bank) : "");
      }
      banks_[bank] = {name, {}};
    }
    banks_[bank].splits.push_back(split);
  }

  // The loops and marks the region gives its voice (the header says how); false when the
  // region is left out.
  bool Loops(const disk::SfzRegion& r, PlannedVoice& v, const WaveLoops& own) {
    const std::optional<std::string> mode = Either(r, "loop_mode", "loopmode");
    const std::optional<std::string> start = Either(r, "loop_start", "loopstart"), end = Either(r, "loop_end", "loopend");
    // With no loop opcode, the voice's loops and marks stay as Facts left them.
    if (!mode && !start && !end) return true;
    if (mode == "no_loop" || mode == "one_shot") {
      // Set to empty rather than left unset: this states that the voice has no loop, even where
      // its file has some.
      v.loops = std::vector<hostapp::Loop>{};
      v.marks = hostapp::LoopMarks{};
      return true;
    }
    if (mode && mode != "loop_sustain" && mode != "loop_continuous") {
      LeaveOut(r, "loop_mode=" + *mode + " is none of no_loop, one_shot, loop_sustain, loop_continuous");
      return false;
    }
    // True when k, counted from 1, names a loop that exists and is not of the empty type. It also
    // guards the indexing below, as a file's mark may be 0 or beyond its loops.
    const auto inUse = [&](std::uint16_t k) {
      return k >= 1 && k <= own.loops.size() && own.loops[k - 1u].type != host::loop::kTypeEmpty;
    };
    // The file's loop that supplies what the region does not give: the one marked sustain, else
    // the one marked release, else the first in use, else 0 for none.
    std::uint16_t base = 0;
    const hostapp::LoopMarks marks = own.marks.value_or(hostapp::LoopMarks{});
    for (std::uint16_t k : {marks.sustain, marks.release})
      if (!base && inUse(k)) base = k;
    for (std::uint16_t k = 1; !base && k <= own.loops.size(); ++k)
      if (inUse(k)) base = k;
    std::optional<double> from = start ? Number(*start) : std::nullopt, to = end ? Number(*end) : std::nullopt;
    if ((start && !from) || (end && !to)) {
      LeaveOut(r, "loop_start or loop_end is no number of frames");
      return false;
    }
    // Without a loop in the file, both ends are needed to make one. The region still plays, so
    // this is a warning and not counted as failed.
    if (!base && !(from && to)) {
      lines_("fz1: warning: " + Name() + " line " + std::to_string(r.line) + ": " + v.shown +
                 " has no loop for its loop_mode; it plays without",
             true);
      v.loops = std::vector<hostapp::Loop>{};
      v.marks = hostapp::LoopMarks{};
      return true;
    }
    hostapp::Loop loop = base ? own.loops[base - 1u] : hostapp::Loop{};
    // One end alone changes just that end: a loop of 1000 to 5000 with loop_end=4000 becomes 1000
    // to 4000.
    if (from) loop.start = static_cast<std::uint32_t>(*from);
    if (to) loop.end = static_cast<std::uint32_t>(*to);
    // The end is the loop's last frame, counted from 0: a wave of 1000 frames allows an end of up
    // to 999.
    if (loop.start > loop.end || loop.end >= v.frames) {
      LeaveOut(r, "loop " + std::to_string(loop.start) + "-" + std::to_string(loop.end) + " does not lie within its " +
                      std::to_string(v.frames) + " frames");
      return false;
    }
    // If the file already has a loop with these ends, its whole list and marks are kept and just a
    // mark moves. Otherwise one forward loop replaces the list, and the old marks go, since their
    // numbers would point into a list that is gone.
    std::uint16_t k = 0;
    for (std::uint16_t i = 1; !k && i <= own.loops.size(); ++i)
      if (inUse(i) && own.loops[i - 1u].start == loop.start && own.loops[i - 1u].end == loop.end) k = i;
    hostapp::LoopMarks set;
    if (k) {
      v.loops = own.loops;
      set = marks;
    } else {
      k = 1;
      v.loops = std::vector<hostapp::Loop>{
          {host::loop::kFirstIdentifier, host::loop::kTypeForward, loop.start, loop.end, 0, 0}};
    }
    // Loop ends without a loop_mode count as loop_continuous.
    if (mode.value_or("loop_continuous") == "loop_continuous") {
      set.release = k;
    } else {
      set.sustain = k;
      // A release mark on the same loop would make it a continuous one again, as RegionOf in
      // jobs/instrument_export.cpp reads the marks, so it is cleared; a release mark on another
      // loop stays.
      if (set.release == k) set.release = 0;
    }
    v.marks = set;
    return true;
  }

  // Takes the last opcode written under either spelling, as Value does among its names.
  static std::optional<std::string> Either(const disk::SfzRegion& r, const char* a, const char* b) {
    for (auto op = r.opcodes.rbegin(); op != r.opcodes.rend(); ++op)
      if (op->name == a || op->name == b) return op->value;
    return std::nullopt;
  }

  const fs::path file_;
  const bool bankPerGroup_;
  const std::string bankName_;
  // Held by reference, so the caller's function must outlive the planner.
  const DiskLines& lines_;
  InstrumentPlan plan_;
  // Keyed by group number, or all under 0 without a bank for each group; kept apart from `plan_`
  // until Plan moves them in.
  std::map<int, PlannedBank> banks_;
  std::map<std::string, PlannedVoice> facts_;
  std::map<std::string, WaveLoops> waves_;
  std::set<std::string> unknown_;
  std::set<std::string> unreadable_;
  bool loud_ = false;
};

}  // namespace

// Compares what shapes the voice. Rate, frames and channels follow from the file or wave and are
// not compared, nor is the text shown for it.
bool PlannedVoice::SameVoiceAs(const PlannedVoice& o) const {
  return file == o.file && wave == o.wave && unityNote == o.unityNote && loops == o.loops && marks == o.marks &&
         pitchOffset == o.pitchOffset && filter == o.filter && resonance == o.resonance && voiceName == o.voiceName;
}

// Expects notes from 0 to 127 in any order, and gives splits in order of note, whose voices are
// indexes into `notes`. Together they cover all the keys without a gap; no notes give no splits.
std::vector<disk::KeySplit> SplitsAroundNotes(const std::vector<int>& notes) {
  std::vector<int> distinct(notes.begin(), notes.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<disk::KeySplit> splits;
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    const int note = distinct[d];
    // The border lies halfway, and a key equally far from both goes to the lower note: 60 and 64
    // give 0 to 62 and 63 to 127.
    const int lowest = d == 0 ? 0 : (distinct[d - 1] + note) / 2 + 1;
    const int highest = d + 1 == distinct.size() ? kKeys - 1 : (note + distinct[d + 1]) / 2;
    std::vector<std::size_t> sharing;
    for (std::size_t k = 0; k < notes.size(); ++k)
      if (notes[k] == note) sharing.push_back(k);
    const int layers = static_cast<int>(sharing.size());
    for (int l = 0; l < layers; ++l) {
      disk::KeySplit s;
      s.lowestKey = static_cast<std::uint8_t>(lowest);
      s.highestKey = static_cast<std::uint8_t>(highest);
      // Layers divide the velocities without gap or overlap, the first listed being the softest:
      // two get 1 to 63 and 64 to 127, three get 1 to 42, 43 to 84 and 85 to 127.
      s.lowestVelocity = static_cast<std::uint8_t>(kLowestVelocity + (kHighestVelocity * l) / layers);
      s.highestVelocity = static_cast<std::uint8_t>((kHighestVelocity * (l + 1)) / layers);
      s.rootKey = static_cast<std::uint8_t>(note);
      s.voice = static_cast<std::uint16_t>(sharing[static_cast<std::size_t>(l)]);
      splits.push_back(s);
    }
  }
  return splits;
}

std::vector<disk::KeySplit> ChromaticSplits(std::size_t count) {
  std::vector<disk::KeySplit> splits;
  // Stops at the last key, so a large count gives fewer splits than asked for; LayOver refuses
  // such a count beforehand.
  for (std::size_t k = 0; k < count && kChromaticFirstKey + k < static_cast<std::size_t>(kKeys); ++k) {
    disk::KeySplit s;
    s.lowestKey = s.highestKey = s.rootKey = static_cast<std::uint8_t>(kChromaticFirstKey + k);
    s.voice = static_cast<std::uint16_t>(k);
    splits.push_back(s);
  }
  return splits;
}

std::optional<int> NoteInName(const std::string& stem) {
  // Overwritten by each later word that is a note, so the last one counts: "A1 Piano C4" gives C4.
  std::optional<int> found;
  std::string word;
  const auto take = [&] {
    // A name alone: a letter first, so that a number in a name ("Kick 2") is no note.
    if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])))
      if (const std::optional<int> note = editing::ParseNote(word)) found = note;
    word.clear();
  };
  for (std::size_t i = 0; i < stem.size(); ++i) {
    const char c = stem[i];
    // A '-' before a digit after a note's letter is the octave -1 ("C-1"), not a break.
    const bool minusOctave = c == '-' && !word.empty() && i + 1 < stem.size() && stem[i + 1] == '1' &&
                             std::isalpha(static_cast<unsigned char>(word[0])) && word.size() <= 3;
    if ((c == ' ' || c == '_' || c == '-' || c == '.') && !minusOctave) take();
    else word += c;
  }
  // The last word has no break behind it and is taken here.
  take();
  return found;
}

InstrumentPlan PlanSource(const fs::path& source, KeyLayout layout, bool bankPerGroup, const std::string& bankName,
                          const DiskLines& lines) {
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    // A bank.tsv decides that the folder is a backup; its sound files are then taken as the table
    // lists them rather than by their names.
    if (fs::exists(source / kBankTableName, ec)) return PlanBackupFolder(source, layout, bankName, lines);
    return PlanWaveFolder(source, layout, bankName, lines);
  }
  if (!fs::exists(source, ec)) throw JobError(JobError::Kind::kUnusable, "cannot build from " + source.string() + ": there is no such file or folder");
  // The key layout is not handed on, because an SFZ's regions carry their own keys.
  if (Lower(source.extension().string()) == ".sfz") return SfzPlanner(source, bankPerGroup, bankName, lines).Plan();
  throw JobError(JobError::Kind::kUnusable, "cannot build from " + source.string() +
                           ": it is no folder and no SFZ file (give a folder of WAVs, a backup folder or an .sfz file)");
}

// As PlanWaveFolder, for waves already in memory, in the order given and without sorting.
InstrumentPlan PlanWaves(const std::vector<NamedWave>& waves, KeyLayout layout, const std::string& bankName,
                         const DiskLines& lines) {
  if (waves.empty()) throw JobError(JobError::Kind::kBadRequest, "cannot build an instrument of no wave");
  InstrumentPlan plan;
  std::vector<std::optional<int>> notes;
  for (const NamedWave& w : waves) {
    PlannedVoice v;
    // The plan holds its own copy, shared by pointer, so it does not depend on the caller's waves
    // staying alive.
    v.wave = std::make_shared<const hostapp::Wave>(w.wave);
    v.file = w.name;
    v.shown = EscapedCell(w.name);
    v.rate = w.wave.samplesPerSec;
    v.frames = w.wave.Frames();
    v.channels = w.wave.channels;
    std::optional<int> note = NoteInName(w.wave.name.value_or(w.name));
    if (!note && w.wave.sampler) note = static_cast<int>(std::min<std::uint32_t>(w.wave.sampler->unityNote, 127));
    notes.push_back(note);
    plan.voices.push_back(std::move(v));
  }
  LayOver(plan, notes, layout, bankName, "the waves", lines);
  return plan;
}

// Voices are appended plan after plan, so the splits' indexes have to move with them; the counts
// of failures add up.
InstrumentPlan Joined(std::vector<InstrumentPlan> plans, bool bankEach) {
  if (plans.size() == 1) return std::move(plans.front());  // its banks as its source has them
  InstrumentPlan joined;
  for (InstrumentPlan& p : plans) {
    // Taken before this plan's voices are added: with 10 voices already joined, a split of voice 2
    // becomes one of voice 12.
    const auto offset = static_cast<std::uint16_t>(joined.voices.size());
    joined.failed += p.failed;
    for (PlannedVoice& v : p.voices) joined.voices.push_back(std::move(v));
    for (PlannedBank& b : p.banks) {
      for (disk::KeySplit& s : b.splits) s.voice = static_cast<std::uint16_t>(s.voice + offset);
      // Without a bank for each, all further splits go into the first bank, which keeps its name;
      // the names of the other banks are dropped.
      if (bankEach || joined.banks.empty()) {
        joined.banks.push_back(std::move(b));
      } else {
        joined.banks.front().splits.insert(joined.banks.front().splits.end(), b.splits.begin(), b.splits.end());
      }
    }
  }
  return joined;
}

}  // namespace jobs
