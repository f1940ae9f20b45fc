/*
 * Keeps the driver's one state object, resets what a transfer changes in it, fills its two error
 * texts and ends a command with a result. The text calls write into buffers that start-up
 * allocates, so start-up must have run first; a failed result hands the host the addresses of
 * those same buffers, not copies.
 */
#include "driver/state.h"

#include <string>

#include "platform/resources.h"

namespace driver {

DriverState& State() {
  static DriverState* state = new DriverState;  // lives as long as the library
  return *state;
}

void DriverState::ForgetTransfers() {
  open = false;
  hostWindow = 0;
  midiOutDevice = 0;
  midiInDevice = 0;
  midiOutChannel = 0;
  slots = {};
  currentSlot = 0;
  platform::FillBytes(summaryText, 0, kTextSize, 0);
  platform::FillBytes(detailText, 0, kTextSize, 0);
}

void SetSummaryText(std::uint16_t stringId) {
  platform::LoadString(State().module, stringId, State().summaryText, kTextSize);
}

void SetDetailText(std::uint16_t stringId) {
  platform::LoadString(State().module, stringId, State().detailText, kTextSize);
}

void SetDetailText(std::string_view text) {
  platform::WriteCString(State().detailText, 0, text, kTextSize);
}

void AppendDetailText(std::uint16_t stringId) {
  char scratch[kTextSize];
  platform::LoadString(State().module, stringId, scratch, kTextSize);
  // The old text is copied out first, since the joined text is written over the same buffer from
  // its start.
  std::string text = platform::ReadCString(State().detailText, 0, kTextSize - 1);
  SetDetailText(text + scratch);
}

}  // namespace driver

#include "host/records.h"

namespace driver {

void ReturnResult(FarPtr request, std::uint16_t result) {
  host::SetResult(request, result);
  if (result == host::kResultFailed) {
    host::SetPointerB(request, State().summaryText);
    host::SetPointerA(request, State().detailText);
  }
}

}  // namespace driver
