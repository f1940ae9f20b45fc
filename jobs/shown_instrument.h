// What the bank panel shows of an instrument beside its list of voices: the banks of the full
// dump of the disk image or .fzf shown (or of an instrument being built), each key split with
// the list's voice it plays, and each voice's parameter block for its envelopes.
//
// The list numbers the voices as fz1 restore and fz1 voice show number them: an image's in
// directory order (its voice files and its full dump's voices as they come), a dump's in its
// order. A split names its voice by that number, so a split is found in the list and a
// voice's fields are changed by it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fz1_files/bank.h"
#include "fz1_files/voice_file.h"

namespace jobs {

struct ShownSplit {
  disk::KeySplit split;  // its voice the dump's record
  int voice = 0;         // the list's voice it plays (1..); 0 for a voice the list lacks
};

struct ShownKeyBank {
  std::string name;
  std::vector<ShownSplit> splits;
};

struct ShownVoiceBlock {
  int voice = 0;  // the list's number
  std::string name;
  int file = 0;  // its file on the image (a voice file, or the full dump it is a voice of); 0 off an image
  bool inDump = false;
  std::optional<hostapp::VoiceParameterBlock> block;  // none for a voice that cannot be read
};

struct ShownInstrument {
  enum class Source { kNone, kImage, kFullDump, kDraft };
  Source source = Source::kNone;  // kNone: a backup folder, or nothing shown
  std::string path;               // the image or dump; a draft's sources in words
  std::string label;              // an image's label
  // Why the panel cannot change the image or dump (empty when it can): an image in the
  // earlier fz1 form, a dump on the first of two disks.
  std::string unchangeable;
  std::vector<ShownKeyBank> banks;
  std::vector<ShownVoiceBlock> voices;
};

}  // namespace jobs
