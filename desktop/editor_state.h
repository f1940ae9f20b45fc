// The state of one slot's editor apart from the toolkit: the part of the wave shown (zoom and
// scroll), the cursor, the selection (made with the mouse or Shift+arrows), a loop's end
// dragged on the waveform and snapped, the loop the loop commands act on, and the table of
// keys and what each does. The GTK editor (slot_editor.h) turns the toolkit's events into
// calls here and carries out what they give back: a redraw, a line for the status line, an
// edit, an undo or a request of the clipboard for the host's thread, a dialog for a loop's
// figures, Play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/wave_view.h"
#include "editing/frame_range.h"
#include "wave/wave.h"

namespace desktop {

// The keys the editor knows, whatever toolkit reads them (letters without their case).
enum class EditorKey {
  kOther, kSpace, kPlus, kEquals, kMinus, kZero, kLeft, kRight, kHome, kEnd, kEscape, kDelete,
  kA, kB, kC, kD, kE, kF, kI, kK, kL, kM, kN, kO, kR, kS, kT, kV, kX, kY, kZ, kBracketLeft, kBracketRight,
};

// The editor's key of the toolkit's name of a key ("space", "bracketright", "KP_Add", letters
// in lower case); kOther for a key it does not know.
EditorKey EditorKeyNamed(std::string_view name);

struct KeyPress {
  EditorKey key = EditorKey::kOther;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// What the editor does, from a key or from a menu.
enum class EditorAction {
  kNone, kUndo, kRedo, kSelectAll, kTogglePlay, kPlayLoopAlone, kZoomIn, kZoomOut, kWholeWave, kZoomToSelection,
  kCursorLeft, kCursorRight, kCursorHome, kCursorEnd,  // with Shift they extend the selection
  kClearSelection, kCut, kCopy, kPaste, kKeepAsSlot, kDeleteSelection, kDeleteLoop, kTrim, kSilence, kMixToMono,
  kNormalise, kRemoveDcOffset, kReverse, kFadeIn, kFadeOut, kGainUp, kGainDown, kMakeLoop, kMakeLoopExact,
  kLoopFrames, kCrossfadeLoop, kSustainMark, kClearSustain, kReleaseMark, kClearRelease,
  kResampleTo36000, kResampleTo18000, kResampleTo9000,
};

// The key table: what a key does in the editor; kNone when the key is not the editor's.
EditorAction ActionOf(const KeyPress& key);

// A change of the wave, for the host's thread to make and record in the slot's undo history.
struct WaveEdit {
  std::string what;  // "Trim", "Gain +1 dB"
  std::function<void(hostapp::Wave&)> edit;
};

// A request of the clipboard for the host's thread, on the frames of `range` (a paste: in
// place of them, at range.first when it is empty).
struct ClipRequest {
  enum class Kind { kCopy, kCut, kPaste, kKeepAsSlot } kind = Kind::kCopy;
  editing::FrameRange range;
};

// What an action, a click or a drag gives the toolkit's side to do.
struct EditorEffect {
  bool handled = false;      // it was the editor's (a key that was not is the window's)
  bool redraw = false;       // the state shown changed
  bool viewChanged = false;  // the view changed: the scroll bar follows it
  bool togglePlay = false;   // Play, or Stop when the slot plays
  std::uint16_t playLoop = 0;  // with togglePlay: this loop alone, over and over
  enum class History { kNone, kUndo, kRedo } history = History::kNone;
  std::optional<WaveEdit> edit;
  std::optional<ClipRequest> clip;
  // A dialog the toolkit's side opens for loop `loop`: its frames typed, or a crossfade's
  // length; what it is given goes to SetLoopFrames or Crossfade.
  enum class Ask { kNone, kLoopFrames, kCrossfade } ask = Ask::kNone;
  std::uint16_t loop = 0;
  std::string say;  // a line for the status line, without the slot's name; empty: none
};

class EditorState {
 public:
  // How near, in pixels, a press must be to a loop's end to take it.
  static constexpr double kGrab = 5;
  // A notch of Ctrl+wheel, and + and -, zoom by this factor; a notch of the wheel scrolls an
  // eighth of the view.
  static constexpr double kZoomStep = 1.5;

  // A loop's end taken by the pointer, or a selection being made.
  struct Drag {
    enum Kind { kNone, kSelect, kLoopStart, kLoopEnd } kind = kNone;
    std::uint16_t loop = 0;  // FZ-1 loop number
    std::size_t from = 0;    // the end's frame (kLoop*) or the anchor (kSelect)
    std::size_t at = 0;      // where the pointer is
    bool moved = false;
  };

