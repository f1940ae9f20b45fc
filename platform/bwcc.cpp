/*
 * Draws and runs the custom dialog controls through window procedures that take a fresh WindowInfo
 * for a message and paint from it. UseBWCCDialogs registers those procedures and routes dialog
 * creation here, so it has to run before a template names one of the classes. Bitmap buttons share
 * one map from window to bitmap: WM_CREATE fills it, WM_PAINT and BitmapButtonBitmap read it, and
 * WM_DESTROY frees the bitmap and drops the entry.
 */
#include "platform/bwcc.h"

#include <map>
#include <string>

#include "platform/gdi.h"
#include "platform/owl.h"
#include "platform/resources.h"

namespace platform {

namespace {

// The map is allocated once and never deleted, so a window destroyed late in process exit can
// still look itself up.
std::map<HWND, HBITMAP>& ButtonBitmaps() {
  static auto* bitmaps = new std::map<HWND, HBITMAP>;
  return *bitmaps;
}

// The client rectangle is the fallback; when the window can be described, its full size is used
// instead, moved to the origin because painting uses window-relative coordinates.
RECT Bounds(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (std::optional<WindowInfo> info = DescribeWindow(hwnd)) {
    r = RECT{0, 0, static_cast<std::int16_t>(info->rect.Width()), static_cast<std::int16_t>(info->rect.Height())};
  }
  return r;
}

void PaintBitmapButton(HWND hwnd, HBITMAP bitmap) {
  HDC dc = GetDC(hwnd);
  RECT r = Bounds(hwnd);
  FillRect(dc, r, kFaceColour);
  HDC memory = CreateCompatibleDC(dc);
  // The previous object is kept so it can be selected back before DeleteDC. The bitmap belongs to
  // the map and must outlive this temporary context.
  HGDIOBJ old = SelectObject(memory, bitmap);
  int w = 0, h = 0;
  GetBitmapSize(bitmap, &w, &h);
  BitBlt(dc, kBitmapButtonMargin, kBitmapButtonMargin, w, h, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(hwnd, dc);
}

// A raised button with a two-pixel bevel; the default button has a black outline.
void PaintBorButton(const WindowInfo& w) {
  HDC dc = GetDC(w.hwnd);
  RECT r{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, r, kFaceColour);
  // The button type sits in the low four style bits; the mask keeps flags such as BBS_BITMAP out
  // of the comparison.
  bool isDefault = (w.style & 0xF) == BS_DEFPUSHBUTTON;
  DrawEdge(dc, r, isDefault ? kDarkColour : kShadowColour, kDarkColour);
  // Ring k lies k pixels inside the outline: a 60 by 20 button gets rings (1,1)-(59,19) and
  // (2,2)-(58,18). The colours change while it is pushed, so the bevel looks sunken.
  for (int k = 1; k <= 2; ++k) {
    RECT in{static_cast<std::int16_t>(r.left + k), static_cast<std::int16_t>(r.top + k),
            static_cast<std::int16_t>(r.right - k), static_cast<std::int16_t>(r.bottom - k)};
    if (w.pushed) DrawEdge(dc, in, kShadowColour, kFaceColour);
    else DrawEdge(dc, in, kHighlightColour, kShadowColour);
  }
  // The caption moves one pixel right and down while pushed. The focus rectangle is measured from
  // textX and textY, so it moves along.
  int shift = w.pushed ? 1 : 0;
  COLORREF text = w.enabled ? kDarkColour : kGrayTextColour;
  int textX = (r.Width() - TextWidth(w.text, true)) / 2 + shift;
  int textY = (r.Height() - kFontCellHeight) / 2 + 1 + shift;
  TextOut(dc, textX, textY, w.text, text, true);
  if (w.focused) DrawFocusRect(dc, RECT{static_cast<std::int16_t>(textX - 2), static_cast<std::int16_t>(textY - 1),
                                       static_cast<std::int16_t>(textX + TextWidth(w.text, true) + 2),
                                       static_cast<std::int16_t>(textY + kFontCellHeight)});
  ReleaseDC(w.hwnd, dc);
}

// A diamond that is filled when the button is on.
void PaintBorRadio(const WindowInfo& w) {
  HDC dc = GetDC(w.hwnd);
  RECT r{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, r, kFaceColour);
  int cy = r.Height() / 2, cx = 5;
  // The diamond's sides start at x 1 and 9 on the middle row and meet at x 5, four rows above and
  // below. At d = 0 both halves hit the same two pixels, and the lower colour, drawn last, stays.
  for (int d = 0; d <= 4; ++d) {
    COLORREF upper = kShadowColour, lower = kHighlightColour;
    SetPixel(dc, cx - 4 + d, cy - d, upper);
    SetPixel(dc, cx + 4 - d, cy - d, upper);
    SetPixel(dc, cx - 4 + d, cy + d, lower);
    SetPixel(dc, cx + 4 - d, cy + d, lower);
  }
  if (w.checked) {
    COLORREF fill = w.enabled ? kDarkColour : kGrayTextColour;
    // The fill narrows from x 3-7 on the middle row to 4-6 and then 5. The second loop starts at 1
    // because the middle row is already drawn.
    for (int d = 0; d <= 2; ++d) DrawLine(dc, cx - 2 + d, cy - d, cx + 2 - d, cy - d, fill);
    for (int d = 1; d <= 2; ++d) DrawLine(dc, cx - 2 + d, cy + d, cx + 2 - d, cy + d, fill);
  }
  TextOut(dc, 13, (r.Height() - kFontCellHeight) / 2 + 1, w.text, w.enabled ? kDarkColour : kGrayTextColour, true);
  if (w.focused) DrawFocusRect(dc, RECT{11, static_cast<std::int16_t>((r.Height() - kFontCellHeight) / 2),
                                       static_cast<std::int16_t>(15 + TextWidth(w.text, true)),
                                       static_cast<std::int16_t>((r.Height() + kFontCellHeight) / 2 + 1)});
  ReleaseDC(w.hwnd, dc);
}

// Shades draw only their lines, so what lies inside a frame stays visible.
void PaintShade(const WindowInfo& w) {
  HDC dc = GetDC(w.hwnd);
  int width = w.rect.Width(), height = w.rect.Height();
  switch (w.style & 0xF) {
    case BSS_HDIP:
      DrawLine(dc, 0, 0, width - 1, 0, kShadowColour);
      // A dip one pixel high has no room for the highlight line, so just the shadow is drawn; the
      // vertical case tests the width likewise.
      if (height > 1) DrawLine(dc, 0, 1, width - 1, 1, kHighlightColour);
      break;
    case BSS_VDIP:
      DrawLine(dc, 0, 0, 0, height - 1, kShadowColour);
      if (width > 1) DrawLine(dc, 1, 0, 1, height - 1, kHighlightColour);
      break;
    // BSS_GROUP lands here, as does a kind with no case of its own.
    default:
      DrawEdge(dc, RECT{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)},
               kShadowColour, kHighlightColour);
      break;
  }
  ReleaseDC(w.hwnd, dc);
}

LRESULT BorBtnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::optional<WindowInfo> info = DescribeWindow(hwnd);
  if (!info) return 0;
  bool bitmapOnly = (info->style & BBS_BITMAP) != 0;
  switch (message) {
    case WM_CREATE:
      if (bitmapOnly) {
        // Control 5 shows bitmap resource 1005. If loading fails, no entry is made: the control
        // keeps its template size and paints nothing.
        std::string name = IntegerResourceName(info->controlId + kBitmapResourceOffset);
        HBITMAP bitmap = LoadBitmap(GetWindowInstance(hwnd), name);
        if (bitmap != 0) {
          ButtonBitmaps()[hwnd] = bitmap;
          int w = 0, h = 0;
          GetBitmapSize(bitmap, &w, &h);
          // The size is the bitmap plus a margin on both sides, so a 32 by 16 picture makes a 34
          // by 18 control. The position is kept.
          MoveWindow(hwnd, info->rect.left, info->rect.top, w + 2 * kBitmapButtonMargin,
                     h + 2 * kBitmapButtonMargin, false);
        }
      }
      return 0;
    case WM_DESTROY: {
      auto it = ButtonBitmaps().find(hwnd);
      if (it != ButtonBitmaps().end()) {
        // The map owns the bitmap. Erasing the entry as well keeps a later window with the same
        // handle value from finding a deleted bitmap.
        DeleteObject(it->second);
        ButtonBitmaps().erase(it);
      }
      return 0;
    }
    case WM_PAINT:
      if (bitmapOnly) {
        auto it = ButtonBitmaps().find(hwnd);
        if (it != ButtonBitmaps().end()) PaintBitmapButton(hwnd, it->second);
      } else {
        PaintBorButton(*info);
      }
      return 0;
    default:
      return DefButtonProc(hwnd, message, wParam, lParam);
  }
}

// Only painting differs from a standard button; DefButtonProc gets the other messages.
LRESULT BorRadioProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    if (std::optional<WindowInfo> info = DescribeWindow(hwnd)) PaintBorRadio(*info);
    return 0;
  }
  return DefButtonProc(hwnd, message, wParam, lParam);
}

