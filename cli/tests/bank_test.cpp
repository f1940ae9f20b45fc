// fz1 backup, fz1 restore and --verify as users run them (separate processes, real time):
// a whole bank out and back in gives the same folder again, --voices and --resume, a voice
// that fails in the middle, a stop in the middle that --resume finishes, and a check of a
// send against an instrument that stores a sample wrongly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "emulator/bank_store.h"
#include "emulator/voice.h"
#include "jobs/wave_file.h"
#include "tests/support/folder_wait.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
namespace img = emulator::image;

using cli_test::Fz1;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Folder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = Read(e.path());
  return files;
}

// The rows of a bank.tsv by voice, each split into its cells.
std::map<int, std::vector<std::string>> Rows(const fs::path& dir) {
  std::map<int, std::vector<std::string>> rows;
  std::istringstream in(Read(dir / "bank.tsv"));
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (true) {
      const std::size_t tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    rows[std::stoi(cells[0])] = cells;
  }
  return rows;
}
enum Cell { kVoice, kFile, kName, kRate, kFrames, kNote, kLoops, kSustain, kRelease, kState, kSummary, kDetail };

// A loop of the voice image: start, end, and its mark.
struct ImageLoop {
  std::uint32_t start;
  std::uint32_t end;
  std::uint16_t mode;
};
constexpr ImageLoop kUnused{0, 0, img::kNoMode};

emulator::Voice MakeVoice(const std::string& name, std::uint8_t rateCode, std::uint8_t note, std::size_t length,
                          std::vector<ImageLoop> loops) {
  emulator::Voice v = emulator::BlankVoice();
  v.samples.resize(length);
  for (std::size_t n = 0; n < length; ++n) v.samples[n] = static_cast<std::int16_t>((n * 7919 + length) % 60000 - 30000);
  v.Write32(img::kSampleEnd, static_cast<std::uint32_t>(length));
  v.Write32(img::kRangeEnd, static_cast<std::uint32_t>(length));
  loops.resize(emulator::kLoopCount, kUnused);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    v.Write32(img::kLoopStart + 4 * i, loops[i].start);
    v.Write32(img::kLoopEnd + 4 * i, loops[i].end);
    v.Write16(img::kLoopMode + 2 * i, loops[i].mode);
  }
  v.Write8(img::kUnityNote, note);
  v.Write8(img::kRateCode, rateCode);
  v.SetName(name);
  return v;
}

// Voices of each rate and loop layout, with empty voices between them.
void FillBank(const fs::path& bank) {
  constexpr std::uint16_t S = img::kSustainMode, R = img::kReleaseMode, N = img::kNoMode;
  const std::vector<std::pair<int, emulator::Voice>> voices = {
      {0, MakeVoice("PLAIN 36K", img::k36000Hz, 60, 700, {})},
      {1, MakeVoice("SUS 18K", img::k18000Hz, 48, 900, {{100, 400, S}})},
      {2, MakeVoice("SUS REL 9K", img::k9000Hz, 72, 1000, {{100, 300, S}, {500, 900, R}})},
      // The sustain on loop 3 and the release on loop 5, loops 1 and 4 in no use.
      {4, MakeVoice("GAPS 36K", img::k36000Hz, 69, 1200, {kUnused, {10, 90, N}, {200, 700, S}, kUnused, {800, 1100, R}})},
      {5, MakeVoice("EIGHT 18K", img::k18000Hz, 36, 2000,
                    {{1, 50, N}, {60, 110, N}, {120, 170, N}, {180, 230, N}, {240, 290, N}, {300, 350, N},
                     {400, 1400, R}, {1500, 1990, S}})},
      // The sustain mark on loop 4, which is in no use.
      {6, MakeVoice("MARK UNUSED", img::k9000Hz, 45, 600, {{10, 500, N}, kUnused, kUnused, {0, 0, S}})},
      {8, MakeVoice("REL ONLY", img::k36000Hz, 84, 500, {{50, 450, R}})},
      {9, MakeVoice("", img::k18000Hz, 60, 300, {})},
      {10, MakeVoice("A/B*C", img::k9000Hz, 60, 64, {})},
      {20, MakeVoice("TWELVE CHARS", img::k36000Hz, 61, 33, {{0, 31, S}})},
      {40, MakeVoice("ONE", img::k18000Hz, 60, 1, {})},
  };
  for (const auto& [index, voice] : voices) {
    std::string why;
    ASSERT_TRUE(emulator::bank::WriteVoice(bank, index, voice, &why)) << why;
  }
}

