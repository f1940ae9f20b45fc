// The desktop's slots with no display: what each request does to a slot and its undo history,
// told to a face that only records.
#include "jobs/wave_slots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editing/wave_edits.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/unseen_transfer.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

// Stands in for the desktop's window: WaveSlots calls it, and the tests read what it was told.
// Status lines, failures and offers pile up in order, while a slot's picture is replaced by the
// next, so shown holds the latest state only. The bank calls are dropped, as no test here looks at
// them.
class RecordingFace : public SlotsFace {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> failures;
  std::array<SlotPicture, kSlotCount> shown;
  void Status(const std::string& line, const std::string&, const std::string&) override { lines.push_back(line); }
  void Failure(const std::string& line, const std::string& summary, const std::string&) override {
    // Line and summary are joined with a space, so a test compares both as one string; the third
    // text is not kept.
    failures.push_back(line + " " + summary);
  }
  // The slot counts from 0 and is used as an index unchecked, so it must be below kSlotCount.
  void ShowSlot(int slot, const SlotPicture& picture) override { shown[slot] = picture; }
  void ShowBank(const std::string&, const std::string&, bool, const std::vector<BankVoice>&) override {}
  void ShowBankRun(double, const std::string&, bool) override {}
  void OfferFragment(int intoSlot, const std::string& question, const std::string& detail) override {
    // The slot is recorded counting from 1, as in the texts a user reads.
    offers.push_back("slot " + std::to_string(intoSlot + 1) + ": " + question + " " + detail);
  }
  std::vector<std::string> offers;
};

// Gives each test a scratch folder, a recording face and the slots that talk to it. The slot
// indexes passed in count from 0, the messages from 1: slots_.Open(1, ...) reports slot 2.
class WaveSlotsTest : public ::testing::Test {
 protected:
  // The waves live in the one host of the process, not in slots_, so without the reset a test
  // would find the slots as the last one left them.
  void SetUp() override { hostapp::TheHost().Reset(); }
  // Writes a WAV file into the scratch folder and returns its path. A loop is given as its first
  // and last frame, both included, unlike the half-open ranges the edits take.
  std::string Write(const std::string& name, std::size_t frames, std::vector<std::pair<std::uint32_t, std::uint32_t>> loops = {},
                    std::uint32_t rate = 36000, int channels = 1) {
    jobs_test::WavContents contents;
    contents.rate = rate;
    contents.channels = channels;
    contents.samples.resize(frames * static_cast<std::size_t>(channels));
    // Dividing by the channel count gives both channels of a frame the same value: frame 0 holds
    // 1000, frame 1 holds 1001. No sample is 0 in files as short as these, so a gain changes all
    // of them.
    for (std::size_t i = 0; i < contents.samples.size(); ++i) contents.samples[i] = static_cast<std::int16_t>(1000 + i / static_cast<std::size_t>(channels));
    contents.loops = std::move(loops);
    const std::string path = (dir_.path() / name).string();
    jobs_test::WriteWav(path, contents);
    return path;
  }
  tests::ScratchDirectory dir_{"fz1-wave-slots"};
  // Must stand before slots_, which is built with a reference to it and has to be destroyed first.
  RecordingFace face_;
  WaveSlots slots_{face_};
};

