/*
 * Keeps the one application object and wraps host windows for use as dialog parents.
 * StartUserInterface registers resources and controls before it builds the object; until then
 * Application() gives nullptr and so does MakeHostWindowWrapper.
 */
#include "driver/application.h"

#include "platform/bwcc.h"
#include "resources/dialogs.h"

namespace driver {

namespace {
constexpr const char* kApplicationName = "MyDLLName";

// Kept for the library's lifetime, never destroyed (nothing of the driver runs at unload).
DriverApplication*& TheApplication() {
  static DriverApplication* application = nullptr;
  return application;
}
}  // namespace

DriverApplication::DriverApplication(platform::HINSTANCE module)
    : platform::Application(kApplicationName, module) {}

void DriverApplication::InitMainWindow() {}

void DriverApplication::Run() {}

HostWindowWrapper::HostWindowWrapper(platform::HWND window) : platform::Window(nullptr, "") {
  SetFlags(WB_ALIAS, true);
  HWindow = window;
}

HostWindowWrapper::~HostWindowWrapper() {
  // This body runs before the base destructor, which therefore finds a zero handle instead of the
  // host's window.
  if (IsFlagSet(WB_ALIAS)) HWindow = 0;
}

HostWindowWrapper* MakeHostWindowWrapper(platform::HWND window) {
  if (Application() == nullptr) return nullptr;
  return new HostWindowWrapper(window);
}

DriverApplication* Application() { return TheApplication(); }

void StartUserInterface(platform::HINSTANCE module) {
  resources::RegisterDriverResources(module);
  platform::UseBWCCDialogs();
  if (TheApplication() == nullptr) TheApplication() = new DriverApplication(module);
}

}  // namespace driver
