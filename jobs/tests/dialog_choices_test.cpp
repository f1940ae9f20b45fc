// The voice dialog's choices as a job checks and reads them: what is wrong with a loop box's
// choice for a wave's loops, and the dialog's voice and loop boxes when it ends. The dialog is
// made of the platform's windows here, as the driver makes it: a list and two loop boxes.
#include "jobs/dialog_choices.h"

#include <gtest/gtest.h>

#include "editing/tests/wave_fixture.h"
#include "jobs/tests/refusal_words.h"
#include "platform/memory.h"
#include "resources/dialogs.h"

namespace jobs {
namespace {

using namespace resources::sample_list;
namespace pl = platform;

// A voice dialog of 64 voices and loop boxes "None.", "1" .. "8", the boxes on these.
constexpr pl::HINSTANCE kModule = 77;
// There is no OK or Cancel button among the controls: the tests end the dialog themselves with
// EndDialog.
constexpr pl::DialogItemTemplate kControls[] = {
    {"listbox", kVoiceList, "", 5, 5, 40, 80, 0},
    {"combobox", kSustainLoop, "", 50, 5, 40, 80, 0},
    {"combobox", kReleaseLoop, "", 95, 5, 40, 80, 0},
};
constexpr pl::DialogTemplate kTemplate{"VOICES", "", "Send", 8, "helv", 0, 0, 140, 90, pl::WS_CAPTION, kControls};

// Owns the memory of the entry text and the dialog window, both released at the end of the scope,
// so a test can go on reading the controls after the dialog has ended.
class VoiceDialog {
 public:
  // `sustain` and `release` are entry indexes of the boxes, which equal loop numbers because entry
  // 0 stands for "None.".
  VoiceDialog(int sustain, int release, bool boxesInUse = true)
      : text_(pl::GlobalAlloc(pl::GHND, 16)), entry_(pl::GlobalLock(text_)) {
    pl::WriteCString(entry_, 0, "entry", 16);
    // Registered before the window is made, since the dialog is created from its module and
    // template name.
    pl::RegisterDialogTemplate(kModule, kTemplate);
    dialog_ = pl::CreateDialogWindow(kModule, kTemplate.name, 0, nullptr);
    // All 64 entries carry the same text: the tests choose a voice by its position, index 0 being
    // voice 1.
    for (int v = 1; v <= 64; ++v) pl::SendDlgItemMessage(dialog_, kVoiceList, pl::LB_ADDSTRING, 0, entry_.SegPtr());
    for (auto [box, at] : {std::pair{kSustainLoop, sustain}, std::pair{kReleaseLoop, release}}) {
      const pl::HWND h = pl::GetDlgItem(dialog_, box);
      for (int entry = 0; entry <= 8; ++entry) pl::SendMessage(h, pl::CB_ADDSTRING, 0, entry_.SegPtr());
      // Selects only after the nine entries are in, as an index needs an entry to point at.
      pl::SendMessage(h, pl::CB_SETCURSEL, static_cast<pl::WPARAM>(at), 0);
      // Disabled boxes are what marks a receive's dialog; their selection stays set but is not to
      // be used.
      pl::EnableWindow(h, boxesInUse);
    }
  }
  ~VoiceDialog() {
    pl::DestroyWindow(dialog_);
    pl::GlobalFree(text_);
  }
  pl::HWND Handle() const { return dialog_; }

