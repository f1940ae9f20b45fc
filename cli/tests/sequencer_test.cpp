// The fz1 command over a real MIDI stack, as a musician with a USB interface uses it: the
// virtual FZ-1 as a program with ports of its own (fz1 emulator --virtual), reached with
// --port rtmidi:NAME through JACK (a jackd of this test's own, dummy backend, no sound
// hardware) and, where the machine has one, the ALSA sequencer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/child_process.h"
#include "cli/tests/command_line.h"
#include "cli/tests/jack_server.h"
#include "tests/support/folder_wait.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using cli_test::ChildProcess;
using cli_test::kBin;
using tests::Outcome;
using tests::Read;
using tests::RunLine;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool OnPath(const std::string& program) { return RunLine("command -v " + program).status == 0; }

enum class Stack { kJack, kAlsa };
void PrintTo(Stack stack, std::ostream* os) { *os << (stack == Stack::kJack ? "JACK" : "ALSA sequencer"); }

std::string StackName(const ::testing::TestParamInfo<Stack>& info) {
  return info.param == Stack::kJack ? "Jack" : "AlsaSequencer";
}

// A directory and a JACK server name of this run's own, so that runs at once never meet; a
// copy of the driver with the shortest wait after a send's end message (10 ms) in the QZ.INI
// beside it, so its ports close at once after it, and a long time-out (10 s): on a machine
// loaded by other work a JACK cycle can come late, and nothing here is timed.
class SequencerTest : public ::testing::TestWithParam<Stack> {
 protected:
  void SetUp() override {
#ifndef FZ1_HAVE_RTMIDI
    GTEST_SKIP() << "this build has no rtmidi support (librtmidi-dev was not installed)";
#endif
    server_ = "fz1-test-" + std::to_string(getpid()) + "-" + dir_.filename().string().substr(14);
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=1000\r\nFZ1_ShortTimeOut=1\r\n";
    driver_ = " --driver " + (dir_ / "libFZ1.so").string();
    // The ALSA test names a JACK server that does not run, so the sequencer is taken.
    env_ = "JACK_DEFAULT_SERVER=" + server_ + " ";

    if (GetParam() == Stack::kAlsa) {
      if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "skipped: this machine has no ALSA sequencer (/dev/snd/seq is missing: no sound "
                        "driver or the snd-seq module is not loaded); the JACK test still runs";
      }
      return;
    }
    ASSERT_TRUE(OnPath("jackd")) << "jackd is not installed: scripts/install-deps.sh installs jackd2";
    jackd_ = std::make_unique<cli_test::JackServer>(server_, std::vector<std::string>{"-r", "48000", "-p", "256"},
                                                    dir_ / "jackd.log");
    ASSERT_TRUE(jackd_->ready()) << "jackd did not start:\n" << jackd_->Log();
  }

  void TearDown() override {
    emulator_.reset();
    jackd_.reset();
  }

  // fz1 emulator --virtual NAME on the bank, its standard error in LOG.
  std::unique_ptr<ChildProcess> Emulator(const std::string& name, const std::string& bank, const std::string& log) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{(kBin / "fz1").string(), "emulator", "--virtual", name, "--bank", (dir_ / bank).string()},
        std::vector<std::pair<std::string, std::string>>{{"JACK_DEFAULT_SERVER", server_}}, dir_ / log);
  }
  // Starts fz1 emulator --virtual NAME on a bank of its own; returns the port it announces.
  std::string StartEmulator(const std::string& name) {
    emulator_ = Emulator(name, "port-bank", "emulator.log");
    return emulator_->FirstLine();
  }

  Outcome Fz1(const std::string& args) { return RunLine(env_ + cli_test::Fz1Line(args)); }
  // What the emulator and jackd said, for a failure's message.
  std::string Logs() const {
    return "\n-- fz1 emulator:\n" + Read(dir_ / "emulator.log") + "-- jackd:\n" + (jackd_ ? jackd_->Log() : "");
  }
  std::string File(const char* name) const { return (dir_ / name).string(); }

  tests::ScratchDirectory scratch_{"fz1-sequencer"};
  const fs::path dir_ = scratch_.path();
  std::string server_;
  std::string driver_;
  std::string env_;
  std::unique_ptr<cli_test::JackServer> jackd_;
  std::unique_ptr<ChildProcess> emulator_;
};

