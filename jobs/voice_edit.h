// Every parameter of a voice, shown and changed where the voice lies: in a voice file (.fzv),
// a full dump (.fzf) or a disk image (its voice files and its full dump's voices, numbered
// in directory order as fz1 restore numbers them). The fields are those of
// jobs/voice_fields.h.
//
// A change is made on a copy in memory and written as every change of an image is: under the
// file's lock, to a new file beside it renamed over it, so a failure leaves the file as it
// was. The voice must still be one afterwards: a change that the one rule would refuse, or
// that would make it drop a loop (a loop outside the range), is refused and nothing is
// written. A WAV, AIFF or FLAC file keeps no such fields, and is refused for saying so.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wave/wave.h"
#include "jobs/disk_folders.h"

namespace jobs {

struct VoiceBlock {
  int number = 0;     // 1.. in the file
  std::string from;   // where it lies: "voice 1", "file 2 \"FULL-DATA-FZ\", voice 4"
  std::string name;
  hostapp::VoiceParameterBlock block{};  // as the file holds it (a dump's addresses in its memory)
};

// The voices of a file. Throws JobError (unusable) for a file that holds none or cannot be
// read, and for a sound file ("a WAV keeps no voice parameters").
std::vector<VoiceBlock> VoiceBlocksOf(const std::string& path);

// The voice `voice` (1..) of the file, or its one voice when nothing is given. Throws
// JobError (bad request) when the file holds no such voice, or several and none is given.
VoiceBlock VoiceBlockOf(const std::string& path, std::optional<int> voice);

struct FieldChange {
  std::string field;
  std::string before, after;  // the values as shown
};

// Sets each field (name, value as shown) of the voice, in the order given, and writes the
// file. Returns what changed. Throws JobError, the file left as it was: bad request for a
// field that is none, a value beyond its limits, a voice the change would break; unusable for
// a file that cannot be read or changed; failed for one that cannot be written.
std::vector<FieldChange> SetVoiceFields(const std::string& path, std::optional<int> voice,
                                        const std::vector<std::pair<std::string, std::string>>& values,
                                        const DiskLines& lines);

}  // namespace jobs