 private:
  // Declared before entry_ because members are initialised in this order and entry_ locks this
  // block.
  pl::HGLOBAL text_;
  pl::FarPtr entry_;  // the text of every entry
  pl::HWND dialog_ = 0;
};

TEST(LoopBoxesProblem, SaysWhichBoxNamesALoopTheWaveLacks) {
  using editing_test::LoopAt;
  // The middle loop is present but unused, so choice 2 is refused as in no use, while choice 4
  // lies past the end; the unused one still counts in "has 3 loops".
  const std::vector<hostapp::Loop> two = {LoopAt(0, 10, 20), hostapp::UnusedLoop(1), LoopAt(2, 30, 40)};
  struct Case {
    int sustain, release;
    std::vector<hostapp::Loop> loops;
    std::string problem;
  };
  const Case cases[] = {
      {0, 0, {}, ""},
      {1, 3, two, ""},
      {4, 0, two, "Sustain Loop 4: tone.wav has 3 loops (0 is None.)"},
      {1, 2, two, "Release Loop 2: loop 2 of tone.wav is in no use (0 is None.)"},
      {2, 9, {LoopAt(0, 1, 2)}, "Sustain Loop 2: tone.wav has 1 loop (0 is None.)"},  // the sustain box first
  };
  for (const Case& c : cases) {
    VoiceDialog dialog(c.sustain, c.release);
    EXPECT_EQ(jobs_test::Words(LoopBoxesProblem(dialog.Handle(), "tone.wav", c.loops)), c.problem)
        << "sustain " << c.sustain << ", release " << c.release;
  }
  // Choice 5 with a wave of no loops would be refused if the boxes were enabled, so the empty
  // answer shows that disabled boxes are skipped.
  VoiceDialog receive(5, 5, false);
  EXPECT_EQ(jobs_test::Words(LoopBoxesProblem(receive.Handle(), "tone.wav", {})), "") << "boxes not in use are not asked";
}

// The same rule without a dialog: the caller's option text takes the place of the box's label in
// the message.
TEST(LoopChoiceProblem, NamesTheOptionAsTheCommandLineGaveIt) {
  const std::vector<hostapp::Loop> one = {editing_test::LoopAt(0, 10, 20)};
  EXPECT_EQ(jobs_test::Words(LoopChoiceProblem("--release", 3, "pad.wav", one)), "--release 3: pad.wav has 1 loop (0 is None.)");
  EXPECT_EQ(jobs_test::Words(LoopChoiceProblem("--release", 1, "pad.wav", one)), "");
  // Choice 0 passes even for a wave without loops, since it names none.
  EXPECT_EQ(jobs_test::Words(LoopChoiceProblem("--sustain", 0, "pad.wav", {})), "") << "0 is None.";
}

TEST(ReadVoiceDialog, TakesTheVoiceAndTheBoxesOfADialogEndedWithOk) {
  VoiceDialog send(2, 0);
  // List indexes start at 0, so 11 is voice 12, as expected below.
  pl::SendDlgItemMessage(send.Handle(), kVoiceList, pl::LB_SETCURSEL, 11, 0);
  EXPECT_EQ(ReadVoiceDialog(send.Handle()).voice, 0) << "not confirmed yet";
  // Ending records the result and leaves the window in place; the boxes are read after this, and
  // the destructor destroys the window.
  pl::EndDialog(send.Handle(), pl::IDOK);
  const VoiceDialogOutcome sent = ReadVoiceDialog(send.Handle());
  EXPECT_EQ(sent.voice, 12);
  EXPECT_EQ(sent.sustain, 2);
  EXPECT_EQ(sent.release, 0);

  VoiceDialog receive(0, 0, false);
  pl::SendDlgItemMessage(receive.Handle(), kVoiceList, pl::LB_SETCURSEL, 63, 0);
  pl::EndDialog(receive.Handle(), pl::IDOK);
  const VoiceDialogOutcome received = ReadVoiceDialog(receive.Handle());
  EXPECT_EQ(received.voice, 64);
  // -1 keeps "no choice was asked" apart from 0, the choice of "None.".
  EXPECT_EQ(received.sustain, -1) << "a receive's dialog has no loop boxes in use";

  VoiceDialog cancelled(1, 1);
  pl::EndDialog(cancelled.Handle(), pl::IDCANCEL);
  // Cancelling gives the same voice 0 as a dialog not yet ended, so 0 means that no voice was
  // confirmed.
  EXPECT_EQ(ReadVoiceDialog(cancelled.Handle()).voice, 0);
}

}  // namespace
}  // namespace jobs
