#include "jobs/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace jobs {

hostapp::Wave MakeTone(const Tone& tone) {
  hostapp::Wave wave;
  wave.channels = 1;
  wave.bitsPerSample = 16;
  wave.samplesPerSec = static_cast<std::uint32_t>(tone.rate);
  std::size_t frames = static_cast<std::size_t>(std::lround(tone.seconds * tone.rate));
  if (frames == 0) frames = 1;
  wave.data.resize(frames * 2);
  for (std::size_t n = 0; n < frames; ++n) {
    double v = 0.5 * std::sin(2.0 * std::numbers::pi * tone.frequency * static_cast<double>(n) / tone.rate);
    auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
    wave.data[2 * n] = static_cast<std::uint8_t>(s & 0xFF);
    wave.data[2 * n + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
  }
  wave.name = tone.name;
  hostapp::Sampler sampler;
  sampler.unityNote = static_cast<std::uint32_t>(std::clamp<long>(std::lround(69.0 + 12.0 * std::log2(tone.frequency / 440.0)), 0, 127));
  sampler.samplePeriod = static_cast<std::uint32_t>(std::lround(1e9 / tone.rate));
  wave.sampler = sampler;
  // A sustain loop over the whole periods of the second half, so it plays back smoothly.
  double period = tone.rate / tone.frequency;
  std::size_t start = frames / 2;
  std::size_t periods = static_cast<std::size_t>((frames - start) / period);
  if (periods > 0) {
    hostapp::Loop loop;
    loop.start = static_cast<std::uint32_t>(start);
    loop.end = static_cast<std::uint32_t>(start + std::lround(periods * period) - 1);
    if (loop.end > loop.start && loop.end < frames) wave.loops.push_back(loop);
  }
  // The loop is the FZ-1's sustain loop: the file says so, and a send marks it so.
  wave.marks = hostapp::LoopMarks{static_cast<std::uint16_t>(wave.loops.empty() ? 0 : 1), 0};
  return wave;
}

}  // namespace jobs
