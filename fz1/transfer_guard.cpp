/*
 * Closes nothing after Done(); otherwise ends the exchange, cancels a progress display not yet
 * cancelled, then closes ports.
 */
#include "fz1/transfer_guard.h"

#include "midi/exchange.h"
#include "ui/progress.h"

namespace fz1 {

TransferGuard::~TransferGuard() {
  if (done_) return;
  midi::ReleaseExchange();
  if (progressOpen_ && !ui::cancelFlag) ui::CancelProgress(ui::progressDialog);
  midi::CloseMidiPorts();
}

}  // namespace fz1
