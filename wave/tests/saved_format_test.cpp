// What AIFF and FLAC files keep of a wave: the bytes of each file walked here chunk by chunk
// (block by block), apart from the writer.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "tests/support/scratch_directory.h"
#include "wave/saved_format.h"
#include "wave/sound_file.h"
#include "wave/tests/test_waves.h"

namespace hostapp {
namespace {

using test_waves::Ramp;

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
std::uint32_t Be16(const Bytes& b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
std::uint32_t Be32(const Bytes& b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The top-level chunks of an AIFF file by id: "FORM" size "AIFF", then id(4) size(4,
// big-endian) body, padded even.
std::map<std::string, Bytes> AiffChunks(const Bytes& file) {
  std::map<std::string, Bytes> chunks;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "AIFF");
  EXPECT_EQ(Be32(file, 4), file.size() - 8) << "the FORM size counts every chunk";
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t size = Be32(file, at + 4);
    EXPECT_LE(at + 8 + size, file.size());
    EXPECT_FALSE(chunks.contains(std::string(file.begin() + at, file.begin() + at + 4))) << "one chunk of each";
    chunks[std::string(file.begin() + at, file.begin() + at + 4)] = Bytes(file.begin() + at + 8, file.begin() + at + 8 + size);
    at += 8 + size + (size & 1);
  }
  return chunks;
}

// Two loops at most, by the marks first; each loop keeps its FZ-1 place through the comment.
TEST(SavedFormat, AiffKeepsTheMarkedLoopsTheNoteAndTheNameInItsOwnChunks) {
  tests::ScratchDirectory dir("fz1-saved-format");
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const std::string path = (dir.path() / "bell.aiff").string();
    WriteAll(path, EncodeSoundFile(Ramp(bits), path));
    std::map<std::string, Bytes> chunks = AiffChunks(ReadAll(path));

    const Bytes& comm = chunks["COMM"];
    ASSERT_EQ(comm.size(), 18u);
    EXPECT_EQ(Be16(comm, 0), 1u) << "channels";
    EXPECT_EQ(Be32(comm, 2), 1000u) << "frames";
    EXPECT_EQ(Be16(comm, 6), static_cast<std::uint32_t>(bits));
    EXPECT_EQ(Bytes(comm.begin() + 8, comm.end()), (Bytes{0x40, 0x0E, 0x8C, 0xA0, 0, 0, 0, 0, 0, 0})) << "36000 Hz";
    EXPECT_EQ(std::string(chunks["NAME"].begin(), chunks["NAME"].end()), "BELL C5");
    const std::string anno(chunks["ANNO"].begin(), chunks["ANNO"].end());
    EXPECT_EQ(anno.substr(0, anno.find('\0')), "fz1: sustain=2 release=3 loops=2,3");

    // Markers: id(2) position(4) name(count byte, text, pad to even).
    const Bytes& mark = chunks["MARK"];
    ASSERT_GE(mark.size(), 2u);
    ASSERT_EQ(Be16(mark, 0), 4u);
    std::map<std::uint32_t, std::uint32_t> position;
    for (std::size_t at = 2, m = 0; m < 4; ++m) {
      ASSERT_LE(at + 7, mark.size());
      position[Be16(mark, at)] = Be32(mark, at + 2);
      const std::size_t name = 1 + mark[at + 6];
      at += 6 + name + (name & 1);
    }
    const Bytes& inst = chunks["INST"];
    ASSERT_EQ(inst.size(), 20u);
    EXPECT_EQ(inst[0], 57) << "base note";
    EXPECT_EQ(Be16(inst, 8), 1u) << "the sustain loop: forward";
    EXPECT_EQ(position[Be16(inst, 10)], 200u);
    EXPECT_EQ(position[Be16(inst, 12)], 500u) << "the frame after the loop's last";
    EXPECT_EQ(Be16(inst, 14), 2u) << "the release loop: forward and back";
    EXPECT_EQ(position[Be16(inst, 16)], 600u);
    EXPECT_EQ(position[Be16(inst, 18)], 900u);

    // Sound data: offset(4) block size(4), then the samples big-endian and signed.
    const Bytes& ssnd = chunks["SSND"];
    ASSERT_EQ(ssnd.size(), 8u + 1000 * (bits / 8));
    if (bits == 8) {
      EXPECT_EQ(ssnd[8 + 0], 0x80) << "0 unsigned is -128";
      EXPECT_EQ(ssnd[8 + 200], 200 - 128);
    } else {
      EXPECT_EQ(Be16(ssnd, 8 + 2 * 300), 300u);
    }

    // Read back, every loop is where it was on the FZ-1.
    const Wave back = ReadSoundFile(path).wave;
    EXPECT_EQ(back.data, Ramp(bits).data);
    EXPECT_EQ(back.marks, (LoopMarks{2, 3}));
    ASSERT_EQ(back.loops.size(), 3u);
    EXPECT_EQ(back.loops[0].type, 255u) << "the loop left out";
    EXPECT_EQ(back.loops[1].start, 200u);
    EXPECT_EQ(back.loops[1].end, 499u);
    EXPECT_EQ(back.loops[2].end, 899u);
    ASSERT_TRUE(back.sampler.has_value());
    EXPECT_EQ(back.sampler->unityNote, 57u);
  }
}

// The metadata blocks of a FLAC file: "fLaC", then each block: last(1 bit) type(7 bits)
// length(24 bits, big-endian) body. STREAMINFO (type 0) holds at byte 10 the rate (20 bits),
// channels - 1 (3), bits - 1 (5) and the frames (36); a VORBIS_COMMENT (type 4), in
// little-endian lengths, the vendor and then NAME=value entries.
TEST(SavedFormat, FlacKeepsTheSamplesTheRateAndTheName) {
  tests::ScratchDirectory dir("fz1-saved-format");
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const std::string path = (dir.path() / "bell.flac").string();
    WriteAll(path, EncodeSoundFile(Ramp(bits), path));
    const Bytes file = ReadAll(path);
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "fLaC");
    std::map<int, Bytes> blocks;
    for (std::size_t at = 4;;) {
      ASSERT_LE(at + 4, file.size());
      const std::uint32_t length = Be32(file, at) & 0xFFFFFF;
      ASSERT_LE(at + 4 + length, file.size());
      blocks[file[at] & 0x7F] = Bytes(file.begin() + at + 4, file.begin() + at + 4 + length);
      if (file[at] & 0x80) break;
      at += 4 + length;
    }
    const Bytes& info = blocks[0];
    ASSERT_EQ(info.size(), 34u);
    EXPECT_EQ(info[10] << 12 | info[11] << 4 | info[12] >> 4, 36000);
    EXPECT_EQ(((info[12] >> 1) & 7) + 1, 1) << "channels";
    EXPECT_EQ(((info[12] & 1) << 4 | info[13] >> 4) + 1, bits);
    EXPECT_EQ(Be32(info, 14), 1000u) << "frames (the top 4 bits in byte 13 are 0)";

