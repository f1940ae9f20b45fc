// Checking a send: the first difference between what a send of a wave makes of an FZ-1
// voice and what a receive gave back, as a table of one change each; and a send checked
// against the built-in virtual FZ-1 in this process.
#include "jobs/verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "editing/tests/wave_fixture.h"
#include "hostapp/host.h"
#include "jobs/driver_session.h"
#include "jobs/unseen_transfer.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

using editing_test::LoopAt;
using editing_test::WaveOf;
using hostapp::LoopMarks;
using hostapp::Wave;

TEST(FirstDifference, NamesTheFirstFrameOrFieldThatDiffers) {
  Wave sent = WaveOf({0, 100, -100, 200, 300, -300, 50, 0, 1, 2}, 2);
  sent.samplesPerSec = 44100;  // the FZ-1 takes it at 36000 Hz
  sent.name = "STRINGS ENSEMBLE";
  sent.sampler = hostapp::Sampler{};
  sent.sampler->unityNote = 57;
  sent.loops = {LoopAt(0, 1, 3), LoopAt(1, 2, 2)};  // loop 2 starts where it ends: the FZ-1 has no loop 2
  const LoopMarks marks{1, 0};
  // What a receive gives back of a send of the left channel: one 16-bit channel at the FZ-1
  // rate, the name as the FZ-1 keeps it (twelve characters), the unity note, the loops.
  Wave agreeing = WaveOf({0, -100, 300, 50, 1});
  agreeing.name = "STRINGS ENSE";
  agreeing.sampler = hostapp::Sampler{};
  agreeing.sampler->unityNote = 57;
  agreeing.loops = {LoopAt(0, 1, 3)};
  EXPECT_EQ(FirstDifference(sent, 0, marks, agreeing, marks), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(Wave&, LoopMarks&)> change;
    std::string difference;
  };
  const Case cases[] = {
      {"a sample", [](Wave& w, LoopMarks&) { w.data[4] = 0x34; }, "frame 2: sent 300, given back 308"},
      {"the length", [](Wave& w, LoopMarks&) { w.data.resize(8); }, "the length: sent 5 frames, given back 4"},
      {"the rate", [](Wave& w, LoopMarks&) { w.samplesPerSec = 18000; }, "the rate: sent 36000 Hz, given back 18000 Hz"},
      {"the name", [](Wave& w, LoopMarks&) { w.name = "STRINGS"; },
       "the name: sent \"STRINGS ENSE\", given back \"STRINGS\""},
      {"the unity note", [](Wave& w, LoopMarks&) { w.sampler->unityNote = 60; }, "the unity note: sent 57, given back 60"},
      {"a loop", [](Wave& w, LoopMarks&) { w.loops[0].end = 4; }, "loop 1: sent 1 to 3, given back 1 to 4"},
      {"a loop more", [](Wave& w, LoopMarks&) { w.loops.push_back(LoopAt(1, 0, 1)); },
       "loop 2: sent not in use, given back 0 to 1"},
      {"the sustain mark", [](Wave&, LoopMarks& m) { m.sustain = 0; }, "the sustain mark: sent loop 1, given back none"},
      {"the release mark", [](Wave&, LoopMarks& m) { m.release = 1; }, "the release mark: sent none, given back loop 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wave back = agreeing;
    LoopMarks found = marks;
    c.change(back, found);
    EXPECT_EQ(FirstDifference(sent, 0, marks, back, found), c.difference);
  }

  // The channel sent is the one compared; a loop chosen for both marks carries the release.
  EXPECT_EQ(FirstDifference(sent, 1, marks, agreeing, marks), "frame 0: sent 100, given back 0");
  EXPECT_EQ(FirstDifference(sent, 0, LoopMarks{1, 1}, agreeing, LoopMarks{0, 1}), std::nullopt);
}

// One session for the test program against the built-in virtual FZ-1, the driver module
// beside a QZ.INI of short time-outs.
class VerifySendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new tests::ScratchDirectory("fz1-verify-module");
    std::filesystem::copy_file(std::filesystem::path(FZ1_BIN_DIR) / "libFZ1.so", module_->path() / "libFZ1.so");
    std::ofstream(module_->path() / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=20\r\nFZ1_ShortTimeOut=20\r\n";
    PortOptions ports;
    ports.bank = (module_->path() / "bank").string();
    ports.driver = (module_->path() / "libFZ1.so").string();
    session_ = new DriverSession(ports, SessionReports{});
    session_->Open(hostapp::TheHost().Window().Handle());
  }
  static void TearDownTestSuite() {
    delete session_;
    delete module_;
  }
  static inline tests::ScratchDirectory* module_ = nullptr;
  static inline DriverSession* session_ = nullptr;
};

TEST_F(VerifySendTest, AVoiceGivesBackWhatItHoldsAndAnotherWaveDiffers) {
  // A factory voice received is what a send of it made: checked against itself it agrees.
  const TransferResult r = ReceiveUnseen(*session_, 0, 3);
  ASSERT_EQ(r.result, host::kResultDone) << r.summary << " " << r.detail;
  const Wave held = hostapp::TheHost().GetSlot(0);
  ASSERT_GT(held.Frames(), 10u);
  const LoopMarks marks = ReadSendChoices(*session_, 0).marks;
  EXPECT_EQ(VerifySend(*session_, 0, 3, held, 0, marks), std::nullopt);
  EXPECT_NE(VerifySlot(0), 0) << "the check receives into another slot than the one sent";
  EXPECT_EQ(hostapp::TheHost().GetSlot(0), held) << "the slot sent from is left alone";

  Wave other = held;
  other.data[10] ^= 0x40;
  const std::optional<std::string> difference = VerifySend(*session_, 0, 3, other, 0, marks);
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->rfind("frame 5: sent ", 0), 0u) << *difference;
  const LoopMarks otherMarks{static_cast<std::uint16_t>(marks.sustain == 1 ? 0 : 1), marks.release};
  EXPECT_NE(VerifySend(*session_, 0, 3, held, 0, otherMarks)->find("the sustain mark: sent "), std::string::npos);
}

}  // namespace
}  // namespace jobs
