/*
 * Turns calls of the host's single entry into typed functions. Each service function takes a
 * request block from the driver's local heap, sets the fields its service needs and calls the
 * host. Any answer comes back in the same block and is read before the destructor frees it.
 */
#include "host/wave_services.h"

#include <new>

#include "driver/state.h"

namespace host {

namespace {
FarPtr LocalBlock(std::uint16_t flags, std::uint16_t size) {
  platform::DataSegment& ds = *driver::State().dataSegment;
  std::uint16_t offset = ds.LocalAlloc(flags, size);
  if (offset == 0) throw std::bad_alloc();  // the driver's local heap is full
  return ds.At(offset);
}
void FreeLocalBlock(FarPtr p) { driver::State().dataSegment->LocalFree(p.offset); }
}  // namespace

// Word 16 spans the command byte 17, so a block holding a command loses it here.
void CallWaveService(FarPtr request, WaveService service) {
  SetService(request, service);
  CALLWAVEMME(request.SegPtr());
}

OwnRequest::OwnRequest() : block_(LocalBlock(platform::LMEM_FIXED, samp::kSize)) {}
OwnRequest::~OwnRequest() { FreeLocalBlock(block_); }

FarPtr GetWaveDesc(std::uint8_t slot) {
  OwnRequest req;
  SetSlot(req.block(), slot);
  CallWaveService(req.block(), kGetWaveDesc);
  return PointerC(req.block());
}

SideTables GetSideTables() {
  OwnRequest req;
  CallWaveService(req.block(), kGetSideTables);
  return {PointerA(req.block()), PointerB(req.block())};
}

void NotifySlotChanged(std::uint8_t slot) {
  OwnRequest req;
  SetSlot(req.block(), slot);
  CallWaveService(req.block(), kNotifySlotChanged);
}

bool AllocSideRecord(std::uint8_t slot, std::uint16_t type, std::uint16_t size) {
  FarPtr record = LocalBlock(platform::LMEM_ZEROINIT, side_request::kSize);
  // Declared before the request, so the record is freed even if allocating the request throws.
  struct Release {
    FarPtr p;
    ~Release() { FreeLocalBlock(p); }
  } release{record};
  if (std::uint32_t at = side_request::SizeWordOffset(type); at != 0) platform::WriteU16(record, at, size);

  OwnRequest req;
  SetSlot(req.block(), slot);
  platform::WriteU16(req.block(), samp::kSideRecordType, type);
  SetPointerA(req.block(), record);
  CallWaveService(req.block(), kAllocSideRecord);
  // The result replaces the service number; an untouched word would still read 262 and count as a
  // refusal.
  return Service(req.block()) == 0;
}

}  // namespace host
