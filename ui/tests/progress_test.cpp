/*
 * Opens the real progress display, feeds it percentages and compares the window's pixels, block by
 * block, with the lit and dark LED bitmaps. The display lives in globals of ui (progressDialog,
 * cancelFlag, lastPercent, ledBitmap), so a test goes through OpenProgress, ShowPercent or
 * PollCancel, then CancelProgress, and the fixture closes a display that is still open at the end.
 * The fixture also counts GDI objects, device contexts and local heap blocks around each test, so
 * a leak in the display fails the test that caused it. Expected positions are written out as
 * numbers here instead of being taken from the display's own constants.
 */
#include "ui/progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "driver/application.h"
#include "jobs/progress_lines.h"
#include "pictures/png_file.h"
#include "platform/bwcc.h"
#include "platform/gdi.h"
#include "resources/dialogs.h"
#include "tests/support/scratch_directory.h"
#include "ui/tests/ui_fixture.h"

namespace ui_test {
namespace {

using platform::Framebuffer;
using platform::Real48;
using namespace resources::progress;

// Builds a percentage from whole tenths, so that test tables can hold integers: 375 gives 37.5 and
// 4 gives 0.4.
Real48 Tenths(int tenths) { return Real48::FromInt(tenths) / Real48::FromInt(10); }

class ProgressTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The baseline is counted before the two bitmaps are loaded. Both are deleted again below, so
    // the count at TearDown must come back to this number.
    gdiObjects_ = platform::LiveGdiObjects();
    localBlocks_ = driver::State().dataSegment->LiveLocalBlocks();
    platform::HINSTANCE module = driver::State().module;
    litHandle_ = platform::LoadBitmap(module, resources::kLedLitBitmap);
    darkHandle_ = platform::LoadBitmap(module, resources::kLedDarkBitmap);
    ASSERT_NE(litHandle_, 0);
    ASSERT_NE(darkHandle_, 0);
    // Copies the pixels out by value, which is why the handles can be deleted at once and the
    // pictures still serve the whole test.
    lit_ = *platform::BitmapPixels(litHandle_);
    dark_ = *platform::BitmapPixels(darkHandle_);
    platform::DeleteObject(litHandle_);
    platform::DeleteObject(darkHandle_);
  }
  void TearDown() override {
    // Must come before the counts: an open display still holds its LED bitmap, which would be
    // taken for a leak.
    if (ui::progressDialog != nullptr) ui::CancelProgress(ui::progressDialog);
    EXPECT_EQ(platform::LiveGdiObjects(), gdiObjects_);
    EXPECT_EQ(platform::LiveDCs(), 0);
    EXPECT_EQ(driver::State().dataSegment->LiveLocalBlocks(), localBlocks_);
    // FactorsMoveTheOffsets sets both factors to 1.25. The helpers' default origin (11, 10) holds
    // only for factors of 1.
    driver::State().dialogFactorX = Real48::FromInt(1);
    driver::State().dialogFactorY = Real48::FromInt(1);
    // WithoutADisplayTheTransferGoesOn leaves FailingCreate installed, and with it no later test
    // could open a display.
    platform::UseBWCCDialogs();
    UiTest::TearDown();
  }

  // Dereferences progressDialog, so this and the two helpers below may be called only while a
  // display is open.
  platform::HWND Window() const { return ui::progressDialog->HWindow; }
  // Returns a copy, so a picture taken before a drawing can be compared with one taken after it.
  Framebuffer Pixels() const { return *platform::WindowFramebuffer(Window()); }
  std::string Percentage() const { return platform::GetDlgItemText(Window(), kPercentage); }

