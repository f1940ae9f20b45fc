// A full dump back out to a computer: its voices as WAV files in a backup folder (as fz1
// disk extract writes one: "NN NAME.wav", with loops and marks as fz1 receive writes them,
// and bank.tsv with each voice's keys), and, when asked, an SFZ file whose regions play the
// instrument as the FZ-1 maps it, so a DAW or `fz1 dump build` of it plays the same.
//
// The SFZ holds one <group> a bank (its group_label the bank's name) and one <region> a key
// split, its opcodes as `fz1 dump build` reads them (jobs/instrument_plan.h): lokey, hikey,
// lovel, hivel, pitch_keycenter (the split's root key), lochan and hichan (a MIDI channel
// other than 1), mutegroup (a split on one mono output), volume (a level below 127),
// transpose and tune (the voice's pitch offset), cutoff and resonance (a filter offset or
// resonance), loop_mode, loop_start and loop_end (the voice's release loop as loop_continuous,
// else its sustain loop as loop_sustain), sample last. A dump without banks gives a region
// for each voice over its own key range. What an SFZ has no opcode for (an output mask of
// several outputs, the envelopes, the LFO) is told.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "jobs/disk_folders.h"

namespace jobs {

struct ExportOutcome {
  ExtractOutcome voices;
  std::string sfz;    // the SFZ file written; empty when none was asked
  int regions = 0;
};

// Writes the instrument of `source` (a .fzf, or an image holding a full dump; with `second`,
// the second disk of a dump saved on two) into `dir` (new or empty), with an SFZ file when
// `sfz`. Throws JobError for a source that holds no full dump (unusable), or what cannot be
// written (failed); voices that cannot be read are told and left out, as fz1 disk extract leaves
// them, and so are the key splits that play them.
ExportOutcome ExportInstrument(const std::string& source, const std::optional<std::string>& second,
                               const std::filesystem::path& dir, bool sfz, const DiskLines& lines);

}  // namespace jobs
