// The built-in window classes ("static", "button", "listbox", "combobox", "dialog"): their
// procedures and the class registry (user.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/user.h"
#include "platform/window_table.h"

namespace platform {

using namespace window_table;

namespace {

// Reads the string that a far pointer packed in lParam points to. A bad address comes back as
// nullopt instead of an exception, so each caller picks its own failure reply: ListMessage returns
// -1, WM_SETTEXT returns 0.
std::optional<std::string> TextAt(LPARAM lParam) {
  try {
    return ReadCString(FarPtr::FromSegPtr(lParam), 0, 0xFFFF);
  } catch (const BadPointer&) {
    return std::nullopt;
  }
}

// Copies text into a far buffer of `size` bytes; the length copied, or -1 for a bad buffer.
LRESULT CopyTextTo(std::string_view text, LPARAM lParam, std::size_t size) {
  // No room even for the terminator. Without this exit, size - 1 below would wrap to a huge value
  // and the full text length would be reported as copied.
  if (size == 0) return 0;
  try {
    WriteCString(FarPtr::FromSegPtr(lParam), 0, text, size);
  } catch (const BadPointer&) {
    return -1;
  }
  // The size includes the terminator, so a 10-character text sent to an 8-byte buffer reports 7.
  return static_cast<LRESULT>(std::min(text.size(), size - 1));
}

// Message words carry signed values: 0xFFFF has to read as -1 (no entry, or append) and not as
// 65535.
std::int16_t Signed(WPARAM w) { return static_cast<std::int16_t>(w); }

// The notches that a WM_MOUSEWHEEL turns, up positive.
int WheelNotches(WPARAM wParam) { return Signed(wParam) / WHEEL_DELTA; }

// The largest first entry a list box shows and still fills its rows.
int LastTopIndex(const Window& w) { return std::max(0, static_cast<int>(w.items.size()) - VisibleRows(w)); }

// Checks the clicked button and clears the other auto radio buttons of its group. Other kinds of
// control in the group are passed over, and a button whose state already fits is not repainted.
void ClickAutoRadio(HWND hwnd) {
  for (HWND h : ControlGroup(hwnd)) {
    Window* s = Find(h);
    // The low four bits hold the button type as a number, not as flags, so they are masked out and
    // compared whole.
    if ((s->style & 0xF) == BS_AUTORADIOBUTTON) {
      int want = h == hwnd ? 1 : 0;
      if (s->checked != want) {
        s->checked = want;
        Repaint(h);
      }
    }
  }
}

// Serves list boxes and combo boxes alike: the message is first translated to an Op, since the two
// classes use different message numbers for the same work, then carried out on w.items. The
// selection stays -1 or a valid index, and each change to the entries or the selection brings
// topIndex back into range. Messages without an Op go on to DefWindowProc.
LRESULT ListMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
  HWND hwnd = w.hwnd;
  bool sorted = combo ? (w.style & CBS_SORT) != 0 : (w.style & LBS_SORT) != 0;
  // Scrolls by the least that shows the selection: with 5 rows, topIndex 0 and selection 7, the
  // top becomes 3 and rows 3 to 7 show. The final clamp also pulls the top back after a deletion
  // has shortened the list.
  auto keepVisible = [&w] {
    int rows = VisibleRows(w);
    if (w.selection >= 0) {
      if (w.selection < w.topIndex) w.topIndex = w.selection;
      if (w.selection >= w.topIndex + rows) w.topIndex = w.selection - rows + 1;
    }
    w.topIndex = std::clamp(w.topIndex, 0, LastTopIndex(w));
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
  // Taken before the change, so an append lands at this index and a deletion leaves one entry
  // fewer than this.
  int count = static_cast<int>(w.items.size());
  switch (op) {
    case kAdd:
    case kInsert: {
      std::optional<std::string> text = TextAt(lParam);
      if (!text) return err;
      int at = count;
      // A negative index leaves `at` at the end, so it appends; an index equal to count is allowed
      // and does the same. Explicit insertion ignores the sort style.
      if (op == kInsert && Signed(wParam) >= 0) {
        if (Signed(wParam) > count) return err;
        at = Signed(wParam);
      } else if (op == kAdd && sorted) {
        // A binary search, which relies on the entries already being in lower-case order.
        // upper_bound places a new entry after those that compare equal, so duplicates keep their
        // order of arrival.
        at = static_cast<int>(std::upper_bound(w.items.begin(), w.items.end(), *text,
                                               [](const std::string& a, const std::string& b) {
                                                 return Lower(a) < Lower(b);
                                               }) - w.items.begin());
      }
      w.items.insert(w.items.begin() + at, *text);
      // Keeps the same entry selected: with entry 2 selected, inserting at 1 or 2 moves the
      // selection to 3, and inserting at 3 leaves it. A selection of -1 is never below zero by
      // less than `at`, so it stays.
      if (w.selection >= at) ++w.selection;
      keepVisible();
      Repaint(hwnd);
      return at;
    }
    case kDelete: {
      int at = Signed(wParam);
      if (at < 0 || at >= count) return err;
      w.items.erase(w.items.begin() + at);
      // Deleting the selected entry leaves nothing selected; deleting one before it shifts the
      // selection down with its entry.
      if (w.selection == at) w.selection = -1;
      else if (w.selection > at) --w.selection;
      keepVisible();
      Repaint(hwnd);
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
      // An index out of range, -1 included, clears the selection and also returns -1, so a caller
      // that clears on purpose gets the error value too.
      w.selection = valid ? at : -1;
      keepVisible();
      Repaint(hwnd);
      return valid ? at : err;
    }
    case kGetSel: return w.selection >= 0 ? w.selection : err;
    case kGetText: {
      int at = Signed(wParam);
      if (at < 0 || at >= count) return err;
      // The message carries no buffer size, so the caller must supply room for the whole text and
      // its terminator; the text-length message gives the length without the terminator.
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
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_SETTEXT: {
      std::optional<std::string> text = TextAt(lParam);
      // A bad pointer leaves the old text in place.
      if (!text) return 0;
      w->text = *text;
      Repaint(hwnd);
      return 1;
    }
    // wParam is the buffer size. The -1 for a bad buffer is raised to 0, so the caller cannot tell
    // it from an empty text.
    case WM_GETTEXT: return std::max<LRESULT>(0, CopyTextTo(w->text, lParam, wParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_PAINT:
      // A top-level window fills its background first and then has its children paint over it; the
      // reverse order would wipe them out. A child that gets here paints nothing.
      if (!w->IsChild() && w->framebuffer) {
        HDC dc = GetDC(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, client, w->isDialog ? kFaceColour : kWindowColour);
        ReleaseDC(hwnd, dc);
        // Walks a copy of the handles and looks each one up again, because a child's procedure may
        // create or destroy windows and change the original list.
        for (HWND child : std::vector<HWND>(w->children)) {
          Window* c = Find(child);
          if (c != nullptr && c->visible) SendMessage(child, WM_PAINT, 0, 0);
        }
      }
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
  }
}

LRESULT DefStaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w != nullptr && message == WM_PAINT) {
    PaintStatic(*w);
    return 0;
  }
  if (message == WM_NCHITTEST) return HTTRANSPARENT;  // a label lets presses through
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A click takes two messages: the press sets `pushed`, and the release notifies the parent if
// `pushed` was set and the point is still inside the button. A release without a press does
// nothing.
LRESULT DefButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (message) {
    case WM_PAINT: PaintButton(*w); return 0;
    case WM_LBUTTONDOWN:
      if (!w->enabled) return 0;
      w->pushed = true;
      Repaint(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      if (!w->pushed) return 0;
      w->pushed = false;
      Repaint(hwnd);
      // Released away from the button: no click.
      if (!ClientAreaOf(*w).Contains(Signed(LOWORD(lParam)), Signed(HIWORD(lParam)))) return 0;
      if ((w->style & 0xF) == BS_AUTORADIOBUTTON) ClickAutoRadio(hwnd);
      w = Find(hwnd);
      if (w == nullptr) return 0;
      // Parent and id are read out before the send, since the parent's handler may destroy this
      // button; w is not used afterwards.
      HWND parent = w->parent;
      int id = w->controlId;
      SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(hwnd, BN_CLICKED));
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && w->enabled) {
        // Space replays a mouse click at client point (0, 0) through SendMessage, so it takes the
        // same path as the mouse. The press may have destroyed the window, hence the check before
        // the release.
        SendMessage(hwnd, WM_LBUTTONDOWN, 0, 0);
        if (IsWindow(hwnd)) SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
      }
      return 0;
    case BM_GETCHECK: return w->checked;
    case BM_SETCHECK:
      if (w->checked != wParam) {
        w->checked = wParam;
        Repaint(hwnd);
      }
      return 0;
    case BM_GETSTATE: return w->checked | (w->pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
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
    int x = Signed(LOWORD(lParam));
    int y = Signed(HIWORD(lParam));
    // The strip lies just inside the one-pixel right border, at the same x at which
    // ListScrollThumb and PaintListBox place the bar.
    if ((w->style & WS_VSCROLL) && x >= w->rect.Width() - 1 - kListScrollBarWidth) {
      // The scroll bar: a page up above the thumb, a page down below it.
      RECT thumb = ListScrollThumb(*w);
      int rows = VisibleRows(*w);
      // A press on the thumb itself moves nothing. Both directions stop at the ends of the list,
      // and the selection is left alone.
      if (y < thumb.top) w->topIndex = std::max(0, w->topIndex - rows);
      else if (y >= thumb.bottom) w->topIndex = std::min(LastTopIndex(*w), w->topIndex + rows);
      Repaint(hwnd);
      return 0;
    }
    int row = (y - 1) / kFontCellHeight;
    int at = w->topIndex + row;
    // The y test is needed because integer division rounds toward zero: y = 0, on the top border,
    // would otherwise give row 0. Presses below the last entry keep the selection.
    if (y >= 1 && at >= 0 && at < static_cast<int>(w->items.size())) {
      w->selection = at;
      Repaint(hwnd);
    }
    return 0;
  }
  if (message == WM_MOUSEWHEEL) {
    // Three rows a notch; turning up is positive and lowers the top, so one notch up from 10 gives
    // 7.
    w->topIndex = std::clamp(w->topIndex - 3 * WheelNotches(wParam), 0, LastTopIndex(*w));
    Repaint(hwnd);
    return 0;
  }
  if (message == WM_KEYDOWN || message == WM_CHAR) {
    if (!w->enabled || w->items.empty()) return 0;
    int count = static_cast<int>(w->items.size());
    int rows = VisibleRows(*w);
    int at = w->selection;
    if (message == WM_CHAR) {
      // Typing goes to the entry that begins with what was typed ("1", "17").
      std::string typed = w->typed + static_cast<char>(wParam);
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test without regard to case.
      auto starts = [&](const std::string& item) { return Lower(item).rfind(Lower(typed), 0) == 0; };
      auto found = std::find_if(w->items.begin(), w->items.end(), starts);
      if (found == w->items.end()) {
        // The longer prefix matched nothing, so the new character starts a fresh search: "1"
        // followed by "7" without an entry "17..." looks for one beginning with "7".
        typed = std::string(1, static_cast<char>(wParam));
        found = std::find_if(w->items.begin(), w->items.end(), starts);
      }
      w->typed = found == w->items.end() ? std::string() : typed;
      if (found == w->items.end()) return 0;
      at = static_cast<int>(found - w->items.begin());
    } else {
      w->typed.clear();
      switch (wParam) {
        case VK_UP: at = at < 0 ? 0 : at - 1; break;
        case VK_DOWN: at = at + 1; break;
        // A page moves by one row less than is visible, so one row stays in view as context: with
        // 8 rows, page down goes from 10 to 17. Results outside the list are clamped below.
        case VK_PRIOR: at = at - (rows - 1); break;
        case VK_NEXT: at = at < 0 ? rows - 1 : at + (rows - 1); break;
        case VK_HOME: at = 0; break;
        case VK_END: at = count - 1; break;
        default: return 0;
      }
    }
    // Goes through the set-selection path to get its scrolling and repaint as well.
    ListMessage(*w, LB_SETCURSEL, static_cast<WPARAM>(std::clamp(at, 0, count - 1)), 0, false);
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
  if (message == WM_NCHITTEST) {
    // The rectangle reaches down over where the list would drop; only the closed box is the
    // box's, so a press below it goes to what lies there (the next box).
    return HIWORD(static_cast<DWORD>(lParam)) < ClosedComboHeight() ? HTCLIENT : HTTRANSPARENT;
  }
  if (message == WM_KEYDOWN || message == WM_MOUSEWHEEL) {
    // A closed drop-down list steps through its entries.
    if (!w->enabled || w->items.empty()) return 0;
    int count = static_cast<int>(w->items.size());
    int at = w->selection;
    if (message == WM_MOUSEWHEEL) {
      at -= WheelNotches(wParam);
    } else {
      switch (wParam) {
        case VK_UP:
        case VK_LEFT: at -= 1; break;
        case VK_DOWN:
        case VK_RIGHT: at += 1; break;
        case VK_HOME: at = 0; break;
        case VK_END: at = count - 1; break;
        default: return 0;
      }
    }
    // The clamp stops at both ends and also covers an empty selection: from -1, up gives -2 and
    // down gives 0, and both select the first entry.
    ListMessage(*w, CB_SETCURSEL, static_cast<WPARAM>(std::clamp(at, 0, count - 1)), 0, true);
    return 0;
  }
  return ListMessage(*w, message, wParam, lParam, true);
}

// The dialog's own procedure sees each message first; a true result ends the handling with 1, and
// otherwise the defaults below apply.
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (w->dialogProc) {
    DialogProc proc = w->dialogProc;  // the procedure may destroy the window
    if (proc(hwnd, message, wParam, lParam)) return 1;
    // The old pointer may dangle after the call, so the window is looked up again.
    w = Find(hwnd);
    if (w == nullptr) return 0;
  }
  if (message == WM_CLOSE) {
    // Closing becomes a Cancel command, leaving it to the dialog procedure how to end;
    // DefWindowProc would destroy the window outright.
    SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Finds the run of siblings around a control: back to the nearest one with WS_GROUP, or the first
// child, then forward up to the next one with WS_GROUP. For children A (group), B, C (group), D,
// asking for B gives A and B, and D gives C and D. Without a parent the result is empty.
std::vector<HWND> window_table::ControlGroup(HWND control) {
  Window* w = Find(control);
  Window* parent = w == nullptr ? nullptr : Find(w->parent);
  if (parent == nullptr) return {};
  const std::vector<HWND>& siblings = parent->children;
  auto first = std::find(siblings.begin(), siblings.end(), control);
  while (first != siblings.begin() && !(Find(*first)->style & WS_GROUP)) --first;
  // The scan starts one past the first member, which usually has WS_GROUP itself and would end the
  // group at once.
  auto last = first;
  while (++last != siblings.end() && !(Find(*last)->style & WS_GROUP)) {
  }
  return std::vector<HWND>(first, last);
}

// Runs once, and both functions below call it before they touch the registry, so the built-in
// names are taken before any other class can claim them.
void window_table::RegisterBuiltInClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  M().classes["static"] = DefStaticProc;
  M().classes["button"] = DefButtonProc;
  M().classes["listbox"] = DefListBoxProc;
  M().classes["combobox"] = DefComboBoxProc;
  M().classes["dialog"] = DefDlgProc;
}

// Names are stored in lower case, so case does not matter. emplace does not replace: for a name
// already present, built-in ones included, the old procedure stays and the result is false.
bool RegisterClass(std::string_view className, WindowProc proc) {
  RegisterBuiltInClasses();
  return M().classes.emplace(Lower(className), std::move(proc)).second;
}

bool IsClassRegistered(std::string_view className) {
  RegisterBuiltInClasses();
  return M().classes.count(Lower(className)) != 0;
}

}  // namespace platform