    ASSERT_TRUE(blocks.contains(4)) << "a VORBIS_COMMENT block";
    const Bytes& vorbis = blocks[4];
    std::vector<std::string> entries;
    std::size_t at = 4 + Le32(vorbis, 0);  // past the vendor
    const std::uint32_t count = Le32(vorbis, at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
      ASSERT_LE(at + 4, vorbis.size());
      const std::uint32_t length = Le32(vorbis, at);
      ASSERT_LE(at + 4 + length, vorbis.size());
      entries.emplace_back(vorbis.begin() + at + 4, vorbis.begin() + at + 4 + length);
      at += 4 + length;
    }
    // The names of the entries are in any case.
    const auto title = std::find_if(entries.begin(), entries.end(), [](const std::string& e) {
      return e.size() > 6 && strncasecmp(e.c_str(), "TITLE=", 6) == 0;
    });
    ASSERT_NE(title, entries.end()) << ::testing::PrintToString(entries);
    EXPECT_EQ(title->substr(6), "BELL C5");
    for (const std::string& e : entries) EXPECT_EQ(e.find("fz1:"), std::string::npos) << "no marks without loops: " << e;

    // The samples, decoded by libsndfile itself.
    SF_INFO sf{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sf);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(1000);
    EXPECT_EQ(sf_readf_short(f, samples.data(), 1000), 1000);
    sf_close(f);
    EXPECT_EQ(samples[300], bits == 8 ? static_cast<short>((300 % 256 - 128) * 256) : 300);
    const Wave back = ReadSoundFile(path).wave;
    EXPECT_EQ(back.data, Ramp(bits).data);
    EXPECT_TRUE(back.loops.empty());
  }
}

}  // namespace
}  // namespace hostapp
