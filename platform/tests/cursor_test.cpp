/*
 * Registers cursor images by module and name, looks them up as handles, and checks what setting a
 * cursor returns, records and reports. No fixture resets the cursor table, the current cursor or
 * the history, so they carry over from test to test. Each test therefore registers the name it
 * uses and puts a known cursor in place before it relies on one.
 */
#include "platform/cursor.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr HINSTANCE kModule = 0x51;
constexpr HINSTANCE kOtherModule = 0x52;

CursorImage Image(int hotX, std::uint8_t firstRow) {
  CursorImage image;
  image.andMask.fill(0xFF);
  image.xorMask[0] = firstRow;
  image.hotSpotX = hotX;
  return image;
}

TEST(Cursors, ResourceCursorsByModuleAndNameAndTheSystemArrow) {
  RegisterCursor(kModule, "TimeCurs", Image(0, 0x80));
  const HCURSOR wait = LoadCursor(kModule, "TIMECURS");
  ASSERT_NE(wait, 0);
  EXPECT_EQ(LoadCursor(kModule, "timecurs"), wait) << "names match without regard to case";
  EXPECT_EQ(CursorName(wait), "TIMECURS");
  EXPECT_EQ(LoadCursor(kOtherModule, "TIMECURS"), 0) << "another module's resources";
  EXPECT_EQ(LoadCursor(0, "TIMECURS"), 0) << "module 0 has only the system cursors";
  EXPECT_EQ(LoadCursor(kModule, "NOSUCH"), 0);
  EXPECT_EQ(LoadCursor(kModule, nullptr), 0);

  EXPECT_EQ(LoadCursor(0, IDC_ARROW), kArrowCursor);
  ASSERT_NE(CursorImageOf(kArrowCursor), nullptr);
  EXPECT_EQ(CursorImageOf(0), nullptr);

  // Hot spot 3 and byte 0x40 both differ from the first image's 0 and 0x80, so reading them
  // through the old handle shows that the image behind it was replaced.
  RegisterCursor(kModule, "TIMECURS", Image(3, 0x40));
  EXPECT_EQ(LoadCursor(kModule, "TIMECURS"), wait) << "a new image keeps its handle";
  EXPECT_EQ(CursorImageOf(wait)->hotSpotX, 3);
  EXPECT_EQ(CursorImageOf(wait)->xorMask[0], 0x40);

  // An integer id is registered as the text "#1414" but asked for as the bare number in the
  // pointer, so the lookup must recognise such a small value before reading it as a string.
  RegisterCursor(kModule, "#1414", Image(0, 0));
  EXPECT_NE(LoadCursor(kModule, reinterpret_cast<const char*>(std::uintptr_t{1414})), 0)
      << "an integer id in the name pointer";
}

TEST(Cursors, SetCursorReturnsThePreviousOneAndTheHistoryShowsEachShown) {
  RegisterCursor(kModule, "TIMECURS", Image(0, 0x80));
  const HCURSOR wait = LoadCursor(kModule, "TIMECURS");
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  SetCursor(arrow);
  // Cleared after the arrow is set, or that arrow would be the first entry in the history.
  ClearCursorHistory();
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(SetCursor(arrow), wait);
  EXPECT_EQ(SetCursor(arrow), arrow);
  EXPECT_EQ(CursorHistory(), (std::vector<HCURSOR>{wait, arrow, arrow}));
  ClearCursorHistory();
  EXPECT_TRUE(CursorHistory().empty());
  EXPECT_EQ(GetCursor(), arrow);
}

// A host learns of every cursor set, on the setting thread, without polling.
TEST(Cursors, TheObserverSeesEachCursorSetUntilItIsRemoved) {
  RegisterCursor(kModule, "TIMECURS", Image(0, 0x80));
  const HCURSOR wait = LoadCursor(kModule, "TIMECURS");
  const HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  std::vector<HCURSOR> seen;
  std::vector<HCURSOR> shownWhenCalled;
  // The observer calls GetCursor from within SetCursor, so SetCursor may not hold a non-recursive
  // lock that GetCursor takes. It captures locals by reference and has to be removed before the
  // test returns.
  SetCursorObserver([&](HCURSOR c) {
    seen.push_back(c);
    shownWhenCalled.push_back(GetCursor());
  });
  SetCursor(wait);
  SetCursor(arrow);
  SetCursor(arrow);
  EXPECT_EQ(seen, (std::vector<HCURSOR>{wait, arrow, arrow}));
  EXPECT_EQ(shownWhenCalled, seen) << "called after the change";
  EXPECT_TRUE(SetCursorObserver(nullptr)) << "hands back the observer it replaces";
  SetCursor(wait);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(IsArrowOrNone(wait));
  EXPECT_TRUE(IsArrowOrNone(arrow));
  EXPECT_TRUE(IsArrowOrNone(0));
  SetCursor(arrow);
}

}  // namespace
}  // namespace platform
