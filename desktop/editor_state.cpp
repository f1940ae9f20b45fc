/*
 * Turns key presses, menu actions and pointer events into changes of the editor's own state (view,
 * cursor, selection, current loop, drag) and into an EditorEffect that tells the caller what is
 * left to do. The wave is held as const and is not changed here: an edit leaves as a closure over
 * copied values, and its result comes back through Show, which fits the state to the new length. A
 * key goes through EditorKeyNamed and ActionOf to Apply, while a drag runs Press, Motion, Release
 * and lives in drag_ between them. Selections are half-open ranges, whereas a loop's end is its
 * last frame, so conversions by one recur throughout. Loop numbers count from 1, with 0 for none.
 */
#include "desktop/editor_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "editing/loop_edits.h"
#include "editing/wave_edits.h"
#include "editing/zero_crossing.h"

namespace desktop {

namespace {

std::string Seconds(std::size_t frames, std::uint32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
  return text;
}

// An empty entry keeps its place in the wave's loop list, so callers skip it and still take index
// + 1 as the loop's number.
bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

// Whether Shift must be up, must be down, or does not matter for a key of the table.
enum class ShiftIs { kUp, kDown, kEither };

// Ctrl and Alt must match a press exactly; only Shift may be left open. Alt comes last with a
// default, so that the rows without it can leave it out.
struct KeyRow {
  EditorKey key;
  bool ctrl;
  ShiftIs shift;
  EditorAction action;
  bool alt = false;
};

using A = EditorAction;
using K = EditorKey;
// The first row that fits wins, so two rows for one key must differ in Ctrl, Alt or Shift. A
// combination without a row does nothing: Ctrl+Shift+X finds only a kUp row and is left to the
// window. Plus takes either Shift because many keyboards need Shift to type it.
constexpr KeyRow kKeys[] = {
    {K::kZ, true, ShiftIs::kUp, A::kUndo},
    {K::kZ, true, ShiftIs::kDown, A::kRedo},
    {K::kY, true, ShiftIs::kEither, A::kRedo},
    {K::kA, true, ShiftIs::kEither, A::kSelectAll},
    {K::kX, true, ShiftIs::kUp, A::kCut},
    {K::kC, true, ShiftIs::kUp, A::kCopy},
    {K::kV, true, ShiftIs::kUp, A::kPaste},
    {K::kK, false, ShiftIs::kUp, A::kKeepAsSlot},
    {K::kSpace, false, ShiftIs::kUp, A::kTogglePlay},
    {K::kSpace, false, ShiftIs::kDown, A::kPlayLoopAlone},
    {K::kPlus, false, ShiftIs::kEither, A::kZoomIn},
    {K::kEquals, false, ShiftIs::kEither, A::kZoomIn},
    {K::kMinus, false, ShiftIs::kEither, A::kZoomOut},
    {K::kZero, false, ShiftIs::kEither, A::kWholeWave},
    {K::kZ, false, ShiftIs::kUp, A::kZoomToSelection},
    {K::kLeft, false, ShiftIs::kEither, A::kCursorLeft},
    {K::kRight, false, ShiftIs::kEither, A::kCursorRight},
    {K::kHome, false, ShiftIs::kEither, A::kCursorHome},
    {K::kEnd, false, ShiftIs::kEither, A::kCursorEnd},
    {K::kEscape, false, ShiftIs::kEither, A::kClearSelection},
    {K::kDelete, false, ShiftIs::kUp, A::kDeleteSelection},
    {K::kDelete, false, ShiftIs::kDown, A::kDeleteLoop},
    {K::kT, false, ShiftIs::kEither, A::kTrim},
    {K::kM, false, ShiftIs::kUp, A::kSilence},
    {K::kM, false, ShiftIs::kDown, A::kMixToMono},
    {K::kN, false, ShiftIs::kEither, A::kNormalise},
    {K::kD, false, ShiftIs::kUp, A::kRemoveDcOffset},
    {K::kB, false, ShiftIs::kUp, A::kReverse},
    {K::kI, false, ShiftIs::kEither, A::kFadeIn},
    {K::kO, false, ShiftIs::kEither, A::kFadeOut},
    {K::kBracketRight, false, ShiftIs::kEither, A::kGainUp},
    {K::kBracketLeft, false, ShiftIs::kEither, A::kGainDown},
    {K::kL, false, ShiftIs::kUp, A::kMakeLoop},
    {K::kL, false, ShiftIs::kUp, A::kMakeLoopExact, true},
    {K::kE, false, ShiftIs::kUp, A::kLoopFrames},
    {K::kF, false, ShiftIs::kUp, A::kCrossfadeLoop},
    {K::kS, false, ShiftIs::kUp, A::kSustainMark},
    {K::kS, false, ShiftIs::kDown, A::kClearSustain},
    {K::kR, false, ShiftIs::kUp, A::kReleaseMark},
    {K::kR, false, ShiftIs::kDown, A::kClearRelease},
};

// The editor's keys by the toolkit's names of them (letters in lower case).
struct KeyName {
  std::string_view name;
  EditorKey key;
};
// Several names may lead to one key, as the keypad's do, so kKeys needs one row for each key and
// not one for each name.
constexpr KeyName kKeyNames[] = {
    {"space", EditorKey::kSpace}, {"plus", EditorKey::kPlus}, {"KP_Add", EditorKey::kPlus},
    {"equal", EditorKey::kEquals}, {"minus", EditorKey::kMinus}, {"KP_Subtract", EditorKey::kMinus},
    {"0", EditorKey::kZero}, {"KP_0", EditorKey::kZero}, {"Left", EditorKey::kLeft}, {"Right", EditorKey::kRight},
    {"Home", EditorKey::kHome}, {"End", EditorKey::kEnd}, {"Escape", EditorKey::kEscape},
    {"Delete", EditorKey::kDelete}, {"bracketleft", EditorKey::kBracketLeft},
    {"bracketright", EditorKey::kBracketRight}, {"a", EditorKey::kA}, {"b", EditorKey::kB}, {"c", EditorKey::kC},
    {"d", EditorKey::kD}, {"e", EditorKey::kE}, {"f", EditorKey::kF}, {"i", EditorKey::kI}, {"k", EditorKey::kK},
    {"l", EditorKey::kL}, {"m", EditorKey::kM}, {"n", EditorKey::kN}, {"o", EditorKey::kO}, {"r", EditorKey::kR},
    {"s", EditorKey::kS}, {"t", EditorKey::kT}, {"v", EditorKey::kV}, {"x", EditorKey::kX}, {"y", EditorKey::kY},
    {"z", EditorKey::kZ},
};

// The same guard as in Seconds: a rate of 0 gives "0.0 ms". 720 frames at 36000 Hz read "20.0 ms".
std::string Milliseconds(std::size_t frames, std::uint32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", rate == 0 ? 0.0 : 1000.0 * static_cast<double>(frames) / rate);
  return text;
}

}  // namespace

// The match is exact and minds case, so "Z" gives kOther where "z" gives kZ; the caller lowers
// letters first. kOther has no row in kKeys, so an unknown key ends as kNone.
EditorKey EditorKeyNamed(std::string_view name) {
  for (const KeyName& k : kKeyNames)
    if (k.name == name) return k.key;
  return EditorKey::kOther;
}

EditorAction ActionOf(const KeyPress& key) {
  for (const KeyRow& row : kKeys) {
    if (row.key != key.key || row.ctrl != key.ctrl || row.alt != key.alt) continue;
    // For a row that minds Shift, "wants it down" must equal "is down". Ctrl+Shift+Z fails the
    // kUndo row (false against true) and goes on to the kRedo row (true against true).
    if (row.shift == ShiftIs::kEither || (row.shift == ShiftIs::kDown) == key.shift) return row.action;
  }
  return EditorAction::kNone;
}

void EditorState::Show(std::shared_ptr<const hostapp::Wave> wave, const hostapp::LoopMarks& marks,
                       std::optional<editing::FrameRange> select) {
  // The old length has to be read before wave_ is replaced, since the comparison below decides
  // whether view, selection and cursor need fitting. An edit that keeps the length, such as a gain
  // change, leaves all three alone.
  const std::size_t before = Frames();
  wave_ = std::move(wave);
  marks_ = marks;
  const std::size_t frames = Frames();
  if (frames != before) {
    // Going from 1000 frames to 600, a view of 500 to 700 falls back to the whole wave, a
    // selection ending at 600 stays because its end is exclusive, and a cursor at 900 moves to
    // 599. With no frames the cursor is 0.
    if (view_.count != 0 && view_.first + view_.count > frames) view_ = {};
    if (selection_ && selection_->end > frames) selection_.reset();
    cursor_ = std::min(cursor_, frames > 0 ? frames - 1 : 0);
  }
  // A range that is empty or runs past the new wave is ignored, and the selection fitted above
  // stands. Otherwise the anchor and cursor go to the first and last selected frames.
  if (select && !select->Empty() && select->end <= frames) {
    selection_ = select;
    anchor_ = select->first;
    cursor_ = select->end - 1;
  }
}

// selection_ can hold an empty range, for instance after Shift+arrows bring the cursor back to the
// anchor. Reading it through here makes that count as no selection, so code that goes on to use
// end - 1 doesn't underflow.
std::optional<editing::FrameRange> EditorState::Selection() const {
  if (selection_ && !selection_->Empty()) return selection_;
  return std::nullopt;
}

editing::FrameRange EditorState::SelectionOrAll() const {
  return Selection().value_or(editing::FrameRange{0, Frames()});
}

// loop_ is only a remembered number, and Show doesn't reset it, so it is checked against the
// present wave on each call. When that loop is gone or empty, the search falls to the next choice.
// A loop's end counts as inside it: with frames 100 to 199, a cursor at 199 is in the loop.
std::uint16_t EditorState::CurrentLoop() const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return 0;
  auto usable = [&](std::uint16_t k) { return k >= 1 && k <= w->loops.size() && InUse(w->loops[k - 1u]); };
  if (usable(loop_)) return loop_;
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i]) && w->loops[i].start <= cursor_ && cursor_ <= w->loops[i].end)
      return static_cast<std::uint16_t>(i + 1);
  if (usable(marks_.sustain)) return marks_.sustain;
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i])) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

