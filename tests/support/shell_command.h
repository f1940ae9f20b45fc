// Shell command lines run as a user's shell runs them, for the tests that drive programs
// from outside (the fz1 command, tmux, xdotool), and a file read whole.
//
//   tests::Outcome run = tests::RunLine(fz1 + " --version");   // status and all it said
//   std::string screen = tests::StandardOutput("tmux capture-pane -p -t fz1");
//
// Header only, so each test program compiles it with its own flags.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tests {

struct Outcome {
  int status = -1;  // the exit status; -1 when the line did not end by exiting
  std::string out;  // standard output and standard error together
};

// All that a pipe gives until its end.
inline std::string ReadPipe(FILE* pipe) {
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  return out;
}

// Runs a shell command line (a program with its arguments and any redirection of its own)
// with no input. The line runs as a group, so that its own redirection of standard output
// leaves standard error on the pipe.
inline Outcome RunLine(const std::string& line) {
  Outcome run;
  FILE* pipe = popen(("{ " + line + "; } </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  run.out = ReadPipe(pipe);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The standard output alone of a shell command line (tmux's screen, xdotool's answer); its
// standard input and error are the test's own.
inline std::string StandardOutput(const std::string& line) {
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out = ReadPipe(pipe);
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

}  // namespace tests
