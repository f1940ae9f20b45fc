// The fz1 command as users run it: separate processes, real time, the exit statuses, and a
// send and a receive across a pseudo-terminal to fz1 emulator running on its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/child_process.h"
#include "cli/tests/command_line.h"
#include "emulator/virtual_fz1.h"
#include "host/records.h"
#include "jobs/wave_file.h"

#include "tests/support/folder_wait.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using cli_test::ChildProcess;
using cli_test::Fz1;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;
using tests::StandardOutput;

// A copy of the driver module with short time-outs in the QZ.INI beside it (2 s: short, yet
// long enough for a loaded machine running the sanitizer build).
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=200\r\nFZ1_ShortTimeOut=50\r\n";
    driver_ = " --driver " + (dir_ / "libFZ1.so").string();
    bank_ = " --bank " + (dir_ / "bank").string();
  }
  std::string File(const char* name) const { return (dir_ / name).string(); }

  tests::ScratchDirectory scratch_{"fz1-cli"};
  const fs::path dir_ = scratch_.path();
  std::string driver_;
  std::string bank_;
};

TEST_F(CommandTest, ExitStatusesAndMessages) {
  ASSERT_EQ(Fz1("tone " + File("tone.wav")).status, 0);

  Outcome missing = Fz1("send " + File("none.wav") + " --voice 1" + bank_ + driver_);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("cannot read"), std::string::npos) << missing.out;

  Outcome noVoice = Fz1("receive " + File("out.wav") + bank_ + driver_);
  EXPECT_EQ(noVoice.status, 2) << "no terminal to ask on";
  EXPECT_NE(noVoice.out.find("--voice"), std::string::npos) << noVoice.out;

  Outcome conflict = Fz1("receive " + File("out.wav") + " --voice 1 --port /dev/null" + bank_ + driver_);
  EXPECT_EQ(conflict.status, 2);
  EXPECT_NE(conflict.out.find("--port"), std::string::npos) << conflict.out;

  EXPECT_EQ(Fz1("receive " + File("out.wav") + " --voice 65").status, 2);
  EXPECT_EQ(Fz1("send " + File("tone.wav") + " --voice 1 --fault sometimes").status, 2);

  Outcome failed = Fz1("receive " + File("out.wav") + " --voice 2 --fault silence@1" + bank_ + driver_);
  EXPECT_EQ(failed.status, 1) << failed.out;
  EXPECT_NE(failed.out.find("Could Not Get FZ-1 Into Remote Save Mode."), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("Timeout Waiting For Sysex."), std::string::npos) << failed.out;
  EXPECT_FALSE(fs::exists(dir_ / "out.wav")) << "no output file after a failure";

  Outcome factory = Fz1("receive " + File("factory.wav") + " --voice 1" + bank_ + driver_);
  EXPECT_EQ(factory.status, 0) << factory.out;
  EXPECT_GT(fs::file_size(dir_ / "factory.wav"), 1000u) << "a fresh bank holds real audio";

  // The built-in virtual FZ-1 listens on the channel that the driver is given.
  Outcome channel16 = Fz1("receive " + File("sixteen.wav") + " --voice 1 --midi-channel 16" + bank_ + driver_);
  EXPECT_EQ(channel16.status, 0) << channel16.out;
}

// A 16-bit stereo WAV file, frame n holding left(n) and right(n).
void WriteStereoWave(const fs::path& path, int frames, std::int16_t (*left)(int), std::int16_t (*right)(int)) {
  std::string data;
  for (int n = 0; n < frames; ++n) {
    for (std::int16_t v : {left(n), right(n)}) {
      data.push_back(static_cast<char>(v & 0xFF));
      data.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  }
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string format = u16(1) + u16(2) + u32(36000) + u32(36000 * 4) + u16(4) + u16(16);
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(static_cast<std::uint32_t>(4 + 8 + format.size() + 8 + data.size()))
                                        << "WAVE" << "fmt " << u32(16) << format << "data"
                                        << u32(static_cast<std::uint32_t>(data.size())) << data;
}

// The 16-bit mono samples of a WAV file's data chunk, whatever chunks come before it.
std::vector<std::int16_t> MonoSamplesOf(const fs::path& path) {
  const std::string file = Read(path);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1]) << 8 |
                                      static_cast<unsigned char>(file[at + 2]) << 16 |
                                      static_cast<unsigned char>(file[at + 3]) << 24);
  };
  std::vector<std::int16_t> samples;
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + ((u32(at + 4) + 1) & ~1u)) {
    if (file.compare(at, 4, "data") != 0) continue;
    for (std::size_t i = at + 8; i + 1 < at + 8 + u32(at + 4) && i + 1 < file.size(); i += 2) {
      samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(file[i]) |
                                                  static_cast<unsigned char>(file[i + 1]) << 8));
    }
    break;
  }
  return samples;
}

