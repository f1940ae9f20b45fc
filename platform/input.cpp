// The person's input (user.h): which window a press lands on, the keyboard focus, the keys
// held, and the keyboard of a dialog.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/bwcc.h"
#include "platform/user.h"
#include "platform/window_table.h"

namespace platform {

using namespace window_table;

namespace {

bool IsRadio(const Window& w) {
  return (w.className == "button" || w.className == "borradio") && (w.style & 0xF) == BS_AUTORADIOBUTTON;
}
// The low four bits of the style hold the kind of button and the higher bits hold flags, hence the
// masks here and in IsRadio.
bool IsPushButton(const Window& w) {
  return (w.className == "button" || w.className == "borbtn") && (w.style & 0xF) != BS_AUTORADIOBUTTON &&
         (w.style & BBS_BITMAP) == 0;  // a bitmap-only BorBtn is a picture
}
bool IsList(const Window& w) { return w.className == "listbox"; }
bool IsCombo(const Window& w) { return w.className == "combobox"; }
bool TakesFocus(const Window& w) { return IsPushButton(w) || IsRadio(w) || IsList(w) || IsCombo(w); }
bool Usable(const Window& w) { return w.enabled && w.visible; }

// A press and release in the middle of a button, as a click.
void Press(HWND button) {
  // An unknown or disabled button ignores the press. The point is relative to the button itself:
  // one 50 x 14 pixels in size gets both messages at (25, 7).
  Window* w = Find(button);
  if (w == nullptr || !w->enabled) return;
  LPARAM centre = MAKELONG(static_cast<std::uint16_t>(w->rect.Width() / 2),
                           static_cast<std::uint16_t>(w->rect.Height() / 2));
  SendMessage(button, WM_LBUTTONDOWN, 0, centre);
  // The handler of the button-down message may destroy the window, so the handle is checked again
  // before the release is sent.
  if (IsWindow(button)) SendMessage(button, WM_LBUTTONUP, 0, centre);
}

// The radio buttons of the group that `radio` is in, in order.
std::vector<HWND> RadioGroup(HWND radio) {
  std::vector<HWND> group = ControlGroup(radio);
  std::erase_if(group, [](HWND h) { return !IsRadio(*Find(h)); });
  return group;
}

// The lower-cased letter after the first single "&", or 0 when there is none. A doubled "&&" is
// skipped as a pair, so "Save && E&xit" gives 'x'; an "&" at the very end has no letter and is
// ignored.
char Mnemonic(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '&') {
      if (text[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
      ++i;
    }
  }
  return 0;
}

// The first usable push button styled as default wins. Otherwise the IDOK control is returned
// whatever its state, or 0 without one, which makes Enter fall back to a plain WM_COMMAND.
HWND DefaultButton(HWND dialog) {
  for (HWND h : GetChildren(dialog)) {
    Window* w = Find(h);
    if (IsPushButton(*w) && (w->style & 0xF) == BS_DEFPUSHBUTTON && Usable(*w)) return h;
  }
  return GetDlgItem(dialog, IDOK);
}

void MoveFocus(HWND dialog, int step) {
  std::vector<HWND> stops = TabStops(dialog);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  // A radio button that has the focus stands for its group's stop.
  auto at = std::find(stops.begin(), stops.end(), focus);
  // TabStops lists one radio button a group, which need not be the focused one. The position is
  // then that of whichever group member is in the list; without this step Tab would start over
  // from an end.
  if (at == stops.end() && Find(focus) != nullptr && IsRadio(*Find(focus))) {
    std::vector<HWND> group = RadioGroup(focus);
    at = std::find_first_of(stops.begin(), stops.end(), group.begin(), group.end());
  }
  int n = static_cast<int>(stops.size());
  // Adding n before the remainder keeps a step back from going negative: with 4 stops, from 0 by
  // -1, (0 - 1 + 4) % 4 is 3. With no current stop, forward starts at the first and backward at
  // the last.
  int next = at == stops.end() ? (step > 0 ? 0 : n - 1) : (static_cast<int>(at - stops.begin()) + step + n) % n;
  SetFocus(stops[next]);
}

// Finds the first usable child whose text marks this letter. Buttons are focused and pressed;
// other matches only pass the focus on. A label with no usable control after it does not end the
// search, so a later child with the same letter can still answer.
bool Mnemonic(HWND dialog, char key) {
  key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  std::vector<HWND> children = GetChildren(dialog);
  for (std::size_t i = 0; i < children.size(); ++i) {
    Window* w = Find(children[i]);
    if (!Usable(*w) || Mnemonic(w->text) != key) continue;
    if (IsPushButton(*w) || IsRadio(*w)) {
      SetFocus(children[i]);
      Press(children[i]);
      return true;
    }
    // A label: the control after it.
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      Window* c = Find(children[j]);
      if (TakesFocus(*c) && Usable(*c)) {
        SetFocus(children[j]);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Walks down from the top-level window, at each level entering the first child in list order that
// is visible, holds the point and does not declare itself transparent. Returns the top-level
// window when no child takes the point. Disabled children are found too.
HWND ChildWindowFromPoint(HWND topLevel, int x, int y) {
  Window* top = Find(topLevel);
  if (top == nullptr) return 0;
  HWND found = topLevel;
  int originX = 0, originY = 0;  // of `found`'s client area in the top-level client area
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (HWND h : Find(found)->children) {
      Window* c = Find(h);
      if (!c->visible) continue;
      // The point relative to the child: with the parent's origin at 20 and the child's left at
      // 10, x = 35 gives cx = 5. The right and bottom edges are exclusive.
      int cx = x - originX - c->rect.left, cy = y - originY - c->rect.top;
      if (cx < 0 || cy < 0 || cx >= c->rect.Width() || cy >= c->rect.Height()) continue;
      LPARAM point = MAKELONG(static_cast<std::uint16_t>(cx), static_cast<std::uint16_t>(cy));
      // A child that answers HTTRANSPARENT is passed over, so a sibling later in the list, or the
      // parent, gets the point.
      if (SendMessage(h, WM_NCHITTEST, 0, point) == HTTRANSPARENT) continue;
      originX += c->rect.left;
      originY += c->rect.top;
      found = h;
      deeper = true;
      // `found` and the origin now belong to the child, so the scan must restart with that child's
      // own children.
      break;
    }
  }
  return found;
}

// Coordinates are negative for a point left of or above the window, which is why they are signed.
POINT ClientPointIn(HWND hwnd, int topLevelX, int topLevelY) {
  RECT r = ClientRectInTopLevel(hwnd);
  return POINT{static_cast<std::int16_t>(topLevelX - r.left), static_cast<std::int16_t>(topLevelY - r.top)};
}

// Returns the window that had the focus before. An unknown handle changes nothing, 0 takes the
// focus away, and setting the same window again sends no messages.
HWND SetFocus(HWND hwnd) {
  Manager& m = M();
  HWND previous = m.focus;
  if (hwnd != 0 && Find(hwnd) == nullptr) return previous;
  if (previous == hwnd) return previous;
  // Stored before any message goes out, so a handler that calls GetFocus already sees the new
  // window.
  m.focus = hwnd;
  if (Find(previous) != nullptr) {
    SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    Repaint(previous);
  }
  if (hwnd != 0) {
    SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    Repaint(hwnd);
  }
  return previous;
}

// The stored handle may outlive its window; it then reads as no focus.
HWND GetFocus() { return Find(M().focus) != nullptr ? M().focus : 0; }

bool GetKeyState(WPARAM key) {
  const std::vector<WPARAM>& down = M().keysDown;
  return std::find(down.begin(), down.end(), key) != down.end();
}

void SetKeyState(WPARAM key, bool down) {
  std::vector<WPARAM>& keys = M().keysDown;
  // Removing the key first keeps it in the list at most once, so repeated key-downs are undone by
  // a single release.
  std::erase(keys, key);
  if (down) keys.push_back(key);
}

// Lists the stops in child order, with one for each radio group: its checked button if usable,
// otherwise the first usable one. Radio buttons A, B (checked) and C followed by button D give B,
// D.
std::vector<HWND> TabStops(HWND dialog) {
  std::vector<HWND> stops;
  std::vector<HWND> groupDone;
  for (HWND h : GetChildren(dialog)) {
    Window* w = Find(h);
    if (!TakesFocus(*w) || !Usable(*w)) continue;
    if (IsRadio(*w)) {
      if (std::find(groupDone.begin(), groupDone.end(), h) != groupDone.end()) continue;
      std::vector<HWND> group = RadioGroup(h);
      HWND stop = h;
      for (HWND g : group) {
        if (Find(g)->checked && Usable(*Find(g))) stop = g;
      }
      // The whole group is marked as done, so its remaining buttons add no further stops.
      groupDone.insert(groupDone.end(), group.begin(), group.end());
      stops.push_back(stop);
      continue;
    }
    stops.push_back(h);
  }
  return stops;
}

// Returns true when the message was dealt with here, even if it had no effect; false leaves it to
// the caller.
bool IsDialogMessage(HWND dialog, const MSG& msg) {
  if (Find(dialog) == nullptr || msg.hwnd == 0) return false;
  if (msg.hwnd != dialog && TopLevelOf(msg.hwnd) != dialog) return false;
  Window* target = Find(msg.hwnd);
  switch (msg.message) {
    case WM_LBUTTONDOWN:
      // The focus moves before the press is dispatched, so the control handles the click as the
      // focused one.
      if (msg.hwnd != dialog && TakesFocus(*target) && Usable(*target)) SetFocus(msg.hwnd);
      DispatchMessage(msg);
      return true;
    case WM_KEYDOWN: {
      HWND focus = GetFocus();
      // Stays null when the focus lies outside this dialog, so its keys never reach a control of
      // another window.
      Window* f = TopLevelOf(focus) == dialog ? Find(focus) : nullptr;
      switch (msg.wParam) {
        case VK_TAB: MoveFocus(dialog, GetKeyState(VK_SHIFT) ? -1 : 1); return true;
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          // Without an enabled Cancel button the dialog still hears of Escape, through the command
          // sent directly.
          if (cancel != 0 && IsWindowEnabled(cancel)) Press(cancel);
          else SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
          return true;
        }
        case VK_RETURN:
          // A focused push button takes Enter ahead of the dialog's default button.
          if (f != nullptr && IsPushButton(*f)) Press(focus);
          else if (HWND button = DefaultButton(dialog); button != 0) Press(button);
          else SendMessage(dialog, WM_COMMAND, IDOK, 0);
          return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (f != nullptr && IsRadio(*f)) {
            std::vector<HWND> group = RadioGroup(focus);
            int step = (msg.wParam == VK_LEFT || msg.wParam == VK_UP) ? -1 : 1;
            int at = static_cast<int>(std::find(group.begin(), group.end(), focus) - group.begin());
            // Unusable buttons are skipped and the ends do not wrap: in a group of three with the
            // second disabled, Down from the first reaches the third, while Up does nothing.
            for (int i = at + step; i >= 0 && i < static_cast<int>(group.size()); i += step) {
              if (!Usable(*Find(group[i]))) continue;
              SetFocus(group[i]);
              Press(group[i]);
              break;
            }
            return true;
          }
          break;
        default: break;
      }
      // Keys not claimed above, such as arrows in a list, go on to the focused control.
      if (f != nullptr) SendMessage(focus, WM_KEYDOWN, msg.wParam, msg.lParam);
      return true;
    }
    case WM_SYSCHAR:
      // Works whatever has the focus, so mnemonics stay reachable while a list or combo box takes
      // the plain letters.
      Mnemonic(dialog, static_cast<char>(msg.wParam));
      return true;
    case WM_CHAR: {
      HWND focus = GetFocus();
      Window* f = TopLevelOf(focus) == dialog ? Find(focus) : nullptr;
      // A letter is a mnemonic unless the focused control takes characters (a list).
      if (f != nullptr && (IsList(*f) || IsCombo(*f))) SendMessage(focus, WM_CHAR, msg.wParam, msg.lParam);
      else Mnemonic(dialog, static_cast<char>(msg.wParam));
      return true;
    }
    default: return false;
  }
}

}  // namespace platform
