// The sound file format a wave is saved in, chosen by the name it is saved under, and what
// that format keeps of the wave:
//
//   the name ends in      written as          it keeps
//   .wav, .wave, or has   WAV                 all a slot holds: samples, rate, name, the unity
//   no extension (a                           note, up to 8 loops ('smpl'), the FZ-1's marks
//   device, a FIFO, "-")                      and the loops' places (the comment's line)
//   .aif, .aiff           AIFF                the same with two loops at most: its instrument
//                                             chunk has a sustain and a release loop, each
//                                             forward or alternating
//   .flac                 FLAC                samples, rate and name: no loops, no unity note,
//                                             no marks
//   anything else         no sound file written here (an FZ-1 voice file, .fzv, is chosen
//                                             above both, jobs/wave_file.h)
//
// The extension is matched in any case ("TAKE.AIFF").
#pragma once

#include <optional>
#include <string>

#include "wave/wave.h"

namespace hostapp {

enum class SoundFormat { kWav, kAiff, kFlac };

// The format a wave saved as `path` is written in; nothing for a name whose extension names
// none of them.
std::optional<SoundFormat> SoundFormatOf(const std::string& path);

// The wave as a file of that format keeps it, and what it leaves out in words ("loop 3 and
// the release mark are left out: AIFF keeps two loops"), empty when it keeps everything.
struct KeptWave {
  Wave wave;
  std::string leftOut;
};
KeptWave WhatTheFormatKeeps(SoundFormat format, Wave wave);

}  // namespace hostapp
