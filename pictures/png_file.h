// Framebuffers (platform/gdi.h) as PNG files: 8-bit RGB, one pixel for one pixel. The tests
// write and read them to check what a window shows; scripts/pictures.sh makes the
// documentation's pictures with them.
#pragma once

#include <optional>
#include <string>

#include "platform/gdi.h"

namespace pictures {

// Writes the framebuffer as an 8-bit RGB PNG; false when the picture is empty or the file
// cannot be written.
bool SaveFramebufferPNG(const platform::Framebuffer& picture, const std::string& path);

// Reads a PNG of any colour type into a framebuffer (alpha is dropped); nothing when the file
// is missing or is not a PNG.
std::optional<platform::Framebuffer> LoadFramebufferPNG(const std::string& path);

}  // namespace pictures
