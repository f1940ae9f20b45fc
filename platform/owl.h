// Window, dialog and application objects: the object layer that the driver derives its
// dialogs, its application object and its host window wrapper from.
//
// A window object stands for one window (HWindow). It has a virtual set-up step, run once
// when the window exists and before it is shown, and answers commands by control number:
// an answer is set per number, and a derived type that sets its own answer for a number
// replaces the one before (and may call it). A dialog answers OK (1) and Cancel (2).
//
// The application object runs modal dialogs (ExecDialog) and creates modeless windows
// (MakeWindow); both check the object, report failures through the virtual Error step and
// release the object they could not use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/kernel.h"
#include "platform/user.h"

namespace platform {

// The message an answer is given: the window, the message and its parameters.
struct Message {
  HWND receiver = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
};

// Error codes of the object layer (negative, as end codes of a dialog that failed).
inline constexpr int EM_INVALIDWINDOW = -1;
inline constexpr int EM_INVALIDMODULE = -4;

class WindowsObject {
 public:
  explicit WindowsObject(WindowsObject* parent);
  virtual ~WindowsObject();
  WindowsObject(const WindowsObject&) = delete;
  WindowsObject& operator=(const WindowsObject&) = delete;

  // The window, 0 while there is none.
  HWND HWindow = 0;
  WindowsObject* Parent;
  // 0 when the object is usable; an error code (EM_*) when its construction failed.
  int Status = 0;

  // The object stands for a window it does not own: its destruction leaves the window alone.
  static constexpr std::uint16_t WB_ALIAS = 0x0001;
  void SetFlags(std::uint16_t mask, bool on);
  bool IsFlagSet(std::uint16_t mask) const { return (flags_ & mask) != 0; }

  // The set-up step: called once when the window exists and before it is shown.
  virtual void SetupWindow() {}
  // Whether the window may close now.
  virtual bool CanClose() { return true; }

  using Answer = std::function<void(Message&)>;
  void SetAnswer(int controlId, Answer answer);
  // Runs the answer for the control; false when there is none. The answer may release the
  // object (a modeless dialog's Cancel does).
  bool AnswerCommand(int controlId, Message& message);

  // Destroys the window (unless it is a foreign one) and releases the object.
  void ShutDownWindow();

 protected:
  // Binds the object to its window once the window exists.
  void Attach(HWND hwnd);

 private:
  std::uint16_t flags_ = 0;
  std::map<int, Answer> answers_;
};

// A plain window object.
class Window : public WindowsObject {
 public:
  Window(WindowsObject* parent, std::string_view title);
  std::string Title;
};

// The routines the object layer makes and runs its dialogs with. A custom-control library
// may put its own in charge (bwcc.h).
struct DialogRoutines {
  HWND (*createDialog)(HINSTANCE module, std::string_view templateName, HWND owner, DialogProc proc);
  int (*runModalDialog)(HWND dialog);
};
void SetDialogRoutines(const DialogRoutines& routines);
const DialogRoutines& GetDialogRoutines();

class Dialog : public WindowsObject {
 public:
  // The template is looked up in `module` (0: the application object's module).
  Dialog(WindowsObject* parent, std::string_view resourceName, HINSTANCE module = 0);

  std::string ResourceName;
  HINSTANCE Module;
  bool IsModal = false;

  // The OK step: if the dialog may close, ends it with 1.
  virtual void Ok(Message& message);
  // The Cancel step: ends it with 2.
  virtual void Cancel(Message& message);
  // A modal dialog's loop ends with the code; a modeless dialog's window is destroyed and
  // the object released.
  void EndDlg(int code);

  // Modal: makes the window with the parent's window as owner and runs its loop. Returns
  // the end code, or a negative error code when the window could not be made.
  int Execute();
  // Modeless: makes the window (shown at once when its template says visible). False when
  // it could not be made.
  bool Create();

 private:
  DialogProc MakeDialogProc();
};

class Application {
 public:
  Application(std::string_view name, HINSTANCE module);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::string Name;
  HINSTANCE hInstance;
  WindowsObject* MainWindow = nullptr;
  int lastError = 0;  // the last code given to Error

  // Makes the main window (the default makes a plain one) and runs the message loop.
  virtual void InitMainWindow();
  virtual void Run();
  // Reports an error code; the default keeps it in lastError.
  virtual void Error(int code);

  // Whether the object is usable; reports its Status through Error when it is not.
  bool ValidWindow(WindowsObject* object);
  // Runs the dialog modally and releases it; returns its end code (1 OK, 2 Cancel), 2 when
  // it could not be run (after Error with the negative code).
  int ExecDialog(Dialog* dialog);
  // Creates a modeless window for the object; on failure reports it, releases the object
  // and returns nullptr.
  WindowsObject* MakeWindow(WindowsObject* object);
};

// The application object of the process (the last one constructed), or nullptr.
Application* GetApplication();

}  // namespace platform
