// The virtual FZ-1 at the far end of the loopback cable: bytes from the driver go to a
// VirtualFz1, and what it answers goes back on the wire with its delays.
//
//   auto fz1 = std::make_shared<emulator::VirtualFz1Peer>(options);
//   platform::MidiDeviceIds ids = platform::RegisterLoopbackDevice(fz1, baud, "virtual FZ-1");
//
// On the real clock the loopback's delivery thread calls OnBytesFromDriver while a test or
// the host may look at the instrument, so the instrument sits behind a mutex; the wire is
// fed after the mutex is released.
#pragma once

#include <mutex>
#include <span>

#include "emulator/virtual_fz1.h"
#include "platform/backends/loopback.h"

namespace emulator {

class VirtualFz1Peer : public platform::LoopbackPeer {
 public:
  explicit VirtualFz1Peer(Options options = {}) : fz1_(std::move(options)) {}

  void OnBytesFromDriver(std::span<const std::uint8_t> bytes,
                         platform::LoopbackLink& link) override;

  // Runs f(VirtualFz1&) under the instrument's lock and returns what f returns.
  template <typename F>
  decltype(auto) WithInstrument(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(fz1_);
  }

 private:
  std::mutex mutex_;
  VirtualFz1 fz1_;
};

}  // namespace emulator