// A send and a receive through the stack give back the file exactly; the instrument's bank
// holds what the built-in virtual FZ-1 holds after the same send; a factory voice comes back
// as the built-in one gives it. So every SysEx passed whole and in order both ways, and the
// end message of the send, the last before its ports closed, arrived. One test, so that a run
// of the suite holds one JACK server (a machine runs at most 8 at once).
TEST_P(SequencerTest, SendAndReceiveThroughRtmidiComeBackExact) {
  const std::string name = "FZ1 test " + server_.substr(9);
  const std::string announced = StartEmulator(name);
  ASSERT_EQ(announced, "rtmidi:" + name) << Read(dir_ / "emulator.log");
  const std::string port = " --port 'rtmidi:" + name + "'";

  // fz1 ports lists the emulator's ports, both ways (on one line where the stack shows them
  // as one port, as the ALSA sequencer does).
  const Outcome ports = Fz1("ports");
  EXPECT_EQ(ports.status, 0);
  std::string directions;
  std::istringstream lines(ports.out);
  for (std::string line; std::getline(lines, line);) {
    if (Contains(line, "\"rtmidi:" + name)) directions += line.substr(0, line.find(' '));
  }
  EXPECT_TRUE(Contains(directions, "I") && Contains(directions, "O")) << ports.out;

  ASSERT_EQ(Fz1("tone " + File("tone.wav") + " --name THROUGH --seconds 0.2").status, 0);
  const Outcome sent = Fz1("send " + File("tone.wav") + " --voice 9" + port + driver_);
  ASSERT_EQ(sent.status, 0) << sent.out << Logs();
  const Outcome back = Fz1("receive " + File("back.wav") + " --voice 9" + port + driver_);
  ASSERT_EQ(back.status, 0) << back.out << Logs();
  EXPECT_TRUE(Read(dir_ / "back.wav") == Read(dir_ / "tone.wav")) << "samples, rate, loops and name came back";

  // --trace shows the conversation on the cable.
  const Outcome factory = Fz1("receive " + File("hat.wav") + " --voice 3 --trace" + port + driver_);
  ASSERT_EQ(factory.status, 0) << factory.out << Logs();
  EXPECT_TRUE(Contains(factory.out, " ms  out  F0 44 02 00 70 7F 00 02 01 00 F7  (11 bytes)"))
      << "the remote save request for voice 3:\n" << factory.out.substr(0, 2000);
  EXPECT_TRUE(Contains(factory.out, " ms  in   F0 44 02 00 70 74 ")) << "sample data messages";
  EXPECT_TRUE(Contains(factory.out, "(136 bytes)"));

  // A name that matches no port is refused before the driver is called.
  const Outcome unknown = Fz1("receive " + File("none.wav") + " --voice 3 --port rtmidi:no-such-port-4711" + driver_);
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(Contains(unknown.out, "cannot open rtmidi:no-such-port-4711: no JACK or ALSA sequencer port matches"))
      << unknown.out;
  EXPECT_FALSE(fs::exists(dir_ / "none.wav"));

  // The same through the built-in virtual FZ-1, on a bank of its own.
  const std::string builtIn = " --bank " + File("built-in-bank");
  ASSERT_EQ(Fz1("send " + File("tone.wav") + " --voice 9" + builtIn + driver_).status, 0);
  ASSERT_EQ(Fz1("receive " + File("hat-built-in.wav") + " --voice 3" + builtIn + driver_).status, 0);
  EXPECT_TRUE(Read(dir_ / "hat.wav") == Read(dir_ / "hat-built-in.wav")) << "the factory voice came back exact";
  const std::string voice = Read(dir_ / "port-bank" / "voice-09.fz1v");
  EXPECT_GT(voice.size(), 1040u) << "the instrument stored the voice";
  EXPECT_TRUE(voice == Read(dir_ / "built-in-bank" / "voice-09.fz1v")) << "the bank holds what was sent, exactly";

  EXPECT_EQ(emulator_->Stop(), 0) << "fz1 emulator ends at SIGTERM:\n" << Read(dir_ / "emulator.log");
}

INSTANTIATE_TEST_SUITE_P(Stacks, SequencerTest, ::testing::Values(Stack::kJack, Stack::kAlsa), StackName);

class JackNamesTest : public SequencerTest {};

