/*
 * Writes a full dump's voices to a folder and, on request, an SFZ file that maps them over the
 * keys. ExportInstrument first has the voices extracted, then keeps from that outcome the dump and
 * a table from voice number to the file written for it. Its region lambda looks each key split up
 * in that table and hands split, voice block and file name to RegionOf, which gives the opcodes.
 * SfzPlanner in jobs/instrument_plan.cpp reads these opcodes back, so a scale or default must
 * change on both sides together. Splits that lose something are counted on the way and told once
 * the SFZ is written.
 */
#include "jobs/instrument_export.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "fz1_files/bank.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/sfz.h"
#include "editing/note_name.h"
#include "host/records.h"
#include "wave/output_file.h"
#include "fz1_files/voice_file.h"
#include "jobs/bank_table.h"
#include "jobs/disk_voices.h"
#include "jobs/job_error.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;
namespace vb = hostapp::voice_block;

// The scales jobs/instrument_plan.cpp reads them on.
constexpr double kOpenHz = 18000.0;
constexpr double kClosedHz = 20.0;
constexpr double kMostResonanceDb = 40.0;
// Stands for level 0, whose logarithm has no finite value. It is the lowest volume SfzPlanner
// accepts, and it reads back as level 0.
constexpr double kSilentDb = -144.0;
// Steps of a pitch offset in a semitone: 384 is one semitone and 50 cents.
constexpr int kSemitone = 256;

std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

std::string Fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// The opcodes of a region that plays `split` with the voice `block`, its file `file`.
disk::SfzOpcodes RegionOf(const disk::KeySplit& split, const hostapp::VoiceParameterBlock& block, const std::string& file) {
  disk::SfzOpcodes ops = {{"lokey", std::to_string(split.lowestKey)},
                          {"hikey", std::to_string(split.highestKey)},
                          {"lovel", std::to_string(split.lowestVelocity)},
                          {"hivel", std::to_string(split.highestVelocity)},
                          {"pitch_keycenter", std::to_string(split.rootKey)}};
  // The split counts channels from 0 and SFZ from 1; channel 0 is written as no opcode at all.
  if (split.channel != 0) {
    ops.push_back({"lochan", std::to_string(split.channel + 1)});
    ops.push_back({"hichan", std::to_string(split.channel + 1)});
  }
  if (const int mono = disk::MonoOutputOf(split.outputs)) ops.push_back({"mutegroup", std::to_string(mono)});
  // Two decimals are enough to get the level back: 64 gives -5.95 dB, and 127 * 10^(-5.95/20)
  // rounds to 64. Full level is left unwritten.
  if (split.level < disk::kMaxLevel)
    ops.push_back({"volume", split.level == 0 ? Fixed(kSilentDb, 0) : Fixed(20 * std::log10(split.level / 127.0), 2)});
  // The offset lies low byte first and is signed, so the cast to 16 bits has to come before any
  // arithmetic on it.
  const auto pitch = static_cast<std::int16_t>(block[vb::kPitchOffset] | block[vb::kPitchOffset + 1] << 8);
  if (pitch != 0) {
    // The division truncates toward zero, so both parts keep the offset's sign: -384 gives
    // transpose -1 and tune -50, not -2 and 50.
    const int transpose = pitch / kSemitone;
    const long tune = std::lround((pitch - transpose * kSemitone) * 100.0 / kSemitone);
    if (transpose != 0) ops.push_back({"transpose", std::to_string(transpose)});
    if (tune != 0) ops.push_back({"tune", std::to_string(tune)});
  }
  // The scale is logarithmic and runs downward: 0 is fully open and left unwritten, 128 gives
  // about 592 Hz, 255 gives 20 Hz.
  if (block[vb::kFilter] != 0)
    ops.push_back({"cutoff", Fixed(kOpenHz / std::pow(kOpenHz / kClosedHz, block[vb::kFilter] / 255.0), 2)});
  if (block[vb::kResonance] != 0) ops.push_back({"resonance", Fixed(block[vb::kResonance] * kMostResonanceDb / 255, 3)});
  // The loops and marks are all that is read of this wave, so the second argument stays empty.
  const hostapp::Wave w = hostapp::WaveOfVoice(block, {});
  const hostapp::LoopMarks marks = w.marks.value_or(hostapp::LoopMarks{});
  // A mark is a loop's number counted from 1, with 0 for none, hence the "- 1u" below. A release
  // mark wins over a sustain mark because a region has room for one loop.
  const std::uint16_t loop = marks.release ? marks.release : marks.sustain;
  if (loop != 0) {
    ops.push_back({"loop_mode", marks.release ? "loop_continuous" : "loop_sustain"});
    ops.push_back({"loop_start", std::to_string(w.loops[loop - 1u].start)});
    ops.push_back({"loop_end", std::to_string(w.loops[loop - 1u].end)});
  }
  ops.push_back({"sample", file});
  return ops;
}

}  // namespace

