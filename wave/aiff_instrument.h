// An AIFF file's loops and unity note. libsndfile reads an AIFF's markers and instrument
// chunk but writes neither, so the host puts them into the file libsndfile made, before its
// sound data. All numbers big-endian:
//
//   MARK  count(2), then each marker: id(2) position(4, a frame) name(1 count byte, the
//         text, a pad byte when the two together are odd)
//   INST  offset  field
//           0     base note (MIDI key)         5     high velocity
//           1     detune (cents)               6     gain (2, dB)
//           2     low note                     8     sustain loop (6)
//           3     high note                   14     release loop (6)
//           4     low velocity
//         a loop: play mode(2: 0 none, 1 forward, 2 forward and back) begin marker(2)
//         end marker(2); its end marker is at the frame after its last.
//
// The wave's first loop in use is the sustain loop, its second the release loop (the ones
// after are not written: wave/saved_format.h leaves them out first).
#pragma once

#include <cstdint>
#include <vector>

#include "wave/wave.h"

namespace hostapp {

// The AIFF file with MARK and INST chunks for the wave's loops and unity note before its
// SSND chunk; the file as it is when the wave has neither loops nor sampler information.
std::vector<std::uint8_t> WithAiffInstrument(std::vector<std::uint8_t> aiff, const Wave& wave);

}  // namespace hostapp
