// Ports of this program's own on a JACK server, that other programs connect to: an input
// port NAME of a client NAME, and an output port NAME of a client NAME-01 (the names JACK
// gives two clients of one name, and so the names rtmidi:NAME finds). One program of the
// user's at a time opens ports of a name on a server, so that of two that ask for the same
// name at once one is refused; a client of another program's under either name refuses it
// too. Each client is opened under exactly its name, and a side opens only once its port
// exists and its client runs; a side that cannot open says why in LastError(). Built with the
// rtmidi backend.
#pragma once

#include <memory>
#include <string>

#include "platform/backends/midi_device.h"

namespace platform {

std::shared_ptr<MidiDevice> MakeJackOwnPorts(const std::string& name);

// The server that JACK's clients talk to: JACK_DEFAULT_SERVER, else "default".
std::string JackServerName();

// The JACK library's own words go nowhere: it says on standard error what the backend, and
// then fz1, reports again ("Server is not running", "Cannot read socket"). Once a process.
void QuietJackLibrary();

}  // namespace platform
