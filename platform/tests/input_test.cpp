// The person's input on the window manager: where a press lands, a click that is released
// away from its button, the keyboard focus and a dialog's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/user.h"

namespace platform {
namespace {

// The window procedure below captures nothing, so it reaches the record through this function. The
// record outlasts a test, which is why SetUp empties it.
std::vector<WPARAM>& Commands() {
  static std::vector<WPARAM> commands;
  return commands;
}

// A dialog with a list and three buttons, whose order of creation is also their Tab order. The
// tests send it mouse messages and keys and judge the outcome by the focus, the selection and the
// commands received.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowsForTesting();
    Commands().clear();
    RegisterClass("InputTestDialog", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Keeps the whole wParam. It equals the bare control id only when the notification code
      // beside it is zero, as it is for a button click.
      if (m == WM_COMMAND) Commands().push_back(w);
      return DefWindowProc(h, m, w, l);
    });
    dialog = CreateWindow("InputTestDialog", "dialog", WS_POPUP, 0, 0, 300, 200, 0, -1);
    // A label laid over the OK button, as a group frame lies over what it holds.
    label = CreateWindow("static", "&Voice", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, dialog, -1);
    ok = CreateWindow("button", "&OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 200, 10, 60, 20, dialog, IDOK);
    list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 80, 80, dialog, 301);
    cancel = CreateWindow("button", "&Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 200, 40, 60, 20, dialog, IDCANCEL);
    help = CreateWindow("button", "&Help", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 200, 70, 60, 20, dialog, 998);
    // The rows read "1" to "64", so a row's index is one less than its number: "17" is at index
    // 16.
    for (int i = 1; i <= 64; ++i) {
      // The message carries a segmented pointer, so the text has to be in a global block and not
      // in a C++ string. Eight bytes hold two digits and the NUL.
      HGLOBAL h = GlobalAlloc(GHND, 8);
      WriteCString(GlobalLock(h), 0, std::to_string(i), 8);
      SendMessage(list, LB_ADDSTRING, 0, GlobalLock(h).SegPtr());
      GlobalFree(h);
    }
  }
  void TearDown() override { ResetWindowsForTesting(); }

  // Sends a key where the keyboard would, to the focused window or, with none, to the dialog. It
  // also requires that the dialog handling consumes the key, so a key that is ignored fails here.
  void Key(UINT message, WPARAM key) {
    HWND to = GetFocus() != 0 ? GetFocus() : dialog;
    EXPECT_TRUE(IsDialogMessage(dialog, MSG{to, message, key, 0, 0}));
  }
  int Selection() const { return static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)); }

  HWND dialog = 0, label = 0, ok = 0, list = 0, cancel = 0, help = 0;
};

TEST_F(InputTest, APressLandsOnTheControlUnderTheLabelAndAClickNeedsItsRelease) {
  // The point is within OK, which spans x 200 to 259 and y 10 to 29, and within the label too,
  // which covers the whole dialog.
  EXPECT_EQ(ChildWindowFromPoint(dialog, 230, 20), ok) << "the label lets the press through";
  EXPECT_EQ(ChildWindowFromPoint(dialog, 150, 150), dialog) << "nothing but the label there";
  EXPECT_EQ(ClientPointIn(ok, 230, 20).x, 30);

  SendMessage(ok, WM_LBUTTONDOWN, 0, MAKELONG(30, 10));
  // The cast keeps -40 as a signed 16-bit value in the low word, so it lies left of the button
  // instead of far to its right.
  SendMessage(ok, WM_LBUTTONUP, 0, MAKELONG(static_cast<std::uint16_t>(-40), 10));  // slid off
  EXPECT_TRUE(Commands().empty());
  SendMessage(ok, WM_LBUTTONDOWN, 0, MAKELONG(30, 10));
  SendMessage(ok, WM_LBUTTONUP, 0, MAKELONG(31, 11));
  EXPECT_EQ(Commands(), std::vector<WPARAM>{IDOK});
}

