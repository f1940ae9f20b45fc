// The driver's application object and the wrapper that lets the host's window be the
// parent of the driver's dialogs.
#pragma once

#include "platform/kernel.h"
#include "platform/owl.h"

namespace driver {

// The application object: it makes no main window and runs no message loop; the driver's
// dialogs are run and created through it.
class DriverApplication : public platform::Application {
 public:
  explicit DriverApplication(platform::HINSTANCE module);
  void InitMainWindow() override;
  void Run() override;
};

// Stands for a window the driver does not own: destroying the wrapper leaves the window.
class HostWindowWrapper : public platform::Window {
 public:
  explicit HostWindowWrapper(platform::HWND window);
  ~HostWindowWrapper() override;
};

// A new wrapper for the window (the caller owns it). Needs the application object.
HostWindowWrapper* MakeHostWindowWrapper(platform::HWND window);

// The application object "MyDLLName", or nullptr before start-up.
DriverApplication* Application();

// The start-up steps of the driver's user interface, in this order: registers the dialog
// templates, bitmaps and cursor TIMECURS of the module; puts the custom controls in charge
// of the dialogs; constructs the application object "MyDLLName" (once).
void StartUserInterface(platform::HINSTANCE module);

}  // namespace driver