// --version: the program, the module beside it, the module's own description and the
// QZ.INI beside it; a copy of the program with no module beside it looks for the installed
// one (../lib/fz1), says that it is missing and ends with 2.
TEST_F(CommandTest, VersionNamesTheDriverModuleAndItsDescription) {
  Outcome v = Fz1("--version");
  EXPECT_EQ(v.status, 0) << v.out;
  EXPECT_EQ(v.out, "fz1 " FZ1_VERSION "\ndriver module: " + (kBin / "libFZ1.so").string() +
                       "\nmodule description: Casio FZ-1 Sampler Driver 1.05\nsettings file: " +
                       (kBin / "QZ.INI").string() + "\n");

  fs::copy_file(kBin / "fz1", dir_ / "fz1");
  fs::remove(dir_ / "libFZ1.so");
  Outcome alone = tests::RunLine((dir_ / "fz1").string() + " --version");
  EXPECT_EQ(alone.status, 2) << alone.out;
  const std::string installed = (dir_.parent_path() / "lib" / "fz1" / "libFZ1.so").string();
  EXPECT_NE(alone.out.find("driver module: " + installed), std::string::npos) << alone.out;
  EXPECT_NE(alone.out.find("cannot read " + installed + ": No such file"), std::string::npos) << alone.out;
}

// A line of /proc/PID/status as a mask of signals (SigCgt: the caught ones).
std::uint64_t SignalMask(const fs::path& status, const std::string& field) {
  const std::string text = Read(status);
  const std::size_t at = text.find("\n" + field + ":");
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + field.size() + 2, nullptr, 16);
}
constexpr std::uint64_t Bit(int signal) { return 1ull << (signal - 1); }

// A receive ended by a signal (the terminal closed, a kill, a third Ctrl-C) while the voice
// comes in leaves nothing beside the file it was to write: the temporary file the receive
// wrote into is gone and the earlier file is kept. TERM and HUP end the program by the
// signal, the third Ctrl-C with 130. Each signal goes once the progress is shown (fz1 then
// counts Ctrl-C presses). The three presses must reach fz1 as three: the first is taken when
// fz1 says the receive is cancelled; the second and the third go while fz1 is stopped
// (SIGSTOP), one to the process and one to its main thread, so that neither merges with the
// other, and fz1, whose signals only its main thread takes, counts both before it acts on one.
TEST_F(CommandTest, AReceiveEndedByASignalLeavesNoTemporaryFile) {
  const struct {
    const char* name;
    int signal;  // sent once; SIGINT: three presses
    const char* ending;
  } cases[] = {
      {"TERM", SIGTERM, "signal 15"},
      {"HUP", SIGHUP, "signal 1"},
      {"three-INT", SIGINT, "exit 130"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name;
    fs::create_directory(folder);
    std::ofstream(folder / "out.wav") << "the earlier file";
    const fs::path log = dir_ / (std::string(c.name) + ".log");
    ChildProcess fz1({(kBin / "fz1").string(), "receive", (folder / "out.wav").string(), "--voice", "1", "--baud",
                      "31250", "--bank", (dir_ / "bank").string(), "--driver", (dir_ / "libFZ1.so").string()},
                     {}, log);
    ASSERT_TRUE(fz1.started());
    const pid_t pid = fz1.pid();
    const fs::path status = "/proc/" + std::to_string(pid) + "/status";
    auto temporaryFileThere = [&] {
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "out.wav") return true;
      return false;
    };
    ASSERT_TRUE(tests::WaitForText(log, "% completed", std::chrono::seconds(60))) << "fz1 did not begin the receive: " << Read(log);
    ASSERT_TRUE(temporaryFileThere());
    ASSERT_TRUE(SignalMask(status, "SigCgt") & Bit(SIGINT));
    if (c.signal != SIGINT) {
      ::kill(pid, c.signal);
    } else {
      ::kill(pid, SIGINT);
      ASSERT_TRUE(tests::WaitForText(log, "cancelled: the FZ-1 is still sending", std::chrono::seconds(60))) << Read(log);
      ::kill(pid, SIGSTOP);
      ASSERT_TRUE(fz1.WaitUntilStopped());
      ::kill(pid, SIGINT);
      ::syscall(SYS_tgkill, pid, pid, SIGINT);
      ::kill(pid, SIGCONT);
    }
    EXPECT_EQ(fz1.Wait(), c.ending) << Read(log);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.wav"});
    EXPECT_TRUE(Read(folder / "out.wav") == "the earlier file") << "the earlier file was replaced";
  }
}