// A bank whose voices are all blank: one blank voice file keeps the factory voices out.
void EmptyBank(const fs::path& bank) {
  std::string why;
  ASSERT_TRUE(emulator::bank::WriteVoice(bank, emulator::kVoiceCount - 1, emulator::BlankVoice(), &why)) << why;
}

// A copy of the driver module with a time-out of 0.5 s in the QZ.INI beside it: the end of
// every receive waits that long for the FZ-1 to send more.
class BankCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=50\r\nFZ1_ShortTimeOut=50\r\n";
    driver_ = " --driver " + (dir_ / "libFZ1.so").string();
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  std::string Bank(const std::string& name) const { return " --bank " + Path(name).string() + driver_; }

  // Backs bank `from` up into `out`, restores it into an empty bank, and backs that up too.
  void RoundTrip(const std::string& from, const std::string& verify) {
    const Outcome first = Fz1("backup " + Path(from + "-backup").string() + Bank(from));
    ASSERT_EQ(first.status, 0) << first.out;
    EmptyBank(Path(from + "-copy"));
    const Outcome restored = Fz1("restore " + Path(from + "-backup").string() + verify + Bank(from + "-copy"));
    ASSERT_EQ(restored.status, 0) << restored.out;
    const Outcome second = Fz1("backup " + Path(from + "-again").string() + Bank(from + "-copy"));
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(Folder(Path(from + "-again")), Folder(Path(from + "-backup")))
        << "the same WAV files, marks and places of loops included, and the same bank.tsv";
  }

  tests::ScratchDirectory scratch_{"fz1-bank"};
  const fs::path dir_ = scratch_.path();
  std::string driver_;
};

TEST_F(BankCommandTest, FactoryBankOutAndBackInGivesTheSameFolder) {
  RoundTrip("factory", "");
  const auto rows = Rows(Path("factory-backup"));
  ASSERT_EQ(rows.size(), 64u);
  EXPECT_EQ(rows.at(1)[kFile], "01 SINE 440.wav");
  EXPECT_EQ(rows.at(2)[kLoops], "1:4140-5520 2:8280-9660");
  EXPECT_EQ(rows.at(2)[kSustain] + rows.at(2)[kRelease], "12");
  for (int v = 7; v <= 64; ++v) {
    EXPECT_EQ(rows.at(v)[kState], "empty") << "voice " << v;
    EXPECT_EQ(rows.at(v)[kDetail], "Selected sample has a length of 0.") << "not recorded as a failure";
  }
  EXPECT_EQ(jobs::LoadWaveFile(Path("factory-backup/06 SQUARE A2.wav").string()).marks, (hostapp::LoopMarks{1, 2}));
}

