// fz1-emulator as a user runs it: on a pseudo-terminal, printing the path, answering the
// driver's messages, ending on SIGTERM; and refusing bad usage. Real time, generous limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulator/factory_bank.h"
#include "emulator/tests/driver_side.h"
#include "emulator/serve.h"
#include "emulator/virtual_fz1.h"

extern char** environ;

namespace emulator {
namespace {

using testing::Bytes;
constexpr int kLimitMs = 10000;

class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), FZ1_EMULATOR_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // One line of standard output, without its newline.
  std::string ReadLine() {
    std::string line;
    char c;
    while (Wait(out_) && ::read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  std::string ReadAllErrors() {
    std::string text;
    char buf[256];
    ssize_t n;
    while (Wait(err_) && (n = ::read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
  // Standard error until it holds `text` (or the limit passes).
  std::string ReadErrorsUntil(const std::string& text) {
    std::string said;
    char buf[256];
    ssize_t n;
    while (said.find(text) == std::string::npos && Wait(err_) && (n = ::read(err_, buf, sizeof buf)) > 0)
      said.append(buf, static_cast<std::size_t>(n));
    return said;
  }
  bool HasOutput(int withinMs) const {
    pollfd p{out_, POLLIN, 0};
    return ::poll(&p, 1, withinMs) == 1;
  }
  // The exit status, or -1 when it does not end in time.
  int WaitForExit() {
    for (int i = 0; i < kLimitMs / 10; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }

  static bool Wait(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, kLimitMs) == 1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Opens the slave side of the pty as the driver's rawmidi backend would.
int OpenTerminal(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
  return fd;
}

Bytes ReadBytes(int fd, std::size_t count) {
  Bytes got;
  std::uint8_t buf[256];
  while (got.size() < count && Program::Wait(fd)) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

void Write(int fd, const Bytes& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(Program, ServesOnAPseudoTerminalAndStopsOnSigterm) {
  for (const char* baud : {"0", "31250"}) {
    SCOPED_TRACE(std::string("baud ") + baud);
    Program program({"--pty", "--no-bank", "--baud", baud, "--fault", "extra@3"});
    const std::string path = program.ReadLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << "printed: " << path;
    int fd = OpenTerminal(path);
    ASSERT_GE(fd, 0) << path;

    // Factory voice 1 holds 36000 samples: 71 chunks (0x47) in the announcement.
    Write(fd, testing::RemoteSave(0));
    EXPECT_EQ(ReadBytes(fd, 22),
              (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7, 0xF0, 0x44, 0x02, 0x00, 0x70, 0x70,
                     0x01, 0x00, 0x01, 0x07, 0x04, 0x00, 0x00, 0x00, 0xF7}));
    // The first parameter message, and the extra copy that the fault adds.
    Write(fd, testing::Ack());
    const Bytes first = testing::ParameterMessage(FactoryBank()[0].payloads[0]);
    Bytes twice = first;
    twice.insert(twice.end(), first.begin(), first.end());
    EXPECT_EQ(ReadBytes(fd, 272), twice);

    ::close(fd);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
  }
}

// On a paced cable the emulator takes a message when its last byte would have come off the
// wire, not when the bytes were written: behind a 2 000-byte SysEx for another device, a
// request is answered no sooner than the 2 011 bytes take at 31 250 baud (643.5 ms). Only the
// least time is checked: a loaded machine can only make it later.
TEST(Program, APacedCableTakesEachByteInItsTimeOnTheWire) {
  Program program({"--pty", "--no-bank", "--baud", "31250"});
  const std::string path = program.ReadLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << "printed: " << path;
  int fd = OpenTerminal(path);
  ASSERT_GE(fd, 0) << path;
  Bytes other(2000, 0x11);
  other.front() = 0xF0;
  other[1] = 0x7D;  // the id for non-commercial use: not the FZ-1's
  other.back() = 0xF7;
  const Bytes request = testing::RemoteSave(0);
  Bytes both = other;
  both.insert(both.end(), request.begin(), request.end());
  const auto written = std::chrono::steady_clock::now();
  Write(fd, both);
  EXPECT_EQ(ReadBytes(fd, 7), testing::Ack());
  const auto took = std::chrono::steady_clock::now() - written;
  EXPECT_GE(took, std::chrono::microseconds(320 * both.size()));
  ::close(fd);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(Program, BadUsageExitsWithStatus2AndSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--pty", "--no-bank", "--fault", "bogus@1"}, "unknown kind \"bogus\""},
      {{"--no-bank"}, "give one of --pty, --port PATH and --virtual NAME"},
      {{"--pty", "--port", "/dev/null"}, "excludes"},
      {{"--port", "/dev/null", "--virtual", "FZ"}, "excludes"},
      {{"--pty", "--channel", "17"}, "channel"},
      {{"--pty", "--memory", "3"}, "memory"},
  };
  for (const auto& c : cases) {
    Program program(c.args);
    EXPECT_EQ(program.WaitForExit(), 2) << c.says;
    std::string errors = program.ReadAllErrors();
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
  }
}

TEST(Program, APortThatCannotBeOpenedExitsWithStatus1) {
  Program program({"--port", "/nonexistent/midi", "--no-bank"});
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_NE(program.ReadAllErrors().find("cannot open /nonexistent/midi"), std::string::npos);
}

// One process at a time uses a bank: a second one says that it waits, naming the process that
// holds it, and waits until the first lets the bank go; within one process, instruments on one
// bank share the hold.
TEST(Program, WaitsForABankThatAnotherProcessHolds) {
  const std::filesystem::path bank =
      std::filesystem::temp_directory_path() / ("fz1-program-bank-" + std::to_string(::getpid()));
  std::filesystem::remove_all(bank);
  Options options;
  options.bankDirectory = bank;
  auto holder = std::make_unique<VirtualFz1>(options);
  { VirtualFz1 sameProcess(options); }

  Program program({"--pty", "--bank", bank.string()});
  const std::string said = program.ReadErrorsUntil("waiting");
  EXPECT_NE(said.find("(process " + std::to_string(::getpid()) + "), which uses the bank " + bank.string()),
            std::string::npos)
      << said;
  EXPECT_FALSE(program.HasOutput(200)) << "no pseudo-terminal before it has the bank";
  holder.reset();
  EXPECT_EQ(program.ReadLine().rfind("/dev/pts/", 0), 0u) << "it serves once the bank is free";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
  std::filesystem::remove_all(bank);
}

// Factory voice 2 (18000 samples, 36 chunks): the acknowledge and the announcement that a
// remote save request for it gets.
const Bytes kVoice2Answer = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7, 0xF0, 0x44, 0x02, 0x00,
                             0x70, 0x70, 0x01, 0x00, 0x01, 0x04, 0x02, 0x00, 0x00, 0x01, 0xF7};

// A client that floods the instrument with requests, reads none of the answers, leaves a
// message half-sent and hangs up: the next client gets the answer to its own request only.
TEST(Program, AClientThatHangsUpLeavesNothingForTheNext) {
  Program program({"--pty", "--no-bank"});
  const std::string path = program.ReadLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  int flood = OpenTerminal(path);
  ASSERT_GE(flood, 0);
  Bytes requests;
  for (int i = 0; i < 300; ++i) {
    const Bytes r = testing::RemoteSave(0);
    requests.insert(requests.end(), r.begin(), r.end());
  }
  requests.insert(requests.end(), {0xF0, 0x44, 0x02, 0x00});
  Write(flood, requests);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::close(flood);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  int next = OpenTerminal(path);
  ASSERT_GE(next, 0);
  Write(next, testing::RemoteSave(1));
  EXPECT_EQ(ReadBytes(next, kVoice2Answer.size()), kVoice2Answer);
  pollfd p{next, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "nothing more: no stale answer";
  ::close(next);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
}

// A client that stays connected but falls silent for the client time-out: the answers it
// never read are dropped, so whoever speaks next hears only its own.
TEST(Program, AClientSilentForItsTimeOutIsForgotten) {
  std::string why;
  PseudoTerminal pty = OpenPseudoTerminal(&why);
  ASSERT_GE(pty.master, 0) << why;
  VirtualFz1 fz1;
  ServeOptions options;
  options.forgetAfterMs = 200;
  options.clientsComeAndGo = true;
  options.discardUnread = [&pty] { DiscardUnread(pty); };
  std::atomic<bool> stop{false};
  std::thread serving([&] { ServeOnFd(pty.master, fz1, options, stop); });

  int client = OpenTerminal(pty.slavePath);
  ASSERT_GE(client, 0);
  for (int i = 0; i < 50; ++i) Write(client, testing::RemoteSave(0));
  // Answers come, then go when the client has been silent for its time-out.
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kLimitMs), 1) << "answers came";
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  while (::poll(&p, 1, 0) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the unread answers are gone";
  Write(client, testing::RemoteSave(1));
  EXPECT_EQ(ReadBytes(client, kVoice2Answer.size()), kVoice2Answer);

  ::close(client);
  stop = true;
  serving.join();
  ClosePseudoTerminal(pty);
}

}  // namespace
}  // namespace emulator