TEST_F(WaveSlotsTest, AnEditIsUndoneBackToTheFileAndASendRefusesWhatTheEditBroke) {
  // The loop ends on frame 99, the last of 100, so any shortening of the wave leaves it reaching
  // beyond the end.
  const std::string file = Write("pad.wav", 100, {{10, 99}});
  slots_.Open(1, file);
  EXPECT_EQ(face_.lines.back(), "Opened " + file + " into slot 2 (100 frames at 36000 Hz).");
  ASSERT_TRUE(face_.shown[1].wave);
  EXPECT_FALSE(face_.shown[1].unsaved);
  EXPECT_EQ(face_.shown[1].marks.sustain, 1) << "without marks, the sustain mark is the first loop";

  // An edit that leaves the loop behind (the editor's own keep the loops within the wave).
  slots_.Edit(1, "Cut", [](hostapp::Wave& w) { w.data.resize(100); });
  // 100 bytes of 16-bit mono are 50 frames.
  EXPECT_EQ(face_.lines.back(), "Slot 2: Cut (50 frames at 36000 Hz; Ctrl+Z undoes it; 1 step kept).");
  EXPECT_TRUE(face_.shown[1].unsaved);
  // The edit itself is allowed, and the loop it broke is only refused at the send, with a message
  // that names the file, the loop and the frames.
  EXPECT_FALSE(slots_.MaySend(1, false)) << "the loop now ends beyond the wave";
  EXPECT_EQ(face_.lines.back(), "Slot 2 was not sent: cannot send " + file + ": loop 1 of " + file +
                                    " ends at frame 99, beyond the wave's 50 frames (0 to 49).");

  slots_.StepHistory(1, true);
  EXPECT_EQ(face_.lines.back(), "Slot 2: undid Cut (100 frames at 36000 Hz).");
  EXPECT_FALSE(face_.shown[1].unsaved) << "undone back to the file, the slot is its file again";
  EXPECT_TRUE(slots_.MaySend(1, false));
  // There was one step, so a second undo finds none and says so.
  slots_.StepHistory(1, true);
  EXPECT_EQ(face_.lines.back(), "Slot 2: nothing to undo.");

  // An edit that leaves the wave equal is reported as having changed nothing.
  slots_.Edit(1, "Silence", [](hostapp::Wave&) {});
  EXPECT_EQ(face_.lines.back(), "Slot 2: Silence changed nothing.");
  // The range reaches beyond the 100 frames, so the trim fails inside the edit; the slot must then
  // still hold the whole wave.
  slots_.Edit(1, "Trim", [](hostapp::Wave& w) { editing::TrimToRange(w, {0, 500}); });
  EXPECT_EQ(face_.lines.back().rfind("Slot 2: cannot Trim: ", 0), 0u) << face_.lines.back();
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).Frames(), 100u);
}

