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

// A SysEx goes as soon as it fills the buffer that takes it, whether or not its end has come:
// a 6-byte buffer for the FZ-1's 7-byte acknowledge is handed back full after six bytes.
TEST(MidiInputBatch, ASysexGoesAsSoonAsItFillsItsBuffer) {
  struct Case {
    const char* name;
    std::size_t room;
    std::vector<Bytes> reads;
    std::vector<Bytes> handedOver;  // after each read
  };
  const Case cases[] = {
      {"six bytes into six", 6, {{0xF0, 0x44, 0x02}, {0x00, 0x70, 0x72}, {0xF7}},
       {{}, {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72}, {0xF7}}},
      {"all seven in one read", 6, {{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}}, {{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}}},
      {"a buffer as long as the message waits for its end", 7, {{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72}, {0xF7}},
       {{}, {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}}},
      {"no room known: the end", 0, {{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72}, {0xF7}},
       {{}, {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}}},
      {"the bytes held count again after a hand-over", 3, {{0xF0, 0x01}, {0x02, 0x03}, {0x04}, {0x05, 0x06}},
       {{}, {0xF0, 0x01, 0x02, 0x03}, {}, {0x04, 0x05, 0x06}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiInputBatch batch;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      const bool now = batch.Add(c.reads[i], c.room);
      EXPECT_EQ(now, !c.handedOver[i].empty()) << "after read " << i;
      EXPECT_EQ(now ? batch.Take() : Bytes{}, c.handedOver[i]) << "after read " << i;
    }
  }
}

}  // namespace
}  // namespace platform
