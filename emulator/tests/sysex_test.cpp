// The instrument's codec against the message tables' worked examples, and the splitter
// against the ways a byte stream arrives.
#include "emulator/sysex.h"

#include <gtest/gtest.h>

#include <numeric>

#include "tests/support/checksum_cases.h"

namespace emulator::sysex {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Checksum, WorkedExamples) {
  for (const tests::ChecksumCase& c : tests::ChecksumCases()) {
    EXPECT_EQ(Checksum(c.payload), c.checksum) << c.what;
  }

  // Each 0x12 travels as the nibbles 1 and 2, so the payload sums to 64 x 3 = 192, which leaves
  // 0x40 in seven bits.
  Block twelves;
  twelves.fill(0x12);
  Message m = DataMessage(0, twelves);
  EXPECT_EQ(m[kChecksumAt], 0x40) << "64 parameter bytes of 0x12";
  EXPECT_TRUE(ChecksumHolds(m));
  m[kChecksumAt] ^= 0x01;
  EXPECT_FALSE(ChecksumHolds(m));
}

TEST(SampleCode, FourNibblesLowFirstAndBack) {
  SampleBlock samples{};
  samples[0] = 0x1234;
  samples[1] = -2;
  samples[2] = -32768;
  samples[31] = 32767;
  Message m = SampleMessage(1, samples);
  ASSERT_EQ(m.size(), kDataLength);
  EXPECT_EQ((Bytes{m.begin(), m.begin() + 6}), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x71, 0x74}));
  // A sample takes four bytes from offset 6 on, so sample n starts at 6 + 4n and sample 31 at 130.
  // The value -2 is 0xFFFE and travels as E, F, F, F.
  EXPECT_EQ((Bytes{m.begin() + 6, m.begin() + 10}), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ((Bytes{m.begin() + 10, m.begin() + 14}), (Bytes{0x0E, 0x0F, 0x0F, 0x0F}));
  EXPECT_EQ((Bytes{m.begin() + 14, m.begin() + 18}), (Bytes{0x00, 0x00, 0x00, 0x08}));
  EXPECT_EQ((Bytes{m.begin() + 130, m.begin() + 134}), (Bytes{0x0F, 0x0F, 0x0F, 0x07}));
  EXPECT_EQ(m.back(), 0xF7);
  EXPECT_TRUE(ChecksumHolds(m));
  EXPECT_EQ(DecodeSamples(m), samples);
}

// The low nibble comes first: 0x02, 0x01 is 1 x 16 + 2 = 0x12. The pair 0x0F, 0x0F reads the same
// in either order, so the second pair is what pins it.
TEST(ByteCode, PairsDecodeHighTimesSixteenPlusLow) {
  Message m(kDataLength, 0);
  m[6] = 0x0F;
  m[7] = 0x0F;
  m[8] = 0x02;
  m[9] = 0x01;
  Block b = DecodeBlock(m);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0x12);
}

// Channels and voices are 0-based here: channel 15 gives 0x7F and voice 63 gives 0x3F. The count
// 0x1234 goes low nibble first, as 4, 3, 2, 1.
TEST(Replies, LayoutsOnTheInstrumentsChannel) {
  EXPECT_EQ(Acknowledge(1), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x71, 0x72, 0xF7}));
  EXPECT_EQ(ErrorReply(15), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x7F, 0x73, 0xF7}));
  EXPECT_EQ(Announce(0, 0x1234, 63),
            (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70, 0x01, 0x00, 0x01, 0x04, 0x03, 0x02, 0x01,
                   0x3F, 0xF7}));
  EXPECT_EQ(Announce(0, 1, 0).size(), kAnnounceLength);
}

TEST(SysexSplitter, MessagesSurviveAnySplitAndNoiseIsDropped) {
  const Bytes ack{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  const Bytes end{0xF0, 0x44, 0x02, 0x00, 0x70, 0x71, 0xF7};
  // Noise before, a clock tick inside, a message cut by a note-on, stray data after.
  Bytes stream{0x12, 0x90, 0x3C};
  stream.insert(stream.end(), ack.begin(), ack.begin() + 3);
  stream.push_back(0xF8);
  stream.insert(stream.end(), ack.begin() + 3, ack.end());
  // The 0x90 ends the message begun by 0xF0, so the 0xF7 after it closes nothing and must not
  // yield a message.
  stream.insert(stream.end(), {0xF0, 0x44, 0x02, 0x90, 0x40, 0xF7});
  stream.insert(stream.end(), end.begin(), end.end());
  stream.push_back(0x55);
  // Both ends are included, so the first feed is empty at split 0 and the second at the full size.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SysexSplitter splitter;
    std::vector<Message> out;
    splitter.Feed(std::span(stream).first(split), out);
    splitter.Feed(std::span(stream).subspan(split), out);
    ASSERT_EQ(out.size(), 2u) << "split at " << split;
    EXPECT_EQ(out[0], ack);
    EXPECT_EQ(out[1], end);
  }
}

TEST(SysexSplitter, OverlongMessageIsDroppedAndTheNextOneKept) {
  SysexSplitter splitter;
  std::vector<Message> out;
  // The filler is plain data bytes, so nothing but the length can make the splitter drop this
  // message.
  Bytes huge(SysexSplitter::kMaxLength + 10, 0x01);
  huge.front() = 0xF0;
  huge.back() = 0xF7;
  splitter.Feed(huge, out);
  EXPECT_TRUE(out.empty());
  const Bytes ack{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  splitter.Feed(ack, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], ack);
}

}  // namespace
}  // namespace emulator::sysex
