// Dialogs (user.h): templates, dialog units, making a dialog from its template, and the
// modal loop.
#include <string>
#include <utility>

#include "platform/user.h"
#include "platform/window_table.h"

namespace platform {

using namespace window_table;

// ---- Dialogs ------------------------------------------------------------------------------

void RegisterDialogTemplate(HINSTANCE module, const DialogTemplate& dialog) {
  // The table keeps a pointer to the caller's template, not a copy, so the template must outlive
  // its use here. Registering the same name again, in whatever case, replaces the pointer.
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
  M().baseUnitX = horizontal;
  M().baseUnitY = vertical;
}

// units x (3/4 base) / 4 and units x (11/16 base) / 8, to the nearest pixel (halves up).
int DialogUnitsToPixelsX(int units) {
  // With a base of 8, 10 units give 240, then 248 / 16 = 15 pixels. Negative values are rounded by
  // magnitude, so -4.5 becomes -5, the mirror of 4.5 becoming 5.
  int num = units * M().baseUnitX * 3;
  return num >= 0 ? (num + 8) / 16 : -((-num + 8) / 16);
}
int DialogUnitsToPixelsY(int units) {
  int num = units * M().baseUnitY * 11;
  return num >= 0 ? (num + 64) / 128 : -((-num + 64) / 128);
}

// All lookups are checked before a window is made, so an unknown template, owner or class returns
// 0 with nothing to undo.
HWND CreateDialogWindow(HINSTANCE module, std::string_view templateName, HWND owner,
                        DialogProc proc) {
  const DialogTemplate* t = FindDialogTemplate(module, templateName);
  if (t == nullptr) return 0;
  if (owner != 0 && !IsWindow(owner)) return 0;
  std::string className = t->className.empty() ? "dialog" : std::string(t->className);
  if (!IsClassRegistered(className)) return 0;
  for (const DialogItemTemplate& item : t->items) {
    if (!IsClassRegistered(item.className)) return 0;
  }
  int clientW = DialogUnitsToPixelsX(t->width);
  int clientH = DialogUnitsToPixelsY(t->height);
  // The dialog starts hidden whatever its template says; PresentWindow shows it later.
  DWORD style = (t->style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP;
  // The template gives the size of the client area, so the frame is added on both sides. The
  // caption counts only when all bits of WS_CAPTION are set.
  int frameW = HasFrame(style) ? 2 * kFrameWidth : 0;
  int frameH = frameW + ((style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
  int x = DialogUnitsToPixelsX(t->x), y = DialogUnitsToPixelsY(t->y);
  // A top-level owner shifts the template's position by its own top left corner.
  if (Window* o = Find(owner); o != nullptr && !o->IsChild()) {
    x += o->rect.left;
    y += o->rect.top;
  }
  // The destructor resets the module on each way out, and the scope lasts through WM_INITDIALOG.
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
      DestroyWindow(dialog);
      return 0;
    }
  }
  // The procedure is installed only once all the controls exist, so WM_INITDIALOG can rely on
  // them.
  Find(dialog)->dialogProc = std::move(proc);
  Repaint(dialog);
  SendMessage(dialog, WM_INITDIALOG, 0, 0);
  // Handling WM_INITDIALOG may destroy the dialog, so the handle is checked again.
  return IsWindow(dialog) ? dialog : 0;
}

// Only records the result; RunModalDialog destroys the window afterwards. A second call overwrites
// the code.
bool EndDialog(HWND dialog, int code) {
  Window* w = Find(dialog);
  if (w == nullptr || !w->isDialog) return false;
  w->ended = true;
  w->endCode = code;
  return true;
}

// A destroyed dialog counts as ended, so a wait on this cannot outlast the window.
bool IsDialogEnded(HWND dialog) {
  Window* w = Find(dialog);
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

// Disables the owner while the dialog runs and enables it again only if it was enabled before.
// Without a frontend, or when the loop returns with the dialog not ended, the result is IDCANCEL.
int RunModalDialog(HWND dialog) {
  Window* w = Find(dialog);
  if (w == nullptr) return IDCANCEL;
  w->modal = true;
  HWND owner = w->parent;
  bool ownerWasEnabled = IsWindowEnabled(owner);
  if (owner != 0) EnableWindow(owner, false);
  Frontend* frontend = M().frontend;
  if (frontend == nullptr) {
    EndDialog(dialog, IDCANCEL);
  } else {
    PresentWindow(dialog);
    if (!IsDialogEnded(dialog)) frontend->RunModalLoop(dialog);
    if (!IsDialogEnded(dialog)) EndDialog(dialog, IDCANCEL);
  }
  int code = IsWindow(dialog) ? DialogEndCode(dialog) : IDCANCEL;
  if (owner != 0 && ownerWasEnabled) EnableWindow(owner, true);
  DestroyWindow(dialog);
  return code;
}

// A window already visible is not painted or announced again. Painting comes before WindowShown,
// so the frontend is told after the window had its chance to draw.
bool PresentWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->IsChild()) return false;
  if (w->visible) return true;
  w->visible = true;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  if (M().frontend != nullptr) M().frontend->WindowShown(hwnd);
  return true;
}

}  // namespace platform