TEST_F(WaveSlotsTest, AnEditSaysHowManyStepsTheUndoHistoryKeepsAndWhenItsCapPushedOneOut) {
  // 1000 frames of 16-bit mono, each edit changing all of them: 2000 bytes a step, three in 9000.
  RecordingFace face;
  // The second argument caps the number of steps and the third the bytes they take. With 100 steps
  // allowed, only the 9000 bytes can push one out here.
  WaveSlots capped(face, 100, 9000);
  capped.Open(0, Write("big.wav", 1000));
  const auto gain = [](hostapp::Wave& w) { editing::ChangeGain(w, {0, w.Frames()}, 1.0); };
  for (int i = 0; i < 3; ++i) capped.Edit(0, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 1: Gain +1 dB (1000 frames at 36000 Hz; Ctrl+Z undoes it; 3 steps kept).");
  // The fourth edit is the first to go over: the count stays at 3 and the line names the cap that
  // was hit.
  capped.Edit(0, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 1: Gain +1 dB (1000 frames at 36000 Hz; Ctrl+Z undoes it; 3 steps kept: the "
                               "oldest went, the undo history holds at most 9000 bytes).");

  // Here the step count is the cap, and edits of 10 frames are far too small to be dropped for
  // their size. It reports to the same face, so only the last line counts.
  WaveSlots counted(face, 2);
  counted.Open(1, Write("small.wav", 10));
  for (int i = 0; i < 3; ++i) counted.Edit(1, "Gain +1 dB", gain);
  EXPECT_EQ(face.lines.back(), "Slot 2: Gain +1 dB (10 frames at 36000 Hz; Ctrl+Z undoes it; 2 steps kept: the "
                               "oldest went, the undo history holds at most 2 steps).");
}

// A save into a file that keeps less than the slot (FLAC: no loops) writes the file and says
// what it left out; the slot stays its own file, unsaved, so Quit still asks and the loops
// are not lost. A save that keeps everything makes the slot that file.
TEST_F(WaveSlotsTest, ASaveThatLeavesLoopsOutLeavesTheSlotUnsaved) {
  const std::string file = Write("pad.wav", 100, {{10, 99}});
  slots_.Open(0, file);
  // The first sample is 1000, 0x03E8, so writing 7 over its first byte is a real change and the
  // slot becomes unsaved.
  slots_.Edit(0, "Gain", [](hostapp::Wave& w) { w.data[0] = 7; });
  ASSERT_TRUE(face_.shown[0].unsaved);
  const std::string flac = (dir_.path() / "pad.flac").string();
  slots_.SaveAs(0, flac);
  // front() is only evaluated when the check fails, and then there is a failure to show; on the
  // good path the empty vector is not touched.
  ASSERT_TRUE(face_.failures.empty()) << face_.failures.front();
  EXPECT_TRUE(std::filesystem::exists(flac));
  EXPECT_NE(face_.lines.back().find("FLAC keeps no loops"), std::string::npos) << face_.lines.back();
  EXPECT_NE(face_.lines.back().find("so slot 1 stays as it was, not saved."), std::string::npos) << face_.lines.back();
  EXPECT_TRUE(face_.shown[0].unsaved);
  // The slot still goes by its old file, so a later plain save would not be aimed at the FLAC file
  // that lacks the loops.
  EXPECT_EQ(face_.shown[0].file, file);

  const std::string wav = (dir_.path() / "pad2.wav").string();
  // WAV holds the loops, so nothing is left out: the slot takes the new name and is no longer
  // unsaved.
  slots_.SaveAs(0, wav);
  EXPECT_EQ(face_.lines.back(), "Saved slot 1 to " + wav + ".");
  EXPECT_FALSE(face_.shown[0].unsaved);
  EXPECT_EQ(face_.shown[0].file, wav);
}

TEST_F(WaveSlotsTest, AnEmptySlotOrAFileThatCannotBeReadIsSaidSo) {
  // The slot is checked before the edit is considered: the message is about the empty slot and not
  // about an edit that changed nothing.
  slots_.Edit(2, "Trim", [](hostapp::Wave&) {});
  EXPECT_EQ(face_.lines.back(), "Slot 3 is empty: there is nothing to edit.");
  EXPECT_FALSE(slots_.MaySend(2, false));
  EXPECT_EQ(face_.lines.back(), "Slot 3 is empty: open a file into it or receive a voice first.");
  slots_.Open(2, (dir_.path() / "missing.wav").string());
  // A file that cannot be read goes to Failure, not Status, and the slot stays empty. ASSERT keeps
  // the index below from reaching into an empty vector.
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_EQ(face_.failures[0].rfind("Slot 3 is as it was. Cannot open ", 0), 0u) << face_.failures[0];
  EXPECT_FALSE(slots_.Filled(2));
}

TEST_F(WaveSlotsTest, AnEditThatTakesOrMovesALoopSaysSoAndSoDoesItsUndo) {
  slots_.Open(0, Write("loop.wav", 200, {{10, 99}, {120, 149}}));
  // The range keeps frames 50 to 199. Loop 1 (10 to 99) starts before it and is removed although
  // its end lies inside; loop 2 (120 to 149) lies within and moves by 50 to 70 to 99.
  slots_.Edit(0, "Trim", [](hostapp::Wave& w) { editing::TrimToRange(w, {50, 200}); });
  EXPECT_EQ(face_.lines.back(), "Slot 1: Trim: loop 1 and its sustain mark removed; loop 2 moved to frames 70 to 99 "
                                "(150 frames at 36000 Hz; Ctrl+Z undoes it; 1 step kept).");
  EXPECT_EQ(face_.shown[0].undo, "Trim: loop 1 and its sustain mark removed; loop 2 moved to frames 70 to 99");
  // Marks count loops from 1 and 0 means none. The mark goes with its loop and does not pass to
  // the one that is left.
  EXPECT_EQ(face_.shown[0].marks.sustain, 0);
  slots_.Edit(0, "Gain +1 dB", [](hostapp::Wave& w) { editing::ChangeGain(w, {0, w.Frames()}, 1); });
  EXPECT_EQ(face_.shown[0].undo, "Gain +1 dB") << "an edit of the values alone says nothing of the loops";
  // The first undo takes back the gain, the second the trim, so the redo text below is the trim's.
  slots_.StepHistory(0, true);
  slots_.StepHistory(0, true);
  EXPECT_EQ(face_.lines.back(), "Slot 1: undid Trim: loop 1 and its sustain mark removed; loop 2 moved to frames 70 to 99 "
                                "(200 frames at 36000 Hz).");
  EXPECT_EQ(face_.shown[0].redo, "Trim: loop 1 and its sustain mark removed; loop 2 moved to frames 70 to 99");
  EXPECT_EQ(face_.shown[0].undo, "");
  EXPECT_EQ(face_.shown[0].marks.sustain, 1) << "the undo gives the mark back";
}

// One clipboard serves all the slots. The steps build on each other: the clip, the undo history
// and which slots are empty carry on from one block to the next.
TEST_F(WaveSlotsTest, CopyCutAndPasteGoBetweenSlotsAndASelectionBecomesASlotOfItsOwn) {
  const std::string file = Write("source.wav", 100, {{60, 79}});
  slots_.Open(0, file);
  // Nothing has been copied yet, so the slot is left alone and the line says how to get a clip.
  slots_.Paste(0, {0, 0});
  EXPECT_EQ(face_.lines.back(), "Slot 1: nothing to paste: copy (Ctrl+C) or cut (Ctrl+X) a selection first.");
  slots_.Copy(0, {10, 20});
  EXPECT_EQ(face_.lines.back(), "Slot 1: copied frames 10 to 19 (10 frames at 36000 Hz); Ctrl+V pastes them into any slot.");
  // Into an empty slot, the clip is its wave.
  slots_.Paste(1, {0, 0});
  EXPECT_EQ(face_.lines.back(), "Slot 2 holds the frames 10 to 19 of slot 1 pasted (10 frames at 36000 Hz), not saved.");
  // Copies, not references, so that the later edits of both slots can be compared with them.
  const hostapp::Wave clip = hostapp::TheHost().GetSlot(1);
  const hostapp::Wave source = hostapp::TheHost().GetSlot(0);
  // Frames 10 to 19 at two bytes a frame are bytes 20 to 39.
  EXPECT_EQ(clip.data, std::vector<std::uint8_t>(source.data.begin() + 20, source.data.begin() + 40));
  EXPECT_TRUE(face_.shown[1].unsaved);
  // Into the slot it came from, before the loop: the loop moves and the frames pasted are selected.
  slots_.Paste(0, {5, 5});
  // Ten frames go in before the loop, so 60 to 79 becomes 70 to 89 and 100 frames become 110.
  EXPECT_EQ(face_.lines.back(), "Slot 1: Paste 10 frames at frame 5: loop 1 moved to frames 70 to 89 "
                                "(110 frames at 36000 Hz; Ctrl+Z undoes it; 1 step kept).");
  // The range is half open: {5, 15} is the ten pasted frames, 5 to 14.
  EXPECT_EQ(face_.shown[0].select, (editing::FrameRange{5, 15}));
  // A cut is an edit like any other: undone, the slot is its file again, and the clip stays.
  slots_.Cut(0, {0, 50});
  EXPECT_EQ(hostapp::TheHost().GetSlot(0).Frames(), 60u);
  // The first undo takes back the cut, the second the paste, and the slot equals the copy taken
  // before both.
  slots_.StepHistory(0, true);
  slots_.StepHistory(0, true);
  EXPECT_FALSE(face_.shown[0].unsaved);
  EXPECT_EQ(hostapp::TheHost().GetSlot(0), source);
  // A selection that is not empty is replaced by the clip. All ten frames of slot 2 give way to
  // the 50 that were cut, which also shows that undoing the cut did not bring back the older clip.
  slots_.Paste(1, {0, 10});
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).Frames(), 50u) << "the cut's 50 frames in place of all ten";
  // The selection is the whole wave, and a cut that would leave nothing is refused.
  slots_.Cut(0, {0, 100});
  EXPECT_EQ(face_.lines.back().rfind("Slot 1: cannot Cut frames 0 to 99: ", 0), 0u) << face_.lines.back();

  // A clip of another format is converted, and the paste says from what.
  slots_.Open(3, Write("stereo.wav", 441, {}, 44100, 2));
  slots_.Copy(3, {0, 441});
  slots_.Paste(0, {0, 0});
  // 441 frames at 44100 Hz last 10 ms, which is 360 frames at 36000 Hz, so the loop moves from 60
  // to 79 to 420 to 439. One step is kept because the two undone above are dropped when a new edit
  // is made.
  EXPECT_EQ(face_.lines.back(), "Slot 1: Paste 360 frames at frame 0 (converted from 44100 Hz 16-bit stereo): loop 1 moved "
                                "to frames 420 to 439 (460 frames at 36000 Hz; Ctrl+Z undoes it; 1 step kept).");

  // Kept as a new slot, a selection keeps the loops within it; with no empty slot left, it is said.
  slots_.KeepAsNewSlot(0, {400, 460});
  // Slots 1, 2 and 4 are filled by now, so slot 3 is the only one left to take the selection.
  EXPECT_EQ(face_.lines.back(), "Slot 3 holds frames 400 to 459 of slot 1 (60 frames at 36000 Hz), not saved.");
  const hostapp::Wave kept = hostapp::TheHost().GetSlot(2);
  ASSERT_EQ(kept.loops.size(), 1u);
  // Loop positions are counted from the new wave's start: 420 - 400 = 20.
  EXPECT_EQ(kept.loops[0].start, 20u);
  EXPECT_EQ(face_.shown[2].origin, "frames 400 to 459 of slot 1");
  slots_.KeepAsNewSlot(0, {0, 10});
  EXPECT_EQ(face_.lines.back(), "Slot 1: every slot holds a wave: save one and open another into it, or paste there.");
}

