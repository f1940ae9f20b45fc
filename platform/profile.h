// Private profile (INI) files: sections in brackets, one key=value a line, sections and
// keys matched without regard to case. Every call reads or rewrites the real file; a
// write replaces the file atomically (a temporary file beside it, then a rename), so an
// interrupted write never loses the other keys. File names are DOS paths (kernel.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value as an unsigned 16-bit decimal number: the leading digits of the value, taken
// modulo 65536. A missing file, section or key gives defaultValue.
std::uint16_t GetPrivateProfileInt(std::string_view section, std::string_view key,
                                   int defaultValue, std::string_view fileName);

// The value as text, trimmed of spaces and tabs; defaultValue when the file, section or
// key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName);

// Sets key=value in the section, creating the file and the section when missing and
// keeping every other line; a file that says so already is left untouched; a missing folder
// is made only when a module is shown in it (kernel.h: ShowModuleInFolder). Returns false
// when the file cannot be read or written, when it is read-only (its user may not write it;
// for root, who may write anything, no write permission bit is set), or when the texts would
// break the format (IsWritableProfileEntry); the file is then left as it was.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName);

// Told, once a file, when a write of a settings file fails for a reason of the file system
// (a folder that cannot be made or written, a file that cannot be read or replaced), with
// the file's Unix path and the reason; the driver says nothing of it, so a host can say
// that the settings were not saved. A read-only file, left alone on purpose, is not told.
using ProfileWriteFailure = std::function<void(const std::string& path, const std::string& reason)>;
void SetProfileWriteFailureNotice(ProfileWriteFailure notice);

// The text-level reader and writer behind the two calls, on the whole file's text.
// The value of key in section, trimmed of spaces and tabs; nullopt when either is missing.
// Only the first section of that name counts; lines before any section belong to none.
std::optional<std::string> FindProfileValue(std::string_view iniText, std::string_view section,
                                            std::string_view key);
// The leading decimal digits of a value, modulo 65536; 0 when it starts with no digit.
std::uint16_t ProfileIntFromValue(std::string_view value);
// The text with key=value set in section: an existing key's line is replaced (keeping the
// file's spelling of the key and that line's ending), a new key goes after the section's
// last key, a new section at the end. Every other line stays byte for byte, and new lines
// take the text's own line ending (that of its first line; LF for a text without one).
std::string SetProfileValue(std::string_view iniText, std::string_view section,
                            std::string_view key, std::string_view value);
// Whether the three texts can be written without changing other lines: no line breaks or
// NULs, a non-empty section without "]", a non-empty key without "=" that does not start
// like a comment or a section.
bool IsWritableProfileEntry(std::string_view section, std::string_view key,
                            std::string_view value);

}  // namespace platform
