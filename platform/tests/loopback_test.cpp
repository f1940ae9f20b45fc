/*
 * Sends MIDI messages over a loopback device to a scripted peer and checks what arrives and when.
 * A sent SysEx reaches the peer byte by byte, its end may trigger an answer, and the answer fills
 * a queued input buffer that the test waits for. All tests but the last run on a simulated clock
 * that waiting moves forward, so their times are compared exactly. With pacing, a byte is ten bits
 * at 31,250 baud, or 320 microseconds, the unit behind the expected times.
 */
#include "platform/backends/loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/mmsystem.h"
#include "platform/tests/midi_test_support.h"

namespace platform {
namespace {

using testing::Bytes;
using testing::CallbackLog;
using testing::CallbackRecord;
using testing::MidiBuffer;

// A SysEx of the given total length, the F0 and F7 included. The fill must stay below 0x80, or it
// would be a status byte and not data.
Bytes Message(std::size_t length, std::uint8_t fill = 0x11) {
  Bytes m(length, fill);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

// Answers each SysEx end (F7) from the driver with `reply`, `delayMs` later; `onByte` lets a
// test act at a given byte. Records every byte with its arrival time.
class TestPeer : public LoopbackPeer {
 public:
  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      std::size_t count;
      {
        // The lock covers only the records and is released before the hook and the send, so either
        // may lead back into this peer without a deadlock.
        std::lock_guard lock(mutex_);
        received_.push_back(b);
        times_.push_back(NowMicroseconds());
        // Read under the same lock as the append, so the hook gets this byte's own position,
        // counted from 1.
        count = received_.size();
      }
      if (onByte) onByte(count, link);
      if (b == 0xF7 && !reply.empty()) link.SendToDriver(reply, delayMs);
    }
  }
  Bytes Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<std::uint64_t> Times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

  // These three are not guarded by the mutex, so a test sets them before it sends anything. An
  // empty reply makes the peer silent.
  Bytes reply;
  std::uint32_t delayMs = 0;
  std::function<void(std::size_t, LoopbackLink&)> onByte;

