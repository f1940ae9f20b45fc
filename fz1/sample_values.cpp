/*
 * Turns one frame of the host's raw wave bytes into a signed 16-bit sample. ReadWaveFormat copies
 * the layout fields out of the wave description, and SampleValue uses them to choose the decoding
 * and the channel.
 */
#include "fz1/sample_values.h"

#include "host/records.h"

namespace fz1 {

WaveFormat ReadWaveFormat(platform::FarPtr waveDesc) {
  WaveFormat f;
  f.channels = platform::ReadU16(waveDesc, host::wave::kChannels);
  f.blockAlign = platform::ReadU16(waveDesc, host::wave::kBlockAlign);
  f.bitsPerSample = platform::ReadU16(waveDesc, host::wave::kBitsPerSample);
  f.dataLength = platform::ReadI32(waveDesc, host::wave::kDataLength);
  return f;
}

namespace {
std::int16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
// Unsigned 8-bit, centred on 128: 0 gives -32768, 128 gives 0, 255 gives 32512.
std::int16_t Byte(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>((b[at] - 128) * 256);
}
}  // namespace

// `chunk` must hold frame n whole; no bounds are checked here.
std::int16_t SampleValue(std::span<const std::uint8_t> chunk, const WaveFormat& format,
                         std::uint16_t bytesPerFrame, int n, std::uint8_t channelChoice) {
  std::size_t at = static_cast<std::size_t>(n) * bytesPerFrame;
  bool words = format.bitsPerSample > 8;
  auto value = [&](std::size_t offset) { return words ? Word(chunk, offset) : Byte(chunk, offset); };
  if (format.channels <= 1) return value(at);
  std::size_t second = at + (words ? 2 : 1);
  switch (channelChoice) {
    case kRight: return value(second);
    // Halved before adding, so the sum stays in range: twice 32767 gives 32766.
    case kSum: return static_cast<std::int16_t>(value(second) / 2 + value(at) / 2);
    default: return value(at);
  }
}

}  // namespace fz1
