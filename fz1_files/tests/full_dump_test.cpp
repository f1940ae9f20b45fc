// Full dumps laid out by hand (tests/support/fz1_files_by_hand.h): the voice count from the head,
// from a disk's counts, or walked, never taking stale records for voices; each voice's
// samples at its own wave start; loops that make no sense dropped with a warning and voices
// the rule refuses named, the rest of the dump read; dumps that hold none refused with the
// reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fz1_files/full_dump.h"
#include "fz1_files/voice_file.h"
#include "tests/support/fz1_files_by_hand.h"

namespace disk {
namespace {

using by_hand::Bytes;
using by_hand::kSector;

// Three banks, 13 voices of 300 to 540 samples, each starting at a sector of its own in the
// wave memory (word address 512 k), so that their starts cannot be worked out from their
// lengths; the last voice sector holds three stale records after them.
by_hand::Dump ThirteenVoices() {
  by_hand::Dump d;
  d.banks = {{5, "STRINGS"}, {4, "BRASS"}, {4, "PERC"}};
  for (std::uint32_t k = 0; k < 13; ++k) {
    const std::uint32_t start = 512 * k, length = 300 + 20 * k;
    d.voices.push_back({.name = "V" + std::to_string(k + 1), .waveStart = start, .waveEnd = start + length,
                        .rangeStart = start, .rangeEnd = start + length, .rateCode = static_cast<std::uint8_t>(k % 3)});
  }
  d.stale = 3;
  d.waveSectors = 14;
  return d;
}

TEST(FullDump, TheVoiceCountComesFromTheHeadTheDiskOrTheRecordsAndStaleRecordsAreNoVoices) {
  const by_hand::Dump made = ThirteenVoices();
  by_hand::Dump headless = made;
  headless.head = false;
  const struct {
    const char* what;
    Bytes bytes;
    std::optional<FileCounts> disk;
  } cases[] = {
      {"its head", by_hand::FullDump(made), std::nullopt},
      {"the information sector", by_hand::FullDump(headless), FileCounts{3, 13, 14}},
      {"walked, as far as the banks' key splits", by_hand::FullDump(headless), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FullDump dump = ReadFullDump(c.bytes, c.disk, "LIB.fzf");
    EXPECT_EQ(dump.counts, (FileCounts{3, 13, 14}));
    ASSERT_EQ(dump.banks.size(), 3u);
    EXPECT_EQ(dump.banks[1].name, "BRASS");
    EXPECT_EQ(dump.banks[2].splits.size(), 4u);
    EXPECT_EQ(dump.Name(), "STRINGS");
    ASSERT_EQ(dump.voices.size(), 13u) << "the three stale records are no voices";
    for (std::size_t k = 0; k < 13; ++k) {
      const DumpVoice& v = dump.voices[k];
      EXPECT_EQ(v.name, "V" + std::to_string(k + 1));
      ASSERT_TRUE(v.checked.refusal.empty()) << v.checked.refusal;
      const hostapp::VoiceFile file = VoiceFileOf(dump, v, "LIB.fzf");
      const hostapp::Wave w = hostapp::VoiceFileContents(file).wave;
      EXPECT_EQ(w.data, by_hand::WaveData(512 * k, 300 + 20 * k)) << "voice " << k + 1 << ": its samples at its own start";
      EXPECT_EQ(w.samplesPerSec, hostapp::RateOfCode(static_cast<std::uint8_t>(k % 3)));
    }
  }
}

TEST(FullDump, ADumpWithoutBanksIsReadByItsHead) {
  by_hand::Dump d;
  d.voices = {{.name = "ONLY", .waveStart = 0, .waveEnd = 700, .rangeEnd = 700}};
  d.waveSectors = 2;
  const FullDump dump = ReadFullDump(by_hand::FullDump(d), std::nullopt, "ZERO.fzf");
  EXPECT_EQ(dump.counts, (FileCounts{0, 1, 2}));
  EXPECT_TRUE(dump.banks.empty());
  ASSERT_EQ(dump.voices.size(), 1u);
  EXPECT_EQ(hostapp::VoiceFileContents(VoiceFileOf(dump, dump.voices[0], "ZERO.fzf")).wave.data, by_hand::WaveData(0, 700));
}

// The rule for each voice: only loops of the chain need make sense, a loop that does not is
// dropped with a warning, an end at the range end is normal; a rate the FZ-1 lacks or
// samples beyond the memory refuse that voice alone.
TEST(FullDump, ALoopThatMakesNoSenseIsDroppedAndABadVoiceIsRefusedAloneWithItsName) {
  by_hand::Dump d;
  d.banks = {{3, "KIT"}};
  d.waveSectors = 4;
  // 1: loops 1 and 2 in its chain, loop 2 past its range; loop 4, past the chain, as well.
  d.voices.push_back({.name = "CHAIN", .waveStart = 0, .waveEnd = 1000, .rangeStart = 0, .rangeEnd = 1000, .sustain = 0,
                      .endLoop = 1, .loops = {{100, 400}, {500, 1400}, {0, 0}, {10, 5000}}});
  // 2: a loop that ends at the range end (and the wave end): its last frame.
  d.voices.push_back({.name = "TO THE END", .waveStart = 1024, .waveEnd = 1600, .rangeStart = 1100, .rangeEnd = 1600,
                      .sustain = 0, .endLoop = 0, .loops = {{1200, 1600}}, .times = {1024}});
  d.voices.push_back({.name = "RATE 9", .waveStart = 1600, .waveEnd = 1700, .rangeStart = 1600, .rangeEnd = 1700, .rateCode = 9});
  const FullDump dump = ReadFullDump(by_hand::FullDump(d), std::nullopt, "KIT.fzf");
  ASSERT_EQ(dump.voices.size(), 3u);

  const DumpVoice& chain = dump.voices[0];
  ASSERT_TRUE(chain.checked.refusal.empty());
  ASSERT_EQ(chain.checked.warnings.size(), 1u) << "loop 4 lies past the chain: dropped without a word";
  EXPECT_EQ(chain.checked.warnings[0], "its loop 2 (500 to 1400) does not lie within its range (0 to 1000): dropped");
  const hostapp::Wave a = hostapp::VoiceFileContents(VoiceFileOf(dump, chain, "KIT.fzf")).wave;
  EXPECT_EQ(a.loops[0], (hostapp::Loop{2047, 0, 100, 400, 0, 0}));
  EXPECT_EQ(a.loops[1], hostapp::UnusedLoop(1));
  EXPECT_EQ(a.loops[3], hostapp::UnusedLoop(3));
  EXPECT_EQ(a.marks, (hostapp::LoopMarks{1, 0}));

  const DumpVoice& end = dump.voices[1];
  EXPECT_TRUE(end.checked.warnings.empty());
  const hostapp::Wave b = hostapp::VoiceFileContents(VoiceFileOf(dump, end, "KIT.fzf")).wave;
  EXPECT_EQ(b.data, by_hand::WaveData(1024, 576));
  EXPECT_EQ(b.loops[0], (hostapp::Loop{2047, 0, 176, 575, 0, 0})) << "counted from its wave start, to its last frame";
  EXPECT_EQ(b.marks, (hostapp::LoopMarks{1, 1}));

  const DumpVoice& bad = dump.voices[2];
  EXPECT_EQ(bad.checked.refusal, "its rate code 9 is none of the FZ-1's (0 36000 Hz, 1 18000 Hz, 2 9000 Hz)");
  try {
    VoiceFileOf(dump, bad, "KIT.fzf");
    ADD_FAILURE() << "read";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("KIT.fzf, voice 3 \"RATE 9\": its rate code 9"), std::string::npos) << e.what();
  }
}

TEST(FullDump, DataThatHoldNoFullDumpAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    std::function<Bytes()> bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"one byte of 1", [] { return Bytes{1}; }, "it is 1 byte long, shorter than one 1024-byte sector"},
      {"a voice file's head", [] {
         Bytes b = by_hand::FullDump(ThirteenVoices());
         b[1006] = 1;
         return b;
       }, "its head says it is a voice file"},
      {"more voices than an FZ-1 has", [] {
         Bytes b = by_hand::FullDump(ThirteenVoices());
         b[1008] = 65;
         return b;
       }, "it counts 3 banks, 65 voices and 14 wave sectors; a full dump holds at most 8 banks, 64 voices"},
      {"cut before its records end", [] {
         Bytes b = by_hand::FullDump(ThirteenVoices());
         b.resize(5 * kSector);
         return b;
       }, "ends before the end of its 3 bank sectors and 4 voice sectors"},
      {"no voice after its banks", [] {
         by_hand::Dump d = ThirteenVoices();
         d.head = false;
         for (by_hand::Voice& v : d.voices) v.waveEnd = 900000;
         return by_hand::FullDump(d);
       }, "starts with a voice record whose samples fit the memory after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadFullDump(c.bytes(), std::nullopt, "DUMP.fzf");
      ADD_FAILURE() << "read";
    } catch (const DiskError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// The first disk of a dump saved on two lists its voices; the samples that go on on the
// second disk cannot be had from it alone.
TEST(FullDump, TheFirstDiskAloneListsItsVoicesAndSaysWhereTheRestIs) {
  by_hand::Dump d;
  d.banks = {{2, "BIG"}};
  d.voices = {{.name = "HERE", .waveStart = 0, .waveEnd = 500, .rangeEnd = 500},
              {.name = "THERE", .waveStart = 3000, .waveEnd = 3500, .rangeStart = 3000, .rangeEnd = 3500}};
  d.waveSectors = 8;
  d.head = false;
  Bytes firstDisk = by_hand::FullDump(d);
  firstDisk.resize(firstDisk.size() - 5 * kSector);  // three of the eight wave sectors
  const FullDump dump = ReadFullDump(firstDisk, FileCounts{1, 2, 8}, "FULL-DATA-FZ", true);
  EXPECT_TRUE(dump.memoryElsewhere);
  ASSERT_EQ(dump.voices.size(), 2u);
  EXPECT_TRUE(dump.voices[1].checked.refusal.empty()) << "checked against the whole memory";
  EXPECT_EQ(hostapp::VoiceFileContents(VoiceFileOf(dump, dump.voices[0], "FULL-DATA-FZ")).wave.data, by_hand::WaveData(0, 500));
  EXPECT_THROW(VoiceFileOf(dump, dump.voices[1], "FULL-DATA-FZ"), DiskError);
}

}  // namespace
}  // namespace disk
