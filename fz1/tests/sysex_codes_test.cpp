/*
 * Checks the byte-level coding of FZ-1 data messages. Bytes and samples are split into 128
 * nibbles, lowest first, which the checksum then covers and DataMessage wraps in header and end
 * byte. Decoding is tested both as a round trip and against hand-written values.
 */
#include "fz1/sysex_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/checksum_cases.h"

namespace fz1::sysex {
namespace {

TEST(SysexHeader, ChannelByteStaysInsideTheChannelRange) {
  EXPECT_EQ(ChannelByte(0), 0x70);
  EXPECT_EQ(ChannelByte(1), 0x71);
  EXPECT_EQ(ChannelByte(15), 0x7F);
  // A channel outside 0..15 must never make byte 4 a status byte (0x80 and up).
  for (int c = 16; c < 256; ++c) {
    // Together the two bounds hold the high nibble at 7 without fixing which channel an
    // out-of-range number maps to.
    EXPECT_LT(ChannelByte(static_cast<std::uint8_t>(c)), 0x80) << c;
    EXPECT_GE(ChannelByte(static_cast<std::uint8_t>(c)), 0x70) << c;
  }
}

TEST(SysexChecksum, WorkedExamples) {
  for (const tests::ChecksumCase& c : tests::ChecksumCases()) {
    EXPECT_EQ(Checksum(c.payload), c.checksum) << c.what;
  }
  std::array<std::uint8_t, data::kBytes> parameters;
  // Each 0x12 encodes as 2 then 1, so 64 of them sum to 192 and need 64 more to reach 256.
  parameters.fill(0x12);
  EXPECT_EQ(EncodeBytes(parameters), tests::ChecksumCases().back().payload) << "the table's last case, encoded";
}

TEST(SysexChecksum, PayloadAndChecksumAddUpToAMultipleOf128) {
  std::array<std::uint8_t, data::kBytes> bytes;
  // The cast wraps past 255, as at i = 7 where 264 becomes 8, which spreads varied nibbles over
  // the payload.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const Payload payload = EncodeBytes(bytes);
  unsigned sum = Checksum(payload);
  for (std::uint8_t n : payload) sum += n;
  EXPECT_EQ(sum % 128, 0u);
}

TEST(SysexByteCode, LowNibbleFirstAndDecodesBack) {
  std::array<std::uint8_t, data::kBytes> bytes{};
  bytes[0] = 0xFF;
  bytes[1] = 0x12;
  // The last byte must fill the last pair, payload 126 and 127.
  bytes[63] = 0xA5;
  const Payload payload = EncodeBytes(bytes);
  EXPECT_EQ(payload[0], 0x0F);
  EXPECT_EQ(payload[1], 0x0F);
  EXPECT_EQ(payload[2], 0x02);
  EXPECT_EQ(payload[3], 0x01);
  EXPECT_EQ(payload[126], 0x05);
  EXPECT_EQ(payload[127], 0x0A);
  EXPECT_EQ(DecodeBytes(payload), bytes);
}

// Fixed input catches a nibble swap made in both directions, which a round trip would hide.
TEST(SysexByteCode, DecodesListedPairs) {
  Payload payload{};
  payload[0] = 0x0F;
  payload[1] = 0x0F;
  payload[2] = 0x02;
  payload[3] = 0x01;
  const auto bytes = DecodeBytes(payload);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x12);
}

TEST(SysexSampleCode, FourNibblesLowestFirst) {
  std::array<std::int16_t, data::kSamples> samples{};
  samples[0] = 0x1234;
  samples[1] = -2;
  // -32768 is 0x8000, so its only nonzero nibble lands at 4 * 31 + 3 = 127.
  samples[31] = -32768;
  const Payload payload = EncodeSamples(samples);
  const std::array<std::uint8_t, 4> first{payload[0], payload[1], payload[2], payload[3]};
  const std::array<std::uint8_t, 4> second{payload[4], payload[5], payload[6], payload[7]};
  EXPECT_EQ(first, (std::array<std::uint8_t, 4>{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(second, (std::array<std::uint8_t, 4>{0x0E, 0x0F, 0x0F, 0x0F}));
  EXPECT_EQ(payload[127], 0x08);
  EXPECT_EQ(DecodeSamples(payload), samples);
}

TEST(SysexDataMessage, FramesPayloadWithHeaderChecksumAndEnd) {
  Payload payload{};
  // A payload summing to 1 needs the checksum 127, or 0x7F.
  payload[0] = 1;
  const auto message = DataMessage(15, payload);
  const std::array<std::uint8_t, 6> head{0xF0, 0x44, 0x02, 0x00, 0x7F, 0x74};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), message.begin()));
  EXPECT_EQ(message[data::kPayloadAt], 1);
  EXPECT_EQ(message[data::kChecksumAt], 0x7F);
  EXPECT_EQ(message[data::kEndAt], 0xF7);
}

TEST(SysexDataMessage, PayloadOfAShortMessageReadsZerosBeyondItsEnd) {
  std::vector<std::uint8_t> message(10, 0x03);  // header, type and four payload bytes
  const Payload payload = PayloadOf(message);
  EXPECT_EQ(payload[3], 0x03);
  EXPECT_EQ(payload[4], 0x00);
  EXPECT_EQ(payload[127], 0x00);
}

}  // namespace
}  // namespace fz1::sysex
