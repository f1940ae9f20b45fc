// WAV and AIFF files: round trips of format, samples, name, loops and unity note; the
// 'smpl' chunk bytes as encoded; conversions and refusals on load.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "wave/sound_file.h"
#include "wave/tests/test_waves.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;

class WaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fz1-wavefile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// The data of the first RIFF chunk with this id, searched at the top level of a WAV file.
std::optional<std::vector<std::uint8_t>> RiffChunk(const std::vector<std::uint8_t>& file, const char* id) {
  for (std::size_t at = 12; at + 8 <= file.size();) {
    std::uint32_t size = Le32(file, at + 4);
    if (std::memcmp(&file[at], id, 4) == 0 && at + 8 + size <= file.size())
      return std::vector<std::uint8_t>(file.begin() + at + 8, file.begin() + at + 8 + size);
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// A wave saved as a sound file and read back.
void Save(const std::string& path, const Wave& w) { WriteAll(path, EncodeSoundFile(w, path)); }
Wave Load(const std::string& path) { return ReadSoundFile(path).wave; }

using test_waves::Sawtooth;

TEST_F(WaveFiles, WavRoundTripKeepsFormatSamplesNameLoopsAndNote) {
  for (int channels : {1, 2}) {
    for (int bits : {8, 16}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << bits << " bits");
      Wave w = Sawtooth(channels, bits, 1000);
      w.name = "KICK";
      w.sampler = Sampler{};
      w.sampler->unityNote = 57;
      w.loops = {Loop{0, 0, 100, 199, 0, 0}, Loop{1, 1, 300, 301, 0, 3}, Loop{2, 2, 0, 999, 0, 0}};
      Save(Path("w.wav"), w);
      Wave back = Load(Path("w.wav"));
      EXPECT_EQ(back.channels, channels);
      EXPECT_EQ(back.bitsPerSample, bits);
      EXPECT_EQ(back.samplesPerSec, 22050u);
      EXPECT_EQ(back.data, w.data);
      EXPECT_EQ(back.name, "KICK");
      ASSERT_TRUE(back.sampler.has_value());
      EXPECT_EQ(back.sampler->unityNote, 57u);
      EXPECT_EQ(back.sampler->samplePeriod, 45351u);
      EXPECT_EQ(back.loops, w.loops);
    }
  }
}

TEST_F(WaveFiles, WaveWithoutSideInformationStaysWithoutIt) {
  Wave w = Sawtooth(1, 16, 10);
  Save(Path("plain.wav"), w);
  std::vector<std::uint8_t> file = ReadAll(Path("plain.wav"));
  EXPECT_FALSE(RiffChunk(file, "smpl").has_value());
  Wave back = Load(Path("plain.wav"));
  EXPECT_EQ(back, w);
}

// The slot holds a loop's end as the 'smpl' chunk does; libsndfile's instrument record
// counts one further. The chunk's bytes show whether the save minds that.
TEST_F(WaveFiles, SmplChunkHoldsTheLoopsAsTheSlotDoes) {
  Wave w = Sawtooth(1, 16, 1000);
  w.samplesPerSec = 36000;
  w.sampler = Sampler{};
  w.sampler->unityNote = 0x13C;  // only the low byte is the note
  w.loops = {Loop{2047, 0, 100, 199, 0, 0}, Loop{2048, 255, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0},
             Loop{2049, 0, 10, 20, 0, 0}};
  Save(Path("s.wav"), w);
  std::optional<std::vector<std::uint8_t>> smpl = RiffChunk(ReadAll(Path("s.wav")), "smpl");
  ASSERT_TRUE(smpl.has_value());
  ASSERT_EQ(smpl->size(), 36u + 2 * 24) << "the empty entry is no loop of the file";
  EXPECT_EQ(Le32(*smpl, 12), 60u) << "unity note";
  EXPECT_EQ(Le32(*smpl, 28), 2u) << "loop count";
  EXPECT_EQ(Le32(*smpl, 36 + 4), 0u) << "type forward";
  EXPECT_EQ(Le32(*smpl, 36 + 8), 100u);
  EXPECT_EQ(Le32(*smpl, 36 + 12), 199u);
  EXPECT_EQ(Le32(*smpl, 60 + 8), 10u);
  EXPECT_EQ(Le32(*smpl, 60 + 12), 20u);

  // And the other way: a chunk that says end 199 is loaded as end 199, and the loop after
  // the empty entry goes back to its place (the comment keeps it).
  std::vector<std::uint8_t> file = ReadAll(Path("s.wav"));
  Wave back = Load(Path("s.wav"));
  ASSERT_EQ(back.loops.size(), 3u);
  EXPECT_EQ(back.loops[0].end, 199u);
  EXPECT_EQ(back.loops[1].type, 255u);
  EXPECT_EQ(back.loops[2].end, 20u);
  // Patch the file's first loop end to 150 and load again.
  std::vector<std::uint8_t> chunk = *smpl;
  auto at = std::search(file.begin(), file.end(), chunk.begin(), chunk.end()) - file.begin();
  file[at + 36 + 12] = 150;
  WriteAll(Path("patched.wav"), file);
  EXPECT_EQ(Load(Path("patched.wav")).loops[0].end, 150u);
}

// Files made by libsndfile in formats the host does not save: AIFF (big-endian, signed
// 8-bit), 24-bit, 32-bit and float WAV. Integer files get the values at full scale (v << 16
// as 32-bit ints, exact in every width); float files get v / 32768.
void WriteWithLibsndfile(const std::string& path, int format, int channels, const std::vector<int>& values) {
  SF_INFO info{};
  info.samplerate = 9000;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_count_t frames = static_cast<sf_count_t>(values.size() / channels);
  int sub = format & SF_FORMAT_SUBMASK;
  if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
    std::vector<double> d;
    for (int v : values) d.push_back(v / 32768.0);
    sf_writef_double(f, d.data(), frames);
  } else {
    std::vector<int> i;
    for (int v : values) i.push_back(static_cast<int>(static_cast<unsigned>(v) << 16));
    sf_writef_int(f, i.data(), frames);
  }
  sf_close(f);
}
std::vector<std::int16_t> Words(const Wave& w) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i + 1 < w.data.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(w.data[i] | w.data[i + 1] << 8));
  return out;
}

