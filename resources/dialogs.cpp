// The dialog templates as the resource script gives them (dialog units), and the pictures.
#include "resources/dialogs.h"

#include <iterator>

#include "platform/bwcc.h"
#include "platform/cursor.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "resources/strings.h"

namespace resources {

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;
using namespace platform;  // styles

#include "resources/bitmaps/led_dark.xpm"
#include "resources/bitmaps/led_lit.xpm"
#include "resources/bitmaps/timecurs.xpm"

// The style both dialogs share; the progress dialog adds WS_VISIBLE to it.
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kRecessedGroup = 0x8001;

// The order of the rows matters. Button 110 has WS_GROUP and 111 and 112 follow without it, so
// ControlGroup keeps the three together; a WS_GROUP row put between them would split the choice.
// Numbers 104 and -1 occur several times, and GetDlgItem finds just the first of each.
constexpr DialogItemTemplate kSampleListItems[] = {
    {"BorBtn", 1, "&OK", 109, 8, 32, 20, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BorBtn", 2, "&Cancel", 109, 36, 32, 20, BS_PUSHBUTTON | WS_TABSTOP},
    {"BorBtn", 998, "&Help", 109, 64, 32, 20, BS_PUSHBUTTON | WS_TABSTOP},
    {"listbox", 301, "", 8, 22, 85, 61, WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
    {"BorShade", 103, "", 4, 4, 93, 78, kRecessedGroup},
    {"static", 302, "Text", 9, 9, 81, 8, SS_CENTER | WS_GROUP},
    {"BorShade", 102, "", 8, 8, 85, 11, kRecessedGroup},
    {"BorShade", 101, "", 103, -1, 1, 170, BSS_VDIP},
    {"BorShade", 104, "", 4, 85, 93, 31, kRecessedGroup},
    {"BorShade", 105, "", 7, 91, 87, 21, kRecessedGroup},
    {"static", -1, "Channel To Send", 16, 87, 58, 8, SS_LEFT | WS_GROUP},
    {"BorRadio", 110, "Left", 9, 98, 23, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {"BorRadio", 111, "Right", 35, 98, 28, 10, BS_AUTORADIOBUTTON},
    {"BorRadio", 112, "Sum", 66, 98, 25, 10, BS_AUTORADIOBUTTON},
    {"BorShade", 104, "", 4, 120, 93, 19, kRecessedGroup},
    {"static", -1, "Sustain Loop", 7, 125, 46, 8, SS_LEFT | WS_GROUP},
    {"static", -1, "Release Loop", 7, 148, 46, 8, SS_LEFT | WS_GROUP},
    {"combobox", 310, "None", 55, 123, 39, 50, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {"combobox", 311, "None", 55, 146, 39, 49, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {"BorShade", 104, "", 4, 143, 93, 19, kRecessedGroup},
};

// With base units of 8 by 16, a horizontal unit is 8/4 and a vertical one 16/8 pixels, so 151 by
// 168 units make 302 by 336 pixels. The dividing line from -1 with height 170 ends at 169, past
// both edges.
constexpr DialogTemplate kSampleList{
    kSampleListDialog, "bordlg", "Sample List", 8, "helv", 99, 42, 151, 168, kPopup,
    kSampleListItems};

// Number 146 stands for both "%" and "Completed", so GetDlgItem reaches only the percent sign. The
// percentage and the direction text have numbers of their own, 145 and 398, for the code to
// change.
constexpr DialogItemTemplate kProgressItems[] = {
    {"BorBtn", 414, "Button", 7, 7, 41, 71, BBS_BITMAP},
    {"BorShade", 1415, "", 4, 4, 52, 113, BSS_GROUP},
    {"static", 145, "100.0", 17, 96, 18, 9, SS_RIGHT | WS_GROUP},
    {"static", 146, "%", 36, 96, 6, 8, SS_LEFT | WS_GROUP},
    {"BorShade", 149, "", 4, 119, 52, 24, BSS_GROUP},
    {"static", 398, "", 7, 123, 46, 16, SS_CENTER | WS_GROUP},
    {"static", 146, "Completed", 12, 104, 37, 8, SS_LEFT | WS_GROUP},
    {"BorBtn", 2, "&Cancel", 12, 154, 36, 24, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BorShade", 147, "", -2, 147, 65, 2, BSS_HDIP},
};

constexpr DialogTemplate kProgress{
    kProgressDialog, "bordlg", "Progress", 8, "helv", 114, 25, 61, 184, kPopup | WS_VISIBLE,
    kProgressItems};

// A cursor from XPM text: black and white pixels are drawn, "None" shows the screen. The
// hot spot is the top-left corner.
CursorImage CursorFromXpm(std::span<const char* const> xpm) {
  CursorImage image;
  image.hotSpotX = 0;
  image.hotSpotY = 0;
  std::optional<XpmImage> parsed = ParseXpm(xpm);
  if (!parsed || parsed->pixels.width != CursorImage::kSize || parsed->pixels.height != CursorImage::kSize) {
    // A picture that cannot be parsed or has the wrong size becomes a cursor of screen pixels
    // only, which is invisible; no error reaches the caller.
    image.andMask.fill(0xFF);
    return image;
  }
  for (int y = 0; y < CursorImage::kSize; ++y) {
    for (int x = 0; x < CursorImage::kSize; ++x) {
      std::size_t byte = std::size_t(y) * CursorImage::kBytesPerRow + x / 8;
      // The leftmost pixel is the highest bit of its byte: x 10 falls in the row's second byte
      // with bit 0x80 >> 2, which is 0x20.
      std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      // A set AND bit keeps the screen; with it clear, the XOR bit picks white or black. Any
      // opaque colour other than pure black therefore turns white. Bits are only ever set here, so
      // both masks have to start at zero.
      if (parsed->transparent[std::size_t(y) * CursorImage::kSize + x]) {
        image.andMask[byte] |= bit;
      } else if (parsed->pixels.At(x, y) != RGB(0, 0, 0)) {
        image.xorMask[byte] |= bit;
      }
    }
  }
  return image;
}

}  // namespace

void RegisterDriverResources(HINSTANCE module) {
  RegisterDialogTemplate(module, kSampleList);
  RegisterDialogTemplate(module, kProgress);
  RegisterBitmapResource(module, kLedDarkBitmap, {led_dark_xpm, std::size(led_dark_xpm)});
  RegisterBitmapResource(module, kLedLitBitmap, {led_lit_xpm, std::size(led_lit_xpm)});
  // The XPM text is turned into masks here, at registration, whereas the two bitmaps are passed on
  // as text.
  RegisterCursor(module, kTimeCursorName, CursorFromXpm({timecurs_xpm, std::size(timecurs_xpm)}));
}

}  // namespace resources
