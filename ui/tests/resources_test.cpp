// The dialogs' templates, the LED bitmaps and the wait cursor as the driver registers them.
#include <gtest/gtest.h>

#include <set>

#include "driver/state.h"
#include "platform/cursor.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "resources/dialogs.h"
#include "resources/strings.h"

namespace {

using platform::Framebuffer;

// Runs the library's start-up before each test, so that the module's resources can be looked up
// through its handle.
class DriverResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { driver::LibraryStartup(); }
  platform::HINSTANCE Module() const { return driver::State().module; }
  // Returns a copy of the pixels and deletes the handle. A failed load gives a default Framebuffer
  // instead of reading through a missing bitmap, and the size checks of the test then report it.
  Framebuffer Bitmap(const char* name) const {
    platform::HBITMAP b = platform::LoadBitmap(Module(), name);
    Framebuffer f = b == 0 ? Framebuffer() : *platform::BitmapPixels(b);
    platform::DeleteObject(b);
    return f;
  }
};

TEST_F(DriverResourcesTest, TemplatesHoldTheControlsInTheirOrder) {
  const platform::DialogTemplate* list = platform::FindDialogTemplate(Module(), "FZ1SAMPLELIST");
  const platform::DialogTemplate* progress = platform::FindDialogTemplate(Module(), "PROGRESS");
  ASSERT_NE(list, nullptr);
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(list->className, "bordlg");
  EXPECT_EQ(list->caption, "Sample List");
  EXPECT_EQ(list->width, 151);
  EXPECT_EQ(list->height, 168);
  // The count is asserted first because the checks below index the items, up to the last one, 19.
  ASSERT_EQ(list->items.size(), 20u);
  EXPECT_EQ(list->items[3].className, "listbox");
  EXPECT_EQ(list->items[3].controlId, 301);
  // This item runs from -1 to 169 in a dialog 168 high, so it reaches past both the top and the
  // bottom edge.
  EXPECT_EQ(list->items[7].y, -1);
  EXPECT_EQ(list->items[7].height, 170);
  EXPECT_EQ(list->items[19].controlId, 104);
  EXPECT_EQ(progress->caption, "Progress");
  EXPECT_TRUE(progress->style & platform::WS_VISIBLE);
  ASSERT_EQ(progress->items.size(), 9u);
  EXPECT_EQ(progress->items[0].controlId, 414);
  EXPECT_EQ(progress->items[2].text, "100.0");
  EXPECT_EQ(progress->items[7].text, "&Cancel");
  EXPECT_EQ(progress->items[8].x, -2);
}

// Both pictures are 80 x 140 in 16 colours; they differ only in the segments and the
// indicator, which are green (the top one red) when lit.
TEST_F(DriverResourcesTest, LedPicturesFollowTheGeometry) {
  Framebuffer dark = Bitmap(resources::kLedDarkBitmap);
  Framebuffer lit = Bitmap(resources::kLedLitBitmap);
  ASSERT_EQ(dark.width, 80);
  ASSERT_EQ(dark.height, 140);
  ASSERT_EQ(lit.width, 80);
  ASSERT_EQ(lit.height, 140);
  std::set<platform::COLORREF> colours(dark.pixels.begin(), dark.pixels.end());
  // The limit of 16 colours holds for both pictures together, not for each alone.
  colours.insert(lit.pixels.begin(), lit.pixels.end());
  EXPECT_LE(colours.size(), 16u);
  // Both bounds are inclusive: the column is 20 pixels wide and 11 segments x 8 = 88 rows high,
  // the indicator area 11 x 11.
  auto inSegment = [](int x, int y) { return x >= 46 && x <= 65 && y >= 31 && y <= 118; };
  auto inIndicator = [](int x, int y) { return x >= 51 && x <= 61 && y >= 9 && y <= 19; };
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (!inSegment(x, y) && !inIndicator(x, y)) {
        // Asserting stops at the first wrong pixel instead of reporting up to 80 x 140 of them.
        ASSERT_EQ(dark.At(x, y), lit.At(x, y)) << x << "," << y;
      } else if (inSegment(x, y)) {
        // Every pixel of the column must differ, so a lit block can't be mistaken for a dark one.
        // Pixels of the indicator area may agree and are not checked here.
        ASSERT_NE(dark.At(x, y), lit.At(x, y)) << x << "," << y;
      }
    }
  }
  for (int k = 0; k <= 10; ++k) {
    // Samples the fourth row of each segment: row 114 for segment 0, row 34 for segment 10.
    platform::COLORREF c = lit.At(55, 111 - 8 * k + 3);  // the colour rows
    // A colour counts as red or green when that part is more than twice the other, so the exact
    // shade may vary.
    bool red = platform::GetRValue(c) > 2 * platform::GetGValue(c);
    bool green = platform::GetGValue(c) > 2 * platform::GetRValue(c);
    EXPECT_EQ(red, k == 10) << k;
    EXPECT_EQ(green, k < 10) << k;
    EXPECT_GT(platform::GetGValue(c) + platform::GetRValue(c),
              platform::GetGValue(dark.At(55, 111 - 8 * k + 3)) + platform::GetRValue(dark.At(55, 111 - 8 * k + 3)))
        << "lit is brighter " << k;
  }
  // (56, 14) is the middle of the indicator area, columns 51 to 61 and rows 9 to 19.
  platform::COLORREF centre = lit.At(56, 14);
  EXPECT_GT(platform::GetRValue(centre), 2 * platform::GetGValue(centre)) << "the indicator is red";
}

TEST_F(DriverResourcesTest, TheWaitCursorIsRegistered) {
  platform::HCURSOR cursor = platform::LoadCursor(Module(), resources::kTimeCursorName);
  ASSERT_NE(cursor, 0);
  const platform::CursorImage* image = platform::CursorImageOf(cursor);
  ASSERT_NE(image, nullptr);
  int black = 0, white = 0, clear = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    // The masks hold one bit per pixel with the leftmost pixel in the highest bit: pixel 9 is bit
    // 0x40 of byte 1.
    std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (i % 8));
    bool a = image->andMask[i / 8] & bit, x = image->xorMask[i / 8] & bit;
    // An AND bit of 0 paints black or white by the XOR bit; AND 1 with XOR 0 leaves the screen as
    // it is. Pixels with both bits set, which would invert the screen, are counted in none of the
    // three.
    black += !a && !x;
    white += !a && x;
    clear += a && !x;
  }
  EXPECT_GT(black, 50);
  EXPECT_GT(white, 50);
  EXPECT_GT(clear, 300) << "the screen shows around the watch";
  EXPECT_EQ(image->hotSpotX, 0) << "the hot spot is the top-left corner";
  EXPECT_EQ(image->hotSpotY, 0);
}

}  // namespace