 private:
  std::mutex mutex_;
  Bytes received_;
  std::vector<std::uint64_t> times_;
};

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSimulatedClock(0);
    CallbackLog::Clear();
    RemoveAllMidiDevices();
    peer = std::make_shared<TestPeer>();
  }
  void TearDown() override {
    if (in) {
      // An open handle is reset first, since a close is refused while buffers are still queued.
      midiInReset(in);
      midiInClose(in);
    }
    if (out) {
      midiOutReset(out);
      midiOutClose(out);
    }
    RemoveAllMidiDevices();
    CallbackLog::Clear();
    UseRealClock();
  }

  // A baud of 0 stands for an unpaced cable. Without input the handle stays 0, and TearDown then
  // leaves it alone.
  void Open(std::uint32_t baud, bool withInput = true) {
    const MidiDeviceIds ids = RegisterLoopbackDevice(peer, baud, "cable");
    ASSERT_EQ(midiOutOpen(&out, ids.output, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    if (withInput) {
      ASSERT_EQ(midiInOpen(&in, ids.input, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
                MMSYSERR_NOERROR);
    }
  }

  // The caller has to keep the returned buffer for as long as it is queued, because the driver
  // writes the reply into it. A second call adds a buffer behind the first and starts an input
  // that is already running.
  std::unique_ptr<MidiBuffer> QueueReply(std::uint32_t size) {
    auto b = std::make_unique<MidiBuffer>(size);
    EXPECT_EQ(midiInPrepareHeader(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInAddBuffer(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    return b;
  }

  // The header stays with the driver until the message is done. That is why tests hold on to the
  // result even where they never look at it.
  std::unique_ptr<MidiBuffer> Send(const Bytes& message) {
    auto m = std::make_unique<MidiBuffer>(static_cast<std::uint32_t>(message.size()), message);
    EXPECT_EQ(midiOutPrepareHeader(out, m->header(), midihdr::kSize), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(out, m->header(), midihdr::kSize), MMSYSERR_NOERROR);
    return m;
  }

  // The wait loop of an exchange: until the buffer is handed back or the deadline passes.
  static bool WaitFor(const MidiBuffer& b, std::uint32_t deadline) {
    // The flag is tested before the deadline, so a buffer handed back at the last moment still
    // counts. The sleep may end at any event, hence the loop; on the simulated clock it is also
    // what lets time pass and the peer run.
    while (b.flags() & MHDR_INQUEUE) {
      if (TickPassed(GetTickCount(), deadline)) return false;
      SleepUntilEvent(deadline);
    }
    return true;
  }

  std::shared_ptr<TestPeer> peer;
  HMIDIIN in = 0;
  HMIDIOUT out = 0;
};

TEST_F(Loopback, APacedExchangeTakesExactlyTheWireTimeOfItsBytes) {
  peer->reply = Message(136, 0x22);
  peer->delayMs = 3;
  Open(kMidiBaud);
  auto reply = QueueReply(136);
  auto request = Send(Message(7));
  EXPECT_EQ(request->flags(), MHDR_PREPARED | MHDR_INQUEUE) << "a paced wire takes its time";
  ASSERT_TRUE(WaitFor(*reply, 5000));

  EXPECT_EQ(reply->Recorded(), peer->reply);
  EXPECT_EQ(peer->Received(), Message(7));
  const std::vector<std::uint64_t> times = peer->Times();
  // A byte arrives once all of it has been sent: the first at 320 microseconds, the seventh at
  // 2240.
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], (i + 1) * 320) << i;

  const auto done = CallbackLog::Of(MOM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].atMicroseconds, 7u * 320) << "MOM_DONE when the last byte has gone";
  EXPECT_EQ(request->flags(), MHDR_PREPARED | MHDR_DONE);
  const auto replies = CallbackLog::Of(MIM_LONGDATA);
  ASSERT_EQ(replies.size(), 1u);
  // 2240 for the request, 3000 for the peer's delay and 43,520 for the 136 bytes of the reply make
  // 48,760 microseconds.
  EXPECT_EQ(replies[0].atMicroseconds, 7u * 320 + 3000 + 136u * 320);
  EXPECT_EQ(NowMicroseconds(), replies[0].atMicroseconds) << "the wait ended at the reply";
}

TEST_F(Loopback, AnUnpacedCableDeliversAtTheNextWaitWithoutTimePassing) {
  peer->reply = Message(15);
  Open(0);
  auto reply = QueueReply(15);
  auto request = Send(Message(11));
  EXPECT_EQ(request->flags(), MHDR_PREPARED | MHDR_DONE) << "done before midiOutLongMsg returned";
  EXPECT_TRUE(peer->Received().empty()) << "on the simulated clock the peer runs inside a wait";
  ASSERT_TRUE(WaitFor(*reply, 5000));
  EXPECT_EQ(peer->Received(), Message(11));
  EXPECT_EQ(reply->Recorded(), Message(15));
  EXPECT_EQ(NowMicroseconds(), 0u);
}

TEST_F(Loopback, EachDirectionIsAWireOfItsOwnAndBytesQueueBehindThoseOnIt) {
  // At the driver's first byte the peer puts two messages on its wire at once, the second
  // ready 1 ms later; meanwhile the driver's 100-byte message keeps going the other way.
  peer->onByte = [](std::size_t count, LoopbackLink& link) {
    if (count != 1) return;
    link.SendToDriver(Message(10), 0);
    link.SendToDriver(Message(5), 1);
  };
  Open(kMidiBaud);
  auto first = QueueReply(10);
  auto second = QueueReply(5);
  auto request = Send(Message(100));
  ASSERT_TRUE(WaitFor(*second, 5000));
  // The second reply is complete at 5120 microseconds but the request only at 32,000, so the
  // remaining events must run before MOM_DONE can be checked.
  EXPECT_TRUE(RunScheduledEventsUntilIdle());

  const auto replies = CallbackLog::Of(MIM_LONGDATA);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].atMicroseconds, 320u + 10 * 320);
  // Ready at 1320 microseconds, the second message finds the wire busy until 3520; its five bytes
  // then take 1600 more, which gives 5120.
  EXPECT_EQ(replies[1].atMicroseconds, 320u + 15 * 320) << "the second waits for the first";
  const auto done = CallbackLog::Of(MOM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].atMicroseconds, 100u * 320) << "full duplex: the reply did not slow it";
}

