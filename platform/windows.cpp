// Window records: making and destroying windows, their texts, state and geometry, the
// screen, the frontend, and the read-only pictures of windows (user.h).
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/user.h"
#include "platform/window_table.h"

namespace platform {

namespace window_table {

Manager& M() {
  // Allocated on first use and never deleted, so the manager is still there for code that runs
  // while static objects are being destroyed at exit.
  static Manager* manager = new Manager;
  return *manager;
}

// The map owns the record: the pointer holds while other windows are added, but dies when
// DestroyWindow erases this one. After a SendMessage, look the handle up again before using the
// record.
Window* Find(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  auto it = M().windows.find(hwnd);
  return it == M().windows.end() ? nullptr : it->second.get();
}

// The climb follows WS_CHILD, not the parent field alone: an owned top-level window has its owner
// in parent, yet the answer for it is itself.
HWND TopLevelOf(HWND hwnd) {
  Window* w = Find(hwnd);
  while (w != nullptr && w->IsChild()) w = Find(w->parent);
  return w == nullptr ? 0 : w->hwnd;
}

// One bit out of either style is enough for a frame, whereas the caption's height is counted only
// when all the bits of WS_CAPTION are set.
bool HasFrame(DWORD style) { return (style & (WS_CAPTION | DS_MODALFRAME)) != 0; }

RECT ClientAreaOf(const Window& w) {
  RECT r{0, 0, static_cast<std::int16_t>(w.rect.Width()), static_cast<std::int16_t>(w.rect.Height())};
  if (!w.IsChild() && HasFrame(w.style)) {
    int caption = (w.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
    // A window smaller than its own frame gets an empty client area; without the clamp its
    // framebuffer would be asked for with a negative size.
    r.right = static_cast<std::int16_t>(std::max(0, w.rect.Width() - 2 * kFrameWidth));
    r.bottom = static_cast<std::int16_t>(std::max(0, w.rect.Height() - 2 * kFrameWidth - caption));
  }
  return r;
}

void Repaint(HWND hwnd) {
  if (Find(hwnd) == nullptr) return;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  // The procedure may have destroyed the window while painting. TopLevelOf then gives 0, and
  // FramebufferChanged does nothing for it.
  FramebufferChanged(TopLevelOf(hwnd));
}

}  // namespace window_table

using namespace window_table;

namespace {

// Hands out 0x0100, 0x0102, 0x0104 and so on. When the counter falls below 0x0100 after wrapping
// it starts again from there, and the map lookup passes over handles that are still in use.
HWND NewHandle() {
  Manager& m = M();
  for (;;) {
    HWND h = m.nextHandle;
    m.nextHandle = static_cast<HWND>(m.nextHandle + 2);
    if (m.nextHandle < 0x0100) m.nextHandle = 0x0100;
    if (h != 0 && m.windows.find(h) == m.windows.end()) return h;
  }
}

}  // namespace

// ---- Windows ------------------------------------------------------------------------------

HWND CreateWindow(std::string_view className, std::string_view text, DWORD style, int x, int y,
                  int width, int height, HWND parent, int controlId) {
  RegisterBuiltInClasses();
  Manager& m = M();
  auto cls = m.classes.find(Lower(className));
  if (cls == m.classes.end()) return 0;
  bool child = (style & WS_CHILD) != 0;
  Window* parentWindow = Find(parent);
  if (child && parentWindow == nullptr) return 0;
  // A top-level window may have no owner, but a handle that names no window is refused rather than
  // stored. A child must have a living parent.
  if (!child && parent != 0 && parentWindow == nullptr) return 0;

  auto w = std::make_unique<Window>();
  w->hwnd = NewHandle();
  w->className = cls->first;
  w->proc = cls->second;
  w->text = std::string(text);
  w->style = style;
  // The right and bottom edges are exclusive: x 10 with width 30 gives left 10 and right 40.
  // Coordinates are cut to 16 bits.
  w->rect = RECT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::int16_t>(x + width), static_cast<std::int16_t>(y + height)};
  w->parent = parent;
  w->controlId = controlId;
  w->module = m.creatingModule;
  w->enabled = (style & WS_DISABLED) == 0;
  // WS_VISIBLE is heeded for children only. A top-level window starts hidden whatever its style
  // says, and is shown later through ShowWindow.
  w->visible = child ? (style & WS_VISIBLE) != 0 : false;
  HWND hwnd = w->hwnd;
  // Only top-level windows own pixels, and only for the client area; the built-in child controls
  // paint into the framebuffer of the window they are in.
  if (!child) {
    RECT client = ClientAreaOf(*w);
    w->framebuffer = std::make_unique<Framebuffer>(client.Width(), client.Height(), kWindowColour);
  }
  // The record is in the map and in its parent's list before WM_CREATE goes out, so that the
  // procedure can already use the handle.
  m.windows.emplace(hwnd, std::move(w));
  if (child) parentWindow->children.push_back(hwnd);
  else m.topLevel.push_back(hwnd);
  SendMessage(hwnd, WM_CREATE, 0, 0);
  // The procedure may have destroyed its window during WM_CREATE; the caller then gets 0 instead
  // of a dead handle.
  if (Find(hwnd) == nullptr) return 0;
  // A top-level window is painted even while hidden, so its framebuffer holds a picture before it
  // is first shown.
  if (Find(hwnd)->visible || !child) Repaint(hwnd);
  return hwnd;
}

// Goes from the outside in: the frontend hears of it first, then the window's procedure, then the
// children go, and the record last. Windows that this one merely owns are left alone, since
// children lists WS_CHILD windows only.
bool DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  Manager& m = M();
  if (!w->IsChild() && w->visible && m.frontend != nullptr) m.frontend->WindowDestroyed(hwnd);
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  // WM_DESTROY can run code that destroys this same window, so the old pointer is not used again.
  // Finding it gone counts as success.
  w = Find(hwnd);
  if (w == nullptr) return true;
  // Works on a copy, because each child erases itself from this window's children as it is
  // destroyed.
  for (HWND child : std::vector<HWND>(w->children)) DestroyWindow(child);
  w = Find(hwnd);
  if (w == nullptr) return true;
  if (Window* parent = Find(w->parent); parent != nullptr && w->IsChild()) {
    std::erase(parent->children, hwnd);
  }
  std::erase(m.topLevel, hwnd);
  // Leaves no dead handle in the focus, which NewHandle could one day give to another window.
  if (m.focus == hwnd) m.focus = 0;
  m.windows.erase(hwnd);
  return true;
}

