// Writes a starting corpus for the fuzz targets whose inputs have a shape a fuzzer is slow to
// find: DIR/receive_replies/ gets the replies of a clean receive (and of one cut short),
// DIR/ini_reader/ settings texts with the entry to set and look up in front, DIR/sfz/ an SFZ
// file of every header, and DIR/fz1_files/ the first sectors of disk images (a voice file,
// the earlier fz1 form, the first disk of a two-disk dump), full dumps with and without their
// head, voice files, and the size cases: counts and lengths at and past the largest the
// instrument has.
//
//   fuzz_seeds DIR
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "emulator/sysex.h"
#include "emulator/voice.h"
#include "fz1_files/image.h"
#include "fz1_files/voice_file.h"

namespace {

namespace sx = emulator::sysex;
using Bytes = std::vector<std::uint8_t>;

void Write(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One reply as receive_replies_fuzz reads it: a length byte, a delay byte, the bytes.
void Piece(Bytes& out, const Bytes& message, std::uint8_t delay = 0) {
  out.push_back(static_cast<std::uint8_t>(message.size()));
  out.push_back(delay);
  out.insert(out.end(), message.begin(), message.end());
}

// The replies of a receive of a 100-sample voice: acknowledge, announcement, sixteen
// parameter dump messages, four blocks.
Bytes CleanReceive(std::size_t blocks) {
  emulator::Voice v = emulator::BlankVoice();
  v.samples.resize(100);
  for (std::size_t n = 0; n < v.samples.size(); ++n) v.samples[n] = static_cast<std::int16_t>(n * 300);
  v.Write32(emulator::image::kSampleEnd, 100);
  v.Write32(emulator::image::kLoopEnd, 60);
  v.Write16(emulator::image::kLoopMode, emulator::image::kSustainMode);
  v.SetName("SEED");
  Bytes out{0x05};  // slot 1, voice 2
  Piece(out, sx::Acknowledge(0));
  Piece(out, sx::Announce(0, 1, 1));
  for (const auto& payload : v.payloads) Piece(out, sx::DataMessage(0, payload));
  for (std::size_t b = 0; b < blocks; ++b) {
    sx::SampleBlock block{};
    for (std::size_t k = 0; k < block.size() && 32 * b + k < v.samples.size(); ++k) block[k] = v.samples[32 * b + k];
    Piece(out, sx::SampleMessage(0, block));
  }
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A voice's block, padded to a sector, with the head of a voice file: samples `start` to
// `end`, at 18 kHz, no loops in use.
Bytes VoiceBlock(std::uint32_t start, std::uint32_t end) {
  hostapp::VoiceParameterBlock block = hostapp::NewVoiceBlock(end - start);
  Bytes b(block.begin(), block.end());
  Put32(b, hostapp::voice_block::kWaveStart, start);
  Put32(b, hostapp::voice_block::kWaveEnd, end);
  Put32(b, hostapp::voice_block::kRangeStart, start);
  Put32(b, hostapp::voice_block::kRangeEnd, end);
  b[hostapp::voice_block::kRateCode] = 1;
  b.resize(disk::kSectorBytes, 0);
  hostapp::WriteFileHead(b, {hostapp::Fz1FileType::kVoice, 0, 1, 1, 0});
  return b;
}

// A full dump of `banks` bank sectors, the voices' records (start, end in the wave memory)
// and `waveSectors` of wave memory, with the head of its counts (or of `headCounts`).
Bytes FullDump(std::uint8_t banks, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& voices,
               std::uint16_t waveSectors, std::optional<disk::FileCounts> headCounts = std::nullopt) {
  const std::size_t voiceSectors = (voices.size() + 3) / 4;
  Bytes b(disk::kSectorBytes * (banks + voiceSectors + waveSectors), 0);
  for (std::uint8_t k = 0; k < banks; ++k) Put16(b, disk::kSectorBytes * k, 1);
  for (std::size_t v = 0; v < voices.size(); ++v) {
    const Bytes block = VoiceBlock(voices[v].first, voices[v].second);
    std::copy_n(block.begin(), hostapp::voice_block::kSize, b.begin() + disk::kSectorBytes * banks + 256 * v);
  }
  const disk::FileCounts c = headCounts.value_or(disk::FileCounts{banks, static_cast<std::uint16_t>(voices.size()), waveSectors});
  hostapp::WriteFileHead(b, {hostapp::Fz1FileType::kFullDump, static_cast<std::uint8_t>(c.banks),
                             static_cast<std::uint8_t>(c.voices), static_cast<std::uint16_t>(c.DataSectors()), c.waveSectors});
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  Write(dir / "receive_replies" / "clean", CleanReceive(4));
  Write(dir / "receive_replies" / "short", CleanReceive(2));
  // section, key, value, other section, other key: each ends at a backslash and one more
  // character; the rest is the file.
  Write(dir / "ini_reader" / "settings",
        Text("Wavoria\\ FZ1_LongTimeOut\\ 120\\ wavoria\\ ChannelSelected\\ "
             "[Wavoria]\nFZ1_ShortTimeOut=50\nFZ1_LongTimeOut=500\nChannelSelected=2\n"));
  Write(dir / "ini_reader" / "crlf",
        Text("Other\\ Key\\ v\\ Wavoria\\ FZ1_ShortTimeOut\\ "
             "; settings\r\n[Other]\r\nKey = old \r\n\r\n[Wavoria]\r\nFZ1_ShortTimeOut= 70000x\r\n"));
  // A disk with one voice file of 1000 samples in sectors 3 (its information sector) to 6,
  // cut after sector 7.
  disk::Image image = disk::Image::Formatted("SEED");
  Bytes voice = VoiceBlock(0, 1000);
  voice.resize(3 * disk::kSectorBytes);
  image.AddFile("SEED", disk::kVoiceFile, {0, 1, 2}, voice);
  Write(dir / "fz1_files" / "image", Bytes(image.Bytes().begin(), image.Bytes().begin() + 8 * disk::kSectorBytes));
  // The same disk as earlier fz1 builds wrote it: the information sector before the runs.
  Bytes earlier = image.Bytes();
  Put16(earlier, 3 * disk::kSectorBytes, 4);
  earlier.resize(8 * disk::kSectorBytes);
  Write(dir / "fz1_files" / "earlier-image", earlier);
  // Full dumps of one bank and two voices, with their head and without, and the first disk of
  // a dump saved on two (its counts past its runs).
  // An SFZ of every header, opcodes inherited, a define, comments, a value with spaces.
  Write(dir / "sfz" / "instrument",
        Text("// seed\n<control> default_path=Samples\\\n#define $V 100\n<global> volume=-3 /* a\n b */\n"
             "<master> tune=5\n<group> group_label=Soft hivel=$V\n<region> sample=Grand C4.wav lokey=c4 hikey=d#4\n"
             "<region> sample=x.wav key=60 loop_mode=loop_continuous loop_start=10 loop_end=99\n<curve> v000=0\n"));
  const Bytes dump = FullDump(1, {{0, 600}, {1024, 1500}}, 2);
  Write(dir / "fz1_files" / "dump", dump);
  Bytes headless = dump;
  std::fill_n(headless.begin() + hostapp::file_head::kAt, hostapp::file_head::kBytes, 0);
  Write(dir / "fz1_files" / "dump-headless", headless);
  disk::Image two = disk::Image::Formatted("TWO");
  two.AddFile(disk::kFullDumpName, disk::kFullDump, {1, 2, 40}, dump);
  Write(dir / "fz1_files" / "first-of-two", Bytes(two.Bytes().begin(), two.Bytes().begin() + 8 * disk::kSectorBytes));
  // The size cases: a head that counts the largest dump, voices of the largest length and
  // beyond it, a wave end at the top of its word.
  Write(dir / "fz1_files" / "dump-largest-counts", FullDump(8, {{0, hostapp::kMaxVoiceSamples}}, 2, disk::FileCounts{8, 64, 2048}));
  Write(dir / "fz1_files" / "dump-voice-past-memory", FullDump(0, {{0, 0xFFFFFFFFu}}, 2));
  Write(dir / "fz1_files" / "voice-largest", VoiceBlock(0, hostapp::kMaxVoiceSamples));
  Write(dir / "fz1_files" / "voice-past-largest", VoiceBlock(0, hostapp::kMaxVoiceSamples + 1));
  return 0;
}
