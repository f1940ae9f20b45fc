// FZ-1 voice files: a file made byte by byte read as a receive reads a voice, a file read
// and written back kept byte for byte, a wave written by the send's rules over a new
// voice's values, and files that are none refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/records.h"
#include "hostapp/voice_file.h"
#include "hostapp/wave_file.h"
#include "tests/scratch_directory.h"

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

TEST_F(VoiceFiles, AFileIsReadAsAReceiveMapsTheVoice) {
  FileVoice v;
  // Loop 1 the sustain, loop 3 the release; loop 2 starts where it ends; loop 4 carries a
  // fourth address byte, which the read leaves out, and a second sustain mark, which wins.
  v.loops = {{100, 700}, {300, 300}, {800, 1400}, {0x01000000u | 50, 0xFF000000u | 900}};
  v.marks = {0, 1, 1024, 0};
  WriteAll(Path("v.FZV"), MakeFile(v));

  const WaveFileContents contents = ReadWaveFile(Path("v.FZV"));
  const Wave& w = contents.wave;
  EXPECT_EQ(contents.facts.container, "FZ-1 voice");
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
  EXPECT_EQ(w.marks, (LoopMarks{4, 3}));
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
    EXPECT_EQ(LoadWaveFile(Path("n.fzv")).name, c.read) << c.stored;
  }
}

TEST_F(VoiceFiles, AFileReadAndWrittenBackIsTheSameBytes) {
  FileVoice v;
  v.loops = {{10, 400}, {0, 0}, {500, 1200}};  // loop 2 not in use, at 0 rather than at the end
  v.marks = {1024, 7, 0};                       // a mark that is neither is carried
  const Bytes file = MakeFile(v);
  WriteAll(Path("in.fzv"), file);
  SaveWaveFile(Path("out.fzv"), LoadWaveFile(Path("in.fzv")));
  std::ifstream in(Path("out.fzv"), std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), file);
}

TEST_F(VoiceFiles, AnEditedWaveKeepsWhatTheHostDoesNotMap) {
  FileVoice v;
  v.loops = {{10, 400}};
  v.marks = {0};
  WriteAll(Path("in.fzv"), MakeFile(v));
  Wave w = LoadWaveFile(Path("in.fzv"));
  w.name = "RENAMED";
  w.data.resize(2 * 1000);
  const Bytes out = EncodeWaveFile(w, Path("out.fzv"));
  const Bytes before = MakeFile(v);
  ASSERT_EQ(out.size(), 1024u + 2048u);
  EXPECT_EQ(Get32(out, 4), 1000u);
  EXPECT_EQ(Get32(out, 12), 1000u);
  EXPECT_EQ(Get32(out, 24), 1000u);  // loop 2, not in use: at the new end
  EXPECT_EQ(std::string(out.begin() + 178, out.begin() + 192), std::string("RENAMED\0\0\0\0\0\0\0", 14));
  for (std::size_t k : {16, 17, 84, 86, 100, 102, 116, 150, 175}) EXPECT_EQ(out[k], before[k]) << "byte " << k;
}

TEST_F(VoiceFiles, AWaveIsWrittenByTheSendsRulesOverANewVoice) {
  Wave w;
  w.samplesPerSec = 22050;
  w.data.assign(2 * 3000, 0);
  w.name = "A NAME LONGER THAN TWELVE";
  w.loops = {Loop{0, 0, 100, 2000, 0, 0}, UnusedLoop(1), Loop{2, 0, 2100, 2900, 0, 0}};
  w.marks = LoopMarks{3, 3};  // chosen for both: the release mark alone
  const Bytes out = EncodeWaveFile(w, Path("x.fzv"));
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

  // A new voice's values everywhere else.
  EXPECT_EQ(Get16(out, 16), 0x01D7);
  EXPECT_EQ(out[18], 0);
  EXPECT_EQ(out[19], 0);
  for (std::size_t k = 84; k < 100; ++k) EXPECT_EQ(out[k], 0) << k;
  const Bytes tail = {0, 0, 0, 0, 0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255, 0, 0, 0, 0, 0, 0, 0,
                      0, 7, 127, 192, 192, 192, 192, 192, 192, 192, 255, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 128, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 96, 36};
  EXPECT_EQ(Bytes(out.begin() + 116, out.begin() + 176), tail);
  for (std::size_t k = 192; k < 1024; ++k) ASSERT_EQ(out[k], 0) << k;
}

TEST_F(VoiceFiles, RateCodesAndNamesFollowTheSend) {
  const std::pair<std::uint32_t, std::uint8_t> rates[] = {{27001, 0}, {27000, 1}, {13501, 1}, {13500, 2}, {44100, 0}};
  for (auto [rate, code] : rates) {
    Wave w;
    w.samplesPerSec = rate;
    w.data.assign(2, 0);
    EXPECT_EQ(EncodeWaveFile(w, Path("r.fzv"))[177], code) << rate;
  }
  // Without a name the file's stem names the voice; a sampler's unity note is its low byte.
  Wave w;
  w.data.assign(2, 0);
  w.sampler = Sampler{};
  w.sampler->unityNote = 0x148;
  const Bytes out = EncodeWaveFile(w, Path("snare roll 12345.fzv"));
  EXPECT_EQ(std::string(out.begin() + 178, out.begin() + 192), std::string("snare roll 1\0\0", 14));
  EXPECT_EQ(out[176], 0x48);
}

TEST_F(VoiceFiles, FilesThatHoldNoVoiceAreRefused) {
  FileVoice v;
  Bytes shortFile = MakeFile(v);
  shortFile.resize(100);
  Bytes empty = MakeFile(v);
  Put32(empty, 4, 0);
  Bytes backwards = MakeFile(v);
  Put32(backwards, 0, 2000);
  Bytes beyond = MakeFile(v);
  Put32(beyond, 4, 5000);
  const std::pair<Bytes, std::string> cases[] = {
      {shortFile, "100 bytes long, shorter than a voice's 192-byte parameter block"},
      {empty, "holds no sample (wave start 0, wave end 0)"},
      {backwards, "holds no sample (wave start 2000, wave end 1500)"},
      {beyond, "5000 samples long (wave start 0, wave end 5000), the file holds 1536"},
  };
  for (const auto& [bytes, reason] : cases) {
    WriteAll(Path("bad.fzv"), bytes);
    try {
      ReadWaveFile(Path("bad.fzv"));
      ADD_FAILURE() << "read: " << reason;
    } catch (const WaveFileError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  Wave none;
  EXPECT_THROW(EncodeWaveFile(none, Path("none.fzv")), WaveFileError);
}

}  // namespace
}  // namespace hostapp
