/*
 * Exercises the window layer through its public calls: the message queue, the built-in controls,
 * text and enabling, dialog units, and dialogs made from templates. Each test starts from an
 * emptied window list and gets one popup whose procedure records what reaches it. Controls are
 * made as children of that popup and driven by sent mouse and control messages, and results are
 * read back through return values, DescribeWindow and the recorded messages. Classes and templates
 * stay registered from one test to the next, so the fixture and the template constants are built
 * to allow for that.
 */
#include "platform/user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"

namespace platform {
namespace {

// A text in global memory, for the messages that take a far pointer.
class FarText {
 public:
  // The text must fit the block: size is both the number of bytes allocated and the limit handed
  // to WriteCString.
  explicit FarText(const std::string& text, std::uint32_t size = 80)
      : handle_(GlobalAlloc(GHND, size)), block_(GlobalLock(handle_)) {
    WriteCString(block_, 0, text, size);
  }
  ~FarText() { GlobalFree(handle_); }
  LPARAM lParam() const { return block_.SegPtr(); }
  std::string Read() const { return ReadCString(block_, 0, 79); }

 private:
  // handle_ has to stay declared before block_, because members are initialised in declaration
  // order and block_ is made by locking handle_.
  HGLOBAL handle_;
  FarPtr block_;
};

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowsForTesting();
    // Class registrations outlive a reset, and registering the same name again keeps the first
    // procedure. From the second fixture on this call therefore changes nothing, which is why the
    // lambda finds the current vector through Received() instead of capturing it.
    RegisterClass("UserTestReceiver", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (Received() != nullptr) Received()->push_back(MSG{h, m, w, l, 0});
      return DefWindowProc(h, m, w, l);
    });
    // Set before the window is made, so received already holds the WM_CREATE and WM_PAINT of top
    // when a test body begins.
    Received() = &received;
    top = CreateWindow("UserTestReceiver", "top", WS_POPUP, 0, 0, 200, 100, 0, 0);
  }
  void TearDown() override {
    // Cleared before the reset, so the WM_DESTROY sent to top is not recorded and no pointer to
    // this fixture's vector is left behind.
    Received() = nullptr;
    ResetWindowsForTesting();
  }
  static std::vector<MSG>*& Received() {
    static std::vector<MSG>* r = nullptr;
    return r;
  }
  // The id is what GetDlgItem and the calls built on it look up under top. All children lie at the
  // same place, since these tests send mouse messages straight to a handle.
  HWND Child(const char* cls, int id, DWORD style = 0) {
    return CreateWindow(cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 60, 40, top, id);
  }
  // A button puts its control id in the wParam of WM_COMMAND, so this gives the ids clicked, in
  // order.
  std::vector<UINT> Commands() const {
    std::vector<UINT> ids;
    for (const MSG& m : received) {
      if (m.message == WM_COMMAND) ids.push_back(m.wParam);
    }
    return ids;
  }

  HWND top = 0;
  std::vector<MSG> received;
};

TEST_F(UserTest, PeekMessageFiltersByWindowAndRangeAndKeepsTheRestInOrder) {
  HWND a = Child("button", 1);
  HWND b = Child("button", 2);
  PostMessage(a, WM_MOUSEMOVE, 1, 0);
  PostMessage(b, WM_LBUTTONDOWN, 2, 0);
  PostMessage(a, WM_LBUTTONDOWN, 3, 0);
  PostMessage(a, WM_LBUTTONUP, 4, 0);
  MSG msg;
  // The oldest WM_LBUTTONDOWN belongs to b, so the window filter must pass over it and find the
  // one with wParam 3; PM_NOREMOVE leaves all four queued.
  EXPECT_TRUE(PeekMessage(&msg, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 3);
  EXPECT_EQ(QueuedMessageCount(), 4u);
  EXPECT_TRUE(PeekMessage(&msg, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3);
  EXPECT_FALSE(PeekMessage(&msg, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&msg, top, 0, 0, PM_REMOVE)) << "a parent's filter takes no child's message";
  std::vector<WPARAM> rest;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) rest.push_back(msg.wParam);
  EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2, 4}));

  PostMessage(a, WM_LBUTTONDOWN, 5, 0);
  // Message 5 is still queued when its window goes; PeekMessage drops it while scanning.
  DestroyWindow(a);
  EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "messages of a destroyed window are dropped";
  EXPECT_FALSE(PostMessage(a, WM_LBUTTONDOWN, 0, 0));
}

