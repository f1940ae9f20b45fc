/*
 * Gets the 16-bit samples and loop marks for an FZ-1 voice from a wave alone, with no state kept
 * between calls.
 */
#include "fz1_files/sent_voice.h"

#include "host/records.h"

namespace hostapp {

namespace {

// Low byte first, so the bytes 0x34 0x12 give 0x1234.
std::int16_t Word(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
}
// 0 gives -32768, 128 gives 0 and 255 gives 32512.
std::int16_t FromByte(std::uint8_t x) { return static_cast<std::int16_t>((x - 128) * 256); }

}  // namespace

std::vector<std::int16_t> SentSamples(const Wave& w, int channel) {
  const std::size_t frames = w.Frames();
  const std::size_t perFrame = static_cast<std::size_t>(w.BytesPerFrame());
  const bool eightBit = w.bitsPerSample <= 8;
  const std::size_t second = eightBit ? 1 : 2;  // where a frame's right channel starts
  std::vector<std::int16_t> samples(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const std::size_t at = n * perFrame;
    auto value = [&](std::size_t offset) {
      return eightBit ? FromByte(w.data[at + offset]) : Word(w.data, at + offset);
    };
    if (w.channels < 2 || (channel != kSendRight && channel != kSendSum)) {
      samples[n] = value(0);
    } else if (channel == kSendRight) {
      samples[n] = value(second);
    } else {
      // Halving before adding keeps the sum in 16 bits: 32767 on both sides gives 16383 + 16383 =
      // 32766.
      samples[n] = static_cast<std::int16_t>(value(second) / 2 + value(0) / 2);
    }
  }
  return samples;
}

LoopMarks DefaultMarks(const Wave& wave) {
  if (wave.marks) return *wave.marks;
  LoopMarks marks;
  // Marks count loops from 1, as 0 means none: with loop 0 empty and loop 1 in use, sustain
  // becomes 2.
  for (std::size_t i = 0; i < wave.loops.size() && marks.sustain == 0; ++i) {
    if (wave.loops[i].type != host::loop::kTypeEmpty) marks.sustain = static_cast<std::uint16_t>(i + 1);
  }
  return marks;
}

}  // namespace hostapp