  // Whether the client block at (x, y) shows the picture's block at (bx, by).
  static bool Shows(const Framebuffer& client, int x, int y, const Framebuffer& picture, int bx, int by,
                    int w, int h) {
    for (int dy = 0; dy < h; ++dy) {
      for (int dx = 0; dx < w; ++dx) {
        if (client.At(x + dx, y + dy) != picture.At(bx + dx, by + dy)) return false;
      }
    }
    return true;
  }
  // Segment k (0 bottom .. 10 top) at the origin (x0, y0): lit, dark, or neither.
  enum class Led { kLit, kDark, kOther };
  // Segments are 8 rows high and counted upwards from bitmap row 111. Segment 3 starts at bitmap
  // row 111 - 24 = 87 and, at the default origin, at client point (11 + 1 + 46, 10 + 1 + 87) =
  // (58, 98). A block that is only partly lit, or shifted by a pixel, matches neither picture
  // unless the pixels happen to agree, and counts as kOther.
  Led Segment(const Framebuffer& client, int k, int x0 = 11, int y0 = 10) const {
    int bx = 46, by = 111 - 8 * k;
    if (Shows(client, x0 + 1 + bx, y0 + 1 + by, lit_, bx, by, 20, 8)) return Led::kLit;
    if (Shows(client, x0 + 1 + bx, y0 + 1 + by, dark_, bx, by, 20, 8)) return Led::kDark;
    return Led::kOther;
  }
  // The indicator's lit copy lands one row above the rule of the column.
  bool IndicatorLit(const Framebuffer& client, int x0 = 11, int y0 = 10) const {
    return Shows(client, x0 + 52, y0 + 9, lit_, 51, 9, 9, 10);
  }
  // Checks the whole column, so a segment lit too early fails as well as one left dark. A litUpTo
  // of -1 means that no segment is lit; a percentage of 37 lights segments 0 to 3.
  void ExpectLit(const Framebuffer& client, int litUpTo, bool indicator, int x0 = 11, int y0 = 10) const {
    for (int k = 0; k <= 10; ++k) {
      EXPECT_EQ(Segment(client, k, x0, y0), k <= litUpTo ? Led::kLit : Led::kDark) << "segment " << k;
    }
    EXPECT_EQ(IndicatorLit(client, x0, y0), indicator);
  }

  Framebuffer lit_, dark_;

 private:
  int gdiObjects_ = 0;
  int localBlocks_ = 0;
  platform::HBITMAP litHandle_ = 0, darkHandle_ = 0;
};

TEST_F(ProgressTest, TellsTheHostBeforeTheDisplayShowsThenSetsUp) {
  struct Case {
    bool sending;
    const char* status;
    const char* direction;
  } cases[] = {{true, "downloading", "Sending Sample"}, {false, "receiving", "Receiving Sample"}};
  for (const Case& c : cases) {
    // Forgets the previous case's status message; the check below expects exactly one.
    hostapp::TheHost().Reset();
    std::vector<bool> displayShown;
    // The hook runs while OpenProgress is still sending the status message, so it records whether
    // a progress window was visible at that moment. One entry of false then proves both the order
    // and that the message came once.
    hostapp::TheHost().Window().SetStatusHook([&](const std::string&) {
      bool shown = false;
      for (platform::HWND w : platform::TopLevelWindows()) {
        shown = shown || (jobs::IsProgressWindow(w) && platform::IsWindowVisible(w));
      }
      displayShown.push_back(shown);
    });
    int repaints = platform::UpdateCount(driver::State().hostWindow);
    ui::OpenProgress(driver::State().hostWindow, c.sending);
    EXPECT_EQ(hostapp::TheHost().Window().StatusMessages(), std::vector<std::string>{c.status});
    EXPECT_EQ(displayShown, std::vector<bool>{false});
    ASSERT_NE(ui::progressDialog, nullptr);
    EXPECT_TRUE(platform::IsWindowVisible(Window()));
    EXPECT_EQ(platform::GetWindowText(Window()), "Progress");
    EXPECT_EQ(platform::GetDlgItemText(Window(), kDirection), c.direction);
    EXPECT_EQ(Percentage(), "0.0");
    EXPECT_FALSE(ui::cancelFlag);
    EXPECT_EQ(ui::lastPercent, 0);
    EXPECT_TRUE(ui::percentage.IsZero());
    // The one extra update is the UpdateWindow on the host's window near the end of OpenProgress.
    EXPECT_EQ(platform::UpdateCount(driver::State().hostWindow), repaints + 1);
    platform::RECT r;
    platform::GetWindowRect(Window(), &r);
    EXPECT_EQ(r.left, (640 - r.Width()) / 2);
    EXPECT_EQ(r.top, (480 - r.Height()) / 2);
    ExpectLit(Pixels(), -1, false);
    ui::CancelProgress(ui::progressDialog);
  }
}

