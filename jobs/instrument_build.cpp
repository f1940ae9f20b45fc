/*
 * Builds a full dump for the FZ-1 from folders of WAVs, backup folders and SFZ files, and writes
 * it as a dump file or on one or two disk images. Planning gives a list of voices, and banks whose
 * key splits refer to voices by their place in that list. Building then runs in a fixed order:
 * Size chooses the rates, MakeVoices converts to them and notes where each voice landed, MakeBanks
 * renumbers the splits from those notes, and Write encodes the result. A voice that cannot be made
 * is told, counted and left out, and the build goes on with the others.
 */
#include "jobs/instrument_build.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "fz1_files/dump_disks.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/image_file.h"
#include "wave/escaped_text.h"
#include "wave/output_file.h"
#include "wave/resample.h"
#include "fz1_files/sent_voice.h"
#include "fz1_files/voice_file.h"
#include "jobs/wave_file.h"
#include "jobs/bank_table.h"
#include "jobs/job_error.h"
#include "jobs/send_wave.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;
namespace vb = hostapp::voice_block;

// Size lowers no voice that is at this rate or below it.
constexpr std::uint32_t kLowestRate = 9000;

std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A frame takes two bytes, and a part sector counts as a whole one. Were a sector 1024 bytes, 1000
// frames would be 2000 bytes and take 2 sectors; no frames take none.
std::uint32_t Sectors(std::uint64_t frames) {
  return static_cast<std::uint32_t>((2 * frames + disk::kSectorBytes - 1) / disk::kSectorBytes);
}
// The length a voice is expected to have once converted: 44100 frames at 44100 Hz become 36000 at
// 36000 Hz. A rate of 0 returns the frames unchanged and so avoids dividing by it. This is an
// estimate for Size; Write goes by the samples really made.
std::uint64_t FramesAt(const PlannedVoice& v, std::uint32_t rate) {
  if (rate == v.rate || v.rate == 0) return v.frames;
  return static_cast<std::uint64_t>(std::llround(static_cast<double>(v.frames) * rate / v.rate));
}
// Halving steps through the FZ-1's rates, 36000 to 18000 to 9000 Hz, given a start at one of them.
std::uint32_t LowerRate(std::uint32_t rate) { return rate / 2; }

// A bank's name from a source: its file or folder name without extension, as the FZ-1
// shows names, in capitals.
std::string BankNameOf(const std::string& source) {
  fs::path p(source);
  // A path that ends in a slash has an empty last part, so "sets/pads/" is first taken back to
  // "sets/pads" and then gives PADS.
  if (p.filename().empty()) p = p.parent_path();
  std::string name = Fz1VoiceName(p.stem().string());
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// The planned voices' rates and what they take, stepped down by `fit` until they fit.
struct Sizing {
  std::vector<std::uint32_t> rates;  // by planned voice
  std::uint32_t fixed = 0;           // the bank and voice sectors
  // Rounds up voice by voice, since each starts on a sector of its own: two voices of one frame
  // take two sectors, not one. `rates` must have an entry for every voice.
  std::uint32_t Wave(const std::vector<PlannedVoice>& voices) const {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < voices.size(); ++k) n += Sectors(FramesAt(voices[k], rates[k]));
    return n;
  }
};

// Writes `bytes` to a new file `path`, or over it when `replace`.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool replace, const DiskLines& lines) {
  try {
    std::optional<disk::ImageLock> lock;
    // The lock is declared outside this condition so that it lasts until the commit is done.
    if (replace) lock.emplace(path, [&](const std::string& waiting) { lines("fz1: " + waiting, false); });
    hostapp::OutputFile(path).Commit(bytes);
  } catch (const std::exception& e) {
    throw JobError(JobError::Kind::kFailed, e.what());
  }
}

void WriteImage(const std::string& path, const disk::Image& image, bool replace, const DiskLines& lines) {
  try {
    if (replace) {
      disk::ImageLock lock(path, [&](const std::string& waiting) { lines("fz1: " + waiting, false); });
      disk::WriteImageFile(path, image);
    } else {
      // Makes a new file only, in case one of this name has appeared since Check looked.
      disk::WriteNewImageFile(path, image);
    }
  } catch (const disk::DiskError& e) {
    throw JobError(JobError::Kind::kFailed, e.what());
  }
}

// Good for one Plan or one Build: the members are filled step by step and not cleared between
// runs. It keeps references to the choices and to the line callback, so both must outlive it.
class Builder {
 public:
  Builder(const InstrumentChoices& c, const DiskLines& lines) : c_(c), lines_(lines) {}

