#include "emulator/loopback_peer.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace emulator {

void VirtualFz1Peer::OnBytesFromDriver(std::span<const std::uint8_t> bytes,
                                       platform::LoopbackLink& link) {
  std::vector<Outgoing> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    out = fz1_.Receive(bytes);
  }
  // Each message's delay counts from the one before it; the wire counts from now.
  std::uint64_t at = 0;
  for (Outgoing& o : out) {
    at = std::min<std::uint64_t>(at + o.delayMs, std::numeric_limits<std::uint32_t>::max());
    link.SendToDriver(std::move(o.bytes), static_cast<std::uint32_t>(at));
  }
}

}  // namespace emulator