std::optional<EditorState::Drag> EditorState::LoopEndNear(double x, int width) const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return std::nullopt;
  const WaveView v = Shown();
  std::optional<Drag> best;
  // With the strict comparison below, starting at kGrab + 1 lets a distance of exactly 5 pixels
  // count. On a tie the first one found stays: the lower loop number, and a loop's start before
  // its end.
  double nearest = kGrab + 1;
  for (std::size_t i = 0; i < w->loops.size(); ++i) {
    const hostapp::Loop& l = w->loops[i];
    if (!InUse(l)) continue;
    // Each end carries two positions: the edge where its line is drawn, used to measure the
    // distance, and the frame it stands for, kept in the drag. A loop over 100 to 199 has its
    // lines at the left edges of frames 100 and 200, but its end is stored as 199.
    for (auto [kind, edge, frame] :
         {std::tuple{Drag::kLoopStart, static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.start)},
          std::tuple{Drag::kLoopEnd, static_cast<std::size_t>(l.end) + 1, static_cast<std::size_t>(l.end)}}) {
      const double d = std::abs(v.XOf(edge, width) - x);
      if (d < nearest) {
        nearest = d;
        best = Drag{kind, static_cast<std::uint16_t>(i + 1), frame, frame, false};
      }
    }
  }
  return best;
}

