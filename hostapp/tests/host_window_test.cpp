// The host's window as the driver reaches it: the registered status message and the help
// message, sent to the handle the host gives at open.
#include <gtest/gtest.h>

#include "hostapp/host.h"
#include "platform/memory.h"

namespace hostapp {
namespace {

namespace pl = platform;

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { TheHost().Reset(); }
  HostWindow& window() { return TheHost().Window(); }
};

// A text in a global block of `size` bytes, as the driver passes it.
struct Text {
  explicit Text(std::string_view s, std::uint32_t size) {
    h = pl::GlobalAlloc(pl::GHND, size);
    p = pl::GlobalLock(h);
    pl::WriteBytes(p, 0, {reinterpret_cast<const std::uint8_t*>(s.data()), std::min<std::size_t>(s.size(), size)});
  }
  ~Text() {
    pl::GlobalUnlock(h);
    pl::GlobalFree(h);
  }
  pl::HGLOBAL h;
  pl::FarPtr p;
};

TEST_F(HostWindowTest, StatusMessageBecomesTheStatusLineAndReachesTheHook) {
  std::vector<std::string> hooked;
  window().SetStatusHook([&](const std::string& s) { hooked.push_back(s); });
  pl::HWND hwnd = window().Handle();
  ASSERT_TRUE(pl::IsWindow(hwnd));
  pl::UINT status = pl::RegisterWindowMessage("Halvern Status Message");
  Text receiving("receiving", 15), downloading("downloading", 15);
  EXPECT_EQ(pl::SendMessage(hwnd, status, 0, receiving.p.SegPtr()), 0);
  EXPECT_EQ(window().StatusLine(), "receiving");
  pl::SendMessage(hwnd, status, 0, downloading.p.SegPtr());
  EXPECT_EQ(window().StatusLine(), "downloading");
  EXPECT_EQ(hooked, (std::vector<std::string>{"receiving", "downloading"}));

  // A text with no NUL before its block ends, and a pointer to nothing: no crash.
  Text unterminated("ABCDEFGH", 4);
  pl::SendMessage(hwnd, status, 0, unterminated.p.SegPtr());
  EXPECT_EQ(window().StatusLine(), "ABCD");
  pl::SendMessage(hwnd, status, 0, pl::FarPtr(0x7777, 0).SegPtr());
  EXPECT_EQ(window().StatusLine(), "");
  EXPECT_EQ(window().StatusMessages().size(), 4u);
}

TEST_F(HostWindowTest, HelpMessageCallsTheHelpHookWithTheContext) {
  std::vector<std::uint16_t> asked;
  window().SetHelpHook([&](std::uint16_t c) { asked.push_back(c); });
  pl::HWND hwnd = window().Handle();
  pl::SendMessage(hwnd, 1039, kHelpContextReceive, 0);
  pl::SendMessage(hwnd, 0x40F, kHelpContextSend, 0);
  EXPECT_EQ(asked, (std::vector<std::uint16_t>{1123, 1124}));
  EXPECT_EQ(window().HelpRequests(), asked);
  EXPECT_NE(DialogHelpText(1123).find("Select A Sample To Get"), std::string_view::npos);
  EXPECT_NE(DialogHelpText(1124).find("Select A Sample Location"), std::string_view::npos);
  EXPECT_NE(DialogHelpText(1124), DialogHelpText(1123));
  // The terminal shows the text in a box on an 80-column screen as it is written: no line of
  // it may be wider than the box, or the box folds it in the middle of a sentence.
  for (std::uint16_t context : {1123, 1124, 0}) {
    std::string_view text = DialogHelpText(context);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      EXPECT_LE(end - start, 72u) << context << ": " << text.substr(start, end - start);
    }
  }

  // Other messages get the default answers: the window keeps a text.
  pl::SetWindowText(hwnd, "host");
  EXPECT_EQ(pl::GetWindowText(hwnd), "host");
  EXPECT_TRUE(window().StatusMessages().empty());
}

// Whatever frontend presents the windows shows the host's help for the context asked.
TEST_F(HostWindowTest, HelpMessageShowsTheHostsHelpThroughTheFrontend) {
  struct HelpFrontend : pl::Frontend {
    void RunModalLoop(pl::HWND dialog) override { pl::EndDialog(dialog, pl::IDCANCEL); }
    void ShowHelp(pl::HWND owner, std::string_view text) override { shown.emplace_back(owner, text); }
    std::vector<std::pair<pl::HWND, std::string>> shown;
  } frontend;
  pl::Frontend* before = pl::SetFrontend(&frontend);
  pl::HWND hwnd = window().Handle();
  pl::SendMessage(hwnd, kHelpMessage, kHelpContextSend, 0);
  pl::SendMessage(hwnd, kHelpMessage, kHelpContextReceive, 0);
  pl::SetFrontend(before);
  ASSERT_EQ(frontend.shown.size(), 2u);
  EXPECT_EQ(frontend.shown[0].first, hwnd);
  EXPECT_EQ(frontend.shown[0].second, DialogHelpText(kHelpContextSend));
  EXPECT_EQ(frontend.shown[1].second, DialogHelpText(kHelpContextReceive));
}

TEST_F(HostWindowTest, ResetForgetsStateAndTheWindowComesBackAfterTheTableIsReset) {
  pl::HWND hwnd = window().Handle();
  EXPECT_EQ(window().Handle(), hwnd) << "one window";
  bool called = false;
  window().SetHelpHook([&](std::uint16_t) { called = true; });
  TheHost().Reset();
  pl::SendMessage(hwnd, kHelpMessage, kHelpContextSend, 0);
  EXPECT_FALSE(called) << "Reset drops the hooks";
  EXPECT_EQ(window().HelpRequests().size(), 1u);

  pl::ResetWindowsForTesting();
  pl::HWND again = window().Handle();
  ASSERT_TRUE(pl::IsWindow(again));
  Text t("receiving", 15);
  pl::SendMessage(again, pl::RegisterWindowMessage("halvern status message"), 0, t.p.SegPtr());
  EXPECT_EQ(window().StatusLine(), "receiving");
}

}  // namespace
}  // namespace hostapp
