// Opening a MIDI port by the name a person gives: the one place that knows every backend,
// so the device table and the backends do not depend on each other.
#pragma once

#include <string>

#include "platform/backends/device_table.h"

namespace platform {

// Registers the device that a port name means: "rtmidi:NAME" (ALSA sequencer or JACK port,
// when built with rtmidi), anything else a device node path for rawmidi. The name in the
// table is the port name. Throws std::runtime_error "cannot open <port>: <reason>" when the
// port does not exist, cannot be used, or its name is taken.
MidiDeviceIds RegisterMidiPort(const std::string& port);

}  // namespace platform
