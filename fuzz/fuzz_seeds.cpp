// Writes a starting corpus for the fuzz targets whose inputs have a shape a fuzzer is slow to
// find: DIR/receive_replies/ gets the replies of a clean receive (and of one cut short), and
// DIR/ini_reader/ settings texts with the entry to set and look up in front, and
// DIR/fz1_files/ the first sectors of a disk image that holds a voice file.
//
//   fuzz_seeds DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "disk/image.h"
#include "emulator/sysex.h"
#include "emulator/voice.h"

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
  // A disk with one voice file of 1000 samples in sectors 3 to 6, cut after sector 7.
  disk::Image image = disk::Image::Formatted("SEED");
  Bytes voice(3 * disk::kSectorBytes, 0);
  voice[4] = 0xE8;  // wave end 1000
  voice[5] = 0x03;
  voice[12] = 0xE8;
  voice[13] = 0x03;
  voice[177] = 1;
  image.AddFile("SEED", disk::kVoiceFile, {0, 1, 2}, voice);
  Write(dir / "fz1_files" / "image", Bytes(image.Bytes().begin(), image.Bytes().begin() + 8 * disk::kSectorBytes));
  return 0;
}
