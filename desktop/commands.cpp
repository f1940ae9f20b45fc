/*
 * Holds the static table of commands and the functions that read it: looking a row up by its
 * editor action, turning its accelerator text into the editor's own key form, and wording its
 * label for the editor's present state. The table is constant, so spans and pointers into it stay
 * valid for the whole run. Labels are more than display text here, since LabelFor searches them
 * for a fixed phrase.
 */
#include "desktop/commands.h"

#include <array>

namespace desktop {

namespace {

using A = EditorAction;
using G = CommandGroup;
using W = WindowCommand;

// A row sets either an editor action or a window command; the other stays kNone. Rows that leave
// out the last fields get no window command and are shown in menus. Within a group, the order here
// is the order of the menu's items.
constexpr Command kCommands[] = {
    {G::kSlot, "Open…", "<Control>o", A::kNone, W::kOpen},
    {G::kSlot, "Save as…", "<Control>s", A::kNone, W::kSaveAs},
    {G::kSlot, "Receive from FZ-1…", "<Control>r", A::kNone, W::kReceive},
    {G::kSlot, "Send to FZ-1…", "<Control>t", A::kNone, W::kSend},
    {G::kSlot, "Keep the selection as a new slot", "k", A::kKeepAsSlot},
    {G::kSlot, "Slot 1", "<Control>1", A::kNone, W::kSlot1},
    {G::kSlot, "Slot 2", "<Control>2", A::kNone, W::kSlot2},
    {G::kSlot, "Slot 3", "<Control>3", A::kNone, W::kSlot3},
    {G::kSlot, "Slot 4", "<Control>4", A::kNone, W::kSlot4},
    {G::kSlot, "Quit", "<Control>q", A::kNone, W::kQuit},

    {G::kEdit, "Undo", "<Control>z", A::kUndo},
    {G::kEdit, "Redo", "<Control><Shift>z", A::kRedo},
    {G::kEdit, "Cut", "<Control>x", A::kCut},
    {G::kEdit, "Copy", "<Control>c", A::kCopy},
    {G::kEdit, "Paste", "<Control>v", A::kPaste},
    {G::kEdit, "Select all", "<Control>a", A::kSelectAll},
    {G::kEdit, "Clear the selection", "Escape", A::kClearSelection},
    {G::kEdit, "Delete the selection", "Delete", A::kDeleteSelection},
    {G::kEdit, "Trim to the selection", "t", A::kTrim},
    {G::kEdit, "Silence", "m", A::kSilence},
    {G::kEdit, "Normalise", "n", A::kNormalise},
    {G::kEdit, "Gain +1 dB", "bracketright", A::kGainUp},
    {G::kEdit, "Gain −1 dB", "bracketleft", A::kGainDown},
    {G::kEdit, "Fade in", "i", A::kFadeIn},
    {G::kEdit, "Fade out", "o", A::kFadeOut},
    {G::kEdit, "Reverse", "b", A::kReverse},
    {G::kEdit, "Remove DC offset", "d", A::kRemoveDcOffset},
    {G::kEdit, "Mix to mono", "<Shift>m", A::kMixToMono},
    {G::kEdit, "Resample to 36000 Hz", "", A::kResampleTo36000},
    {G::kEdit, "Resample to 18000 Hz", "", A::kResampleTo18000},
    {G::kEdit, "Resample to 9000 Hz", "", A::kResampleTo9000},

    {G::kLoop, "Make a loop of the selection, at zero crossings", "l", A::kMakeLoop},
    {G::kLoop, "Make a loop of the selection's exact frames", "<Alt>l", A::kMakeLoopExact},
    {G::kLoop, "Start and end of the loop…", "e", A::kLoopFrames},
    {G::kLoop, "Crossfade the loop…", "f", A::kCrossfadeLoop},
    {G::kLoop, "Sustain mark on the loop", "s", A::kSustainMark},
    {G::kLoop, "Clear the sustain mark", "<Shift>s", A::kClearSustain},
    {G::kLoop, "Release mark on the loop", "r", A::kReleaseMark},
    {G::kLoop, "Clear the release mark", "<Shift>r", A::kClearRelease},
    {G::kLoop, "Delete the loop", "<Shift>Delete", A::kDeleteLoop},

    {G::kPlay, "Play or stop", "space", A::kTogglePlay},
    {G::kPlay, "Play the loop alone, over and over", "<Shift>space", A::kPlayLoopAlone},

    {G::kView, "Zoom in", "plus", A::kZoomIn},
    {G::kView, "Zoom out", "minus", A::kZoomOut},
    {G::kView, "Whole wave", "0", A::kWholeWave},
    {G::kView, "Zoom to the selection", "z", A::kZoomToSelection},
    {G::kView, "Cursor left a pixel (Shift: select)", "Left", A::kCursorLeft, W::kNone, false},
    {G::kView, "Cursor right a pixel (Shift: select)", "Right", A::kCursorRight, W::kNone, false},
    {G::kView, "Cursor to the start (Shift: select)", "Home", A::kCursorHome, W::kNone, false},
    {G::kView, "Cursor to the end (Shift: select)", "End", A::kCursorEnd, W::kNone, false},

    {G::kBank, "Bank panel", "<Control>b", A::kNone, W::kBankPanel},
    {G::kBank, "Show a backup folder…", "", A::kNone, W::kBankFolder},
    {G::kBank, "Show a disk image or dump…", "", A::kNone, W::kBankImage},
    {G::kBank, "Back up the voices selected (all when none)", "", A::kNone, W::kBackup},
    {G::kBank, "Restore the voices selected (all when none)", "", A::kNone, W::kRestore},

    {G::kHelp, "Keyboard shortcuts", "<Control>question", A::kNone, W::kShortcuts},
};

// The commands that act on the current loop. The label of each holds the words "the loop", which
// LabelFor replaces with the loop's number; a command added here needs those words too, or its
// label stays as it is.
bool OnTheLoop(A a) {
  return a == A::kSustainMark || a == A::kReleaseMark || a == A::kDeleteLoop || a == A::kLoopFrames ||
         a == A::kCrossfadeLoop || a == A::kPlayLoopAlone;
}

// The edits whose label says if they take the selection or the whole wave. Trim, Cut and Delete
// are not among them: their labels get no such ending.
bool OnARange(A a) {
  return a == A::kSilence || a == A::kNormalise || a == A::kGainUp || a == A::kGainDown || a == A::kFadeIn ||
         a == A::kFadeOut || a == A::kReverse || a == A::kRemoveDcOffset;
}

}  // namespace

const char* GroupTitle(CommandGroup group) {
  switch (group) {
    case G::kSlot: return "Slot";
    case G::kEdit: return "Edit";
    case G::kLoop: return "Loops";
    case G::kPlay: return "Play";
    case G::kView: return "View";
    case G::kBank: return "Bank";
    case G::kHelp: break;
  }
  // Reached for kHelp, and for a value outside the enumeration.
  return "Help";
}

std::span<const Command> Commands() { return kCommands; }

const Command* CommandOf(EditorAction action) {
  // The first row with the action wins. kNone is refused because the window's own commands all
  // carry it, and a search for it would return Open.
  for (const Command& c : kCommands)
    if (c.action == action && action != A::kNone) return &c;
  return nullptr;
}

std::optional<KeyPress> KeyOfAccelerator(std::string_view accelerator) {
  KeyPress key;
  static constexpr std::array<std::pair<std::string_view, bool KeyPress::*>, 3> kModifiers = {
      {{"<Control>", &KeyPress::ctrl}, {"<Shift>", &KeyPress::shift}, {"<Alt>", &KeyPress::alt}}};
  // Takes modifiers off the front until a whole pass finds none, so their order does not matter.
  // With "<Shift><Control>x" the first pass removes <Shift>, the second <Control>, and the third
  // finds nothing and leaves "x" as the key's name.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [text, flag] : kModifiers) {
      if (accelerator.starts_with(text)) {
        key.*flag = true;
        accelerator.remove_prefix(text.size());
        found = true;
      }
    }
  }
  key.key = EditorKeyNamed(accelerator);
  // An unknown key gives no result at all, even when its modifiers were read.
  if (key.key == EditorKey::kOther) return std::nullopt;
  return key;
}

std::string LabelFor(const Command& c, const EditorState& state) {
  std::string label = c.label;
  if (OnARange(c.action)) label += state.Selection() ? " (the selection)" : " (the whole wave)";
  if (OnTheLoop(c.action)) {
    const std::uint16_t k = state.CurrentLoop();
    const std::string loop = k == 0 ? "no loop" : "loop " + std::to_string(k);
    // The 8 is the length of "the loop". With loop 2 current, "Sustain mark on the loop" becomes
    // "Sustain mark on loop 2"; with loop 0, which stands for none, it becomes "Sustain mark on no
    // loop".
    const std::size_t at = label.find("the loop");
    if (at != std::string::npos) label.replace(at, 8, loop);
  }
  return label;
}

std::string HistoryLabel(bool undo, const std::string& what) {
  if (what.empty()) return undo ? "Nothing to undo" : "Nothing to redo";
  return (undo ? "Undo " : "Redo ") + what;
}

}  // namespace desktop
