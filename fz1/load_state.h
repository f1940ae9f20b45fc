// Back to the load state, for a program that plays many hosts in turn in one process.
#pragma once

namespace fz1 {

// Puts back what the transfers since start-up changed, as though the library had just been
// loaded: an exchange still prepared is released and open MIDI ports are closed, the
// time-outs, the voice images and the request's name are as start-up left them. For a
// program that plays many hosts in turn in one process (a test program), so each starts
// from what a freshly loaded driver holds. It stands on the transfers' floor because it puts
// back the state of every folder of the driver below it.
void ReturnToLoadState();

}  // namespace fz1
