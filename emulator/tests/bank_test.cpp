// The bank on disk: a fresh directory gets the factory bank, what is stored comes back in the
// next run, and damaged files are reported and left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "emulator/bank_store.h"
#include "emulator/factory_bank.h"
#include "emulator/tests/driver_side.h"
#include "emulator/virtual_fz1.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Each test works in its own directory, named after the process id and the test, so test processes
// running side by side don't share a bank. The fixture only computes the path; creating the
// directory is left to the emulator under test.
class BankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fz1-bank-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a run that was killed may have left a directory of this
    // very name. With an old bank in it, the first test would no longer start from a missing
    // directory.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call names the same directory and the same report list. Building a second emulator from
  // it within one test therefore stands for the next run, and reports pile up across both until a
  // test clears them.
  Options WithBank() {
    Options o;
    o.bankDirectory = dir_ / "bank";
    // The callback holds a pointer to the fixture, so an emulator must not outlive it. The tests
    // keep theirs as locals, which are gone before TearDown.
    o.report = [this](const std::string& text) { reports_.push_back(text); };
    return o;
  }

  // A file that can't be opened reads as an empty string, so comparing the result with non-empty
  // text also proves that the file exists.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::vector<std::string> reports_;
};

TEST_F(BankTest, MissingDirectoryGetsTheFactoryBankWrittenThere) {
  VirtualFz1 fz1(WithBank());
  EXPECT_TRUE(reports_.empty());
  const auto factory = FactoryBank();
  int written = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    EXPECT_EQ(fz1.voice(v), factory[static_cast<std::size_t>(v)]) << "voice " << v + 1;
    bool hasFile = fs::exists(dir_ / "bank" / bank::VoiceFileName(v));
    // The rule holds both ways: a voice with content has a file, and a blank voice has none, so a
    // missing file is a normal state and not damage.
    EXPECT_EQ(hasFile, factory[static_cast<std::size_t>(v)] != BlankVoice()) << "voice " << v + 1;
    written += hasFile;
  }
  // Guards the loop above against passing on nothing: if the factory bank were all blank, no file
  // would be expected and none found.
  EXPECT_GE(written, 3);
  for (const auto& entry : fs::directory_iterator(dir_ / "bank")) {
    EXPECT_EQ(entry.path().extension(), ".fz1v") << "no temporary file left: " << entry.path();
  }
}

TEST_F(BankTest, WhatIsSentPersistsIntoTheNextRun) {
  Voice sent = BlankVoice();
  sent.SetName("PERSIST");
  // The end lies at 40 although 512 samples follow, a full chunk of 16 messages of 32. The voice
  // must come back with 40 samples, not 512.
  sent.Write32(image::kSampleEnd, 40);
  sent.Write8(image::kRateCode, image::k9000Hz);
  // The values run from -9000 to 22171 without a repeat, so they fit 16 bits, cover both signs and
  // show a misplaced sample.
  for (int i = 0; i < 512; ++i) sent.samples.push_back(static_cast<std::int16_t>(i * 61 - 9000));
  {
    VirtualFz1 fz1(WithBank());
    Voice other = BlankVoice();
    other.payloads[9].fill(0xA5);  // a payload the driver never sends
    // Stored before the send because the send replaces just the first three payloads. Payload 9
    // has to survive that merge and then the trip through the file.
    ASSERT_TRUE(fz1.StoreVoice(20, other));
    fz1.Receive(testing::RemoteLoad(20));
    fz1.Receive(testing::Open(1, 20));
    for (int m = 0; m < 3; ++m) fz1.Receive(testing::ParameterMessage(sent.payloads[m]));
    for (int b = 0; b < 16; ++b) fz1.Receive(testing::SampleMessage(sent.samples.data() + 32 * b));
    // The end message is what stores the voice. The scope then closes, so the first emulator is
    // gone before the second one reads the directory.
    fz1.Receive(testing::End());
  }
  VirtualFz1 again(WithBank());
  EXPECT_TRUE(reports_.empty());
  const Voice& v = again.voice(20);
  EXPECT_EQ(v.Image(), sent.Image());
  EXPECT_EQ(v.Name(), "PERSIST");
  EXPECT_EQ(v.payloads[9][0], 0xA5);
  EXPECT_EQ(v.samples, std::vector<std::int16_t>(sent.samples.begin(), sent.samples.begin() + 40));
  EXPECT_EQ(again.voice(0), FactoryBank()[0]) << "the factory voices stay";
}

