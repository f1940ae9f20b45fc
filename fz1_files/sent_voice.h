// What a send makes of a wave in an FZ-1 voice, as far as the wave alone decides it: the
// 16-bit samples of the voice, and the marks when none are chosen. A send, its check and a
// voice file written from a wave all take them from here, so the three agree.
//
// The samples: one 16-bit channel, an 8-bit sample x as (x - 128) x 256; of a stereo wave
// the left, the right, or the sum of their halves (each halved toward zero, added in 16 bits).
#pragma once

#include <cstdint>
#include <vector>

#include "wave/wave.h"

namespace hostapp {

// The channel choice of a stereo wave's send.
enum SentChannel : int { kSendLeft = 0, kSendRight = 1, kSendSum = 2 };

// The 16-bit samples a send of `wave` puts into the voice; `channel` one of SentChannel
// (anything else is Left) for a stereo wave.
std::vector<std::int16_t> SentSamples(const Wave& wave, int channel);

// The marks a send of the wave gives the FZ-1 when none are chosen: the wave's own, else the
// sustain mark on its first loop in use (when it has one) and no release mark.
LoopMarks DefaultMarks(const Wave& wave);

}  // namespace hostapp
