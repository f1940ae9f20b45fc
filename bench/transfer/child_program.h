// A program that a transfer benchmark starts beside itself (fz1-emulator, jackd): its
// standard output on a pipe, where it announces its port, its standard error in a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildProgram {
  pid_t pid = -1;  // -1 when it did not start
  int out = -1;    // its standard output
};

// Starts args[0] (found on PATH unless it is a path) with the arguments that follow.
inline ChildProgram Spawn(std::vector<std::string> args, const std::filesystem::path& log) {
  ChildProgram c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// The first line the program writes, without its newline; what came when it ends first.
inline std::string FirstLine(const ChildProgram& c) {
  std::string line;
  char ch;
  while (read(c.out, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// Ends the program (SIGTERM) and waits for it.
inline void Stop(ChildProgram& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);  // a program this benchmark started
    int status = 0;
    waitpid(c.pid, &status, 0);
  }
  if (c.out >= 0) close(c.out);
  c = {};
}

}  // namespace bench
