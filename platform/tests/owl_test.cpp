/*
 * Runs modal and modeless dialogs, and plain Window objects, and checks what they answer and when
 * they are destroyed. For a modal dialog ExecDialog reaches the frontend's RunModalLoop, where
 * Presser sends mouse messages to the chosen buttons; the dialogs' handlers and destructors write
 * to Log, which the tests compare. The frontend and the log are shared by the whole process, so
 * the fixture sets them up before each test and puts the earlier frontend back afterwards.
 */
#include "platform/owl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr HINSTANCE kModule = 43;
constexpr DialogItemTemplate kItems[] = {
    {"button", IDOK, "OK", 4, 4, 30, 14, BS_DEFPUSHBUTTON},
    {"button", IDCANCEL, "Cancel", 4, 20, 30, 14, BS_PUSHBUTTON},
    {"button", 998, "Help", 4, 36, 30, 14, BS_PUSHBUTTON},
};
constexpr DialogTemplate kDialog{"OWLTEST", "", "Owl", 8, "helv", 0, 0, 60, 60, WS_CAPTION, kItems};
constexpr DialogTemplate kModeless{"OWLMODELESS", "", "Modeless", 8, "helv", 0, 0, 60, 60,
                                   WS_CAPTION | WS_VISIBLE, kItems};

// Presses the buttons given, in order, in each modal dialog.
class Presser : public Frontend {
 public:
  // Read when RunModalLoop runs, so a test has to fill it before it calls ExecDialog.
  std::vector<int> presses;
  void RunModalLoop(HWND dialog) override {
    for (int id : presses) {
      // A press can end the dialog; the ids left over are then dropped, since its buttons may no
      // longer take messages.
      if (IsDialogEnded(dialog)) break;
      HWND b = GetDlgItem(dialog, id);
      SendMessage(b, WM_LBUTTONDOWN, 0, 0);
      SendMessage(b, WM_LBUTTONUP, 0, 0);
    }
  }
};

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Two levels: the first answers 998, the second replaces OK and calls the base's step.
class Base : public Dialog {
 public:
  explicit Base(WindowsObject* parent, const char* name = "OWLTEST") : Dialog(parent, name, kModule) {
    SetAnswer(998, [](Message&) { Log().push_back("help"); });
  }
  ~Base() override { Log().push_back("released"); }
  void SetupWindow() override { Log().push_back("setup " + std::to_string(HWindow != 0)); }
};
class Derived : public Base {
 public:
  using Base::Base;
  explicit Derived(WindowsObject* parent) : Base(parent) {
    // Set after Base's constructor has set the answer for 998, so a Derived answers both. Ok(m) is
    // what ends the dialog with IDOK; without it the press would only be logged.
    SetAnswer(IDOK, [this](Message& m) {
      Log().push_back("accept");
      Ok(m);
    });
  }
};

class OwlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowsForTesting();
    RegisterDialogTemplate(kModule, kDialog);
    RegisterDialogTemplate(kModule, kModeless);
    Log().clear();
    previous_ = SetFrontend(&frontend);
  }
  void TearDown() override {
    // Done before the fixture goes, because the frontend installed in SetUp is a member of it and
    // the pointer would dangle.
    SetFrontend(previous_);
    ResetWindowsForTesting();
  }
  Presser frontend;
  Application app{"OwlTest", kModule};

 private:
  Frontend* previous_ = nullptr;
};

TEST_F(OwlTest, ModalDialogsAnswerByNumberAndAreReleased) {
  struct Case {
    std::vector<int> presses;
    int code;
    std::vector<std::string> log;
  } cases[] = {
      {{998, IDOK}, IDOK, {"setup 1", "help", "accept", "released"}},
      {{IDCANCEL}, IDCANCEL, {"setup 1", "released"}},
      {{}, IDCANCEL, {"setup 1", "released"}},  // a frontend that never ends it
  };
  for (const Case& c : cases) {
    Log().clear();
    frontend.presses = c.presses;
    // Nothing here deletes the dialog: "released" as the last log entry shows that ExecDialog did.
    // In the first case 998 only logs "help" and the loop goes on to IDOK.
    EXPECT_EQ(app.ExecDialog(new Derived(nullptr)), c.code);
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(TopLevelWindows().empty());
  }
}

TEST_F(OwlTest, ADialogThatCannotBeMadeIsReportedAndReleased) {
  EXPECT_EQ(app.ExecDialog(new Base(nullptr, "NOSUCH")), IDCANCEL);
  EXPECT_EQ(app.lastError, EM_INVALIDWINDOW);
  // No "setup" entry comes before it: SetupWindow is not reached when the template is not found.
  EXPECT_EQ(Log(), std::vector<std::string>{"released"});
  Log().clear();
  EXPECT_EQ(app.MakeWindow(new Base(nullptr, "NOSUCH")), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{"released"});
}

TEST_F(OwlTest, ModelessDialogsShowAtOnceAndCancelReleasesThem) {
  auto* dialog = static_cast<Base*>(app.MakeWindow(new Base(nullptr, "OWLMODELESS")));
  ASSERT_NE(dialog, nullptr);
  // Copied while the object lives: the cancel below deletes the dialog, so its HWindow can't be
  // read afterwards.
  HWND hwnd = dialog->HWindow;
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(Log(), std::vector<std::string>{"setup 1"});
  HWND cancel = GetDlgItem(hwnd, IDCANCEL);
  SendMessage(cancel, WM_LBUTTONDOWN, 0, 0);
  SendMessage(cancel, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(Log().back(), "released");
}

TEST_F(OwlTest, AnAliasLeavesItsWindowAlone) {
  HWND host = CreateWindow("static", "host", WS_POPUP, 0, 0, 10, 10, 0, 0);
  {
    // The inner block ends the object's life before the handle is checked, here and for the owner
    // below.
    Window alias(nullptr, "");
    alias.SetFlags(WindowsObject::WB_ALIAS, true);
    alias.HWindow = host;
  }
  EXPECT_TRUE(IsWindow(host));
  {
    Window owner(nullptr, "");
    owner.HWindow = host;
  }
  EXPECT_FALSE(IsWindow(host)) << "an object that owns its window destroys it";
  EXPECT_EQ(GetApplication(), &app);
}

}  // namespace
}  // namespace platform