TEST_F(BankCommandTest, FilledBankOutAndBackInWithVerifyGivesTheSameFolder) {
  FillBank(Path("filled"));
  RoundTrip("filled", " --verify");
  const auto rows = Rows(Path("filled-backup"));
  EXPECT_EQ(rows.at(5)[kLoops], "2:10-90 3:200-700 5:800-1100");
  EXPECT_EQ(rows.at(5)[kSustain] + "/" + rows.at(5)[kRelease], "3/5");
  EXPECT_EQ(rows.at(7)[kSustain], "4") << "a mark on a loop in no use";
  EXPECT_EQ(rows.at(11)[kFile], "11 A_B_C.wav");
  EXPECT_EQ(rows.at(11)[kName], "A/B*C");
  EXPECT_EQ(rows.at(10)[kFile], "10.wav") << "a voice without a name";
  EXPECT_EQ(rows.at(4)[kState], "empty");
  const hostapp::Wave gaps = jobs::LoadWaveFile(Path("filled-backup/05 GAPS 36K.wav").string());
  EXPECT_EQ(gaps.marks, (hostapp::LoopMarks{3, 5}));
  ASSERT_EQ(gaps.loops.size(), 5u);
  EXPECT_EQ(gaps.loops[2].start, 200u) << "loop 3 of the FZ-1 stays loop 3";
}

TEST_F(BankCommandTest, VoicesAndResume) {
  const std::string out = Path("out").string();
  const Outcome some = Fz1("backup " + out + " --voices 5,1-2" + Bank("bank"));
  ASSERT_EQ(some.status, 0) << some.out;
  auto rows = Rows(Path("out"));
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows.count(1) && rows.count(2) && rows.count(5));
  const auto keptTime = fs::last_write_time(Path("out/01 SINE 440.wav"));

  fs::remove(Path("out/02 SAW C3.wav"));  // what --resume has to do again
  const Outcome resumed = Fz1("backup " + out + " --voices 1-6 --resume" + Bank("bank"));
  ASSERT_EQ(resumed.status, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("kept from the earlier backup: voices 1,5"), std::string::npos) << resumed.out;
  EXPECT_NE(resumed.out.find("voice 2 \"SAW C3\""), std::string::npos) << resumed.out;
  EXPECT_EQ(fs::last_write_time(Path("out/01 SINE 440.wav")), keptTime) << "a voice kept is not received again";
  EXPECT_TRUE(fs::exists(Path("out/02 SAW C3.wav")));
  EXPECT_EQ(Rows(Path("out")).size(), 6u);

  // One voice is "voice", and empty voices one after the other are one line.
  const Outcome one = Fz1("backup " + out + " --voices 1 --resume" + Bank("bank"));
  EXPECT_NE(one.out.find("kept from the earlier backup: voice 1\n"), std::string::npos) << one.out;
  const Outcome single = Fz1("backup " + Path("single").string() + " --voices 3" + Bank("bank"));
  EXPECT_NE(single.out.find("backup of voice 3 in "), std::string::npos) << single.out;
  ASSERT_EQ(Fz1("receive " + Path("one.fzv").string() + " --voice 3" + Bank("bank")).status, 0);
  const Outcome fromFile = Fz1("restore " + Path("one.fzv").string() + Bank("from-file"));
  EXPECT_NE(fromFile.out.find("the 1 voice of " + Path("one.fzv").string() + " goes into FZ-1 voice 1\n"), std::string::npos)
      << fromFile.out;
  const Outcome empties = Fz1("backup " + Path("empties").string() + " --voices 6-9,12,3" + Bank("bank"));
  ASSERT_EQ(empties.status, 0) << empties.out;
  const std::size_t emptyLine = empties.out.find("\nvoices 7-9,12: empty\n");
  EXPECT_NE(emptyLine, std::string::npos) << empties.out;
  EXPECT_LT(empties.out.find("voice 6 \"SQUARE A2\""), emptyLine);
  EXPECT_GT(empties.out.find("backup of voices 3,6-9,12 in "), emptyLine) << "said before the run's end";
  EXPECT_EQ(empties.out.find("voice 8: empty"), std::string::npos) << empties.out;

  const Outcome restoreSome = Fz1("restore " + out + " --voices 3,9" + Bank("other"));
  EXPECT_EQ(restoreSome.status, 1) << restoreSome.out;
  EXPECT_NE(restoreSome.out.find("voice 9 is not in the backup"), std::string::npos) << restoreSome.out;
  EXPECT_NE(restoreSome.out.find("voice 3 \"NOISE HAT\": 2700 frames"), std::string::npos) << restoreSome.out;

  // Mistakes: each refused before anything goes to the FZ-1.
  std::ofstream(Path("plain-file")) << "x";
  fs::create_directories(Path("broken"));
  fs::create_directories(Path("empty-folder"));
  std::ofstream(Path("broken/bank.tsv")) << "voice\tfile\n1\tx.wav\n";
  // Tables whose cells are out of their range, under the header a backup writes.
  const std::string header = Read(Path("out/bank.tsv")).substr(0, Read(Path("out/bank.tsv")).find('\n') + 1);
  for (auto [folder, row] : {std::pair{"voice-99", "99\tx.wav\tX\t36000\t10\t60\t\t0\t0\tok\t\t\t\t\n"},
                             std::pair{"voice-0", "0\tx.wav\tX\t36000\t10\t60\t\t0\t0\tok\t\t\t\t\n"},
                             std::pair{"sustain-9", "1\tx.wav\tX\t36000\t10\t60\t\t9\t0\tok\t\t\t\t\n"}}) {
    fs::create_directories(Path(folder));
    std::ofstream(Path(folder) / "bank.tsv") << header << row;
  }
  const struct {
    std::string args;
    const char* says;
  } mistakes[] = {
      {"backup " + out + " --voices 0", "there is no voice 0"},
      {"backup " + out + " --voices 65", "there is no voice 65"},
      {"backup " + out + " --voices 8-3", "runs backwards"},
      {"backup " + out + " --voices 1,,2", "an empty item"},
      {"backup " + out + " --voices x", "not a voice number"},
      {"backup " + Path("plain-file").string(), "it is no folder"},
      {"backup " + Path("broken").string(), "no bank table"},
      {"restore " + Path("nothing-here").string(), "no such folder, disk image or full dump"},
      {"restore " + Path("empty-folder").string(), "holds no bank.tsv"},
      {"restore " + Path("voice-99").string(), "line 2: voice \"99\" is not a whole number from 1 to 64"},
      {"restore " + Path("voice-0").string(), "line 2: voice \"0\" is not a whole number from 1 to 64"},
      {"restore " + Path("sustain-9").string(), "line 2: sustain \"9\" is not a whole number from 0 to 8"},
      {"restore " + out + " --voices 3 --port /dev/null", "cannot go with --port"},
  };
  for (const auto& m : mistakes) {
    const Outcome run = Fz1(m.args + Bank("bank"));
    EXPECT_EQ(run.status, 2) << m.args << "\n" << run.out;
    EXPECT_NE(run.out.find(m.says), std::string::npos) << m.args << "\n" << run.out;
  }
  EXPECT_EQ(Rows(Path("out")).size(), 6u) << "a refused command leaves the backup as it was";
}