  InstrumentPlan Plan() {
    // Comes before the sources are read, so a wrong output name or a taken one is told before that
    // work is done.
    Check(true);
    std::vector<InstrumentPlan> plans;
    for (std::size_t k = 0; k < c_.from.size(); ++k) {
      const std::string name = k == 0 && c_.name ? Fz1VoiceName(*c_.name) : BankNameOf(c_.from[k]);
      plans.push_back(PlanSource(c_.from[k], c_.keys, c_.bankPerGroup, name, lines_));
    }
    plan_ = Joined(std::move(plans), c_.bankPerGroup);
    // A name asked for is the first bank's, whatever the source named it.
    if (c_.name && !plan_.banks.empty()) plan_.banks.front().name = Fz1VoiceName(*c_.name);
    // Tested on the joined plan, because sources that each keep within the limits may pass them
    // together.
    Limits();
    // A member is not moved by a plain return, so without std::move the whole plan, waves
    // included, would be copied.
    return std::move(plan_);
  }

  BuiltInstrument Build(InstrumentPlan plan) {
    // The plan is already in hand, so no sources are asked for, but from here on there must be a
    // place to write to.
    Check(false);
    plan_ = std::move(plan);
    // Starts from the failures met in planning; Wave adds its own to them.
    built_.failed = plan_.failed;
    // Tested again because the caller may have changed the plan since it was made.
    Limits();
    Size();
    MakeVoices();
    MakeBanks();
    Write();
    // Told only after Write, which fills the list that written.front() reads.
    if (anyWave_)
      lines_("the voices made from sound files take a new voice's envelopes, filter, LFO and velocity settings (a "
             "WAV keeps none); fz1 voice show and fz1 voice set " + built_.written.front() + " show and change them",
             false);
    return built_;
  }

 private:
  [[noreturn]] void Refuse(const std::string& why, JobError::Kind kind = JobError::Kind::kBadRequest) const {
    throw JobError(kind, "cannot build " + c_.out + ": " + why);
  }

  bool Image() const { return Lower(fs::path(c_.out).extension().string()) == ".img"; }

  std::vector<std::string> Outputs(bool two) const {
    if (!two) return {c_.out};
    return {TwoDiskImageName(c_.out, 1), TwoDiskImageName(c_.out, 2)};
  }

  // The choices as they go together; `sources`: that there are some.
  void Check(bool sources) const {
    // A plan for a face that chooses where it goes later has no file to check yet.
    if (sources && c_.out.empty()) {
      if (c_.from.empty()) Refuse("give a folder of WAVs, a backup folder or an SFZ file to build it from");
      return;
    }
    const std::string extension = Lower(fs::path(c_.out).extension().string());
    if (extension != ".fzf" && extension != ".img")
      Refuse("give a full dump (.fzf) or a disk image (.img) to write, not \"" + fs::path(c_.out).filename().string() + "\"");
    if (c_.fit && c_.twoDisks) Refuse("--fit and --two-disks do not go together (one fits a disk, the other takes two)");
    if (c_.twoDisks && !Image()) Refuse("--two-disks writes two disk images: give OUT.img");
    if (sources && c_.from.empty()) Refuse("give a folder of WAVs, a backup folder or an SFZ file to build it from");
    if (c_.replace) return;
    std::error_code ec;
    // How many disks are needed is known only once the dump is encoded. With --two-disks the plain
    // name is therefore checked as well as both numbered ones: for OUT.img also OUT-1.img and
    // OUT-2.img.
    for (bool two : {false, true}) {
      if (two && !c_.twoDisks) continue;
      for (const std::string& path : Outputs(two))
        if (fs::exists(fs::symlink_status(path, ec))) Refuse(path + " exists (--force replaces it)");
    }
  }

  void Limits() const {
    if (plan_.voices.size() > disk::full_dump::kMaxVoices)
      Refuse("its sources give " + Plural(plan_.voices.size(), "voice") + "; the FZ-1 holds " +
             std::to_string(disk::full_dump::kMaxVoices), JobError::Kind::kUnusable);
    if (plan_.banks.size() > disk::full_dump::kMaxBankSectors)
      Refuse("its sources give " + Plural(plan_.banks.size(), "bank") + "; the FZ-1 holds " +
             std::to_string(disk::full_dump::kMaxBankSectors), JobError::Kind::kUnusable);
    for (std::size_t b = 0; b < plan_.banks.size(); ++b)
      if (plan_.banks[b].splits.size() > disk::bank_sector::kMaxKeySplits)
        Refuse("bank " + std::to_string(b + 1) + " \"" + EscapedCell(plan_.banks[b].name) + "\" has " +
               Plural(plan_.banks[b].splits.size(), "key split") + "; a bank holds " +
               std::to_string(disk::bank_sector::kMaxKeySplits), JobError::Kind::kUnusable);
  }

