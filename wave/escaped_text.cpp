/*
 * Escapes byte by byte, so a two-byte UTF-8 letter such as C3 A9 comes out as the eight characters
 * \xC3\xA9.
 */
#include "wave/escaped_text.h"

#include <cstdio>

namespace hostapp {

std::string EscapedCell(std::string_view text) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up stay positive and print as two hex digits.
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace hostapp
