// Banks and key splits of full dumps laid out by hand (tests/fz1_files_by_hand.h and the
// split arrays below, from the instrument's documented offsets): every array read into its field, a
// dump read and written unchanged byte for byte, a change that changes only its bytes, a
// new dump's voices each at a sector of their own, and a dump larger than a disk
// on the instrument's two disks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fz1_files/bank.h"
#include "fz1_files/dump_disks.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/voice_file.h"
#include "tests/support/fz1_files_by_hand.h"

namespace disk {
namespace {

using by_hand::Bytes;
using by_hand::kSector;

// Two banks over three voices: a piano of three splits, the second bank two velocity layers
// on channel 2, one of them on a mono output. Every byte the fields do not cover is set to
// something of its own, so that a writer that makes them up is seen.
Bytes TwoBanks() {
  by_hand::Dump d;
  d.banks = {{3, "PIANO"}, {2, "LAYERS"}};
  for (std::uint32_t k = 0; k < 3; ++k)
    d.voices.push_back({.name = "P" + std::to_string(k + 1), .waveStart = 512 * k, .waveEnd = 512 * k + 400,
                        .rangeStart = 512 * k, .rangeEnd = 512 * k + 400, .note = static_cast<std::uint8_t>(48 + 12 * k)});
  d.stale = 1;
  d.waveSectors = 3;
  Bytes b = by_hand::FullDump(d);
  by_hand::PutSplit(b, 0, 0, {47, 0, 127, 1, 48, 0, 0xFF, 127, 0});
  by_hand::PutSplit(b, 0, 1, {59, 48, 127, 1, 60, 0, 0xFF, 120, 1});
  by_hand::PutSplit(b, 0, 2, {127, 60, 127, 1, 72, 0, 0xFF, 100, 2});
  by_hand::PutSplit(b, 1, 0, {96, 36, 63, 1, 60, 1, 0x04, 90, 1});
  by_hand::PutSplit(b, 1, 1, {96, 36, 127, 64, 60, 1, 0xFF, 127, 2});
  by_hand::PutSplit(b, 1, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9});  // past the count: a stale split
  for (std::size_t k = 0; k < 24; ++k) {
    b[960 + k] = static_cast<std::uint8_t>(k + 1);               // the effects in the first bank sector
    b[2 * kSector + 960 + k] = static_cast<std::uint8_t>(k + 1);  // and again in the first voice sector
  }
  b[kSector + 700] = 0x5A;                 // an unused byte of a bank sector
  b[2 * kSector + 192 + 3] = 0xA5;         // an unused byte of a voice record
  return b;
}

TEST(Banks, EverySplitFieldIsReadFromItsArrayAndWhatTheFieldsDoNotCoverIsKept) {
  const Bytes bytes = TwoBanks();
  const FullDump dump = ReadFullDump(bytes, std::nullopt, "TWO.fzf");
  ASSERT_EQ(dump.banks.size(), 2u);
  EXPECT_EQ(dump.Name(), "PIANO");
  EXPECT_EQ(dump.banks[1].name, "LAYERS");
  EXPECT_TRUE(dump.bankProblems.empty());
  const std::vector<KeySplit> piano = {{0, 47, 1, 127, 48, 0, 0xFF, 127, 0},
                                       {48, 59, 1, 127, 60, 0, 0xFF, 120, 1},
                                       {60, 127, 1, 127, 72, 0, 0xFF, 100, 2}};
  EXPECT_EQ(dump.banks[0].splits, piano);
  const std::vector<KeySplit> layers = {{36, 96, 1, 63, 60, 1, 0x04, 90, 1}, {36, 96, 64, 127, 60, 1, 0xFF, 127, 2}};
  EXPECT_EQ(dump.banks[1].splits, layers);
  EXPECT_EQ(EffectsOf(dump.banks[0].sector)[23], 24);
  EXPECT_EQ(OutputsName(0xFF), "all");
  EXPECT_EQ(OutputsName(0x04), "3");
  EXPECT_EQ(OutputsName(0x0F), "0x0F");

  EXPECT_EQ(EncodeFullDump(dump), bytes) << "a dump read and written unchanged is the same bytes";
}

TEST(Banks, AChangedSplitOrNameChangesItsBytesAlone) {
  const Bytes bytes = TwoBanks();
  FullDump dump = ReadFullDump(bytes, std::nullopt, "TWO.fzf");
  dump.banks[1].splits[0].level = 60;
  dump.banks[0].name = "ORGAN";
  const Bytes written = EncodeFullDump(dump);
  ASSERT_EQ(written.size(), bytes.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (written[i] != bytes[i]) changed.push_back(i);
  // "PIANO" and "ORGAN" share no letter at one place; the level of split 0 of bank 2.
  EXPECT_EQ(changed, (std::vector<std::size_t>{642, 643, 644, 645, 646, kSector + 450}));
  EXPECT_EQ(written[kSector + 450], 60);

  dump.banks[1].splits.pop_back();
  const Bytes fewer = EncodeFullDump(dump);
  EXPECT_EQ(by_hand::Get16(fewer, kSector), 1u) << "the key-split count follows the splits";
}

TEST(Banks, ANewDumpHoldsEachVoiceAtASectorOfItsOwnWithItsAddressesMovedThere) {
  FullDump dump;
  Bank bank;
  bank.name = "KIT";
  bank.splits = {{36, 36, 1, 127, 36, 9, 0x01, 127, 0}, {38, 40, 1, 127, 38, 9, 0xFF, 110, 1}};
  dump.banks.push_back(bank);
  const std::uint32_t lengths[2] = {700, 300};
  for (std::uint32_t k = 0; k < 2; ++k) {
    hostapp::VoiceFile v;
    v.samples.resize(lengths[k]);
    for (std::size_t n = 0; n < v.samples.size(); ++n) v.samples[n] = static_cast<std::int16_t>(1000 * (k + 1) + n);
    v.block = hostapp::NewVoiceBlock(lengths[k]);
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
      for (std::size_t i = 0; i < 4; ++i) v.block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put32(20, 100);                // loop 1 from 100 ...
    put32(52, 0x80000000u | 200);  // ... to 200, skip (the loop end's top bit)
    v.block[178] = static_cast<std::uint8_t>('A' + k);
    EXPECT_EQ(AddVoice(dump, v), static_cast<int>(k));
  }
  const Bytes b = EncodeFullDump(dump);
  // One bank sector, one voice sector, 2 + 1 wave sectors: the first voice's 1400 bytes take
  // two, and the second starts at sector 2 of the memory, word 1024.
  ASSERT_EQ(b.size(), 5 * kSector);
  EXPECT_EQ(by_hand::Get32(b, 1000), 0x1C679068u);
  EXPECT_EQ(b[1006], 0);
  EXPECT_EQ(b[1007], 1);
  EXPECT_EQ(b[1008], 2);
  EXPECT_EQ(by_hand::Get16(b, 1010), 5u);
  EXPECT_EQ(by_hand::Get16(b, 1012), 3u);
  EXPECT_EQ(by_hand::Get16(b, 0), 2u);
  EXPECT_EQ(b[2 + 1], 40);
  EXPECT_EQ(b[66 + 1], 38);
  EXPECT_EQ(b[322], 9);
  EXPECT_EQ(b[386], 0x01);
  EXPECT_EQ(b[450 + 1], 110);
  EXPECT_EQ(by_hand::Get16(b, 514 + 2), 1u);
  EXPECT_EQ(std::string(b.begin() + 642, b.begin() + 654), "KIT         ");
  const std::size_t second = kSector + 256;
  EXPECT_EQ(by_hand::Get32(b, second + 0), 1024u);
  EXPECT_EQ(by_hand::Get32(b, second + 4), 1024u + 300);
  EXPECT_EQ(by_hand::Get32(b, second + 8), 1024u);
  EXPECT_EQ(by_hand::Get32(b, second + 12), 1024u + 300);
  EXPECT_EQ(by_hand::Get32(b, second + 20), 1024u + 100);
  EXPECT_EQ(by_hand::Get32(b, second + 52), 0x80000000u | (1024 + 200)) << "the skip bit stays";
  EXPECT_EQ(by_hand::Get32(b, kSector + 0), 0u);
  const std::size_t memory = 2 * kSector;
  EXPECT_EQ(static_cast<std::int16_t>(by_hand::Get16(b, memory + 2 * 699)), 1000 + 699);
  EXPECT_EQ(static_cast<std::int16_t>(by_hand::Get16(b, memory + 2 * 1024)), 2000);

  const FullDump back = ReadFullDump(b, std::nullopt, "KIT.fzf");
  ASSERT_EQ(back.voices.size(), 2u);
  EXPECT_EQ(back.banks[0].splits, bank.splits);
  EXPECT_EQ(VoiceFileOf(back, back.voices[1], "KIT.fzf").samples.front(), 2000);
}

TEST(Banks, NoVoiceTakesTheMemoryPastTheInstrumentsTwoMegabytes) {
  FullDump dump;
  hostapp::VoiceFile big;
  big.samples.resize(600 * 1024);  // 1200 sectors
  big.block = hostapp::NewVoiceBlock(static_cast<std::uint32_t>(big.samples.size()));
  AddVoice(dump, big);
  try {
    AddVoice(dump, big);
    FAIL() << "a second voice of 1200 sectors fits no FZ-1";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("2400 sectors, more than the instrument's 2048"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dump.voices.size(), 1u);
}

// A dump of `waveSectors` of wave memory, one voice over the whole of it.
Bytes DumpOf(std::uint16_t waveSectors) {
  by_hand::Dump d;
  d.banks = {{1, "BIG"}};
  d.voices = {{.name = "BIG", .waveStart = 0, .waveEnd = 512u * waveSectors, .rangeEnd = 512u * waveSectors}};
  d.waveSectors = waveSectors;
  return by_hand::FullDump(d);
}

TEST(DumpDisks, ADumpLargerThanADiskLiesOnTwoAsTheInstrumentSavesItEverySampleOnce) {
  const Bytes bytes = DumpOf(1800);  // 1 + 1 + 1800 data sectors
  const FileCounts counts{1, 1, 1800};
  EXPECT_FALSE(FitsOneDisk(counts));
  const std::vector<Image> disks = DumpOnDisks(bytes, counts, "BIG");
  ASSERT_EQ(disks.size(), 2u);
  Bytes joined;
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("disk " + std::to_string(k + 1));
    const by_hand::OnDisk f = by_hand::Entry(disks[k].Bytes(), 0);
    EXPECT_EQ(f.name, "FULL-DATA-FZ");
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.disk, k);
    EXPECT_EQ(f.banks, 1);
    EXPECT_EQ(f.voices, 1);
    EXPECT_EQ(f.waveSectors, 1800) << "both disks carry the whole dump's counts";
    for (auto [first, last] : f.runs) {
      EXPECT_GE(first, 2);
      EXPECT_LE(last, 1279);
    }
    EXPECT_EQ(by_hand::Entry(disks[k].Bytes(), 1).name[0], 0) << "one file a disk";
    joined.insert(joined.end(), f.data.begin(), f.data.end());
  }
  EXPECT_EQ(by_hand::Entry(disks[0].Bytes(), 0).data.size(), 1276 * kSector) << "the first disk as full as it goes";
  EXPECT_EQ(joined, bytes) << "the two disks' data are the dump, each sample once";

  const std::vector<Image> one = DumpOnDisks(DumpOf(1000), {1, 1, 1000}, "SMALL");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(by_hand::Entry(one[0].Bytes(), 0).data, DumpOf(1000));
  EXPECT_THROW(DumpOnDisks(DumpOf(2048), {1, 1, 2600}, "HUGE"), DiskError);
}

}  // namespace
}  // namespace disk