  // The rates of the voices, lowered by --fit until the dump fits.
  void Size() {
    // One sector a bank, and the voices' sectors rounded up. At four voices a sector, 2 banks and
    // 10 voices would take 2 + 3 = 5. Lower rates do not change this part.
    sizing_.fixed = static_cast<std::uint32_t>(plan_.banks.size() +
                                               (plan_.voices.size() + disk::full_dump::kVoicesPerSector - 1) /
                                                   disk::full_dump::kVoicesPerSector);
    for (const PlannedVoice& v : plan_.voices) sizing_.rates.push_back(hostapp::NearestFz1Rate(v.rate));
    const std::uint32_t disk = disk::kMostFileDataSectors, memory = disk::full_dump::kMaxWaveSectors;
    const auto words = [&](std::uint32_t wave) {
      return std::to_string(sizing_.fixed + wave) + " sectors (" + std::to_string(wave) + " of them samples)";
    };
    const std::uint32_t wave = sizing_.Wave(plan_.voices);
    // The two limits count different things: a disk holds the bank and voice sectors along with
    // the samples, while the memory limit is for the samples alone.
    const bool tooLarge = sizing_.fixed + wave > disk || wave > memory;
    // Without --fit, too many samples for the memory are refused whatever else is chosen; too many
    // sectors for one disk are let through only with --two-disks.
    if (tooLarge && !c_.fit) {
      if (wave > memory)
        Refuse("it takes " + words(wave) + ", more than the FZ-1's memory of " + std::to_string(memory) +
               " sectors (2 MB of samples); --fit converts voices to lower rates until it fits one disk");
      if (!c_.twoDisks)
        Refuse("it takes " + words(wave) + ", more than a disk holds (" + std::to_string(disk) +
               "); --fit converts voices to lower rates until it fits, " +
               (Image() ? "--two-disks saves it on two disks" : "and a disk image (OUT.img) with --two-disks saves it on two"));
    }
    if (!c_.fit) return;
    // Taken after rounding to the FZ-1's rates, so a voice that was merely rounded is not reported
    // as lowered.
    const std::vector<std::uint32_t> first = sizing_.rates;
    // Ends because each pass halves one rate and no voice goes below the lowest. Testing the disk
    // alone is enough as long as a disk holds less than the memory.
    for (std::uint32_t now = wave; sizing_.fixed + now > disk;) {
      std::size_t pick = plan_.voices.size();
      for (std::size_t k = 0; k < plan_.voices.size(); ++k) {
        if (sizing_.rates[k] <= kLowestRate) continue;
        // Takes the voice with the highest rate, and among equals the longest, which frees the
        // most. With two voices at 36000 Hz and one at 18000, both of the first are halved before
        // any voice goes to 9000. On a full tie the earlier voice is taken.
        if (pick == plan_.voices.size() || sizing_.rates[k] > sizing_.rates[pick] ||
            (sizing_.rates[k] == sizing_.rates[pick] &&
             FramesAt(plan_.voices[k], sizing_.rates[k]) > FramesAt(plan_.voices[pick], sizing_.rates[pick])))
          pick = k;
      }
      // No voice was picked, so none is left above the lowest rate.
      if (pick == plan_.voices.size())
        Refuse("at 9000 Hz, the lowest rate, it still takes " + words(now) + ", more than a disk holds (" +
               std::to_string(disk) + ")", JobError::Kind::kUnusable);
      sizing_.rates[pick] = LowerRate(sizing_.rates[pick]);
      now = sizing_.Wave(plan_.voices);
    }
    for (std::size_t k = 0; k < plan_.voices.size(); ++k)
      if (sizing_.rates[k] != first[k]) fitted_.push_back({k, first[k]});
  }