  // The wave the host handed back and the slot's marks. A wave of another length (a new
  // one, a cut) keeps the view and the selection only where they still fit; `select` (the
  // frames pasted) becomes the selection.
  void Show(std::shared_ptr<const hostapp::Wave> wave, const hostapp::LoopMarks& marks,
            std::optional<editing::FrameRange> select = std::nullopt);

  const hostapp::Wave* Wave() const { return wave_.get(); }
  std::size_t Frames() const { return wave_ ? wave_->Frames() : 0; }
  const hostapp::LoopMarks& LoopMarks() const { return marks_; }
  // The view as set (its count 0: the whole wave), and kept within the wave.
  const WaveView& View() const { return view_; }
  WaveView Shown() const { return view_.Within(Frames()); }
  void SetView(WaveView view) { view_ = view.Within(Frames()); }
  // The scroll bar moved: the view's left edge at `first`.
  void ScrollTo(std::size_t first) { view_.first = first; }
  std::size_t Cursor() const { return cursor_; }
  const Drag& Dragging() const { return drag_; }

  // The selection when it holds frames; or (for edits that take a range) the whole wave.
  std::optional<editing::FrameRange> Selection() const;
  editing::FrameRange SelectionOrAll() const;
  // The loop the loop commands act on: the one last clicked or dragged, else the one under
  // the cursor, else the sustain loop, else the first in use; 0 for none.
  std::uint16_t CurrentLoop() const;
  // The loop end within kGrab pixels of x in a waveform `width` pixels wide, if any (the
  // nearest): the start drawn at its frame's left edge, the end at its last frame's right.
  std::optional<Drag> LoopEndNear(double x, int width) const;
  // The cursor moved by `by` frames within the wave, the selection extended from its fixed
  // end (`extend`) or cleared; the view follows the cursor.
  void MoveCursor(std::ptrdiff_t by, bool extend);
  // "selected frames 100 to 199 (100 frames, 0.003 s)", or where the cursor is.
  std::string Description() const;
  // What the waveform draws over the wave.
  EditorMarks Marks(std::optional<std::size_t> playing) const;
  // The loop the seam view shows: the current one, or while a loop's end is dragged, the
  // loop it would make.
  std::optional<hostapp::Loop> SeamLoop() const;

  // Whether the action would do something now (a menu greys out those that would not).
  bool Enables(EditorAction action) const;
  // An action of a key or the menu, in a waveform `width` pixels wide (the arrows move the
  // cursor a pixel's frames).
  EditorEffect Apply(EditorAction action, bool shift, int width);
  // What the dialogs of Ask give: loop `loop` over the frames typed; a crossfade of it
  // `length` frames long (editing::CrossfadeLoop).
  EditorEffect SetLoopFrames(std::uint16_t loop, std::size_t start, std::size_t end) const;
  EditorEffect Crossfade(std::uint16_t loop, std::size_t length) const;
  // The crossfade a dialog offers first: 20 ms, or as much as the loop can take when less.
  std::size_t SuggestedCrossfade(std::uint16_t loop) const;
  // The mouse on the waveform: a press of the left button (Shift: the selection extended to
  // it), the pointer moved with it down, its release (Alt: a loop's end lands on the frame
  // under the pointer, not snapped to the nearest zero crossing the way it moved).
  EditorEffect Press(double x, int width, bool shift);
  EditorEffect Motion(double x, int width);
  EditorEffect Release(bool alt);
  // The waveform's tooltip with the pointer at x: what a press does there (on a loop's end,
  // which end it is and how a drag of it snaps).
  std::string TooltipAt(double x, int width) const;
  // A press of the right button: the loop under the pointer becomes the current one.
  void PointAt(double x, int width);
  // `notches` of the wheel (Ctrl: zoom about the frame under x).
  EditorEffect Scroll(double notches, bool ctrl, double x, int width);

 private:
  EditorEffect Edit(std::string what, std::function<void(hostapp::Wave&)> edit) const;
  EditorEffect Described() const;
  EditorEffect Clip(ClipRequest::Kind kind, editing::FrameRange range) const;
  // L: a loop over the selection, its ends snapped to zero crossings going the same way
  // unless `exact`.
  EditorEffect LoopFromSelection(bool exact) const;

  std::shared_ptr<const hostapp::Wave> wave_;
  hostapp::LoopMarks marks_;
  WaveView view_;
  std::optional<editing::FrameRange> selection_;
  std::size_t cursor_ = 0;
  std::size_t anchor_ = 0;  // the fixed end of a selection made with Shift+arrows
  std::uint16_t loop_ = 0;  // the loop last clicked or dragged
  Drag drag_;
};

}  // namespace desktop
