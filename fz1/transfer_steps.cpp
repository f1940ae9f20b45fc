/*
 * Fills the host's request block and makes the wave service calls that open a transfer and move
 * its data, and works out the percentage from the shared counts.
 */
#include "fz1/transfer_steps.h"

#include "fz1/voice_image.h"
#include "host/wave_services.h"

namespace fz1 {

platform::FarPtr BeginTransfer(platform::FarPtr request, std::uint8_t slot) {
  host::CallWaveService(request, host::kPrepareTransfer);
  host::SetSlot(request, 0);
  host::CallWaveService(request, host::kGetTransferBuffer);
  // Read before the calls below, because GetWaveDesc leaves its own result in pointerC.
  platform::FarPtr buffer(platform::ReadU16(host::PointerC(request), host::transfer_ref::kSelector), 0);
  host::SetSlot(request, slot);
  host::CallWaveService(request, host::kGetWaveDesc);
  return buffer;
}

void MoveWaveData(platform::FarPtr request, host::WaveService service, std::uint8_t slot,
                  std::int32_t position, std::uint16_t byteCount) {
  host::SetSlot(request, slot);
  platform::WriteU8(request, host::samp::kByte15, 0);
  platform::WriteU32(request, host::samp::kPosition, static_cast<std::uint32_t>(position));
  platform::WriteU16(request, host::samp::kByteCount, byteCount);
  platform::WriteU16(request, host::samp::kOffsetA, 0);
  host::CallWaveService(request, service);
}

platform::Real48 PercentDone() {
  using platform::Real48;
  // Needs a non-zero totalSamples. With 250 of 1000 frames remaining the ratio is 0.25 and the
  // result 75.
  Real48 ratio = Real48::FromInt(remainingSamples) / Real48::FromInt(totalSamples);
  return (Real48::FromInt(1) - ratio) * Real48::FromInt(100);
}

}  // namespace fz1
