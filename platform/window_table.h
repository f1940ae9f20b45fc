// The window table: the records behind window handles and the state of the window manager,
// shared by the files that make up the window manager (user.h): the window records and
// their geometry (windows.cpp), the message queue (message_queue.cpp), the painting of the
// built-in controls (control_painting.cpp), the procedures of the built-in classes
// (control_classes.cpp) and the dialogs (dialogs.cpp). Not for use outside them.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/user.h"

namespace platform::window_table {

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Window {
  HWND hwnd = 0;
  std::string className;  // lower case
  WindowProc proc;
  std::string text;
  DWORD style = 0;
  RECT rect;
  HWND parent = 0;  // the parent of a child, the owner of a top-level window
  int controlId = -1;
  bool enabled = true;
  bool visible = false;
  std::vector<HWND> children;
  void* object = nullptr;
  HINSTANCE module = 0;
  int updateCount = 0;
  // List box and combo box.
  std::vector<std::string> items;
  int selection = -1;
  int topIndex = 0;
  std::string typed;  // list box: the characters typed to find an entry
  // Buttons.
  int checked = 0;
  bool pushed = false;
  // Top-level windows.
  std::unique_ptr<Framebuffer> framebuffer;
  // Dialogs.
  bool isDialog = false;
  DialogProc dialogProc;
  bool ended = false;
  bool modal = false;
  int endCode = 0;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

struct Manager {
  std::map<std::string, WindowProc> classes;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;
  HWND nextHandle = 0x0100;
  std::map<std::string, UINT> registeredMessages;
  std::map<std::pair<HINSTANCE, std::string>, const DialogTemplate*> templates;
  int baseUnitX = 8;
  int baseUnitY = 16;
  int screenWidth = 640;
  int screenHeight = 480;
  Frontend* frontend = nullptr;
  bool pumping = false;
  DWORD messageTime = 0;
  HINSTANCE creatingModule = 0;  // the template's module while a dialog is being made
  HWND focus = 0;                // the window with the keyboard focus
  std::vector<WPARAM> keysDown;  // the keys held (VK_SHIFT, VK_MENU)
};

// The one window manager of the process.
Manager& M();

// The record of a window, or nullptr for 0 or a handle that names no window.
Window* Find(HWND hwnd);
// The top-level window that the window is in (itself when it is one), else 0.
HWND TopLevelOf(HWND hwnd);
bool HasFrame(DWORD style);
// The client area of the window, origin 0, 0: a framed top-level window less its frame and
// caption, otherwise the whole window.
RECT ClientAreaOf(const Window& w);
// Repaints one window (a control paints its own rectangle; a top-level window itself and
// all its children) and tells the frontend when its top-level window is visible.
void Repaint(HWND hwnd);

// Registers "static", "button", "listbox", "combobox" and "dialog" the first time it is
// called (control_classes.cpp).
void RegisterBuiltInClasses();
// The group that a control is in, in creation order: from the nearest sibling at or before
// it that has WS_GROUP up to the next sibling that has it (control_classes.cpp).
std::vector<HWND> ControlGroup(HWND control);

// The painting of the built-in controls into their top-level framebuffer
// (control_painting.cpp).
void PaintStatic(const Window& w);
void PaintButton(const Window& w);
void PaintListBox(const Window& w);
void PaintComboBox(const Window& w);
// A drop-down list's closed box, its one row and the arrow button, in pixels from its top:
// what it shows and where it takes a press.
int ClosedComboHeight();
// The rows of items that a list box shows at once.
int VisibleRows(const Window& w);
// A list box's scroll bar: its width, and its thumb in the list's own coordinates.
inline constexpr int kListScrollBarWidth = kListBoxScrollBarWidth;
RECT ListScrollThumb(const Window& w);

// Drops every queued message (message_queue.cpp).
void ClearMessageQueue();

}  // namespace platform::window_table