// Voice 3 of the factory bank answers with 103 messages (the acknowledge and announcement,
// 16 parameter messages, 85 blocks), so message 104 is the first answer for voice 5.
TEST_F(BankCommandTest, AVoiceThatFailsIsRecordedAndTheOthersComplete) {
  const Outcome run = Fz1("backup " + Path("out").string() + " --voices 3,5,6 --fault error@104" + Bank("bank"));
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("voice 5 failed: Could Not Get FZ-1 Into Remote Save Mode."), std::string::npos) << run.out;
  const auto rows = Rows(Path("out"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.at(3)[kState], "ok");
  EXPECT_EQ(rows.at(5)[kState], "failed");
  EXPECT_EQ(rows.at(5)[kSummary], "Could Not Get FZ-1 Into Remote Save Mode.");
  EXPECT_EQ(rows.at(5)[kDetail], "\"ERR MIDI\" was received from FZ-1.");
  EXPECT_EQ(rows.at(6)[kState], "ok");
  EXPECT_TRUE(fs::exists(Path("out/06 SQUARE A2.wav")));

  const Outcome resumed = Fz1("backup " + Path("out").string() + " --voices 3,5,6 --resume" + Bank("bank"));
  EXPECT_EQ(resumed.status, 0) << resumed.out;
  EXPECT_EQ(Rows(Path("out")).at(5)[kState], "ok") << "a failed voice is what --resume does again";
}

