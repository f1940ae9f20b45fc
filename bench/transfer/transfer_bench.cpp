// How fast the transfers are, measured in one run: a send of N samples (default 36 000) into
// a voice of the virtual FZ-1 and a receive of it back, through CALLSAMPDLL as a host calls
// it, over three cables:
//
//   paced      the loopback cable at 31 250 baud on the real clock: the wall time against the
//              wire time of the bytes that crossed (each exchange waits for its reply, so the
//              cable is the limit: 320 us a byte), and the process's CPU time against the
//              wall time. The fixed pauses of a send (5 000 ms and 300 ms) and the time-out
//              that ends a receive's drain are protocol waits, shown on their own.
//   simulated  the loopback cable unpaced on the simulated clock: what the driver itself
//              costs per exchange (nanoseconds, and global blocks held), samples per second.
//   pty        fz1-emulator as a program of its own on a pseudo-terminal, paced at 31 250
//              baud by the emulator; the driver's writes cross at once, so the wire time of
//              the instrument's replies alone is shown beside that of both directions.
//
//   transfer_bench [--samples N] [--only paced|simulated|pty] [--long-timeout T]
//
// Each transfer is checked: the receive brings back what the send put there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/backends/midi_port.h"
#include "platform/clock.h"
#include "tests/proof/transfer_rig.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

constexpr int kVoice = 40;  // listed as "41"
constexpr std::uint8_t kSendSlot = 0;
constexpr std::uint8_t kReceiveSlot = 1;
constexpr double kSendPausesSeconds = 5.3;  // 5 000 ms after the remote load request, 300 after open

struct Options {
  std::size_t samples = 36000;
  std::string only;
  std::uint32_t longTimeOut = 50;  // tens of ms: 500 ms, ample for a 45 ms exchange
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

double WireSeconds(std::uint64_t bytes) {
  return static_cast<double>(bytes * platform::MicrosecondsPerByte(platform::kMidiBaud)) / 1e6;
}

hostapp::Wave BenchWave(std::size_t frames) {
  hostapp::Wave w;
  w.data.resize(2 * frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>((n * 2654435761u) >> 17));
    w.data[2 * n] = static_cast<std::uint8_t>(v);
    w.data[2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  w.name = "BENCH";
  return w;
}

// One transfer timed: wall and CPU seconds, and the result.
struct Timed {
  std::uint16_t result = 0;
  double wall = 0;
  double cpu = 0;
  Clock::time_point start;
  Clock::time_point end;
};

template <typename F>
Timed Time(F&& transfer) {
  Timed t;
  const double cpu0 = CpuSeconds();
  t.start = Clock::now();
  t.result = transfer();
  t.end = Clock::now();
  t.cpu = CpuSeconds() - cpu0;
  t.wall = duration<double>(t.end - t.start).count();
  return t;
}

void Choose(proof::DriverRig& rig) {
  rig.ResetFrontend();
  frontends::SampleListAnswers answers;
  answers.entry = kVoice;
  rig.frontend().Answer(answers);
}

bool RoundTripHolds(const hostapp::Wave& sent) {
  return hostapp::TheHost().GetSlot(kReceiveSlot).data == sent.data;
}

// Sends the bench wave to the voice and receives it back, on the devices chosen.
struct RoundTrip {
  Timed send;
  Timed receive;
  bool holds = false;
};
RoundTrip SendAndReceive(proof::DriverRig& rig, std::size_t samples) {
  RoundTrip r;
  const hostapp::Wave wave = BenchWave(samples);
  hostapp::TheHost().SetSlot(kSendSlot, wave);
  Choose(rig);
  r.send = Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); });
  Choose(rig);
  r.receive = Time([&] { return rig.Receive(kReceiveSlot); });
  r.holds = r.send.result == 0 && r.receive.result == 0 && RoundTripHolds(wave);
  return r;
}

