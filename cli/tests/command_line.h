// What the command tests share: the programs' folder, and fz1 run as a user's shell runs it
// (tests/support/shell_command.h runs any command line).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/shell_command.h"

namespace cli_test {

inline const std::filesystem::path kBin = FZ1_BIN_DIR;

// The command line of fz1 with the arguments.
inline std::string Fz1Line(const std::string& args) { return (kBin / "fz1").string() + " " + args; }
// Runs fz1 with the arguments, as tests::RunLine does.
inline tests::Outcome Fz1(const std::string& args) { return tests::RunLine(Fz1Line(args)); }

}  // namespace cli_test
