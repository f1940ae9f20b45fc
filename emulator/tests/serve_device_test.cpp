// The virtual FZ-1 served on a MIDI device of the platform (as on its own sequencer ports):
// messages go whole, after their wire time on a paced cable, and a client that falls silent
// is forgotten.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "emulator/serve.h"
#include "emulator/tests/driver_side.h"
#include "emulator/virtual_fz1.h"

namespace emulator {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// Plays the driver: Feed() delivers bytes as the stack would; what the instrument writes is
// kept with the time it was written.
class FakePorts : public platform::MidiDevice {
 public:
  std::string Describe() const override { return "fake ports"; }
  bool HasInput() const override { return true; }
  bool HasOutput() const override { return true; }
  platform::MMRESULT OpenOutput() override { return platform::MMSYSERR_NOERROR; }
  void CloseOutput() override {}
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    std::lock_guard lock(mutex_);
    written_.push_back({std::chrono::steady_clock::now(), std::move(bytes)});
    if (sent) sent();
  }
  void ResetOutput() override {}
  platform::MMRESULT OpenInput(platform::MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    return platform::MMSYSERR_NOERROR;
  }
  void CloseInput() override {}

  void Feed(const Bytes& bytes) {
    platform::MidiBytesSink sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    sink(bytes);
  }
  struct Written {
    std::chrono::steady_clock::time_point at;
    Bytes bytes;
  };
  // Waits up to 2 s for the n-th message written.
  std::optional<Written> Nth(std::size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (written_.size() > n) return written_[n];
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  platform::MidiBytesSink sink_;
  std::vector<Written> written_;
};

// Serves on the fake ports in a thread of its own while alive.
class Serving {
 public:
  Serving(FakePorts& ports, ServeOptions options) : fz1_(Options{}) {
    std::atomic<bool> ready{false};
    thread_ = std::thread([&, options] {
      EXPECT_EQ(ServeOnMidiDevice(ports, fz1_, options, stop_, [&ready] { ready = true; }), 0);
    });
    while (!ready) std::this_thread::sleep_for(1ms);
  }
  ~Serving() {
    stop_ = true;
    thread_.join();
  }

 private:
  VirtualFz1 fz1_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ServeOnMidiDevice, RepliesGoWholeAndAPacedOneAfterItsWireTime) {
  FakePorts ports;
  ServeOptions options;
  options.baud = 31'250;
  Serving serving(ports, options);
  const auto sentAt = std::chrono::steady_clock::now();
  ports.Feed(testing::RemoteSave(2));
  const auto ack = ports.Nth(0);
  const auto length = ports.Nth(1);
  ASSERT_TRUE(ack && length);
  EXPECT_EQ(ack->bytes, testing::Ack()) << "the acknowledge, whole";
  EXPECT_EQ(length->bytes.size(), 15u) << "then the voice's length, whole";
  // 7 bytes at 320 us, then 15 more: the second message goes when its last byte would arrive.
  EXPECT_GE(ack->at - sentAt, 7 * 320us);
  EXPECT_GE(length->at - sentAt, 22 * 320us);
}

TEST(ServeOnMidiDevice, AClientThatFallsSilentIsForgotten) {
  FakePorts ports;
  std::ostringstream trace;
  ServeOptions options;
  options.forgetAfterMs = 200;
  options.trace = &trace;
  {
    Serving serving(ports, options);
    Bytes half = testing::RemoteSave(2);
    half.resize(7);
    ports.Feed(half);
    std::this_thread::sleep_for(600ms);
  }
  EXPECT_NE(trace.str().find("-- the client fell silent: dropped 7 bytes half-sent"), std::string::npos)
      << trace.str();
}

}  // namespace
}  // namespace emulator
