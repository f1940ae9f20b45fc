// What one of the driver's windows shows, control by control, for the desktop's theme to draw
// (themed_drawing.h): each control's kind, its rectangle where the dialog's template put it
// (the client area's platform pixels), its text as the driver gave it ("&" before the
// mnemonic) and its state. Apart from any toolkit, so what is drawn where is tested without
// a display.
//
// The kinds are those of the driver's templates: push buttons, radio buttons, labels, group
// frames and dips (separators), a list, drop-down lists, and a picture. The progress
// display's picture (its column of LEDs) becomes a meter at the driver's percentage, above
// the percentage and the words the driver draws over the picture's foot; a
// picture of another window, and a control of a class the scene does not know, keep the
// platform's own pixels (`classic` below).
#pragma once

#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/user.h"

namespace desktop {

struct SceneControl {
  enum class Kind { kLabel, kPushButton, kRadioButton, kGroupFrame, kSeparator, kList, kDropDown, kMeter, kPixels };
  Kind kind = Kind::kLabel;
  platform::HWND hwnd = 0;
  int controlId = -1;
  platform::RECT rect;  // in the top-level window's client area
  std::string text;     // labels and buttons: as the driver gave it
  enum class Align { kLeft, kCentre, kRight };
  Align align = Align::kLeft;
  bool enabled = true;
  bool focused = false;
  bool pushed = false;     // a push button held down
  bool checked = false;    // a radio button
  bool isDefault = false;  // the push button that Enter presses
  bool vertical = false;   // a separator
  // A list, a drop-down list: the entries, the one selected (-1 none); a list shows `rows`
  // entries from `topIndex`, each rowHeight pixels high from one pixel inside its frame.
  std::vector<std::string> items;
  int selection = -1;
  int topIndex = 0;
  int rows = 0;
  int rowHeight = 0;
  bool scrollBar = false;
  platform::RECT thumb;  // a list's scroll bar thumb, in the list's own pixels; empty when all rows show
  int closedHeight = 0;  // a drop-down list: the height of its closed box
  // The voice list: what the desktop knows of each entry's voice ("SINE 440 · 1.00 s",
  // "empty", or "" when nothing is known), drawn beside the driver's entry.
  std::vector<std::string> notes;
  double fraction = 0;  // a meter: 0..1
};

struct DialogScene {
  std::string title;   // the window's caption
  int width = 0;       // the client area
  int height = 0;
  // Frames and separators first (what lies inside a frame is drawn over it), then the other
  // controls in the order the template makes them.
  std::vector<SceneControl> controls;
  platform::Framebuffer classic;  // the client area as the platform draws it, for kPixels
};

// What the host adds to what the driver shows.
struct SceneExtras {
  // For the voice dialog's list: a note for each voice, 1 to 64 (index 0 for voice 1).
  std::vector<std::string> voiceNotes;
  // Every frame of the data phase has moved: the progress display's meter and percentage
  // stand at 100, whatever the driver's last step was (as the terminal shows it).
  bool dataComplete = false;
};

// The scene of a visible top-level window of the platform.
DialogScene SceneOf(platform::HWND window, const SceneExtras& extras = {});

// The factor from the platform's pixels to the desktop's in the theme's look: the whole-pixel
// factor the classic look uses, or more where the theme's font needs it, so that a line of
// the theme's text (`themeLineHeight` pixels) fits where a line of the platform's font does.
double ThemeScale(int wholeScale, int themeLineHeight);

}  // namespace desktop