void EditorState::MoveCursor(std::ptrdiff_t by, bool extend) {
  const std::size_t frames = Frames();
  if (frames == 0) return;
  // The anchor is set down at the old cursor when a selection begins, and left alone while one is
  // being extended. Moving it on each step would keep the selection only one step wide.
  if (!extend || !Selection()) anchor_ = cursor_;
  const auto target = static_cast<std::ptrdiff_t>(cursor_) + by;
  // The sum is signed so that a step to the left can pass below 0 before it is clamped. The upper
  // limit is one past the last frame, so that a selection can take in that frame: in 100 frames
  // with the cursor at 90, Shift+End selects 90 to 99, and the cursor is then brought back to 99.
  cursor_ = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(target, 0, static_cast<std::ptrdiff_t>(frames)));
  if (extend) {
    selection_ = editing::FrameRange{std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
  } else {
    selection_.reset();
  }
  cursor_ = std::min(cursor_, frames - 1);
  // The view follows the cursor.
  const WaveView v = Shown();
  // Only a cursor outside the view moves it, and then to about the middle: with 100 frames shown,
  // a cursor at 500 puts the left edge at 450. The test on count / 2 keeps the unsigned
  // subtraction from wrapping near the start, where the edge is 0.
  if (cursor_ < v.first || cursor_ >= v.first + v.count)
    SetView(WaveView{cursor_ > v.count / 2 ? cursor_ - v.count / 2 : 0, v.count});
}

std::string EditorState::Description() const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return {};
  if (const auto s = Selection())
    return "selected frames " + std::to_string(s->first) + " to " + std::to_string(s->end - 1) + " (" +
           std::to_string(s->Length()) + " frames, " + Seconds(s->Length(), w->samplesPerSec) + ")";
  return "cursor at frame " + std::to_string(cursor_) + " (" + Seconds(cursor_, w->samplesPerSec) + ")";
}

EditorMarks EditorState::Marks(std::optional<std::size_t> playing) const {
  EditorMarks m;
  // The view is passed on as it was set, so a count of 0 still means the whole wave.
  m.view = view_;
  m.selection = selection_;
  m.cursor = Frames() > 0 ? std::optional<std::size_t>(cursor_) : std::nullopt;
  m.playing = playing;
  m.ruler = true;
  // While a loop's end is dragged, the cursor's line shows where the pointer has taken it; cursor_
  // itself stays put and reappears once Release clears the drag.
  if (drag_.kind == Drag::kLoopStart || drag_.kind == Drag::kLoopEnd) m.cursor = drag_.at;
  return m;
}