// Ctrl-C in the middle of voice 5 (on a cable paced as a real one, so that it takes a
// while): the voice is cancelled, the backup stops with voice 3 kept, and --resume goes on.
TEST_F(BankCommandTest, AStopInTheMiddleKeepsWhatWasCompleteAndResumes) {
  const fs::path log = Path("log");
  // --trace: the first message out after voice 3's line shows that voice 5 has begun.
  const std::string command = cli_test::Fz1Line("backup " + Path("out").string() + " --voices 3,5,6 --baud 31250 --trace" +
                                                Bank("bank")) +
                              " </dev/null >" + log.string() + " 2>&1";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const bool begun = tests::WaitInFolder(
      log.parent_path(),
      [&] {
        const std::string said = Read(log);
        const std::size_t voice3 = said.find("voice 3 \"NOISE HAT\": ");
        return voice3 != std::string::npos && said.find(" ms  out ", voice3) != std::string::npos;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(begun) << Read(log);
  kill(pid, SIGINT);  // the program this test started
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << Read(log);
  EXPECT_EQ(WEXITSTATUS(status), 4) << Read(log);
  EXPECT_NE(Read(log).find("voice 5: cancelled, not kept"), std::string::npos) << Read(log);
  auto rows = Rows(Path("out"));
  ASSERT_EQ(rows.size(), 1u) << Read(log);
  EXPECT_EQ(rows.at(3)[kState], "ok");
  EXPECT_FALSE(fs::exists(Path("out/05 KICK.wav")));

  const Outcome resumed = Fz1("backup " + Path("out").string() + " --voices 3,5,6 --resume" + Bank("bank"));
  EXPECT_EQ(resumed.status, 0) << resumed.out;
  EXPECT_NE(resumed.out.find("kept from the earlier backup: voice 3\n"), std::string::npos) << resumed.out;
  EXPECT_EQ(Rows(Path("out")).size(), 3u);
}

// The FZ-1 answers a send's remote load (message 1), open request (2) and three parameter
// messages (3 to 5); message 6 acknowledges the first block of samples.
TEST_F(BankCommandTest, VerifyPassesAndCatchesAnInstrumentThatStoresASampleWrongly) {
  ASSERT_EQ(Fz1("tone " + Path("tone.wav").string() + " --seconds 0.1").status, 0);
  const Outcome good = Fz1("send " + Path("tone.wav").string() + " --voice 20 --verify" + Bank("bank"));
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("verified: FZ-1 voice 20 gives back what was sent"), std::string::npos) << good.out;

  const Outcome bad =
      Fz1("send " + Path("tone.wav").string() + " --voice 21 --verify --fault misstore@6" + Bank("bank"));
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find("verify failed: FZ-1 voice 21 is not what was sent: frame 0: sent 0, given back 1"),
            std::string::npos)
      << bad.out;

  // In a restore the voice that comes back wrong fails, and the next is still restored.
  ASSERT_EQ(Fz1("backup " + Path("out").string() + " --voices 3,5" + Bank("bank")).status, 0);
  const Outcome restore =
      Fz1("restore " + Path("out").string() + " --verify --fault misstore@6" + Bank("other"));
  EXPECT_EQ(restore.status, 1) << restore.out;
  EXPECT_NE(restore.out.find("voice 3 failed: verify: the FZ-1 voice is not what was sent: frame 0"),
            std::string::npos)
      << restore.out;
  EXPECT_NE(restore.out.find("voice 5 \"KICK\": 9000 frames from 05 KICK.wav, verified"), std::string::npos)
      << restore.out;
}

}  // namespace