LRESULT BorShadeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    if (std::optional<WindowInfo> info = DescribeWindow(hwnd)) PaintShade(*info);
    return 0;
  }
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) return 0;
  if (message == WM_NCHITTEST) return HTTRANSPARENT;  // a frame lets presses through to what it holds
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The dialog routines: make sure the classes exist, then the window manager's own.
HWND BWCCCreateDialog(HINSTANCE module, std::string_view templateName, HWND owner, DialogProc proc) {
  // Repeating the call is cheap, since the classes are registered once.
  UseBWCCDialogs();
  return CreateDialogWindow(module, templateName, owner, std::move(proc));
}

}  // namespace

void UseBWCCDialogs() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    RegisterClass("bordlg", DefDlgProc);
    RegisterClass("BorBtn", BorBtnProc);
    RegisterClass("BorRadio", BorRadioProc);
    RegisterClass("BorShade", BorShadeProc);
  }
  // Unlike the registration, this runs on every call, so calling again reinstates these routines
  // if others were set in between.
  SetDialogRoutines(DialogRoutines{BWCCCreateDialog, RunModalDialog});
}

std::uint16_t BitmapButtonBitmap(HWND button) {
  auto it = ButtonBitmaps().find(button);
  return it == ButtonBitmaps().end() ? 0 : it->second;
}

}  // namespace platform
