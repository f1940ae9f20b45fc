// A sine test tone: 16-bit mono at half of full scale, named, with the unity note nearest its
// frequency and one sustain loop over the whole periods of its second half, so that it plays
// back smoothly on the FZ-1.
#pragma once

#include <string>

#include "wave/wave.h"

namespace jobs {

// The tone to make.
struct Tone {
  int rate = 36000;  // samples a second
  double seconds = 1.0;
  double frequency = 440.0;  // Hz
  std::string name = "TONE";
};

// At least one frame long.
hostapp::Wave MakeTone(const Tone& tone);

}  // namespace jobs
