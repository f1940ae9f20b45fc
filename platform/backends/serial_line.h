// The line of a terminal device that the rawmidi backend opens. A UART or a USB serial MIDI
// adapter is set to raw 8N1 at 31 250 baud, MIDI's rate, through the kernel's arbitrary-rate
// interface (termios2, BOTHER), with no flow control; a pseudo-terminal carries no line and
// is only made raw (every byte passes unchanged).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t kSerialMidiBaud = 31'250;
// MIDI receivers allow about 1 % between the two ends' rates.
inline constexpr std::uint32_t kSerialMidiTolerancePercent = 1;

enum class TerminalKind { kNotATerminal, kPseudoTerminal, kSerialLine };

// What the open descriptor is: a pseudo-terminal by its device numbers (either side of a
// Unix 98 or BSD pair, or /dev/ptmx), a serial line for any other terminal.
TerminalKind KindOfTerminal(int fd);
// Whether a line that reports this rate carries MIDI.
bool AcceptableMidiRate(std::uint32_t reportedBaud);

// Sets a terminal up as its kind needs (nothing for a non-terminal). Returns false with the
// reason in `error`: "the device refused 31250 baud (it runs at 28800)", or the system's
// words for a call that failed.
bool SetUpMidiLine(int fd, std::string* error);

// Waits until the device has sent what it was given, at most `timeoutMs`. Returns whether it
// has (a non-terminal, or a terminal that cannot tell, counts as drained).
bool DrainTerminalOutput(int fd, int timeoutMs);

}  // namespace platform