std::optional<hostapp::Loop> EditorState::SeamLoop() const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return std::nullopt;
  // This is a copy, so the drag can be previewed without touching the wave. A dragged end takes
  // the place of the current loop.
  std::optional<hostapp::Loop> loop;
  if (const std::uint16_t k = CurrentLoop()) loop = w->loops[k - 1u];
  const Drag& d = drag_;
  if ((d.kind == Drag::kLoopStart || d.kind == Drag::kLoopEnd) && d.loop >= 1 && d.loop <= w->loops.size()) {
    loop = w->loops[d.loop - 1u];
    // The moved end stops at the other one, so that the preview has at least one frame: with a
    // start at 100, an end dragged to 50 is shown at 100.
    if (d.kind == Drag::kLoopEnd) loop->end = static_cast<std::uint32_t>(std::max<std::size_t>(d.at, loop->start));
    else loop->start = static_cast<std::uint32_t>(std::min<std::size_t>(d.at, loop->end));
  }
  return loop;
}

// The closure runs later, on the host's thread, when this state may have moved on. It must
// therefore capture its figures by value, never `this` or a reference. Without a wave the key
// still counts as handled, but no edit goes out.
EditorEffect EditorState::Edit(std::string what, std::function<void(hostapp::Wave&)> edit) const {
  EditorEffect e;
  e.handled = true;
  if (Wave() != nullptr) e.edit = WaveEdit{std::move(what), std::move(edit)};
  return e;
}

EditorEffect EditorState::Described() const {
  EditorEffect e;
  e.handled = e.redraw = true;
  e.say = Description();
  return e;
}

