// Undo and redo give back each state byte for byte, for edits that change values, lengths,
// formats and records, and the history keeps within its cap of steps and bytes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "editing/edit_history.h"
#include "editing/loop_edits.h"
#include "editing/tests/wave_fixture.h"
#include "editing/wave_edits.h"

namespace editing {
namespace {

using editing_test::LoopAt;
using editing_test::WaveOf;
using hostapp::Wave;

// 200 stereo frames. The multiplier shares no factor with 20001, so all 400 samples differ and a
// frame put back in the wrong place shows up. Name, sampler, loops and marks are filled so that
// undo has records to restore as well as samples.
Wave Stereo() {
  std::vector<int> samples;
  for (int i = 0; i < 400; ++i) samples.push_back((i * 7919) % 20001 - 10000);
  Wave w = WaveOf(samples, 2);
  w.name = "STRINGS";
  w.sampler = hostapp::Sampler{};
  w.loops = {LoopAt(0, 20, 99), LoopAt(1, 150, 180)};
  w.marks = hostapp::LoopMarks{1, 2};
  return w;
}

// The edits run in sequence on one wave, so their ranges depend on the order: the delete leaves
// 180 frames, and the fade then ends exactly at the wave's end.
TEST(EditHistory, UndoingEveryStepGivesBackEachStateExactly) {
  Wave w = Stereo();
  EditHistory history;
  std::vector<Wave> states{w};
  const std::vector<std::pair<const char*, std::function<void(Wave&)>>> edits = {
      {"Gain", [](Wave& x) { ChangeGain(x, {10, 60}, -3.0); }},
      {"Delete", [](Wave& x) { DeleteRange(x, {100, 120}); }},
      {"Fade out", [](Wave& x) { FadeOut(x, {150, 180}); }},
      {"Make loop", [](Wave& x) { MakeLoop(x, {5, 8}); }},
      {"Name", [](Wave& x) { SetName(x, "VIOLINS"); }},
      {"Mix to mono", [](Wave& x) { MixToMono(x); }},
      {"Resample", [](Wave& x) { ResampleToFz1Rate(x, 9000); }},
      {"Trim", [](Wave& x) { TrimToRange(x, {3, 40}); }},
  };
  for (const auto& [what, edit] : edits) {
    EXPECT_TRUE(history.Apply(w, what, edit));
    states.push_back(w);
  }
  EXPECT_EQ(history.UndoName(), "Trim");
  // The list of states has one entry more than the edits, since it starts with the untouched wave:
  // states[i - 1] is the wave before edits[i - 1], and states[i] the wave after it.
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(history.Undo(w));
    EXPECT_EQ(w, states[i - 1]) << "undoing " << edits[i - 1].first;
  }
  EXPECT_FALSE(history.Undo(w));
  EXPECT_EQ(history.RedoName(), "Gain");
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(history.Redo(w));
    EXPECT_EQ(w, states[i]) << "redoing " << edits[i - 1].first;
  }
  EXPECT_FALSE(history.Redo(w));

  // The state's number comes back with the state.
  const std::uint64_t last = history.State();
  history.Undo(w);
  EXPECT_NE(history.State(), last);
  history.Redo(w);
  EXPECT_EQ(history.State(), last);

  // A new edit after an undo ends the redo steps.
  history.Undo(w);
  // Taken one step below the top, to show that undoing the new edit returns to this same number
  // and not to a fresh one.
  const std::uint64_t undone = history.State();
  history.Apply(w, "Silence", [](Wave& x) { Silence(x, {0, 1}); });
  EXPECT_FALSE(history.CanRedo());
  EXPECT_NE(history.State(), last) << "a new edit is a new state, not the one undone";
  EXPECT_NE(history.State(), undone);
  history.Undo(w);
  // The state before the trim, which was the step undone when the new edit took its place.
  EXPECT_EQ(w, states[states.size() - 2]);
  EXPECT_EQ(history.State(), undone);
}

