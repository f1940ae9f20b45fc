// A JACK server of a test's own: the dummy backend (no sound hardware), a name no other run
// uses, synchronous (each cycle waits for every client, so a loaded machine makes a test
// slower but never drops a cycle). JACK runs at most 8 servers on a machine at once: while
// other runs hold them all, this waits for one (up to 3 minutes).
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/child_process.h"
#include "tests/shell_command.h"

namespace cli_test {

class JackServer {
 public:
  // `driverArgs` follow "-d dummy" (rate, period, ports); its log goes to `log`.
  JackServer(std::string name, const std::vector<std::string>& driverArgs, std::filesystem::path log)
      : name_(std::move(name)), log_(std::move(log)) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    const fs::path socket = "/dev/shm/jack_" + name_ + "_" + std::to_string(getuid()) + "_0";
    const auto giveUp = std::chrono::steady_clock::now() + 180s;
    for (;;) {
      std::vector<std::string> argv{"jackd", "--no-realtime", "--sync", "--timeout", "10000", "--port-max", "32",
                                    "--name", name_, "-d", "dummy"};
      argv.insert(argv.end(), driverArgs.begin(), driverArgs.end());
      jackd_ = std::make_unique<ChildProcess>(argv, std::vector<std::pair<std::string, std::string>>{{"JACK_NO_AUDIO_RESERVATION", "1"}},
                                              log_);
      for (int i = 0; i < 200 && !fs::exists(socket) && jackd_->Running(); ++i) std::this_thread::sleep_for(50ms);
      if (fs::exists(socket) || Log().find("Too many servers already active") == std::string::npos ||
          std::chrono::steady_clock::now() > giveUp) {
        break;
      }
      jackd_->Stop();
      std::this_thread::sleep_for(1s);
    }
    ready_ = fs::exists(socket);
  }
  ~JackServer() {
    jackd_->Stop();
    // jackd removes its socket and semaphores when it stops; whatever a killed one left
    // under this server's name goes too (the registry shared by all servers stays).
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
      if (entry.path().filename().string().find("_" + name_ + "_") != std::string::npos)
        std::filesystem::remove(entry.path(), ec);
    }
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }
  std::string Log() const { return tests::Read(log_); }

 private:
  std::string name_;
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> jackd_;
  bool ready_ = false;
};

}  // namespace cli_test
