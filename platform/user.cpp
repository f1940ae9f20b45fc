/*
 * Keeps a small window system in memory, with the calls and messages of 16-bit Windows. Handles
 * lead to Window records held by one Manager; SendMessage runs a window's procedure at once, while
 * PostMessage puts a message in a queue that PeekMessage reads. The built-in classes keep their
 * state in the record and paint on WM_PAINT, and an optional Frontend is told when a visible
 * top-level window appears, changes or goes. Any procedure may destroy windows, so code that sends
 * a message looks the handle up again before it uses the record further. Dialogs are built from
 * registered templates, then run by the frontend's loop or, without one, ended with Cancel.
 */
#include "platform/user.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi.h"
#include "platform/memory.h"

namespace platform {

namespace {

// Used for class, template and registered message names, which makes their lookups ignore case.
// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The state of one window of any kind; fields of the other kinds just keep their defaults. A
// record lives from CreateWindow until DestroyWindow erases it from the Manager's map.
struct Window {
  HWND hwnd = 0;
  std::string className;  // lower case
  WindowProc proc;
  std::string text;
  DWORD style = 0;
  // For a top-level window this is in screen coordinates and includes the frame; for a child it is
  // relative to the parent's client area.
  RECT rect;
  HWND parent = 0;  // the parent of a child, the owner of a top-level window
  int controlId = -1;
  bool enabled = true;
  // A top-level window starts hidden whatever its style says, and PresentWindow sets this.
  bool visible = false;
  // In order of creation, which decides painting order, radio groups and which control GetDlgItem
  // finds first.
  std::vector<HWND> children;
  // Stored for the caller and never deleted here.
  void* object = nullptr;
  HINSTANCE module = 0;
  int updateCount = 0;
  // List box and combo box.
  std::vector<std::string> items;
  // -1 means that nothing is selected; otherwise an index into items that inserting and deleting
  // keep on the same item.
  int selection = -1;
  // The first item shown, counted from 0.
  int topIndex = 0;
  // Buttons.
  int checked = 0;
  // Set by a press and needed by the release: a button without it does not click.
  bool pushed = false;
  // Top-level windows.
  std::unique_ptr<Framebuffer> framebuffer;
  // Dialogs.
  bool isDialog = false;
  // Empty until all controls of the dialog exist, so the procedure sees none of the creation
  // messages.
  DialogProc dialogProc;
  // Set by EndDialog. The window itself stays until it is destroyed.
  bool ended = false;
  bool modal = false;
  int endCode = 0;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// All state shared by the functions below, apart from the message queue.
struct Manager {
  std::map<std::string, WindowProc> classes;
  // Owns the records. A Window pointer taken from here stays good while other windows come and go,
  // but not past its own DestroyWindow.
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;
  HWND nextHandle = 0x0100;
  std::map<std::string, UINT> registeredMessages;
  // Keyed by module and lower-case name. The templates are not owned and must outlive their
  // registration.
  std::map<std::pair<HINSTANCE, std::string>, const DialogTemplate*> templates;
  int baseUnitX = 8;
  int baseUnitY = 16;
  int screenWidth = 640;
  int screenHeight = 480;
  Frontend* frontend = nullptr;
  // True while PumpInput runs, so that a PeekMessage made from inside it does not call it again.
  bool pumping = false;
  // A counter raised by one for each posted message, not a clock.
  DWORD messageTime = 0;
  HINSTANCE creatingModule = 0;  // the template's module while a dialog is being made
};

// Made on first use and never deleted, so it remains usable while other static objects are being
// destroyed at exit.
Manager& M() {
  static Manager* manager = new Manager;
  return *manager;
}

// The queue has a lock of its own, so a post from another thread cannot tear it; the
// windows themselves are used on the host's thread only.
std::mutex& QueueLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::deque<MSG>& Queue() {
  static std::deque<MSG>* queue = new std::deque<MSG>;
  return *queue;
}

// Returns null for handle 0 and for a destroyed window, so callers can pass on a handle without
// checking it first.
Window* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto it = M().windows.find(hwnd);
  return it == M().windows.end() ? nullptr : it->second.get();
}

HWND TopLevelOf(HWND hwnd) {
  // Only child links are followed. The parent of a popup is its owner, so the walk stops at the
  // popup itself.
  Window* w = Find(hwnd);
  while (w != nullptr && w->IsChild()) w = Find(w->parent);
  return w == nullptr ? 0 : w->hwnd;
}

// Any one bit of either style is enough for a frame, while a caption is counted only when all bits
// of WS_CAPTION are set.
bool HasFrame(DWORD style) { return (style & (WS_CAPTION | DS_MODALFRAME)) != 0; }

// The result starts at 0,0. A framed top-level window of 100 by 80 with a caption gives 100 - 2 *
// kFrameWidth by 80 - 2 * kFrameWidth - kCaptionHeight, and never less than zero. A child has no
// frame and keeps its full size.
RECT ClientAreaOf(const Window& w) {
  RECT r{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  if (!w.IsChild() && HasFrame(w.style)) {
    int caption = (w.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    r.right = static_cast<std::int16_t>(std::max(0, w.rect.Width() - 2 * kFrameWidth));
    r.bottom = static_cast<std::int16_t>(std::max(0, w.rect.Height() - 2 * kFrameWidth - caption));
  }
  return r;
}

HWND NewHandle() {
  Manager& m = M();
  for (;;) {
    // Handles go up in steps of two from 0x0100 and start again there after wrapping. Those still
    // in use are skipped, but the handle of a destroyed window can come back later.
    HWND h = m.nextHandle;
    m.nextHandle = static_cast<HWND>(m.nextHandle + 2);
    if (m.nextHandle < 0x0100) m.nextHandle = 0x0100;
    if (h != 0 && m.windows.find(h) == m.windows.end()) return h;
  }
}

// Repaints one window (a control paints its own rectangle; a top-level window itself and
// all its children) and tells the frontend when its top-level window is visible.
void Repaint(HWND hwnd) {
  if (Find(hwnd) == nullptr) return;
  // The paint procedure may destroy the window. TopLevelOf then returns 0 and FramebufferChanged
  // does nothing.
  SendMessage(hwnd, WM_PAINT, 0, 0);
  FramebufferChanged(TopLevelOf(hwnd));
}

// Reads a caller's string from a message parameter. A bad far pointer gives no value instead of an
// exception, so a message procedure can answer with its own error code.
std::optional<std::string> TextAt(LPARAM lParam) {
  try {
    return ReadCString(FarPtr::FromSegPtr(lParam), 0, 0xFFFF);
  } catch (const BadPointer&) {
    return std::nullopt;
  }
}

// Copies text into a far buffer of `size` bytes; the length copied, or -1 for a bad buffer.
LRESULT CopyTextTo(std::string_view text, LPARAM lParam, std::size_t size) {
  // Besides having no room even for a terminator, a size of 0 would make size - 1 below wrap to a
  // huge number.
  if (size == 0) return 0;
  try {
    WriteCString(FarPtr::FromSegPtr(lParam), 0, text, size);
  } catch (const BadPointer&) {
    return -1;
  }
  // The terminator is not counted: five characters into a buffer of 3 give 2.
  return static_cast<LRESULT>(std::min(text.size(), size - 1));
}

// Message parameters are unsigned, yet list messages use -1 for "none" or "at the end": 0xFFFF
// becomes -1.
std::int16_t Signed(WPARAM w) { return static_cast<std::int16_t>(w); }

// ---- Painting of the built-in controls ---------------------------------------------------

// Splits a text into lines that fit `width` pixels, breaking at spaces.
std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  // The end itself is included so that the last word is taken; i then becomes size + 1 and the
  // loop stops. An empty text makes one pass with an empty word.
  while (i <= text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(i, end - i));
    std::string candidate = line.empty() ? word : line + " " + word;
    // An empty line takes its word whatever its width, so a word too long for the control stands
    // whole on a line of its own and no blank line comes before it.
    if (!line.empty() && TextWidth(candidate, true) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
    i = end + 1;
  }
  // Gives at least one line, even for an empty text.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

void PaintStatic(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT all{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, all, kFaceColour);
  COLORREF colour = w.enabled ? kDarkColour : kGrayTextColour;
  int y = 0;
  for (const std::string& line : WrapText(w.text, w.rect.Width())) {
    int width = TextWidth(line, true);
    int x = 0;
    // The two lowest style bits hold the alignment; with neither value below matched, the text
    // starts at the left edge.
    DWORD align = w.style & 0x3;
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
  // The four lowest style bits hold the button type. Every type but the automatic radio button is
  // drawn as a push button.
  if ((w.style & 0xF) == BS_AUTORADIOBUTTON) {
    FillRect(dc, all, kFaceColour);
    // Centres the 10-pixel box: in a control 40 high it runs from 15 to 25, and the 4-pixel mark
    // from 18 to 22.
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
    // Swapping the light and dark edges makes the button look sunken, and the label moves one
    // pixel right and down with it.
    if (w.pushed) DrawEdge(dc, inner, kShadowColour, kFaceColour);
    else DrawEdge(dc, inner, kHighlightColour, kShadowColour);
    int shift = w.pushed ? 1 : 0;
    TextOut(dc, (w.rect.Width() - TextWidth(w.text, true)) / 2 + shift,
            (w.rect.Height() - kFontCellHeight) / 2 + 1 + shift, w.text, text, true);
  }
  ReleaseDC(w.hwnd, dc);
}

constexpr int kScrollBarWidth = 12;

// One pixel at the top and one at the bottom belong to the border. At least one row is reported,
// even in a very low box, so the scrolling sums below keep a positive row count.
int VisibleRows(const Window& w) { return std::max(1, (w.rect.Height() - 2) / kFontCellHeight); }

void PaintListBox(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT all{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  FillRect(dc, all, w.enabled ? kWindowColour : kFaceColour);
  DrawEdge(dc, all, kDarkColour, kDarkColour);
  // The right border takes one pixel and the scroll bar its width: a box 60 wide with WS_VSCROLL
  // has its text area end at 47.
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
      colour = kHighlightColour;
    }
    TextOut(dc, 3, y, w.items[i], colour);
  }
  if (w.style & WS_VSCROLL) {
    RECT bar{static_cast<std::int16_t>(textRight), 1, static_cast<std::int16_t>(w.rect.Width() - 1),
             static_cast<std::int16_t>(w.rect.Height() - 1)};
    FillRect(dc, bar, kFaceColour);
    DrawLine(dc, bar.left, bar.top, bar.left, bar.bottom - 1, kDarkColour);
    int count = static_cast<int>(w.items.size());
    // The thumb takes the share of the track that the visible rows have of all items. With a track
    // of 100, 5 rows and 20 items it is 25 high, and at the last topIndex, 15, it starts 75 down,
    // so it ends flush with the track.
    if (count > rows) {
      int track = bar.Height();
      int thumb = std::max(6, track * rows / count);
      int top = bar.top + (track - thumb) * w.topIndex / std::max(1, count - rows);
      RECT t{static_cast<std::int16_t>(bar.left + 1), static_cast<std::int16_t>(top),
             bar.right, static_cast<std::int16_t>(top + thumb)};
      DrawEdge(dc, t, kHighlightColour, kShadowColour);
    }
  }
  ReleaseDC(w.hwnd, dc);
}

// A drop-down list shows its closed box: one row and the arrow button.
int ClosedComboHeight() { return kFontCellHeight + 4; }

void PaintComboBox(const Window& w) {
  HDC dc = GetDC(w.hwnd);
  RECT box{0, 0, static_cast<std::int16_t>(w.rect.Width()),
           static_cast<std::int16_t>(std::min(w.rect.Height(), ClosedComboHeight()))};
  // The window may be taller than its closed box, so the part below is filled with the face colour
  // before the box is drawn.
  FillRect(dc, RECT{0, 0, box.right, static_cast<std::int16_t>(w.rect.Height())}, kFaceColour);
  FillRect(dc, box, w.enabled ? kWindowColour : kFaceColour);
  DrawEdge(dc, box, kDarkColour, kDarkColour);
  if (w.selection >= 0 && w.selection < static_cast<int>(w.items.size())) {
    TextOut(dc, 3, 2, w.items[w.selection], w.enabled ? kDarkColour : kGrayTextColour);
  }
  RECT arrow{static_cast<std::int16_t>(box.right - kScrollBarWidth), 1,
             static_cast<std::int16_t>(box.right - 1), static_cast<std::int16_t>(box.bottom - 1)};
  FillRect(dc, arrow, kFaceColour);
  DrawEdge(dc, arrow, kHighlightColour, kShadowColour);
  int cx = arrow.left + arrow.Width() / 2;
  int cy = arrow.top + arrow.Height() / 2 - 1;
  // Three rows, each one pixel shorter at both ends than the row above, make an arrow pointing
  // down.
  for (int k = 0; k < 3; ++k) DrawLine(dc, cx - 2 + k, cy + k, cx + 2 - k, cy + k,
                                       w.enabled ? kDarkColour : kGrayTextColour);
  ReleaseDC(w.hwnd, dc);
}

// ---- The built-in classes --------------------------------------------------------------

void ClickAutoRadio(HWND hwnd) {
  Window* w = Find(hwnd);
  Window* parent = w == nullptr ? nullptr : Find(w->parent);
  if (parent == nullptr) return;
  // The group: from the nearest sibling at or before this one that starts a group, up to
  // the next sibling that starts one.
  const std::vector<HWND>& siblings = parent->children;
  // The handle is in this list because CreateWindow adds each child to its parent. DestroyWindow
  // takes it out before dropping the record, so Find on a sibling gives no null here.
  auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  auto first = self;
  while (first != siblings.begin() && !(Find(*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    // The first button of the group has WS_GROUP itself and must not end the loop. With 10 and 12
    // starting groups, a click on 11 walks back to 10 and stops before 12.
    if (it != first && (Find(*it)->style & WS_GROUP)) break;
    Window* s = Find(*it);
    // Other controls may stand inside a group; they are stepped over and do not end it.
    if ((s->style & 0xF) == BS_AUTORADIOBUTTON) {
      int want = *it == hwnd ? 1 : 0;
      if (s->checked != want) {
        s->checked = want;
        Repaint(*it);
      }
    }
  }
}

// Answers the list messages for both kinds of box. The two message sets are first mapped to one
// operation, so the work itself is written once; a message that is not in the set goes on to
// DefWindowProc.
LRESULT ListMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
  HWND hwnd = w.hwnd;
  bool sorted = combo ? (w.style & CBS_SORT) != 0 : (w.style & LBS_SORT) != 0;
  // Scrolls just far enough to show the selection, then keeps the top in range. With 3 rows, top 0
  // and selection 5 the top becomes 3, so rows 3 to 5 show; after a deletion the clamp can pull
  // the top back up.
  auto keepVisible = [&w] {
    int rows = VisibleRows(w);
    if (w.selection >= 0) {
      if (w.selection < w.topIndex) w.topIndex = w.selection;
      if (w.selection >= w.topIndex + rows) w.topIndex = w.selection - rows + 1;
    }
    int maxTop = std::max(0, static_cast<int>(w.items.size()) - rows);
    w.topIndex = std::clamp(w.topIndex, 0, maxTop);
  };
  enum Op { kAdd, kInsert, kDelete, kReset, kSetSel, kGetSel, kGetText, kGetTextLen, kCount, kTop, kNone };
  Op op = kNone;
  if (combo) {
    switch (message) {
      case CB_ADDSTRING: op = kAdd; break;
      case CB_INSERTSTRING: op = kInsert; break;
      case CB_DELETESTRING: op = kDelete; break;
      case CB_RESETCONTENT: op = kReset; break;
      case CB_SETCURSEL: op = kSetSel; break;
      case CB_GETCURSEL: op = kGetSel; break;
      case CB_GETLBTEXT: op = kGetText; break;
      case CB_GETLBTEXTLEN: op = kGetTextLen; break;
      case CB_GETCOUNT: op = kCount; break;
      default: break;
    }
  } else {
    switch (message) {
      case LB_ADDSTRING: op = kAdd; break;
      case LB_INSERTSTRING: op = kInsert; break;
      case LB_DELETESTRING: op = kDelete; break;
      case LB_RESETCONTENT: op = kReset; break;
      case LB_SETCURSEL: op = kSetSel; break;
      case LB_GETCURSEL: op = kGetSel; break;
      case LB_GETTEXT: op = kGetText; break;
      case LB_GETTEXTLEN: op = kGetTextLen; break;
      case LB_GETCOUNT: op = kCount; break;
      case LB_GETTOPINDEX: op = kTop; break;
      default: break;
    }
  }
  const LRESULT err = -1;
  // Taken before any change, so the cases below must remember that it is the old count.
  int count = static_cast<int>(w.items.size());
  switch (op) {
    case kAdd:
    case kInsert: {
      std::optional<std::string> text = TextAt(lParam);
      if (!text) return err;
      int at = count;
      // An insert ignores the sort style and uses the position given. A negative one appends, one
      // equal to count does so too, and a larger one is refused.
      if (op == kInsert && Signed(wParam) >= 0) {
        if (Signed(wParam) > count) return err;
        at = Signed(wParam);
      } else if (op == kAdd && sorted) {
        // Relies on the items being in this order already. An equal text goes after those present:
        // adding "B" to "a", "b", "c" gives index 2.
        at = static_cast<int>(std::upper_bound(w.items.begin(), w.items.end(), *text,
                                               [](const std::string& a, const std::string& b) {
                                                 return Lower(a) < Lower(b);
                                               }) - w.items.begin());
      }
      w.items.insert(w.items.begin() + at, *text);
      // Keeps the selection on the same item when something goes in before it. -1 stays -1, since
      // at is never negative.
      if (w.selection >= at) ++w.selection;
      keepVisible();
      Repaint(hwnd);
      return at;
    }
    case kDelete: {
      int at = Signed(wParam);
      if (at < 0 || at >= count) return err;
      w.items.erase(w.items.begin() + at);
      // Deleting the selected item leaves nothing selected; deleting an earlier one moves the
      // index down with its item.
      if (w.selection == at) w.selection = -1;
      else if (w.selection > at) --w.selection;
      keepVisible();
      Repaint(hwnd);
      // The number of items left, as count was read before the erase.
      return count - 1;
    }
    case kReset:
      w.items.clear();
      w.selection = -1;
      w.topIndex = 0;
      Repaint(hwnd);
      return 0;
    case kSetSel: {
      int at = Signed(wParam);
      bool valid = at >= 0 && at < count;
      // An invalid index clears the selection as well as returning the error, so -1 is the way to
      // deselect and also returns -1.
      w.selection = valid ? at : -1;
      keepVisible();
      Repaint(hwnd);
      return valid ? at : err;
    }
    case kGetSel: return w.selection >= 0 ? w.selection : err;
    case kGetText: {
      int at = Signed(wParam);
      if (at < 0 || at >= count) return err;
      // The message carries no buffer size, so the caller's buffer must hold the whole item and
      // its terminator; the text length messages tell how long it is.
      return CopyTextTo(w.items[at], lParam, w.items[at].size() + 1);
    }
    case kGetTextLen: {
      int at = Signed(wParam);
      if (at < 0 || at >= count) return err;
      return static_cast<LRESULT>(w.items[at].size());
    }
    case kCount: return count;
    case kTop: return w.topIndex;
    case kNone: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// ---- Default procedures of the built-in classes ------------------------------------------

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The last stop for every class. It handles text, the background of top-level windows and
  // closing, and answers 0 to whatever else arrives.
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      std::optional<std::string> text = TextAt(lParam);
      if (!text) return 0;
      w->text = *text;
      Repaint(hwnd);
      return 1;
    }
    // wParam is the buffer size with the terminator. A bad buffer reads as 0 characters copied,
    // not as -1.
    case WM_GETTEXT: return std::max<LRESULT>(0, CopyTextTo(w->text, lParam, wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_PAINT:
      // Only a top-level window clears its area and paints its children; a child that gets here
      // draws nothing.
      if (!w->IsChild() && w->framebuffer) {
        HDC dc = GetDC(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, client, w->isDialog ? kFaceColour : kWindowColour);
        ReleaseDC(hwnd, dc);
        // Works on a copy and looks each child up, because a child's paint procedure may create or
        // destroy windows.
        for (HWND child : std::vector<HWND>(w->children)) {
          Window* c = Find(child);
          if (c != nullptr && c->visible) SendMessage(child, WM_PAINT, 0, 0);
        }
      }
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
  }
}

LRESULT DefStaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w != nullptr && message == WM_PAINT) {
    PaintStatic(*w);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT DefButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  // The cases below use the record directly, so a handle that is gone must be turned away here.
  if (w == nullptr) return 0;
  switch (message) {
    case WM_PAINT: PaintButton(*w); return 0;
    case WM_LBUTTONDOWN:
      if (!w->enabled) return 0;
      w->pushed = true;
      Repaint(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      // Only a press that was accepted makes a click. This also covers a button that was disabled
      // when pressed.
      if (!w->pushed) return 0;
      w->pushed = false;
      Repaint(hwnd);
      // The group is updated before the parent hears of the click, so its WM_COMMAND handler
      // already reads the new checks.
      if ((w->style & 0xF) == BS_AUTORADIOBUTTON) ClickAutoRadio(hwnd);
      // The repaints above ran window procedures, so the record is looked up again.
      w = Find(hwnd);
      if (w == nullptr) return 0;
      HWND parent = w->parent;
      int id = w->controlId;
      // The parent gets the control id in wParam and the handle with BN_CLICKED in lParam. Its
      // handler may destroy the button, so nothing may touch the record after this call.
      SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(hwnd, BN_CLICKED));
      return 0;
    }
    case BM_GETCHECK: return w->checked;
    case BM_SETCHECK:
      // Setting a check sends no WM_COMMAND, and an unchanged value is not repainted.
      if (w->checked != wParam) {
        w->checked = wParam;
        Repaint(hwnd);
      }
      return 0;
    case BM_GETSTATE: return w->checked | (w->pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
      // This is the same flag that a press sets, so a release that follows counts as a click.
      w->pushed = wParam != 0;
      Repaint(hwnd);
      return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT DefListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (message == WM_PAINT) {
    PaintListBox(*w);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    if (!w->enabled) return 0;
    // The high word of lParam is the vertical position inside the box. The border pixel is taken
    // off before dividing, which matches where PaintListBox draws its rows.
    int row = (HIWORD(lParam) - 1) / kFontCellHeight;
    int at = w->topIndex + row;
    // A press below the last item keeps the selection as it is.
    if (at >= 0 && at < static_cast<int>(w->items.size())) {
      w->selection = at;
      Repaint(hwnd);
    }
    return 0;
  }
  return ListMessage(*w, message, wParam, lParam, false);
}

LRESULT DefComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (message == WM_PAINT) {
    PaintComboBox(*w);
    return 0;
  }
  return ListMessage(*w, message, wParam, lParam, true);
}

LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (w->dialogProc) {
    DialogProc proc = w->dialogProc;  // the procedure may destroy the window
    // The dialog's own procedure comes first, and a true result ends the handling; false lets the
    // defaults below run.
    if (proc(hwnd, message, wParam, lParam)) return 1;
    w = Find(hwnd);
    if (w == nullptr) return 0;
  }
  if (message == WM_CLOSE) {
    // Unlike an ordinary window, a dialog is not destroyed by WM_CLOSE. It gets the same command
    // as its Cancel button, and its procedure decides what follows.
    SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

namespace {
// Called by the functions that look at the classes, so no separate start-up call is needed.
void RegisterBuiltInClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  M().classes["static"] = DefStaticProc;
  M().classes["button"] = DefButtonProc;
  M().classes["listbox"] = DefListBoxProc;
  M().classes["combobox"] = DefComboBoxProc;
  M().classes["dialog"] = DefDlgProc;
}
}  // namespace

bool RegisterClass(std::string_view className, WindowProc proc) {
  // The built-in names go in first, and emplace never replaces an entry. Registering "button", or
  // any name a second time, therefore returns false and keeps the earlier procedure.
  RegisterBuiltInClasses();
  return M().classes.emplace(Lower(className), std::move(proc)).second;
}

bool IsClassRegistered(std::string_view className) {
  RegisterBuiltInClasses();
  return M().classes.count(Lower(className)) != 0;
}

// ---- Windows ------------------------------------------------------------------------------

HWND CreateWindow(std::string_view className, std::string_view text, DWORD style, int x, int y,
                  int width, int height, HWND parent, int controlId) {
  RegisterBuiltInClasses();
  Manager& m = M();
  // An unknown class gives 0 before anything has been changed.
  auto cls = m.classes.find(Lower(className));
  if (cls == m.classes.end()) return 0;
  bool child = (style & WS_CHILD) != 0;
  Window* parentWindow = Find(parent);
  // A child needs a live parent. A top-level window may have no owner, but an owner that is given
  // must exist.
  if (child && parentWindow == nullptr) return 0;
  if (!child && parent != 0 && parentWindow == nullptr) return 0;

  auto w = std::make_unique<Window>();
  w->hwnd = NewHandle();
  w->className = cls->first;
  w->proc = cls->second;
  w->text = std::string(text);
  w->style = style;
  w->rect = RECT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::int16_t>(x + width), static_cast<std::int16_t>(y + height)};
  w->parent = parent;
  w->controlId = controlId;
  w->module = m.creatingModule;
  w->enabled = (style & WS_DISABLED) == 0;
  // Children follow WS_VISIBLE at once. A top-level window waits for PresentWindow, which paints
  // it and tells the frontend.
  w->visible = child ? (style & WS_VISIBLE) != 0 : false;
  HWND hwnd = w->hwnd;
  if (!child) {
    // The framebuffer covers the client area only, so frame and caption are not part of it. A
    // child gets none of its own.
    RECT client = ClientAreaOf(*w);
    w->framebuffer = std::make_unique<Framebuffer>(client.Width(), client.Height(), kWindowColour);
  }
  // The window is entered in the map and in its parent's list before WM_CREATE, so its procedure
  // can already use the handle.
  m.windows.emplace(hwnd, std::move(w));
  if (child) parentWindow->children.push_back(hwnd);
  else m.topLevel.push_back(hwnd);
  SendMessage(hwnd, WM_CREATE, 0, 0);
  // The procedure may have destroyed the window while handling WM_CREATE.
  if (Find(hwnd) == nullptr) return 0;
  // A top-level window is painted even though it is hidden, which fills its framebuffer; a hidden
  // child is left out.
  if (Find(hwnd)->visible || !child) Repaint(hwnd);
  return hwnd;
}

bool DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  Manager& m = M();
  // The frontend hears of it first, while the window can still be looked up, and only about a
  // window that is showing.
  if (!w->IsChild() && w->visible && m.frontend != nullptr) m.frontend->WindowDestroyed(hwnd);
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // The handler of WM_DESTROY may have destroyed the window already, which counts as success.
  w = Find(hwnd);
  if (w == nullptr) return true;
  // Each call removes a child from the list being walked, hence the copy. Children go before their
  // parent, so they can still find it while they handle WM_DESTROY.
  for (HWND child : std::vector<HWND>(w->children)) DestroyWindow(child);
  w = Find(hwnd);
  if (w == nullptr) return true;
  if (Window* parent = Find(w->parent); parent != nullptr && w->IsChild()) {
    std::erase(parent->children, hwnd);
  }
  std::erase(m.topLevel, hwnd);
  // Messages still queued for this handle stay there until PeekMessage comes across them.
  m.windows.erase(hwnd);
  return true;
}

bool IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

// Runs the procedure before returning, without the queue. A handle that is gone answers 0, which a
// caller cannot tell from a real result of 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  WindowProc proc = w->proc;  // the window may go away while its procedure runs
  return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int controlId, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, controlId);
  return item == 0 ? 0 : SendMessage(item, message, wParam, lParam);
}

// Looks at direct children only. If two share an id, the one created first is found.
HWND GetDlgItem(HWND dialog, int controlId) {
  Window* w = Find(dialog);
  if (w == nullptr) return 0;
  for (HWND child : w->children) {
    if (Find(child)->controlId == controlId) return child;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->controlId;
}

// For a top-level window this is its owner, or 0 if it has none.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->parent;
}

std::vector<HWND> GetChildren(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? std::vector<HWND>{} : w->children;
}

std::vector<HWND> TopLevelWindows() { return M().topLevel; }

bool SetWindowText(HWND hwnd, std::string_view text) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Sets the text directly, so the window's procedure gets a WM_PAINT but no WM_SETTEXT.
  w->text = std::string(text);
  Repaint(hwnd);
  return true;
}

