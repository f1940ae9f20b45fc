#include "driver/entry.h"

#include <exception>
#include <new>

#include "driver/state.h"
#include "fz1/transfers.h"
#include "host/records.h"
#include "resources/strings.h"

namespace driver {

using platform::FarPtr;

void Open(FarPtr request) {
  DriverState& s = State();
  s.hostWindow = platform::ReadU16(request, host::samp::kHostWindow);
  host::SetResult(request, host::kResultDone);
  // The two text buffers were made at start-up and live as long as the library, so a
  // second open, or a host that reads them after close, never meets a released buffer.
  s.open = true;
}

void Close(FarPtr request) {
  host::SetResult(request, host::kResultDone);
  State().open = false;
}

void SetMidi(FarPtr request) {
  DriverState& s = State();
  (void)platform::ReadU8(request, host::samp::kMidiInChannel);  // carried by no message
  s.midiInDevice = platform::ReadU16(request, host::samp::kMidiInDevice);
  // Channels 1 to 16 become 0 to 15; any other value would put a wrong byte, or a status
  // byte, into the SysEx header, so it is ignored and the channel set before stays.
  std::uint8_t channel = platform::ReadU8(request, host::samp::kMidiOutChannel);
  if (channel >= 1 && channel <= 16) s.midiOutChannel = static_cast<std::uint8_t>(channel - 1);
  s.midiOutDevice = platform::ReadU16(request, host::samp::kMidiOutDevice);
}

void Nothing(FarPtr) {}

void QueryCapabilities(FarPtr request) {
  host::SetResult(request, host::kResultDone);
  FarPtr info = State().DriverInfo();
  platform::WriteU16(request, host::samp::kSegmentA, info.selector);
  platform::WriteU16(request, host::samp::kOffsetA, info.offset);
}

namespace {

// A transfer needs an open driver and a slot that the per-slot state holds.
bool RefusedTransfer(FarPtr request) {
  std::uint16_t reason = 0;
  if (!State().open) {
    reason = resources::kNotOpen;
  } else if (host::Slot(request) >= kSlots) {
    reason = resources::kBadSlot;
  }
  if (reason == 0) return false;
  SetSummaryText(resources::kRequestRefused);
  SetDetailText(reason);
  ReturnResult(request, host::kResultFailed);
  return true;
}

void Dispatch(FarPtr request) {
  switch (host::Command(request)) {
    case kOpen: return Open(request);
    case kClose: return Close(request);
    case kSetMidi: return SetMidi(request);
    case kReceive:
      if (!RefusedTransfer(request)) fz1::ReceiveSample(request);
      return;
    case kSend:
      if (!RefusedTransfer(request)) fz1::SendSample(request);
      return;
    case kNothing: return Nothing(request);
    case kQueryCapabilities: return QueryCapabilities(request);
    default: host::SetResult(request, host::kResultNoHandler);
  }
}

}  // namespace
}  // namespace driver

extern "C" void CALLSAMPDLL(std::uint32_t request) {
  driver::LibraryStartup();
  platform::FarPtr req = platform::FarPtr::FromSegPtr(request);
  // Nothing may leave the entry as an exception: the request ends as a failure instead, if
  // its own block can still take the result (a transfer's guard has closed what was open).
  std::uint16_t detail = 0;
  try {
    driver::Dispatch(req);
  } catch (const platform::BadPointer&) {
    detail = resources::kBadPointer;  // a far pointer of the host's named no valid memory
  } catch (const std::bad_alloc&) {
    detail = resources::kNoMemory;
  } catch (const std::exception&) {
    detail = resources::kInternalError;
  }
  if (detail == 0) return;
  driver::SetSummaryText(resources::kRequestRefused);
  driver::SetDetailText(detail);
  if (platform::IsValidRange(req, 0, host::samp::kSize)) driver::ReturnResult(req, host::kResultFailed);
}
