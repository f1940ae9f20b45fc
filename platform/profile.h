// Private profile (INI) files: sections in brackets, one key=value a line, sections and
// keys matched without regard to case. Every call reads or rewrites the real file; a
// write replaces the file atomically (a temporary file beside it, then a rename), so an
// interrupted write never loses the other keys. File names are DOS paths (kernel.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The value as an unsigned 16-bit decimal number: the leading digits of the value, taken
// modulo 65536. A missing file, section or key gives defaultValue.
std::uint16_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                   int defaultValue, std::string_view fileName);

// Sets key=value in the section, creating the file and the section when missing and
// keeping every other line. Returns false when the file cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);

}  // namespace platform
