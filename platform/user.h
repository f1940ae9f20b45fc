// Windows, controls and the message queue: the window manager that the driver's dialogs and
// the host program's window live in.
//
// A window is a 16-bit handle into one window table. Each window has a class (a window
// procedure found by class name), a text, a style, a rectangle (screen coordinates for a
// top-level window, the parent's client coordinates for a child), a parent, a control
// number, and the state of the built-in controls: the items and selection of a list box or
// combo box, the check and push state of a button. A top-level window also owns a
// framebuffer for its client area (gdi.h draws into it); its controls paint themselves into
// it at once whenever their state changes, so the pixels always show the current state.
//
// Messages that carry a text pass a far pointer to it (memory.h) in lParam, as they did on
// the 16-bit system; the typed calls below (SetWindowText, ...) take C++ texts instead.
//
// A frontend (SetFrontend) presents the windows to a person or a script: it runs the loop of
// a modal dialog, is told when top-level windows appear, change and go away, and turns
// pending input into queued messages each time PeekMessage looks at the queue.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace platform {

using HWND = std::uint16_t;
using UINT = std::uint16_t;
using WPARAM = std::uint16_t;
using LPARAM = std::uint32_t;
using LRESULT = std::int32_t;
using DWORD = std::uint32_t;

using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

constexpr DWORD MAKELONG(std::uint16_t low, std::uint16_t high) {
  return DWORD{low} | (DWORD{high} << 16);
}
constexpr std::uint16_t LOWORD(DWORD v) { return static_cast<std::uint16_t>(v); }
constexpr std::uint16_t HIWORD(DWORD v) { return static_cast<std::uint16_t>(v >> 16); }