TEST_F(BankTest, FileRoundTripsAndDamagedFilesAreReportedAndLeftAlone) {
  Voice v = FactoryBank()[1];
  auto bytes = bank::EncodeVoiceFile(1, v);
  // 16 payloads of 64 bytes make 1024, another 16 bytes bring the fixed part to 1040, and each
  // sample adds two.
  ASSERT_EQ(bytes.size(), 1040u + 2 * v.samples.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FZ1V");
  EXPECT_EQ(bytes[6], 2);  // voice number as shown
  std::string why;
  auto back = bank::DecodeVoiceFile(bytes, 1, &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, v);
  // The file carries its own voice number, so bytes written for index 1 are refused for index 2,
  // which the message counts from 1 as voice 3. A file renamed to another voice's name is thus
  // noticed.
  EXPECT_FALSE(bank::DecodeVoiceFile(bytes, 2, &why));
  EXPECT_NE(why.find("not voice 3"), std::string::npos) << why;

  {
    VirtualFz1 first(WithBank());  // writes the factory bank
  }
  const fs::path damaged = dir_ / "bank" / bank::VoiceFileName(0);
  // The 1040 fixed bytes stay whole and 460 bytes remain behind them, room for 230 samples, so it
  // is the amount of sample data that no longer agrees.
  fs::resize_file(damaged, 1500);
  VirtualFz1 fz1(WithBank());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("voice-01.fz1v"), std::string::npos) << reports_[0];
  // The same texts are available in two ways, through the callback as they arise and from the
  // emulator afterwards.
  EXPECT_EQ(fz1.BankProblems(), reports_);
  EXPECT_EQ(fz1.voice(0), BlankVoice());
  EXPECT_EQ(fz1.voice(1), FactoryBank()[1]) << "the other voices load";
  EXPECT_EQ(fs::file_size(damaged), 1500u) << "a damaged file is not overwritten at start";
}

TEST_F(BankTest, VoicesBeyondTheMemoryAreLeftOutWithAReport) {
  Options big = WithBank();
  // 2 MiB hold 1048576 samples, so 600000 fit here, while the default memory of the second
  // emulator is too small for them.
  big.memoryMiB = 2;
  {
    VirtualFz1 fz1(big);
    Voice huge = BlankVoice();
    huge.samples.assign(600000, 1);
    huge.Write32(image::kSampleEnd, 600000);
    ASSERT_TRUE(fz1.StoreVoice(40, huge));
  }
  VirtualFz1 small(WithBank());
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("voice 41"), std::string::npos) << reports_[0];
  EXPECT_TRUE(small.voice(40).samples.empty());
  std::string why;
  Voice tooBig = BlankVoice();
  // One sample more than is free, into a blank voice that has none of its own to give back, is the
  // smallest voice that must be refused.
  tooBig.samples.assign(small.FreeSamples() + 1, 0);
  EXPECT_FALSE(small.StoreVoice(41, tooBig, &why));
  EXPECT_NE(why.find("free"), std::string::npos) << why;
}

// What is no voice file costs nothing to load and is left as it was: a FIFO (which would
// block a reader), a directory, a symlink to an endless device, a 1 GB sparse file, a file
// of the user's; a write that never finished is cleaned up.
TEST_F(BankTest, OnlyRegularVoiceFilesOfAPossibleSizeAreRead) {
  { VirtualFz1 first(WithBank()); }  // the factory bank: voices 1 to 6
  const fs::path bank = dir_ / "bank";
  ASSERT_EQ(::mkfifo((bank / "voice-10.fz1v").c_str(), 0644), 0);
  fs::create_directory(bank / "voice-11.fz1v");
  fs::create_symlink("/dev/zero", bank / "voice-12.fz1v");
  { std::ofstream(bank / "voice-13.fz1v"); }
  // Growing the file this way writes no data, so the gigabyte takes next to no disk space. 1 << 30
  // is the 1073741824 expected in the report.
  fs::resize_file(bank / "voice-13.fz1v", 1u << 30);
  std::ofstream(bank / "notes.txt") << "mine\n";
  // The leftover is a complete, readable copy of voice 1 under voice 2's name. If it were loaded
  // instead of removed, the check of voice(1) below would find the wrong voice.
  fs::copy_file(bank / "voice-01.fz1v", bank / "voice-02.fz1v.tmp");
  reports_.clear();

  const auto start = std::chrono::steady_clock::now();
  VirtualFz1 fz1(WithBank());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // The symlink is reported as what it leads to, a character device. The removed .tmp file is not
  // in the list, so its cleanup must raise no report.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"voice-10.fz1v", "a FIFO"},
      {"voice-11.fz1v", "a directory"},
      {"voice-12.fz1v", "a character device"},
      {"voice-13.fz1v", "1073741824 bytes"},
      {"notes.txt", "no voice file"},
  };
  ASSERT_EQ(reports_.size(), expected.size()) << ::testing::PrintToString(reports_);
  for (const auto& [name, what] : expected) {
    int found = 0;
    // Name and description must stand in the same report, which then adds 1. The order is left
    // open because a directory is listed in no fixed order.
    for (const std::string& r : reports_) found += r.find(name) != std::string::npos && r.find(what) != std::string::npos;
    EXPECT_EQ(found, 1) << name << " is reported once as " << what << ": " << ::testing::PrintToString(reports_);
  }
  EXPECT_FALSE(fs::exists(bank / "voice-02.fz1v.tmp")) << "an interrupted write's leftover is removed";
  EXPECT_EQ(fz1.voice(1), FactoryBank()[1]);
  EXPECT_EQ(fz1.voice(12), BlankVoice());

  // A voice stored where a FIFO has its file's name is kept in memory, not written over it.
  reports_.clear();
  // Index 9 belongs to voice-10.fz1v. The call succeeds because the voice is in memory; that its
  // file could not be written shows only in the report.
  EXPECT_TRUE(fz1.StoreVoice(9, FactoryBank()[0]));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("left alone"), std::string::npos) << reports_[0];
  EXPECT_TRUE(fs::is_fifo(bank / "voice-10.fz1v"));
  EXPECT_EQ(Read(bank / "notes.txt"), "mine\n");
  EXPECT_EQ(fs::file_size(bank / "voice-13.fz1v"), 1u << 30);
}

}  // namespace
}  // namespace emulator