// A receive that fails part way (a data message with a wrong checksum) against a built-in
// virtual FZ-1 of the test's own: the slot holds what it held, and what came is only offered.
class FailedReceiveTest : public WaveSlotsTest {
 protected:
  // A session of each test's own: the fault comes once a session.
  void SetUp() override {
    // Has to come first: it resets the host whose window the session is opened on below.
    WaveSlotsTest::SetUp();
    // The module and its QZ.INI go into a folder of this test's own, so the short timeouts written
    // next do not touch the built module's folder.
    std::filesystem::copy_file(std::filesystem::path(FZ1_BIN_DIR) / "libFZ1.so", module_.path() / "libFZ1.so");
    // The stream is a temporary, closed at the end of the statement, so the settings are on disk
    // before the session opens.
    std::ofstream(module_.path() / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=20\r\nFZ1_ShortTimeOut=20\r\n";
    PortOptions ports;
    ports.bank = (module_.path() / "bank").string();
    ports.driver = (module_.path() / "libFZ1.so").string();
    // Must be set before the session is made, since the ports are handed to its constructor.
    ports.faults = {"badsum@40"};
    session_ = std::make_unique<DriverSession>(ports, SessionReports{});
    session_->Open(hostapp::TheHost().Window().Handle());
  }
  // Voice 4 (54000 frames) received into the slot, as the desktop's host does it.
  void ReceiveVoice4(int slot) {
    slots_.ReceiveBegins(slot);
    const TransferResult r = ReceiveUnseen(*session_, slot, 4);
    // ASSERT in a helper only leaves the helper, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(r.result, host::kResultFailed);
    VoiceDialogOutcome dialog;
    dialog.voice = 4;
    // The last two numbers are the frames that came and the frames the voice has; the messages and
    // the partial mark quote them.
    slots_.Received(*session_, slot, r, TransferSeen{false, false, true, 672, 54000}, dialog);
  }
  tests::ScratchDirectory module_{"fz1-failed-receive"};
  // Declared after module_, so it is destroyed first and the session is gone before the folder it
  // runs from.
  std::unique_ptr<DriverSession> session_;
};

// The slot is given an unsaved edit before the receive, so that its wave, file name, marks and
// undo history can each be seen to survive.
TEST_F(FailedReceiveTest, TheSlotHoldsWhatItHeldAndWhatCameIsOnlyOfferedAsANewSlot) {
  const std::string file = Write("a.wav", 300, {{100, 199}});
  slots_.Open(0, file);
  slots_.Edit(0, "Gain +1 dB", [](hostapp::Wave& w) { editing::ChangeGain(w, {0, w.Frames()}, 1); });
  const hostapp::Wave edited = hostapp::TheHost().GetSlot(0);
  ASSERT_NO_FATAL_FAILURE(ReceiveVoice4(0));
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_EQ(face_.failures[0], "Receive into slot 1 failed. Error Occurred During Block Receive.");
  EXPECT_EQ(hostapp::TheHost().GetSlot(0), edited);
  EXPECT_EQ(face_.shown[0].file, file);
  EXPECT_TRUE(face_.shown[0].unsaved) << "the edit is still not saved";
  EXPECT_TRUE(face_.shown[0].partial.empty());
  EXPECT_EQ(face_.shown[0].marks.sustain, 1);
  EXPECT_EQ(face_.shown[0].undo, "Gain +1 dB");
  // The history still works after the failed receive: one undo leads back to the file.
  slots_.StepHistory(0, true);
  EXPECT_FALSE(face_.shown[0].unsaved) << "undone, it is its file";

  ASSERT_EQ(face_.offers.size(), 1u);
  // Slot 1 is in use, so the offer names slot 2, the first empty one.
  EXPECT_EQ(face_.offers[0], "slot 2: Keep what came as a new slot? The receive of FZ-1 voice 4 \"BELL C5\" failed after "
                             "672 of 54000 frames; slot 1 is as it was. What came can go into slot 2, marked partial and "
                             "not saved, to listen to or save under a name of its own.");
  // Only this call puts the frames into a slot; until then the offer changes nothing.
  slots_.KeepFragment(1, true);
  EXPECT_EQ(face_.lines.back(), "Slot 2 holds what came of the receive of FZ-1 voice 4 (672 frames at 36000 Hz), marked "
                                "partial and not saved.");
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).Frames(), 672u);
  EXPECT_EQ(face_.shown[1].partial, "partial: 672 of 54000 frames, the receive failed");
  EXPECT_TRUE(face_.shown[1].unsaved);
  EXPECT_EQ(face_.shown[1].file, "") << "no file's name: a save asks for one";
  // With no file behind it, the slot gets a name made from its number.
  EXPECT_EQ(slots_.SendName(1), "slot2.wav");
  // The offer was used up by the call above, so a second yes must fill nothing.
  slots_.KeepFragment(2, true);
  EXPECT_FALSE(slots_.Filled(2)) << "an offer is taken once";
}

TEST_F(FailedReceiveTest, AnEmptySlotStaysEmptyAndWhatCameCanBeLetGo) {
  ASSERT_NO_FATAL_FAILURE(ReceiveVoice4(2));
  EXPECT_FALSE(slots_.Filled(2));
  EXPECT_FALSE(face_.shown[2].wave);
  EXPECT_EQ(hostapp::TheHost().GetSlot(2).Frames(), 0u);
  ASSERT_EQ(face_.offers.size(), 1u);
  // The receive was aimed at slot 3, which is empty again, yet the offer goes to the first empty
  // slot, slot 1.
  EXPECT_EQ(face_.offers[0].rfind("slot 1: Keep what came as a new slot?", 0), 0u) << face_.offers[0];
  // False turns the offer down: the frames are dropped, the line says so and slot 1 stays empty.
  slots_.KeepFragment(0, false);
  EXPECT_EQ(face_.lines.back(), "What came of the receive of FZ-1 voice 4 was let go.");
  EXPECT_FALSE(slots_.Filled(0));
}

}  // namespace
}  // namespace jobs
