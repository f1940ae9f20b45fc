// The editor's state with no display: the key table, the cursor and the selection, the loop
// the loop commands act on, a loop's end taken and dragged by the pointer, and the edits an
// action asks of the host, applied here to the wave as the host's thread would.
#include "desktop/editor_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editing/samples.h"
#include "editing/tests/wave_fixture.h"
#include "editing/zero_crossing.h"

namespace desktop {
namespace {

using editing_test::LoopAt;
using editing_test::WaveOf;
using A = EditorAction;
using K = EditorKey;

// 1000 frames at 36000 Hz, silent only at frames 300 and 900 (its zero crossings); loop 1
// over 100-199, loop 2 over 400-699 with the sustain mark.
std::shared_ptr<const hostapp::Wave> TwoLoops() {
  std::vector<int> samples(1000, 100);
  // A zero among samples of 100 gives a snap one target on each side of loop 2, frame 300 before
  // it and frame 900 after it. Tests that drag loop 2 name these two frames, so moving them
  // changes the expected texts.
  samples[300] = samples[900] = 0;
  hostapp::Wave w = WaveOf(samples);
  // LoopAt takes a loop's place in the list, from 0, while the editor numbers loops from 1: index
  // 1 here is "loop 2" in every text, in CurrentLoop() and in the marks. A loop's end is its last
  // frame, inside the loop, so 400 to 699 is 300 frames.
  w.loops = {LoopAt(0, 100, 199), LoopAt(1, 400, 699)};
  return std::make_shared<const hostapp::Wave>(std::move(w));
}

// The editor of TwoLoops(), the whole wave over 1000 pixels: a pixel a frame.
constexpr int kWidth = 1000;
// The marks give the sustain to loop 2. Loop numbers start at 1, and CurrentLoop() answers 0 where
// there is no loop.
EditorState Editing(std::shared_ptr<const hostapp::Wave> wave = TwoLoops()) {
  EditorState s;
  s.Show(std::move(wave), hostapp::LoopMarks{2, 0});
  return s;
}

// The wave after the host has made the effect's edit.
hostapp::Wave Edited(const EditorState& s, const EditorEffect& e) {
  // The edit runs on a copy, so the state under test keeps the wave it was last shown. After
  // Edited() a test can go on pressing and dragging against the original frames and loops. The
  // effect must carry an edit, since it is dereferenced unchecked: tests that are not sure of one
  // assert it first.
  hostapp::Wave w = *s.Wave();
  e.edit->edit(w);
  return w;
}

// The flags after the key are Ctrl, Shift and Alt, in that order, and Alt may be left out. A row
// must match on all of them: plain Z zooms to the selection, Ctrl+Z undoes, Ctrl+Shift+Z redoes
// and Shift+Z is nobody's.
TEST(EditorKeys, EachKeyDoesWhatTheTableSays) {
  struct Case {
    KeyPress key;
    EditorAction action;
  };
  const Case cases[] = {
      {{K::kZ, true, false}, A::kUndo},          {{K::kZ, true, true}, A::kRedo},
      {{K::kY, true, false}, A::kRedo},          {{K::kA, true, false}, A::kSelectAll},
      {{K::kSpace, false, false}, A::kTogglePlay}, {{K::kPlus, false, true}, A::kZoomIn},
      {{K::kEquals, false, false}, A::kZoomIn},  {{K::kMinus, false, false}, A::kZoomOut},
      {{K::kZero, false, false}, A::kWholeWave}, {{K::kZ, false, false}, A::kZoomToSelection},
      {{K::kLeft, false, true}, A::kCursorLeft}, {{K::kEnd, false, false}, A::kCursorEnd},
      {{K::kEscape, false, false}, A::kClearSelection},
      {{K::kDelete, false, false}, A::kDeleteSelection}, {{K::kDelete, false, true}, A::kDeleteLoop},
      {{K::kT, false, true}, A::kTrim},          {{K::kM, false, false}, A::kSilence},
      {{K::kM, false, true}, A::kMixToMono},     {{K::kBracketRight, false, false}, A::kGainUp},
      {{K::kBracketLeft, false, false}, A::kGainDown}, {{K::kL, false, false}, A::kMakeLoop},
      {{K::kS, false, false}, A::kSustainMark},  {{K::kS, false, true}, A::kClearSustain},
      {{K::kR, false, false}, A::kReleaseMark},  {{K::kR, false, true}, A::kClearRelease},
      {{K::kX, true, false}, A::kCut},           {{K::kC, true, false}, A::kCopy},
      {{K::kV, true, false}, A::kPaste},         {{K::kK, false, false}, A::kKeepAsSlot},
      {{K::kB, false, false}, A::kReverse},      {{K::kD, false, false}, A::kRemoveDcOffset},
      {{K::kE, false, false}, A::kLoopFrames},   {{K::kF, false, false}, A::kCrossfadeLoop},
      {{K::kSpace, false, true}, A::kPlayLoopAlone}, {{K::kL, false, false, true}, A::kMakeLoopExact},
      // Not the editor's: the window's own keys, Shift+Z, a key it does not know, and Alt
      // with a key (the buttons' mnemonics: Alt+O is Open, not a fade out).
      {{K::kO, true, false}, A::kNone},          {{K::kS, true, false}, A::kNone},
      {{K::kZ, false, true}, A::kNone},          {{K::kOther, false, false}, A::kNone},
      {{K::kLeft, true, false}, A::kNone},       {{K::kO, false, false, true}, A::kNone},
      {{K::kS, false, false, true}, A::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionOf(c.key), c.action) << "key " << static_cast<int>(c.key.key) << (c.key.ctrl ? " with Ctrl" : "")
                                         << (c.key.shift ? " with Shift" : "");
  }
}

// With no wave there are no frames to act on, so cursor moves, edits and presses come back
// unhandled, and the caller can tell them from keys that were taken. Undo still has to work,
// because the history belongs to the host and may bring a wave back.
TEST(EditorState, AnEmptySlotTakesOnlyTheHistoryKeys) {
  EditorState s;
  s.Show(nullptr, {});
  EXPECT_FALSE(s.Apply(A::kTrim, false, kWidth).handled);
  EXPECT_FALSE(s.Apply(A::kCursorRight, false, kWidth).handled);
  const EditorEffect undo = s.Apply(A::kUndo, false, kWidth);
  EXPECT_TRUE(undo.handled);
  EXPECT_EQ(undo.history, EditorEffect::History::kUndo);
  // Select all counts as handled even here, yet leaves no selection: handled does not mean that
  // something changed.
  EXPECT_TRUE(s.Apply(A::kSelectAll, false, kWidth).handled);
  EXPECT_FALSE(s.Selection());
  EXPECT_FALSE(s.Press(10, kWidth, false).handled);
}

TEST(EditorState, ArrowsMoveTheCursorAPixelAndShiftSelectsFromWhereItWas) {
  EditorState s = Editing();
  // The step of an arrow key depends on the width passed in: 1000 frames shown over 100 pixels
  // make one press worth 10 frames.
  const int width = 100;  // ten frames a pixel
  EXPECT_EQ(s.Apply(A::kCursorRight, false, width).say, "cursor at frame 10 (0.000 s)");
  // The first Shift step fixes one end at the cursor's frame, 10, and the second carries the other
  // end on to 30.
  s.Apply(A::kCursorRight, true, width);
  const EditorEffect two = s.Apply(A::kCursorRight, true, width);
  // A FrameRange stops before its second number: {10, 30} holds frames 10 to 29, which is how the
  // text below counts its 20 frames. At 36000 Hz that is 0.00056 s, said as 0.001.
  EXPECT_EQ(s.Selection(), (editing::FrameRange{10, 30}));
  EXPECT_EQ(two.say, "selected frames 10 to 29 (20 frames, 0.001 s)");
  // Home moves the free end past the fixed one at 10, so the range turns round to {0, 10} and does
  // not grow to {0, 30}.
  s.Apply(A::kCursorHome, true, width);
  EXPECT_EQ(s.Selection(), (editing::FrameRange{0, 10})) << "the selection keeps its fixed end";
  // The cursor stands on a frame, so its last place is 999 and not 1000. Moving without Shift also
  // drops the selection.
  EXPECT_EQ(s.Apply(A::kCursorEnd, false, width).say, "cursor at frame 999 (0.028 s)");
  EXPECT_FALSE(s.Selection());

  // Zoomed in, the view follows the cursor.
  s.Apply(A::kCursorHome, false, width);
  // A view is its first frame and its count of frames: 100 of the 1000 are shown, and 100 pixels
  // now make a step one frame.
  s.SetView({0, 100});
  const EditorEffect end = s.Apply(A::kCursorEnd, false, width);
  EXPECT_TRUE(end.viewChanged);
  // The view keeps its 100 frames and stops at the wave's end: 1000 - 100 = 900. The step left
  // then goes to frame 998, still inside 900-999.
  EXPECT_EQ(s.Shown().first, 900u);
  EXPECT_FALSE(s.Apply(A::kCursorLeft, false, width).viewChanged) << "a step within the view leaves it";
}

// The order matters because several answers can hold at once. Each step below adds a stronger
// claim to the state before it, and the second editor takes the marks away to reach the weakest
// one.
TEST(EditorState, TheLoopCommandsTakeTheLoopClickedElseUnderTheCursorElseTheSustainLoop) {
  EditorState s = Editing();
  // A newly shown wave has its cursor at frame 0, outside both loops, so only the mark can decide.
  EXPECT_EQ(s.CurrentLoop(), 2) << "the sustain loop";
  s.MoveCursor(150, false);
  EXPECT_EQ(s.CurrentLoop(), 1) << "the loop under the cursor";
  s.PointAt(500, kWidth);
  EXPECT_EQ(s.CurrentLoop(), 2) << "the loop clicked";

  EditorState unmarked;
  unmarked.Show(TwoLoops(), {});
  // Frame 800 lies in neither loop and nothing is marked or clicked, which leaves only the first
  // loop.
  unmarked.MoveCursor(800, false);
  EXPECT_EQ(unmarked.CurrentLoop(), 1) << "the first loop in use";
  EXPECT_EQ(unmarked.Apply(A::kSustainMark, false, kWidth).edit->what, "Sustain on loop 1");
  EXPECT_EQ(unmarked.Apply(A::kClearRelease, false, kWidth).edit->what, "Clear release");

  // A wave of three samples with no loops. A loop command on it answers with a sentence to show
  // and no edit, so a caller must test edit before using it.
  EditorState none = Editing(std::make_shared<const hostapp::Wave>(WaveOf({1, 2, 3})));
  EXPECT_EQ(none.CurrentLoop(), 0);
  const EditorEffect mark = none.Apply(A::kSustainMark, false, kWidth);
  EXPECT_FALSE(mark.edit);
  EXPECT_EQ(mark.say, "there is no loop to mark.");
}

// At a pixel a frame, a start's line is drawn at x = its frame and an end's line at x = its frame
// + 1, because the end frame is part of the loop. Distances are measured to those lines, not to
// the frame numbers.
TEST(EditorState, APressTakesTheNearestLoopEndWithinFivePixels) {
  const EditorState s = Editing();
  struct Case {
    double x;
    EditorState::Drag::Kind kind;
    std::uint16_t loop;
    std::size_t frame;
  };
  // Worked out: 103 is 3 pixels from the start line at 100, 198 is 2 from the end line at 200, and
  // 704.5 is 4.5 from the end line at 700. 106 is 6 away from 100 and so misses, and 150 is 50
  // from either end of loop 1.
  const Case cases[] = {
      {103, EditorState::Drag::kLoopStart, 1, 100},  // a start at its frame's left edge
      {198, EditorState::Drag::kLoopEnd, 1, 199},    // an end at its last frame's right edge
      {704.5, EditorState::Drag::kLoopEnd, 2, 699},
      {106, EditorState::Drag::kNone, 0, 0},
      {150, EditorState::Drag::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    const auto near = s.LoopEndNear(c.x, kWidth);
    ASSERT_EQ(near.has_value(), c.kind != EditorState::Drag::kNone) << "x " << c.x;
    // The assertion above has already matched presence with the case, so an empty answer is the
    // expected one and has no fields to compare.
    if (!near) continue;
    EXPECT_EQ(near->kind, c.kind) << "x " << c.x;
    EXPECT_EQ(near->loop, c.loop) << "x " << c.x;
    EXPECT_EQ(near->from, c.frame) << "x " << c.x;
  }
}

TEST(EditorState, ADraggedLoopEndSnapsToTheZeroCrossingTheWayItMovedUnlessAltIsHeld) {
  EditorState s = Editing();
  // The end line of loop 2 is at 700, so x 699 takes hold of the end. A press further than five
  // pixels from every line would start a selection instead.
  ASSERT_TRUE(s.Press(699, kWidth, false).handled);
  s.Motion(851, kWidth);  // the end's line follows the pointer: its frame is the one left of it
  // During the drag the loop is only previewed: the seam and the marks show the frame under the
  // pointer, unsnapped. Snapping waits for the release.
  EXPECT_EQ(s.SeamLoop()->end, 850u) << "the seam shows the loop the drag would make";
  EXPECT_EQ(s.Marks(std::nullopt).cursor, 850u);
  // The argument of Release says whether Alt is held. The end moved forward from 699 to 850, so
  // the search runs forward and finds 900; frame 300 is never a candidate.
  const EditorEffect forward = s.Release(false);
  EXPECT_EQ(forward.say, "the pointer was at frame 850, snapped to the zero crossing at frame 900 (Alt keeps the frame as it is).");
  ASSERT_TRUE(forward.edit);
  EXPECT_EQ(forward.edit->what, "Loop 2 end to frame 900");
  EXPECT_EQ(Edited(s, forward).loops[1].end, 900u);

  // The edit above was only asked for, so loop 2 still starts at 400 and can be taken there again.
  // Each drag below starts from the same loop.
  s.Press(400, kWidth, false);
  s.Motion(351, kWidth);
  EXPECT_EQ(s.Release(false).edit->what, "Loop 2 start to frame 300") << "moved back, it snaps back";

  s.Press(400, kWidth, false);
  s.Motion(351, kWidth);
  const EditorEffect kept = s.Release(true);
  EXPECT_EQ(kept.edit->what, "Loop 2 start to frame 351");
  EXPECT_TRUE(kept.say.empty());

  s.Press(400, kWidth, false);
  // Without this rule a plain click on a loop's line would snap it to a crossing and put an edit
  // in the history.
  EXPECT_FALSE(s.Release(false).edit) << "a press that did not move changes nothing";
}

// A 440 Hz sine at 36000 Hz (81.8 frames a period): rising through zero near frames 0, 82,
// 164, ..., falling near 41, 123, ...; loop 1 starts where it rises, at frame 818.
std::shared_ptr<const hostapp::Wave> Sine() {
  // A tenth of a second, 44 whole periods, leaves room on both sides of the loop for crossings of
  // either slope.
  std::vector<int> samples(3600);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int>(std::lround(10000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 36000.0)));
  hostapp::Wave w = WaveOf(samples);
  // Only the start sits at a crossing. The end at 2000 does not, so where it lands after a drag
  // comes from the snap alone.
  w.loops = {LoopAt(0, 818, 2000)};
  return std::make_shared<const hostapp::Wave>(std::move(w));
}

TEST(EditorState, ADraggedEndSnapsToACrossingThatGoesTheWayTheOtherEndGoes) {
  const auto sine = Sine();
  // All that follows expects a rising crossing for the end. If the start did not rise, the test
  // would be checking the wrong slope, so it stops here.
  ASSERT_EQ(editing::SlopeAt(*sine, 818), editing::Slope::kRising);
  EditorState s = Editing(sine);
  // 3600 frames over 3600 pixels keeps a pixel a frame, so the x values below can be read as
  // frames.
  s.SetView({0, 3600});
  const int width = 3600;
  // The end dragged on to frame 2050: the next crossing (near 2086) falls, the one after it rises.
  ASSERT_TRUE(s.Press(2001, width, false).handled);
  s.Motion(2051, width);
  const EditorEffect e = s.Release(false);
  ASSERT_TRUE(e.edit);
  const std::size_t to = Edited(s, e).loops[0].end;
  // The same search with no slope asked for finds the crossing that the drag must pass over. It
  // proves that the snap chose by slope and not by distance alone.
  const std::optional<std::size_t> nearest = editing::ZeroCrossing(*sine, 2050, editing::SnapDirection::kForward);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(editing::SlopeAt(*sine, *nearest), editing::Slope::kFalling);
  EXPECT_EQ(editing::SlopeAt(*sine, to), editing::Slope::kRising);
  EXPECT_GT(to, *nearest) << "the falling crossing was nearer: the snap passed it";
  // Crossings come every 40.9 frames and alternate. After 2050 the 51st, near 2086, falls and the
  // 52nd, near 2127, rises; 2050 + 82 = 2132 allows the second and no later rising one.
  EXPECT_LT(to, 2050u + 82) << "the next rising crossing, within a period";
  EXPECT_EQ(e.say, "the pointer was at frame 2050, snapped to the rising zero crossing at frame " + std::to_string(to) +
                       ", as the loop's start rises (Alt keeps the frame as it is).");

  // L: the selection's start to the crossing nearest it, its end to the nearest going the same way.
  s.Press(900, width, false);
  s.Motion(1800, width);
  s.Release(false);
  const EditorEffect loop = s.Apply(A::kMakeLoop, false, width);
  ASSERT_TRUE(loop.edit);
  const hostapp::Wave looped = Edited(s, loop);
  // The new loop goes after the one the wave had, so it is at index 1. The sine's own loop still
  // ends at 2000, since the drag's edit was never applied to the state.
  ASSERT_EQ(looped.loops.size(), 2u);
  const hostapp::Loop& made = looped.loops[1];
  // Crossings of one slope are 81.8 frames apart, so the nearest of a given slope is at most 40.9
  // frames away. A bound of 41 holds for either end, whichever slope the start turns out to have.
  EXPECT_NEAR(static_cast<double>(made.start), 900, 41);
  EXPECT_NEAR(static_cast<double>(made.end), 1800, 41);
  EXPECT_EQ(editing::SlopeAt(*sine, made.start), editing::SlopeAt(*sine, made.end));
  EXPECT_EQ(loop.edit->what, "Make loop over frames " + std::to_string(made.start) + " to " + std::to_string(made.end));
  EXPECT_NE(loop.say.find("zero crossings nearest the selection's"), std::string::npos) << loop.say;
  // Alt+L keeps the selection's frames.
  const EditorEffect exact = s.Apply(A::kMakeLoopExact, false, width);
  // Dragging from 900 to 1800 selects the range {900, 1801}; the loop's end is the last frame
  // inside it, 1800. Index 1 is again the new loop, because the loop made above went into a copy.
  EXPECT_EQ(Edited(s, exact).loops[1], LoopAt(1, 900, 1800));
  EXPECT_TRUE(exact.say.empty());
}

TEST(EditorState, LoopToolsAskForTheirFiguresAndMakeTheEditsGiven) {
  EditorState s = Editing();
  // Commands that need numbers come in two steps: Apply names the question and the loop it is
  // about, and the answer returns through SetLoopFrames or Crossfade, which give the edit.
  const EditorEffect ask = s.Apply(A::kLoopFrames, false, kWidth);
  EXPECT_EQ(ask.ask, EditorEffect::Ask::kLoopFrames);
  EXPECT_EQ(ask.loop, 2) << "the sustain loop, the current one";
  const EditorEffect typed = s.SetLoopFrames(2, 300, 900);
  EXPECT_EQ(typed.edit->what, "Loop 2 over frames 300 to 900");
  EXPECT_EQ(Edited(s, typed).loops[1], LoopAt(1, 300, 900));

  EXPECT_EQ(s.Apply(A::kCrossfadeLoop, false, kWidth).ask, EditorEffect::Ask::kCrossfade);
  // The suggestion is the smaller of 20 ms and the loop's own length: 36000 * 0.020 = 720 frames,
  // cut to the 300 of loop 2 and, below, to the 100 of loop 1.
  EXPECT_EQ(s.SuggestedCrossfade(2), 300u) << "20 ms is 720 frames; loop 2 is 300 long";
  EXPECT_EQ(s.SuggestedCrossfade(1), 100u);
  const EditorEffect fade = s.Crossfade(2, 36);
  // The time in the text comes from the wave's rate: 36 / 36000 s is 1.0 ms.
  EXPECT_EQ(fade.edit->what, "Crossfade loop 2 over 36 frames, 1.0 ms");
  EXPECT_NO_THROW(Edited(s, fade));

  const EditorEffect alone = s.Apply(A::kPlayLoopAlone, false, kWidth);
  EXPECT_TRUE(alone.togglePlay);
  EXPECT_EQ(alone.playLoop, 2);
  EditorState none = Editing(std::make_shared<const hostapp::Wave>(WaveOf({1, 2, 3})));
  EXPECT_EQ(none.Apply(A::kPlayLoopAlone, false, kWidth).say, "there is no loop to play.");
  // With no loop there is nothing to ask about, so the caller must not open a question.
  EXPECT_EQ(none.Apply(A::kCrossfadeLoop, false, kWidth).ask, EditorEffect::Ask::kNone);
  EXPECT_FALSE(none.Enables(A::kLoopFrames));
}

TEST(EditorState, TheClipboardsRequestsTakeTheSelectionOrTheCursor) {
  EditorState s = Editing();
  EXPECT_EQ(s.Apply(A::kCopy, false, kWidth).say, "select the frames first (drag on the waveform, Shift+arrows, Ctrl+A).");
  EXPECT_FALSE(s.Enables(A::kCut));
  s.MoveCursor(250, false);
  const EditorEffect paste = s.Apply(A::kPaste, false, kWidth);
  ASSERT_TRUE(paste.clip);
  EXPECT_EQ(paste.clip->kind, ClipRequest::Kind::kPaste);
  // An empty range means insert: nothing is replaced and the clip goes in before frame 250. With a
  // selection the same request carries the frames to replace.
  EXPECT_EQ(paste.clip->range, (editing::FrameRange{250, 250})) << "at the cursor";
  // 220 is 20 pixels from the nearest loop line, at 200, so this press selects. Other tests that
  // drag a selection keep the same distance from 100, 200, 400 and 700.
  s.Press(220, kWidth, false);
  s.Motion(299, kWidth);
  s.Release(false);
  EXPECT_EQ(s.Apply(A::kPaste, false, kWidth).clip->range, (editing::FrameRange{220, 300})) << "over the selection";
  EXPECT_EQ(s.Apply(A::kCopy, false, kWidth).clip->kind, ClipRequest::Kind::kCopy);
  EXPECT_EQ(s.Apply(A::kKeepAsSlot, false, kWidth).clip->kind, ClipRequest::Kind::kKeepAsSlot);
  // The state gives up the selection and moves the cursor as it hands out the request, before the
  // host has cut anything. The range to cut must therefore be read from the effect, not from the
  // state afterwards.
  const EditorEffect cut = s.Apply(A::kCut, false, kWidth);
  EXPECT_EQ(cut.clip->range, (editing::FrameRange{220, 300}));
  EXPECT_FALSE(s.Selection()) << "the frames cut go";
  EXPECT_EQ(s.Cursor(), 220u);
  // What the host pasted comes back selected.
  s.Show(TwoLoops(), {2, 0}, editing::FrameRange{100, 150});
  EXPECT_EQ(s.Selection(), (editing::FrameRange{100, 150}));
  // An empty slot takes a paste, and nothing else of the clipboard.
  EditorState empty;
  empty.Show(nullptr, {});
  // Frame 0 is the only place to insert in a slot without a wave, hence the empty range at 0.
  EXPECT_EQ(empty.Apply(A::kPaste, false, kWidth).clip->range, (editing::FrameRange{0, 0}));
  EXPECT_FALSE(empty.Apply(A::kCopy, false, kWidth).handled);
}

TEST(EditorState, ReverseAndDcOffsetTakeTheSelectionOrTheWholeWave) {
  EditorState s = Editing();
  EXPECT_EQ(s.Apply(A::kReverse, false, kWidth).edit->what, "Reverse");
  EXPECT_EQ(s.Apply(A::kRemoveDcOffset, false, kWidth).edit->what, "Remove DC offset");
  // The mean is 998 * 100 / 1000 = 99.8, rounded to 100, so frame 0 becomes 0. Cut down to 99 it
  // would be left at 1.
  const hostapp::Wave centred = Edited(s, s.Apply(A::kRemoveDcOffset, false, kWidth));
  EXPECT_EQ(editing::SampleAt(centred, 0, 0), 100 - 100) << "the mean of 998 frames of 100 and two of 0, rounded";
}

TEST(EditorState, TheTooltipSaysWhatAPressDoesWhereThePointerIs) {
  const EditorState s = Editing();
  // rfind with position 0 can match only at the start of the text, so this tests a prefix and
  // leaves the rest of the tooltip free to change. x 703 is 3 pixels from the end line at 700.
  EXPECT_EQ(s.TooltipAt(703, kWidth).rfind("Loop 2's end, frame 699: drag it to move it. It snaps to a zero crossing "
                                           "going the way the wave goes at the loop's start;", 0), 0u)
      << s.TooltipAt(703, kWidth);
  EXPECT_EQ(s.TooltipAt(150, kWidth).rfind("Drag to select", 0), 0u);
  // A state that was never given a wave must answer as well, without a call to Show first.
  EditorState empty;
  EXPECT_EQ(empty.TooltipAt(150, kWidth).rfind("Empty: open a file", 0), 0u);
}

TEST(EditorState, ADragSelectsAndAClickPlacesTheCursor) {
  EditorState s = Editing();
  s.Press(250, kWidth, false);
  s.Motion(300, kWidth);
  // Both the frame pressed and the frame reached belong to the selection: 300 - 250 + 1 = 51
  // frames.
  EXPECT_EQ(s.Release(false).say, "selected frames 250 to 300 (51 frames, 0.001 s)");
  // With Shift the press does not start afresh: 250 stays the fixed end and the pointer carries
  // the other one to 520, so the range stops at 521.
  s.Press(500, kWidth, true);
  s.Motion(520, kWidth);
  s.Release(false);
  EXPECT_EQ(s.Selection(), (editing::FrameRange{250, 521})) << "Shift extends the selection from its fixed end";
  s.Press(600, kWidth, false);
  s.Release(false);
  EXPECT_FALSE(s.Selection());
  EXPECT_EQ(s.Cursor(), 600u);
}

TEST(EditorState, AnEditAsksTheHostAndTheSelectionFollowsIt) {
  EditorState s = Editing();
  EXPECT_FALSE(s.Apply(A::kTrim, false, kWidth).edit) << "nothing selected: nothing to trim";
  // A command that cannot run explains itself in say and leaves edit empty.
  const EditorEffect loop = s.Apply(A::kMakeLoop, false, kWidth);
  EXPECT_FALSE(loop.edit);
  EXPECT_EQ(loop.say, "select the frames of the loop first.");

  s.Press(250, kWidth, false);
  s.Motion(300, kWidth);
  s.Release(false);
  // Zoomed to frames 200-399, a view that would make no sense once 51 frames are left.
  s.SetView({200, 200});
  const EditorEffect trim = s.Apply(A::kTrim, false, kWidth);
  ASSERT_TRUE(trim.edit);
  EXPECT_EQ(trim.edit->what, "Trim");
  EXPECT_EQ(Edited(s, trim).Frames(), 51u);
  // As with a cut, the selection, cursor and view are set for the wave to come while the state
  // still holds the old one. A view with count 0 stands for the whole wave.
  EXPECT_FALSE(s.Selection());
  EXPECT_EQ(s.Cursor(), 0u);
  EXPECT_EQ(s.View().count, 0u) << "the whole of what is left shows";

  // Without a selection a range edit takes the whole wave.
  const EditorEffect gain = s.Apply(A::kGainDown, false, kWidth);
  EXPECT_EQ(gain.edit->what, "Gain -1 dB");
  // Still 1000 frames: the trim was applied to a copy and never shown to this state.
  EXPECT_EQ(s.SelectionOrAll(), (editing::FrameRange{0, 1000}));
}

TEST(EditorState, AShorterWaveKeepsOnlyTheViewAndSelectionThatStillFit) {
  EditorState s = Editing();
  s.Apply(A::kSelectAll, false, kWidth);
  s.SetView({800, 100});
  // Extending to 950 leaves a selection that reaches beyond the 500 frames of the next wave,
  // whichever end stays fixed.
  s.MoveCursor(950, true);
  s.Show(std::make_shared<const hostapp::Wave>(WaveOf(std::vector<int>(500, 1))), {});
  EXPECT_FALSE(s.Selection());
  EXPECT_EQ(s.View().count, 0u);
  // The cursor is not dropped like the selection and the view but moved to the last frame there
  // is, 499.
  EXPECT_EQ(s.Cursor(), 499u);

  EditorState kept = Editing();
  // 100 frames over 1000 pixels are 10 pixels a frame, so the drag from x 20 to 40 covers frames
  // near 12 to 14. Those and the view 10-109 fit in 500 frames, and both survive the new wave.
  kept.SetView({10, 100});
  kept.Press(20, kWidth, false);
  kept.Motion(40, kWidth);
  kept.Release(false);
  kept.Show(std::make_shared<const hostapp::Wave>(WaveOf(std::vector<int>(500, 1))), {});
  EXPECT_EQ(kept.View().first, 10u);
  EXPECT_TRUE(kept.Selection());
}

}  // namespace
}  // namespace desktop