void Paced(proof::DriverRig& rig, const Options& o) {
  platform::RemoveAllMidiDevices();
  platform::UseRealClock();
  auto fz1 = std::make_shared<proof::MeteredFz1Peer>();
  rig.Connect(platform::RegisterLoopbackDevice(fz1, platform::kMidiBaud, "virtual FZ-1, paced"));

  const hostapp::Wave wave = BenchWave(o.samples);
  hostapp::TheHost().SetSlot(kSendSlot, wave);
  Choose(rig);
  const Timed send = Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); });
  const proof::Traffic sent = fz1->traffic();
  fz1->ClearTraffic();
  Choose(rig);
  const Timed receive = Time([&] { return rig.Receive(kReceiveSlot); });
  const proof::Traffic received = fz1->traffic();
  const bool holds = send.result == 0 && receive.result == 0 && RoundTripHolds(wave);

  const double drain = o.longTimeOut * 10 / 1000.0;
  auto report = [](const char* what, const Timed& t, const proof::Traffic& tr, double protocolWait,
                   const char* waitName) {
    const double wire = WireSeconds(tr.bytesFromDriver + tr.bytesToDriver);
    std::printf("  %-8s wall %8.3f s   wire %8.3f s (%llu bytes out, %llu in)   %s %.3f s\n", what, t.wall, wire,
                static_cast<unsigned long long>(tr.bytesFromDriver),
                static_cast<unsigned long long>(tr.bytesToDriver), waitName, protocolWait);
    std::printf("           (wall - %s) / wire = %.4f   cpu / wall = %.4f   (cpu %.3f s)\n", waitName,
                (t.wall - protocolWait) / wire, t.cpu / t.wall, t.cpu);
  };
  std::printf("paced loopback, %u baud, real clock, %zu samples%s\n", platform::kMidiBaud, o.samples,
              holds ? "" : "   ROUND TRIP FAILED");
  report("send", send, sent, kSendPausesSeconds, "pauses");
  report("receive", receive, received, drain, "drain");
}

// One transfer on the unpaced cable, as figures: from the first message on, the exchanges
// without the dialog before them and without the instrument's own work.
struct Cost {
  std::uint64_t exchanges = 0;
  double nsAnExchange = 0;
  double blocksAnExchange = 0;
  double samplesPerSecond = 0;
  double dialog = 0;
  bool operator<(const Cost& other) const { return nsAnExchange < other.nsAnExchange; }
};

Cost CostOf(const Timed& t, const proof::Traffic& tr, int blocksOutside, std::size_t samples) {
  Cost c;
  c.exchanges = tr.messages;
  const double exchanges = duration<double>(t.end - tr.firstMessageAt).count() - duration<double>(tr.instrumentTime).count();
  c.nsAnExchange = exchanges * 1e9 / static_cast<double>(tr.messages);
  c.blocksAnExchange = static_cast<double>(tr.liveBlocksAtMessages) / static_cast<double>(tr.messages) - blocksOutside;
  c.samplesPerSecond = static_cast<double>(samples) / t.wall;
  c.dialog = duration<double>(tr.firstMessageAt - t.start).count();
  return c;
}

constexpr int kSimulatedRuns = 5;  // after one run unreported, which warms the caches

void Simulated(proof::DriverRig& rig, const Options& o) {
  platform::RemoveAllMidiDevices();
  platform::UseSimulatedClock(1000);
  auto fz1 = std::make_shared<proof::MeteredFz1Peer>();
  rig.Connect(platform::RegisterLoopbackDevice(fz1, 0, "virtual FZ-1, unpaced"));
  const int blocksOutside = platform::LiveGlobalBlocks();
  const hostapp::Wave wave = BenchWave(o.samples);

  std::vector<Cost> sends, receives;
  bool holds = true;
  for (int run = 0; run <= kSimulatedRuns; ++run) {
    hostapp::TheHost().SetSlot(kSendSlot, wave);
    fz1->ClearTraffic();
    Choose(rig);
    const Timed send = Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); });
    platform::RunDueEvents();  // the end message reaches the instrument at the next delivery
    const proof::Traffic sent = fz1->traffic();
    fz1->ClearTraffic();
    Choose(rig);
    const Timed receive = Time([&] { return rig.Receive(kReceiveSlot); });
    const proof::Traffic received = fz1->traffic();
    holds = holds && send.result == 0 && receive.result == 0 && RoundTripHolds(wave);
    if (run == 0) continue;
    sends.push_back(CostOf(send, sent, blocksOutside, o.samples));
    receives.push_back(CostOf(receive, received, blocksOutside, o.samples));
  }

  std::printf("unpaced loopback, simulated clock, %zu samples, median of %d runs%s\n", o.samples, kSimulatedRuns,
              holds ? "" : "   ROUND TRIP FAILED");
  auto report = [](const char* what, std::vector<Cost> costs) {
    std::sort(costs.begin(), costs.end());
    const Cost& m = costs[costs.size() / 2];
    std::printf("  %-8s %llu exchanges   %.0f ns an exchange (%.0f to %.0f)   %.2f global blocks an exchange   "
                "%.0f samples/s   (dialog %.3f s)\n",
                what, static_cast<unsigned long long>(m.exchanges), m.nsAnExchange, costs.front().nsAnExchange,
                costs.back().nsAnExchange, m.blocksAnExchange, m.samplesPerSecond, m.dialog);
  };
  report("send", sends);
  report("receive", receives);
}