std::string GetWindowText(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? std::string() : w->text;
}

bool SetDlgItemText(HWND dialog, int controlId, std::string_view text) {
  return SetWindowText(GetDlgItem(dialog, controlId), text);
}

std::string GetDlgItemText(HWND dialog, int controlId) {
  return GetWindowText(GetDlgItem(dialog, controlId));
}

bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // The result tells whether the window was disabled before, not whether the call worked:
  // disabling an enabled window returns false.
  bool wasDisabled = !w->enabled;
  // Without a real change there is neither a WM_ENABLE nor a repaint.
  if (w->enabled != enable) {
    w->enabled = enable;
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    Repaint(hwnd);
  }
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->enabled;
}

bool ShowWindow(HWND hwnd, bool show) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Returns the visibility from before the call.
  bool was = w->visible;
  if (w->IsChild()) {
    w->visible = show;
    // The parent is repainted as a whole, because a hidden child leaves its old picture behind and
    // only the parent can paint over it.
    Repaint(w->parent);
  } else if (show && !was) {
    PresentWindow(hwnd);
  } else if (!show && was) {
    // To the frontend, hiding looks the same as destroying. The record and its framebuffer stay,
    // so the window can be presented again.
    if (M().frontend != nullptr) M().frontend->WindowDestroyed(hwnd);
    w->visible = false;
  }
  return was;
}

