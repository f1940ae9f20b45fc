// The rawmidi backend: a byte-stream device node opened by path: an ALSA raw MIDI node
// (/dev/snd/midiC1D0), /dev/midi*, a serial port or a pseudo-terminal. A serial line is set
// to raw 8N1 at 31 250 baud, a pseudo-terminal only made raw (serial_line.h). The node is
// opened non-blocking when the first side opens and closed when both are closed, after its
// output has drained. One I/O thread per open device reads input as it comes and writes
// output as the device takes it; the waiting thread never blocks on the node.
//
// The backend moves real bytes in real time: use it on the real clock.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/device_table.h"

namespace platform {

std::shared_ptr<MidiDevice> MakeRawMidiDevice(std::string path);

// Registers a rawmidi device for `path` under `name` (the path when empty); a serial line is
// set up at once. Throws std::runtime_error "cannot open <path>: <reason>" when the node is
// missing, cannot be read and written, or refuses MIDI's rate.
MidiDeviceIds RegisterRawMidiDevice(const std::string& path, std::string name = {});

}  // namespace platform
