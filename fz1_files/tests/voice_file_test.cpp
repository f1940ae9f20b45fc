// FZ-1 voice files: a file made byte by byte read as a receive reads a voice, a file read
// and written back kept byte for byte, a wave written by the send's rules over a new
// voice's values, and files that are none refused.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fz1_files/voice_file.h"
#include "host/records.h"
#include "tests/support/scratch_directory.h"
#include "wave/sound_file.h"

namespace hostapp {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A voice file of `length` samples as the layout gives it: the block in the first sector,
// the samples from byte 1024, zeros to the end of the last sector. Loop i runs from
// 20 + 4i to 52 + 4i, its mark at 100 + 2i; the name from byte 178.
struct FileVoice {
  std::uint32_t length = 1500;
  std::uint8_t rateCode = 1;
  std::uint8_t note = 67;
  std::string name = "STRINGS  A3 ";  // padded with spaces, as instruments write names
  std::vector<std::array<std::uint32_t, 2>> loops;  // start, end; the rest start = end = 0
  std::vector<std::uint16_t> marks;                  // per loop; the rest 100
};
Bytes MakeFile(const FileVoice& v) {
  const std::size_t sectors = 1 + (2 * v.length + 1023) / 1024;
  Bytes b(1024 * sectors, 0);
  Put32(b, 0, 0);
  Put32(b, 4, v.length);
  Put32(b, 8, 0);
  Put32(b, 12, v.length);
  Put16(b, 16, 0x101D);  // a playback mode of an instrument's voice, not a new one's
  for (std::size_t i = 0; i < 8; ++i) {
    Put32(b, 20 + 4 * i, i < v.loops.size() ? v.loops[i][0] : 0);
    Put32(b, 52 + 4 * i, i < v.loops.size() ? v.loops[i][1] : 0);
    Put16(b, 84 + 2 * i, static_cast<std::uint16_t>(10 * i));  // crossfades, not mapped
    Put16(b, 100 + 2 * i, i < v.marks.size() ? v.marks[i] : 100);
  }
  for (std::size_t k = 116; k < 176; ++k) b[k] = static_cast<std::uint8_t>(k);  // envelopes and the rest
  b[176] = v.note;
  b[177] = v.rateCode;
  std::copy(v.name.begin(), v.name.end(), b.begin() + 178);
  for (std::uint32_t n = 0; n < v.length; ++n) Put16(b, 1024 + 2 * n, static_cast<std::uint16_t>(n * 37 - 20000));
  return b;
}

class VoiceFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  tests::ScratchDirectory dir_{"fz1-voicefile"};
};

TEST_F(VoiceFiles, AFileIsReadAsTheInstrumentReadsTheVoice) {
  FileVoice v;
  // Loop 2 starts where it ends (not in use); loop 4 carries a loop fine byte and the skip
  // bit above its addresses, which the read leaves out. Byte 18 names loop 1 for the sustain
  // loop, byte 19 loop 3 for the end loop, whose time 1024 makes it the release loop; the
  // other times (0 on loop 4) are no marks.
  v.loops = {{100, 700}, {300, 300}, {800, 1400}, {0x01000000u | 50, 0x80000000u | 900}};
  v.marks = {100, 1, 1024, 0};
  Bytes file = MakeFile(v);
  file[18] = 0;
  file[19] = 2;
  WriteAll(Path("v.FZV"), file);

  const WaveFileContents contents = ReadVoiceFile(Path("v.FZV"));
  const Wave& w = contents.wave;
  EXPECT_EQ(contents.facts.container, "FZ-1 voice");
  EXPECT_EQ(contents.facts.blockProblem, "");
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bitsPerSample, 16);
  EXPECT_EQ(w.samplesPerSec, 18000u);
  ASSERT_EQ(w.Frames(), 1500u);
  EXPECT_EQ(w.data[2 * 1499] | w.data[2 * 1499 + 1] << 8, (1499 * 37 - 20000) & 0xFFFF);
  EXPECT_EQ(w.name, "STRINGS  A3");
  ASSERT_TRUE(w.sampler);
  EXPECT_EQ(w.sampler->unityNote, 67u);
  EXPECT_EQ(w.sampler->manufacturer, 0x44u);
  EXPECT_EQ(w.sampler->samplePeriod, 55556u);
  ASSERT_EQ(w.loops.size(), 8u);
  EXPECT_EQ(w.loops[0], (Loop{2047, 0, 100, 700, 0, 0}));
  EXPECT_EQ(w.loops[1], UnusedLoop(1));
  EXPECT_EQ(w.loops[2], (Loop{2049, 0, 800, 1400, 0, 0}));
  EXPECT_EQ(w.loops[3], (Loop{2050, 0, 50, 900, 0, 0}));
  EXPECT_EQ(w.loops[7], UnusedLoop(7));
  EXPECT_EQ(w.marks, (LoopMarks{1, 3})) << "the marks of bytes 18 and 19, not of the loop times";
}

