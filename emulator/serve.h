// The virtual FZ-1 on a byte-stream file descriptor: a pseudo-terminal it opens itself, or a
// device node (an ALSA raw MIDI node, a serial port, another program's pseudo-terminal); or
// on a MIDI device of the platform (ports of its own on JACK or the ALSA sequencer).
// Here, and only here, the emulator keeps time: it reads the monotonic clock to send each
// message after its delay and, on a paced cable, one byte each 10 bits at the baud rate
// (320 us a byte at 31 250 baud).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "platform/backends/midi_device.h"

#include "emulator/virtual_fz1.h"

namespace emulator {

// A pseudo-terminal in raw mode. The master is served; the slave's path is for the driver's
// side. The slave is not held open here, so that the master sees a client's hang-up.
struct PseudoTerminal {
  int master = -1;
  std::string slavePath;
};

// Opens a pseudo-terminal; on failure returns one with master -1 and puts the reason in
// `error` ("cannot open a pseudo-terminal: ...").
PseudoTerminal OpenPseudoTerminal(std::string* error);
void ClosePseudoTerminal(PseudoTerminal& pty);

// Opens a device node for reading and writing (a terminal is put in raw mode). Returns the
// descriptor, or -1 with the reason in `error` ("cannot open PATH: ...").
int OpenPortNode(const std::string& path, std::string* error);

// Drops what was written to a pseudo-terminal's master and not yet read on its slave side:
// replies that a client who has gone never took.
void DiscardUnread(const PseudoTerminal& pty);

// The driver's long time-out as it comes: a client silent this long has given up.
inline constexpr std::uint32_t kClientSilenceMs = 5000;

struct ServeOptions {
  std::uint32_t baud = 0;            // pace of the output; 0 unpaced
  std::ostream* trace = nullptr;     // every message in and out, in hex, when given
  std::ostream* errors = nullptr;    // why serving stopped, when it stopped on an error
  // A client that falls silent this long (0: never) or hangs up has gone: the message it
  // left half-sent and the replies it never took are dropped, so the next client starts
  // clean. On a hang-up its transfer is dropped too.
  std::uint32_t forgetAfterMs = kClientSilenceMs;
  // Drops replies written to fd but not yet read by the client (a pseudo-terminal's).
  std::function<void()> discardUnread;
  // A hang-up (the end of input) ends a client, not the serving: the next is waited for.
  bool clientsComeAndGo = false;
};

// Serves the instrument on fd until `stop` becomes true (checked at least every 100 ms) or
// the descriptor fails. Returns 0 after a stop, 1 after a read or write error or, unless
// clients come and go, the end of the device's input.
int ServeOnFd(int fd, VirtualFz1& fz1, const ServeOptions& options,
              const std::atomic<bool>& stop);

// Opens both sides of `device`, calls `ready`, and serves the instrument on it until `stop`
// becomes true (checked at least every 100 ms); then closes both sides, output first, after
// what it holds has gone. The device takes each message whole: at its due time, or on a
// paced cable when its last byte would have arrived. A client silent for
// options.forgetAfterMs is forgotten as on a descriptor (a sequencer reports no hang-up).
// Returns 0 after a stop, 1 when a side could not be opened or the stack behind the device
// went away (the reason to options.errors).
int ServeOnMidiDevice(platform::MidiDevice& device, VirtualFz1& fz1, const ServeOptions& options,
                      const std::atomic<bool>& stop, const std::function<void()>& ready);

}  // namespace emulator