// Port names as JACK has them. With emulators XFZ and FZ running, rtmidi:FZ is FZ's ports,
// not XFZ's that contain the name; a part of both names is refused, naming the ports; a
// second emulator FZ, or a name longer than JACK takes, is refused. When the server stops,
// an emulator exits with 1 and lets go of its bank.
TEST_P(JackNamesTest, ANameIsOnePortAndTheEmulatorEndsWithItsServer) {
  auto xfz = Emulator("XFZ", "xfz-bank", "xfz.log");
  ASSERT_EQ(xfz->FirstLine(), "rtmidi:XFZ") << Read(dir_ / "xfz.log");
  auto fz = Emulator("FZ", "fz-bank", "fz.log");
  ASSERT_EQ(fz->FirstLine(), "rtmidi:FZ") << Read(dir_ / "fz.log");
  ASSERT_EQ(Fz1("tone " + File("tone.wav") + " --seconds 0.05").status, 0);
  const Outcome sent = Fz1("send " + File("tone.wav") + " --voice 43 --port rtmidi:FZ" + driver_);
  ASSERT_EQ(sent.status, 0) << sent.out;
  // The instrument stores a voice when the end message of its send has come, which the sender
  // does not wait for.
  EXPECT_TRUE(tests::WaitForFile(dir_ / "fz-bank" / "voice-43.fz1v", 60s)) << Read(dir_ / "fz.log");
  EXPECT_FALSE(fs::exists(dir_ / "xfz-bank" / "voice-43.fz1v")) << "XFZ's ports only contain the name";

  struct Row {
    std::string what, args;
    int status;
    std::vector<std::string> words;
  };
  const std::vector<Row> rows = {
      {"a part of two names", "send " + File("tone.wav") + " --voice 44 --port rtmidi:F" + driver_, 1,
       {"rtmidi:F: the name fits more than one JACK port", "\"FZ:FZ\"", "\"XFZ:XFZ\""}},
      {"a name in use", "emulator --virtual FZ --bank " + File("third-bank"), 1,
       {"cannot open MIDI ports named FZ", "has that name already"}},
      {"a name too long", "emulator --virtual " + std::string(200, 'N') + " --bank " + File("third-bank"), 1,
       {"the name is too long (200 bytes; JACK takes at most 61)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // An emulator that wrongly starts serving is stopped after 10 s (status 124).
    const Outcome got = RunLine(env_ + "timeout 10 " + cli_test::Fz1Line(row.args));
    EXPECT_EQ(got.status, row.status) << got.out;
    for (const std::string& w : row.words) EXPECT_TRUE(Contains(got.out, w)) << w << " in\n" << got.out;
  }
  EXPECT_FALSE(fs::exists(dir_ / "fz-bank" / "voice-44.fz1v"));

  jackd_->Stop();
  EXPECT_TRUE(fz->WaitForExit(10s)) << "the emulator outlived its JACK server by 10 s";
  EXPECT_EQ(fz->Stop(), 1);
  EXPECT_TRUE(Contains(Read(dir_ / "fz.log"), "the JACK server went away")) << Read(dir_ / "fz.log");
  EXPECT_EQ(RunLine("flock --nonblock " + File("fz-bank") + " true").status, 0) << "the bank is free";
}

INSTANTIATE_TEST_SUITE_P(Stacks, JackNamesTest, ::testing::Values(Stack::kJack), StackName);

// With neither a JACK server nor an ALSA sequencer, both ends say why.
TEST(SequencerAbsent, BothEndsSayThatNoStackIsThere) {
#ifndef FZ1_HAVE_RTMIDI
  GTEST_SKIP() << "this build has no rtmidi support";
#endif
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  const std::string env = "JACK_DEFAULT_SERVER=fz1-none-" + std::to_string(getpid()) + " ";
  const Outcome emulator = RunLine(env + cli_test::Fz1Line("emulator --virtual NOWHERE"));
  EXPECT_EQ(emulator.status, 1);
  EXPECT_TRUE(Contains(emulator.out, "cannot open MIDI ports named NOWHERE: no JACK server named \"fz1-none-"))
      << emulator.out;
  const Outcome receive = RunLine(env + cli_test::Fz1Line("receive /tmp/none.wav --voice 1 --port rtmidi:NOWHERE"));
  EXPECT_EQ(receive.status, 1);
  EXPECT_TRUE(Contains(receive.out, "and there is no ALSA sequencer (/dev/snd/seq)")) << receive.out;
}

}  // namespace
