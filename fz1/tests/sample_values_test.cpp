/*
 * Builds a two-frame chunk for each table row and checks the signed 16-bit value that SampleValue
 * takes from frame 1 for a given wave format and channel choice. Rows run independently, and a
 * failing one is named by its text.
 */
#include "fz1/sample_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace fz1 {
namespace {

struct Case {
  const char* what;
  std::uint16_t channels;
  std::uint16_t bits;
  std::vector<std::uint8_t> frame;
  std::uint8_t choice;
  std::int16_t expected;
};

TEST(SampleValues, EveryRuleOfTheTable) {
  // In the sum rows each side is halved before the addition: 0xFFFD is -3, -3 / 2 truncates to -1,
  // and -1 + -1 gives -2, where adding first would give -3. 8-bit data is unsigned around 128, so
  // 0xFF becomes 127 * 256 = 0x7F00.
  const Case cases[] = {
      {"16-bit mono word", 1, 16, {0x34, 0x12}, kRight, 0x1234},
      {"8-bit mono zero line", 1, 8, {0x80}, kSum, 0},
      {"8-bit mono top", 1, 8, {0xFF}, kLeft, 0x7F00},
      {"8-bit mono bottom", 1, 8, {0x00}, kLeft, -32768},
      {"16-bit stereo left", 2, 16, {0xFE, 0xFF, 0x02, 0x00}, kLeft, -2},
      {"16-bit stereo right", 2, 16, {0xFE, 0xFF, 0x02, 0x00}, kRight, 2},
      {"16-bit sum halves toward zero", 2, 16, {0xFD, 0xFF, 0xFD, 0xFF}, kSum, -2},
      {"16-bit sum of opposites", 2, 16, {0x03, 0x00, 0xFD, 0xFF}, kSum, 0},
      {"16-bit sum in 16 bits", 2, 16, {0xFF, 0x7F, 0xFF, 0x7F}, kSum, 32766},
      {"8-bit stereo left", 2, 8, {0xFF, 0x00}, kLeft, 0x7F00},
      {"8-bit stereo right", 2, 8, {0xFF, 0x00}, kRight, -32768},
      {"8-bit stereo sum", 2, 8, {0xFF, 0x00}, kSum, 0x3F80 - 0x4000},
      {"a choice above 2 sends left", 2, 16, {0x01, 0x00, 0x02, 0x00}, 3, 1},
  };
  for (const Case& c : cases) {
    WaveFormat f;
    f.channels = c.channels;
    f.bitsPerSample = c.bits;
    std::uint16_t bytesPerFrame = static_cast<std::uint16_t>((c.bits / 8) * c.channels);
    // Frame 1 of the chunk, so the frame offset is exercised too.
    std::vector<std::uint8_t> chunk(bytesPerFrame, 0xAA);
    chunk.insert(chunk.end(), c.frame.begin(), c.frame.end());
    EXPECT_EQ(SampleValue(chunk, f, bytesPerFrame, 1, c.choice), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace fz1
