// The sample values of a send: every sample goes out as a signed 16-bit value taken from
// one frame of the host's data in the transfer buffer.
//
//   channels  bits   choice        value
//   1         > 8    any           the word at the frame's start
//   1         <= 8   any           (x - 128) * 256, x the byte at the frame's start
//   > 1       > 8    0 Left        the word at the frame's start
//   > 1       > 8    1 Right       the word 2 bytes further on
//   > 1       > 8    2 Sum         R / 2 + L / 2 (each halved toward zero, added in 16 bits)
//   > 1       <= 8   0, 1, 2       as above with bytes converted by (x - 128) * 256
//
// A choice above 2 (only a hand-edited settings file holds one) sends Left, the choice a
// missing setting gives.
#pragma once

#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace fz1 {

struct WaveFormat {
  std::uint16_t channels = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::int32_t dataLength = 0;
};

// The fields of a WaveDesc that a send reads.
WaveFormat ReadWaveFormat(platform::FarPtr waveDesc);

enum ChannelChoiceValue : std::uint8_t { kLeft = 0, kRight = 1, kSum = 2 };

// The value of frame n of a chunk (the frame starts at byte n * bytesPerFrame).
std::int16_t SampleValue(std::span<const std::uint8_t> chunk, const WaveFormat& format,
                         std::uint16_t bytesPerFrame, int n, std::uint8_t channelChoice);

}  // namespace fz1
