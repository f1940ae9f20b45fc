// What an instrument is to be made of, before any sample is converted: its voices (each a
// sound file and what the source says beyond it) and its banks of key splits, planned from
// a folder of WAVs, a backup folder or an SFZ file.
//
// A folder of WAVs (WAV, AIFF, FLAC or FZ-1 voice files, in the order of their names, numbers
// in them counted as numbers) is laid over the keyboard around the waves' unity notes (the
// note in a file's name, "Piano C4.wav", "Bass F#1.wav", else its sampler chunk's unity
// note; MIDI 60 is C4): each note takes the keys from the midpoint below it to the midpoint
// above it (a key halfway between goes to the lower note), the lowest down to C-1 and the
// highest up to G9, so one wave plays over every key. Waves that share a note share its keys
// and split the velocities 1 to 127 evenly, in the order of their names. When no wave says
// its note, or when asked (KeyLayout::kChromatic), each wave takes one key of its own from C2
// up, its unity note that key. A folder where some waves say their note and others do not is
// refused, naming those that do not.
//
// A backup folder (bank.tsv) that fz1 disk extract filled from a full dump gives back the
// dump's banks from its banks.tsv (a split of a voice the folder does not hold whole left out,
// and said). Without banks.tsv it plays each voice over the key splits its keys and
// velocities columns give, in one bank; its voices that no split plays are kept as voices of
// the dump; a table without those columns is laid out as a folder of WAVs is, over the unity
// notes its note column gives. --keys chromatic lays out any backup folder anew.
//
// An SFZ file (fz1_files/sfz.h): each region a key split; the regions that play the same sample
// with the same loop, pitch and filter are one voice. Its opcodes map as follows; any other is
// named in one warning line:
//   sample               the voice's sound file (from the SFZ's folder)
//   lokey hikey key      the split's keys (key: both, and pitch_keycenter); numbers or names
//   pitch_keycenter      the voice's unity note and the split's root key ("sample": the sound
//                        file's unity note); 60 without
//   lovel hivel          the split's velocities (1 to 127 without)
//   transpose tune       the voice's pitch offset: semitones and cents, in 1/256 semitone
//   loop_mode            no_loop and one_shot: no loop; loop_sustain: the loop is the sustain
//   (loopmode)           loop; loop_continuous: the release loop (played on after the key is
//                        let go); without it, the sound file's own loops and marks
//   loop_start loop_end  the loop (loopstart, loopend): one of the file's loops when it is
//                        one of them, its marks kept, else the voice's one loop
//   mutegroup            a mono output of its own for the group (mutegroup N: output N,
//                        counted over 8), whose notes cut each other; all eight without
//   cutoff resonance     the voice's filter offset (fully open at 18000 Hz and above, closed at
//                        20 Hz, on a scale of octaves) and resonance (0 to 40 dB as 0 to 255)
//   volume               the split's level: 127 at 0 dB, 127 x 10^(dB/20) below
//   lochan hichan        the split's MIDI channel (one channel: lochan)
// Each SFZ <group> (and the regions under none) may be a bank of its own (`bankPerGroup`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fz1_files/bank.h"
#include "wave/wave.h"
#include "jobs/disk_folders.h"

namespace jobs {

struct PlannedVoice {
  std::string file;   // the sound file (for a wave in memory, its name)
  // The wave itself, for a voice planned from a wave in memory (a slot of the window); else
  // the file is read when the voice is made.
  std::shared_ptr<const hostapp::Wave> wave;
  std::string shown;  // how lines name it
  std::uint32_t rate = 0;  // as the file holds it
  std::uint64_t frames = 0;
  int channels = 1;
  std::uint8_t unityNote = 60;
  // What the source says beyond the file, set over its wave: the loop table and the marks
  // (none: the file's own), the name and marks a backup recorded.
  std::optional<std::vector<hostapp::Loop>> loops;
  std::optional<hostapp::LoopMarks> marks;
  std::optional<std::string> voiceName;
  std::optional<hostapp::LoopMarks> backedUpMarks;
  // The voice's pitch offset, filter and resonance, where the source gives them (else a new
  // voice's, or those of the voice file it is).
  std::optional<std::int16_t> pitchOffset;
  std::optional<std::uint8_t> filter;
  std::optional<std::uint8_t> resonance;

  // Whether the two make one voice: the same file, played alike.
  bool SameVoiceAs(const PlannedVoice& other) const;
};

struct PlannedBank {
  std::string name;
  std::vector<disk::KeySplit> splits;  // their voice: a place in the plan's voices
};

struct InstrumentPlan {
  std::vector<PlannedVoice> voices;
  std::vector<PlannedBank> banks;
  int failed = 0;  // sound files that could not be read, told and left out
};

enum class KeyLayout { kAroundNotes, kChromatic };
// The key the first wave takes in a chromatic layout: C2.
inline constexpr int kChromaticFirstKey = 36;

// The key splits of waves with these unity notes, in order (each split's voice the place of
// its wave), laid over the keyboard as the header says.
std::vector<disk::KeySplit> SplitsAroundNotes(const std::vector<int>& notes);
// One key each from C2 up, for `count` waves (at most 92: up to G9).
std::vector<disk::KeySplit> ChromaticSplits(std::size_t count);

// The unity note a file's name gives: its last word that is a note name ("C4", "F#3",
// "Bb2"), words parted by spaces, '_', '-' or '.'; none without one.
std::optional<int> NoteInName(const std::string& stem);

// The plan of one source: a folder of WAVs, a backup folder (with bank.tsv) or an SFZ file,
// one bank named `bankName`, or with `bankPerGroup` one bank for each of an SFZ's groups.
// Told on `lines`: what is left out and why (failures), what a reader should know. Throws
// JobError (unusable) for a source that gives no instrument: no sound file, a folder whose
// notes do not add up, an SFZ that cannot be read.
InstrumentPlan PlanSource(const std::filesystem::path& source, KeyLayout layout, bool bankPerGroup,
                          const std::string& bankName, const DiskLines& lines);

// The plan of waves in memory (the window's slots), laid over the keys as a folder of WAVs
// is: each wave's unity note the note in its name, else its sampler record's.
struct NamedWave {
  std::string name;  // where it comes from, for what is told ("slot 2")
  hostapp::Wave wave;
};
// Throws JobError as PlanSource does (bad request: no wave).
InstrumentPlan PlanWaves(const std::vector<NamedWave>& waves, KeyLayout layout, const std::string& bankName,
                         const DiskLines& lines);

// Several plans as one: their banks as banks of their own (`bankEach`), else every split in
// the first's bank; one plan as it is (a backup folder's banks.tsv may give it several).
InstrumentPlan Joined(std::vector<InstrumentPlan> plans, bool bankEach);

}  // namespace jobs