TEST_F(UserTest, ListAndComboBoxesAnswerTheirMessages) {
  struct Kind {
    const char* cls;
    UINT add, insert, reset, setSel, getSel, getText, count;
  } kinds[] = {
      {"listbox", LB_ADDSTRING, LB_INSERTSTRING, LB_RESETCONTENT, LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT, LB_GETCOUNT},
      {"combobox", CB_ADDSTRING, CB_INSERTSTRING, CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT,
       CB_GETCOUNT},
  };
  for (const Kind& k : kinds) {
    HWND box = Child(k.cls, 7);
    FarText b("b"), a("a"), c("c"), out("");
    EXPECT_EQ(SendDlgItemMessage(top, 7, k.add, 0, b.lParam()), 0);
    EXPECT_EQ(SendDlgItemMessage(top, 7, k.add, 0, c.lParam()), 1) << "not sorted: appended";
    EXPECT_EQ(SendDlgItemMessage(top, 7, k.insert, 0, a.lParam()), 0);
    // 0xFFFF read as a signed 16-bit number is -1, so the item goes after the three present, at
    // index 3.
    EXPECT_EQ(SendMessage(box, k.insert, 0xFFFF, b.lParam()), 3) << "position -1 is the end";
    EXPECT_EQ(DescribeWindow(box)->items, (std::vector<std::string>{"a", "b", "c", "b"}));
    // Adding and inserting items selects nothing by itself.
    EXPECT_EQ(SendMessage(box, k.getSel, 0, 0), -1);
    EXPECT_EQ(SendMessage(box, k.setSel, 2, 0), 2);
    EXPECT_EQ(SendMessage(box, k.getSel, 0, 0), 2);
    EXPECT_EQ(SendMessage(box, k.getText, 2, out.lParam()), 1);
    EXPECT_EQ(out.Read(), "c");
    EXPECT_EQ(SendMessage(box, k.setSel, 9, 0), -1) << "out of range";
    // The failed selection also cleared the earlier one, index 2.
    EXPECT_EQ(SendMessage(box, k.getSel, 0, 0), -1);
    EXPECT_EQ(SendMessage(box, k.add, 0, FarPtr(0x7777, 0).SegPtr()), -1) << "a bad pointer adds nothing";
    EXPECT_EQ(SendMessage(box, k.count, 0, 0), 4);
    SendMessage(box, k.reset, 0, 0);
    EXPECT_EQ(SendMessage(box, k.count, 0, 0), 0);
    // The next kind uses id 7 again, and GetDlgItem returns the first child with a given id, so
    // the old box has to go first.
    DestroyWindow(box);
  }
}