bool IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->visible;
}

bool CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (Find(dialog) == nullptr) return false;
  // Ids in the range without a control are passed over. A check outside the range clears them all:
  // 10 to 11 with 13 leaves both off.
  for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
  return true;
}

bool CheckDlgButton(HWND dialog, int controlId, WPARAM check) {
  HWND item = GetDlgItem(dialog, controlId);
  if (item == 0) return false;
  // True means that the control was found, whatever it made of the message.
  SendMessage(item, BM_SETCHECK, check, 0);
  return true;
}

WPARAM IsDlgButtonChecked(HWND dialog, int controlId) {
  HWND item = GetDlgItem(dialog, controlId);
  return item == 0 ? 0 : static_cast<WPARAM>(SendMessage(item, BM_GETCHECK, 0, 0));
}

RECT ClientRectInTopLevel(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return {};
  if (!w->IsChild()) {
    RECT c = ClientAreaOf(*w);
    return c;
  }
  // Adds up the offsets of all child parents. A child at 10,20 inside a child at 5,5 starts at
  // 15,25 in the top-level window's client area.
  int x = w->rect.left, y = w->rect.top;
  for (Window* p = Find(w->parent); p != nullptr && p->IsChild(); p = Find(p->parent)) {
    x += p->rect.left;
    y += p->rect.top;
  }
  return RECT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
              static_cast<std::int16_t>(x + w->rect.Width()), static_cast<std::int16_t>(y + w->rect.Height())};
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return false;
  if (!w->IsChild()) {
    *rect = w->rect;
    return true;
  }
  Window* top = Find(TopLevelOf(hwnd));
  RECT r = ClientRectInTopLevel(hwnd);
  // Goes from client to screen coordinates, so the frame comes in on the left and top, and the
  // caption on the top as well.
  int dx = top->rect.left + (HasFrame(top->style) ? kFrameWidth : 0);
  int dy = top->rect.top + (HasFrame(top->style) ? kFrameWidth : 0) +
           ((top->style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
  *rect = RECT{static_cast<std::int16_t>(r.left + dx), static_cast<std::int16_t>(r.top + dy),
               static_cast<std::int16_t>(r.right + dx), static_cast<std::int16_t>(r.bottom + dy)};
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return false;
  *rect = ClientAreaOf(*w);
  return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Compared before rect is overwritten, since the old size is lost after that.
  bool resized = width != w->rect.Width() || height != w->rect.Height();
  w->rect = RECT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::int16_t>(x + width), static_cast<std::int16_t>(y + height)};
  if (!w->IsChild() && resized) {
    RECT client = ClientAreaOf(*w);
    // The new framebuffer starts blank, so it is painted straight away. Pointers taken earlier
    // from WindowFramebuffer no longer hold after this.
    w->framebuffer = std::make_unique<Framebuffer>(client.Width(), client.Height(), kWindowColour);
    SendMessage(hwnd, WM_PAINT, 0, 0);
  } else if (w->IsChild()) {
    // The whole top-level window is painted again, so the child's old place is cleared as well.
    SendMessage(TopLevelOf(hwnd), WM_PAINT, 0, 0);
  }
  // Sent even when the position stays the same. The coordinates are cut to 16 bits, x in the low
  // word, so -5 travels as 0xFFFB and has to be read back as signed.
  SendMessage(hwnd, WM_MOVE, 0, MAKELONG(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
  // The repaint flag decides only whether the frontend is told; the painting above happens without
  // it too.
  if (repaint || resized) FramebufferChanged(TopLevelOf(hwnd));
  return true;
}

bool UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  // Counts calls of UpdateWindow only; other repaints leave it alone.
  ++w->updateCount;
  Repaint(hwnd);
  return true;
}

int UpdateCount(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->updateCount;
}

// Gives the template's module for windows made while CreateDialogWindow runs, and 0 for others.
HINSTANCE GetWindowInstance(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->module;
}

void SetWindowObject(HWND hwnd, void* object) {
  if (Window* w = Find(hwnd)) w->object = object;
}

void* GetWindowObject(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? nullptr : w->object;
}

// The pointer holds until the window is resized or destroyed.
Framebuffer* WindowFramebuffer(HWND topLevel) {
  Window* w = Find(topLevel);
  return w == nullptr || w->IsChild() ? nullptr : w->framebuffer.get();
}

void FramebufferChanged(HWND topLevel) {
  Window* w = Find(topLevel);
  // Does nothing for handle 0, a hidden window or a missing frontend, so callers need not check
  // for these.
  if (w != nullptr && w->visible && M().frontend != nullptr) M().frontend->WindowChanged(topLevel);
}

// ---- Dialogs ------------------------------------------------------------------------------

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialog) {
  // Only the address is kept, so the template must stay in place. A second one under the same
  // module and name replaces the first.
  M().templates[{module, Lower(dialog.name)}] = &dialog;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, std::string_view name) {
  auto it = M().templates.find({module, Lower(name)});
  return it == M().templates.end() ? nullptr : it->second;
}

