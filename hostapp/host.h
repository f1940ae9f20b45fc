// The host program's four wave slots and the services of its entry CALLWAVEMME.
//
// Every record the driver reaches lives in selector memory, laid out as host/records.h
// says: one WaveDesc per slot, the transfer buffer and the record naming it, the two side
// tables, and the side records (name, sampler, loops) that AllocSideRecord makes. Each is
// a segment of its own, bounds-checked to its exact size, and none is a global block, so
// the driver's count of live global blocks stays the driver's own. The sample bytes live
// in a vector per slot: the driver sees them only through the transfer buffer.
//
// The WaveDesc in selector memory is the wave's format and length (the driver rewrites
// it); the records named by the side tables are its name, sampler information and loops.
// The host reads them back from there whenever it needs them, so what the driver wrote is
// what a saved file holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "host/records.h"
#include "hostapp/host_window.h"
#include "platform/memory.h"
#include "wave/wave.h"

namespace hostapp {

using platform::FarPtr;

inline constexpr int kSlots = 4;
// The transfer buffer; the driver uses its first 2048 bytes.
inline constexpr std::uint16_t kTransferBufferBytes = 4096;
// Names longer than this are cut when a wave is put into a slot.
inline constexpr std::size_t kMaxNameLength = 255;

// What the host leaves in word 16 of a request.
enum ServiceResult : std::uint16_t {
  kServiceDone = 0,
  kServiceBadSlot = 1,        // byte 14 outside 0..3
  kServiceBadPointer = 2,     // a far pointer in the request named no valid memory
  kServiceRefused = 3,        // a side record that the host would not or could not make
  kServiceUnknown = 4,        // no such service
  kServiceBadRange = 5,       // byteCount beyond the transfer buffer, or position out of range
};

// One call of CALLWAVEMME as the host received it (before it wrote its result), and the
// result it left. A request block that could not be read at all has service kUnreadable.
struct ServiceCall {
  static constexpr std::uint16_t kUnreadable = 0xFFFF;
  std::uint16_t service = kUnreadable;
  std::uint8_t slot = 0;
  std::uint32_t position = 0;      // words 10 and 12
  std::uint16_t byteCount = 0;     // word 8
  std::uint16_t word12 = 0;        // AllocSideRecord: the record type
  std::uint16_t requestedSize = 0; // AllocSideRecord: the size word of that type
  std::vector<std::uint8_t> sideRecordRequest;  // AllocSideRecord: the request record's bytes
  std::uint16_t result = 0;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Empties every slot (mono 16-bit PCM at 36000 Hz, no bytes, no side records), zeroes
  // the transfer buffer, clears the call log and the refusal hooks, and resets the host
  // window's status line, help requests and hooks.
  void Reset();

  // The host's window; its handle is what the host gives the driver at open.
  HostWindow& Window() { return window_; }

  // Puts a wave into a slot: its WaveDesc, bytes and side records. A wave without a name,
  // sampler information or loops gets no such record. Throws std::invalid_argument for a
  // slot outside 0..3 or a format the driver cannot take (not 1 or 2 channels of 8 or 16
  // bits), or a wave above kMaxWaveBytes.
  void SetSlot(int slot, const Wave& wave);
  // The slot's wave as its records now stand: the bytes up to dataLength (those that were
  // written; blocks written past dataLength are not part of the wave).
  Wave GetSlot(int slot) const;

  // The records themselves, for tests that look at them byte by byte.
  FarPtr WaveDesc(int slot) const;
  FarPtr TransferBufferRef() const;
  FarPtr TransferBuffer() const;
  FarPtr SizeTable() const;
  FarPtr RecordTable() const;
  // All bytes stored for the slot, also those past dataLength.
  const std::vector<std::uint8_t>& StoredData(int slot) const;

  // The calls received since the last Reset or ClearCalls, in order.
  const std::vector<ServiceCall>& Calls() const { return calls_; }
  std::vector<std::uint16_t> Services() const;
  void ClearCalls() { calls_.clear(); }

  // Test hook: AllocSideRecord of this record type is refused (nonzero result) while set.
  void RefuseSideRecords(std::uint16_t type, bool refuse);

  // The body of CALLWAVEMME: answers one request and writes its result into word 16. A
  // bad far pointer in the request never escapes: the result is kServiceBadPointer.
  void Serve(FarPtr request);

 private:
  class Segment;
  struct Slot {
    std::unique_ptr<Segment> waveDesc;
    std::unique_ptr<Segment> name;
    std::unique_ptr<Segment> sampler;
    std::unique_ptr<Segment> loops;
    std::vector<std::uint8_t> data;
  };

  std::uint16_t Dispatch(FarPtr request, std::uint16_t service, ServiceCall& call);
  std::uint16_t MoveWaveData(FarPtr request, int slot, bool toBuffer);
  std::uint16_t AllocSideRecord(FarPtr request, int slot, ServiceCall& call);
  void TakeUpSlot(int slot);
  std::unique_ptr<Segment>& Record(int slot, std::uint16_t type);
  void SetRecord(int slot, std::uint16_t type, std::unique_ptr<Segment> record,
                 std::int16_t size);
  void ClearRecords(int slot);
  std::uint32_t StoredLimit(int slot) const;

  std::array<Slot, kSlots> slots_;
  std::unique_ptr<Segment> transferBuffer_;
  std::unique_ptr<Segment> transferBufferRef_;
  std::unique_ptr<Segment> sizeTable_;
  std::unique_ptr<Segment> recordTable_;
  std::vector<ServiceCall> calls_;
  std::set<std::uint16_t> refusedTypes_;
  HostWindow window_;
};

// The host of this process: the one CALLWAVEMME answers from.
Host& TheHost();

}  // namespace hostapp
