// fz1 voice show and set, fz1 disk list and info of instruments, as users run them on files
// laid out by hand (tests/fz1_files_by_hand.h): a set changes the bytes of the fields named
// and nothing else, in a voice file, a full dump and an image; a change that would break the
// voice, and a WAV, are refused with the file as it was; a value set and set back leaves the
// file byte for byte; the listings name banks and key splits by key name and number, and as
// JSON; a bank file and an effects file are listed, put on a disk and got back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using by_hand::Bytes;
using cli_test::Fz1;
using tests::Outcome;

// The places where two files' bytes differ.
std::vector<std::size_t> Changed(const Bytes& a, const Bytes& b) {
  // Only the length that both share is compared, so a file that grew or shrank shows no difference
  // here: the caller must check the sizes first. The offsets come out in ascending order.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

// A dump of two voices (the second's loop 1 from 100 to 800) and one bank of two splits.
Bytes TwoVoiceDump() {
  // Wave addresses count samples from the start of the dump's wave data, and 512 samples of two
  // bytes fill a sector of 1024. FLUTE's 500 samples lie in the first sector and REED starts at
  // the second; 1400 samples are 2800 bytes, hence three sectors. REED's loop at 612 to 1312 is
  // 100 to 800 once its start of 512 is taken off.
  by_hand::Dump d;
  d.banks = {{2, "ORGAN"}};
  d.voices = {{.name = "FLUTE", .waveStart = 0, .waveEnd = 500, .rangeEnd = 500},
              {.name = "REED", .waveStart = 512, .waveEnd = 1400, .rangeStart = 512, .rangeEnd = 1400, .note = 67,
               .sustain = 0, .loops = {{612, 1312}}, .times = {0}}};
  d.waveSectors = 3;
  Bytes b = by_hand::FullDump(d);
  // A split's numbers are the highest and lowest key, the highest and lowest velocity, the root
  // key, the channel, the mask of outputs, the level and the voice. Channel and voice count from 0
  // here and from 1 in the listings: the second split's 2 and 1 are listed as channel 3 and voice
  // 2.
  by_hand::PutSplit(b, 0, 0, {59, 0, 127, 1, 60, 0, 0xFF, 127, 0});
  by_hand::PutSplit(b, 0, 1, {127, 60, 127, 1, 67, 2, 0x01, 100, 1});
  return b;
}

class VoiceParametersTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  fs::path At(const std::string& name) const { return dir_ / name; }
  // Must stay declared before dir_: members are initialised in the order of their declaration, and
  // dir_ takes its path from this one.
  tests::ScratchDirectory scratch_{"fz1-voice"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(VoiceParametersTest, ASetChangesTheBytesOfTheFieldsNamedAndNothingElseWhereverTheVoiceLies) {
  const Bytes dump = TwoVoiceDump();
  tests::WriteFileBytes(At("organ.fzf"), dump);
  const Bytes voice = by_hand::VoiceFile({.name = "SOLO", .waveEnd = 700, .rangeEnd = 700}, true);
  tests::WriteFileBytes(At("solo.fzv"), voice);
  Bytes image = by_hand::Formatted("ORGAN");
  // A run gives its first and last sector, and the data starts one sector after the first. The
  // voice file's three sectors are 4 to 6; the dump's five, one of banks, one of voice records and
  // three of samples, are 8 to 12.
  by_hand::Add(image, 0, {.name = "SOLO", .runs = {{3, 6}}, .waveSectors = 2, .data = voice});
  by_hand::Add(image, 1, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{7, 12}}, .banks = 1, .voices = 2,
                          .waveSectors = 3, .data = dump});
  tests::WriteFileBytes(At("organ.img"), image);

  const std::size_t reed = 1024 + 256;                 // the second voice's record in the dump
  const std::size_t onDisk = 1024 * 8 + 1024 + 256;   // the same in the image: its data from sector 8
  // Loop ends are given in frames from the voice's start but stored as addresses: 750 becomes 512
  // + 750 = 1262, or 0x04EE, with 0xEE in the first byte and 0x04 in the next. No sustain loop is
  // stored as 8, one past the last loop's index of 7. Voice 3 of the image is the dump's second
  // voice, since the count runs on through the files and SOLO is the first.
  const struct {
    const char* file;
    const char* args;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // what changes, and to what
  } sets[] = {
      {"solo.fzv", "--filter 40 --unity-note C5 --amp-env-rate-2 10", {{118, 40}, {176, 72}, {123, 10}}},
      {"organ.fzf", "--voice 2 --resonance 7 --loop-1-end 750 --sustain-loop none",
       {{reed + 119, 7}, {reed + 52, static_cast<std::uint8_t>(512 + 750)}, {reed + 53, static_cast<std::uint8_t>((512 + 750) >> 8)}, {reed + 18, 8}}},
      {"organ.img", "--voice 3 --name PIPE --rate 9000",
       {{onDisk + 178, 'P'}, {onDisk + 179, 'I'}, {onDisk + 180, 'P'}, {onDisk + 181, 'E'}, {onDisk + 177, 2}}},
  };
  for (const auto& s : sets) {
    SCOPED_TRACE(std::string(s.file) + " " + s.args);
    const Bytes before = tests::ReadFileBytes(At(s.file));
    const Outcome run = Fz1("voice set " + Path(s.file) + " " + s.args);
    ASSERT_EQ(run.status, 0) << run.out;
    const Bytes after = tests::ReadFileBytes(At(s.file));
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> expected;
    for (auto [at, value] : s.bytes) {
      EXPECT_EQ(after[at], value) << "byte " << at;
      // A byte that already held the new value is no difference, so it is checked above but not
      // expected among the changes.
      if (before[at] != value) expected.push_back(at);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Changed(before, after), expected) << "the fields' bytes alone";
  }
  const Outcome shown = Fz1("voice show " + Path("organ.img") + " --voice 3");
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_NE(shown.out.find("file 2 \"FULL-DATA-FZ\", voice 2 \"PIPE\""), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("rate                 9000"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("unity-note           G4        67"), std::string::npos) << shown.out;
  const Outcome json = Fz1("voice show " + Path("solo.fzv") + " --json");
  EXPECT_NE(json.out.find("{\"name\":\"filter\",\"value\":\"40\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"name\":\"unity-note\",\"value\":\"C5\",\"shown\":\"72\""), std::string::npos) << json.out;

  // Set and set back: the dump as it was, byte for byte.
  const Bytes was = tests::ReadFileBytes(At("organ.fzf"));
  ASSERT_EQ(Fz1("voice set " + Path("organ.fzf") + " --voice 1 --lfo-rate 99 --highest-key 100").status, 0);
  // Without this, a set that wrote nothing would pass the comparison with the old bytes below.
  EXPECT_NE(tests::ReadFileBytes(At("organ.fzf")), was);
  // C-1 is key 0, the value that the field had. The key was set by number and is undone by name,
  // so both ways of giving a key are covered.
  ASSERT_EQ(Fz1("voice set " + Path("organ.fzf") + " --voice 1 --lfo-rate 0 --highest-key C-1").status, 0);
  EXPECT_EQ(tests::ReadFileBytes(At("organ.fzf")), was);
}

TEST_F(VoiceParametersTest, AChangeThatWouldBreakTheVoiceOrHasNoPlaceIsRefusedWithTheFileAsItWas) {
  tests::WriteFileBytes(At("organ.fzf"), TwoVoiceDump());
  tests::WriteFileBytes(At("solo.fzv"), by_hand::VoiceFile({.name = "SOLO", .waveEnd = 700, .rangeEnd = 700}, true));
  std::ofstream(At("take.wav")) << "RIFF";
  // Range starts and loop ends are given in frames from the voice's start. For voice 2 a range
  // start of 300 is address 812, past its loop's start at 612, and a loop end of 900 exceeds its
  // 1400 - 512 = 888 frames. The dump needs a --voice because it holds two; the voice file's rows
  // do without.
  const struct {
    std::string args;
    const char* says;
  } refused[] = {
      {"voice set " + Path("organ.fzf") + " --voice 2 --range-start 300", "its loop 1 (612 to 1312) does not lie within its range"},
      {"voice set " + Path("organ.fzf") + " --voice 2 --loop-1-end 900", "loop-1-end is 0 to the voice's 888 frames"},
      {"voice set " + Path("organ.fzf") + " --filter 1", "organ.fzf holds 2 voices: give --voice 1 to 2"},
      {"voice set " + Path("organ.fzf") + " --voice 3 --filter 1", "cannot find voice 3"},
      {"voice set " + Path("solo.fzv") + " --amp-env-end 9", "amp-env-end is 1 to 8, not \"9\""},
      {"voice set " + Path("solo.fzv") + " --rate 44100", "rate is 36000, 18000 or 9000"},
      {"voice set " + Path("solo.fzv") + " --no-such-field 1", "no-such-field"},
      {"voice set " + Path("solo.fzv"), "give a field to set"},
      {"voice set " + Path("take.wav") + " --filter 1", "a WAV, AIFF or FLAC file keeps none"},
      {"voice show " + Path("take.wav"), "a WAV, AIFF or FLAC file keeps none"},
  };
  // Taken once before the loop, so the comparison at the end covers the rows together: a row that
  // wrote to a file would fail there without being named.
  const Bytes dump = tests::ReadFileBytes(At("organ.fzf")), voice = tests::ReadFileBytes(At("solo.fzv"));
  for (const auto& r : refused) {
    const Outcome run = Fz1(r.args);
    EXPECT_EQ(run.status, 2) << r.args << "\n" << run.out;
    EXPECT_NE(run.out.find(r.says), std::string::npos) << r.args << "\n" << run.out;
  }
  EXPECT_EQ(tests::ReadFileBytes(At("organ.fzf")), dump);
  EXPECT_EQ(tests::ReadFileBytes(At("solo.fzv")), voice);
}

TEST_F(VoiceParametersTest, ListingsNameBanksAndSplitsByKeyAndNumberAndAsJson) {
  tests::WriteFileBytes(At("organ.fzf"), TwoVoiceDump());
  const Outcome list = Fz1("disk list " + Path("organ.fzf"));
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("full dump \"ORGAN\" of 2 voices, 1 bank"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("bank 1 \"ORGAN\": 2 key splits"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("keys C-1-B3 (0-59), velocities 1-127, root C4 (60), channel 1, outputs all, level 127: voice 1 "
                          "\"FLUTE\""),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("keys C4-G9 (60-127), velocities 1-127, root G4 (67), channel 3, outputs 1, level 100: voice 2 "
                          "\"REED\""),
            std::string::npos)
      << list.out;
  EXPECT_EQ(Fz1("info " + Path("organ.fzf")).out, list.out) << "info shows a dump as the listing does";

  const Outcome json = Fz1("info " + Path("organ.fzf") + " --json");
  ASSERT_EQ(json.status, 0) << json.out;
  // A backward search from position 0 can match only at the very start, so this checks that
  // nothing is printed ahead of the JSON.
  EXPECT_EQ(json.out.rfind("{\"path\":", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("\"kind\":\"full dump\",\"name\":\"ORGAN\",\"banks\":[{\"number\":1,\"name\":\"ORGAN\",\"splits\":[{"
                          "\"lowestKey\":0,\"lowestKeyName\":\"C-1\",\"highestKey\":59,\"highestKeyName\":\"B3\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"midiChannel\":3,\"outputs\":\"1\",\"outputMask\":1,\"level\":100,\"voice\":2}"), std::string::npos)
      << json.out;
  // Loops are in frames from the voice's start, as 612 - 512 = 100, and marks count loops from 1
  // with 0 for none: the stored sustain index 0 is shown as 1.
  EXPECT_NE(json.out.find("{\"number\":2,\"name\":\"REED\",\"from\":\"voice 2\",\"rate\":18000,\"frames\":888,\"unityNote\":67,"
                          "\"loops\":[{\"loop\":1,\"start\":100,\"end\":800}],\"sustain\":1,\"release\":0"),
            std::string::npos)
      << json.out;
}

TEST_F(VoiceParametersTest, BankAndEffectsFilesAreListedPutOnADiskAndGotBackAsTheyWere) {
  Bytes bank(1024, 0);
  by_hand::Put16(bank, 0, 1);
  // The split names voice index 5 although the bank file holds no voices, so listing and copying
  // must not depend on that voice being there.
  by_hand::PutSplit(bank, 0, 0, {72, 48, 127, 1, 60, 0, 0xFF, 127, 5});
  by_hand::PutText(bank, 642, "KEYS", 12);
  by_hand::PutHead(bank, 2, 1, 0, 1, 0);
  tests::WriteFileBytes(At("keys.fzb"), bank);
  const Outcome list = Fz1("disk list " + Path("keys.fzb"));
  ASSERT_EQ(list.status, 0) << list.out;
  EXPECT_NE(list.out.find("FZ-1 bank file of 1 bank"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("keys C3-C5 (48-72)"), std::string::npos) << list.out;

  ASSERT_EQ(Fz1("disk format " + Path("d.img")).status, 0);
  const Outcome put = Fz1("disk put " + Path("d.img") + " " + Path("keys.fzb"));
  ASSERT_EQ(put.status, 0) << put.out;
  const by_hand::OnDisk f = by_hand::Entry(tests::ReadFileBytes(At("d.img")), 0);
  EXPECT_EQ(f.name, "KEYS        ");
  EXPECT_EQ(f.type, 2);
  EXPECT_EQ(f.banks, 1);
  EXPECT_EQ(f.voices, 0);
  EXPECT_EQ(f.data, bank);
  EXPECT_NE(Fz1("disk list " + Path("d.img")).out.find("bank 1 \"KEYS\": 1 key split"), std::string::npos);
  // Files are numbered from 1 here and from 0 in Entry. The file got back is named by its number
  // in two digits, its name without the padding spaces and an extension for its type.
  const Outcome got = Fz1("disk get " + Path("d.img") + " 1 --into " + Path("out"));
  ASSERT_EQ(got.status, 0) << got.out;
  EXPECT_EQ(tests::ReadFileBytes(At("out/01 KEYS.fzb")), bank);

  // An effects file: its bytes at 960 listed, put as file type 3 and got back as it was.
  Bytes effects(1024, 0);
  // The 24 values A0 to B7 all differ, so bytes moved or swapped would show in the comparison at
  // the end.
  for (std::size_t k = 0; k < 24; ++k) effects[960 + k] = static_cast<std::uint8_t>(0xA0 + k);
  by_hand::PutHead(effects, 3, 0, 0, 1, 0);
  tests::WriteFileBytes(At("fx.fze"), effects);
  const Outcome fx = Fz1("disk list " + Path("fx.fze"));
  ASSERT_EQ(fx.status, 0) << fx.out;
  EXPECT_NE(fx.out.find("FZ-1 effects file"), std::string::npos) << fx.out;
  EXPECT_NE(fx.out.find("effects  A0 A1 A2"), std::string::npos) << fx.out;
  ASSERT_EQ(Fz1("disk put " + Path("d.img") + " " + Path("fx.fze")).status, 0);
  const by_hand::OnDisk e = by_hand::Entry(tests::ReadFileBytes(At("d.img")), 1);
  // The file's bytes hold no name, so the disk's name comes from the file name, in capitals and
  // padded to 12 characters.
  EXPECT_EQ(e.name, "FX          ");
  EXPECT_EQ(e.type, 3);
  EXPECT_EQ(e.data, effects);
  ASSERT_EQ(Fz1("disk get " + Path("d.img") + " 2 --into " + Path("out")).status, 0);
  EXPECT_EQ(tests::ReadFileBytes(At("out/02 FX.fze")), effects);
}

}  // namespace
