// How fast the transfers are, measured in one run: a send of N samples (default 36 000) into
// a voice of the virtual FZ-1 and a receive of it back, through CALLSAMPDLL as a host calls
// it, over three cables:
//
//   paced      the loopback cable at 31 250 baud on the real clock.
//   pty        fz1-emulator as a program of its own on a pseudo-terminal, paced at 31 250
//              baud by the emulator both ways: it takes each of the driver's bytes in its
//              time on the wire and sends its own at the cable's pace.
//   simulated  the loopback cable unpaced on the simulated clock: what the driver itself
//              costs per exchange (nanoseconds, and global blocks held), samples per second.
//
// On the real clock every transfer is one row with one definition: (wall - protocol waits)
// / wire. Wall is the time CALLSAMPDLL took. Wire is the time the bytes that crossed, both
// ways, take on a 31 250-baud cable (10 bits a byte, 320 us). Protocol waits are measured
// as the driver makes them (see ProtocolWaits): the send's pauses after the remote load
// request and after the open request, and the time-out that ends a receive's drain. A
// ratio of 1 is a transfer as fast as the cable. CPU / wall is the process's CPU time
// against the wall time.
//
//   transfer_bench [--samples N] [--only paced|simulated|pty] [--long-timeout T] [--short-timeout T]
//
// Each transfer is checked: the receive brings back what the send put there.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/flags.h"
#include "bench/transfer/bench_support.h"
#include "bench/transfer/child_program.h"
#include "bench/transfer/timed_transfer.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/backends/midi_port.h"
#include "platform/clock.h"
#include "platform/mmsystem.h"
#include "tests/support/transfer_rig.h"

namespace {

using std::chrono::duration;
using bench::BenchWave;
using bench::ChildCpuSeconds;
using bench::Choose;
using bench::kReceiveSlot;
using bench::kSendSlot;
using bench::ProcessCpuSeconds;
using bench::Time;
using bench::Timed;
using bench::Waits;

struct Options {
  std::size_t samples = 36000;
  std::string only;
  std::uint32_t longTimeOut = 50;  // tens of ms: 500 ms, ample for a 45 ms exchange
  std::uint32_t shortTimeOut = 50;
};

double WireSeconds(std::uint64_t bytes) {
  return static_cast<double>(bytes * platform::MicrosecondsPerByte(platform::kMidiBaud)) / 1e6;
}

// One row on the real clock: the transfer against the wire time of the bytes that crossed.
void ReportRow(const char* what, const Timed& t, std::uint64_t bytesOut, std::uint64_t bytesIn) {
  const double wire = WireSeconds(bytesOut + bytesIn);
  std::printf("  %-8s wall %8.3f s   protocol waits %6.3f s (%d pauses, %d time-outs)   wire %8.3f s "
              "(%llu bytes out, %llu in)\n",
              what, t.wall, t.protocolWait, t.pauses, t.timeOuts, wire, static_cast<unsigned long long>(bytesOut),
              static_cast<unsigned long long>(bytesIn));
  std::printf("           (wall - protocol waits) / wire = %.4f   cpu / wall = %.4f   (cpu %.3f s)\n",
              (t.wall - t.protocolWait) / wire, t.cpu / t.wall, t.cpu);
}

bool RoundTripHolds(const hostapp::Wave& sent) {
  return hostapp::TheHost().GetSlot(kReceiveSlot).data == sent.data;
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

  std::printf("paced loopback, %u baud, real clock, %zu samples%s\n", platform::kMidiBaud, o.samples,
              holds ? "" : "   ROUND TRIP FAILED");
  ReportRow("send", send, sent.bytesFromDriver, sent.bytesToDriver);
  ReportRow("receive", receive, received.bytesFromDriver, received.bytesToDriver);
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
    const Timed send = Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); }, Waits::kNotMeasured);
    platform::RunDueEvents();  // the end message reaches the instrument at the next delivery
    const proof::Traffic sent = fz1->traffic();
    fz1->ClearTraffic();
    Choose(rig);
    const Timed receive = Time([&] { return rig.Receive(kReceiveSlot); }, Waits::kNotMeasured);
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

void Pty(proof::DriverRig& rig, const Options& o) {
  const std::filesystem::path trace = std::filesystem::temp_directory_path() / ("fz1-bench-trace-" + std::to_string(getpid()));
  const std::string baud = std::to_string(platform::kMidiBaud);
  bench::ChildProgram emulator =
      bench::Spawn({FZ1_EMULATOR_PROGRAM, "--pty", "--no-bank", "--baud", baud, "--trace"}, trace);
  const std::string pty = emulator.pid > 0 ? bench::FirstLine(emulator) : "";
  if (pty.empty()) {
    std::printf("pty: could not start %s\n", FZ1_EMULATOR_PROGRAM);
    bench::Stop(emulator);
    std::filesystem::remove(trace);
    return;
  }
  platform::RemoveAllMidiDevices();
  platform::UseRealClock();
  rig.Connect(platform::RegisterMidiPort(pty));
  const hostapp::Wave wave = BenchWave(o.samples);
  hostapp::TheHost().SetSlot(kSendSlot, wave);
  Choose(rig);
  const Timed send = Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); });
  // The send's last message may still be on its way to the emulator's trace: give it time.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::uint64_t sendIn = 0, sendOut = 0;
  CountTrace(trace, &sendIn, &sendOut);
  Choose(rig);
  const Timed receive = Time([&] { return rig.Receive(kReceiveSlot); });
  const bool holds = send.result == 0 && receive.result == 0 && RoundTripHolds(wave);
  platform::RemoveAllMidiDevices();
  const double emulatorCpu = ChildCpuSeconds(emulator.pid);
  bench::Stop(emulator);

  std::uint64_t allIn = 0, allOut = 0;
  CountTrace(trace, &allIn, &allOut);
  std::filesystem::remove(trace);
  std::printf("pseudo-terminal to fz1-emulator (paced at %u baud both ways), real clock, %zu samples%s\n",
              platform::kMidiBaud, o.samples, holds ? "" : "   ROUND TRIP FAILED");
  ReportRow("send", send, sendOut, sendIn);
  ReportRow("receive", receive, allOut - sendOut, allIn - sendIn);
  std::printf("           emulator cpu / wall = %.4f over both\n", emulatorCpu / (send.wall + receive.wall));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const bool parsed = bench::ParseFlags(argc, argv,
                                        {bench::NumberFlag("--samples", o.samples),
                                         bench::TextFlag("--only", o.only),
                                         bench::NumberFlag("--long-timeout", o.longTimeOut),
                                         bench::NumberFlag("--short-timeout", o.shortTimeOut)});
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: transfer_bench [--samples N] [--only paced|simulated|pty] [--long-timeout T]\n"
                 "                      [--short-timeout T]\n"
                 "  --samples N         samples sent and received back (default 36000)\n"
                 "  --only MODE         one cable: paced, simulated or pty (default all three)\n"
                 "  --long-timeout T    FZ1_LongTimeOut in tens of ms (default 50: 500 ms)\n"
                 "  --short-timeout T   FZ1_ShortTimeOut in tens of ms (default 50: 500 ms)\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fz1-bench-" + std::to_string(getpid()));
  {
    proof::DriverRig rig(dir, proof::Settings{.longTimeOut = o.longTimeOut, .shortTimeOut = o.shortTimeOut});
    std::printf("time-outs: FZ1_LongTimeOut=%u (%u ms), FZ1_ShortTimeOut=%u (%u ms)\n", o.longTimeOut,
                o.longTimeOut * 10, o.shortTimeOut, o.shortTimeOut * 10);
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
