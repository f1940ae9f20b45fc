// The two transfers: command 0x20 receives a voice from the FZ-1 into a wave slot, command
// 0x21 sends a wave slot's sample into an FZ-1 voice.
#pragma once

#include "platform/memory.h"

namespace fz1 {

void ReceiveSample(platform::FarPtr request);
void SendSample(platform::FarPtr request);

}  // namespace fz1
