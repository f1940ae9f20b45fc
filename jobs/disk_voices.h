// The voices of the FZ-1's own files, as waves, and waves made into voice files for a disk:
// what fz1 disk list, get, put, extract and build, and fz1 restore of an image, share.
//
// An image's voices are its voice files and the voices of its full dumps, in directory
// order; a full dump's are its voice records in order; a voice file's is its one voice.
// Every one of them is taken by the one rule of fz1_files/voice_file.h, and its samples are
// read when they are wanted, one voice at a time, so that no file costs more memory than
// the largest the instrument writes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fz1_files/full_dump.h"
#include "fz1_files/image.h"
#include "fz1_files/voice_file.h"
#include "wave/wave.h"

namespace jobs {

// What an FZ-1 file named on the command line is: what its head says (a full dump, a voice
// file, a bank file or an effects file), else by its name: .fzf a full dump, .fzv a voice
// file, .fzb a bank file, .fze an effects file, anything else a disk image.
enum class Fz1FileKind { kImage, kFullDump, kVoiceFile, kBankFile, kEffectsFile };
Fz1FileKind KindOfFz1File(const std::string& path, std::span<const std::uint8_t> bytes);

// The bytes of an FZ-1 file of any kind, read without waiting and only up to the largest
// of its kind (a full dump: 2 121 728 bytes). Throws JobError (unusable).
struct Fz1FileBytes {
  Fz1FileKind kind = Fz1FileKind::kImage;
  std::vector<std::uint8_t> bytes;
};
Fz1FileBytes ReadFz1File(const std::string& path);

struct FoundVoice {
  std::string from;   // where it lies: "file 3 \"KICK\"", "file 2 \"FULL-DATA-FZ\", voice 4", "voice 4"
  std::string name;   // as its block holds it
  hostapp::CheckedVoice checked;  // its block, length and warnings, or why it cannot be read
  // Its samples, read when wanted. Throws JobError (unusable).
  std::function<hostapp::VoiceFile()> load;
  // The full dump it is a voice of, and its place among the dump's voices (0..63); none for
  // a voice file's voice.
  std::shared_ptr<const disk::FullDump> dump;
  int record = -1;

  bool Readable() const { return checked.refusal.empty(); }
  // The wave of the voice without its samples: rate, name, note, loops and marks.
  hostapp::Wave Facts() const;
  // The wave with its samples, as a receive of the voice gives it, its parameter block kept.
  hostapp::Wave Wave() const;
};

// The voices of a file or image, and the files of an image that give none because they
// cannot be read at all (each "file 3 \"KICK\": <reason>").
struct Fz1Voices {
  std::vector<FoundVoice> voices;
  std::vector<std::string> unreadable;
  std::vector<std::string> notes;  // what a reader should know: files in the earlier fz1 form
};

// The voices of a disk file: a voice file's, a full dump's (`second`: the second disk of a
// two-disk dump, whose file continues its wave memory), none for other types. Throws
// JobError (unusable) when the file cannot be read at all.
std::vector<FoundVoice> VoicesOfDiskFile(const disk::Image& image, const disk::DiskFile& file,
                                         const disk::Image* second = nullptr);
// The voices of an image that is an FZ-1 disk (`second`: the second disk of its two-disk
// dump), of a full dump's data, of a voice file's.
Fz1Voices VoicesOfImage(const disk::Image& image, const disk::Image* second = nullptr);
std::vector<FoundVoice> VoicesOfFullDump(std::shared_ptr<const disk::FullDump> dump, const std::string& what,
                                         const std::string& prefix);
FoundVoice VoiceOf(hostapp::VoiceFile voice, const std::string& from);

// The full dump of a file: a .fzf, or the one full dump of an image (with the image of its
// second disk, for a dump saved on two). Throws disk::DiskError or hostapp::WaveFileError
// for a file that holds none or cannot be read.
std::shared_ptr<const disk::FullDump> FullDumpOfFile(const std::string& path,
                                                     const std::optional<std::string>& second = std::nullopt);

// The voices of a file by its kind: an image file (with the image of the second disk of a
// two-disk full dump, when given), a .fzf or a .fzv. An image that is no FZ-1 disk is refused
// with its first problem. Throws JobError (unusable).
Fz1Voices VoicesOfFile(const std::string& path, const std::optional<std::string>& second = std::nullopt);

// "1:100-900 2:1000-1999", the loops of a wave in use, joined by `between`.
std::string LoopList(const hostapp::Wave& wave, const char* between);
// "18000 Hz, 4000 frames, loops 1:100-900 2:1000-1999, sustain 1, release 2"
std::string VoiceFacts(const FoundVoice& voice);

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
// Throws JobError when a send would refuse it or the choices do not fit it.
PreparedVoice PrepareVoiceFile(const std::string& file, const PutChoices& choices, std::ostream& warnings);

}  // namespace jobs
