/*
 * Ties C++ objects to windows and runs dialogs on them. A dialog's procedure binds object and
 * window at WM_INITDIALOG, sends each WM_COMMAND to the answer stored for its control number, and
 * drops the binding at WM_DESTROY. Modal dialogs go through ExecDialog and Execute, modeless ones
 * through MakeWindow and Create. Both paths may delete the object, so it must come from new. The
 * current application and the dialog routines are shared process-wide.
 */
#include "platform/owl.h"

namespace platform {

namespace {

Application*& CurrentApplication() {
  static Application* application = nullptr;
  return application;
}

DialogRoutines& Routines() {
  static DialogRoutines routines{CreateDialogWindow, RunModalDialog};
  return routines;
}

}  // namespace

// ---- Window objects -----------------------------------------------------------------------

WindowsObject::WindowsObject(WindowsObject* parent) : Parent(parent) {}

// HWindow and the binding are cleared before DestroyWindow, so a WM_DESTROY arriving meanwhile
// does not reach this half-destroyed object. A binding that belongs to another object stays.
WindowsObject::~WindowsObject() {
  HWND hwnd = HWindow;
  HWindow = 0;
  if (hwnd != 0 && GetWindowObject(hwnd) == this) SetWindowObject(hwnd, nullptr);
  if (hwnd != 0 && !IsFlagSet(WB_ALIAS)) DestroyWindow(hwnd);
}

void WindowsObject::SetFlags(std::uint16_t mask, bool on) {
  flags_ = on ? (flags_ | mask) : (flags_ & ~mask);
}

void WindowsObject::SetAnswer(int controlId, Answer answer) { answers_[controlId] = std::move(answer); }

bool WindowsObject::AnswerCommand(int controlId, Message& message) {
  auto it = answers_.find(controlId);
  if (it == answers_.end()) return false;
  Answer answer = it->second;  // the answer may release this object
  answer(message);
  return true;
}

// With HWindow already 0, the destructor does not destroy the window a second time. For an alias
// HWindow stays set, and the destructor removes only the binding.
void WindowsObject::ShutDownWindow() {
  if (HWindow != 0 && !IsFlagSet(WB_ALIAS)) {
    HWND hwnd = HWindow;
    HWindow = 0;
    SetWindowObject(hwnd, nullptr);
    DestroyWindow(hwnd);
  }
  delete this;
}

void WindowsObject::Attach(HWND hwnd) {
  HWindow = hwnd;
  SetWindowObject(hwnd, this);
}

Window::Window(WindowsObject* parent, std::string_view title) : WindowsObject(parent), Title(title) {}

// ---- Dialogs ------------------------------------------------------------------------------

void SetDialogRoutines(const DialogRoutines& routines) { Routines() = routines; }
const DialogRoutines& GetDialogRoutines() { return Routines(); }

// The two answers call the virtual Ok and Cancel, so an override takes effect without a new
// SetAnswer.
Dialog::Dialog(WindowsObject* parent, std::string_view resourceName, HINSTANCE module)
    : WindowsObject(parent), ResourceName(resourceName), Module(module) {
  if (Module == 0 && GetApplication() != nullptr) Module = GetApplication()->hInstance;
  if (Module == 0) Status = EM_INVALIDMODULE;
  SetAnswer(IDOK, [this](Message& m) { Ok(m); });
  SetAnswer(IDCANCEL, [this](Message& m) { Cancel(m); });
}

void Dialog::Ok(Message&) {
  if (CanClose()) EndDlg(IDOK);
}

void Dialog::Cancel(Message&) { EndDlg(IDCANCEL); }

// In the modeless case the object is deleted on return, so callers must not touch it afterwards.
void Dialog::EndDlg(int code) {
  if (IsModal) {
    EndDialog(HWindow, code);
  } else {
    ShutDownWindow();
  }
}

// The procedure holds a plain pointer to the object. Comparing it with the window's binding before
// use keeps late messages from following a deleted object.
DialogProc Dialog::MakeDialogProc() {
  return [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> bool {
    switch (message) {
      case WM_INITDIALOG:
        Attach(hwnd);
        SetupWindow();
        return true;
      case WM_COMMAND: {
        if (GetWindowObject(hwnd) != this) return false;
        // The control number is the low 16 bits read as signed: 0xFFFF looks up answer -1.
        Message m{hwnd, message, wParam, lParam, 0};
        // After the answer this object may be gone: nothing of it is used below.
        return AnswerCommand(static_cast<std::int16_t>(wParam), m);
      }
      case WM_DESTROY:
        // (the object may be gone already: only a live binding is followed)
        if (GetWindowObject(hwnd) == this) {
          SetWindowObject(hwnd, nullptr);
          HWindow = 0;
        }
        return false;
      default:
        return false;
    }
  };
}

// IsModal is set before the window exists, so an EndDlg called from SetupWindow already takes the
// EndDialog branch instead of deleting the object.
int Dialog::Execute() {
  IsModal = true;
  HWND owner = Parent != nullptr ? Parent->HWindow : 0;
  HWND hwnd = Routines().createDialog(Module, ResourceName, owner, MakeDialogProc());
  if (hwnd == 0) return EM_INVALIDWINDOW;
  int code = Routines().runModalDialog(hwnd);
  HWindow = 0;
  return code;
}

bool Dialog::Create() {
  IsModal = false;
  HWND owner = Parent != nullptr ? Parent->HWindow : 0;
  HWND hwnd = Routines().createDialog(Module, ResourceName, owner, MakeDialogProc());
  if (hwnd == 0) return false;
  const DialogTemplate* t = FindDialogTemplate(Module, ResourceName);
  if (t != nullptr && (t->style & WS_VISIBLE)) PresentWindow(hwnd);
  return true;
}

// ---- The application object ---------------------------------------------------------------

Application::Application(std::string_view name, HINSTANCE module) : Name(name), hInstance(module) {
  CurrentApplication() = this;
}

// If A and then B were constructed, destroying A leaves B current; destroying B leaves none, not
// A.
Application::~Application() {
  if (CurrentApplication() == this) CurrentApplication() = nullptr;
}

void Application::InitMainWindow() { MainWindow = new Window(nullptr, Name); }

// PeekMessage does not wait, so an empty queue ends the loop even while the main window exists.
void Application::Run() {
  InitMainWindow();
  MSG msg;
  while (MainWindow != nullptr && IsWindow(MainWindow->HWindow)) {
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(msg);
    else break;
  }
}

void Application::Error(int code) { lastError = code; }

bool Application::ValidWindow(WindowsObject* object) {
  if (object == nullptr) return false;
  if (object->Status != 0) {
    Error(object->Status);
    return false;
  }
  return true;
}

// A failure is reported once: with Status -4, ValidWindow calls Error(-4), the second Error is
// skipped, and the caller gets IDCANCEL.
int Application::ExecDialog(Dialog* dialog) {
  if (dialog == nullptr) return IDCANCEL;
  int code = ValidWindow(dialog) ? dialog->Execute() : dialog->Status;
  if (code < 0) {
    if (dialog->Status == 0) Error(code);
    code = IDCANCEL;
  }
  delete dialog;
  return code;
}

// Only a Dialog can be created here; another type is reported as EM_INVALIDWINDOW and deleted.
WindowsObject* Application::MakeWindow(WindowsObject* object) {
  if (object == nullptr) return nullptr;
  if (!ValidWindow(object)) {
    delete object;
    return nullptr;
  }
  auto* dialog = dynamic_cast<Dialog*>(object);
  if (dialog == nullptr || !dialog->Create()) {
    Error(EM_INVALIDWINDOW);
    delete object;
    return nullptr;
  }
  return object;
}

Application* GetApplication() { return CurrentApplication(); }

}  // namespace platform
