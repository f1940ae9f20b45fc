// Steps that the receive and the send take alike, with the host's own request block.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "platform/real48.h"

namespace fz1 {

// PrepareTransfer, GetTransferBuffer (slot 0) and GetWaveDesc (the slot): returns the
// transfer buffer (its selector, offset 0); the slot's WaveDesc is left in pointerC.
platform::FarPtr BeginTransfer(platform::FarPtr request, std::uint8_t slot);

// ReadWaveData or WriteWaveData of byteCount bytes at frame `position` through the
// transfer buffer: the data transfer fields of the request, then the call.
void MoveWaveData(platform::FarPtr request, host::WaveService service, std::uint8_t slot,
                  std::int32_t position, std::uint16_t byteCount);

// The shared percentage of the transfer under way: (1 - remaining / total) * 100 in 6-byte
// reals, in that order.
platform::Real48 PercentDone();

}  // namespace fz1