// --voice N is the voice listed as N, the instrument's N-th, and --channel picks what a
// stereo wave sends: seen in the voices the instrument stores, and in what comes back. (Each
// choice goes to a bank of its own, so that the three sends and their 5.3 s of pauses run at
// once.)
TEST_F(CommandTest, VoiceAndChannelChoicesReachTheInstrument) {
  constexpr int kFrames = 300;
  auto left = [](int n) { return static_cast<std::int16_t>(1000 + 3 * n); };
  auto right = [](int n) { return static_cast<std::int16_t>(-1001 - 5 * n); };
  WriteStereoWave(dir_ / "stereo.wav", kFrames, left, right);
  struct Case {
    std::string channel;
    int voice;
    std::vector<std::int16_t> expected;
  };
  std::vector<Case> cases = {{"left", 5, {}}, {"right", 6, {}}, {"sum", 7, {}}};
  for (int n = 0; n < kFrames; ++n) {
    cases[0].expected.push_back(left(n));
    cases[1].expected.push_back(right(n));
    cases[2].expected.push_back(static_cast<std::int16_t>(right(n) / 2 + left(n) / 2));
  }
  auto runAll = [&](auto args) {
    std::vector<std::future<Outcome>> runs;
    for (const Case& c : cases) runs.push_back(std::async(std::launch::async, [&, c] { return Fz1(args(c)); }));
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Outcome o = runs[i].get();
      EXPECT_EQ(o.status, 0) << cases[i].channel << ": " << o.out;
    }
  };
  runAll([&](const Case& c) {
    return "send " + File("stereo.wav") + " --voice " + std::to_string(c.voice) + " --channel " + c.channel +
           " --bank " + (dir_ / (c.channel + "-bank")).string() + driver_;
  });
  for (const Case& c : cases) {
    emulator::Options options;
    options.bankDirectory = dir_ / (c.channel + "-bank");
    const emulator::VirtualFz1 fz1(options);  // the bank the instrument kept
    const std::span<const std::int16_t> stored = fz1.Samples(c.voice - 1);
    EXPECT_EQ(std::vector<std::int16_t>(stored.begin(), stored.end()), c.expected) << c.channel;
    for (int other = 1; other <= 64; ++other) {
      if (other == c.voice) continue;
      EXPECT_NE(fz1.voice(other - 1).Name(), "STEREO") << c.channel << ": voice " << other;
    }
  }
  runAll([&](const Case& c) {
    return "receive " + File((c.channel + ".wav").c_str()) + " --voice " + std::to_string(c.voice) + " --bank " +
           (dir_ / (c.channel + "-bank")).string() + driver_;
  });
  for (const Case& c : cases) EXPECT_EQ(MonoSamplesOf(dir_ / (c.channel + ".wav")), c.expected) << c.channel;
}

TEST_F(CommandTest, SendThenReceiveAcrossAPseudoTerminal) {
  // fz1 emulator on a new pseudo-terminal, as a program of its own.
  ChildProcess emulator({(kBin / "fz1").string(), "emulator", "--pty", "--bank", (dir_ / "pty-bank").string()}, {},
                        dir_ / "emulator.log");
  const std::string pty = emulator.FirstLine();
  ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << "the emulator prints its pty: " << pty << Read(dir_ / "emulator.log");
  ASSERT_EQ(Fz1("tone " + File("tone.wav") + " --name ACROSS --seconds 0.5").status, 0);

  std::string port = " --port " + pty;
  Outcome sent = Fz1("send " + File("tone.wav") + " --voice 40" + port + driver_);
  ASSERT_EQ(sent.status, 0) << sent.out;
  Outcome received = Fz1("receive " + File("back.wav") + " --voice 40" + port + driver_);
  ASSERT_EQ(received.status, 0) << received.out;
  EXPECT_EQ(Read(dir_ / "back.wav"), Read(dir_ / "tone.wav")) << "samples, rate, loops and name came back";
}

