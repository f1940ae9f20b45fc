// Text from outside (a voice name from the instrument or a disk, a driver's text) made safe
// for a table cell and a terminal.
#pragma once

#include <string>
#include <string_view>

namespace hostapp {

// Printable ASCII as it is but the backslash, the rest escaped (\\, \t, \xHH), so that no
// tab or line break of a name or a driver's text can break a table, and a name from the
// instrument (ESC and all) prints safely on a terminal.
std::string EscapedCell(std::string_view text);

}  // namespace hostapp
