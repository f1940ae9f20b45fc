// The driver's one entry and its command handlers.
#pragma once

#include <cstdint>

#include "platform/memory.h"

// The host's only way in: one far pointer (selector in the high word) to a SampRequest.
extern "C" void CALLSAMPDLL(std::uint32_t request);

namespace driver {

// CALLSAMPDLL commands (byte 17).
enum Command : std::uint8_t {
  kOpen = 0x00,
  kClose = 0x01,
  kSetMidi = 0x02,
  kReceive = 0x20,
  kSend = 0x21,
  kNothing = 0x24,
  kQueryCapabilities = 0x82,
};

void Open(platform::FarPtr request);
void Close(platform::FarPtr request);
void SetMidi(platform::FarPtr request);
void Nothing(platform::FarPtr request);
void QueryCapabilities(platform::FarPtr request);

}  // namespace driver
