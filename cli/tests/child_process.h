// A program that a command test starts beside the one it tests (fz1 emulator, jackd): its
// standard output on a pipe (the first line, where it announces its port, is read) and its
// standard error in a log file. Ended with SIGTERM, then SIGKILL if it does not go.
#pragma once

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

class ChildProcess {
 public:
  // argv[0] is found on PATH unless it is a path; `env` is set in the child alone.
  ChildProcess(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env,
               const std::filesystem::path& log) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      dup2(fds[1], STDOUT_FILENO);
      FILE* err = std::fopen(log.c_str(), "w");
      if (err != nullptr) dup2(fileno(err), STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    if (pid_ > 0) exited_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~ChildProcess() {
    Stop();
    if (exited_ >= 0) close(exited_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Readable once the program has ended (its pidfd), for a wait on several things at once.
  int ExitDescriptor() const { return exited_; }
  // True when the program ends within `limit` (it is then reaped: Running() is false).
  bool WaitForExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return true;
    pollfd p{exited_, POLLIN, 0};
    if (exited_ >= 0) ::poll(&p, 1, static_cast<int>(limit.count()));
    return !Running();
  }
  // Waits until the program is stopped (SIGSTOP) or has ended; true when it is stopped.
  bool WaitUntilStopped() {
    if (pid_ <= 0) return false;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return false;
    return info.si_code == CLD_STOPPED;
  }
  // The first line the program printed, without its newline; empty if it ended first.
  std::string FirstLine() {
    char line[512] = {};
    if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr) return {};
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return false;
    }
    return true;
  }
  // Waits for the program to end by itself: "exit N", or "signal N" when a signal ended it.
  std::string Wait() {
    if (pid_ <= 0) return "not running";
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "signal " + std::to_string(WTERMSIG(status));
  }
  // Ends the program (SIGTERM, then SIGKILL after 20 s); returns its exit status, or 128 and
  // the signal that ended it.
  int Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      pollfd p{exited_, POLLIN, 0};
      if (exited_ >= 0) ::poll(&p, 1, 20000);
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    }
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
    return exitStatus_;
  }

 private:
  pid_t pid_ = -1;
  int exited_ = -1;  // the program's pidfd
  FILE* out_ = nullptr;
  int exitStatus_ = -1;
};

}  // namespace cli_test