struct POINT {
  std::int16_t x = 0;
  std::int16_t y = 0;
};
struct RECT {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct MSG {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};

// ---- Message numbers ------------------------------------------------------------------

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;   // wParam: the window that lost the focus
inline constexpr UINT WM_KILLFOCUS = 0x0008;  // wParam: the window that gets it
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;      // lParam: far pointer to the text
inline constexpr UINT WM_GETTEXT = 0x000D;      // wParam: buffer size; lParam: far pointer
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NCHITTEST = 0x0084;  // lParam: client x (low), y (high); HT* answer
inline constexpr UINT WM_KEYDOWN = 0x0100;     // wParam: the virtual key (VK_*)
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;        // wParam: the character
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;  // a key with Alt held
inline constexpr UINT WM_SYSCHAR = 0x0106;     // a character with Alt held (a mnemonic)
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;      // wParam: control number; lParam: window, code
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;  // lParam: client x (low), y (high)
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;   // wParam: signed delta, WHEEL_DELTA a notch (up positive)
inline constexpr int WHEEL_DELTA = 120;        // the delta of one notch of the wheel
inline constexpr UINT WM_USER = 0x0400;

// Answers to WM_NCHITTEST: a window that answers HTTRANSPARENT lets the mouse through to
// the windows below it (a group frame, a label).
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTCLIENT = 1;

// Virtual keys.
inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_SHIFT = 0x10;
inline constexpr WPARAM VK_MENU = 0x12;  // Alt
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_PRIOR = 0x21;
inline constexpr WPARAM VK_NEXT = 0x22;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_F1 = 0x70;
inline constexpr WPARAM VK_F4 = 0x73;

// Buttons (push, radio, check).
inline constexpr UINT BM_GETCHECK = WM_USER + 0;
inline constexpr UINT BM_SETCHECK = WM_USER + 1;
inline constexpr UINT BM_GETSTATE = WM_USER + 2;
inline constexpr UINT BM_SETSTATE = WM_USER + 3;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr LRESULT BST_PUSHED = 0x0004;
inline constexpr std::uint16_t BN_CLICKED = 0;
inline constexpr std::uint16_t LBN_SELCHANGE = 1;
inline constexpr std::uint16_t CBN_SELCHANGE = 1;

// List boxes. Texts go in and out through far pointers in lParam.
inline constexpr UINT LB_ADDSTRING = WM_USER + 1;
inline constexpr UINT LB_INSERTSTRING = WM_USER + 2;  // wParam: position, 0xFFFF the end
inline constexpr UINT LB_DELETESTRING = WM_USER + 3;
inline constexpr UINT LB_RESETCONTENT = WM_USER + 5;
inline constexpr UINT LB_SETCURSEL = WM_USER + 7;     // wParam: position, 0xFFFF none
inline constexpr UINT LB_GETCURSEL = WM_USER + 9;
inline constexpr UINT LB_GETTEXT = WM_USER + 10;      // wParam: position; lParam: buffer
inline constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
inline constexpr UINT LB_GETCOUNT = WM_USER + 12;
inline constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
inline constexpr LRESULT LB_ERR = -1;

// Combo boxes (drop-down lists).
inline constexpr UINT CB_GETLBTEXT = WM_USER + 8;     // wParam: position; lParam: buffer
inline constexpr UINT CB_GETLBTEXTLEN = WM_USER + 9;
inline constexpr UINT CB_ADDSTRING = WM_USER + 3;
inline constexpr UINT CB_DELETESTRING = WM_USER + 4;
inline constexpr UINT CB_GETCOUNT = WM_USER + 6;
inline constexpr UINT CB_GETCURSEL = WM_USER + 7;
inline constexpr UINT CB_INSERTSTRING = WM_USER + 10;
inline constexpr UINT CB_RESETCONTENT = WM_USER + 11;
inline constexpr UINT CB_SETCURSEL = WM_USER + 14;    // wParam: position, 0xFFFF none
inline constexpr LRESULT CB_ERR = -1;

// Control numbers of the standard dialog buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// ---- Styles -----------------------------------------------------------------------------

inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_MODALFRAME = 0x0080;

inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD SS_CENTER = 0x1;
inline constexpr DWORD SS_RIGHT = 0x2;
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD LBS_NOTIFY = 0x1;
inline constexpr DWORD LBS_SORT = 0x2;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr DWORD CBS_SORT = 0x100;

// ---- Window classes and windows ---------------------------------------------------------

// Built-in classes: "static", "button", "listbox", "combobox" and the dialog class
// "dialog". Other classes ("bordlg" and the custom controls, a host program's own window)
// are registered with RegisterClass. A class name is matched without regard to case.
// Returns false when the class exists already.
bool RegisterClass(std::string_view className, WindowProc proc);
bool IsClassRegistered(std::string_view className);

// Creates a window. x, y are screen coordinates for a top-level window (no parent, or a
// parent that is only its owner: WS_POPUP) and client coordinates of the parent for a
// child (WS_CHILD). Sends WM_CREATE. Returns 0 (failure) for an unknown class or a child
// without a valid parent.
HWND CreateWindow(std::string_view className, std::string_view text, DWORD style, int x, int y,
                  int width, int height, HWND parent, int controlId);
// Destroys the window and its children (WM_DESTROY to each, children first), and tells
// the frontend when it was a top-level window. Messages still queued for it are dropped
// when they are looked at. Returns false for a window that does not exist.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// The default answers of any window (text, close, a top-level window's painting), and the
// procedures of the built-in classes, for classes that build on them.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefStaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A dialog window: its DialogProc first, then WM_CLOSE as a Cancel command, then the rest.
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure at once and returns its answer; 0 for no such window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int controlId, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int controlId);  // the first child with that number, or 0
int GetDlgCtrlID(HWND hwnd);
HWND GetParent(HWND hwnd);
std::vector<HWND> GetChildren(HWND hwnd);  // in creation order
std::vector<HWND> TopLevelWindows();       // in creation order

bool SetWindowText(HWND hwnd, std::string_view text);
std::string GetWindowText(HWND hwnd);
bool SetDlgItemText(HWND dialog, int controlId, std::string_view text);
std::string GetDlgItemText(HWND dialog, int controlId);

// Returns whether the window was disabled before.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
bool ShowWindow(HWND hwnd, bool show);  // returns whether it was visible before
bool IsWindowVisible(HWND hwnd);

// Sets the check of `check` and clears that of every other button numbered first..last.
bool CheckRadioButton(HWND dialog, int first, int last, int check);
bool CheckDlgButton(HWND dialog, int controlId, WPARAM check);
WPARAM IsDlgButtonChecked(HWND dialog, int controlId);