TEST_F(InputTest, TabMovesTheFocusAndTheKeysPressTheButtons) {
  EXPECT_EQ(TabStops(dialog), (std::vector<HWND>{ok, list, cancel, help})) << "the list is a stop";
  SetFocus(list);
  EXPECT_TRUE(DescribeWindow(list)->focused);
  Key(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), cancel);
  // With Shift down, Tab walks backwards: from Cancel to the list, then to OK. The key state must
  // be released again, or later Tabs would go the wrong way.
  SetKeyState(VK_SHIFT, true);
  Key(WM_KEYDOWN, VK_TAB);
  Key(WM_KEYDOWN, VK_TAB);
  SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(GetFocus(), ok);

  struct Case {
    HWND focus;
    UINT message;
    WPARAM key;
    WPARAM command;
  };
  for (const Case& c : {Case{list, WM_KEYDOWN, VK_RETURN, IDOK},      // Enter: the default button
                        Case{cancel, WM_KEYDOWN, VK_RETURN, IDCANCEL},  // or the focused one
                        Case{list, WM_KEYDOWN, VK_ESCAPE, IDCANCEL},
                        Case{help, WM_KEYDOWN, VK_SPACE, 998},
                        Case{list, WM_SYSCHAR, 'h', 998},                // Alt and the mnemonic
                        Case{ok, WM_CHAR, 'c', IDCANCEL}}) {             // a letter on a button
    // Emptied for each case, so that the comparison below demands exactly one command from the one
    // key.
    Commands().clear();
    SetFocus(c.focus);
    Key(c.message, c.key);
    EXPECT_EQ(Commands(), std::vector<WPARAM>{c.command}) << "key " << c.key;
  }
}

TEST_F(InputTest, TheListTakesArrowsTypedNumbersAndTheWheel) {
  SetFocus(list);
  // Nothing is selected at first, so the first Down chooses row 0 instead of moving on to row 1.
  Key(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(Selection(), 0);
  Key(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(Selection(), 1);
  Key(WM_KEYDOWN, VK_END);
  EXPECT_EQ(Selection(), 63);
  Key(WM_CHAR, '1');
  Key(WM_CHAR, '7');
  EXPECT_EQ(Selection(), 16) << "\"17\" typed";
  Key(WM_CHAR, '9');
  EXPECT_EQ(Selection(), 8) << "no \"179\": a new start at \"9\"";
  EXPECT_TRUE(Commands().empty()) << "characters in the list are not mnemonics";

  // Choosing row 0 brings the list back to its top after the jumps above, so the wheel's three
  // rows are counted from 0.
  SendMessage(list, LB_SETCURSEL, 0, 0);
  SendMessage(list, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::int16_t>(-120)), 0);
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 3) << "a notch down scrolls three rows";
  EXPECT_EQ(Selection(), 0) << "the wheel scrolls, it does not choose";
}

// A group of radio buttons is one Tab stop, at its checked button; the arrows move and
// check within the group and stop at its ends, and the group ends at the next WS_GROUP.
TEST_F(InputTest, ARadioGroupIsOneStopAndTheArrowsMoveWithinIt) {
  const DWORD radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
  HWND left = CreateWindow("button", "&Left", radio | WS_GROUP | WS_TABSTOP, 100, 100, 60, 12, dialog, 401);
  HWND right = CreateWindow("button", "&Right", radio, 100, 115, 60, 12, dialog, 402);
  HWND sum = CreateWindow("button", "&Sum", radio, 100, 130, 60, 12, dialog, 403);
  HWND other = CreateWindow("button", "&Xtra", radio | WS_GROUP | WS_TABSTOP, 100, 145, 60, 12, dialog, 404);
  // Checks the second button, which has no WS_TABSTOP of its own. It still stands for its group in
  // the Tab order, in place of the first button, which has the style.
  CheckRadioButton(dialog, 401, 403, 402);
  EXPECT_EQ(TabStops(dialog), (std::vector<HWND>{ok, list, cancel, help, right, other}));

  SetFocus(right);
  Key(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(GetFocus(), sum);
  Key(WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(GetFocus(), sum) << "the group ends before the next WS_GROUP";
  EXPECT_EQ(IsDlgButtonChecked(dialog, 403), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 402), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 404), BST_UNCHECKED) << "another group is left alone";
  Key(WM_KEYDOWN, VK_UP);
  Key(WM_KEYDOWN, VK_UP);
  // From the third button two Ups reach the first, and this one has nowhere to go: the focus
  // neither wraps round nor leaves the group.
  Key(WM_KEYDOWN, VK_UP);
  EXPECT_EQ(GetFocus(), left);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 401), BST_CHECKED);
  Key(WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), other) << "Tab leaves the group as one stop";
}

}  // namespace
}  // namespace platform
