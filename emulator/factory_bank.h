// The bank a fresh virtual FZ-1 starts with: a few synthesized voices at the FZ-1's three
// rates, some with sustain and release loops, and the other voices blank.
//
//   voice  name        rate      samples  loops
//   1      SINE 440    36000 Hz  36000    sustain
//   2      SAW C3      18000 Hz  18000    sustain, release
//   3      NOISE HAT    9000 Hz   2700    none
//   4      BELL C5     36000 Hz  54000    none
//   5      KICK        18000 Hz   9000    none
//   6      SQUARE A2    9000 Hz   9000    sustain, release
//   7..64  blank
//
// Loops are whole periods of the waveform at a constant level, so they play without a click.
#pragma once

#include <array>

#include "emulator/voice.h"

namespace emulator {

std::array<Voice, kVoiceCount> FactoryBank();

}  // namespace emulator
