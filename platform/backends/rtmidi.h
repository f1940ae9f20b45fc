// The rtmidi backend: ALSA sequencer and JACK ports through librtmidi, by name. Built only
// when librtmidi is installed; without it RtMidiAvailable() is false, the port lists are
// empty and registering throws.
#pragma once

#include <string>
#include <vector>

#include "platform/backends/device_table.h"

namespace platform {

inline constexpr const char* kRtMidiPrefix = "rtmidi:";

bool RtMidiAvailable();
std::vector<std::string> RtMidiInputPorts();
std::vector<std::string> RtMidiOutputPorts();

// Registers the device for "rtmidi:NAME" (the port name is the table name): the input and
// output ports whose names contain NAME (the first match each). Throws std::runtime_error
// "cannot open rtmidi:NAME: <reason>" when neither exists or rtmidi is not built in.
MidiDeviceIds RegisterRtMidiDevice(const std::string& port);

}  // namespace platform
