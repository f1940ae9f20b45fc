// Closes what a transfer has open when it is left by an exception (a far pointer of the
// host's that names no memory): the exchange under way, the progress display, the MIDI
// ports. A transfer that ends normally closes them itself and calls Done().
#pragma once

namespace fz1 {

class TransferGuard {
 public:
  TransferGuard() = default;
  ~TransferGuard();
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;

  void ProgressOpened() { progressOpen_ = true; }
  void Done() { done_ = true; }

 private:
  bool progressOpen_ = false;
  bool done_ = false;
};

}  // namespace fz1
