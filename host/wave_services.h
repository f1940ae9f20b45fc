// The driver's side of the host's wave services: calls of the host's entry CALLWAVEMME with
// a request block, either the host's own block of the current command or a 24-byte block
// of the driver's own in which only the fields of the service are set.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace host {

// Calls the host with `request` after setting word 16 to the service.
void CallWaveService(FarPtr request, WaveService service);

// A SampRequest of the driver's own, from the driver's local heap, released at scope end.
// Its other fields are not set.
class OwnRequest {
 public:
  OwnRequest();
  ~OwnRequest();
  OwnRequest(const OwnRequest&) = delete;
  OwnRequest& operator=(const OwnRequest&) = delete;
  FarPtr block() const { return block_; }

 private:
  FarPtr block_;
};

struct SideTables {
  FarPtr sizeTable;
  FarPtr recordTable;
};

// Service 1 for the slot: the address of its WaveDesc (writable).
FarPtr GetWaveDesc(std::uint8_t slot);
// Service 8: the two side tables.
SideTables GetSideTables();
// Service 261: the slot's wave description and side records have been rewritten.
void NotifySlotChanged(std::uint8_t slot);
// Service 262 with a zeroed 68-byte SideRecordRequest carrying the size in the type's word.
// True when the host granted the record (word 16 reads 0 after the call).
bool AllocSideRecord(std::uint8_t slot, std::uint16_t type, std::uint16_t size);

}  // namespace host
