// Waves whose samples and side records a test knows, for the tests of what the files of the
// formats keep of a wave, what they say they leave out, and what a save does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wave/wave.h"

namespace test_waves {

// A wave of a known ramp, 8 or 16 bits, with three loops and marks on the second and third.
inline hostapp::Wave Ramp(int bits) {
  hostapp::Wave w;
  w.bitsPerSample = bits;
  w.samplesPerSec = 36000;
  for (int i = 0; i < 1000; ++i) {
    if (bits == 8) {
      w.data.push_back(static_cast<std::uint8_t>(i));
    } else {
      w.data.push_back(static_cast<std::uint8_t>(i));
      w.data.push_back(static_cast<std::uint8_t>(i >> 8));
    }
  }
  w.name = "BELL C5";
  w.sampler = hostapp::Sampler{};
  w.sampler->unityNote = 57;
  w.loops = {hostapp::Loop{0, 0, 10, 99, 0, 0}, hostapp::Loop{1, 0, 200, 499, 0, 0}, hostapp::Loop{2, 1, 600, 899, 0, 0}};
  w.marks = hostapp::LoopMarks{2, 3};
  return w;
}

// A wave of `frames` frames whose every byte differs from its neighbours, at 22050 Hz.
inline hostapp::Wave Sawtooth(int channels, int bits, std::size_t frames) {
  hostapp::Wave w;
  w.channels = channels;
  w.bitsPerSample = bits;
  w.samplesPerSec = 22050;
  for (std::size_t i = 0; i < frames * channels * (bits / 8); ++i)
    w.data.push_back(static_cast<std::uint8_t>(i * 37 + (i >> 8)));
  return w;
}

}  // namespace test_waves
