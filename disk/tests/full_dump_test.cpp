// Full dumps: a dump of two voices made here from the layout gives each voice's samples and
// loops from the wave memory, counted or found; addresses that do not fit are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/full_dump.h"
#include "hostapp/voice_file.h"

namespace disk {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = 1024;

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const hostapp::VoiceParameterBlock& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// One bank sector (its first byte 1, its name at 642), one voice sector of two voice
// records, and 4 sectors of wave memory (2048 samples, sample n = 3n - 3000).
//   voice 1 "ONE": memory 100 to 1100, 36 kHz, loop 1 from 300 to 900 (the sustain loop)
//   voice 2 "TWO": memory 1100 to 1600, 18 kHz, loop 2 from 1200 to 1500 (the release
//                  loop), loop 1 at 5 to 5 (not in use)
Bytes TwoVoiceDump() {
  Bytes b(6 * kSector, 0);
  b[0] = 1;
  std::string bank = "MY BANK     ";
  std::copy(bank.begin(), bank.end(), b.begin() + 642);
  auto voice = [&](std::size_t at, std::uint32_t start, std::uint32_t end, std::uint8_t rate, const std::string& name) {
    Put32(b, at + 0, start);
    Put32(b, at + 4, end);
    Put32(b, at + 8, start);
    Put32(b, at + 12, end);
    for (std::size_t i = 0; i < 8; ++i) Put16(b, at + 100 + 2 * i, 100);
    b[at + 176] = 60;
    b[at + 177] = rate;
    std::copy(name.begin(), name.end(), b.begin() + at + 178);
  };
  const std::size_t one = kSector, two = kSector + 256;
  voice(one, 100, 1100, 0, "ONE");
  Put32(b, one + 20, 300);
  Put32(b, one + 52, 900);
  Put16(b, one + 100, 0);
  voice(two, 1100, 1600, 1, "TWO");
  Put32(b, two + 20, 5);
  Put32(b, two + 52, 5);
  Put32(b, two + 24, 1200);
  Put32(b, two + 56, 1500);
  Put16(b, two + 102, 1024);
  for (std::size_t n = 0; n < 2048; ++n) Put16(b, 2 * kSector + 2 * n, static_cast<std::uint16_t>(3 * n - 3000));
  return b;
}

std::vector<std::int16_t> Memory(std::size_t from, std::size_t to) {
  std::vector<std::int16_t> s;
  for (std::size_t n = from; n < to; ++n) s.push_back(static_cast<std::int16_t>(3 * n - 3000));
  return s;
}

TEST(FullDump, EachVoiceComesFromTheWaveMemoryWithItsLoopsCountedFromItsStart) {
  const Bytes bytes = TwoVoiceDump();
  for (const std::optional<FileCounts>& counts : {std::optional<FileCounts>{}, std::optional<FileCounts>{{1, 2, 4}}}) {
    SCOPED_TRACE(counts ? "counted" : "found");
    const FullDump dump = ReadFullDump(bytes, counts, "DUMP.fzf");
    EXPECT_EQ(dump.counts, (FileCounts{1, 2, 4}));
    EXPECT_EQ(dump.bankNames, std::vector<std::string>{"MY BANK"});
    ASSERT_EQ(dump.voices.size(), 2u);
    const hostapp::VoiceFile& one = dump.voices[0].voice;
    const hostapp::VoiceFile& two = dump.voices[1].voice;
    EXPECT_EQ(one.samples, Memory(100, 1100));
    EXPECT_EQ(two.samples, Memory(1100, 1600));
    EXPECT_EQ(Get32(one.block, 0), 0u);
    EXPECT_EQ(Get32(one.block, 4), 1000u);

    const hostapp::Wave a = hostapp::VoiceFileContents(one).wave;
    EXPECT_EQ(a.name, "ONE");
    EXPECT_EQ(a.samplesPerSec, 36000u);
    EXPECT_EQ(a.loops[0].start, 200u);
    EXPECT_EQ(a.loops[0].end, 800u);
    EXPECT_EQ(a.marks, (hostapp::LoopMarks{1, 0}));
    const hostapp::Wave b = hostapp::VoiceFileContents(two).wave;
    EXPECT_EQ(b.name, "TWO");
    EXPECT_EQ(b.samplesPerSec, 18000u);
    EXPECT_EQ(b.loops[0], hostapp::UnusedLoop(0));
    EXPECT_EQ(b.loops[1].start, 100u);
    EXPECT_EQ(b.loops[1].end, 400u);
    EXPECT_EQ(b.marks, (hostapp::LoopMarks{0, 2}));
  }
}

TEST(FullDump, AddressesThatDoNotFitTheWaveMemoryAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"beyond the memory", [](Bytes& b) { Put32(b, kSector + 256 + 4, 2500); },
       "voice 2 \"TWO\": its samples (1100 to 2500) lie beyond the wave memory's 2048"},
      {"a loop outside its voice", [](Bytes& b) { Put32(b, kSector + 20, 50); },
       "voice 1 \"ONE\": its loop 1 (50 to 900) lies outside its samples (100 to 1099)"},
      {"a loop past its end", [](Bytes& b) { Put32(b, kSector + 256 + 56, 1600); },
       "voice 2 \"TWO\": its loop 2 (1200 to 1600) lies outside its samples (1100 to 1599)"},
      {"no bank", [](Bytes& b) { b[0] = 0; }, "its first byte is 0, where a bank record starts"},
      {"no voice", [](Bytes& b) { Put32(b, kSector + 4, 9000); }, "no sector after its bank records starts with a voice record"},
      {"cut short", [](Bytes& b) { b.resize(2 * kSector); }, "no sector after its bank records starts with a voice record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = TwoVoiceDump();
    c.spoil(bytes);
    try {
      ReadFullDump(bytes, std::nullopt, "DUMP.fzf");
      ADD_FAILURE() << "read";
    } catch (const DiskError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Counts that claim more voices than the records hold refuse the record that holds none.
  try {
    ReadFullDump(TwoVoiceDump(), FileCounts{1, 3, 4}, "DUMP");
    ADD_FAILURE() << "read";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("voice 3 \"\": its wave end 0 is not after its wave start 0"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace disk
