// The desktop's slots with no display: what each request does to a slot and its undo history,
// told to a face that only records.
#include "jobs/wave_slots.h"

#include <gtest/gtest.h>

#include "editing/wave_edits.h"
#include "hostapp/host.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

class RecordingFace : public SlotsFace {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> failures;
  std::array<SlotPicture, kSlotCount> shown;
  void Status(const std::string& line, const std::string&, const std::string&) override { lines.push_back(line); }
  void Failure(const std::string& line, const std::string& summary, const std::string&) override {
    failures.push_back(line + " " + summary);
  }
  void ShowSlot(int slot, const SlotPicture& picture) override { shown[slot] = picture; }
  void ShowBank(const std::string&, const std::string&, bool, const std::vector<BankVoice>&) override {}
  void ShowBankRun(double, const std::string&, bool) override {}
};

class WaveSlotsTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, std::size_t frames, std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {}) {
    jobs_test::WavSpec spec;
    spec.samples.assign(frames, 1000);
    spec.loops = std::move(loops);
    const std::string path = (dir_.path() / name).string();
    jobs_test::WriteWav(path, spec);
    return path;
  }
  tests::ScratchDirectory dir_{"fz1-wave-slots"};
  RecordingFace face_;
  WaveSlots slots_{face_};
};

TEST_F(WaveSlotsTest, AnEditIsUndoneBackToTheFileAndASendRefusesWhatTheEditBroke) {
  const std::string file = Write("pad.wav", 100, {{10, 99}});
  slots_.Open(1, file);
  EXPECT_EQ(face_.lines.back(), "Opened " + file + " into slot 2 (100 frames at 36000 Hz).");
  ASSERT_TRUE(face_.shown[1].wave);
  EXPECT_FALSE(face_.shown[1].unsaved);
  EXPECT_EQ(face_.shown[1].marks.sustain, 1) << "without marks, the sustain mark is the first loop";

  // An edit that leaves the loop behind (the editor's own keep the loops within the wave).
  slots_.Edit(1, "Cut", [](hostapp::Wave& w) { w.data.resize(100); });
  EXPECT_EQ(face_.lines.back(), "Slot 2: Cut (50 frames at 36000 Hz; Ctrl+Z undoes it; 1 step kept).");
  EXPECT_TRUE(face_.shown[1].unsaved);
  EXPECT_FALSE(slots_.MaySend(1, false)) << "the loop now ends beyond the wave";
  EXPECT_EQ(face_.lines.back(), "Slot 2 was not sent: cannot send " + file + ": loop 1 of " + file +
                                    " ends at frame 99, beyond the wave's 50 frames (0 to 49).");

  slots_.StepHistory(1, true);
  EXPECT_EQ(face_.lines.back(), "Slot 2: undid Cut (100 frames at 36000 Hz).");
  EXPECT_FALSE(face_.shown[1].unsaved) << "undone back to the file, the slot is its file again";
  EXPECT_TRUE(slots_.MaySend(1, false));
  slots_.StepHistory(1, true);
  EXPECT_EQ(face_.lines.back(), "Slot 2: nothing to undo.");

  slots_.Edit(1, "Silence", [](hostapp::Wave&) {});
  EXPECT_EQ(face_.lines.back(), "Slot 2: Silence changed nothing.");
  slots_.Edit(1, "Trim", [](hostapp::Wave& w) { editing::TrimToRange(w, {0, 500}); });
  EXPECT_EQ(face_.lines.back().rfind("Slot 2: cannot Trim: ", 0), 0u) << face_.lines.back();
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).Frames(), 100u);
}

TEST_F(WaveSlotsTest, AnEditSaysHowManyStepsTheUndoHistoryKeepsAndWhenItsCapPushedOneOut) {
  // 1000 frames of 16-bit mono, each edit changing all of them: 2000 bytes a step, three in 9000.
  RecordingFace face;
  WaveSlots capped(face, 100, 9000);
  capped.Open(0, Write("big.wav", 1000));
  const auto gain = [](hostapp::Wave& w) { editing::ChangeGain(w, {0, w.Frames()}, 1.0); };
  for (int i = 0; i < 3; ++i) capped.Edit(0, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 1: Gain +1 dB (1000 frames at 36000 Hz; Ctrl+Z undoes it; 3 steps kept).");
  capped.Edit(0, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 1: Gain +1 dB (1000 frames at 36000 Hz; Ctrl+Z undoes it; 3 steps kept: the "
                               "oldest went, the undo history holds at most 9000 bytes).");

  WaveSlots counted(face, 2);
  counted.Open(1, Write("small.wav", 10));
  for (int i = 0; i < 3; ++i) counted.Edit(1, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 2: Gain +1 dB (10 frames at 36000 Hz; Ctrl+Z undoes it; 2 steps kept: the "
                               "oldest went, the undo history holds at most 2 steps).");
}

TEST_F(WaveSlotsTest, AnEmptySlotOrAFileThatCannotBeReadIsSaidSo) {
  slots_.Edit(2, "Trim", [](hostapp::Wave&) {});
  EXPECT_EQ(face_.lines.back(), "Slot 3 is empty: there is nothing to edit.");
  EXPECT_FALSE(slots_.MaySend(2, false));
  EXPECT_EQ(face_.lines.back(), "Slot 3 is empty: open a file into it or receive a voice first.");
  slots_.Open(2, (dir_.path() / "missing.wav").string());
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_EQ(face_.failures[0].rfind("Slot 3 is as it was. Cannot open ", 0), 0u) << face_.failures[0];
  EXPECT_FALSE(slots_.Filled(2));
}

}  // namespace
}  // namespace jobs
