// A JACK server of a test's own: the dummy backend (no sound hardware), a name no other run
// uses, synchronous (each cycle waits for every client, so a loaded machine makes a test
// slower but never drops a cycle; a client is dropped only after 10 s), in a /dev/shm of the
// test's own (tests/support/private_shared_memory.h), which the test's clients and the programs it
// starts afterwards share. Where that cannot be made, the server is among the machine's
// others: JACK runs at most 8 at once, and while other runs hold them all this waits for one
// to go (up to 3 minutes).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/tests/child_process.h"
#include "tests/support/folder_wait.h"
#include "tests/support/private_shared_memory.h"
#include "tests/support/shell_command.h"

namespace cli_test {

class JackServer {
 public:
  // `driverArgs` follow "-d dummy" (rate, period, ports); its log goes to `log`.
  JackServer(std::string name, const std::vector<std::string>& driverArgs, std::filesystem::path log)
      : name_(std::move(name)), log_(std::move(log)), alone_(tests::PrivateSharedMemory()) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    const fs::path socket = std::string(kServerFolder) + "/jack_" + name_ + "_" + std::to_string(getuid()) + "_0";
    const auto giveUp = std::chrono::steady_clock::now() + 180s;
    // Up when its socket takes a connection: jackd makes (binds) the socket a moment before it
    // listens on it, and a client that connects in between is refused. It makes its freewheel
    // semaphore in the same folder after it listens, so a wait on the folder wakes then. (A
    // connection that asks nothing is dropped by the server.)
    const auto up = [&] { return fs::exists(socket) && Listening(socket); };
    for (;;) {
      std::vector<std::string> argv{"jackd", "--no-realtime", "--sync", "--timeout", "10000", "--port-max", "32",
                                    "--name", name_, "-d", "dummy"};
      argv.insert(argv.end(), driverArgs.begin(), driverArgs.end());
      jackd_ = std::make_unique<ChildProcess>(argv, std::vector<std::pair<std::string, std::string>>{{"JACK_NO_AUDIO_RESERVATION", "1"}},
                                              log_);
      // Up, or refused when it ends first.
      tests::WaitInFolder(kServerFolder, [&] { return up() || !jackd_->Running(); }, 10s, jackd_->ExitDescriptor());
      if (up() || Log().find("Too many servers already active") == std::string::npos ||
          std::chrono::steady_clock::now() > giveUp) {
        break;
      }
      jackd_->Stop();
      // Until another server goes (its socket with it).
      const std::size_t servers = Servers();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
      tests::WaitInFolder(kServerFolder, [&] { return Servers() < servers; }, std::max(left, 0ms));
    }
    ready_ = jackd_->Running() && up();
  }
  ~JackServer() { Stop(); }
  // Ends the server (a test may stop it while its clients run).
  void Stop() {
    if (!jackd_) return;
    jackd_->Stop();
    jackd_.reset();
    // jackd removes its socket and semaphores when it stops; whatever a killed one left
    // under this server's name goes too (the registry shared by all servers stays).
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kServerFolder, ec)) {
      if (entry.path().filename().string().find("_" + name_ + "_") != std::string::npos)
        std::filesystem::remove(entry.path(), ec);
    }
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }
  // What jackd said, and why the server shares the machine's /dev/shm when it does.
  std::string Log() const {
    return tests::Read(log_) + (alone_.empty() ? "" : "(the server runs among the machine's others: " + alone_ + ")\n");
  }

 private:
  static constexpr const char* kServerFolder = "/dev/shm";
  static bool Listening(const std::filesystem::path& socketFile) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketFile.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, socketFile.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool taken = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
  }
  // The servers running on this machine: a socket each in kServerFolder.
  static std::size_t Servers() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kServerFolder, ec)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind("jack_", 0) == 0 && file.size() > 2 && file.compare(file.size() - 2, 2, "_0") == 0) ++n;
    }
    return n;
  }

  std::string name_;
  std::filesystem::path log_;
  std::unique_ptr<ChildProcess> jackd_;
  std::string alone_;  // empty: /dev/shm is the test's own
  bool ready_ = false;
};

}  // namespace cli_test
