// Small waves written as their sample values, and read back so, for the edits' tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "editing/samples.h"
#include "wave/wave.h"

namespace editing_test {

// A wave of `channels` interleaved channels holding `samples` (signed values; 8-bit ones are
// stored with 128 added).
inline hostapp::Wave WaveOf(std::vector<int> samples, int channels = 1, int bits = 16) {
  hostapp::Wave w;
  w.channels = channels;
  w.bitsPerSample = bits;
  w.samplesPerSec = 36000;
  w.data.assign(samples.size() * static_cast<std::size_t>(bits / 8), 0);
  for (std::size_t i = 0; i < samples.size(); ++i)
    editing::SetSampleAt(w, i / static_cast<std::size_t>(channels), static_cast<int>(i % static_cast<std::size_t>(channels)),
                         samples[i]);
  return w;
}

// Every sample of the wave, interleaved.
inline std::vector<int> SamplesOf(const hostapp::Wave& w) {
  std::vector<int> out;
  for (std::size_t f = 0; f < w.Frames(); ++f)
    for (int c = 0; c < w.channels; ++c) out.push_back(editing::SampleAt(w, f, c));
  return out;
}

inline hostapp::Loop LoopAt(std::uint32_t entry, std::uint32_t start, std::uint32_t end) {
  return {host::loop::kFirstIdentifier + entry, host::loop::kTypeForward, start, end, 0, 0};
}

// Ten frames 0, 100, ..., 900 with three loops: 1 over frames 1-2, 2 over 4-6, 3 over 7-8;
// loop 2 carries the sustain mark, loop 3 the release mark.
inline hostapp::Wave TenFrames() {
  hostapp::Wave w = WaveOf({0, 100, 200, 300, 400, 500, 600, 700, 800, 900});
  w.loops = {LoopAt(0, 1, 2), LoopAt(1, 4, 6), LoopAt(2, 7, 8)};
  w.marks = hostapp::LoopMarks{2, 3};
  return w;
}

}  // namespace editing_test
