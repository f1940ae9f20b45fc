// Running the built programs as a shell runs them, for the tests of what users see.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace cli_tests {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when killed by a signal
  std::string out;
};

// Runs the shell command line with no standard input and returns what it printed on
// standard output (add 2>&1 to the line for standard error too).
inline ProgramRun RunCommand(const std::string& commandLine) {
  ProgramRun run;
  FILE* pipe = popen((commandLine + " </dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace cli_tests
