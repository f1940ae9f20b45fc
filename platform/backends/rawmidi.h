// The rawmidi backend: a byte-stream device node opened by path: an ALSA raw MIDI node
// (/dev/snd/midiC1D0), /dev/midi*, a serial port or a pseudo-terminal (a terminal is put
// into raw mode so every byte passes unchanged). The node is opened non-blocking when the
// first side opens and closed when both are closed. One I/O thread per open device reads
// input as it comes and writes output as the device takes it; the waiting thread never
// blocks on the node.
//
// The backend moves real bytes in real time: use it on the real clock.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/device_table.h"

namespace platform {

std::shared_ptr<MidiDevice> MakeRawMidiDevice(std::string path);

// Registers a rawmidi device for `path` under `name` (the path when empty). Throws
// std::runtime_error "cannot open <path>: <reason>" when the node is missing or cannot be
// read and written.
MidiDeviceIds RegisterRawMidiDevice(const std::string& path, std::string name = {});

}  // namespace platform