// fz1 in a terminal (tmux) of its own: Ctrl-C is Cancel in the voice dialog, and the
// terminal is left as it was found.
class TerminalCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    CommandTest::SetUp();
    session_ = "fz1cli" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!session_.empty()) StandardOutput(Tmux() + "kill-server 2>/dev/null");
    CommandTest::TearDown();
  }
  // Runs fz1 with the arguments in a terminal of that size, then records its status and the
  // terminal's modes; with `linger` the pane stays a minute longer for a last look.
  void Start(const std::string& args, int columns = 80, int rows = 30, bool linger = false) {
    // (the shell outlives the Ctrl-C that goes to the whole foreground group; the inner one
    // leaves its process id, which fz1 takes over)
    std::string script = "trap : INT; sh -c 'echo $$ >" + File("pid") + "; exec " + (kBin / "fz1").string() + " " +
                         args + "'; echo $? >" + File("status") + "; stty -a >" + File("modes") +
                         (linger ? "; sleep 60" : "");
    std::ofstream(dir_ / "run.sh") << script << "\n";
    std::string command = Tmux() + "new-session -d -s " + session_ + " -x " + std::to_string(columns) + " -y " +
                          std::to_string(rows) + " 'sh " + File("run.sh") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  bool WaitForScreen(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (StandardOutput(Tmux() + "capture-pane -p -t " + session_).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string WaitForStatus() {
    for (int i = 0; i < 200; ++i) {
      std::string s = Read(dir_ / "status");
      if (!s.empty() && s.back() == '\n' && fs::exists(dir_ / "modes")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return s;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(none)";
  }
  // Interrupts fz1's foreground group as Ctrl-C does, and waits until fz1 has taken the
  // signal (a second Ctrl-C sent before then could merge with this one), or has ended on it.
  bool Interrupt() {
    const pid_t pid = std::atoi(Read(dir_ / "pid").c_str());
    if (pid <= 0 || ::kill(-::getpgid(pid), SIGINT) != 0) return false;
    for (int i = 0; i < 300; ++i) {
      std::string text = Read("/proc/" + std::to_string(pid) + "/status");
      std::size_t at = text.find("ShdPnd:");
      if (at == std::string::npos) return true;
      if ((std::strtoull(text.c_str() + at + 7, nullptr, 16) & (1ull << (SIGINT - 1))) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void ExpectTerminalRestored() {
    std::string modes = Read(dir_ / "modes");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
  }
  // tmux with a server of this test program's own, so that no other run's sessions (nor
  // its server going away with its last session) meet this one's.
  std::string Tmux() const { return "tmux -L " + session_ + " "; }
  std::string session_;
};

TEST_F(TerminalCommandTest, CtrlCInTheVoiceDialogCancelsIt) {
  Start("receive " + File("out.wav") + bank_ + driver_);
  ASSERT_TRUE(WaitForScreen("Select A Sample To Get"));
  StandardOutput(Tmux() + "send-keys -t " + session_ + " C-c");
  EXPECT_EQ(WaitForStatus(), "3\n");
  ExpectTerminalRestored();
  EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
}

// The dialog is drawn on standard output: with that redirected it cannot be asked.
TEST_F(TerminalCommandTest, AMissingVoiceWithOutputRedirectedIsAUsageErrorThatSaysWhy) {
  Start("receive " + File("out.wav") + bank_ + driver_ + " >" + File("stdout") + " 2>" + File("stderr"));
  EXPECT_EQ(WaitForStatus(), "2\n");
  EXPECT_NE(Read(dir_ / "stderr").find("standard input and output"), std::string::npos) << Read(dir_ / "stderr");
}

// fz1 in a terminal as a person uses it: each case starts fz1 in a terminal of its size,
// types its steps (tmux key names; C-c as the signal a Ctrl-C sends, each one waited for
// until fz1 has taken it), and after each step waits until the screen shows the texts given
// (and those to hide are gone, and those in order lie on lines in that order); then the
// exit status, the file received and what fz1 printed last.
struct SessionStep {
  std::string keys;
  std::vector<std::string> shows;
  std::vector<std::string> hides;
  std::vector<std::string> rowsInOrder;
};
struct SessionCase {
  const char* name;
  int columns, rows;
  const char* before;  // "", or "voice": a short tone sent into voice 3 and a long one into 4
  // OUT, DRIVER and BANK stand for the test's own; TONE a 0.05 s tone, TONE06 one of 0.6 s,
  // T44 one at 44100 Hz, DIR a folder
  std::string args;
  std::vector<SessionStep> steps;
  const char* status;
  const char* printed;  // in the last screen, or ""
  bool saved;           // OUT holds a wave afterwards
  // The last screen: the rows that hold `counted` fit the width, and at most so many do (0:
  // not checked).
  const char* counted = "";
  int atMost = 0;
  bool centred = false;  // the first screen's dialog lies in the middle of the terminal
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class TerminalSessionTest : public TerminalCommandTest, public ::testing::WithParamInterface<SessionCase> {
 protected:
  // (lines that the terminal wrapped joined again)
  std::string Screen() { return StandardOutput(Tmux() + "capture-pane -p -J -t " + session_); }
  // Waits until the step's texts are shown and hidden, in their rows.
  bool ScreenMatches(const SessionStep& step, std::string* screen) {
    for (int i = 0; i < 300; ++i) {
      *screen = Screen();
      bool ok = true;
      for (const std::string& t : step.shows) ok = ok && screen->find(t) != std::string::npos;
      for (const std::string& t : step.hides) ok = ok && screen->find(t) == std::string::npos;
      std::size_t at = 0;
      for (const std::string& t : step.rowsInOrder) {
        std::size_t found = screen->find(t, at);
        ok = ok && found != std::string::npos;
        if (ok) at = screen->find('\n', found);
        ok = ok && at != std::string::npos;
      }
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The dialog's top row lies as far from the left edge as its right end from the right one.
  void ExpectDialogCentred(int columns) {
    std::istringstream lines(Screen());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t corner = line.find("\u250c");  // the frame's top left corner
      if (corner == std::string::npos || line.find_first_not_of(' ') != corner) continue;
      std::size_t cells = 0;  // UTF-8: every byte but continuation bytes starts a cell
      for (unsigned char ch : line) cells += (ch & 0xC0) != 0x80;
      const int left = static_cast<int>(corner);
      const int right = columns - static_cast<int>(cells);
      EXPECT_LE(std::abs(left - right), 1) << "left " << left << ", right " << right << "\n" << Screen();
      return;
    }
    ADD_FAILURE() << "no dialog frame on the screen:\n" << Screen();
  }
  std::string Substitute(std::string args) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"OUT", File("out.wav")}, {"DRIVER", driver_},
                            {"BANK", bank_}, {"TONE06", File("tone06.wav")}, {"TONE", File("tone.wav")},
                            {"T44", File("t44.wav")}, {"DIR", File("folder")}}) {
      for (std::size_t at; (at = args.find(from)) != std::string::npos;) args.replace(at, from.size(), to);
    }
    return args;
  }
};

TEST_P(TerminalSessionTest, AsAPersonUsesIt) {
  const SessionCase& c = GetParam();
  ASSERT_EQ(Fz1("tone " + File("tone.wav") + " --seconds 0.05").status, 0);
  ASSERT_EQ(Fz1("tone " + File("tone06.wav") + " --seconds 0.6").status, 0);
  ASSERT_EQ(Fz1("tone " + File("t44.wav") + " --seconds 0.05 --rate 44100").status, 0);
  if (std::string(c.before) == "voice") {
    ASSERT_EQ(Fz1("send " + File("tone.wav") + " --voice 3" + bank_ + driver_).status, 0);
    ASSERT_EQ(Fz1("tone " + File("long.wav") + " --seconds 3").status, 0);
    ASSERT_EQ(Fz1("send " + File("long.wav") + " --voice 4" + bank_ + driver_).status, 0);
  }
  // In a terminal of the case's size; the pane stays for a last look.
  Start(Substitute(c.args), c.columns, c.rows, true);
  if (HasFatalFailure()) return;
  for (const SessionStep& step : c.steps) {
    SCOPED_TRACE("after the keys \"" + step.keys + "\"");
    if (c.centred && &step == &c.steps[1]) ExpectDialogCentred(c.columns);
    std::istringstream keys(step.keys);
    for (std::string key; keys >> key;) {
      if (key == "C-c") ASSERT_TRUE(Interrupt());
      else StandardOutput(Tmux() + "send-keys -t " + session_ + " " + key);
    }
    std::string screen;
    ASSERT_TRUE(ScreenMatches(step, &screen)) << screen;
  }
  EXPECT_EQ(WaitForStatus(), c.status) << Screen();
  ExpectTerminalRestored();
  if (*c.printed) {
    EXPECT_NE(Screen().find(c.printed), std::string::npos) << Screen();
  }
  if (c.atMost > 0) {
    // Those rows, joined again where the terminal wrapped them, fit the width: none wrapped.
    const std::string rows = Screen();
    std::istringstream lines(rows);
    int counted = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(c.counted) == std::string::npos) continue;
      ++counted;
      EXPECT_LT(static_cast<int>(line.size()), c.columns) << line;
    }
    EXPECT_GT(counted, 0) << rows;
    EXPECT_LE(counted, c.atMost) << rows;
  }
  if (c.saved) {
    EXPECT_GT(fs::file_size(dir_ / "out.wav"), 44u);
    // A part of a voice keeps only the loops that lie in it, and its marks name none other,
    // so a send takes the file.
    const hostapp::WaveFileContents saved = jobs::ReadWaveFile(File("out.wav"));
    for (const hostapp::Loop& l : saved.wave.loops) {
      if (l.type == host::loop::kTypeEmpty) continue;
      EXPECT_LT(l.start, saved.wave.Frames());
      EXPECT_LT(l.end, saved.wave.Frames());
    }
    EXPECT_EQ(saved.facts.marksProblem, "");
  } else {
    EXPECT_FALSE(fs::exists(dir_ / "out.wav"));
  }
}

// --fault options that make each of the first N replies MS milliseconds late.
std::string LateReplies(int n, int ms) {
  std::string faults;
  for (int i = 1; i <= n; ++i) faults += (i > 1 ? " " : "") + std::string("--fault delay@") + std::to_string(i) + ":" + std::to_string(ms);
  return faults;
}

const SessionCase kSessions[] = {
    {"HelpIsShownOverTheDialogAndDismissed", 80, 24, "", "receive OUT DRIVER BANK",
     {{"", {"Select A Sample To Get", "F1 or ?: Help"}, {}, {}},
      {"F1", {"Press any key to go back.", "Pick the FZ-1 voice (1 to 64)"}, {}, {}},
      {"x", {"[Help]"}, {"Press any key"}, {}},
      {"?", {"Press any key to go back."}, {}, {}},
      {"Enter", {"[Help]"}, {"Press any key"}, {}},
      {"Tab Tab Tab Enter", {"Press any key to go back."}, {}, {}},
      {"Space Escape", {}, {}, {}}},
     "3\n", "cancelled in the voice dialog", false},
    {"EachControlOnItsRowInsideItsFrame", 80, 24, "", "send TONE DRIVER BANK",
     {{"",
       {"Select A Sample Location", "\u251c\u2500\u2500 Channel To Send \u2500", "\u2502Sustain Loop [1    \u25be]\u2502",
        "\u2502Release Loop [None.\u25be]\u2502"},
       {},
       {"Voice", "> 1", "Channel To Send", "Left", "Sustain Loop", "Release Loop", "Tab: next"}},
      {"Escape", {}, {}, {}}},
     "3\n", "", false},
    {"TheSameRowsOnALargerTerminal", 100, 35, "", "send TONE DRIVER BANK",
     {{"", {"Sustain Loop [1    \u25be]", "Release Loop [None.\u25be]"}, {},
       {"Voice", "> 1", "Channel To Send", "Left", "Sustain Loop", "Release Loop"}},
      {"C-c", {}, {}, {}}},
     "3\n", "", false},
    {"TheSendsPauseSaysWhatItWaitsForAndThePacedDataItsTime", 80, 24, "", "send TONE --voice 3 --baud 31250 DRIVER BANK",
     {{"", {"waiting for the FZ-1 to get ready: ", " s of 5"}, {}, {}},
      {"", {" of 1800 frames, ", " elapsed, ", " remaining"}, {}, {}}},
     "0\n", "sent ", false},
    {"TheEndOfAReceiveIsTheDriversUsualWaitAt100Percent", 80, 24, "voice",
     "receive OUT --voice 3 --baud 31250 DRIVER BANK",
     {{"", {"1800 of 1800 frames", "100.0 % completed", "all 1800 frames received; the driver waits 2 s for",
            "as after every receive: "}, {"waiting for the FZ-1 to answer"}, {}}},
     "0\n", "received FZ-1 voice 3", true},
    {"ACancelledReceiveCountsItsDrainAndIsStoppedByEscapeAndTheFileSaved", 80, 24, "voice",
     "receive OUT --voice 4 --baud 31250 DRIVER BANK",
     {{"", {"% completed", "remaining"}, {}, {}},
      {"Escape", {"cancelled: the FZ-1 is still sending the rest of the voice", "Escape or Ctrl-C stops now"}, {}, {}},
      // the drain's count goes on moving
      {"", {"dropped, 1 s, about"}, {}, {}},
      {"", {"dropped, 2 s, about"}, {}, {}},
      {"Escape", {}, {}, {}}},
     "0\n", "cancelled: saved the part received of FZ-1 voice 4", true},
    {"AnOffRateWarningIsSaidAgainWithTheResult", 80, 24, "", "send T44 DRIVER BANK",
     {{"", {"Select A Sample Location"}, {}, {}}, {"Enter", {}, {}, {}}},
     "0\n", "frames at 44100 Hz: the FZ-1 plays it at 36000 Hz, 3.5 semitones low)", false},
    {"AnOffRateWarningIsSaidAgainWhenTheSendFails", 80, 24, "", "send T44 --fault silence@1 DRIVER BANK",
     {{"", {"Select A Sample Location"}, {}, {}}, {"Enter", {}, {}, {}}},
     "1\n", "3.5 semitones low (--resample converts it)", false},
    {"PlainLinesFitANarrowTerminalOneATenPerCentStep", 60, 30, "", "send TONE06 --voice 5 DRIVER BANK", {},
     "0\n", "sent ", false, "% completed", 11},
    {"TheDialogIsCentred", 80, 24, "", "receive OUT DRIVER BANK",
     {{"", {"Select A Sample To Get"}, {}, {}}, {"Escape", {}, {}, {}}},
     "3\n", "", false, "", 0, true},
    {"OKWithALoopTheWaveLacksStaysInTheDialogAndSaysWhy", 80, 24, "", "send TONE DRIVER BANK",
     {{"", {"Select A Sample Location", "Sustain Loop [1"}, {}, {}},
      {"Tab End Enter", {"Sustain Loop 8: ", "tone.wav has 1 loop (0 is None.)", "Select A Sample Location"}, {}, {}},
      {"Home Enter", {}, {}, {}}},
     "0\n", "sent ", false},
    {"ASendsCheckSaysItRuns", 80, 24, "", "send TONE --voice 3 --verify DRIVER BANK",
     {{"", {"checking it: "}, {}, {}}},
     "0\n", "verified: FZ-1 voice 3 gives back what was sent", false},
    {"ABackupsEstimateSaysWhenItIsRough", 150, 24, "", "backup DIR --voices 1-4 DRIVER BANK",
     {{"", {" voices of unknown length)"}, {}, {}}},
     "0\n", "backup of voices 1-4", false},
    {"ACancelledReceiveIsStoppedByASecondCtrlC", 80, 24, "voice", "receive OUT --voice 4 --baud 31250 DRIVER BANK",
     {{"", {"% completed", "remaining"}, {}, {}},
      {"C-c", {"cancelled: the FZ-1 is still sending the rest of the voice"}, {}, {}},
      {"C-c", {}, {}, {}}},
     "0\n", "cancelled: saved the part received of FZ-1 voice 4", true},
    // A stop before any sample data moved is a Cancel: nothing moved, nothing written. Each
    // of the first sixteen replies comes 1.8 s late (within the 2 s time-out), so the two
    // presses land before the data however slowly the machine takes them.
    {"TwoCtrlCsBeforeAnyDataMovedAreACancel", 80, 24, "",
     "receive OUT --voice 1 " + LateReplies(16, 1800) + " DRIVER BANK",
     {{"", {"waiting for the FZ-1 to answer"}, {}, {}}, {"C-c C-c", {}, {}, {}}},
     "3\n", "receive stopped before any sample data moved", false},
    {"ATerminalTooSmallForTheDialogIsAUsageError", 60, 20, "", "receive OUT DRIVER BANK", {},
     "2\n", "smaller than the 80 x 24 that the dialogs need", false},
    {"ATerminalTooSmallGetsPlainLines", 79, 30, "voice", "receive OUT --voice 3 --baud 31250 DRIVER BANK",
     {{"", {"progress as plain lines", "% completed, ", " of 1800 frames"}, {}, {}}},
     "0\n", "received FZ-1 voice 3", true},
};
INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSessionTest, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
