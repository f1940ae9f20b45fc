// The virtual FZ-1 on a byte-stream file descriptor: a pseudo-terminal it opens itself, or a
// device node (an ALSA raw MIDI node, a serial port, another program's pseudo-terminal).
// Here, and only here, the emulator keeps time: it reads the monotonic clock to send each
// message after its delay and, on a paced cable, one byte each 10 bits at the baud rate
// (320 us a byte at 31 250 baud).
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

#include "emulator/virtual_fz1.h"

namespace emulator {

// A pseudo-terminal in raw mode. The master is served; the slave's path is for the driver's
// side. The slave also stays open here, so the master keeps working while no driver has
// it open.
struct PseudoTerminal {
  int master = -1;
  int slave = -1;
  std::string slavePath;
};

// Opens a pseudo-terminal; on failure returns one with master -1 and puts the reason in
// `error` ("cannot open a pseudo-terminal: ...").
PseudoTerminal OpenPseudoTerminal(std::string* error);
void ClosePseudoTerminal(PseudoTerminal& pty);

// Opens a device node for reading and writing (a terminal is put in raw mode). Returns the
// descriptor, or -1 with the reason in `error` ("cannot open PATH: ...").
int OpenPortNode(const std::string& path, std::string* error);

struct ServeOptions {
  std::uint32_t baud = 0;            // pace of the output; 0 unpaced
  std::ostream* trace = nullptr;     // every message in and out, in hex, when given
  std::ostream* errors = nullptr;    // why serving stopped, when it stopped on an error
};

// Serves the instrument on fd until `stop` becomes true (checked at least every 100 ms) or
// the descriptor fails. Returns 0 after a stop, 1 after a read or write error or the end of
// the device's input.
int ServeOnFd(int fd, VirtualFz1& fz1, const ServeOptions& options,
              const std::atomic<bool>& stop);

}  // namespace emulator