// The work is split over two switches. The first holds what also makes sense without a wave; the
// second may rely on at least one frame, and so on Wave() not being null. An effect returned as {}
// is not handled, which leaves the key to the window.
EditorEffect EditorState::Apply(EditorAction action, bool shift, int width) {
  EditorEffect done;
  done.handled = true;
  switch (action) {
    case A::kNone: return {};
    case A::kUndo: done.history = EditorEffect::History::kUndo; return done;
    case A::kRedo: done.history = EditorEffect::History::kRedo; return done;
    case A::kSelectAll:
      if (Frames() == 0) return done;
      selection_ = editing::FrameRange{0, Frames()};
      anchor_ = 0;
      return Described();
    case A::kPaste:
      // In place of the selection, else at the cursor; into an empty slot as its wave.
      return Clip(ClipRequest::Kind::kPaste, Selection().value_or(editing::FrameRange{cursor_, cursor_}));
    default: break;
  }
  const std::size_t frames = Frames();
  // Without a wave only the keys above are the editor's.
  if (frames == 0) return {};
  const WaveView v = Shown();
  // The frames under one pixel, and at least 1 so that the arrows still move when zoomed in: 36000
  // frames over 900 pixels step by 40, while 500 frames over 900 pixels would step by 0. The inner
  // max guards against a width of 0.
  const auto pixel = static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, v.count / static_cast<std::size_t>(std::max(1, width))));
  const auto zoomed = [&](WaveView view) {
    SetView(view);
    done.redraw = done.viewChanged = true;
    return done;
  };
  const auto range = SelectionOrAll();
  // A copy, as is `range`: several cases below clear selection_ before they hand these frames to
  // an edit or a clip request.
  const auto selected = Selection();
  switch (action) {
    case A::kTogglePlay: done.togglePlay = true; return done;
    case A::kPlayLoopAlone:
      if (const std::uint16_t k = CurrentLoop()) {
        done.togglePlay = true;
        done.playLoop = k;
      } else {
        done.say = "there is no loop to play.";
      }
      return done;
    case A::kCut:
    case A::kCopy:
    case A::kKeepAsSlot: {
      if (!selected) {
        done.say = "select the frames first (drag on the waveform, Shift+arrows, Ctrl+A).";
        return done;
      }
      const auto kind = action == A::kCut ? ClipRequest::Kind::kCut
                        : action == A::kCopy ? ClipRequest::Kind::kCopy
                                             : ClipRequest::Kind::kKeepAsSlot;
      // The selected frames are about to go, so the selection is dropped and the cursor set where
      // they began. A copy leaves both as they are.
      if (action == A::kCut) {
        selection_.reset();
        cursor_ = selected->first;
      }
      return Clip(kind, *selected);
    }
    case A::kZoomIn: return zoomed(view_.Zoomed(kZoomStep, cursor_, frames));
    case A::kZoomOut: return zoomed(view_.Zoomed(1 / kZoomStep, cursor_, frames));
    case A::kWholeWave: return zoomed({});
    case A::kZoomToSelection:
      if (selected) return zoomed(WaveView{selected->first, selected->Length()});
      return done;
    case A::kCursorLeft:
    case A::kCursorRight:
    case A::kCursorHome:
    case A::kCursorEnd: {
      const auto all = static_cast<std::ptrdiff_t>(frames);
      // Home and End ask for a step of the whole wave and let MoveCursor clamp it: from frame 300
      // of 1000, End aims at 1300, stops at 1000 and leaves the cursor at 999.
      const std::ptrdiff_t by = action == A::kCursorLeft ? -pixel : action == A::kCursorRight ? pixel
                                : action == A::kCursorHome ? -all : all;
      // MoveCursor doesn't report whether it moved the view, so the view is compared before and
      // after to know if the scroll bar must follow.
      const WaveView before = view_;
      MoveCursor(by, shift);
      EditorEffect e = Described();
      e.viewChanged = !(view_.first == before.first && view_.count == before.count);
      return e;
    }
    case A::kClearSelection:
      selection_.reset();
      return Described();
    case A::kDeleteSelection:
      if (!selected) return done;
      selection_.reset();
      cursor_ = selected->first;
      return Edit("Delete", [r = *selected](hostapp::Wave& w) { editing::DeleteRange(w, r); });
    case A::kDeleteLoop:
      if (const std::uint16_t k = CurrentLoop())
        return Edit("Delete loop " + std::to_string(k), [k](hostapp::Wave& w) { editing::DeleteLoop(w, k); });
      return done;
    case A::kTrim:
      if (!selected) return done;
      selection_.reset();
      // The kept frames will start at 0, so a cursor and a view counted in the old wave's frames
      // would point at the wrong place.
      cursor_ = 0;
      view_ = {};
      return Edit("Trim", [r = *selected](hostapp::Wave& w) { editing::TrimToRange(w, r); });
    // This and the other edits that take `range` work on the whole wave when nothing is selected.
    // Those that remove frames (cut, delete, trim) do nothing without a selection, so a stray key
    // can't empty the wave.
    case A::kSilence: return Edit("Silence", [range](hostapp::Wave& w) { editing::Silence(w, range); });
    case A::kMixToMono: return Edit("Mix to mono", [](hostapp::Wave& w) { editing::MixToMono(w); });
    case A::kNormalise: return Edit("Normalise", [range](hostapp::Wave& w) { editing::Normalise(w, range); });
    case A::kRemoveDcOffset:
      return Edit("Remove DC offset", [range](hostapp::Wave& w) { editing::RemoveDcOffset(w, range); });
    case A::kReverse: return Edit("Reverse", [range](hostapp::Wave& w) { editing::Reverse(w, range); });
    case A::kFadeIn: return Edit("Fade in", [range](hostapp::Wave& w) { editing::FadeIn(w, range); });
    case A::kFadeOut: return Edit("Fade out", [range](hostapp::Wave& w) { editing::FadeOut(w, range); });
    case A::kGainUp: return Edit("Gain +1 dB", [range](hostapp::Wave& w) { editing::ChangeGain(w, range, 1.0); });
    case A::kGainDown: return Edit("Gain -1 dB", [range](hostapp::Wave& w) { editing::ChangeGain(w, range, -1.0); });
    case A::kMakeLoop:
    case A::kMakeLoopExact: return LoopFromSelection(action == A::kMakeLoopExact);
    case A::kLoopFrames:
    case A::kCrossfadeLoop: {
      const std::uint16_t k = CurrentLoop();
      if (k == 0) {
        done.say = "there is no loop: make one from a selection first (L).";
        return done;
      }
      if (action == A::kCrossfadeLoop && editing::CrossfadeRoom(*Wave(), k) == 0) {
        done.say = "loop " + std::to_string(k) + " starts at frame 0: there are no frames before it to fade into.";
        return done;
      }
      // Nothing is edited yet. The loop's number travels with the question, because the current
      // loop may be another one by the time the answer reaches SetLoopFrames or Crossfade.
      done.ask = action == A::kLoopFrames ? EditorEffect::Ask::kLoopFrames : EditorEffect::Ask::kCrossfade;
      done.loop = k;
      return done;
    }
    case A::kSustainMark:
    case A::kClearSustain:
    case A::kReleaseMark:
    case A::kClearRelease: {
      const std::uint16_t k = CurrentLoop();
      if (k == 0) {
        done.say = "there is no loop to mark.";
        return done;
      }
      // Clearing takes the mark off; otherwise it goes on the current loop.
      const bool clear = action == A::kClearSustain || action == A::kClearRelease;
      const std::uint16_t to = clear ? 0 : k;
      if (action == A::kSustainMark || action == A::kClearSustain)
        return Edit(clear ? "Clear sustain" : "Sustain on loop " + std::to_string(k),
                    [to](hostapp::Wave& w) { editing::SetSustainLoop(w, to); });
      return Edit(clear ? "Clear release" : "Release on loop " + std::to_string(k),
                  [to](hostapp::Wave& w) { editing::SetReleaseLoop(w, to); });
    }
    // No row of kKeys leads to these three, so they are reached only by a caller that passes the
    // action itself, such as a menu.
    case A::kResampleTo36000:
    case A::kResampleTo18000:
    case A::kResampleTo9000: {
      const std::uint32_t rate = action == A::kResampleTo36000 ? 36000 : action == A::kResampleTo18000 ? 18000 : 9000;
      return Edit("Resample to " + std::to_string(rate) + " Hz",
                  [rate](hostapp::Wave& w) { editing::ResampleToFz1Rate(w, rate); });
    }
    default: return {};
  }
}