TEST_F(UserTest, AutomaticRadioButtonsKeepOneOnInTheirGroup) {
  HWND left = Child("button", 10, BS_AUTORADIOBUTTON | WS_GROUP);
  HWND right = Child("button", 11, BS_AUTORADIOBUTTON);
  HWND other = Child("button", 12, BS_AUTORADIOBUTTON | WS_GROUP);
  CheckDlgButton(top, 12, BST_CHECKED);
  // Setting checks by message sends no WM_COMMAND, so Commands() later holds just the one real
  // click on 11.
  CheckRadioButton(top, 10, 11, 10);
  EXPECT_EQ(IsDlgButtonChecked(top, 10), 1);
  SendMessage(right, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(top, 11), 0) << "a press alone does not click";
  EXPECT_TRUE(DescribeWindow(right)->pushed);
  SendMessage(right, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(top, 10), 0);
  EXPECT_EQ(IsDlgButtonChecked(top, 11), 1);
  EXPECT_EQ(IsDlgButtonChecked(top, 12), 1) << "another group is left alone";
  EXPECT_EQ(Commands(), std::vector<UINT>{11});

  CheckRadioButton(top, 10, 11, 13);
  EXPECT_EQ(IsDlgButtonChecked(top, 10) + IsDlgButtonChecked(top, 11), 0) << "a number outside clears all";
  EnableWindow(left, false);
  SendMessage(left, WM_LBUTTONDOWN, 0, 0);
  // The disabled button never became pushed, so the release finds nothing to complete and no
  // second command is sent.
  SendMessage(left, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(IsDlgButtonChecked(top, 10), 0) << "a disabled button takes no click";
  EXPECT_EQ(Commands().size(), 1u);
  (void)other;
}

TEST_F(UserTest, TextsEnablingAndRegisteredMessages) {
  HWND label = Child("static", 5);
  FarText text("Voice"), out("");
  EXPECT_EQ(SendMessage(label, WM_SETTEXT, 0, text.lParam()), 1);
  EXPECT_EQ(GetDlgItemText(top, 5), "Voice");
  // The 3 counts the terminator, which leaves room for two characters.
  EXPECT_EQ(SendMessage(label, WM_GETTEXT, 3, out.lParam()), 2);
  EXPECT_EQ(out.Read(), "Vo");
  SetDlgItemText(top, 5, "Sum");
  EXPECT_EQ(GetWindowText(label), "Sum");
  EXPECT_FALSE(EnableWindow(label, false));
  EXPECT_FALSE(IsWindowEnabled(label));
  EXPECT_TRUE(EnableWindow(label, true)) << "it was disabled";

  UINT status = RegisterWindowMessage("Halvern Status Message");
  EXPECT_GE(status, 0xC000);
  EXPECT_EQ(RegisterWindowMessage("HALVERN STATUS MESSAGE"), status);
  EXPECT_NE(RegisterWindowMessage("Another"), status);
  // Drops the creation messages of top, so that the next one received is the only one.
  received.clear();
  SendMessage(top, status, 0, text.lParam());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, status);
  EXPECT_EQ(received[0].lParam, text.lParam());
}

TEST_F(UserTest, DialogUnitsScreenAndMoving) {
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));
  // 7 x 8 x 3 = 168, and (168 + 8) / 16 = 11. Vertically 7 x 16 x 11 = 1232, and (1232 + 64) / 128
  // = 10. With the base 10 by 20 the same sums give 13 and 12.
  EXPECT_EQ(DialogUnitsToPixelsX(7), 11);
  EXPECT_EQ(DialogUnitsToPixelsY(7), 10);
  SetDialogBaseUnits(10, 20);
  EXPECT_EQ(DialogUnitsToPixelsX(7), 13);
  EXPECT_EQ(DialogUnitsToPixelsY(7), 12);
  SetScreenSize(800, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  HWND framed = CreateWindow("static", "", WS_POPUP | WS_CAPTION, 10, 20, 100, 80, 0, 0);
  RECT client;
  GetClientRect(framed, &client);
  EXPECT_EQ(client.Width(), 100 - 2 * kFrameWidth);
  EXPECT_EQ(client.Height(), 80 - 2 * kFrameWidth - kCaptionHeight);
  int updates = UpdateCount(framed);
  MoveWindow(framed, -5, 7, 100, 80, false);
  RECT r;
  GetWindowRect(framed, &r);
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.top, 7);
  // The count moves with UpdateWindow alone, not with painting or moving.
  EXPECT_EQ(UpdateCount(framed), updates);
  UpdateWindow(framed);
  EXPECT_EQ(UpdateCount(framed), updates + 1);
}

constexpr DialogItemTemplate kItems[] = {
    {"button", 1, "&OK", 7, 7, 30, 14, BS_DEFPUSHBUTTON},
    {"static", 9, "Text", 40, 8, 20, 8, SS_LEFT},
};
// Registering stores the address of a template, and a reset does not remove it, so these have
// static storage.
constexpr DialogTemplate kDialog{"USERTEST", "", "Caption", 8, "helv", 0, 0, 80, 40, WS_CAPTION, kItems};
constexpr DialogItemTemplate kBadItems[] = {{"NoSuchClass", 1, "", 0, 0, 1, 1, 0}};
constexpr DialogTemplate kBadDialog{"USERBAD", "", "", 8, "helv", 0, 0, 10, 10, 0, kBadItems};