bool IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

// Calls the procedure directly, without the message queue, and returns its answer. A handle that
// names no window gives 0, which cannot be told from a procedure that answered 0.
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

HWND GetDlgItem(HWND dialog, int controlId) {
  Window* w = Find(dialog);
  if (w == nullptr) return 0;
  for (HWND child : w->children) {
    // Children are searched in creation order, and the first with the number wins when several
    // share it. The record is used unchecked because DestroyWindow takes a child out of this list
    // before erasing it.
    if (Find(child)->controlId == controlId) return child;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->controlId;
}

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
  w->text = std::string(text);
  Repaint(hwnd);
  return true;
}

std::string GetWindowText(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? std::string() : w->text;
}

bool SetDlgItemText(HWND dialog, int controlId, std::string_view text) {
  // A missing control becomes handle 0, for which SetWindowText returns false.
  return SetWindowText(GetDlgItem(dialog, controlId), text);
}

std::string GetDlgItemText(HWND dialog, int controlId) {
  return GetWindowText(GetDlgItem(dialog, controlId));
}

// The result tells whether the window was disabled before, not whether the call worked: disabling
// an enabled window returns false, as does an unknown handle.
bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  bool wasDisabled = !w->enabled;
  if (w->enabled != enable) {
    // Set before WM_ENABLE is sent, so the procedure sees the new state. An unchanged state sends
    // no message and repaints nothing.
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

// Returns whether the window was visible before. A child only changes its flag, and its parent is
// repainted to cover or uncover the place; a top-level window is shown through PresentWindow.
// Hiding keeps the record and the framebuffer.
bool ShowWindow(HWND hwnd, bool show) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  bool was = w->visible;
  if (w->IsChild()) {
    w->visible = show;
    Repaint(w->parent);
  } else if (show && !was) {
    PresentWindow(hwnd);
  } else if (!show && was) {
    if (M().frontend != nullptr) M().frontend->WindowDestroyed(hwnd);
    w->visible = false;
  }
  return was;
}

bool IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  // Looks at the window's own flag alone: a child marked visible counts as visible even inside a
  // hidden parent.
  return w != nullptr && w->visible;
}