// Follows the order of Apply: first the actions that need no wave, then those that need frames. A
// new action that needs more than frames wants its own case here, or the default will report it as
// enabled.
bool EditorState::Enables(EditorAction action) const {
  const hostapp::Wave* w = Wave();
  const bool selected = Selection().has_value();
  const std::uint16_t k = CurrentLoop();
  switch (action) {
    case A::kNone: return false;
    case A::kUndo:
    case A::kRedo:
    case A::kPaste: return true;  // the host knows whether there is a step, or a clip
    default: break;
  }
  if (w == nullptr || w->Frames() == 0) return false;
  switch (action) {
    case A::kZoomToSelection:
    case A::kClearSelection:
    case A::kCut:
    case A::kCopy:
    case A::kKeepAsSlot:
    case A::kDeleteSelection:
    case A::kTrim:
    case A::kMakeLoop:
    case A::kMakeLoopExact: return selected;
    case A::kMixToMono: return w->channels == 2;
    case A::kResampleTo36000: return w->samplesPerSec != 36000;
    case A::kResampleTo18000: return w->samplesPerSec != 18000;
    case A::kResampleTo9000: return w->samplesPerSec != 9000;
    case A::kPlayLoopAlone:
    case A::kDeleteLoop:
    case A::kLoopFrames: return k != 0;
    // The test of k has to come first, since loop 0 is no loop to measure. SuggestedCrossfade,
    // which takes its number from outside, catches std::invalid_argument from the same call
    // instead.
    case A::kCrossfadeLoop: return k != 0 && editing::CrossfadeRoom(*w, k) > 0;
    case A::kSustainMark: return k != 0 && marks_.sustain != k;
    case A::kReleaseMark: return k != 0 && marks_.release != k;
    case A::kClearSustain: return marks_.sustain != 0;
    case A::kClearRelease: return marks_.release != 0;
    default: return true;
  }
}

// The redraw is for what the caller changed beforehand, such as the selection a cut has cleared;
// nothing changes here.
EditorEffect EditorState::Clip(ClipRequest::Kind kind, editing::FrameRange range) const {
  EditorEffect e;
  e.handled = e.redraw = true;
  e.clip = ClipRequest{kind, range};
  return e;
}

EditorEffect EditorState::LoopFromSelection(bool exact) const {
  const auto selected = Selection();
  if (!selected) {
    EditorEffect e;
    e.handled = true;
    e.say = "select the frames of the loop first.";
    return e;
  }
  const hostapp::Wave& w = *Wave();
  // `end` becomes the last frame, the way a loop counts it, and turns back into a half-open range
  // for MakeLoop: a selection of {100, 200} gives 100 and 199, then {100, 200} again.
  std::size_t start = selected->first, end = selected->end - 1;
  std::string said;
  if (!exact) {
    // The start to the zero crossing nearest it, the end to the nearest going the same way.
    const std::optional<std::size_t> s = editing::NearestZeroCrossing(w, start);
    // The start is settled first, because its slope decides which crossings will do for the end.
    // Without a crossing for the start, no search is made for the end.
    const editing::Slope slope = s ? editing::SlopeAt(w, *s) : editing::Slope::kFlat;
    const std::optional<std::size_t> e = s ? editing::NearestZeroCrossing(w, end, slope) : std::nullopt;
    // In a short selection both searches can land on one crossing, or the end's can fall before
    // the start's. Either would leave no proper loop, so both ends then go back to the selection's
    // frames together.
    if (s && e && *e > *s) {
      const std::string kind = slope == editing::Slope::kFlat ? "" : std::string(editing::SlopeName(slope)) + " ";
      said = "the loop's ends snapped to the " + kind + "zero crossings nearest the selection's, frames " +
             std::to_string(*s) + " and " + std::to_string(*e) + " (Alt+L keeps the selection's frames).";
      start = *s;
      end = *e;
    } else {
      said = "no zero crossings going the same way lie near the selection's ends: the loop takes its frames.";
    }
  }
  EditorEffect e = Edit("Make loop over frames " + std::to_string(start) + " to " + std::to_string(end),
                        [start, end](hostapp::Wave& wave) { editing::MakeLoop(wave, {start, end + 1}); });
  e.say = said;
  return e;
}

