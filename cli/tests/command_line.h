// What the command tests share: the programs' folder, and fz1 run as a user's shell runs it
// (tests/shell_command.h runs any command line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/shell_command.h"

namespace cli_test {

inline const std::filesystem::path kBin = FZ1_BIN_DIR;

// The command line of fz1 with the arguments.
inline std::string Fz1Line(const std::string& args) { return (kBin / "fz1").string() + " " + args; }
// Runs fz1 with the arguments, as tests::RunLine does.
inline tests::Outcome Fz1(const std::string& args) { return tests::RunLine(Fz1Line(args)); }

// A file's bytes, and bytes written as a file.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cli_test