// ---- Across processes --------------------------------------------------------------------

struct Emulator {
  pid_t pid = -1;
  std::string pty;
  std::filesystem::path trace;
};

Emulator StartEmulator(const std::filesystem::path& trace) {
  Emulator e;
  e.trace = trace;
  int out[2];
  if (pipe(out) != 0) return e;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string baud = std::to_string(platform::kMidiBaud);
  std::vector<std::string> args = {FZ1_EMULATOR_PROGRAM, "--pty", "--no-bank", "--baud", baud, "--trace"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&e.pid, FZ1_EMULATOR_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    e.pid = -1;
    close(out[0]);
    return e;
  }
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') e.pty += c;
  close(out[0]);
  return e;
}

// The bytes the trace shows in each direction.
void CountTrace(const std::filesystem::path& trace, std::uint64_t* toDriver, std::uint64_t* fromDriver) {
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string direction, byte;
    words >> direction;
    std::uint64_t n = 0;
    while (words >> byte) ++n;
    if (direction == "->") *toDriver += n;
    if (direction == "<-") *fromDriver += n;
  }
}

double ChildCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(f);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void Pty(proof::DriverRig& rig, const Options& o) {
  const std::filesystem::path trace = std::filesystem::temp_directory_path() / ("fz1-bench-trace-" + std::to_string(getpid()));
  Emulator e = StartEmulator(trace);
  if (e.pid < 0 || e.pty.empty()) {
    std::printf("pty: could not start %s\n", FZ1_EMULATOR_PROGRAM);
    return;
  }
  platform::RemoveAllMidiDevices();
  platform::UseRealClock();
  rig.Connect(platform::RegisterMidiPort(e.pty));
  const RoundTrip r = SendAndReceive(rig, o.samples);
  platform::RemoveAllMidiDevices();
  const double emulatorCpu = ChildCpuSeconds(e.pid);
  kill(e.pid, SIGTERM);  // the emulator this program started
  int status = 0;
  waitpid(e.pid, &status, 0);

  std::uint64_t toDriver = 0, fromDriver = 0;
  CountTrace(trace, &toDriver, &fromDriver);
  std::filesystem::remove(trace);
  const double wire = WireSeconds(toDriver + fromDriver);
  const double paced = WireSeconds(toDriver);
  const double drain = o.longTimeOut * 10 / 1000.0;
  const double wall = r.send.wall + r.receive.wall - kSendPausesSeconds - drain;
  std::printf("pseudo-terminal to fz1-emulator (paced at %u baud), real clock, %zu samples%s\n", platform::kMidiBaud,
              o.samples, r.holds ? "" : "   ROUND TRIP FAILED");
  std::printf("  send %.3f s + receive %.3f s, less pauses %.1f s and drain %.3f s: %.3f s\n", r.send.wall,
              r.receive.wall, kSendPausesSeconds, drain, wall);
  std::printf("  wire: %.3f s both ways (%llu bytes to the FZ-1, %llu back), %.3f s of the paced replies\n", wire,
              static_cast<unsigned long long>(fromDriver), static_cast<unsigned long long>(toDriver), paced);
  std::printf("  wall / wire = %.4f   wall / paced wire = %.4f   driver cpu / wall = %.4f   emulator cpu / wall = %.4f\n",
              wall / wire, wall / paced, (r.send.cpu + r.receive.cpu) / (r.send.wall + r.receive.wall),
              emulatorCpu / (r.send.wall + r.receive.wall));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--samples" && i + 1 < argc) {
      o.samples = std::stoul(argv[++i]);
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else if (a == "--long-timeout" && i + 1 < argc) {
      o.longTimeOut = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: transfer_bench [--samples N] [--only paced|simulated|pty] [--long-timeout T]\n"
                   "  --samples N        samples sent and received back (default 36000)\n"
                   "  --only MODE        one cable: paced, simulated or pty (default all three)\n"
                   "  --long-timeout T   FZ1_LongTimeOut in tens of ms (default 50: 500 ms)\n");
      return 2;
    }
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fz1-bench-" + std::to_string(getpid()));
  {
    proof::DriverRig rig(dir, proof::Settings{.longTimeOut = o.longTimeOut, .shortTimeOut = 50});
    rig.Open();
    if (o.only.empty() || o.only == "simulated") Simulated(rig, o);
    if (o.only.empty() || o.only == "paced") Paced(rig, o);
    if (o.only.empty() || o.only == "pty") Pty(rig, o);
    rig.Close();
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
