// An instrument built from its sources (jobs/instrument_plan.h) into a full dump: a .fzf
// file, or a disk image holding FULL-DATA-FZ (two images when it is saved on two disks).
//
// Each voice is its sound file as a send takes it (checked as fz1 send checks it; a stereo
// wave as the sum of its channels), at the FZ-1 rate its own rate gives (36000 Hz above
// 27000, 18000 above 13500, else 9000), converted to that rate when it is at another, so it
// plays at its pitch. Its samples start at a sector of their own in the wave memory. Its
// block is a new voice's (a WAV keeps no envelopes, filter or LFO), or a voice file's own,
// with what the source gives over it (pitch offset, filter, resonance), its key range
// (bytes 174 and 175) the keys its splits play.
//
// The instrument's memory holds 2 MB of samples (2048 sectors); a disk holds 1276 sectors of
// a file. A dump larger than a disk is refused with the sizes named, unless `fit` (voices
// converted to lower rates, 36000 to 18000 to 9000 Hz, until it fits one disk: of the
// voices at the highest rate, the one that takes the most memory first, so that the fewest
// change) or `twoDisks` (an image saved on two disks, OUT-1.img and OUT-2.img, as the
// instrument saves one; a dump that fits one disk is one image, OUT.img).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fz1_files/image.h"
#include "jobs/disk_folders.h"
#include "jobs/instrument_plan.h"

namespace jobs {

struct InstrumentChoices {
  std::vector<std::string> from;     // folders of WAVs, backup folders, SFZ files
  std::string out;                   // OUT.fzf or OUT.img
  KeyLayout keys = KeyLayout::kAroundNotes;
  bool bankPerGroup = false;         // a bank for each source, and for each SFZ group
  bool fit = false;
  bool twoDisks = false;
  bool replace = false;              // write over files of the names
  std::optional<std::string> name;   // the first bank's name, the dump's (default: from the first source)
};

// A voice whose rate `fit` lowered.
struct RateChange {
  int voice = 0;  // 1..64
  std::string name;
  std::uint32_t from = 0, to = 0;
};

struct BuiltInstrument {
  std::vector<std::string> written;  // the files, in order
  int voices = 0;
  int banks = 0;
  int splits = 0;
  disk::FileCounts counts;
  std::vector<RateChange> fitted;
  int converted = 0;  // voices converted to their FZ-1 rate
  int stereo = 0;     // stereo waves taken as the sum of their channels
  int failed = 0;     // sound files, regions or voices told and left out
};

// The plan of the choices' sources, joined as `bankPerGroup` says and held to what the
// instrument holds (64 voices, 8 banks, 64 key splits a bank). A face may change it (the key
// splits dragged on a keyboard) before it is built; with no `out`, before the file it goes
// into is chosen. Throws JobError as BuildInstrument does.
InstrumentPlan PlanInstrument(const InstrumentChoices& choices, const DiskLines& lines);
// Builds the instrument of a plan and writes it as the choices say (their sources unused).
BuiltInstrument BuildInstrument(InstrumentPlan plan, const InstrumentChoices& choices, const DiskLines& lines);

// Plans the instrument, builds it and writes it. Told on `lines`: each voice as it is made,
// what is left out and why (failures), what changed. Throws JobError, writing nothing: bad
// request for choices that do not go together, files that exist (unless `replace`), a dump
// larger than a disk without `fit` or `twoDisks`; unusable for sources that give no
// instrument, more than the instrument holds (64 voices, 8 banks, 64 key splits a bank, 2 MB
// of samples), a dump that `fit` cannot fit; failed when a file cannot be written.
BuiltInstrument BuildInstrument(const InstrumentChoices& choices, const DiskLines& lines);

// The names of the two images of a dump saved on two disks: OUT-1.img, OUT-2.img.
std::string TwoDiskImageName(const std::string& image, int disk);

}  // namespace jobs