// The forms in which the instrument writes its marks (the marks bytes 18 and 19 and the loop times), each
// written from a wave's marks and read back.
TEST_F(VoiceFiles, MarksAreWrittenInBothFormsSoThatTheyAgree) {
  const struct {
    const char* what;
    LoopMarks marks;
    std::uint8_t byte18, byte19;
    std::array<std::uint16_t, 3> times;  // of loops 1 to 3
  } cases[] = {
      {"sustain only", {2, 0}, 1, 8, {100, 0, 100}},
      {"release only", {0, 3}, 8, 2, {100, 100, 1024}},
      {"each its own loop", {1, 3}, 0, 2, {0, 100, 1024}},
      {"one loop that is both", {2, 2}, 1, 1, {100, 1024, 100}},
      {"neither", {0, 0}, 8, 8, {100, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Wave w;
    w.data.assign(2 * 3000, 0);
    w.loops = {Loop{0, 0, 100, 900, 0, 0}, Loop{1, 0, 1000, 1900, 0, 0}, Loop{2, 0, 2000, 2900, 0, 0}};
    w.marks = c.marks;
    const Bytes out = EncodeVoiceFile(w, Path("m.fzv"));
    EXPECT_EQ(out[18], c.byte18);
    EXPECT_EQ(out[19], c.byte19);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Get16(out, 100 + 2 * i), c.times[i]) << "loop " << i + 1;
    WriteAll(Path("m.fzv"), out);
    EXPECT_EQ(ReadVoiceFile(Path("m.fzv")).wave.marks, c.marks);
  }
  // A library voice sustains on the loop byte 18 names though no loop time marks it; one that
  // names a loop not in use has no sustain loop; an end loop whose time is not 1024 releases
  // nothing.
  FileVoice v;
  v.loops = {{100, 700}, {800, 800}};
  Bytes file = MakeFile(v);
  file[18] = 0;
  file[19] = 0;
  WriteAll(Path("lib.fzv"), file);
  EXPECT_EQ(ReadVoiceFile(Path("lib.fzv")).wave.marks, (LoopMarks{1, 0}));
  file[18] = 1;
  WriteAll(Path("lib.fzv"), file);
  EXPECT_EQ(ReadVoiceFile(Path("lib.fzv")).wave.marks, (LoopMarks{0, 0}));
}

TEST_F(VoiceFiles, NamesAreReadAsAReceiveReadsThem) {
  struct Case {
    std::string stored;  // bytes 178..191
    std::string read;
  } cases[] = {
      {"KICK", "KICK"},
      {"PAD        ", "PAD"},
      {"THIRTEENCHARSX", "THIRTEENCHARS"},  // byte 191 is never read
      {"", ""},
  };
  for (const Case& c : cases) {
    FileVoice v;
    v.name = c.stored;
    WriteAll(Path("n.fzv"), MakeFile(v));
    EXPECT_EQ(ReadVoiceFile(Path("n.fzv")).wave.name, c.read) << c.stored;
  }
}

TEST_F(VoiceFiles, AFileReadAndWrittenBackIsTheSameBytesAndGainsItsHead) {
  FileVoice v;
  v.loops = {{10, 400}, {0, 0}, {500, 1200}};  // loop 2 not in use, at 0 rather than at the end
  v.marks = {1024, 7, 0};                       // times that are no marks are carried
  Bytes file = MakeFile(v);
  file[18] = 2;  // sustain on loop 3
  file[19] = 0;  // release on loop 1
  WriteAll(Path("in.fzv"), file);
  WriteAll(Path("out.fzv"), EncodeVoiceFile(ReadVoiceFile(Path("in.fzv")).wave, Path("out.fzv")));
  std::ifstream in(Path("out.fzv"), std::ios::binary);
  const Bytes out(std::istreambuf_iterator<char>(in), {});
  // The head of a voice file of 3 wave sectors at byte 1000.
  const Bytes head = {0x68, 0x90, 0x67, 0x1C, 1, 0, 1, 0, 1, 0, 4, 0, 3, 0, 0, 0};
  ASSERT_EQ(out.size(), file.size());
  EXPECT_EQ(Bytes(out.begin() + 1000, out.begin() + 1016), head);
  std::copy(head.begin(), head.end(), file.begin() + 1000);
  EXPECT_EQ(out, file);
}

TEST_F(VoiceFiles, AnEditedWaveKeepsWhatTheHostDoesNotMap) {
  FileVoice v;
  v.loops = {{10, 400}};
  v.marks = {0};
  WriteAll(Path("in.fzv"), MakeFile(v));
  Wave w = ReadVoiceFile(Path("in.fzv")).wave;
  w.name = "RENAMED";
  w.data.resize(2 * 1000);
  const Bytes out = EncodeVoiceFile(w, Path("out.fzv"));
  const Bytes before = MakeFile(v);
  ASSERT_EQ(out.size(), 1024u + 2048u);
  EXPECT_EQ(Get32(out, 4), 1000u);
  EXPECT_EQ(Get32(out, 12), 1000u);
  EXPECT_EQ(Get32(out, 24), 1000u);  // loop 2, not in use: at the new end
  EXPECT_EQ(std::string(out.begin() + 178, out.begin() + 192), std::string("RENAMED     \0\0", 14));
  for (std::size_t k : {16, 17, 84, 86, 100, 102, 116, 150, 175}) EXPECT_EQ(out[k], before[k]) << "byte " << k;
}

TEST_F(VoiceFiles, AWaveIsWrittenByTheSendsRulesOverANewVoice) {
  Wave w;
  w.samplesPerSec = 22050;
  w.data.assign(2 * 3000, 0);
  w.name = "A NAME LONGER THAN TWELVE";
  w.loops = {Loop{0, 0, 100, 2000, 0, 0}, UnusedLoop(1), Loop{2, 0, 2100, 2900, 0, 0}};
  w.marks = LoopMarks{3, 3};  // chosen for both: the release loop's time, named by both bytes
  const Bytes out = EncodeVoiceFile(w, Path("x.fzv"));
  ASSERT_EQ(out.size(), 1024u + 6144u);

  // The mapped fields.
  EXPECT_EQ(Get32(out, 0), 0u);
  EXPECT_EQ(Get32(out, 4), 3000u);
  EXPECT_EQ(Get32(out, 8), 0u);
  EXPECT_EQ(Get32(out, 12), 3000u);
  const std::uint32_t starts[8] = {100, 3000, 2100, 3000, 3000, 3000, 3000, 3000};
  const std::uint32_t ends[8] = {2000, 3000, 2900, 3000, 3000, 3000, 3000, 3000};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(Get32(out, 20 + 4 * i), starts[i]) << i;
    EXPECT_EQ(Get32(out, 52 + 4 * i), ends[i]) << i;
    EXPECT_EQ(Get16(out, 100 + 2 * i), i == 2 ? 1024 : 100) << i;
  }
  EXPECT_EQ(out[176], 60);  // no sampler facts
  EXPECT_EQ(out[177], 1);
  EXPECT_EQ(std::string(out.begin() + 178, out.begin() + 192), std::string("A NAME LONGE\0\0", 14));
  Wave pad;
  pad.data.assign(2, 0);
  pad.name = "PAD";
  const Bytes padded = EncodeVoiceFile(pad, Path("p.fzv"));
  EXPECT_EQ(std::string(padded.begin() + 178, padded.begin() + 192), std::string("PAD         \0\0", 14))
      << "padded with spaces, then two zero bytes";

  EXPECT_EQ(out[18], 2);
  EXPECT_EQ(out[19], 2);

  // A new voice's values everywhere else.
  EXPECT_EQ(Get16(out, 16), 0x01D7);
  for (std::size_t k = 84; k < 100; ++k) EXPECT_EQ(out[k], 0) << k;
  const Bytes tail = {0, 0, 0, 0, 0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255, 0, 0, 0, 0, 0, 0, 0,
                      0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 128, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96, 36};
  EXPECT_EQ(Bytes(out.begin() + 116, out.begin() + 176), tail);
  for (std::size_t k = 192; k < 1024; ++k) {
    if (k >= 1000 && k < 1016) continue;  // the head
    ASSERT_EQ(out[k], 0) << k;
  }
  const Bytes head = {0x68, 0x90, 0x67, 0x1C, 1, 0, 1, 0, 1, 0, 7, 0, 6, 0, 0, 0};
  EXPECT_EQ(Bytes(out.begin() + 1000, out.begin() + 1016), head);
}