// The figures pass on as given, `end` being the loop's last frame as the text names it.
EditorEffect EditorState::SetLoopFrames(std::uint16_t loop, std::size_t start, std::size_t end) const {
  return Edit("Loop " + std::to_string(loop) + " over frames " + std::to_string(start) + " to " + std::to_string(end),
              [loop, start, end](hostapp::Wave& w) { editing::SetLoopFrames(w, loop, start, end); });
}

EditorEffect EditorState::Crossfade(std::uint16_t loop, std::size_t length) const {
  // The rate serves only the undo text. Without a wave it is 0, which Milliseconds accepts, and
  // Edit then sends no edit.
  const std::uint32_t rate = Wave() ? Wave()->samplesPerSec : 0;
  return Edit("Crossfade loop " + std::to_string(loop) + " over " + std::to_string(length) + " frames, " +
                  Milliseconds(length, rate),
              [loop, length](hostapp::Wave& w) { editing::CrossfadeLoop(w, loop, length); });
}

std::size_t EditorState::SuggestedCrossfade(std::uint16_t loop) const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return 0;
  try {
    // A fiftieth of the rate is 20 ms: 720 frames at 36000 Hz, or 300 if the loop has room for
    // only 300. The max keeps a rate under 50 from giving 0. A loop number that is refused
    // suggests 0.
    return std::min<std::size_t>(editing::CrossfadeRoom(*w, loop), std::max<std::uint32_t>(1, w->samplesPerSec / 50));
  } catch (const std::invalid_argument&) {
    return 0;
  }
}

EditorEffect EditorState::Press(double x, int width, bool shift) {
  EditorEffect e;
  if (Frames() == 0) return e;
  e.handled = e.redraw = true;
  // A loop's end near the pointer comes before selecting, with Shift or without, and becomes the
  // current loop at once, even if it is never dragged. The selection is left alone.
  if (auto near = LoopEndNear(x, width)) {
    drag_ = *near;
    loop_ = near->loop;
    return e;
  }
  const std::size_t at = Shown().FrameAt(x, width);
  // Shift+press extends the selection to here.
  if (shift) drag_ = Drag{Drag::kSelect, 0, Selection() ? anchor_ : cursor_, at, true};
  else drag_ = Drag{Drag::kSelect, 0, at, at, false};
  return e;
}

EditorEffect EditorState::Motion(double x, int width) {
  EditorEffect e;
  if (drag_.kind == Drag::kNone) return e;
  e.handled = e.redraw = true;
  const WaveView v = Shown();
  // A loop's end is its last frame: the line at the right edge of the frame under the pointer.
  const double at = drag_.kind == Drag::kLoopEnd ? x - v.XOf(1, width) + v.XOf(0, width) : x;
  drag_.at = v.FrameAt(std::max(0.0, at), width);
  // Once set it stays set, so a drag that returns to its first frame still counts as a drag and
  // not as a click.
  drag_.moved = drag_.moved || drag_.at != drag_.from;
  if (drag_.kind == Drag::kSelect) {
    const std::size_t a = drag_.from, b = drag_.at;
    // The frames at both ends are included, whichever way the drag goes: from 300 back to 200
    // gives {200, 301}. A tremble within one frame selects that frame for the moment, but `moved`
    // stays false and Release clears it.
    selection_ = editing::FrameRange{std::min(a, b), std::max(a, b) + 1};
    anchor_ = a;
    cursor_ = b;
  }
  return e;
}