TEST(EditHistory, AFailedOrEmptyEditLeavesWaveAndHistory) {
  Wave w = Stereo();
  const Wave before = w;
  EditHistory history;
  // The first edit in the function succeeds and the second throws, as 9999 is past the 200 frames.
  // Apply has to put back the half-done work and still let the exception through.
  EXPECT_THROW(history.Apply(w, "Trim",
                             [](Wave& x) {
                               Silence(x, {0, 10});
                               TrimToRange(x, {10, 9999});
                             }),
               std::invalid_argument);
  EXPECT_EQ(w, before) << "the silence done before the failure is undone too";
  EXPECT_FALSE(history.CanUndo());
  // A function that runs but leaves the wave equal makes no step, so the user never meets an undo
  // that does nothing.
  EXPECT_FALSE(history.Apply(w, "Gain 0 dB", [](Wave& x) { ChangeGain(x, {0, 200}, 0.0); }));
  EXPECT_TRUE(history.Apply(w, "Silence", [](Wave& x) { Silence(x, {0, 1}); }));
  EXPECT_FALSE(history.Apply(w, "Silence", [](Wave& x) { Silence(x, {0, 1}); })) << "already silent";
  EXPECT_EQ(history.UndoSteps(), 1u);
}

TEST(EditHistory, TheCapIsACapPastItTheOldestStepsGo) {
  // 256 KiB of 16-bit mono, the whole of it changed by each edit (as Ctrl+A and a gain do),
  // in a history of 1 MiB: three steps fit, the fourth does not.
  std::vector<int> ramp;
  for (int i = 0; i < 131072; ++i) ramp.push_back(i % 20000);
  Wave w = WaveOf(ramp);
  EditHistory history(100, std::size_t{1} << 20);
  std::vector<Wave> states{w};
  for (int i = 0; i < 50; ++i) {
    // Up and down by turns keeps the ramp from growing into the clipping limit: its peak of 19999
    // is about 22439 after 1 dB, well under 32767.
    history.Apply(w, "Gain", [i](Wave& x) { ChangeGain(x, {0, x.Frames()}, i % 2 == 0 ? 1.0 : -1.0); });
    states.push_back(w);
    ASSERT_LE(history.Bytes(), history.MaxBytes()) << "after " << i + 1 << " edits";
  }
  // 50 edits with three steps kept means 47 were lost in all, so the 1 below counts what the
  // latest edit dropped, not a running total.
  EXPECT_EQ(history.UndoSteps(), 3u);
  EXPECT_EQ(history.StepsDropped(), 1u) << "the last edit pushed out the oldest step";
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(history.Undo(w));
    // With 51 states held, the first undo must give states[49], the next two states[48] and
    // states[47].
    EXPECT_EQ(w, states[states.size() - 2 - i]) << "undo " << i + 1;
    EXPECT_LE(history.Bytes(), history.MaxBytes());
  }
  EXPECT_FALSE(history.Undo(w));
  // The redo itself is the loop's condition, so the empty body is meant; it ends when no step is
  // left.
  while (history.Redo(w)) {
  }
  EXPECT_EQ(w, states.back());

  // Counted in steps as well: ten at most, whatever they hold.
  Wave small = WaveOf({1, 2, 3, 4});
  EditHistory ten(10);
  // Each name differs from the one before, because an edit that changes nothing would add no step
  // to count.
  for (int i = 0; i < 60; ++i) ten.Apply(small, "Name", [i](Wave& x) { SetName(x, "N" + std::to_string(i)); });
  EXPECT_EQ(ten.UndoSteps(), 10u);
  EXPECT_EQ(ten.MaxSteps(), 10u);
}

TEST(EditHistory, TheLastStepStaysEvenWhenItAloneIsMoreThanTheCap) {
  std::vector<int> ramp;
  for (int i = 0; i < 200; ++i) ramp.push_back(i * 100);
  Wave w = WaveOf(ramp);
  const Wave original = w;
  // Without an exception for the newest step, a cap this small would leave nothing to undo. The
  // delete is dropped when the silence comes in, so a single undo returns to 100 frames and not to
  // the original 200.
  EditHistory history(100, 64);  // fewer bytes than any step
  history.Apply(w, "Delete", [](Wave& x) { DeleteRange(x, {0, 100}); });
  history.Apply(w, "Silence", [](Wave& x) { Silence(x, {0, 100}); });
  EXPECT_EQ(history.UndoSteps(), 1u) << "the older step went, the last one stays";
  ASSERT_TRUE(history.Undo(w));
  EXPECT_EQ(w.Frames(), 100u);
  EXPECT_FALSE(history.Undo(w));
  EXPECT_TRUE(history.Redo(w)) << "the step undone can be redone";
  EXPECT_NE(w, original);
}

}  // namespace
}  // namespace editing
