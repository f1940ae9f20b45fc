// A backup and a restore run in this process against the built-in virtual FZ-1, shown by a
// face that only records: no terminal, no printing. What the face is told, and a stop press
// it counts, drive the run as fz1's terminal face does.
#include "jobs/bank_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostapp/host.h"
#include "jobs/bank_table.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBin = FZ1_BIN_DIR;

// Keeps what the run says and the figures of its last update; `press` says, from what was
// said and shown so far, whether the person has now pressed to stop.
class RecordingFace : public jobs::BankRunFace {
 public:
  std::function<bool(const RecordingFace&)> press = [](const RecordingFace&) { return false; };
  std::vector<std::string> lines;
  std::vector<bool> failures;
  jobs::BankFigures last;
  std::uint64_t mostVoiceFramesMoved = 0;
  int presses = 0;

  void Poll() override {
    if (presses == 0 && press(*this)) ++presses;
  }
  int StopPresses() const override { return presses; }
  void Update(const jobs::BankProgress& run, bool) override {
    last = run.Figures();
    mostVoiceFramesMoved = std::max(mostVoiceFramesMoved, last.voiceFramesMoved);
  }
  void Say(const std::string& line, bool failure) override {
    lines.push_back(line);
    failures.push_back(failure);
    if (presses == 0 && press(*this)) ++presses;
  }
};

// One session for the test program, as a process has one built-in virtual FZ-1 (with the
// factory voices): the driver module copied beside a QZ.INI of short time-outs (the end of
// each receive waits that long for more). Each test backs up into a folder of its own.
class BankRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new tests::ScratchDirectory("fz1-bank-run-module");
    fs::copy_file(kBin / "libFZ1.so", module_->path() / "libFZ1.so");
    std::ofstream(module_->path() / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=20\r\nFZ1_ShortTimeOut=20\r\n";
    ports_.bank = (module_->path() / "bank").string();
    ports_.driver = (module_->path() / "libFZ1.so").string();
    session_ = new jobs::DriverSession(ports_, jobs::SessionReports{});
    session_->Open(hostapp::TheHost().Window().Handle());
  }
  static void TearDownTestSuite() {
    delete session_;
    delete module_;
  }

  jobs::BankRunOutcome BackUp(const std::string& voices, RecordingFace& face) {
    return jobs::Backup::Prepare(dir_ / "backup", voices, false, ports_, nullptr)->Run(*session_, face);
  }

  static inline tests::ScratchDirectory* module_ = nullptr;
  static inline jobs::PortOptions ports_;
  static inline jobs::DriverSession* session_ = nullptr;
  tests::ScratchDirectory scratch_{"fz1-bank-run"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(BankRunTest, ABackupAndItsRestoreTellTheFaceEachVoiceAndTheWholeRun) {
  RecordingFace backedUp;
  const jobs::BankRunOutcome backup = BackUp("3,5,7", backedUp);
  EXPECT_EQ(backup.done, 2);
  EXPECT_EQ(backup.empty, 1);
  EXPECT_EQ(backup.failed, 0);
  EXPECT_FALSE(backup.stopped);
  EXPECT_EQ(backedUp.lines, (std::vector<std::string>{"voice 3 \"NOISE HAT\": 2700 frames at 9000 Hz into 03 NOISE HAT.wav",
                                                      "voice 5 \"KICK\": 9000 frames at 18000 Hz into 05 KICK.wav",
                                                      "voice 7: empty"}));
  EXPECT_EQ(backedUp.failures, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(backedUp.mostVoiceFramesMoved, 9000u) << "the frames of a voice under way, as they move";
  EXPECT_EQ(backedUp.last.voicesDone, 3);
  EXPECT_EQ(backedUp.last.framesMoved, 11700u);
  EXPECT_DOUBLE_EQ(backedUp.last.part, 1.0);
  EXPECT_EQ(jobs::ReadBankTable(dir_ / "backup").size(), 3u);

  // One voice sent back and received again to be checked (a send takes some seconds).
  std::unique_ptr<jobs::Restore> restore = jobs::Restore::Prepare(dir_ / "backup", "5,7");
  RecordingFace restored;
  const jobs::BankRunOutcome outcome = restore->Run(*session_, restored, true);
  EXPECT_EQ(outcome.done, 1);
  EXPECT_EQ(outcome.failed, 0);
  EXPECT_FALSE(outcome.stopped);
  EXPECT_EQ(restored.lines, (std::vector<std::string>{"empty in the backup, left as they are: voice 7",
                                                      "voice 5 \"KICK\": 9000 frames from 05 KICK.wav, verified"}));
  EXPECT_EQ(restored.last.frames, std::optional<std::uint64_t>(9000u)) << "a restore knows its frames beforehand";
  EXPECT_DOUBLE_EQ(restored.last.part, 1.0);
}

// The first press stops the run after the voice under way, or cancels that voice while its
// data moves; either way the backup says it stopped and keeps what was whole.
TEST_F(BankRunTest, AStopPressCountedByTheFaceEndsTheRun) {
  const struct {
    const char* name;
    std::function<bool(const RecordingFace&)> press;
    int done;
    std::vector<std::string> lines;
  } cases[] = {
      {"after the first voice",
       [](const RecordingFace& f) { return !f.lines.empty(); },
       1,
       {"voice 1 \"SINE 440\": 36000 frames at 36000 Hz into 01 SINE 440.wav"}},
      {"while the first voice's data moves",
       [](const RecordingFace& f) { return f.last.voiceFramesMoved > 0; },
       0,
       {"voice 1: cancelled, not kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "backup");
    RecordingFace face;
    face.press = c.press;
    const jobs::BankRunOutcome outcome = BackUp("1-3", face);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.done, c.done);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(face.lines, c.lines);
    EXPECT_EQ(jobs::ReadBankTable(dir_ / "backup").size(), static_cast<std::size_t>(c.done));
  }
}

}  // namespace