EditorEffect EditorState::Release(bool alt) {
  EditorEffect e;
  if (drag_.kind == Drag::kNone) return e;
  const Drag d = drag_;
  // Cleared before any return, so that Marks and SeamLoop stop showing the drag whatever happens
  // next; the rest works on the copy.
  drag_ = {};
  const hostapp::Wave* w = Wave();
  if (d.kind == Drag::kSelect) {
    if (!d.moved) {
      selection_.reset();
      cursor_ = d.at;
    }
    return Described();
  }
  e.handled = e.redraw = true;
  // A click on a loop's end makes no edit, so it leaves no step in the undo history. Show may also
  // have taken the wave away during the drag.
  if (!d.moved || w == nullptr) return e;
  const std::uint16_t k = d.loop;
  const bool end = d.kind == Drag::kLoopEnd;
  // Snapped to the nearest zero crossing the way the end moved that goes the way the wave
  // goes at the loop's other end, so the seam is no cusp; unless Alt is held.
  std::size_t to = d.at;
  // The loop number dates from the press, and Show may have brought a wave with fewer loops since,
  // so it is checked again before it is used as an index.
  if (!alt && k >= 1 && k <= w->loops.size()) {
    const hostapp::Loop& l = w->loops[k - 1u];
    const editing::Slope slope = editing::SlopeAt(*w, end ? l.start : l.end);
    // An end dragged from 1000 to 1040 looks onward from 1040, and one dragged to 960 looks back
    // from 960, so snapping never pulls it back against the drag. An end returned to its first
    // frame looks backward.
    const auto way = d.at > d.from ? editing::SnapDirection::kForward : editing::SnapDirection::kBackward;
    const std::optional<std::size_t> crossing = editing::ZeroCrossing(*w, d.at, way, slope);
    const std::string kind = slope == editing::Slope::kFlat ? "zero crossing" : std::string(editing::SlopeName(slope)) + " zero crossing";
    const std::string why = slope == editing::Slope::kFlat ? ""
                            : std::string(", as the loop's ") + (end ? "start " : "end ") +
                                  (slope == editing::Slope::kRising ? "rises" : "falls");
    const std::string pointer = "the pointer was at frame " + std::to_string(d.at);
    if (!crossing) e.say = pointer + "; no " + kind + " lies that way, so the " + (end ? "end" : "start") + " stays there";
    else if (*crossing == d.at) e.say = pointer + ", a " + kind + why;
    else e.say = pointer + ", snapped to the " + kind + " at frame " + std::to_string(*crossing) + why;
    e.say += " (Alt keeps the frame as it is).";
    // With no crossing that way, the end stays on the pointer's frame, as it does with Alt.
    to = crossing.value_or(d.at);
  }
  e.edit = WaveEdit{"Loop " + std::to_string(k) + (end ? " end" : " start") + " to frame " + std::to_string(to),
                    [k, end, to](hostapp::Wave& wave) {
                      if (end) editing::MoveLoopEnd(wave, k, to);
                      else editing::MoveLoopStart(wave, k, to);
                    }};
  return e;
}

std::string EditorState::TooltipAt(double x, int width) const {
  if (Frames() == 0)
    return "Empty: open a file into it (Ctrl+O), drop one here, receive a voice from the FZ-1 (Ctrl+R), or paste (Ctrl+V).";
  // The same test as in Press, so the text promises just what a press at x would take hold of.
  if (const auto near = LoopEndNear(x, width)) {
    const bool end = near->kind == Drag::kLoopEnd;
    return "Loop " + std::to_string(near->loop) + "'s " + (end ? "end" : "start") + ", frame " +
           std::to_string(near->from) + ": drag it to move it. It snaps to a zero crossing going the way the wave goes at "
           "the loop's " + (end ? "start" : "end") + "; Alt keeps the frame under the pointer. E types the loop's frames.";
  }
  return "Drag to select, Shift+click to widen the selection; drag a loop's end to move it; the wheel scrolls, "
         "Ctrl+wheel zooms; right-click for the edits. Ctrl+? lists every key.";
}

void EditorState::PointAt(double x, int width) {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return;
  const std::size_t at = Shown().FrameAt(x, width);
  // There is no break, so where loops overlap the highest number wins. An end near the pointer
  // then overrides that, and if nothing is found the loop chosen before remains.
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i]) && w->loops[i].start <= at && at <= w->loops[i].end) loop_ = static_cast<std::uint16_t>(i + 1);
  if (auto near = LoopEndNear(x, width)) loop_ = near->loop;
}

EditorEffect EditorState::Scroll(double notches, bool ctrl, double x, int width) {
  EditorEffect e;
  const std::size_t frames = Frames();
  if (frames == 0) return e;
  const WaveView v = Shown();
  // A positive notch zooms out: 1 gives a factor of 1 / 1.5, as kZoomOut does, and -1 gives 1.5.
  // Without Ctrl, one notch over a view of 8000 frames scrolls 1000. Fractions of a notch work in
  // both.
  if (ctrl) SetView(v.Zoomed(std::pow(kZoomStep, -notches), v.FrameAt(x, width), frames));
  else SetView(v.Scrolled(notches * static_cast<double>(v.count) / 8, frames));
  e.handled = e.redraw = e.viewChanged = true;
  return e;
}

}  // namespace desktop