TEST_F(VoiceFiles, RateCodesAndNamesFollowTheSend) {
  const std::pair<std::uint32_t, std::uint8_t> rates[] = {{27001, 0}, {27000, 1}, {13501, 1}, {13500, 2}, {44100, 0}};
  for (auto [rate, code] : rates) {
    Wave w;
    w.samplesPerSec = rate;
    w.data.assign(2, 0);
    EXPECT_EQ(EncodeVoiceFile(w, Path("r.fzv"))[177], code) << rate;
  }
  // Without a name the file's stem names the voice; a sampler's unity note is its low byte.
  Wave w;
  w.data.assign(2, 0);
  w.sampler = Sampler{};
  w.sampler->unityNote = 0x148;
  const Bytes out = EncodeVoiceFile(w, Path("snare roll 12345.fzv"));
  EXPECT_EQ(std::string(out.begin() + 178, out.begin() + 192), std::string("snare roll 1\0\0", 14));
  EXPECT_EQ(out[176], 0x48);
}

TEST_F(VoiceFiles, FilesThatHoldNoVoiceAreRefusedAndALoopThatMakesNoSenseIsDropped) {
  FileVoice v;
  Bytes shortFile = MakeFile(v);
  shortFile.resize(100);
  Bytes empty = MakeFile(v);
  Put32(empty, 4, 0);
  Bytes backwards = MakeFile(v);
  Put32(backwards, 0, 2000);
  Bytes beyond = MakeFile(v);
  Put32(beyond, 4, 5000);
  Bytes rate = MakeFile(v);
  rate[177] = 9;
  Bytes dump = MakeFile(v);
  Put32(dump, 1000, 0x1C679068);
  dump[1006] = 0;
  const std::pair<Bytes, std::string> cases[] = {
      {shortFile, "100 bytes long, shorter than a voice's 192-byte parameter block"},
      {empty, "holds no sample (wave start 0, wave end 0)"},
      {backwards, "holds no sample (wave start 2000, wave end 1500)"},
      {beyond, "its samples (0 to 5000) lie beyond the 1536 samples that the file holds"},
      {rate, "its rate code 9 is none of the FZ-1's (0 36000 Hz, 1 18000 Hz, 2 9000 Hz)"},
      {dump, "its head says it is a full dump, not a voice file"},
  };
  for (const auto& [bytes, reason] : cases) {
    WriteAll(Path("bad.fzv"), bytes);
    try {
      ReadVoiceFile(Path("bad.fzv"));
      ADD_FAILURE() << "read: " << reason;
    } catch (const WaveFileError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  Wave none;
  EXPECT_THROW(EncodeVoiceFile(none, Path("none.fzv")), WaveFileError);

  // Loop 1 runs past the voice's 1500 samples: it goes, with a warning, and the voice stays.
  v.length = 1000;
  v.loops = {{100, 5000}, {200, 900}};
  WriteAll(Path("loop.fzv"), MakeFile(v));
  const WaveFileContents read = ReadVoiceFile(Path("loop.fzv"));
  EXPECT_EQ(read.facts.blockProblem, "its loop 1 (100 to 5000) does not lie within its range (0 to 1000): dropped");
  EXPECT_EQ(read.wave.loops[0], UnusedLoop(0));
  EXPECT_EQ(read.wave.loops[1], (Loop{2048, 0, 200, 900, 0, 0}));
}

}  // namespace
}  // namespace hostapp
