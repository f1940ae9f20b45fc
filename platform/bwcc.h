// The custom-control library that gives the driver's dialogs their look: the dialog class
// "bordlg" (a grey dialog), the push button "BorBtn" (also a bitmap-only picture), the radio
// button "BorRadio" (a diamond) and the shade "BorShade" (recessed frames and dips).
#pragma once

#include "platform/user.h"

namespace platform {

// "BorBtn": show only the bitmap numbered control number + 1000 from the dialog's module,
// inside a one-pixel margin; the control takes the bitmap's size.
inline constexpr DWORD BBS_BITMAP = 0x8000;
// "BorShade": the kind in the low four bits.
inline constexpr DWORD BSS_GROUP = 0x1;  // recessed group frame
inline constexpr DWORD BSS_HDIP = 0x2;   // horizontal dip
inline constexpr DWORD BSS_VDIP = 0x3;   // vertical dip
inline constexpr int kBitmapButtonMargin = 1;
inline constexpr int kBitmapResourceOffset = 1000;

// Registers the classes (once) and puts this library's routines in charge of the object
// layer's dialogs (owl.h). Dialog templates of the class "bordlg" can be made only after it.
void UseBWCCDialogs();

// The bitmap a "BorBtn" with BBS_BITMAP shows, 0 for others.
std::uint16_t BitmapButtonBitmap(HWND button);
}  // namespace platform
