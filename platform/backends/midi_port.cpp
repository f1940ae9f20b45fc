/*
 * Passes the port string on whole, prefix included, to the backend its start selects.
 */
#include "platform/backends/midi_port.h"

#include "platform/backends/rawmidi.h"
#include "platform/backends/rtmidi.h"

namespace platform {

MidiDeviceIds RegisterMidiPort(const std::string& port) {
  if (port.starts_with(kRtMidiPrefix)) return RegisterRtMidiDevice(port);
  return RegisterRawMidiDevice(port);
}

}  // namespace platform