TEST_F(UserTest, DialogsFromTemplatesRunModallyOverTheirOwner) {
  RegisterDialogTemplate(42, kDialog);
  RegisterDialogTemplate(42, kBadDialog);
  std::vector<UINT> seen;
  HWND dialog = CreateDialogWindow(42, "usertest", top, [&](HWND, UINT m, WPARAM, LPARAM) {
    seen.push_back(m);
    return false;
  });
  ASSERT_NE(dialog, 0);
  // The procedure also sees a WM_PAINT before this, so the test looks at the last message and not
  // at the first.
  EXPECT_EQ(seen.back(), WM_INITDIALOG);
  EXPECT_EQ(GetWindowText(dialog), "Caption");
  EXPECT_EQ(GetParent(dialog), top);
  HWND ok = GetDlgItem(dialog, 1);
  EXPECT_EQ(DescribeWindow(ok)->rect.left, 11);
  EXPECT_EQ(DescribeWindow(ok)->rect.top, 10);
  EXPECT_FALSE(IsModalDialog(dialog));
  // With no frontend nobody can answer: the dialog ends with Cancel.
  EXPECT_EQ(RunModalDialog(dialog), IDCANCEL);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindowEnabled(top));

  EXPECT_EQ(CreateDialogWindow(42, "USERBAD", 0, nullptr), 0);
  EXPECT_EQ(CreateDialogWindow(42, "NONE", 0, nullptr), 0);
  EXPECT_EQ(CreateDialogWindow(42, "USERTEST", 0x7FFE, nullptr), 0) << "an owner that is no window";
  // None of the three refused calls may leave a half-made window in the list.
  EXPECT_EQ(TopLevelWindows(), std::vector<HWND>{top});
}

// A frontend that presses OK; it sees the owner disabled while the dialog runs.
class PressOk : public Frontend {
 public:
  // The release sends WM_COMMAND to the dialog at once, and its procedure calls EndDialog, so the
  // dialog has ended by the time this returns.
  void RunModalLoop(HWND dialog) override {
    ownerEnabled = IsWindowEnabled(GetParent(dialog));
    modal = IsModalDialog(dialog);
    HWND ok = GetDlgItem(dialog, 1);
    SendMessage(ok, WM_LBUTTONDOWN, 0, 0);
    SendMessage(ok, WM_LBUTTONUP, 0, 0);
  }
  void WindowShown(HWND w) override { shown.push_back(w); }
  void PumpInput() override { ++pumps; }
  bool ownerEnabled = true;
  bool modal = false;
  std::vector<HWND> shown;
  int pumps = 0;
};

TEST_F(UserTest, TheFrontendRunsTheModalLoop) {
  RegisterDialogTemplate(42, kDialog);
  PressOk frontend;
  Frontend* before = SetFrontend(&frontend);
  HWND dialog = CreateDialogWindow(42, "USERTEST", top, [](HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_COMMAND && w == IDOK) EndDialog(h, 1);
    return m == WM_COMMAND;
  });
  EXPECT_EQ(RunModalDialog(dialog), IDOK);
  EXPECT_FALSE(frontend.ownerEnabled);
  EXPECT_TRUE(frontend.modal);
  // top was never presented, so the dialog is the only window reported.
  EXPECT_EQ(frontend.shown, std::vector<HWND>{dialog});
  EXPECT_TRUE(IsWindowEnabled(top));
  MSG msg;
  PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(frontend.pumps, 1) << "each look at the queue lets the frontend post input first";
  // The frontend is a local object and the reset in TearDown keeps whichever frontend is set, so
  // it must be taken out here.
  SetFrontend(before);
}

}  // namespace
}  // namespace platform
