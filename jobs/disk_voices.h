// The voices of the FZ-1's own files, as waves, and waves made into voice files for a disk:
// what fz1 disk list, get, put, extract and build, and fz1 restore of an image, share.
//
// An image's voices are its voice files and the voices of its full dumps, in directory
// order; a full dump's are its voice records in order; a voice file's is its one voice.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "disk/full_dump.h"
#include "disk/image.h"
#include "hostapp/voice_file.h"
#include "hostapp/wave.h"

namespace jobs {

// What a file named on the command line is, by its name: .fzf a full dump, .fzv a voice
// file, anything else a disk image.
enum class Fz1FileKind { kImage, kFullDump, kVoiceFile };
Fz1FileKind KindOfFz1File(const std::string& path);

struct FoundVoice {
  std::string from;  // where it lies: "file 3 \"KICK\"", "file 2 \"DRUMS\", voice 4", "voice 4"
  hostapp::Wave wave;  // as a receive of the voice gives it, its parameter block kept
  std::string problem;  // what its block holds that a wave cannot (an unknown rate code)
};

// The voices of an image (which must be an FZ-1 disk), of a full dump's data, or of a voice
// file's. Throws disk::DiskError or hostapp::WaveFileError with what cannot be read.
std::vector<FoundVoice> VoicesOfImage(const disk::Image& image);
std::vector<FoundVoice> VoicesOfFullDump(const disk::FullDump& dump, const std::string& prefix);
FoundVoice VoiceOf(const hostapp::VoiceFile& voice, const std::string& from);

// The voices of a file by its kind: an image file, a .fzf or a .fzv. An image that is no
// FZ-1 disk is refused with its first problem.
std::vector<FoundVoice> VoicesOfFile(const std::string& path);

// The counts of a voice file of this many bytes for a disk's information sector: no bank,
// one voice, its sample sectors.
disk::FileCounts VoiceFileCounts(std::size_t bytes);

// A wave made into a voice file for a disk, as a send of it would make the voice.
struct PreparedVoice {
  std::string name;            // the name for the directory: the voice's name
  std::vector<std::uint8_t> file;  // the voice file's bytes
  std::uint64_t frames = 0;
  std::uint32_t rate = 0;
};
struct PutChoices {
  std::optional<std::string> name;  // the voice's name instead of the file's
  std::optional<int> channel;       // 0 left, 1 right, 2 sum; needed for a stereo wave
  bool resample = false;
  std::optional<int> sustain;       // FZ-1 loop numbers, 0 none; default the send's
  std::optional<int> release;
  // The marks for a file that has none of its own (a backup's table), instead of the send's.
  std::optional<hostapp::LoopMarks> marksWithout;
  // The name the voice had on the FZ-1, from a backup's table (kept byte for byte when the
  // file's name is the same or missing), as fz1 restore sends it.
  std::optional<std::string> voiceName;
};
// A WAV, AIFF or FZ-1 voice file read and checked as fz1 send reads it (its warnings on
// `warnings`), and made into the voice file a send of it would leave in the instrument.
// Nothing, with the reason in *why, when a send would refuse it or the choices do not fit it.
std::optional<PreparedVoice> PrepareVoiceFile(const std::string& file, const PutChoices& choices,
                                              std::ostream& warnings, std::string* why);

}  // namespace jobs