  // The voice's block after a send's: the source's pitch, filter and resonance over it, and
  // the keys its splits play.
  void Tune(hostapp::VoiceParameterBlock& block, const PlannedVoice& v, std::size_t planned) const {
    if (v.pitchOffset) {
      // Stored low byte first, and a negative offset as two's complement: -2 is 0xFFFE, written as
      // FE then FF.
      const auto p = static_cast<std::uint16_t>(*v.pitchOffset);
      block[vb::kPitchOffset] = static_cast<std::uint8_t>(p);
      block[vb::kPitchOffset + 1] = static_cast<std::uint8_t>(p >> 8);
    }
    if (v.filter) block[vb::kFilter] = *v.filter;
    if (v.resonance) block[vb::kResonance] = *v.resonance;
    // Starts as an empty range, so a voice that no split plays keeps the keys its block had.
    // Splits on keys 36 to 47 and 60 to 71 give 36 to 71, the gap between them included.
    int lowest = 127, highest = -1;
    for (const PlannedBank& b : plan_.banks)
      for (const disk::KeySplit& s : b.splits)
        if (s.voice == planned) {
          lowest = std::min<int>(lowest, s.lowestKey);
          highest = std::max<int>(highest, s.highestKey);
        }
    if (highest >= lowest) {
      block[vb::kLowestKey] = static_cast<std::uint8_t>(lowest);
      block[vb::kHighestKey] = static_cast<std::uint8_t>(highest);
    }
  }

  // The wave of a planned voice as a send takes it, at `rate`; nothing, told, when it cannot be.
  std::optional<hostapp::Wave> Wave(const PlannedVoice& v, std::uint32_t rate) {
    try {
      hostapp::WaveFileContents c;
      if (v.wave) c.wave = *v.wave;
      else c = ReadWaveFile(v.file);
      hostapp::Wave& w = c.wave;
      // The plan's loops and marks replace the file's own before the conversion below, so that
      // they are on the wave when its rate changes.
      if (v.loops) w.loops = *v.loops;
      if (v.marks) w.marks = *v.marks;
      // Starts from the sampler data the wave has, so only the unity note is replaced.
      hostapp::Sampler s = w.sampler.value_or(hostapp::Sampler{});
      s.unityNote = v.unityNote;
      w.sampler = s;
      if (w.samplesPerSec != rate) {
        w = hostapp::ResampleToRate(w, rate);
        ++built_.converted;
      }
      std::ostringstream warnings;
      // PrepareSendWave writes to a stream while the face takes one line at a time. The warnings
      // are passed on in both outcomes, and on a failure they come before its reason.
      const auto tell = [&] {
        std::istringstream told(warnings.str());
        for (std::string line; std::getline(told, line);) lines_(line, true);
      };
      hostapp::Wave sent;
      try {
        sent = PrepareSendWave(std::move(c), v.file, false, warnings, v.voiceName, v.backedUpMarks);
      } catch (const std::exception&) {
        tell();
        throw;
      }
      tell();
      sent.marks = sent.marks || !v.backedUpMarks ? hostapp::DefaultMarks(sent) : *v.backedUpMarks;
      return sent;
    } catch (const std::exception& e) {
      // The failure stops here: the voice is told and counted, and the empty result makes
      // MakeVoices go on to the next.
      lines_("fz1: " + v.shown + " is left out: " + e.what(), true);
      ++built_.failed;
      return std::nullopt;
    }
  }

  void MakeVoices() {
    const std::size_t n = plan_.voices.size();
    bool anyWave = false;
    for (std::size_t k = 0; k < n; ++k) {
      const PlannedVoice& v = plan_.voices[k];
      std::optional<hostapp::Wave> wave = Wave(v, sizing_.rates[k]);
      if (!wave) {
        // Every pass adds one entry, made or not, so that placed_ keeps step with the plan. If the
        // second of three voices fails, it holds 0, -1, 1.
        placed_.push_back(-1);
        continue;
      }
      // A wave without a parameter block brings no FZ-1 settings of its own, which Build tells the
      // user about at the end.
      anyWave = anyWave || !wave->parameterBlock;
      if (wave->channels > 1) ++built_.stereo;
      // Encoding to voice file bytes and decoding them again gives the block and samples a send
      // would make. Tune has to follow, since it lays the plan's settings over that block.
      hostapp::VoiceFile voice = hostapp::DecodeVoiceFile(hostapp::EncodeVoiceFile(*wave, v.file, hostapp::kSendSum), v.file);
      Tune(voice.block, v, k);
      const int at = disk::AddVoice(dump_, voice);
      placed_.push_back(at);
      lines_("voice " + std::to_string(at + 1) + " of " + std::to_string(n) + ": \"" +
                 EscapedCell(hostapp::VoiceNameOf(voice.block)) + "\" from " + v.shown + ", " +
                 std::to_string(voice.samples.size()) + " frames at " + std::to_string(sizing_.rates[k]) + " Hz",
             false);
      // Turns planned places into the voice numbers of the dump, which differ once a voice is left
      // out. A lowered voice that could not be made is not listed.
      for (const auto& [planned, from] : fitted_)
        if (planned == k)
          built_.fitted.push_back({at + 1, hostapp::VoiceNameOf(voice.block), from, sizing_.rates[k]});
    }
    if (dump_.voices.empty()) Refuse("none of its voices could be made (told above)", JobError::Kind::kUnusable);
    anyWave_ = anyWave;
  }

