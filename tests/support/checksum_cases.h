// The data message's checksum, worked out by hand: (0 - S) AND 0x7F with S the 8-bit sum of
// the 128 payload nibbles. The driver's encoder (fz1/sysex_codes.h) and the virtual FZ-1's
// own (emulator/sysex.h) are written apart on purpose, so that each checks the other; both
// run this one table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tests {

struct ChecksumCase {
  const char* what;
  std::array<std::uint8_t, 128> payload;  // nibbles
  std::uint8_t checksum;
};

inline std::vector<ChecksumCase> ChecksumCases() {
  auto payload = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> nibbles) {
    std::array<std::uint8_t, 128> p{};
    for (auto [at, value] : nibbles) p[at] = value;
    return p;
  };
  std::array<std::uint8_t, 128> fifteens;
  fifteens.fill(0x0F);
  std::array<std::uint8_t, 128> twenty{};  // twenty nibbles of 15: 300, past a byte
  for (std::size_t i = 0; i < 20; ++i) twenty[i] = 0x0F;
  std::array<std::uint8_t, 128> twelves;  // 64 bytes of 0x12, low nibble first
  for (std::size_t i = 0; i < 128; ++i) twelves[i] = i % 2 == 0 ? 0x02 : 0x01;
  return {
      {"all zero", payload({}), 0x00},
      {"nibbles sum to 1", payload({{0, 1}}), 0x7F},
      {"nibbles sum to 3, apart", payload({{5, 2}, {77, 1}}), 0x7D},
      {"sum 300 wraps to 44", twenty, 0x54},
      {"128 nibbles of 0x0F (1920, 0x80 in a byte)", fifteens, 0x00},
      {"64 parameter bytes of 0x12", twelves, 0x40},
  };
}

}  // namespace tests
