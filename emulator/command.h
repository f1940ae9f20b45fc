// The emulator as a command: fz1-emulator, and the fz1 command's `emulator` sub-command.
//
//   fz1-emulator (--pty | --port PATH | --virtual NAME) [--bank DIR | --no-bank] [--baud B]
//                [--fault F]... [--midi-channel C] [--memory 1|2] [--reply-delay MS] [--trace]
//
// With --pty it opens a pseudo-terminal, prints the path a driver should open as one line on
// standard output, and serves until SIGINT or SIGTERM; with --port it serves on that device
// node; with --virtual it opens an input and an output port of its own named NAME (JACK MIDI
// ports when a JACK server runs, else ALSA sequencer ports), prints "rtmidi:NAME", the port
// a driver should open, as one line, and serves. Exit status: 0 stopped by a signal, 1 the
// device could not be opened or failed, 2 bad usage (a bad fault is named with the forms that
// are allowed).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace emulator {

struct CommandOptions {
  bool pty = false;
  std::optional<std::string> port;
  std::optional<std::string> virtualPorts;  // the name of ports of its own
  // The bank directory; nothing: DefaultBankDirectory(); an empty string: no bank on disk.
  std::optional<std::string> bank;
  std::uint32_t baud = 0;
  std::vector<std::string> faults;  // KIND@N[:ARG], checked here
  int channel = 1;                  // 1..16
  int memoryMiB = 1;                // 1 or 2
  std::uint32_t replyDelayMs = 0;
  bool trace = false;               // every message in and out on standard error
};

// $XDG_DATA_HOME/fz1/bank, else ~/.local/share/fz1/bank (the built-in virtual FZ-1's too;
// platform/user_folders.h says which folders count).
std::string DefaultBankDirectory();
// Why DefaultBankDirectory() cannot hold the bank: it lies in a home folder that does not
// exist (HOME=/nonexistent, as system users have it), and nothing is made where the user has
// no home. The bank is then kept in memory. Nothing when XDG_DATA_HOME names the folder or
// the home exists.
std::optional<std::string> DefaultBankProblem();

// Checks the options, opens the pty, port or ports of its own, serves until SIGINT/SIGTERM.
// The pty's path or the ports' rtmidi: name goes to `out`; bank problems and errors to
// `err`. Returns the exit status above.
int RunEmulator(const CommandOptions& options, std::ostream& out, std::ostream& err);

// fz1-emulator's main: parses argv and runs.
int RunEmulatorCommand(int argc, char** argv);

}  // namespace emulator
