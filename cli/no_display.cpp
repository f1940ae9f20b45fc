/*
 * Prints why a command cannot open its windows and names the terminal commands that do the same
 * work, then returns kExitUsage.
 */
#include <iostream>

#include "cli/desktop.h"

namespace cli {

int NoDisplay(const std::string& command, const std::string& why) {
  std::cerr << "fz1 " << command << " needs a display, and there is none: " << why << ".\n"
            << "  The command line does the same work without one: fz1 receive OUT.wav --voice N, "
               "fz1 send IN.wav --voice N (see fz1 --help).\n";
  return kExitUsage;
}

}  // namespace cli
