/*
 * Converts between COLORREF pixels and packed RGB bytes, and leaves the PNG coding to libpng's
 * simplified API. Both directions go through a temporary buffer in which pixel i takes the three
 * bytes from 3 * i, so the two loops must agree on that order. A libpng failure comes back as
 * false or nullopt.
 */
#include "pictures/png_file.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace pictures {

using platform::COLORREF;
using platform::Framebuffer;

namespace {
constexpr int kBytesPerPixel = 3;  // R, G, B
}  // namespace

bool SaveFramebufferPNG(const Framebuffer& picture, const std::string& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  // libpng reads width * height * 3 bytes from this buffer, so pixels must hold width * height
  // entries.
  std::vector<png_byte> rgb(picture.pixels.size() * kBytesPerPixel);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const COLORREF c = picture.pixels[i];
    rgb[i * kBytesPerPixel] = platform::GetRValue(c);
    rgb[i * kBytesPerPixel + 1] = platform::GetGValue(c);
    rgb[i * kBytesPerPixel + 2] = platform::GetBValue(c);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::optional<Framebuffer> LoadFramebufferPNG(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 5 by 3 pixels give 45 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  Framebuffer picture(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = platform::RGB(rgb[i * kBytesPerPixel], rgb[i * kBytesPerPixel + 1],
                                      rgb[i * kBytesPerPixel + 2]);
  }
  return picture;
}

}  // namespace pictures
