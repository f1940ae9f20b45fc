// The rtmidi entry points of a build without librtmidi.
#ifndef FZ1_HAVE_RTMIDI

#include <stdexcept>

#include "platform/backends/rtmidi.h"

namespace platform {

bool RtMidiAvailable() { return false; }
std::vector<SequencerApi> ReachableSequencers() { return {}; }
std::vector<SequencerPort> ListSequencerPorts() { return {}; }

// Throws instead of returning empty ids, with the requested port in the message; the
// virtual-device maker below does likewise.
MidiDeviceIds RegisterRtMidiDevice(const std::string& port) {
  throw std::runtime_error("cannot open " + port + ": this build has no rtmidi support");
}

std::shared_ptr<MidiDevice> MakeVirtualRtMidiDevice(const std::string& name) {
  throw std::runtime_error("cannot open MIDI ports named " + name + ": this build has no rtmidi support");
}

}  // namespace platform

#endif
