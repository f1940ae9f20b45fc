// The painting of the built-in controls: each paints its own rectangle of its top-level
// window's framebuffer from its current state.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/window_table.h"

namespace platform::window_table {

namespace {

// Splits a text into lines that fit `width` pixels, breaking at spaces.
std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  // The bound includes text.size() so that an empty text, or one that ends in a space, still takes
  // a pass with an empty word; substr accepts that position but throws for one beyond it.
  while (i <= text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(i, end - i));
    // Each space ends a word, so two spaces in a row give an empty word and both survive within a
    // line, while leading spaces vanish because `line` is still empty.
    std::string candidate = line.empty() ? word : line + " " + word;
    // A word is never split: one wider than `width` gets a line to itself and runs over.
    if (!line.empty() && TextWidth(candidate, true) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    i = end + 1;
  }
  // An empty text yields one empty line, so the result always has at least one element.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Shared by the list's scroll bar and the combo box's arrow button.
constexpr int kScrollBarWidth = kListScrollBarWidth;

bool HasFocus(const Window& w) { return M().focus == w.hwnd; }

}  // namespace

// One text row with two pixels above and below; PaintComboBox relies on this when it draws the
// entry at y = 2.
int ClosedComboHeight() { return kFontCellHeight + 4; }

void PaintStatic(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT all{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, all, kFaceColour);
  COLORREF colour = w.enabled ? kDarkColour : kGrayTextColour;
  int y = 0;
  for (const std::string& line : WrapText(w.text, w.rect.Width())) {
    int width = TextWidth(line, true);
    int x = 0;
    DWORD align = w.style & 0x3;
    // A word too wide to wrap makes x negative: 50 pixels of text in a 40-pixel control start at
    // -5 when centred and at -10 when right-aligned. Other alignment values stay at the left edge.
    if (align == SS_CENTER) x = (w.rect.Width() - width) / 2;
    if (align == SS_RIGHT) x = w.rect.Width() - width;
    TextOut(dc, x, y, line, colour, true);
    y += kFontCellHeight;
  }
  ReleaseDC(w.hwnd, dc);
}

void PaintButton(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT all{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  COLORREF text = w.enabled ? kDarkColour : kGrayTextColour;
  // The low four bits of the style hold the button's kind; any kind but BS_AUTORADIOBUTTON is
  // painted as a push button.
  if ((w.style & 0xF) == BS_AUTORADIOBUTTON) {
    FillRect(dc, all, kFaceColour);
    // The box is 10 pixels square and centred vertically. In a control 16 high, top is 3, the box
    // spans 3 to 13 and the mark 6 to 10, three pixels in from each side.
    int top = (w.rect.Height() - 10) / 2;
    RECT box{1, static_cast<std::int16_t>(top), 11, static_cast<std::int16_t>(top + 10)};
    FillRect(dc, box, w.enabled ? kWindowColour : kFaceColour);
    DrawEdge(dc, box, kShadowColour, kHighlightColour);
    if (w.checked) FillRect(dc, RECT{4, static_cast<std::int16_t>(top + 3), 8, static_cast<std::int16_t>(top + 7)}, text);
    TextOut(dc, 14, (w.rect.Height() - kFontCellHeight) / 2 + 1, w.text, text, true);
  } else {
    FillRect(dc, all, kFaceColour);
    DrawEdge(dc, all, kDarkColour, kDarkColour);
    RECT inner{1, 1, static_cast<std::int16_t>(all.right - 1), static_cast<std::int16_t>(all.bottom - 1)};
    if (w.pushed) DrawEdge(dc, inner, kShadowColour, kFaceColour);
    else DrawEdge(dc, inner, kHighlightColour, kShadowColour);
    // The label moves one pixel right and down together with the reversed inner edge, which makes
    // the button look pressed.
    int shift = w.pushed ? 1 : 0;
    TextOut(dc, (w.rect.Width() - TextWidth(w.text, true)) / 2 + shift,
            (w.rect.Height() - kFontCellHeight) / 2 + 1 + shift, w.text, text, true);
  }
  // Drawn last, since the fills above would cover it.
  if (HasFocus(w)) {
    DrawFocusRect(dc, RECT{3, 3, static_cast<std::int16_t>(w.rect.Width() - 3),
                            static_cast<std::int16_t>(w.rect.Height() - 3)});
  }
  ReleaseDC(w.hwnd, dc);
}

// Counts whole rows between the top and bottom borders. The minimum of 1 holds even for a control
// shorter than one row, and ListScrollThumb depends on it.
int VisibleRows(const Window& w) { return std::max(1, (w.rect.Height() - 2) / kFontCellHeight); }

RECT ListScrollThumb(const Window& w) {
  int textRight = w.rect.Width() - 1 - kScrollBarWidth;
  RECT bar{static_cast<std::int16_t>(textRight), 1, static_cast<std::int16_t>(w.rect.Width() - 1),
           static_cast<std::int16_t>(w.rect.Height() - 1)};
  int count = static_cast<int>(w.items.size());
  int rows = VisibleRows(w);
  // With nothing to scroll the thumb fills the track. As rows is at least 1, an empty list also
  // returns here, before the division by count.
  if (count <= rows) return RECT{static_cast<std::int16_t>(bar.left + 1), bar.top, bar.right, bar.bottom};
  int track = bar.Height();
  // The thumb's share of the track is the visible share of the items, but at least 6 pixels. With
  // a track of 98, 6 rows and 20 items it is 98 * 6 / 20 = 29 pixels long.
  int thumb = std::max(6, track * rows / count);
  // topIndex runs from 0 to count - rows, which maps onto the free part of the track. In the same
  // example topIndex 14 gives 1 + 69 * 14 / 14 = 70, so the thumb ends at 99, exactly the bar's
  // bottom.
  int top = bar.top + (track - thumb) * w.topIndex / std::max(1, count - rows);
  return RECT{static_cast<std::int16_t>(bar.left + 1), static_cast<std::int16_t>(top), bar.right,
              static_cast<std::int16_t>(top + thumb)};
}

void PaintListBox(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT all{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, all, w.enabled ? kWindowColour : kFaceColour);
  DrawEdge(dc, all, kDarkColour, kDarkColour);
  // Must agree with textRight in ListScrollThumb, or the thumb would not line up with the bar
  // painted below.
  int textRight = w.rect.Width() - 1 - ((w.style & WS_VSCROLL) ? kScrollBarWidth : 0);
  int rows = VisibleRows(w);
  for (int r = 0; r < rows; ++r) {
    int i = w.topIndex + r;
    if (i >= static_cast<int>(w.items.size())) break;
    int y = 1 + r * kFontCellHeight;
    COLORREF colour = w.enabled ? kDarkColour : kGrayTextColour;
    if (i == w.selection) {
      FillRect(dc, RECT{1, static_cast<std::int16_t>(y), static_cast<std::int16_t>(textRight),
                        static_cast<std::int16_t>(y + kFontCellHeight)}, kSelectionColour);
      // Replaces the grey of a disabled list too, so the selected row has the same colours either
      // way.
      colour = kHighlightColour;
    }
    TextOut(dc, 3, y, w.items[i], colour);
    if (i == w.selection && HasFocus(w)) {
      DrawFocusRect(dc, RECT{1, static_cast<std::int16_t>(y), static_cast<std::int16_t>(textRight),
                              static_cast<std::int16_t>(y + kFontCellHeight)});
    }
  }
  // The bar is painted after the rows so that it covers the part of a long item that ran into it.
  if (w.style & WS_VSCROLL) {
    RECT bar{static_cast<std::int16_t>(textRight), 1, static_cast<std::int16_t>(w.rect.Width() - 1),
             static_cast<std::int16_t>(w.rect.Height() - 1)};
    FillRect(dc, bar, kFaceColour);
    DrawLine(dc, bar.left, bar.top, bar.left, bar.bottom - 1, kDarkColour);
    // If every item fits, the bar stays empty, although ListScrollThumb would return a full-length
    // thumb.
    if (static_cast<int>(w.items.size()) > rows) DrawEdge(dc, ListScrollThumb(w), kHighlightColour, kShadowColour);
  }
  ReleaseDC(w.hwnd, dc);
}

void PaintComboBox(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  // Only the closed box: the rest of the rectangle is where the list would drop down, and
  // what lies under it (the frame around the box) stays as it is.
  RECT box{0, 0, static_cast<std::int16_t>(w.rect.Width()),
           static_cast<std::int16_t>(std::min(w.rect.Height(), ClosedComboHeight()))};
  FillRect(dc, box, w.enabled ? kWindowColour : kFaceColour);
  DrawEdge(dc, box, kDarkColour, kDarkColour);
  // With no valid selection the box stays blank, even when it has the focus.
  if (w.selection >= 0 && w.selection < static_cast<int>(w.items.size())) {
    COLORREF colour = w.enabled ? kDarkColour : kGrayTextColour;
    if (HasFocus(w)) {
      // The focused box shows its entry selected.
      FillRect(dc, RECT{2, 2, static_cast<std::int16_t>(box.right - kScrollBarWidth - 1),
                        static_cast<std::int16_t>(box.bottom - 2)}, kSelectionColour);
      colour = kHighlightColour;
    }
    TextOut(dc, 3, 2, w.items[w.selection], colour);
  }
  RECT arrow{static_cast<std::int16_t>(box.right - kScrollBarWidth), 1,
             static_cast<std::int16_t>(box.right - 1), static_cast<std::int16_t>(box.bottom - 1)};
  FillRect(dc, arrow, kFaceColour);
  DrawEdge(dc, arrow, kHighlightColour, kShadowColour);
  int cx = arrow.left + arrow.Width() / 2;
  int cy = arrow.top + arrow.Height() / 2 - 1;
  // Three shrinking lines form a downward triangle: cx - 2 to cx + 2, cx - 1 to cx + 1, then cx
  // alone. cy starts one pixel above the middle so that the second line falls on it.
  for (int k = 0; k < 3; ++k) DrawLine(dc, cx - 2 + k, cy + k, cx + 2 - k, cy + k,
                                       w.enabled ? kDarkColour : kGrayTextColour);
  ReleaseDC(w.hwnd, dc);
}

}  // namespace platform::window_table

namespace platform {

int ListBoxVisibleRows(HWND listBox) {
  const window_table::Window* w = window_table::Find(listBox);
  // A real list box reports at least 1, so 0 means that the handle is unknown or belongs to
  // another class.
  return w != nullptr && w->className == "listbox" ? window_table::VisibleRows(*w) : 0;
}

RECT ListBoxScrollThumb(HWND listBox) {
  const window_table::Window* w = window_table::Find(listBox);
  // The item test is the one PaintListBox uses before drawing a thumb; when all items fit, the
  // caller gets an empty rectangle instead of the full track. Otherwise the result is relative to
  // the list box's own corner.
  if (w == nullptr || w->className != "listbox" || static_cast<int>(w->items.size()) <= window_table::VisibleRows(*w)) return {};
  return window_table::ListScrollThumb(*w);
}

int ComboBoxClosedHeight() { return window_table::ClosedComboHeight(); }

}  // namespace platform
