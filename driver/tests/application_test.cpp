// Start-up of the driver's user interface: the custom controls in charge of the dialogs,
// the dialog factors and the status message, the application object, and the wrapper that
// stands for the host's window.
#include "driver/application.h"

#include <gtest/gtest.h>

#include "driver/state.h"
#include "platform/owl.h"
#include "platform/real48.h"
#include "platform/user.h"

namespace driver {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  // LibraryStartup does its work once per process, so DriverState carries over from test to test.
  // Windows are reset before and after each test instead, which keeps window and message counts
  // independent of the order of tests.
  void SetUp() override {
    LibraryStartup();
    platform::ResetWindowsForTesting();
  }
  void TearDown() override { platform::ResetWindowsForTesting(); }
};

TEST_F(ApplicationTest, StartUpLeavesTheDialogMachineryReady) {
  DriverState& s = State();
  // At the standard base units of 8 x 16 pixels both factors are 1.0.
  EXPECT_EQ(platform::GetDialogBaseUnits(), platform::MAKELONG(8, 16));
  // Start-up divides the low word of the base units by 8 and the high word by 16, so 8 x 16 gives
  // 8/8 and 16/16.
  EXPECT_EQ(s.dialogFactorX, platform::Real48::FromInt(1));
  EXPECT_EQ(s.dialogFactorY, platform::Real48::FromInt(1));
  EXPECT_NE(s.statusMessage, 0);
  // Registering a name a second time returns the number it already has, so equality shows that
  // start-up registered this exact text.
  EXPECT_EQ(s.statusMessage, platform::RegisterWindowMessage("Halvern Status Message"));
  for (const char* cls : {"bordlg", "BorBtn", "BorRadio", "BorShade"}) {
    EXPECT_TRUE(platform::IsClassRegistered(cls)) << cls;
  }
  EXPECT_NE(platform::GetDialogRoutines().createDialog, &platform::CreateDialogWindow)
      << "the custom controls make the dialogs";
  EXPECT_NE(platform::FindDialogTemplate(s.module, "FZ1SAMPLELIST"), nullptr);
  EXPECT_NE(platform::FindDialogTemplate(s.module, "PROGRESS"), nullptr);
}

TEST_F(ApplicationTest, TheApplicationObjectMakesNoWindowAndRunsNoLoop) {
  DriverApplication* app = Application();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->Name, "MyDLLName");
  EXPECT_EQ(app->hInstance, State().module);
  EXPECT_EQ(platform::GetApplication(), app);
  platform::HWND host = platform::CreateWindow("static", "host", platform::WS_POPUP, 0, 0, 10, 10, 0, 0);
  // This message is bait: a message loop in Run would take it, and the queue count at the end
  // would drop to 0.
  platform::PostMessage(host, platform::WM_LBUTTONDOWN, 0, 0);
  // Counted after the host window exists, so a difference later can only come from InitMainWindow
  // or Run.
  std::size_t windows = platform::TopLevelWindows().size();
  app->InitMainWindow();
  app->Run();
  EXPECT_EQ(app->MainWindow, nullptr);
  EXPECT_EQ(platform::TopLevelWindows().size(), windows);
  EXPECT_EQ(platform::QueuedMessageCount(), 1u) << "no message was taken from the queue";
}

TEST_F(ApplicationTest, TheWrapperStandsForTheHostsWindowAndLeavesIt) {
  platform::HWND host = platform::CreateWindow("static", "host", platform::WS_POPUP, 0, 0, 10, 10, 0, 0);
  // The second round wraps the same handle again, which works only if deleting the first wrapper
  // left the host's window alive.
  for (int showing = 0; showing < 2; ++showing) {
    HostWindowWrapper* wrapper = MakeHostWindowWrapper(host);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->HWindow, host);
    EXPECT_EQ(wrapper->Parent, nullptr);
    EXPECT_TRUE(wrapper->IsFlagSet(platform::WindowsObject::WB_ALIAS));
    delete wrapper;
    EXPECT_TRUE(platform::IsWindow(host)) << "showing " << showing;
  }
}

}  // namespace
}  // namespace driver
