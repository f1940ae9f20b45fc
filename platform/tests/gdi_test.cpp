/*
 * Parses XPM text into pixels and draws through device contexts, reading the results back from the
 * windows' framebuffers. The fixture registers a small XPM as a bitmap resource and paints a 10 by
 * 6 window in one known colour, so that a changed pixel stands out. A window test has to delete
 * the objects it makes, because the live count at teardown must equal the one taken during setup.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace platform {
namespace {

// The header gives width 3, height 2, three colours and one character per pixel. The rows read
// red, green, transparent and then transparent, green, red.
const char* const kXpm[] = {
    "3 2 3 1",
    "  c None",
    "r c #FF0000",
    "g c #00ff00",
    "rg ",
    " gr",
};

TEST(GdiTest, XpmTextGivesPixelsAndTransparency) {
  std::optional<XpmImage> image = ParseXpm({kXpm, std::size(kXpm)});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels.width, 3);
  EXPECT_EQ(image->pixels.height, 2);
  EXPECT_EQ(image->colourCount, 3);
  EXPECT_EQ(image->pixels.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(image->pixels.At(1, 1), RGB(0, 255, 0));
  // Transparency is indexed row by row, so entry 2 is the blank at the end of the first row.
  EXPECT_TRUE(image->transparent[2]);
  EXPECT_FALSE(image->transparent[0]);

  // Each text breaks one rule: a row of two characters where the width is 3, a pixel "x" with no
  // colour, a colour of four digits, one row where four are promised, and a width that is no
  // number.
  const char* const shortRow[] = {"3 2 1 1", "r c #FF0000", "rrr", "rr"};
  const char* const unknownPixel[] = {"2 1 1 1", "r c #FF0000", "rx"};
  const char* const badColour[] = {"1 1 1 1", "r c #FF00", "r"};
  const char* const missingRows[] = {"1 4 1 1", "r c #FF0000", "r"};
  const char* const badHeader[] = {"one 1 1 1", "r c #FF0000", "r"};
  for (std::span<const char* const> bad :
       {std::span<const char* const>(shortRow), std::span<const char* const>(unknownPixel),
        std::span<const char* const>(badColour), std::span<const char* const>(missingRows),
        std::span<const char* const>(badHeader)}) {
    EXPECT_FALSE(ParseXpm(bad)) << bad[0];
  }
}

class GdiWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowsForTesting();
    RegisterBitmapResource(9, "#7", {kXpm, std::size(kXpm)});
    // Counted after the resource is registered and before the window exists, so neither the
    // resource nor the window's own objects are mistaken for a leak.
    objects_ = LiveGdiObjects();
    top = CreateWindow("static", "", WS_POPUP, 0, 0, 10, 6, 0, 0);
    HDC dc = GetDC(top);
    FillRect(dc, RECT{0, 0, 10, 6}, RGB(1, 2, 3));
    ReleaseDC(top, dc);
  }
  void TearDown() override {
    ResetWindowsForTesting();
    EXPECT_EQ(LiveGdiObjects(), objects_);
  }
  int objects_ = 0;
  HWND top = 0;
};

TEST_F(GdiWindowTest, BitBltCopiesPlainlyAndClipsToBothSides) {
  HBITMAP bitmap = LoadBitmap(9, "#7");
  ASSERT_NE(bitmap, 0);
  EXPECT_EQ(LoadBitmap(9, "#8"), 0);
  HDC window = GetDC(top);
  HDC memory = CreateCompatibleDC(window);
  // The bitmap that was selected before is kept, because putting it back is what frees the loaded
  // one for deletion.
  HGDIOBJ stock = SelectObject(memory, bitmap);
  EXPECT_NE(stock, 0);
  EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";

  // Two pixels of the bitmap land inside; the rest of the block lies outside the window
  // or outside the bitmap.
  EXPECT_TRUE(BitBlt(window, 8, 4, 5, 5, memory, 0, 0, SRCCOPY));
  // Columns 8 and 9 and rows 4 and 5 are inside the window, so source pixels (0,0) to (1,1)
  // arrive. This is a reference to the live framebuffer, and later drawing shows through it.
  const Framebuffer& fb = *WindowFramebuffer(top);
  EXPECT_EQ(fb.At(8, 4), RGB(255, 0, 0));
  EXPECT_EQ(fb.At(9, 4), RGB(0, 255, 0));
  EXPECT_EQ(fb.At(9, 5), RGB(0, 255, 0));
  EXPECT_EQ(fb.At(8, 5), kFaceColour) << "a transparent pixel takes the face colour";
  EXPECT_EQ(fb.At(7, 4), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(window, 10, 0), CLR_INVALID);
  EXPECT_FALSE(BitBlt(window, 0, 0, 1, 1, memory, 0, 0, 0x00EE0086)) << "only SRCCOPY";

  // A child's context has the child's origin and stops at its edges.
  HWND child = CreateWindow("static", "", WS_CHILD, 2, 1, 3, 2, top, 1);
  HDC inner = GetDC(child);
  // A copy, unlike the reference above, so the loop below can count what the fill changed.
  Framebuffer before = fb;
  FillRect(inner, RECT{-5, -5, 50, 50}, RGB(9, 9, 9));
  int changed = 0;
  for (std::size_t i = 0; i < fb.pixels.size(); ++i) changed += fb.pixels[i] != before.pixels[i];
  // The child is 3 by 2. Clipped to the top window alone, the fill would have reached all 60
  // pixels.
  EXPECT_EQ(changed, 6);
  EXPECT_EQ(fb.At(2, 1), RGB(9, 9, 9));
  EXPECT_EQ(GetPixel(inner, 0, 0), RGB(9, 9, 9));

  SelectObject(memory, stock);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(child, inner), 1);
  EXPECT_EQ(ReleaseDC(top, window), 1);
  EXPECT_EQ(ReleaseDC(top, window), 0);
  EXPECT_EQ(LiveDCs(), 0);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
}

TEST_F(GdiWindowTest, RenderedWindowHoldsFrameCaptionAndClientArea) {
  HWND framed = CreateWindow("static", "Progress", WS_POPUP | WS_CAPTION, 0, 0, 40, 50, 0, 0);
  Framebuffer picture = RenderWindow(framed);
  EXPECT_EQ(picture.width, 40);
  EXPECT_EQ(picture.height, 50);
  EXPECT_EQ(picture.At(kFrameWidth + 1, kFrameWidth + 1), kCaptionColour);
  const Framebuffer& client = *WindowFramebuffer(framed);
  // The client area starts one frame width from the left and a frame width plus the caption from
  // the top; on the right and at the bottom only the frame follows it.
  EXPECT_EQ(picture.At(kFrameWidth, kFrameWidth + kCaptionHeight), client.At(0, 0));
  EXPECT_EQ(picture.At(40 - kFrameWidth - 1, 50 - kFrameWidth - 1),
            client.At(client.width - 1, client.height - 1));
}

}  // namespace
}  // namespace platform
