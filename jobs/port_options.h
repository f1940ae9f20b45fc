// Where the FZ-1 is, as a session is given it: a MIDI port, or the built-in virtual FZ-1 and
// how it behaves, the MIDI channel, and the driver module to load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jobs {

// Where the FZ-1 is: a MIDI port, or the built-in virtual FZ-1.
struct PortOptions {
  std::optional<std::string> port;  // a device node, a pseudo-terminal, rtmidi:NAME
  std::optional<std::string> bank;  // the built-in virtual FZ-1's bank directory
  std::uint32_t baud = 0;           // its cable's pace; 0 unpaced
  std::vector<std::string> faults;  // its misbehaviour, KIND@N[:ARG]
  int midiChannel = 1;              // the FZ-1's MIDI channel, 1..16
  std::optional<std::string> driver;  // another copy of the driver module
  bool trace = false;                 // every MIDI message in and out, for the session to report
};

}  // namespace jobs