  void MakeBanks() {
    for (const PlannedBank& b : plan_.banks) {
      disk::Bank bank;
      bank.name = Fz1VoiceName(b.name);
      // Each split is a copy, so the plan keeps its own numbering while the copy gets the voice's
      // place in the dump.
      for (disk::KeySplit s : b.splits) {
        if (placed_[s.voice] < 0) continue;
        s.voice = static_cast<std::uint16_t>(placed_[s.voice]);
        bank.splits.push_back(s);
      }
      // A bank whose voices were all left out is dropped, and the banks after it move up.
      if (bank.splits.empty()) continue;
      built_.splits += static_cast<int>(bank.splits.size());
      dump_.banks.push_back(std::move(bank));
    }
    // Counted only now, when both the voices and the banks are complete, because Write lays out
    // the disks by these counts.
    dump_.counts = disk::CountsOf(dump_);
    built_.voices = static_cast<int>(dump_.voices.size());
    built_.banks = static_cast<int>(dump_.banks.size());
    built_.counts = dump_.counts;
  }

  void Write() {
    const std::vector<std::uint8_t> bytes = disk::EncodeFullDump(dump_);
    if (!Image()) {
      WriteFile(c_.out, bytes, c_.replace, lines_);
      built_.written.push_back(c_.out);
      return;
    }
    std::vector<disk::Image> disks;
    try {
      disks = disk::DumpOnDisks(bytes, dump_.counts, DiskLabelOf(c_.out));
    } catch (const disk::DiskError& e) {
      Refuse(e.what(), JobError::Kind::kUnusable);
    }
    // Size worked with estimated lengths, so the number of disks is settled here, from the encoded
    // dump.
    if (disks.size() > 1 && !c_.twoDisks)
      Refuse("it takes " + std::to_string(dump_.counts.DataSectors()) + " sectors, more than a disk holds (" +
             std::to_string(disk::kMostFileDataSectors) + "); --two-disks saves it on two disks");
    const std::vector<std::string> names = Outputs(disks.size() > 1);
    // Looks at every name before the first is written, so that a taken second name does not leave
    // the first disk there alone.
    if (!c_.replace) {
      std::error_code ec;
      for (const std::string& path : names)
        if (fs::exists(fs::symlink_status(path, ec))) Refuse(path + " exists (--force replaces it)");
    }
    for (std::size_t k = 0; k < disks.size(); ++k) {
      WriteImage(names[k], disks[k], c_.replace, lines_);
      built_.written.push_back(names[k]);
    }
  }

  const InstrumentChoices& c_;
  const DiskLines& lines_;
  InstrumentPlan plan_;
  Sizing sizing_;
  std::vector<std::pair<std::size_t, std::uint32_t>> fitted_;  // planned voice, its rate before
  std::vector<int> placed_;  // by planned voice: its place in the dump, -1 left out
  disk::FullDump dump_;
  BuiltInstrument built_;
  bool anyWave_ = false;  // a voice made from a sound file (told once the files are written)
};

}  // namespace

// Puts the number before the extension and keeps the folder: "sets/pads.img" with disk 2 gives
// "sets/pads-2.img".
std::string TwoDiskImageName(const std::string& image, int disk) {
  const fs::path p(image);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(disk) + p.extension().string())).string();
}

InstrumentPlan PlanInstrument(const InstrumentChoices& choices, const DiskLines& lines) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return Builder(choices, lines).Plan(); });
}

BuiltInstrument BuildInstrument(InstrumentPlan plan, const InstrumentChoices& choices, const DiskLines& lines) {
  return TakenUp(JobError::Kind::kUnusable, [&] { return Builder(choices, lines).Build(std::move(plan)); });
}

BuiltInstrument BuildInstrument(const InstrumentChoices& choices, const DiskLines& lines) {
  return BuildInstrument(PlanInstrument(choices, lines), choices, lines);
}

}  // namespace jobs
