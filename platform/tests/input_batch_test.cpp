// What a reading thread holds back and what it hands over at once.
#include "platform/backends/input_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MidiInputBatch, ASysexGoesWholeAndAnythingElseAtOnce) {
  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<Bytes> handedOver;  // what goes over after each read (empty: nothing yet)
  };
  const Case cases[] = {
      {"a SysEx in three reads", {{0xF0, 0x44}, {0x02, 0x00}, {0x70, 0xF7}}, {{}, {}, {0xF0, 0x44, 0x02, 0x00, 0x70, 0xF7}}},
      {"two SysEx in one read", {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}, {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}},
      {"the end and the next one's start", {{0xF0, 0x01}, {0xF7, 0xF0, 0x02}, {0xF7}},
       {{}, {0xF0, 0x01, 0xF7, 0xF0, 0x02}, {0xF7}}},
      {"a real-time byte inside a SysEx goes at once", {{0xF0, 0x01}, {0xF8}, {0x02, 0xF7}},
       {{}, {0xF0, 0x01, 0xF8}, {0x02, 0xF7}}},
      {"a status byte cuts a SysEx short", {{0xF0, 0x01}, {0x90}, {0x40, 0x7F}}, {{}, {0xF0, 0x01, 0x90}, {0x40, 0x7F}}},
      {"a new SysEx cuts one short", {{0xF0, 0x01}, {0xF0, 0x02}, {0xF7}}, {{}, {0xF0, 0x01, 0xF0, 0x02}, {0xF7}}},
      {"short messages and their running status", {{0x90, 0x40}, {0x7F, 0x41}}, {{0x90, 0x40}, {0x7F, 0x41}}},
      {"a stray data byte", {{0x05}}, {{0x05}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiInputBatch batch;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const bool now = batch.Add(c.reads[i]);
      EXPECT_EQ(now, !c.handedOver[i].empty()) << "after read " << i;
      EXPECT_EQ(now ? batch.Take() : Bytes{}, c.handedOver[i]) << "after read " << i;
    }
    EXPECT_TRUE(batch.Empty());
  }
}

// A SysEx longer than the batch goes in pieces of the batch's size; a reset forgets the
// message under way, so what follows is not held as its data.
TEST(MidiInputBatch, ALongSysexGoesWhenTheBatchIsFullAndAResetForgetsIt) {
  MidiInputBatch batch;
  Bytes start(MidiInputBatch::kLimit - 1, 0x11);
  start.front() = 0xF0;
  EXPECT_FALSE(batch.Add(start));
  EXPECT_TRUE(batch.Add(Bytes{0x22}));
  EXPECT_EQ(batch.Take().size(), MidiInputBatch::kLimit);
  EXPECT_FALSE(batch.Add(Bytes{0x33})) << "still inside the SysEx";
  batch.Reset();
  EXPECT_TRUE(batch.Empty());
  EXPECT_TRUE(batch.Add(Bytes{0x44})) << "a data byte outside any SysEx goes at once";
}

// How much of a SysEx is still to come, judged by the last whole one that began with the same
// six bytes: what a reader on a paced line leaves to collect.
TEST(MidiInputBatch, ASysexIsExpectedToBeAsLongAsTheLastOfItsKind) {
  const Bytes shortOne = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
  Bytes longOne(136, 0x01);
  std::copy(shortOne.begin(), shortOne.begin() + 5, longOne.begin());
  longOne[5] = 0x74;
  longOne.back() = 0xF7;
  const auto head = [](const Bytes& m, std::size_t n) { return Bytes(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(n)); };
  MidiInputBatch batch;
  batch.Add(head(longOne, 10));
  EXPECT_EQ(batch.SysexBytesExpected(), 0u) << "none of its kind has ended yet";
  batch.Add(Bytes(longOne.begin() + 10, longOne.end()));
  batch.Add(shortOne);
  batch.Add(head(longOne, 5));
  EXPECT_EQ(batch.SysexBytesExpected(), 0u) << "five bytes do not tell its kind";
  batch.Add(Bytes{0x74, 0x01, 0xF8});
  EXPECT_EQ(batch.SysexBytesExpected(), 129u) << "a long one, after a short one (the real-time byte is not its own)";
  batch.Add(Bytes(129, 0x01));
  EXPECT_EQ(batch.SysexBytesExpected(), 0u) << "as long as the last of its kind and still going";
  batch.Add(Bytes{0xF7});
  batch.Add(head(shortOne, 6));
  EXPECT_EQ(batch.SysexBytesExpected(), 1u) << "a short one";
  batch.Add(Bytes{0x01, 0x02, 0x90});
  batch.Add(head(shortOne, 6));
  EXPECT_EQ(batch.SysexBytesExpected(), 1u) << "one cut short by a status byte is not a length";
  batch.Reset();
  batch.Add(head(longOne, 6));
  EXPECT_EQ(batch.SysexBytesExpected(), 0u) << "a reset forgets the lengths";
}

}  // namespace
}  // namespace platform