DWORD GetDialogBaseUnits() {
  return MAKELONG(static_cast<std::uint16_t>(M().baseUnitX), static_cast<std::uint16_t>(M().baseUnitY));
}

void SetDialogBaseUnits(int horizontal, int vertical) {
  // Affects later conversions only; dialogs already made keep their size.
  M().baseUnitX = horizontal;
  M().baseUnitY = vertical;
}

// units x (3/4 base) / 4 and units x (11/16 base) / 8, to the nearest pixel (halves up).
int DialogUnitsToPixelsX(int units) {
  // 7 units with base 8 give 168, which is 10.5 pixels, and (168 + 8) / 16 makes it 11. Integer
  // division cuts towards zero, so a negative value is rounded by its size and negated: -7 gives
  // -11.
  int num = units * M().baseUnitX * 3;
  return num >= 0 ? (num + 8) / 16 : -((-num + 8) / 16);
}
int DialogUnitsToPixelsY(int units) {
  // The same with 64 as half of 128: 7 units with base 16 give 1232, or 9.625 pixels, which
  // becomes 10.
  int num = units * M().baseUnitY * 11;
  return num >= 0 ? (num + 64) / 128 : -((-num + 64) / 128);
}

HWND CreateDialogWindow(HINSTANCE module, std::string_view templateName, HWND owner,
                        DialogProc proc) {
  const DialogTemplate* t = FindDialogTemplate(module, templateName);
  if (t == nullptr) return 0;
  if (owner != 0 && !IsWindow(owner)) return 0;
  std::string className = t->className.empty() ? "dialog" : std::string(t->className);
  if (!IsClassRegistered(className)) return 0;
  // Every class is checked before the first window is made, so an unknown one fails without a
  // trace on screen or in the window list.
  for (const DialogItemTemplate& item : t->items) {
    if (!IsClassRegistered(item.className)) return 0;
  }
  int clientW = DialogUnitsToPixelsX(t->width);
  int clientH = DialogUnitsToPixelsY(t->height);
  // The dialog is forced to be a hidden popup whatever the template says; showing it is left to
  // PresentWindow.
  DWORD style = (t->style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
  // The template gives the size of the client area, so the frame is added on top and ClientAreaOf
  // takes it off again. 80 by 40 units with base 8 by 16 leave a client area of 120 by 55 pixels.
  int frameW = HasFrame(style) ? 2 * kFrameWidth : 0;
  int frameH = frameW + ((style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
  int x = DialogUnitsToPixelsX(t->x), y = DialogUnitsToPixelsY(t->y);
  // The template's position counts from the corner of a top-level owner. With no owner, or with a
  // child as owner, it is used as it stands.
  if (Window* o = Find(owner); o != nullptr && !o->IsChild()) {
    x += o->rect.left;
    y += o->rect.top;
  }
  // Marks all windows made until this function returns with the module, including those that the
  // dialog's procedure makes during WM_INITDIALOG. The destructor clears the mark on every way
  // out.
  struct ModuleScope {
    explicit ModuleScope(HINSTANCE module) { M().creatingModule = module; }
    ~ModuleScope() { M().creatingModule = 0; }
  } scope(module);
  HWND dialog = CreateWindow(className, t->caption, style, x, y, clientW + frameW, clientH + frameH,
                             owner, -1);
  if (dialog == 0) return 0;
  Window* d = Find(dialog);
  d->isDialog = true;
  for (const DialogItemTemplate& item : t->items) {
    HWND c = CreateWindow(item.className, item.text, item.style | WS_CHILD | WS_VISIBLE,
                          DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                          DialogUnitsToPixelsX(item.width), DialogUnitsToPixelsY(item.height), dialog,
                          item.controlId);
    if (c == 0) {
      // Takes the controls made so far along with the dialog.
      DestroyWindow(dialog);
      return 0;
    }
  }
  // Set only now, so that the procedure finds all controls in place from its first message on.
  Find(dialog)->dialogProc = std::move(proc);
  // The paint done by CreateWindow came before isDialog was set and before there were controls, so
  // the picture is made anew.
  Repaint(dialog);
  SendMessage(dialog, WM_INITDIALOG, 0, 0);
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  return IsWindow(dialog) ? dialog : 0;
}

bool EndDialog(HWND dialog, int code) {
  Window* w = Find(dialog);
  if (w == nullptr || !w->isDialog) return false;
  // Only leaves a mark and a code. RunModalDialog reads the code and destroys the window once the
  // loop has returned, so the procedure can go on using the dialog after this call.
  w->ended = true;
  w->endCode = code;
  return true;
}

bool IsDialogEnded(HWND dialog) {
  Window* w = Find(dialog);
  // A dialog that is gone counts as ended, so a loop that waits for this also stops when the
  // window was destroyed directly.
  return w == nullptr || w->ended;
}

bool IsModalDialog(HWND dialog) {
  Window* w = Find(dialog);
  return w != nullptr && w->modal;
}

int DialogEndCode(HWND dialog) {
  Window* w = Find(dialog);
  return w == nullptr ? 0 : w->endCode;
}

int RunModalDialog(HWND dialog) {
  Window* w = Find(dialog);
  if (w == nullptr) return IDCANCEL;
  w->modal = true;
  HWND owner = w->parent;
  // Remembered so that an owner which was disabled before, perhaps by another modal dialog, is
  // still disabled afterwards.
  bool ownerWasEnabled = IsWindowEnabled(owner);
  if (owner != 0) EnableWindow(owner, false);
  Frontend* frontend = M().frontend;
  if (frontend == nullptr) {
    // Nobody could press a button, so the dialog ends at once and is never presented.
    EndDialog(dialog, IDCANCEL);
  } else {
    PresentWindow(dialog);
    // The dialog may have been ended already, for instance during WM_INITDIALOG; the loop is then
    // not entered.
    if (!IsDialogEnded(dialog)) frontend->RunModalLoop(dialog);
    // A loop that returns without an answer counts as Cancel.
    if (!IsDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
  }
  // Must be read before DestroyWindow drops the record. A dialog destroyed in the meantime also
  // gives Cancel.
  int code = IsWindow(dialog) ? DialogEndCode(dialog) : IDCANCEL;
  if (owner != 0 && ownerWasEnabled) EnableWindow(owner, true);
  DestroyWindow(dialog);
  return code;
}

bool PresentWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->IsChild()) return false;
  if (w->visible) return true;
  w->visible = true;
  // Painted before WindowShown, so the frontend finds a finished picture. A window that is already
  // visible returned above and is not reported twice.
  SendMessage(hwnd, WM_PAINT, 0, 0);
  if (M().frontend != nullptr) M().frontend->WindowShown(hwnd);
  return true;
}

// ---- The message queue ----------------------------------------------------------------------

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard guard(QueueLock());
  // Handle 0 is allowed: such a message belongs to no window, and only a PeekMessage without a
  // window filter returns it.
  if (hwnd != 0 && Find(hwnd) == nullptr) return false;
  Queue().push_back(MSG{hwnd, message, wParam, lParam, ++M().messageTime});
  return true;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  Manager& m = M();
  if (m.frontend != nullptr && !m.pumping) {
    m.pumping = true;
    // Called before the lock is taken, because the frontend posts its input through PostMessage,
    // which takes the same non-recursive lock.
    m.frontend->PumpInput();
    m.pumping = false;
  }
  std::lock_guard guard(QueueLock());
  std::deque<MSG>& q = Queue();
  // A range of 0 to 0 means no filter by number.
  bool anyNumber = first == 0 && last == 0;
  for (auto it = q.begin(); it != q.end();) {
    // Only messages up to the first match are looked at, so stale ones further back stay for a
    // later call.
    if (it->hwnd != 0 && Find(it->hwnd) == nullptr) {
      it = q.erase(it);  // for a window that is gone
      continue;
    }
    // The handle must be the same; messages for a window's children do not match.
    bool windowMatches = hwnd == 0 || it->hwnd == hwnd;
    bool numberMatches = anyNumber || (it->message >= first && it->message <= last);
    if (windowMatches && numberMatches) {
      // Copied out before the erase, which ends the life of the queued message.
      if (msg != nullptr) *msg = *it;
      if (flags & PM_REMOVE) q.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// A message posted to handle 0 has no procedure to go to, and this returns 0 for it.
LRESULT DispatchMessage(const MSG& msg) { return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam); }

// Also counts messages for destroyed windows that PeekMessage has not dropped yet.
std::size_t QueuedMessageCount() {
  std::lock_guard guard(QueueLock());
  return Queue().size();
}

UINT RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  Manager& m = M();
  auto [it, added] = m.registeredMessages.emplace(Lower(name), 0);
  // The size already includes the new name, so the first gets 0xC000 and the second 0xC001. Names
  // are never removed, which keeps each number unique, and the same name in other case gives the
  // same number.
  if (added) it->second = static_cast<UINT>(0xC000 + m.registeredMessages.size() - 1);
  return it->second;
}

// ---- The screen ---------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return M().screenWidth;
  if (index == SM_CYSCREEN) return M().screenHeight;
  return 0;
}

void SetScreenSize(int width, int height) {
  M().screenWidth = width;
  M().screenHeight = height;
}

// ---- Frontend -------------------------------------------------------------------------------

Frontend* SetFrontend(Frontend* frontend) {
  // The frontend is not owned. The old one is returned so that a caller can put it back before its
  // own goes away; null means none.
  Frontend* previous = M().frontend;
  M().frontend = frontend;
  return previous;
}

Frontend* GetFrontend() { return M().frontend; }

std::optional<WindowInfo> DescribeWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return std::nullopt;
  // A copy of the state at this moment; later changes to the window do not show in it.
  WindowInfo info;
  info.hwnd = hwnd;
  info.className = w->className;
  info.text = w->text;
  info.style = w->style;
  info.controlId = w->controlId;
  info.parent = w->parent;
  info.rect = w->rect;
  info.enabled = w->enabled;
  info.visible = w->visible;
  info.items = w->items;
  info.selection = w->selection;
  info.topIndex = w->topIndex;
  info.checked = w->checked;
  info.pushed = w->pushed;
  info.updateCount = w->updateCount;
  return info;
}

void ResetWindowsForTesting() {
  // Taken out while the windows go, so it gets no calls about them, and put back afterwards.
  Frontend* frontend = SetFrontend(nullptr);
  // Walks a copy, since DestroyWindow edits the list. A window already destroyed by another's
  // procedure is simply not found.
  for (HWND h : std::vector<HWND>(M().topLevel)) DestroyWindow(h);
  SetFrontend(frontend);
  {
    std::lock_guard guard(QueueLock());
    // Cleared after the windows are gone, so that anything their procedures post on the way out
    // goes too.
    Queue().clear();
  }
  // The same values a new Manager starts with. Classes, templates, registered messages and the
  // handle counter are kept.
  SetScreenSize(640, 480);
  SetDialogBaseUnits(8, 16);
}

}  // namespace platform