ExportOutcome ExportInstrument(const std::string& source, const std::optional<std::string>& second, const fs::path& dir,
                               bool sfz, const DiskLines& lines) {
  FullDumpOfFile(source, second);  // a source that holds no instrument is refused before anything is written
  ExportOutcome out;
  out.voices = ExtractToFolder(source, dir, lines, second);
  if (!sfz) return out;

  // One SFZ describes one dump: the first extracted voice that belongs to a dump settles which,
  // and voices of another dump or of none are passed over.
  std::shared_ptr<const disk::FullDump> dump;
  std::map<int, std::string> files;  // by the dump's voice
  for (const ExtractedVoice& e : out.voices.extracted) {
    if (!e.dump || (dump && e.dump != dump)) continue;
    dump = e.dump;
    files[e.record] = e.file;
  }
  if (!dump)
    throw JobError(JobError::Kind::kUnusable, "cannot export " + source + ": none of its full dump's voices could be read");

  std::vector<disk::SfzGroupText> groups;
  int leftOut = 0, manyOutputs = 0;
  // Adds the split's region to the group, or counts it as left out. The range test comes before
  // the dump's voices are indexed, since a split may name a voice beyond them.
  const auto region = [&](const disk::KeySplit& s, disk::SfzGroupText& group) {
    const auto file = files.find(s.voice);
    if (s.voice >= dump->voices.size() || file == files.end()) {
      ++leftOut;
      return;
    }
    // These splits still get their region; the count serves the warning at the end.
    if (s.outputs != disk::kAllOutputs && !disk::MonoOutputOf(s.outputs)) ++manyOutputs;
    group.regions.push_back(RegionOf(s, dump->voices[s.voice].checked.block, file->second));
    ++out.regions;
  };
  // A bank whose splits are all left out still adds its group, so the group's place goes on
  // matching the bank's number.
  for (std::size_t b = 0; b < dump->banks.size(); ++b) {
    const disk::Bank& bank = dump->banks[b];
    disk::SfzGroupText group;
    group.comment = "bank " + std::to_string(b + 1) + " \"" + EscapedCell(bank.name) + "\"";
    if (!bank.name.empty()) group.opcodes.push_back({"group_label", bank.name});
    for (const disk::KeySplit& s : bank.splits) region(s, group);
    groups.push_back(std::move(group));
  }
  if (dump->banks.empty()) {
    // No bank maps the voices: each plays over its own key range, at its own pitch.
    disk::SfzGroupText group;
    group.comment = "no bank: each voice over its own key range";
    for (const auto& [record, file] : files) {
      const hostapp::VoiceParameterBlock& block = dump->voices[static_cast<std::size_t>(record)].checked.block;
      disk::KeySplit s;
      // A lowest key above the highest is brought down to it, so the range is not reversed: 70 to
      // 60 becomes the single key 60.
      s.lowestKey = std::min(block[vb::kLowestKey], block[vb::kHighestKey]);
      s.highestKey = std::min<std::uint8_t>(block[vb::kHighestKey], disk::kMaxKey);
      s.rootKey = std::min<std::uint8_t>(block[vb::kUnityNote], disk::kMaxKey);
      s.voice = static_cast<std::uint16_t>(record);
      region(s, group);
    }
    groups.push_back(std::move(group));
    lines("the dump has no bank: the SFZ plays each voice over its own key range", false);
  }
  const std::string name = dump->Name().empty() ? fs::path(source).stem().string() : dump->Name();
  // FileNameOf can leave nothing of a name, in which case the file is called instrument.sfz.
  const std::string stem = FileNameOf(name);
  const fs::path path = dir / ((stem.empty() ? "instrument" : stem) + ".sfz");
  const std::vector<std::string> comments = {
      "The FZ-1 full dump \"" + EscapedCell(name) + "\": " + Plural(dump->voices.size(), "voice") + ", " +
          Plural(dump->banks.size(), "bank") + ", written by fz1 dump export.",
      "A <group> a bank, a <region> a key split; keys are MIDI numbers (60 is C4).",
      "The voices' envelopes, LFO and velocity settings stay in the full dump: an SFZ and a WAV keep none."};
  const std::string text = disk::SfzText(comments, groups);
  TakenUp(JobError::Kind::kFailed, [&] {
    hostapp::OutputFile(path.string(), {}, hostapp::OutputFile::Written::kAsFolderEntry)
        .Commit(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  });
  // Set after the commit, so a path here means that the file was written.
  out.sfz = path.string();
  if (leftOut > 0)
    lines("fz1: " + std::to_string(leftOut) + " key split" + (leftOut == 1 ? "" : "s") +
              " of voices that could not be read (named above) or that the dump lacks are left out of " + path.filename().string(),
          true);
  if (manyOutputs > 0)
    lines("fz1: warning: " + std::to_string(manyOutputs) + " key split" + (manyOutputs == 1 ? "" : "s") +
              " play through several of the FZ-1's outputs, which an SFZ has no opcode for: they play as one",
          true);
  return out;
}

}  // namespace jobs