// How the built-in list controls lay themselves out, for a frontend that draws them its own
// way: the rows a list box shows at once (each kFontCellHeight pixels, from one pixel inside
// its frame), its scroll bar's thumb in the list's own coordinates (empty when every row
// shows), and the height of a drop-down list's closed box. 0 and empty for no such control.
int ListBoxVisibleRows(HWND listBox);
RECT ListBoxScrollThumb(HWND listBox);
inline constexpr int kListBoxScrollBarWidth = 12;  // a list box's scroll bar, inside its frame
int ComboBoxClosedHeight();

// The window's rectangle in screen coordinates, and its client area (origin 0, 0).
bool GetWindowRect(HWND hwnd, RECT* rect);
bool GetClientRect(HWND hwnd, RECT* rect);
// A child's rectangle in its top-level window's client coordinates.
RECT ClientRectInTopLevel(HWND hwnd);
// Moves and sizes the window (screen coordinates for a top-level window); with repaint
// false it is not asked to repaint.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
// Asks the window to repaint at once: it gets WM_PAINT now. Counted per window.
bool UpdateWindow(HWND hwnd);
int UpdateCount(HWND hwnd);

// The module whose dialog template made the window (the dialog and its controls), else 0.
HINSTANCE GetWindowInstance(HWND hwnd);

// An opaque pointer kept with the window (the window object of ObjectWindows).
void SetWindowObject(HWND hwnd, void* object);
void* GetWindowObject(HWND hwnd);

// Top-level windows: size of the non-client frame around the client area.
inline constexpr int kFrameWidth = 3;
inline constexpr int kCaptionHeight = 18;

// ---- Dialogs ----------------------------------------------------------------------------

// A dialog template as a resource script states it; positions and sizes in dialog units.
struct DialogItemTemplate {
  std::string_view className;
  int controlId;  // -1: none
  std::string_view text;
  int x, y, width, height;
  DWORD style;  // WS_* | the class's own style bits
};
struct DialogTemplate {
  std::string_view name;       // "FZ1SAMPLELIST"; a number is written "#1414"
  std::string_view className;  // "" for the built-in dialog class
  std::string_view caption;
  int fontPointSize;
  std::string_view fontName;
  int x, y, width, height;
  DWORD style;
  std::span<const DialogItemTemplate> items;
};

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialog);
const DialogTemplate* FindDialogTemplate(HINSTANCE module, std::string_view name);

// The system's dialog base units: horizontal in the low word, vertical in the high word
// (8 x 16 unless set otherwise).
DWORD GetDialogBaseUnits();
void SetDialogBaseUnits(int horizontal, int vertical);
// Dialog units of a dialog's own font to pixels. The "helv" 8-point font of this platform
// has an average character 3/4 of the system's horizontal base unit wide and 11/16 of its
// vertical one high (6 x 11 pixels at 8 x 16); a unit is a quarter of the first and an
// eighth of the second, rounded to the nearest pixel.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// A dialog's procedure: gets every message of the dialog window before the dialog class's
// default answer; returns true when it handled the message.
using DialogProc = std::function<bool(HWND, UINT, WPARAM, LPARAM)>;

// Makes the dialog window and its controls from the template, with `owner` as its owner
// window, and sends WM_INITDIALOG to the procedure. Not shown to the frontend yet. Returns
// 0 when there is no such template, a class is unknown, or the owner is not a window.
HWND CreateDialogWindow(HINSTANCE module, std::string_view templateName, HWND owner,
                        DialogProc proc);
// Ends the modal loop of the dialog with this end code.
bool EndDialog(HWND dialog, int code);
bool IsDialogEnded(HWND dialog);
// Whether the window is a dialog that RunModalDialog presents (from before it is shown).
bool IsModalDialog(HWND dialog);
int DialogEndCode(HWND dialog);  // the code given to EndDialog, 0 before
// Presents a dialog window made by CreateDialogWindow and runs its modal loop through the
// frontend until EndDialog; the owner is disabled meanwhile. Returns the end code, or 2
// (Cancel) when there is no frontend. The window is destroyed afterwards.
int RunModalDialog(HWND dialog);
// Shows a window without waiting (a modeless dialog): the frontend presents it.
bool PresentWindow(HWND hwnd);

// ---- The message queue ------------------------------------------------------------------

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Looks for the oldest queued message for `hwnd` (any window when 0) whose number lies in
// first..last (every number when both are 0); copies it into *msg and, with PM_REMOVE,
// takes it from the queue. Every other message keeps its place. The frontend turns
// pending input into messages first.
bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
LRESULT DispatchMessage(const MSG& msg);
std::size_t QueuedMessageCount();