TEST_F(WaveFiles, OtherSampleFormatsArriveAsTheSlotHoldsThem) {
  std::vector<int> v = {0, 16384, -16384, -32768, 8192, 24576};
  WriteWithLibsndfile(Path("s16.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, v);
  Wave a16 = Load(Path("s16.aiff"));
  EXPECT_EQ(a16.channels, 2);
  EXPECT_EQ(a16.bitsPerSample, 16);
  EXPECT_EQ(a16.samplesPerSec, 9000u);
  EXPECT_EQ(Words(a16), (std::vector<std::int16_t>{0, 16384, -16384, -32768, 8192, 24576}));

  WriteWithLibsndfile(Path("s8.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, v);
  Wave a8 = Load(Path("s8.aiff"));
  EXPECT_EQ(a8.bitsPerSample, 8);
  EXPECT_EQ(a8.data, (std::vector<std::uint8_t>{128, 192, 64, 0, 160, 224})) << "unsigned, 128 the zero";

  WriteWithLibsndfile(Path("u8.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, v);
  EXPECT_EQ(Load(Path("u8.wav")).data, a8.data);

  for (int sub : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
    SCOPED_TRACE(sub);
    WriteWithLibsndfile(Path("x.wav"), SF_FORMAT_WAV | sub, 1, v);
    Wave w = Load(Path("x.wav"));
    EXPECT_EQ(w.bitsPerSample, 16);
    EXPECT_EQ(Words(w), (std::vector<std::int16_t>{0, 16384, -16384, -32768, 8192, 24576}));
  }
  // Float data beyond full scale is clipped, not wrapped.
  WriteWithLibsndfile(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {32768, 49152, -65536});
  EXPECT_EQ(Words(Load(Path("loud.wav"))), (std::vector<std::int16_t>{32767, 32767, -32768}));
}

// An AIFF file with a name, markers and an instrument chunk, written byte by byte: the
// sustain loop runs from marker 3 to marker 11, that is frames 3 to 10.
std::vector<std::uint8_t> AiffWithInstrument(const std::string& annotation = "") {
  std::vector<std::uint8_t> body = {'A', 'I', 'F', 'F'};
  auto be16 = [](std::vector<std::uint8_t>& b, int v) { b.push_back(std::uint8_t(v >> 8)); b.push_back(std::uint8_t(v)); };
  auto be32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) { be16(b, int(v >> 16)); be16(b, int(v & 0xFFFF)); };
  auto chunk = [&](const char* id, const std::vector<std::uint8_t>& d) {
    body.insert(body.end(), id, id + 4);
    be32(body, static_cast<std::uint32_t>(d.size()));
    body.insert(body.end(), d.begin(), d.end());
    if (d.size() & 1) body.push_back(0);
  };
  std::vector<std::uint8_t> comm;
  be16(comm, 1);
  be32(comm, 20);
  be16(comm, 16);
  for (int b : {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}) comm.push_back(std::uint8_t(b));  // 22050
  chunk("COMM", comm);
  std::vector<std::uint8_t> mark;
  be16(mark, 2);
  be16(mark, 1); be32(mark, 3); be16(mark, 0);
  be16(mark, 2); be32(mark, 11); be16(mark, 0);
  chunk("MARK", mark);
  std::vector<std::uint8_t> inst = {57, 0, 0, 127, 1, 127};
  be16(inst, 0);
  be16(inst, 1); be16(inst, 1); be16(inst, 2);  // sustain: forward, markers 1 .. 2
  be16(inst, 0); be16(inst, 0); be16(inst, 0);  // release: none
  chunk("INST", inst);
  chunk("NAME", {'S', 'N', 'A', 'R', 'E'});
  if (!annotation.empty()) chunk("ANNO", {annotation.begin(), annotation.end()});
  std::vector<std::uint8_t> ssnd(8);
  for (int i = 0; i < 20; ++i) be16(ssnd, i * 256 + 1);
  chunk("SSND", ssnd);
  std::vector<std::uint8_t> file = {'F', 'O', 'R', 'M'};
  be32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST_F(WaveFiles, AiffGivesNameLoopsAndNoteAndSavesThemAsWav) {
  WriteAll(Path("snare.aiff"), AiffWithInstrument());
  Wave w = Load(Path("snare.aiff"));
  EXPECT_EQ(w.samplesPerSec, 22050u);
  EXPECT_EQ(w.name, "SNARE");
  ASSERT_TRUE(w.sampler.has_value());
  EXPECT_EQ(w.sampler->unityNote, 57u);
  ASSERT_EQ(w.loops.size(), 1u) << "a release loop in no use is no loop";
  EXPECT_EQ(w.loops[0].type, 0u);
  EXPECT_EQ(w.loops[0].start, 3u);
  EXPECT_EQ(w.loops[0].end, 10u);
  ASSERT_EQ(w.data.size(), 40u);
  EXPECT_EQ(w.data[2], 0x01);
  EXPECT_EQ(w.data[3], 0x01) << "big-endian samples become little-endian";

  Save(Path("snare.wav"), w);
  std::optional<std::vector<std::uint8_t>> smpl = RiffChunk(ReadAll(Path("snare.wav")), "smpl");
  ASSERT_TRUE(smpl.has_value());
  EXPECT_EQ(Le32(*smpl, 36 + 8), 3u);
  EXPECT_EQ(Le32(*smpl, 36 + 12), 10u);
  EXPECT_EQ(Load(Path("snare.wav")).loops, w.loops);
}

// The FZ-1's marks and the place of a loop after one in no use, from an AIFF's comment, and
// through a WAV file saved from it.
TEST_F(WaveFiles, MarksAndLoopPlacesComeFromTheCommentAndGoBackIntoIt) {
  WriteAll(Path("marked.aiff"), AiffWithInstrument("fz1: sustain=2 release=0 loops=2"));
  const WaveFileContents aiff = ReadSoundFile(Path("marked.aiff"));
  EXPECT_EQ(aiff.facts.marksProblem, "");
  EXPECT_EQ(aiff.wave.marks, (LoopMarks{2, 0}));
  ASSERT_EQ(aiff.wave.loops.size(), 2u);
  EXPECT_EQ(aiff.wave.loops[0].type, 255u) << "FZ-1 loop 1 is in no use";
  EXPECT_EQ(aiff.wave.loops[1].start, 3u);
  EXPECT_EQ(aiff.wave.loops[1].end, 10u);

  Save(Path("marked.wav"), aiff.wave);
  const Wave wav = Load(Path("marked.wav"));
  EXPECT_EQ(wav.marks, aiff.wave.marks);
  ASSERT_EQ(wav.loops.size(), 2u);
  EXPECT_EQ(wav.loops[0].type, 255u);
  EXPECT_EQ(wav.loops[1].start, 3u);
  EXPECT_EQ(wav.loops[1].end, 10u);
  std::optional<std::vector<std::uint8_t>> smpl = RiffChunk(ReadAll(Path("marked.wav")), "smpl");
  ASSERT_TRUE(smpl.has_value());
  EXPECT_EQ(Le32(*smpl, 28), 1u) << "every editor sees the one loop in the sampler chunk";

  WriteAll(Path("wrong.aiff"), AiffWithInstrument("fz1: sustain=12 release=0"));
  const WaveFileContents wrong = ReadSoundFile(Path("wrong.aiff"));
  EXPECT_FALSE(wrong.wave.marks.has_value());
  EXPECT_NE(wrong.facts.marksProblem.find("sustain=12"), std::string::npos) << wrong.facts.marksProblem;

  // A mark on the loop in no use before the file's one, or beyond its loops, is no mark of it.
  for (const char* line : {"fz1: sustain=1 release=0 loops=2", "fz1: sustain=2 release=3 loops=2"}) {
    WriteAll(Path("lacking.aiff"), AiffWithInstrument(line));
    const WaveFileContents lacking = ReadSoundFile(Path("lacking.aiff"));
    EXPECT_FALSE(lacking.wave.marks.has_value()) << line;
    EXPECT_EQ(lacking.facts.marksLeftOut.has_value(), true) << line;
    EXPECT_NE(lacking.facts.marksWithoutLoop.find("which the file"), std::string::npos) << line;
  }
}

TEST_F(WaveFiles, RefusalsSayWhatAndWhy) {
  WriteWithLibsndfile(Path("three.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, {0, 0, 0, 100, 100, 100});
  auto message = [](auto fn) -> std::string {
    try {
      fn();
    } catch (const WaveFileError& e) {
      return e.what();
    }
    return "(no error)";
  };
  std::string three = message([&] { Load(Path("three.wav")); });
  EXPECT_EQ(three.rfind("cannot read " + Path("three.wav") + ": ", 0), 0u) << three;
  EXPECT_NE(three.find("3 channels"), std::string::npos) << three;

  WriteAll(Path("junk.wav"), {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
  EXPECT_EQ(message([&] { Load(Path("junk.wav")); }).rfind("cannot read " + Path("junk.wav") + ": ", 0), 0u);
  EXPECT_NE(message([&] { Load(Path("missing.wav")); }), "(no error)");

  EXPECT_EQ(message([&] { EncodeSoundFile(Sawtooth(1, 16, 4), Path("out.fzv")); }),
            "cannot write " + Path("out.fzv") + ": .fzv is no sound file format written here: WAV (.wav), AIFF (.aif, "
            ".aiff) or FLAC (.flac)");
}

}  // namespace
}  // namespace hostapp
