// Sound files for the wave slots, through libsndfile (WAV, AIFF, FLAC and whatever else it
// reads). The FZ-1's own voice files are no sound files of this library's: which of the two
// a name chooses is decided above both (jobs/wave_file.h).
//
// Loading presents the file as a slot holds it: 8-bit files (unsigned in WAV, signed in
// AIFF) become 8-bit unsigned data, 16-bit files stay 16-bit signed little-endian, every
// other sample format (24 and 32 bits, float, companded) is converted to 16 bits. Mono and
// stereo only. The title string gives the name; the instrument (sampler) chunk gives the
// unity note and up to 8 loops; a line of the comment gives the FZ-1's sustain and release
// marks and the places of the loops in the FZ-1's loop table (wave/loop_marks.h).
// Encoding writes the format the name's extension gives (wave/saved_format.h: WAV, AIFF or
// FLAC) with the slot's sample format, the name as its title, the loops in use and the unity
// note where the format keeps them (a WAV's 'smpl' chunk, an AIFF's instrument chunk), and
// the comment line when it has marks or loops out of their places.
//
// Loop ends: a slot holds a loop's end as the 'smpl' chunk does, the last frame of the
// loop. libsndfile's instrument record counts the end one past it (for WAV it adds 1 on
// reading the chunk and takes 1 off on writing it; an AIFF end marker is that position
// already), so the end moves by one between the two, in both directions.
#pragma once

#include <sys/types.h>

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "wave/wave.h"

namespace hostapp {

// What an entry that is no regular file is, in words: "it is a FIFO".
std::string EntryKind(mode_t mode);

// A file that cannot be read or written; what() reads "cannot read KICK.WAV: <reason>".
class WaveFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a file held before it became a slot's wave: its own sample format, and what the
// slot could not show (frames its header claims but the file lacks, samples that are no
// numbers).
struct WaveFileFacts {
  std::string container;            // "WAV", "AIFF", ... as libsndfile names the major format
  std::string sampleFormat;         // "8-bit integer", "16-bit integer", "24-bit integer",
                                    // "32-bit integer", "32-bit float", "64-bit float", "u-law", ...
  bool convertedTo16Bits = false;   // neither 8- nor 16-bit: the slot holds it rounded to 16 bits
  std::uint64_t framesClaimed = 0;  // what the header says the sample data holds
  std::uint64_t framesPresent = 0;  // what the file holds (the wave's frames)
  std::uint64_t notANumber = 0;     // NaN or infinite float samples (held as 0)
  std::string marksProblem;         // what was wrong with the comment's FZ-1 marks, if anything
  std::string marksWithoutLoop;     // how the comment's marks name a loop the file lacks, if
                                    // they do ("sustain=5 names loop 5, ..."): the wave has none
  std::optional<LoopMarks> marksLeftOut;  // those marks
  std::uint32_t loopsDropped = 0;   // loops beyond the eight a voice has, left out
  std::string blockProblem;         // what the file holds that a wave cannot (an FZ-1 voice
                                    // file's loops that make no sense, dropped)
};

struct WaveFileContents {
  Wave wave;
  WaveFileFacts facts;
};

// Reads a sound file (WAV, AIFF, FLAC, ...) that is a regular file; throws WaveFileError
// when it cannot be read, with the reason (a header with a sample rate of 0 is named as
// such).
WaveFileContents ReadSoundFile(const std::string& path);
// Reads a sound file from a stream (standard input, as `receive -` writes it), as
// ReadSoundFile reads a named one; `name` names it in errors.
WaveFileContents ReadSoundStream(std::istream& in, const std::string& name);

// The bytes of the sound file of a wave (only whole frames) in the format that `path`
// names (wave/saved_format.h), as much of the wave as that format keeps. `path` names
// it in errors; a name in no sound format written here throws.
std::vector<std::uint8_t> EncodeSoundFile(const Wave& wave, const std::string& path);

}  // namespace hostapp