TEST_F(ProgressTest, SegmentsLightAtTheStatedClientCoordinates) {
  ui::OpenProgress(driver::State().hostWindow, false);
  Framebuffer start = Pixels();

  // 0.4 truncates to 0, which equals lastPercent, so ShowPercent renews percentText but touches
  // neither the control nor the LEDs.
  ui::ShowPercent(ui::progressDialog, Tenths(4));
  EXPECT_EQ(Pixels().pixels, start.pixels);
  EXPECT_EQ(Percentage(), "0.0");
  EXPECT_STREQ(ui::percentText, "0.4");

  // With lastPercent still 0, the bottom segment is copied by itself first. Then 37 / 10 = 3 tens
  // give a strip of 24 rows that ends just above it, from client row 122 - 24 = 98.
  ui::ShowPercent(ui::progressDialog, Tenths(375));
  Framebuffer p = Pixels();
  EXPECT_EQ(Percentage(), "37.5");
  EXPECT_TRUE(Shows(p, 58, 122, lit_, 46, 111, 20, 8)) << "the bottom segment";
  EXPECT_TRUE(Shows(p, 58, 98, lit_, 46, 87, 20, 24)) << "segments 1 to 3";
  ExpectLit(p, 3, false);

  // Only the tens since 37 are drawn: 80 - 24 = 56 rows, starting at client row 122 - 80 = 42. The
  // segments below must have stayed lit from the previous call.
  ui::ShowPercent(ui::progressDialog, Tenths(1000));
  p = Pixels();
  EXPECT_EQ(Percentage(), "100.0");
  EXPECT_TRUE(Shows(p, 58, 42, lit_, 46, 31, 20, 56)) << "segments 4 to 10";
  EXPECT_TRUE(Shows(p, 63, 19, lit_, 51, 9, 9, 10)) << "the indicator LED";
  ExpectLit(p, 10, true);
  EXPECT_EQ(ui::lastPercent, 100);

  // When the variable is set, its value is the path to which the window's picture is saved for a
  // person to look at.
  if (const char* out = std::getenv("FZ1_PROGRESS_PNG")) {
    EXPECT_TRUE(pictures::SaveFramebufferPNG(platform::RenderWindow(Window()), out));
  }
}

TEST_F(ProgressTest, FirstPercentagesLightTheirTens) {
  // The tenths are shown one after another on one display. 5.0 has no full ten and still lights
  // the bottom segment; 99.9 truncates to 99, so segment 10 and the indicator stay dark; 37.2 and
  // 37.9 are both 37, so the second leaves even the text alone.
  struct Case {
    std::vector<int> tenths;
    int litUpTo;
    bool indicator;
    const char* text;
  } cases[] = {
      {{50}, 0, false, "5.0"},
      {{250}, 2, false, "25.0"},
      {{999}, 9, false, "99.9"},
      {{372, 379}, 3, false, "37.2"},
      {{100, 1000}, 10, true, "100.0"},
  };
  for (const Case& c : cases) {
    ui::OpenProgress(driver::State().hostWindow, true);
    Framebuffer afterFirst;
    for (std::size_t i = 0; i < c.tenths.size(); ++i) {
      ui::ShowPercent(ui::progressDialog, Tenths(c.tenths[i]));
      if (i == 0) afterFirst = Pixels();
    }
    ExpectLit(Pixels(), c.litUpTo, c.indicator);
    EXPECT_EQ(Percentage(), c.text);
    // Dividing tenths by 10 gives the whole percentage that ShowPercent compares, so this picks
    // the 37.2 and 37.9 case and not 10.0 and 100.0.
    if (c.tenths.size() == 2 && c.tenths[0] / 10 == c.tenths[1] / 10) {
      EXPECT_EQ(Pixels().pixels, afterFirst.pixels) << "the same whole percentage changes nothing";
    }
    ui::CancelProgress(ui::progressDialog);
  }
}

