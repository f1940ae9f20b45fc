// The driver's messages, spelled out from the message tables for the emulator's tests, apart
// from the emulator's own codec so that each checks the other.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/voice.h"

namespace emulator::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::uint8_t ChannelByte(int channel) { return static_cast<std::uint8_t>(0x6F + channel); }

inline Bytes RemoteSave(int voice, int channel = 1) {
  return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x7F, 0x00,
          static_cast<std::uint8_t>(voice), 0x01, 0x00, 0xF7};
}
inline Bytes RemoteLoad(int voice, int channel = 1) {
  return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x7F, 0x00,
          static_cast<std::uint8_t>(voice), 0x01, 0x01, 0xF7};
}
inline Bytes Open(unsigned chunks, int voice, int channel = 1) {
  return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x70, 0x01, 0x00, 0x01,
          static_cast<std::uint8_t>(chunks & 0x0F), static_cast<std::uint8_t>((chunks >> 4) & 0x0F),
          static_cast<std::uint8_t>((chunks >> 8) & 0x0F), static_cast<std::uint8_t>((chunks >> 12) & 0x0F),
          0x00, static_cast<std::uint8_t>(voice), 0xF7};
}
inline Bytes Ack(int channel = 1) { return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x72, 0xF7}; }
inline Bytes End(int channel = 1) { return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x71, 0xF7}; }
inline Bytes Error(int channel = 1) { return {0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x73, 0xF7}; }

// A data message around 128 payload nibbles: byte 134 := (0 - sum) AND 0x7F.
inline Bytes DataAround(const std::vector<std::uint8_t>& nibbles, int channel = 1) {
  Bytes m{0xF0, 0x44, 0x02, 0x00, ChannelByte(channel), 0x74};
  unsigned sum = 0;
  for (std::uint8_t n : nibbles) {
    m.push_back(n);
    sum += n;
  }
  m.push_back(static_cast<std::uint8_t>((0u - sum) & 0x7F));
  m.push_back(0xF7);
  return m;
}

// 64 parameter bytes: low nibble, then high nibble, for each.
inline Bytes ParameterMessage(const Payload& bytes, int channel = 1) {
  std::vector<std::uint8_t> nibbles;
  for (std::uint8_t b : bytes) {
    nibbles.push_back(b & 0x0F);
    nibbles.push_back(b >> 4);
  }
  return DataAround(nibbles, channel);
}

// 32 samples: bits 0-3, 4-7, 8-11, 12-15 of each.
inline Bytes SampleMessage(const std::int16_t* samples, int channel = 1) {
  std::vector<std::uint8_t> nibbles;
  for (int s = 0; s < 32; ++s) {
    auto v = static_cast<std::uint16_t>(samples[s]);
    for (int shift = 0; shift < 16; shift += 4) nibbles.push_back((v >> shift) & 0x0F);
  }
  return DataAround(nibbles, channel);
}

}  // namespace emulator::testing
