// A wave's file, whichever of its kinds a name chooses: a sound file through libsndfile
// (wave/sound_file.h) or an FZ-1 voice file (fz1_files/voice_file.h). The choice is made
// here, above both, so that neither knows the other.
//
//   the name ends in      it is               it keeps
//   .fzv                  an FZ-1 voice file  one channel (the left of a stereo wave) at one of
//                                             the FZ-1's rates (fz1_files/voice_file.h)
//   .wav, .wave, none     a WAV file          as wave/saved_format.h says
//   .aif, .aiff           an AIFF file
//   .flac                 a FLAC file
//   anything else         refused, naming the formats above
//
// The extension is matched in any case ("TAKE.AIFF", "V.FZV").
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "jobs/job_error.h"
#include "wave/sound_file.h"
#include "wave/wave.h"

namespace jobs {

enum class SavedFormat { kWav, kAiff, kFlac, kVoiceFile };

// The format a wave saved as `path` is written in; throws JobError (bad request) "cannot
// write PATH: ..." for a name whose extension names none of them.
SavedFormat SavedFormatOf(const std::string& path);

// What saving the wave as `path` leaves out, in words ("loop 3 and the release mark are left
// out: AIFF keeps two loops"); empty when the file keeps everything, or when the name is
// refused (which the save itself says).
std::string LeftOutOnSaving(const hostapp::Wave& wave, const std::string& path);

// Reads a sound file, or an FZ-1 voice file when the name ends in .fzv; throws JobError
// (unusable) when it cannot be read, with the reason.
hostapp::WaveFileContents ReadWaveFile(const std::string& path);
// Reads a sound file from a stream (standard input, as `receive -` writes it), `name` naming
// it in errors; a voice file has no mark of its own to be known by there. Throws as
// ReadWaveFile does.
hostapp::WaveFileContents ReadWaveStream(std::istream& in, const std::string& name);
// ReadWaveFile's wave alone.
hostapp::Wave LoadWaveFile(const std::string& path);

// The bytes of the file of a wave in the format that `path` names, as much of the wave as
// that format keeps (an FZ-1 voice file holds the left channel of a stereo wave). `path`
// names it in errors; a name in no format that is written throws JobError (bad request), a
// wave that the format cannot hold JobError (failed).
std::vector<std::uint8_t> EncodeWaveFile(const hostapp::Wave& wave, const std::string& path);

// Writes the file (in the format that `path` names) where hostapp::OutputFile says (a regular
// file through a temporary file beside it and a rename, so a failed save leaves neither a
// half-written file nor a changed old one; a device, a FIFO or "-" straight). Throws
// JobError (failed) when it is not written.
void SaveWaveFile(const std::string& path, const hostapp::Wave& wave);
// Writes the file as an entry of a folder the program keeps (OutputFile::Written::
// kAsFolderEntry): a regular file renamed over whatever has the name, nothing followed.
void SaveWaveFileInFolder(const std::string& path, const hostapp::Wave& wave);

}  // namespace jobs
