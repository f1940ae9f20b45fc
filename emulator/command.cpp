/*
 * Turns parsed options into one run of the virtual instrument: it checks them, settles where the
 * bank lives, builds the instrument and serves it on one transport until a signal arrives. The
 * argument parser fills a CommandOptions and hands it to RunEmulator, which checks the choice of
 * transport again because it can also be called directly. Settings are rejected before a transport
 * is opened. The stop flag is the one piece of state shared with the signal handler, and both
 * serving calls receive it.
 */
#include "emulator/command.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "command_line/decimal_option.h"
#include "emulator/bank_store.h"
#include "emulator/serve.h"
#include "emulator/virtual_fz1.h"
#include "platform/backends/port_path.h"
#include "platform/backends/rtmidi.h"
#include "platform/user_folders.h"

namespace emulator {

namespace {

constexpr int kExitStopped = 0;
constexpr int kExitDeviceFailed = 1;
constexpr int kExitUsage = 2;

// File-wide because a signal handler gets no context argument, and atomic because it is set in the
// handler while the serving code reads it.
std::atomic<bool> stopRequested{false};

extern "C" void OnStopSignal(int) { stopRequested.store(true); }

// SIGINT and SIGTERM end the serving while this lives.
class StopSignals {
 public:
  StopSignals() {
    // Cleared before the handlers go in. The other way round, a signal landing in between would be
    // wiped out and the serving would not stop. It also lets a second run in the same process
    // start fresh.
    stopRequested.store(false);
    // Zeroed flags leave SA_RESTART off, so a blocking wait interrupted by the signal can return
    // with EINTR instead of resuming.
    struct sigaction sa{};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  // A copy would put the old actions back a second time, possibly while another object still
  // relies on its handlers.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_{};
  struct sigaction oldTerm_{};
};

}  // namespace

std::string DefaultBankDirectory() { return platform::UserDataHome() + "/fz1/bank"; }

std::optional<std::string> DefaultBankProblem() {
  // With a data folder given, the home folder plays no part in the path and is not looked at.
  if (platform::DataHomeGiven()) return std::nullopt;
  const std::string home = platform::HomeFolder();
  struct stat st{};
  if (::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return "the home folder " + home + " does not exist, so the bank is kept in memory until the program ends; --bank DIR keeps it on disk";
}

int RunEmulator(const CommandOptions& options, std::ostream& out, std::ostream& err) {
  // Each bool counts as 0 or 1: no transport gives 0, --pty together with --port gives 2, and both
  // are refused.
  if (int{options.pty} + int{options.port.has_value()} + int{options.virtualPorts.has_value()} != 1) {
    err << "fz1-emulator: give one of --pty, --port PATH and --virtual NAME\n";
    return kExitUsage;
  }
  if (options.port) {
    // Checked before the bank is taken or anything opened: a regular file is no port.
    if (std::optional<std::string> problem = platform::PortPathProblem(*options.port)) {
      err << "fz1-emulator: " << *problem << "\n";
      return kExitDeviceFailed;
    }
  }
  Options fz1Options;
  fz1Options.channel = options.channel;
  fz1Options.memoryMiB = options.memoryMiB;
  fz1Options.replyDelayMs = options.replyDelayMs;
  for (const std::string& form : options.faults) {
    std::string why;
    auto fault = ParseFault(form, &why);
    if (!fault) {
      err << "fz1-emulator: " << why << "\n";
      return kExitUsage;
    }
    fz1Options.faults.push_back(*fault);
  }
  // A directory the user named must work, or the run ends with the usage status; the default one
  // merely falls back to memory. DefaultBankProblem is asked before BankDirectoryProblem because
  // the latter creates a missing directory, which must not happen under a home that does not
  // exist.
  if (options.bank) {
    fz1Options.bankDirectory = *options.bank;
    if (!options.bank->empty()) {
      if (std::optional<std::string> problem = bank::BankDirectoryProblem(*options.bank)) {
        err << "fz1-emulator: " << *problem << "\n";
        return kExitUsage;
      }
    }
  } else if (std::optional<std::string> problem = DefaultBankProblem()) {
    err << "fz1-emulator: " << *problem << "\n";  // and no bank on disk
  } else if (std::optional<std::string> problem = bank::BankDirectoryProblem(DefaultBankDirectory())) {
    err << "fz1-emulator: " << *problem << ", so the bank is kept in memory until the program ends; --bank DIR keeps it on disk\n";
  } else {
    fz1Options.bankDirectory = DefaultBankDirectory();
  }
  // Holds `err` by reference, so the stream has to outlive the instrument.
  fz1Options.report = [&err](const std::string& text) { err << "fz1-emulator: " << text << "\n"; };

  // Optional, so that construction can sit inside the try block while the object lives on for the
  // serving below.
  std::optional<VirtualFz1> fz1;
  try {
    fz1.emplace(std::move(fz1Options));
  } catch (const std::invalid_argument& e) {
    err << "fz1-emulator: " << e.what() << "\n";
    return kExitUsage;
  }

  // Until here both signals keep their earlier action. Being declared after the instrument, this
  // is destroyed first, so the earlier actions are back before the instrument is torn down.
  StopSignals signals;
  ServeOptions serve;
  serve.baud = options.baud;
  serve.trace = options.trace ? &err : nullptr;
  serve.errors = &err;
  if (options.virtualPorts) {
    std::shared_ptr<platform::MidiDevice> ports;
    try {
      ports = platform::MakeVirtualRtMidiDevice(*options.virtualPorts);
    } catch (const std::exception& e) {
      err << "fz1-emulator: " << e.what() << "\n";
      return kExitDeviceFailed;
    }
    // (The stop signals go to this thread alone: the MIDI stack's threads start with them
    // blocked, so no call of the stack's own is cut short by one.) Serving is announced once
    // both sides are open: their ports exist.
    auto announce = [&] {
      // std::endl flushes, so a program reading this through a pipe gets the name at once.
      out << platform::kRtMidiPrefix << *options.virtualPorts << std::endl;
      err << "fz1-emulator: serving on " << ports->Describe() << "\n";
    };
    // Takes the place of `err` for errors only; the trace still goes straight out. The collected
    // lines appear once serving has returned.
    std::ostringstream stopped;  // why the serving stopped, each line said as the program's own
    serve.errors = &stopped;
    const int served = ServeOnMidiDevice(*ports, *fz1, serve, stopRequested, announce);
    std::istringstream lines(stopped.str());
    for (std::string line; std::getline(lines, line);) err << "fz1-emulator: " << line << "\n";
    return served == 0 ? kExitStopped : kExitDeviceFailed;
  }
  PseudoTerminal pty;
  int fd = -1;
  std::string why;
  if (options.pty) {
    pty = OpenPseudoTerminal(&why);
    fd = pty.master;
  } else {
    fd = OpenPortNode(*options.port, &why);
  }
  // Both branches leave a negative descriptor and a reason in `why` on failure, so one test covers
  // them.
  if (fd < 0) {
    err << "fz1-emulator: " << why << "\n";
    return kExitDeviceFailed;
  }
  if (options.pty) out << pty.slavePath << std::endl;

  if (options.pty) {
    serve.clientsComeAndGo = true;
    // Captures `pty` by reference; it must stay open and in scope until ServeOnFd returns.
    serve.discardUnread = [&pty] { DiscardUnread(pty); };
  } else {
    serve.discardUnread = [fd] {
      // TCOFLUSH drops output written but not yet transmitted. It applies to terminals only, and a
      // device node need not be one.
      if (::isatty(fd)) ::tcflush(fd, TCOFLUSH);
    };
  }
  // Kept in a variable so the descriptor is closed before returning, whether serving succeeded or
  // failed.
  int status = ServeOnFd(fd, *fz1, serve, stopRequested) == 0 ? kExitStopped : kExitDeviceFailed;
  if (options.pty) {
    ClosePseudoTerminal(pty);
  } else {
    ::close(fd);
  }
  return status;
}

int RunEmulatorCommand(int argc, char** argv) {
  CLI::App app{"A virtual Casio FZ-1 on a pseudo-terminal, a MIDI device node or MIDI ports of its own"};
  app.name("fz1-emulator");
  CommandOptions options;
  bool noBank = false;
  auto* pty = app.add_flag("--pty", options.pty,
                           "open a new pseudo-terminal and print its path for the driver");
  auto* port = app.add_option("--port", options.port, "serve on this device node");
  auto* ports = app.add_option("--virtual", options.virtualPorts,
                               "open MIDI ports of its own named NAME (JACK when a server runs, else "
                               "the ALSA sequencer) and print rtmidi:NAME for the driver")
                   ->type_name("NAME");
  // These two lines cover the three possible pairs. Giving none of them passes the parser and is
  // refused by RunEmulator.
  pty->excludes(port, ports);
  port->excludes(ports);
  auto* bank = app.add_option("--bank", options.bank,
                              "the bank directory (default: $XDG_DATA_HOME/fz1/bank, else "
                              "~/.local/share/fz1/bank)");
  app.add_flag("--no-bank", noBank, "keep the bank in memory only (factory voices)")->excludes(bank);
  app.add_option("--baud", options.baud, "pace the output at this baud rate, 10 bits a byte "
                                         "(31250: a real MIDI cable; 0: unpaced, the default)")
      ->transform(command_line::DecimalWhole());
  app.add_option("--fault", options.faults,
                 "misbehave: silence@N, error@N, short@N:K, badsum@N, status@N, garbage@N, "
                 "extra@N, delay@N:MS, misstore@N (N counts outgoing messages from 1; repeatable)");
  // --midi-channel as in fz1 emulator and fz1's other commands; --channel, its first name, too.
  app.add_option("--midi-channel,--channel", options.channel, "the instrument's MIDI channel, 1 to 16 (default 1)")
      ->check(CLI::Range(1, 16))
      ->transform(command_line::DecimalWhole());
  app.add_option("--memory", options.memoryMiB, "sample memory in MiB (default 1)")
      ->check(CLI::IsMember({1, 2}))
      ->transform(command_line::DecimalWhole());
  app.add_option("--reply-delay", options.replyDelayMs,
                 "milliseconds before each message it sends (default 0)")
      ->transform(command_line::DecimalWhole());
  app.add_flag("--trace", options.trace, "show every message in and out on standard error");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help through this exception too, with code 0, after printing the text. Its
    // various nonzero codes all become 2.
    int code = app.exit(e);
    return code == 0 ? 0 : kExitUsage;
  }
  // The empty string differs from an unset option, which would select the default directory. No
  // given directory is lost here, since --no-bank excludes --bank.
  if (noBank) options.bank = std::string();
  return RunEmulator(options, std::cout, std::cerr);
}

}  // namespace emulator
