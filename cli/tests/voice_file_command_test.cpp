// FZ-1 voice files against the virtual FZ-1: a voice file of an instrument's voice reads as
// the WAV a receive of it gives; fz1 send, receive and info take .fzv files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "emulator/bank_store.h"
#include "emulator/voice.h"
#include "fz1_files/voice_file.h"
#include "jobs/wave_file.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using cli_test::Fz1;
using cli_test::kBin;
using tests::Outcome;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

class VoiceFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=50\r\nFZ1_ShortTimeOut=50\r\n";
    bank_ = " --bank " + (dir_ / "bank").string() + " --driver " + (dir_ / "libFZ1.so").string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The image and samples that the virtual FZ-1's bank keeps for voice `voice` (1..64).
  emulator::Voice BankVoice(int voice) const {
    emulator::bank::LoadedBank bank = emulator::bank::LoadBank(dir_ / "bank");
    EXPECT_TRUE(bank.voices[voice - 1].has_value()) << "voice " << voice;
    return bank.voices[voice - 1].value_or(emulator::Voice{});
  }

  tests::ScratchDirectory scratch_{"fz1-voicefile"};
  const fs::path dir_ = scratch_.path();
  std::string bank_;
};

TEST_F(VoiceFileCommands, AVoiceFileReadsAsTheWavAReceiveOfTheVoiceGives) {
  // A voice of the instrument's own kind: unused loops at 0, marks of 100 on them.
  emulator::Voice v = emulator::BlankVoice();
  v.samples.resize(3000);
  for (std::size_t n = 0; n < v.samples.size(); ++n) v.samples[n] = static_cast<std::int16_t>(n * 97 - 30000);
  v.Write32(emulator::image::kSampleEnd, 3000);
  v.Write32(emulator::image::kRangeEnd, 3000);
  v.Write32(emulator::image::kLoopStart + 4, 200);
  v.Write32(emulator::image::kLoopEnd + 4, 2900);
  for (std::size_t i = 0; i < 8; ++i) v.Write16(emulator::image::kLoopMode + 2 * i, 100);
  v.Write16(emulator::image::kLoopMode + 2, 0);  // loop 2 the sustain loop
  v.Write8(emulator::image::kUnityNote, 57);
  v.Write8(emulator::image::kRateCode, 2);
  v.SetName("CELLO A2");
  std::string why;
  ASSERT_TRUE(emulator::bank::WriteVoice(dir_ / "bank", 4, v, &why)) << why;

  // The voice file of it, as the instrument writes one: the block, with the marks also in
  // bytes 18 (the sustain loop, loop 2) and 19 (no release loop: 8) and the name padded with
  // spaces, zeros to 1024, the samples, zeros.
  const emulator::VoiceImage image = v.Image();
  Bytes file(1024 + 6144, 0);
  std::copy(image.begin(), image.end(), file.begin());
  file[18] = 1;
  file[19] = 8;
  std::fill(file.begin() + 178 + 8, file.begin() + 190, ' ');
  for (std::size_t n = 0; n < v.samples.size(); ++n) {
    file[1024 + 2 * n] = static_cast<std::uint8_t>(v.samples[n]);
    file[1024 + 2 * n + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v.samples[n]) >> 8);
  }
  std::ofstream(Path("cello.fzv"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  const Outcome received = Fz1("receive " + Path("cello.wav") + " --voice 5" + bank_);
  ASSERT_EQ(received.status, 0) << received.out;
  EXPECT_EQ(jobs::EncodeWaveFile(jobs::LoadWaveFile(Path("cello.fzv")), Path("cello.wav")),
            ReadBytes(Path("cello.wav")));

  // fz1 receive into a .fzv writes the voice file of what it received.
  const Outcome asFile = Fz1("receive " + Path("got.fzv") + " --voice 5" + bank_);
  ASSERT_EQ(asFile.status, 0) << asFile.out;
  const Bytes got = ReadBytes(Path("got.fzv"));
  ASSERT_EQ(got.size(), file.size());
  // The addresses, the marks, loop 2, the note, the rate and the name as the instrument
  // holds them (its unused loops at 0 are written at the sample's end, as a send puts them).
  for (std::size_t k = 0; k < 192; ++k)
    if (k < 16 || k == 18 || k == 19 || (k >= 24 && k < 28) || (k >= 56 && k < 60) || k >= 176) {
      EXPECT_EQ(got[k], file[k]) << k;
    }
  EXPECT_EQ(Get16(got, 20), 3000);
  EXPECT_EQ(Get16(got, 102), 0) << "loop 2 keeps the sustain mark";
  EXPECT_EQ(Bytes(got.begin() + 1024, got.end()), Bytes(file.begin() + 1024, file.end()));
  const Bytes head = {0x68, 0x90, 0x67, 0x1C, 1, 0, 1, 0, 1, 0, 7, 0, 6, 0, 0, 0};  // a voice of 6 wave sectors
  EXPECT_EQ(Bytes(got.begin() + 1000, got.begin() + 1016), head);

  // fz1 send of the voice file puts its voice into the FZ-1, and info tells what it holds.
  const Outcome sent = Fz1("send " + Path("cello.fzv") + " --voice 9" + bank_);
  ASSERT_EQ(sent.status, 0) << sent.out;
  EXPECT_EQ(BankVoice(9).samples, v.samples);
  EXPECT_EQ(BankVoice(9).Name(), "CELLO A2");
  const Outcome info = Fz1("info " + Path("cello.fzv"));
  ASSERT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("9000 Hz (FZ-1 voice)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("sustain loop 2, release none (from its parameter block)"), std::string::npos) << info.out;
}

}  // namespace
