#include "pictures/png_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/scratch_directory.h"

namespace pictures {
namespace {

using platform::Framebuffer;
using platform::RGB;

TEST(PngFile, EveryPixelComesBackAsItWasWritten) {
  tests::ScratchDirectory dir("fz1-png");
  // Each pixel its own colour, so a swapped channel, row or column shows.
  Framebuffer picture(5, 3, 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // The largest x and y keep each channel within a byte: pixel (4, 2) gets red 161, green 142
      // and blue 195.
      picture.At(x, y) = RGB(static_cast<std::uint8_t>(40 * x + 1), static_cast<std::uint8_t>(70 * y + 2),
                             static_cast<std::uint8_t>(255 - 10 * (x + y)));
    }
  }
  const std::string path = (dir.path() / "picture.png").string();
  ASSERT_TRUE(SaveFramebufferPNG(picture, path));
  std::optional<Framebuffer> back = LoadFramebufferPNG(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 5);
  EXPECT_EQ(back->height, 3);
  EXPECT_EQ(back->pixels, picture.pixels);
}

TEST(PngFile, FailuresAreReportedAndNothingIsRead) {
  tests::ScratchDirectory dir("fz1-png");
  EXPECT_FALSE(SaveFramebufferPNG(Framebuffer(2, 2, 0), (dir.path() / "no-folder" / "x.png").string()));
  EXPECT_FALSE(SaveFramebufferPNG(Framebuffer(), (dir.path() / "empty.png").string()));
  EXPECT_FALSE(LoadFramebufferPNG((dir.path() / "missing.png").string()));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load opens it.
  std::ofstream(dir.path() / "text.png") << "not a picture\n";
  EXPECT_FALSE(LoadFramebufferPNG((dir.path() / "text.png").string()));
}

}  // namespace
}  // namespace pictures
