// What the command tests share: the programs' folder, running a command line as a user's
// shell does (fz1's among them), and reading a file whole.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cli_test {

inline const std::filesystem::path kBin = FZ1_BIN_DIR;

struct Outcome {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs a shell command line (a program with its arguments and any redirection of its own)
// with no input. The line runs as a group, so that its own redirection of standard output
// leaves standard error on the pipe.
inline Outcome RunLine(const std::string& line) {
  Outcome run;
  FILE* pipe = popen(("{ " + line + "; } </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The command line of fz1 with the arguments.
inline std::string Fz1Line(const std::string& args) { return (kBin / "fz1").string() + " " + args; }
// Runs fz1 with the arguments, as RunLine does.
inline Outcome Fz1(const std::string& args) { return RunLine(Fz1Line(args)); }

// The standard output alone of a shell command line (tmux's, when it shows a screen); its
// standard input and error are the test's own.
inline std::string StandardOutput(const std::string& line) {
  std::string out;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// The file's bytes; empty when there is none.
inline std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace cli_test
