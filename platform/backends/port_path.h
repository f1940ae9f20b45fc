// What a MIDI port named by path may be, checked before anything opens it: a character
// device (an ALSA raw MIDI node, /dev/midi*, a serial port, a pseudo-terminal) or a FIFO.
// A regular file would have its first bytes overwritten with SysEx, a directory cannot carry
// MIDI at all; either is refused, as is a path that names nothing. "rtmidi:NAME" names no
// path and is left to its backend. Header-only, so that the emulator's command checks its
// port the same way without linking the platform library.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/backends/rtmidi.h"

namespace platform {

// Nothing when `port` may be opened as a MIDI port, else why not:
// "cannot open PORT: it is a regular file, not a MIDI device (...)".
inline std::optional<std::string> PortPathProblem(const std::string& port) {
  if (port.starts_with(kRtMidiPrefix)) return std::nullopt;
  const std::string cannot = "cannot open " + port + ": ";
  struct stat st {};
  if (::stat(port.c_str(), &st) != 0) {
    return cannot + (errno == ENOENT ? std::string("no such device") : std::strerror(errno)) +
           " (fz1 ports lists the MIDI devices of this machine)";
  }
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return std::nullopt;
  const char* what = S_ISREG(st.st_mode)   ? "a regular file"
                     : S_ISDIR(st.st_mode) ? "a directory"
                     : S_ISBLK(st.st_mode) ? "a block device"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "no device";
  return cannot + "it is " + what +
         ", not a MIDI device (a port is a device node such as /dev/snd/midiC1D0, a serial port, a "
         "pseudo-terminal, a FIFO or rtmidi:NAME)";
}

}  // namespace platform