TEST_F(Loopback, ResetCutsOffAMessageStillOnTheWire) {
  Open(kMidiBaud);
  auto request = Send(Message(100));
  // 3300 microseconds: ten bytes have arrived by 3200, and the eleventh, due at 3520, is under
  // way.
  AdvanceSimulatedClock(10 * 320 + 100);
  EXPECT_EQ(peer->Received().size(), 10u);
  EXPECT_EQ(midiOutUnprepareHeader(out, request->header(), midihdr::kSize), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(request->flags(), MHDR_PREPARED | MHDR_DONE);
  EXPECT_EQ(midiOutUnprepareHeader(out, request->header(), midihdr::kSize), MMSYSERR_NOERROR);
  EXPECT_TRUE(RunScheduledEventsUntilIdle());
  EXPECT_EQ(peer->Received().size(), 10u) << "nothing more of the cut message arrives";
  // The one MOM_DONE belongs to the reset; the cut message does not report a second time when the
  // events run out.
  EXPECT_EQ(CallbackLog::Of(MOM_DONE).size(), 1u);

  const std::uint64_t now = NowMicroseconds();
  auto next = Send(Message(7, 0x33));
  EXPECT_TRUE(RunScheduledEventsUntilIdle());
  EXPECT_EQ(peer->Received().size(), 17u);
  // The 90 bytes that were cut no longer occupy the wire, so seven bytes take just 2240
  // microseconds from now.
  EXPECT_EQ(peer->Times().back(), now + 7 * 320) << "the next message starts at once";
}

TEST_F(Loopback, BytesThatArriveWhileTheInputIsClosedAreLost) {
  peer->reply = Message(7);
  Open(kMidiBaud, /*withInput=*/false);
  auto request = Send(Message(7));
  // Runs the request and the whole answer to their end while no input is open. The buffer queued
  // afterwards must therefore stay empty.
  EXPECT_TRUE(RunScheduledEventsUntilIdle());
  ASSERT_EQ(midiInOpen(&in, FindMidiDevice("cable")->input,
                       &CallbackLog::Record, 0, CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  auto reply = QueueReply(7);
  EXPECT_FALSE(WaitFor(*reply, 5000));
  EXPECT_EQ(reply->recorded(), 0u);
}

TEST_F(Loopback, ASilentPeerTimesOutExactlyAtTheDeadline) {
  Open(kMidiBaud);
  auto reply = QueueReply(7);
  auto request = Send(Message(7));
  const std::uint32_t deadline = GetTickCount() + 5000;
  EXPECT_FALSE(WaitFor(*reply, deadline));
  // A deadline counts as passed only when the tick count is beyond it, so the wait ends one tick
  // later.
  EXPECT_EQ(GetTickCount(), deadline + 1);
}

TEST_F(Loopback, OnTheRealClockAPacedExchangeTakesItsWireTimeAndCallsBackFromAnotherThread) {
  // Switched before the device is opened, so that nothing of this exchange is timed by the
  // simulated clock.
  UseRealClock();
  peer->reply = Message(136);
  Open(kMidiBaud);
  // Atomic because the hook writes it on the calling-back thread while the test reads it on its
  // own.
  std::atomic<bool> calledElsewhere{false};
  const auto self = std::this_thread::get_id();
  CallbackLog::SetHook([&](const CallbackRecord& r) {
    if (r.message == MIM_LONGDATA) calledElsewhere = std::this_thread::get_id() != self;
  });
  auto reply = QueueReply(136);
  const std::uint64_t start = NowMicroseconds();
  auto request = Send(Message(7));
  ASSERT_TRUE(WaitFor(*reply, GetTickCount() + 20'000));
  const std::uint64_t elapsed = NowMicroseconds() - start;
  // Only a lower bound, 143 bytes or 45,760 microseconds, since a busy machine may deliver late
  // but the wire can never be faster. The start is taken before the send, so no wire time is
  // missed.
  EXPECT_GE(elapsed, (7u + 136u) * 320);
  EXPECT_EQ(reply->Recorded(), peer->reply);
  EXPECT_TRUE(calledElsewhere);
}

}  // namespace
}  // namespace platform
