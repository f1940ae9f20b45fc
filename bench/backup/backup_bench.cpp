// How long a backup of the factory bank takes against what the protocol itself needs: the
// wire time of every byte that crossed the cable (a cable paced at 31 250 baud, 10 bits a
// byte: 320 us a byte; each exchange waits for its reply, so the bytes cross one after the
// other) and the protocol's own waits, counted as they happen: the waits of the driver that
// ran to their deadline with nothing coming (at the end of each receive, the wait of one
// long time-out for blocks the FZ-1 may still send).
//
//   backup_bench [--voices LIST] [--long-timeout T] [--baud B]
//
// It runs fz1 backup in this process, with the driver module (and a QZ.INI with
// FZ1_LongTimeOut=T beside it, default 500: 5 s, the driver's default) in a folder of its
// own and a fresh bank, so the virtual FZ-1 starts with its factory voices.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/cpu_time.h"
#include "bench/flags.h"
#include "cli/commands.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "platform/mmsystem.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string voices = "1-64";
  unsigned longTimeOut = 500;
  std::uint32_t baud = platform::kMidiBaud;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const bool parsed = bench::ParseFlags(argc, argv,
                                        {bench::TextFlag("--voices", o.voices),
                                         bench::NumberFlag("--long-timeout", o.longTimeOut),
                                         bench::NumberFlag("--baud", o.baud)});
  if (!parsed || o.baud == 0) {
    std::fprintf(stderr,
                 "usage: backup_bench [--voices LIST] [--long-timeout T] [--baud B]\n"
                 "  --voices LIST       the voices backed up (default 1-64)\n"
                 "  --long-timeout T    FZ1_LongTimeOut in tens of ms (default 500: 5 s)\n"
                 "  --baud B            the cable's pace (default 31250)\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("fz1-backup-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(FZ1_DRIVER_MODULE, dir / "libFZ1.so");
  std::ofstream(dir / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=" << o.longTimeOut << "\r\n";

  cli::BankOptions backup;
  backup.dir = (dir / "backup").string();
  backup.voices = o.voices;
  backup.ports.bank = (dir / "bank").string();
  backup.ports.baud = o.baud;
  backup.ports.driver = (dir / "libFZ1.so").string();

  const platform::MidiTraffic traffic0 = platform::GetMidiTraffic();
  const platform::WaitTotals waits0 = platform::GetWaitTotals();
  bench::CpuMeter meter;
  const int status = cli::RunBackup(backup);
  meter.Stop();
  const platform::MidiTraffic traffic = platform::GetMidiTraffic();
  const platform::WaitTotals waits = platform::GetWaitTotals();
  fs::remove_all(dir);

  const std::uint64_t bytesOut = traffic.bytesOut - traffic0.bytesOut;
  const std::uint64_t bytesIn = traffic.bytesIn - traffic0.bytesIn;
  const double wire = static_cast<double>((bytesOut + bytesIn) * platform::MicrosecondsPerByte(o.baud)) / 1e6;
  const double protocolWaits = static_cast<double>(waits.ranOutMs - waits0.ranOutMs) / 1000.0;
  std::printf("\nfz1 backup of voices %s of the factory bank, built-in virtual FZ-1 at %u baud, "
              "FZ1_LongTimeOut=%u, exit status %d\n",
              o.voices.c_str(), o.baud, o.longTimeOut, status);
  std::printf("  wall            %9.3f s\n", meter.wall);
  std::printf("  wire            %9.3f s  (%llu bytes to the FZ-1, %llu from it, %u us a byte)\n", wire,
              static_cast<unsigned long long>(bytesOut), static_cast<unsigned long long>(bytesIn),
              static_cast<unsigned>(platform::MicrosecondsPerByte(o.baud)));
  std::printf("  protocol waits  %9.3f s  (%llu of the driver's %llu waits ran to their deadline)\n", protocolWaits,
              static_cast<unsigned long long>(waits.ranOut - waits0.ranOut),
              static_cast<unsigned long long>(waits.waits - waits0.waits));
  std::printf("  wall / (wire + protocol waits) = %.4f   cpu / wall = %.4f\n", meter.wall / (wire + protocolWaits),
              meter.Ratio());
  return 0;
}
