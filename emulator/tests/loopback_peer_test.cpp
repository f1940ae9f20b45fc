// The loopback adapter: replies go to the wire with delays counted from now, in order.
#include "emulator/loopback_peer.h"

#include <gtest/gtest.h>

#include "emulator/tests/driver_side.h"

namespace emulator {
namespace {

struct RecordingLink : platform::LoopbackLink {
  struct Sent {
    std::vector<std::uint8_t> bytes;
    std::uint32_t delayMs;
  };
  void SendToDriver(std::vector<std::uint8_t> bytes, std::uint32_t delayMs) override {
    sent.push_back({std::move(bytes), delayMs});
  }
  std::vector<Sent> sent;
};

TEST(VirtualFz1Peer, RepliesGoOnTheWireWithDelaysFromNow) {
  Options o;
  o.replyDelayMs = 7;
  o.faults = {*ParseFault("delay@2:100")};
  VirtualFz1Peer peer(o);
  RecordingLink link;
  // The request arrives in two pieces, as a paced wire delivers it.
  const auto request = testing::RemoteSave(0);
  peer.OnBytesFromDriver(std::span(request).first(4), link);
  EXPECT_TRUE(link.sent.empty());
  peer.OnBytesFromDriver(std::span(request).subspan(4), link);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[0].bytes, testing::Ack());
  EXPECT_EQ(link.sent[0].delayMs, 7u);
  EXPECT_EQ(link.sent[1].bytes.size(), 15u);
  EXPECT_EQ(link.sent[1].delayMs, 7u + 107u);
  EXPECT_EQ(peer.WithInstrument([](VirtualFz1& fz1) { return fz1.mode(); }), Mode::kSaving);
}

}  // namespace
}  // namespace emulator