bool CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (Find(dialog) == nullptr) return false;
  // The range includes both ends, and numbers without a control are passed over. With first 110,
  // last 112 and check 111, the middle button is set and the others cleared; a check outside the
  // range clears them all.
  for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
  return true;
}

bool CheckDlgButton(HWND dialog, int controlId, WPARAM check) {
  HWND item = GetDlgItem(dialog, controlId);
  if (item == 0) return false;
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
  int x = w->rect.left, y = w->rect.top;
  // Adds up the offsets of the enclosing children: a control at 5, 7 in a child at 10, 20 lands at
  // 15, 27. It stops before the top-level window, whose rect is its place on the screen.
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
  // Turns client coordinates into screen coordinates: the top-level window's corner, plus its
  // frame, plus the caption downwards. A window with DS_MODALFRAME but no caption adds the frame
  // alone.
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
  // Compared before rect is overwritten below; afterwards the old size is lost.
  bool resized = width != w->rect.Width() || height != w->rect.Height();
  w->rect = RECT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::int16_t>(x + width), static_cast<std::int16_t>(y + height)};
  if (!w->IsChild() && resized) {
    RECT client = ClientAreaOf(*w);
    // The old pixels are dropped with the old framebuffer, hence the full repaint. A top-level
    // window that only moves keeps its picture.
    w->framebuffer = std::make_unique<Framebuffer>(client.Width(), client.Height(), kWindowColour);
    SendMessage(hwnd, WM_PAINT, 0, 0);
  } else if (w->IsChild()) {
    // The whole top-level window is painted, so that the place the child has left is redrawn too.
    // This happens even when repaint is false, which holds back only the notice to the frontend.
    SendMessage(TopLevelOf(hwnd), WM_PAINT, 0, 0);
  }
  // The low word carries x and the high word y; a negative coordinate keeps its 16-bit pattern, so
  // -1 travels as 0xFFFF.
  SendMessage(hwnd, WM_MOVE, 0, MAKELONG(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
  if (repaint || resized) FramebufferChanged(TopLevelOf(hwnd));
  return true;
}

bool UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return false;
  ++w->updateCount;
  Repaint(hwnd);
  return true;
}

int UpdateCount(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->updateCount;
}

HINSTANCE GetWindowInstance(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->module;
}

void SetWindowObject(HWND hwnd, void* object) {
  // The pointer is kept but not owned: destroying the window does not free the object.
  if (Window* w = Find(hwnd)) w->object = object;
}

void* GetWindowObject(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? nullptr : w->object;
}

// The window keeps ownership. The pointer goes stale when MoveWindow resizes the window or
// DestroyWindow removes it, so fetch it anew rather than store it.
Framebuffer* WindowFramebuffer(HWND topLevel) {
  Window* w = Find(topLevel);
  return w == nullptr || w->IsChild() ? nullptr : w->framebuffer.get();
}

void FramebufferChanged(HWND topLevel) {
  Window* w = Find(topLevel);
  if (w != nullptr && w->visible && M().frontend != nullptr) M().frontend->WindowChanged(topLevel);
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
  // The manager does not own the frontend. The previous one is returned so that a caller can put
  // it back, as ResetWindowsForTesting does.
  Frontend* previous = M().frontend;
  M().frontend = frontend;
  return previous;
}

Frontend* GetFrontend() { return M().frontend; }

std::optional<WindowInfo> DescribeWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return std::nullopt;
  // A copy of the state, which later changes to the window do not touch. Focus is the one value
  // taken from the manager and not from the record.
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
  info.focused = M().focus == hwnd;
  info.updateCount = w->updateCount;
  return info;
}

void ResetWindowsForTesting() {
  // The frontend is detached while the windows go, so it gets no WindowDestroyed calls from the
  // reset.
  Frontend* frontend = SetFrontend(nullptr);
  // Copied because DestroyWindow edits topLevel. A window that went away along with an earlier one
  // is simply not found.
  for (HWND h : std::vector<HWND>(M().topLevel)) DestroyWindow(h);
  SetFrontend(frontend);
  ClearMessageQueue();
  // Registered classes and templates stay, and so does nextHandle: a handle from before the reset
  // is not given out again until the counter wraps.
  M().focus = 0;
  M().keysDown.clear();
  SetScreenSize(640, 480);
  SetDialogBaseUnits(8, 16);
}

}  // namespace platform