// The registered message for the name: the same name (without regard to case) gives the
// same number, from 0xC000 up.
UINT RegisterWindowMessage(std::string_view name);

// ---- The person's input ------------------------------------------------------------------

// The window that a press at client point (x, y) of a top-level window lands on: the
// deepest visible child there that does not answer WM_NCHITTEST with HTTRANSPARENT (the
// first in creation order among siblings), else the top-level window itself; 0 for no
// window.
HWND ChildWindowFromPoint(HWND topLevel, int x, int y);
// A point of a top-level window's client area in the client coordinates of one of its
// windows (the window's own top left is 0, 0).
POINT ClientPointIn(HWND hwnd, int topLevelX, int topLevelY);

// The keyboard focus: the window that gets the keys. Setting it sends WM_KILLFOCUS to the
// window that had it and WM_SETFOCUS to the new one; both repaint. Returns the window that
// had it. A window that goes away loses it.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Whether a key is held (VK_SHIFT, VK_MENU): the frontend keeps this up to date.
bool GetKeyState(WPARAM key);
void SetKeyState(WPARAM key, bool down);

// The keyboard of a dialog, for a modal loop to call with each message it takes: Tab and
// Shift-Tab move the focus between the controls with WS_TABSTOP (a group of radio buttons
// is one stop, at its checked button), the arrows move within a radio group, Enter presses
// the focused push button or else the default one, Escape presses Cancel, Alt with a
// mnemonic letter (the character after "&") presses that button or focuses the control
// after that label; other keys go to the focused control. A press of the mouse on a
// control that takes the focus gives it the focus. Returns true when the message was the
// dialog's and has been handled; false leaves it to the caller.
bool IsDialogMessage(HWND dialog, const MSG& msg);
// The controls of a dialog that Tab stops at, in order.
std::vector<HWND> TabStops(HWND dialog);

// ---- The screen -------------------------------------------------------------------------

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);
void SetScreenSize(int width, int height);  // 640 x 480 unless set otherwise

// ---- Frontend ---------------------------------------------------------------------------

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Runs the loop of a modal dialog until IsDialogEnded(dialog). The dialog is visible
  // and set up. A frontend that cannot ask must end the dialog (EndDialog with 2).
  virtual void RunModalLoop(HWND dialog) = 0;
  // A top-level window has become visible (a modeless window, or a modal dialog before
  // its loop).
  virtual void WindowShown(HWND) {}
  // Pixels or a control's state of the visible top-level window changed.
  virtual void WindowChanged(HWND) {}
  // A top-level window is about to be destroyed.
  virtual void WindowDestroyed(HWND) {}
  // Called by PeekMessage before it looks at the queue: post what the person did.
  virtual void PumpInput() {}
  // Shows a host's help text over its windows (its first line is the topic). A frontend
  // that takes the whole screen returns once the person has dismissed it; one that opens a
  // window of its own may return at once. By default nothing is shown.
  virtual void ShowHelp(HWND /*owner*/, std::string_view /*text*/) {}
};

// The frontend of the process (none at start: modal dialogs then end with Cancel).
// Returns the previous one. The caller keeps ownership.
Frontend* SetFrontend(Frontend* frontend);
Frontend* GetFrontend();

// A read-only picture of a window, for frontends and tests.
struct WindowInfo {
  HWND hwnd = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  int controlId = -1;
  HWND parent = 0;
  RECT rect;  // screen coordinates (top-level) or the parent's client coordinates
  bool enabled = true;
  bool visible = false;
  std::vector<std::string> items;  // list box and combo box
  int selection = -1;              // list box and combo box
  int topIndex = 0;                // list box: the first entry shown
  int checked = 0;                 // buttons
  bool pushed = false;             // buttons: pressed and not yet released
  bool focused = false;            // has the keyboard focus
  int updateCount = 0;
};
std::optional<WindowInfo> DescribeWindow(HWND hwnd);

// Test hook: destroys every window and empties the queue; the screen size and the dialog
// base units go back to their defaults. Registered classes and messages stay.
void ResetWindowsForTesting();

}  // namespace platform