// At base units of 10 x 20 pixels both factors are 1.25: the origin moves to (14, 13), and
// the dark picture lies under it too.
TEST_F(ProgressTest, FactorsMoveTheOffsets) {
  platform::SetDialogBaseUnits(10, 20);
  // Set before OpenProgress, because the set-up already uses the factors to place the dark
  // picture. 11 x 1.25 = 13.75 rounds to 14, and 10 x 1.25 = 12.5 rounds to 13.
  driver::State().dialogFactorX = Real48::FromInt(5) / Real48::FromInt(4);
  driver::State().dialogFactorY = Real48::FromInt(5) / Real48::FromInt(4);
  ui::OpenProgress(driver::State().hostWindow, false);
  EXPECT_EQ(Segment(Pixels(), 0, 14, 13), Led::kDark);
  ui::ShowPercent(ui::progressDialog, Tenths(1000));
  Framebuffer p = Pixels();
  EXPECT_TRUE(Shows(p, 14 + 47, 13 + 112, lit_, 46, 111, 20, 8));
  EXPECT_TRUE(Shows(p, 14 + 52, 13 + 9, lit_, 51, 9, 9, 10));
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(Segment(p, k, 14, 13), Led::kLit) << k;
}

TEST_F(ProgressTest, PollCancelTakesOnlyTheCancelPress) {
  ui::OpenProgress(driver::State().hostWindow, false);
  platform::HWND cancel = platform::GetDlgItem(Window(), kCancel);
  platform::HWND text = platform::GetDlgItem(Window(), kPercentage);
  platform::HWND host = driver::State().hostWindow;
  // Three messages that each miss the poll's filter: a press on another control of the dialog, a
  // press on the host's window, and a message for the Cancel button that is not a press.
  platform::PostMessage(text, platform::WM_LBUTTONDOWN, 0, 0);
  platform::PostMessage(host, platform::WM_LBUTTONDOWN, 0, 0);
  platform::PostMessage(cancel, platform::WM_MOUSEMOVE, 0, 0);
  EXPECT_FALSE(ui::PollCancel());
  EXPECT_EQ(platform::QueuedMessageCount(), 3u);
  EXPECT_NE(ui::progressDialog, nullptr);

  platform::PostMessage(cancel, platform::WM_LBUTTONDOWN, 1, platform::MAKELONG(3, 4));
  EXPECT_TRUE(ui::PollCancel());
  EXPECT_TRUE(ui::cancelFlag);
  EXPECT_EQ(ui::progressDialog, nullptr);
  EXPECT_EQ(ui::ledBitmap, 0);
  EXPECT_FALSE(platform::IsWindow(cancel));
  EXPECT_TRUE(ui::PollCancel()) << "stays true after the display is gone";
  // The host's click and nothing else of the host's is taken.
  platform::MSG msg;
  ASSERT_TRUE(platform::PeekMessage(&msg, host, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(msg.message, platform::WM_LBUTTONDOWN);
  // The filter of 0 accepts any window's message, so the queue must be empty: the two messages
  // still waiting for the dialog's controls have to go when its window is destroyed.
  EXPECT_FALSE(platform::PeekMessage(&msg, 0, 0, 0, platform::PM_REMOVE));
}

TEST_F(ProgressTest, ScriptedCancelIsSeenAtItsPoll) {
  frontend.CancelProgressAtPoll(3);
  ui::OpenProgress(driver::State().hostWindow, true);
  EXPECT_FALSE(ui::PollCancel());
  EXPECT_FALSE(ui::PollCancel());
  EXPECT_TRUE(ui::PollCancel());
  EXPECT_EQ(ui::progressDialog, nullptr);
}

TEST_F(ProgressTest, TheTransfersCloseTheDisplay) {
  ui::OpenProgress(driver::State().hostWindow, true);
  platform::HWND window = Window();
  ui::ShowPercent(ui::progressDialog, Tenths(500));
  ui::CancelProgress(ui::progressDialog);
  EXPECT_TRUE(ui::cancelFlag);
  EXPECT_FALSE(platform::IsWindow(window));
  EXPECT_EQ(ui::progressDialog, nullptr);
  // A new display starts over.
  ui::OpenProgress(driver::State().hostWindow, true);
  // CancelProgress left the flag true and lastPercent at 50. The constructor clears the flag and
  // the set-up clears lastPercent; a leftover 50 would make the next drawing skip the bottom
  // segment.
  EXPECT_FALSE(ui::cancelFlag);
  ExpectLit(Pixels(), -1, false);
}

// Stands in for the routine that creates modeless dialogs and reports failure by returning no
// window handle.
platform::HWND FailingCreate(platform::HINSTANCE, std::string_view, platform::HWND, platform::DialogProc) {
  return 0;
}

TEST_F(ProgressTest, WithoutADisplayTheTransferGoesOn) {
  platform::SetDialogRoutines({FailingCreate, platform::RunModalDialog});
  ui::OpenProgress(driver::State().hostWindow, false);
  EXPECT_EQ(hostapp::TheHost().Window().StatusMessages(), std::vector<std::string>{"receiving"});
  // MakeWindow releases the object on failure, and its destructor clears progressDialog and
  // deletes the bitmap. TearDown's count of GDI objects confirms the latter.
  EXPECT_EQ(ui::progressDialog, nullptr);
  EXPECT_EQ(driver::Application()->lastError, platform::EM_INVALIDWINDOW);
  ui::ShowPercent(ui::progressDialog, Tenths(500));
  // The poll must answer false here, as true would read as a cancel by the user. CancelProgress on
  // null likewise returns before it sets the flag.
  EXPECT_FALSE(ui::PollCancel());
  ui::CancelProgress(ui::progressDialog);
  EXPECT_FALSE(ui::cancelFlag);
}

// The saved picture is the window as a person sees it: frame and caption around the client
// area, pixel for pixel, with the LEDs of 55.0 % lit (segments 0 to 5 and not the indicator).
TEST_F(ProgressTest, TheSavedPictureShowsTheWindowAndItsLeds) {
  ui::OpenProgress(driver::State().hostWindow, false);
  ui::ShowPercent(ui::progressDialog, Tenths(550));
  const Framebuffer rendered = platform::RenderWindow(Window());
  tests::ScratchDirectory dir("fz1-progress");
  const std::string path = (dir.path() / "progress.png").string();
  ASSERT_TRUE(pictures::SaveFramebufferPNG(rendered, path));
  std::optional<Framebuffer> picture = pictures::LoadFramebufferPNG(path);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, Pixels().width + 2 * platform::kFrameWidth);
  ASSERT_EQ(picture->height, Pixels().height + 2 * platform::kFrameWidth + platform::kCaptionHeight);
  EXPECT_EQ(picture->pixels, rendered.pixels);
  // One pixel inside the frame at the top left lies in the caption, which shows that the caption
  // was drawn and not merely given room.
  EXPECT_EQ(picture->At(platform::kFrameWidth + 1, platform::kFrameWidth + 1), platform::kCaptionColour);
  const int clientLeft = platform::kFrameWidth;
  const int clientTop = platform::kFrameWidth + platform::kCaptionHeight;
  // The picture includes frame and caption, so the LED origin (11, 10) is shifted by the client
  // area's offset within the window.
  ExpectLit(*picture, 5, false, 11 + clientLeft, 10 + clientTop);
}

}  // namespace
}  // namespace ui_test
