// The rtmidi backend: JACK MIDI and ALSA sequencer ports through librtmidi, by name. Built
// only when librtmidi is installed; without it RtMidiAvailable() is false, nothing is
// reachable and registering throws.
//
// A JACK server counts as reachable when its socket exists for the server name that JACK's
// clients use (JACK_DEFAULT_SERVER, else "default"); the ALSA sequencer when /dev/snd/seq
// can be opened. Neither is asked for anything before then, so a machine with neither stays
// quiet. RtMidi passes SysEx on only when told to, and hands long messages over in whatever
// pieces its stack delivers them; the device passes bytes on in order, and mmsystem puts the
// messages together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/device_table.h"

namespace platform {

inline constexpr const char* kRtMidiPrefix = "rtmidi:";

enum class SequencerApi { kJack, kAlsa };
inline const char* SequencerApiName(SequencerApi api) {
  return api == SequencerApi::kJack ? "JACK" : "ALSA sequencer";
}

bool RtMidiAvailable();
// The stacks reachable now, JACK first.
std::vector<SequencerApi> ReachableSequencers();

// A port of another program as `--port rtmidi:NAME` can name it.
struct SequencerPort {
  SequencerApi api;
  // The port's name without ALSA's client and port numbers, which change as programs come
  // and go: "UM-ONE:UM-ONE MIDI 1", "FZ1:FZ1".
  std::string name;
  bool input = false;   // fz1 can receive from it (it sends)
  bool output = false;  // fz1 can send to it (it receives)
};
// Every port of the reachable stacks except fz1's own, in the stacks' order.
std::vector<SequencerPort> ListSequencerPorts();

// Registers the device for "rtmidi:NAME" (the port name is the table name), on the first
// reachable stack with a port NAME fits: the ports each way that NAME names exactly (the
// whole name, its client's part or its port's part), else those whose name contains it.
// Throws std::runtime_error "cannot open rtmidi:NAME: <reason>" when no port matches, when
// NAME fits more than one port a direction (the reason lists them), or rtmidi is not built in.
MidiDeviceIds RegisterRtMidiDevice(const std::string& port);

// Ports of this program's own, an input and an output both named `name`, that other
// programs connect to: JACK MIDI ports when a JACK server is reachable, else ALSA sequencer
// ports. The ports exist from OpenInput / OpenOutput until the matching close; on JACK,
// StackGone() tells when the server went away. Throws std::runtime_error "cannot open MIDI
// ports named NAME: <reason>" when neither stack is reachable, when another program's port
// has the name already, or when the stack takes no name that long.
std::shared_ptr<MidiDevice> MakeVirtualRtMidiDevice(const std::string& name);

}  // namespace platform
