// fz1-emulator: a virtual Casio FZ-1 on a pseudo-terminal or a MIDI device node.
#include <csignal>

#include "command_line/standard_error_lines.h"
#include "emulator/command.h"

int main(int argc, char** argv) {
  // A trace reader that has gone ends no serving: the writes fail and the serving goes on.
  std::signal(SIGPIPE, SIG_IGN);
  command_line::WriteStandardErrorByLines();
  return emulator::RunEmulatorCommand(argc, argv);
}
