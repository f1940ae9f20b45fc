#include "driver/state.h"
#include "fz1/transfers.h"
#include "host/records.h"

namespace fz1 {

// Not built yet: the receive transfer. Until it is, the command has no handler.
void ReceiveSample(platform::FarPtr request) { host::SetResult(request, host::kResultNoHandler); }

}  // namespace fz1
