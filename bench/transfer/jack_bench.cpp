// A receive of N samples (default 36 000) over JACK MIDI from fz1-emulator --virtual, a
// program of its own, through CALLSAMPDLL as a host calls it: the driver's process CPU time
// against the wall time, and the round trip of one exchange (from a message out to the first
// message back, as the platform's trace of the cable times them). JACK moves MIDI once each
// process cycle, so an exchange takes about two cycles; the bench starts a jackd of its own
// with the dummy backend at the period given (default 256 frames at 48 kHz: 5.3 ms),
// synchronous.
//
//   jack_bench [--samples N] [--period FRAMES] [--long-timeout T]
//
// The send that puts the samples there first is timed too; the receive is checked against it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "bench/flags.h"
#include "bench/transfer/bench_support.h"
#include "bench/transfer/child_program.h"
#include "bench/transfer/timed_transfer.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/midi_port.h"
#include "platform/backends/midi_trace.h"
#include "platform/clock.h"
#include "tests/support/transfer_rig.h"

namespace {

namespace fs = std::filesystem;
using bench::BenchWave;
using bench::ChildCpuSeconds;
using bench::ChildProgram;
using bench::Choose;
using bench::kReceiveSlot;
using bench::kSendSlot;
using bench::ProcessCpuSeconds;

constexpr std::uint32_t kJackRate = 48'000;

struct Options {
  std::size_t samples = 36000;
  unsigned period = 256;
  std::uint32_t longTimeOut = 50;  // tens of ms: 500 ms, ample for a 10 ms exchange
};

// When each message crossed the cable, from the trace: microseconds and direction.
class CableLog {
 public:
  void Record(const std::string& line) {
    const std::uint64_t now = platform::NowMicroseconds();
    std::lock_guard lock(mutex_);
    events_.push_back({now, line.find(" ms  out ") != std::string::npos});
  }
  struct Event {
    std::uint64_t at;
    bool out;
  };
  std::vector<Event> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const bool parsed = bench::ParseFlags(argc, argv,
                                        {bench::NumberFlag("--samples", o.samples),
                                         bench::NumberFlag("--period", o.period),
                                         bench::NumberFlag("--long-timeout", o.longTimeOut)});
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: jack_bench [--samples N] [--period FRAMES] [--long-timeout T]\n"
                 "  --samples N        samples sent and received back (default 36000)\n"
                 "  --period FRAMES    the JACK period at 48 kHz (default 256: 5.3 ms)\n"
                 "  --long-timeout T   FZ1_LongTimeOut in tens of ms (default 50: 500 ms)\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("fz1-jack-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string server = "fz1-bench-" + std::to_string(getpid());
  const std::string portName = "FZ1 bench " + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);

  // Synchronous, as the tests' servers: an asynchronous server without real-time priority
  // (as it runs here) loses the messages of a client that is late for a cycle (an xrun).
  ChildProgram jackd = bench::Spawn({"jackd", "--no-realtime", "--sync", "--port-max", "32", "--name", server, "-d", "dummy",
                                     "-r", std::to_string(kJackRate), "-p", std::to_string(o.period)},
                                    dir / "jackd.log");
  const fs::path socket = "/dev/shm/jack_" + server + "_" + std::to_string(getuid()) + "_0";
  for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (jackd.pid < 0 || !fs::exists(socket)) {
    std::fprintf(stderr, "jack_bench: jackd did not start (is jackd2 installed?); see %s\n", (dir / "jackd.log").c_str());
    bench::Stop(jackd);
    return 1;
  }
  ChildProgram emulator = bench::Spawn({FZ1_EMULATOR_PROGRAM, "--virtual", portName, "--no-bank"}, dir / "emulator.log");
  const std::string port = bench::FirstLine(emulator);
  int status = 0;
  if (port != "rtmidi:" + portName) {
    std::fprintf(stderr, "jack_bench: fz1-emulator did not open its ports; see %s\n", (dir / "emulator.log").c_str());
    status = 1;
  } else {
    CableLog cable;
    proof::DriverRig rig(dir / "driver", proof::Settings{.longTimeOut = o.longTimeOut, .shortTimeOut = 50});
    rig.Open();
    platform::UseRealClock();
    platform::TraceMidiDevices([&cable](const std::string& line) { cable.Record(line); });
    rig.Connect(platform::RegisterMidiPort(port));
    platform::TraceMidiDevices(nullptr);

    const hostapp::Wave wave = BenchWave(o.samples);
    hostapp::TheHost().SetSlot(kSendSlot, wave);
    Choose(rig);
    const bench::Timed send = bench::Time([&] { return rig.Send(kSendSlot, "Z:\\BENCH\\BENCH.WAV"); });
    cable.Take();

    Choose(rig);
    const double cpu0 = ProcessCpuSeconds();
    const double emulatorCpu0 = ChildCpuSeconds(emulator.pid);
    const std::uint64_t start = platform::NowMicroseconds();
    const std::uint16_t received = rig.Receive(kReceiveSlot);
    const std::uint64_t end = platform::NowMicroseconds();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double emulatorCpu = ChildCpuSeconds(emulator.pid) - emulatorCpu0;
    const std::vector<CableLog::Event> events = cable.Take();
    const bool holds = send.result == 0 && received == 0 && hostapp::TheHost().GetSlot(kReceiveSlot).data == wave.data;
    rig.Close();
    platform::RemoveAllMidiDevices();

    // Each message out that got an answer before the next went out is one exchange.
    std::vector<double> trips;
    std::uint64_t lastIn = start;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (!events[i].out) {
        lastIn = events[i].at;
        continue;
      }
      if (i + 1 < events.size() && !events[i + 1].out) trips.push_back(static_cast<double>(events[i + 1].at - events[i].at) / 1000.0);
    }
    std::sort(trips.begin(), trips.end());
    const double wall = static_cast<double>(end - start) / 1e6;
    const double drain = static_cast<double>(end - lastIn) / 1e6;
    double mean = 0;
    for (double t : trips) mean += t;
    mean = trips.empty() ? 0 : mean / static_cast<double>(trips.size());
    auto percentile = [&trips](double p) { return trips.empty() ? 0.0 : trips[static_cast<std::size_t>(p * static_cast<double>(trips.size() - 1))]; };

    std::printf("JACK MIDI to fz1-emulator --virtual, dummy backend at %u Hz with %u frames a period (%.2f ms), %zu samples%s\n",
                kJackRate, o.period, 1000.0 * o.period / kJackRate, o.samples, holds ? "" : "   ROUND TRIP FAILED");
    std::printf("  send     wall %8.3f s, of which the protocol's waits %.3f s (%d pauses, %d time-outs)\n", send.wall,
                send.protocolWait, send.pauses, send.timeOuts);
    std::printf("  receive  wall %8.3f s, of which the final drain (a time-out of %u ms) %.3f s\n", wall, o.longTimeOut * 10,
                drain);
    std::printf("           %zu exchanges   round trip %.2f ms mean, %.2f median, %.2f 95th percentile, %.2f most\n",
                trips.size(), mean, percentile(0.5), percentile(0.95), trips.empty() ? 0.0 : trips.back());
    std::printf("           (wall - drain) / exchanges = %.2f ms   driver cpu / wall = %.4f (cpu %.3f s)   "
                "emulator cpu / wall = %.4f\n",
                trips.empty() ? 0.0 : (wall - drain) * 1000.0 / static_cast<double>(trips.size()), cpu / wall, cpu,
                emulatorCpu / wall);
    if (!holds) status = 1;
  }
  bench::Stop(emulator);
  bench::Stop(jackd);
  fs::remove_all(dir);
  return status;
}
