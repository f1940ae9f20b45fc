// Key names: MIDI key 60 is C4 (middle C), so key 0 is C-1 and key 127 is G9; sharps are
// named with '#' ("C#4"). A key is read from a name (sharps '#', flats 'b', in either case:
// "c#4", "Db4", "C-1") or from its number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disk {

// "C4" for 60, "C-1" for 0.
std::string KeyName(int key);
// "C2-B2" for 36 and 47; one name when both are the same key.
std::string KeyRangeName(int lowest, int highest);
// The key (0..127) of a name or a number; nothing for anything else.
std::optional<std::uint8_t> KeyOfName(std::string_view text);

}  // namespace disk
