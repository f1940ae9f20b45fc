/*
 * Drives the midiIn and midiOut functions against a device worked by hand and checks return codes,
 * header flags, recorded bytes and callbacks. For input, a test queues buffers, feeds bytes at the
 * device end and reads the outcome from the headers and the callback log; for output, it sends a
 * header and looks at what the device was given. A header goes from prepared to queued to done to
 * unprepared, and calls that break this order must be refused. The clock, the device table and the
 * log outlive a test, so the fixture resets them on both sides of it.
 */
#include "platform/mmsystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/tests/midi_test_support.h"

namespace platform {
namespace {

using testing::Bytes;
using testing::CallbackLog;
using testing::CallbackRecord;
using testing::ManualDevice;
using testing::MidiBuffer;

// Given when a handle is opened; the callbacks must bring it back unchanged.
constexpr std::uint32_t kInstance = 77;
// Put in the header's user field, which the MIDI functions must leave alone; it is read back after
// each input case.
constexpr std::uint32_t kUserValue = 0xCAFEBABE;

// One manual device, opened on both sides with the recording callback, on the simulated clock.
class MidiFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSimulatedClock(0);
    // Cleared before the opens below, not after, so that their MIM_OPEN and MOM_OPEN records stay
    // in the log for the test that looks for them. Clear also drops a hook left behind.
    CallbackLog::Clear();
    RemoveAllMidiDevices();
    device = std::make_shared<ManualDevice>();
    ids = RegisterMidiDevice("manual", device);
    ASSERT_EQ(midiInOpen(&in, ids.input, &CallbackLog::Record, kInstance, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, ids.output, &CallbackLog::Record, kInstance, CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // Closing is refused with MIDIERR_STILLPLAYING while buffers are queued, so both sides are
    // reset first.
    midiInReset(in);
    midiOutReset(out);
    midiInClose(in);
    midiOutClose(out);
    RemoveAllMidiDevices();
    CallbackLog::Clear();
    UseRealClock();
  }

  // Prepares, queues and tags a buffer for input.
  std::unique_ptr<MidiBuffer> QueueInput(std::uint32_t size) {
    // The returned object owns the header and data blocks and frees them when it is destroyed.
    auto b = std::make_unique<MidiBuffer>(size);
    WriteU32(b->header(), midihdr::kUser, kUserValue);
    // EXPECT and not ASSERT, because a fatal googletest assertion can only be used in a function
    // that returns void.
    EXPECT_EQ(midiInPrepareHeader(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInAddBuffer(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
    return b;
  }

  std::shared_ptr<ManualDevice> device;
  MidiDeviceIds ids;
  HMIDIIN in = 0;
  HMIDIOUT out = 0;
};

// ---- The SysEx input rules, at their edges ----------------------------------------------

struct LongReply {
  std::uint16_t message;
  int buffer;  // index into the case's buffers
  // The bytes that must be recorded in this buffer, F0 and F7 included if they fell into it.
  Bytes content;
};

// One input stream and what must come of it. The buffers are queued in the order of bufferSizes
// before the stream is fed, and a buffer that no reply names must still be queued and empty
// afterwards.
struct InputCase {
  const char* name;
  std::vector<std::uint32_t> bufferSizes;
  Bytes stream;
  std::vector<LongReply> replies;     // MIM_LONGDATA / MIM_LONGERROR in callback order
  // Packed with the status in the low byte and the data bytes above it: 90 40 7F becomes 0x7F4090.
  std::vector<std::uint32_t> shorts;  // MIM_DATA param1 in order
};

// The length matters: 7 bytes fill a buffer of 7 exactly and overflow one of 6 by just the F7. The
// table below copies from these two messages while it is being initialized, so they must stay
// defined above it.
const Bytes kReply7 = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0xF7};
const Bytes kReply15 = {0xF0, 0x44, 0x02, 0x00, 0x70, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// With buffers of 6 and 7, kReply7 fills the first up to 7F and the lone F7 comes back in the
// second. In the running status case 41 00 reuses status 90 and gives 0x004190, but the last 03 is
// dropped because F2 ended the running status. In the last case F0 01 02 fills the buffer of 3,
// which is handed back at once, so when 90 cuts the SysEx off no begun buffer is left to report as
// an error and the buffer of 15 stays queued.
const InputCase kInputCases[] = {
    {"two replies fill two buffers in queue order", {7, 15}, Concat({kReply7, kReply15}),
     {{MIM_LONGDATA, 0, kReply7}, {MIM_LONGDATA, 1, kReply15}}, {}},
    {"a message that fits exactly is handed back once", {7, 7}, kReply7,
     {{MIM_LONGDATA, 0, kReply7}}, {}},
    {"a buffer full before F7 comes back full and the rest is lost", {6}, kReply7,
     {{MIM_LONGDATA, 0, Bytes(kReply7.begin(), kReply7.begin() + 6)}}, {}},
    {"the rest of a message goes to the next queued buffer", {6, 7}, kReply7,
     {{MIM_LONGDATA, 0, Bytes(kReply7.begin(), kReply7.begin() + 6)}, {MIM_LONGDATA, 1, {0xF7}}},
     {}},
    {"a long message runs over several buffers", {6, 6, 6}, kReply15,
     {{MIM_LONGDATA, 0, Bytes(kReply15.begin(), kReply15.begin() + 6)},
      {MIM_LONGDATA, 1, Bytes(kReply15.begin() + 6, kReply15.begin() + 12)},
      {MIM_LONGDATA, 2, Bytes(kReply15.begin() + 12, kReply15.end())}},
     {}},
    {"a status byte inside a SysEx ends it as an error", {15, 15},
     {0xF0, 0x44, 0x02, 0x00, 0x90, 0x40, 0x7F, 0xF7},
     {{MIM_LONGERROR, 0, {0xF0, 0x44, 0x02, 0x00}}}, {0x7F4090}},
    {"an F0 inside a SysEx ends it and starts the next", {15, 15},
     {0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7},
     {{MIM_LONGERROR, 0, {0xF0, 0x01, 0x02}}, {MIM_LONGDATA, 1, {0xF0, 0x03, 0xF7}}}, {}},
    {"real-time bytes pass through a SysEx and are not stored", {15},
     {0xF0, 0x01, 0xF8, 0x02, 0xFE, 0xF7}, {{MIM_LONGDATA, 0, {0xF0, 0x01, 0x02, 0xF7}}},
     {0xF8, 0xFE}},
    {"SysEx bytes with no buffer queued are dropped", {}, kReply7, {}, {}},
    {"stray data and F7 outside a SysEx are dropped", {15}, {0x01, 0x02, 0xF7, 0xF0, 0x05, 0xF7},
     {{MIM_LONGDATA, 0, {0xF0, 0x05, 0xF7}}}, {}},
    {"short messages keep running status; system common does not", {},
     {0x90, 0x40, 0x7F, 0x41, 0x00, 0xC0, 0x05, 0x06, 0xF6, 0xF2, 0x01, 0x02, 0x03},
     {},
     {0x7F4090, 0x004190, 0x05C0, 0x06C0, 0xF6, 0x0201F2}},
    {"a status after a buffer filled up returns no empty buffer", {3, 15},
     {0xF0, 0x01, 0x02, 0x90, 0x40, 0x7F},
     {{MIM_LONGDATA, 0, {0xF0, 0x01, 0x02}}}, {0x7F4090}},
};

TEST_F(MidiFunctions, InputRulesWholeAndByteByByte) {
  for (const InputCase& c : kInputCases) {
    // Each case runs twice, since the result must not depend on how the device cuts the stream
    // into reads. State kept between bytes, such as running status or a half-filled buffer, is put
    // to the test by the second round.
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : " (one read)"));
      CallbackLog::Clear();
      std::vector<std::unique_ptr<MidiBuffer>> buffers;
      for (std::uint32_t size : c.bufferSizes) buffers.push_back(QueueInput(size));
      // Each round ends with midiInReset, so the input is started anew here, after the buffers are
      // in the queue.
      ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
      if (byteByByte) {
        for (std::uint8_t b : c.stream) device->Feed({b});
      } else {
        device->Feed(c.stream);
      }

      // Long and short messages are collected apart, so the order within each kind is checked but
      // not the order between the two.
      std::vector<CallbackRecord> longs;
      std::vector<std::uint32_t> shorts;
      for (const CallbackRecord& r : CallbackLog::All()) {
        EXPECT_EQ(r.handle, in);
        EXPECT_EQ(r.instance, kInstance);
        if (r.message == MIM_DATA) shorts.push_back(r.param1);
        if (r.message == MIM_LONGDATA || r.message == MIM_LONGERROR) longs.push_back(r);
      }
      EXPECT_EQ(shorts, c.shorts);
      // Must be fatal: the loop below uses the index of a callback to look up c.replies, and one
      // callback too many would read past its end.
      ASSERT_EQ(longs.size(), c.replies.size());
      std::vector<bool> returned(buffers.size(), false);
      for (std::size_t i = 0; i < longs.size(); ++i) {
        const LongReply& want = c.replies[i];
        const MidiBuffer& b = *buffers[want.buffer];
        EXPECT_EQ(longs[i].message, want.message) << "reply " << i;
        // For long messages param1 is the header's far pointer packed into 32 bits, which tells
        // which buffer came back.
        EXPECT_EQ(longs[i].param1, b.header().SegPtr()) << "reply " << i;
        EXPECT_EQ(b.Recorded(), want.content) << "reply " << i;
        // An exact match, so it also proves that MHDR_INQUEUE is gone. MHDR_PREPARED stays until
        // the header is unprepared.
        EXPECT_EQ(b.flags(), MHDR_PREPARED | MHDR_DONE) << "reply " << i;
        returned[want.buffer] = true;
      }
      for (std::size_t i = 0; i < buffers.size(); ++i) {
        EXPECT_EQ(ReadU32(buffers[i]->header(), midihdr::kUser), kUserValue);
        if (returned[i]) continue;
        // No callback named this buffer, so it must be untouched: still in the queue, with nothing
        // recorded.
        EXPECT_EQ(buffers[i]->flags(), MHDR_PREPARED | MHDR_INQUEUE) << "buffer " << i;
        EXPECT_EQ(buffers[i]->recorded(), 0u) << "buffer " << i;
      }
      // Take everything back for the next case.
      midiInReset(in);
      // The blocks are freed when this round's vector goes out of scope, so no header may remain
      // queued. Unprepare proves it, as it refuses a queued header with MIDIERR_STILLPLAYING.
      for (auto& b : buffers) {
        EXPECT_EQ(midiInUnprepareHeader(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
      }
    }
  }
}

TEST_F(MidiFunctions, InputOnlyWhileStartedAndAfterItsBuffersWereQueued) {
  auto first = QueueInput(15);
  device->Feed(kReply7);  // not started: dropped
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR) << "starting again does no harm";
  EXPECT_TRUE(CallbackLog::Of(MIM_LONGDATA).empty());
  // The clock is moved in microseconds and the callback tells milliseconds, so 1'234'000 gives
  // 1234. Both starts happened at time 0, so this does not show which of them set the origin.
  AdvanceSimulatedClock(1'234'000);
  device->Feed(kReply7);
  auto replies = CallbackLog::Of(MIM_LONGDATA);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(first->Recorded(), kReply7);
  EXPECT_EQ(replies[0].param2, 1234u) << "milliseconds since midiInStart";

  ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
  // A buffer may be queued while the input is stopped; it just receives nothing.
  auto second = QueueInput(15);
  device->Feed(kReply7);  // stopped again: dropped
  EXPECT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 1u);
  EXPECT_EQ(second->flags(), MHDR_PREPARED | MHDR_INQUEUE);
}

TEST_F(MidiFunctions, StopHandsBackThePartialBufferAndResetHandsBackEveryBuffer) {
  auto partial = QueueInput(15);
  auto empty1 = QueueInput(15);
  auto empty2 = QueueInput(15);
  midiInStart(in);
  // Three bytes of a SysEx without its F7 leave the first buffer begun but not full, the state
  // that stop and reset treat differently from an empty one.
  device->Feed({0xF0, 0x44, 0x02});

  EXPECT_EQ(midiInUnprepareHeader(in, partial->header(), midihdr::kSize), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiInClose(in), MIDIERR_STILLPLAYING) << "buffers still queued";

  ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
  // The cut-off message comes back as MIM_LONGDATA and not as MIM_LONGERROR, so a receiver has to
  // look at the bytes to see that F7 is absent.
  ASSERT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 1u);
  EXPECT_EQ(partial->Recorded(), (Bytes{0xF0, 0x44, 0x02}));
  EXPECT_EQ(partial->flags(), MHDR_PREPARED | MHDR_DONE);
  EXPECT_EQ(empty1->flags(), MHDR_PREPARED | MHDR_INQUEUE) << "empty buffers stay queued";

  ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
  auto done = CallbackLog::Of(MIM_LONGDATA);
  // One record from the stop and two from the reset, which returns the empty buffers in the order
  // they were queued.
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[1].param1, empty1->header().SegPtr());
  EXPECT_EQ(done[2].param1, empty2->header().SegPtr());
  for (auto* b : {empty1.get(), empty2.get()}) {
    EXPECT_EQ(b->flags(), MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(b->recorded(), 0u);
    EXPECT_EQ(midiInUnprepareHeader(in, b->header(), midihdr::kSize), MMSYSERR_NOERROR);
    // Unprepare takes away MHDR_PREPARED only; MHDR_DONE stays set.
    EXPECT_EQ(b->flags(), MHDR_DONE);
  }
  midiInStart(in);
  device->Feed(kReply7);
  EXPECT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 3u) << "no buffer is queued any more";
}

TEST_F(MidiFunctions, ACallbackMayCallTheMidiFunctions) {
  // Re-queueing from inside the callback deadlocks if a lock is held across the call.
  auto b = QueueInput(7);
  // The hook runs inside Feed, before the next bytes are handled. The single buffer is therefore
  // back in the queue when the second and third replies begin; without that only the first of the
  // three would be recorded.
  CallbackLog::SetHook([&](const CallbackRecord& r) {
    if (r.message == MIM_LONGDATA) {
      midiInAddBuffer(r.handle, FarPtr::FromSegPtr(r.param1), midihdr::kSize);
    }
  });
  midiInStart(in);
  device->Feed(Concat({kReply7, kReply7, kReply7}));
  EXPECT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 3u);
}

TEST_F(MidiFunctions, NoCallbackAfterCloseAndOpenCloseMessages) {
  const auto opens = CallbackLog::Of(MIM_OPEN);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].handle, in);
  EXPECT_EQ(CallbackLog::Of(MOM_OPEN).size(), 1u);

  // Kept apart because the open further down overwrites in, and the old value is needed to show
  // that it is refused and not given out again.
  const HMIDIIN closed = in;
  ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(CallbackLog::Of(MIM_CLOSE).size(), 1u);
  // ManualDevice keeps its sink after CloseInput, so the bytes fed next still enter the platform
  // code, which has to drop them for a closed handle.
  const std::size_t before = CallbackLog::All().size();
  device->Feed(kReply7);  // the device is slow to let go of its sink
  EXPECT_EQ(CallbackLog::All().size(), before);
  EXPECT_EQ(midiInStart(closed), MMSYSERR_INVALHANDLE);
  ASSERT_EQ(midiInOpen(&in, ids.input, &CallbackLog::Record, kInstance, CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  EXPECT_NE(in, closed) << "a handle is not reused at once";
}

// ---- Output ------------------------------------------------------------------------------

TEST_F(MidiFunctions, ALongMessageOnAnUnpacedDeviceIsDoneBeforeTheCallReturns) {
  MidiBuffer msg(7, kReply7);
  EXPECT_EQ(midiOutLongMsg(out, msg.header(), midihdr::kSize), MIDIERR_UNPREPARED);
  ASSERT_EQ(midiOutPrepareHeader(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  // ManualDevice calls sent from inside Write unless output is held, so the header is done and
  // MOM_DONE is logged by the time this returns.
  ASSERT_EQ(midiOutLongMsg(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  EXPECT_EQ(msg.flags(), MHDR_PREPARED | MHDR_DONE);
  // One entry only: the call refused with MIDIERR_UNPREPARED sent nothing.
  ASSERT_EQ(device->written.size(), 1u);
  EXPECT_EQ(device->written[0], kReply7);
  const auto done = CallbackLog::Of(MOM_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].param1, msg.header().SegPtr());
  EXPECT_EQ(done[0].handle, out);
  EXPECT_EQ(midiOutUnprepareHeader(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
}

TEST_F(MidiFunctions, AMessageStillSendingCannotBeUnpreparedUntilSentOrReset) {
  // From here the device keeps each sent callback instead of calling it, so messages stay in the
  // queue until FinishOne or a reset.
  device->HoldOutput(true);
  MidiBuffer first(7, kReply7);
  MidiBuffer second(15, kReply15);
  for (auto* m : {&first, &second}) {
    ASSERT_EQ(midiOutPrepareHeader(out, m->header(), midihdr::kSize), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(out, m->header(), midihdr::kSize), MMSYSERR_NOERROR);
    EXPECT_EQ(m->flags(), MHDR_PREPARED | MHDR_INQUEUE);
  }
  EXPECT_EQ(midiOutLongMsg(out, first.header(), midihdr::kSize), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutUnprepareHeader(out, first.header(), midihdr::kSize), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiOutClose(out), MIDIERR_STILLPLAYING);

  // Runs the oldest held callback, which belongs to the first message; the second must not change.
  device->FinishOne();
  EXPECT_EQ(first.flags(), MHDR_PREPARED | MHDR_DONE);
  EXPECT_EQ(second.flags(), MHDR_PREPARED | MHDR_INQUEUE);
  // The reset itself completes the second message, although the device still holds its sent
  // callback.
  ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(device->resets, 1);
  EXPECT_EQ(second.flags(), MHDR_PREPARED | MHDR_DONE);
  device->FinishOne();  // the device reports the cut-off message late: no second MOM_DONE
  const auto done = CallbackLog::Of(MOM_DONE);
  // One MOM_DONE for each message, in the order they were sent, however each was completed.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].param1, first.header().SegPtr());
  EXPECT_EQ(done[1].param1, second.header().SegPtr());
  EXPECT_EQ(midiOutUnprepareHeader(out, second.header(), midihdr::kSize), MMSYSERR_NOERROR);
}

// ---- For the host program -----------------------------------------------------------------

TEST_F(MidiFunctions, TrafficCountsMessagesOutSysexInAndTheBuffersAwaitingAReply) {
  // The message and byte counts are running totals, so the test compares differences.
  // buffersQueued is a current level and has to be 0 before anything is queued.
  const MidiTraffic before = GetMidiTraffic();
  EXPECT_EQ(before.buffersQueued, 0u);
  MidiBuffer msg(7, kReply7);
  ASSERT_EQ(midiOutPrepareHeader(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  auto first = QueueInput(7);
  auto second = QueueInput(7);
  midiInStart(in);
  ASSERT_EQ(midiOutLongMsg(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  EXPECT_EQ(GetMidiTraffic().buffersQueued, 2u);
  device->Feed(kReply7);
  MidiTraffic after = GetMidiTraffic();
  EXPECT_EQ(after.longMessagesOut - before.longMessagesOut, 1u);
  EXPECT_EQ(after.sysexIn - before.sysexIn, 1u);
  EXPECT_EQ(after.bytesOut - before.bytesOut, 7u);
  EXPECT_EQ(after.bytesIn - before.bytesIn, kReply7.size());
  // The reply used up the first buffer, so only the second still waits.
  EXPECT_EQ(after.buffersQueued, 1u);
  // Returns the second buffer with no bytes in it, which lowers buffersQueued but must not raise
  // sysexIn.
  midiInReset(in);
  EXPECT_EQ(GetMidiTraffic().sysexIn, after.sysexIn) << "a buffer handed back empty is no SysEx in";
  EXPECT_EQ(GetMidiTraffic().buffersQueued, 0u);
}

// A host takes the port away from a driver that waits for a reply: the wait ends at once
// (its buffers come back), and every later call fails on the handle instead of waiting.
TEST_F(MidiFunctions, DisconnectHandsEverythingBackAndLeavesTheHandlesInvalid) {
  device->HoldOutput(true);
  MidiBuffer msg(7, kReply7);
  ASSERT_EQ(midiOutPrepareHeader(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, msg.header(), midihdr::kSize), MMSYSERR_NOERROR);
  auto reply = QueueInput(15);
  midiInStart(in);
  // Now both directions are busy: a held message going out and a reply of which two bytes have
  // arrived.
  device->Feed({0xF0, 0x44});
  const int handlesBefore = OpenMidiHandles();

  // The result is the number of handles closed, here one input and one output. Each pending header
  // comes back through its usual callback, and each side gets its close message.
  EXPECT_EQ(DisconnectMidiDevices(ids.input, ids.output), 2);
  EXPECT_EQ(reply->flags(), MHDR_PREPARED | MHDR_DONE);
  EXPECT_EQ(reply->Recorded(), (Bytes{0xF0, 0x44})) << "with the bytes it got";
  EXPECT_EQ(msg.flags(), MHDR_PREPARED | MHDR_DONE);
  EXPECT_EQ(CallbackLog::Of(MIM_LONGDATA).size(), 1u);
  EXPECT_EQ(CallbackLog::Of(MOM_DONE).size(), 1u);
  EXPECT_EQ(CallbackLog::Of(MIM_CLOSE).size(), 1u);
  EXPECT_EQ(CallbackLog::Of(MOM_CLOSE).size(), 1u);
  EXPECT_EQ(OpenMidiHandles(), handlesBefore - 2);

  EXPECT_EQ(midiOutUnprepareHeader(out, msg.header(), midihdr::kSize), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiInAddBuffer(in, reply->header(), midihdr::kSize), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(midiOutClose(out), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(DisconnectMidiDevices(ids.input, ids.output), 0) << "nothing left open";
  // The device can be opened again.
  ASSERT_EQ(midiInOpen(&in, ids.input, &CallbackLog::Record, kInstance, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
  // Both new handles go back into the fixture's members, so that TearDown has open handles to
  // reset and close.
  ASSERT_EQ(midiOutOpen(&out, ids.output, &CallbackLog::Record, kInstance, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
}

// ---- Arguments and handles ---------------------------------------------------------------

TEST_F(MidiFunctions, HeaderChecks) {
  MidiBuffer ok(16);
  // The data block really has this length, so the size limit alone is the reason for refusal.
  MidiBuffer tooBig(midihdr::kMaxBufferLength + 1);
  MidiBuffer pastItsBlock(16);
  // Claims one byte more than the 16 allocated, to show that the length is checked against the
  // block and not just against the limit.
  WriteU32(pastItsBlock.header(), midihdr::kBufferLength, 17);
  MidiBuffer noData(16);
  WriteFarPtr(noData.header(), midihdr::kData, FarPtr());
  struct Case {
    const char* what;
    FarPtr hdr;
    std::uint16_t size;
    MMRESULT result;
  };
  const Case cases[] = {
      {"a header of 28 bytes", ok.header(), 28, MMSYSERR_NOERROR},
      {"a header too small", ok.header(), 27, MMSYSERR_INVALPARAM},
      {"a null header", FarPtr(), 28, MMSYSERR_INVALPARAM},
      {"a buffer over 64 KiB", tooBig.header(), 28, MMSYSERR_INVALPARAM},
      {"a length past its block", pastItsBlock.header(), 28, MMSYSERR_INVALPARAM},
      {"no buffer", noData.header(), 28, MMSYSERR_INVALPARAM},
  };
  for (const Case& c : cases) {
    // Both sides get the same header, so the good one is already prepared when the input call sees
    // it, and preparing it again succeeds. The row with size 27 uses that header too, so an
    // earlier success does not excuse a wrong size.
    EXPECT_EQ(midiOutPrepareHeader(out, c.hdr, c.size), c.result) << c.what;
    EXPECT_EQ(midiInPrepareHeader(in, c.hdr, c.size), c.result) << c.what;
  }
  EXPECT_EQ(midiInPrepareHeader(in, ok.header(), 28), MMSYSERR_NOERROR) << "prepared twice";
  EXPECT_EQ(midiInAddBuffer(in, ok.header(), 28), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInAddBuffer(in, ok.header(), 28), MIDIERR_STILLPLAYING) << "queued twice";
  MidiBuffer unprepared(16);
  EXPECT_EQ(midiInAddBuffer(in, unprepared.header(), 28), MIDIERR_UNPREPARED);
  // Unprepare on a header that was never prepared counts as success, unlike queueing it.
  EXPECT_EQ(midiInUnprepareHeader(in, unprepared.header(), 28), MMSYSERR_NOERROR);
}

TEST_F(MidiFunctions, EveryCallChecksItsHandle) {
  MidiBuffer b(16);
  const HMIDIOUT badOut = static_cast<HMIDIOUT>(out + 1000);
  const HMIDIIN badIn = static_cast<HMIDIIN>(in + 1000);
  // The calls run in list order while the array is filled, so the index in a failure message names
  // the call: 12 is midiInStart with an output handle and 13 is midiOutReset with an input handle.
  // Those two values are open handles, so the side they belong to must be checked as well.
  const MMRESULT results[] = {
      midiOutPrepareHeader(badOut, b.header(), 28), midiOutUnprepareHeader(badOut, b.header(), 28),
      midiOutLongMsg(badOut, b.header(), 28),       midiOutReset(badOut),
      midiOutClose(badOut),                         midiInPrepareHeader(badIn, b.header(), 28),
      midiInUnprepareHeader(badIn, b.header(), 28), midiInAddBuffer(badIn, b.header(), 28),
      midiInStart(badIn),                           midiInStop(badIn),
      midiInReset(badIn),                           midiInClose(badIn),
      midiInStart(out) /* an output handle on the input side */,
      midiOutReset(in) /* and the reverse */,
  };
  for (std::size_t i = 0; i < std::size(results); ++i) {
    EXPECT_EQ(results[i], MMSYSERR_INVALHANDLE) << "call " << i;
  }
  EXPECT_STREQ(MmResultName(MMSYSERR_INVALHANDLE), "MMSYSERR_INVALHANDLE");
  // A code without a name is given as its number.
  EXPECT_STREQ(MmResultName(99), "MMRESULT 99");
}

TEST_F(MidiFunctions, OpenChecks) {
  // Starts out nonzero, so that finding 0 after the refused open proves it was written.
  HMIDIOUT h = 123;
  EXPECT_EQ(midiOutOpen(nullptr, ids.output, nullptr, 0, 0), MMSYSERR_INVALPARAM);
  // The fixture already has this output open, and a device side can be opened by one handle at a
  // time.
  EXPECT_EQ(midiOutOpen(&h, ids.output, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
            MMSYSERR_ALLOCATED);
  EXPECT_EQ(h, 0) << "a failed open leaves no handle";
  EXPECT_EQ(midiOutOpen(&h, 40, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
            MMSYSERR_BADDEVICEID);
  EXPECT_EQ(midiOutOpen(&h, ids.output, &CallbackLog::Record, 0, 0x10000 /* window */),
            MMSYSERR_INVALFLAG);
  EXPECT_EQ(midiOutOpen(&h, ids.output, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);

  auto broken = std::make_shared<ManualDevice>();
  // ManualDevice returns this from opening either side, so the failure comes from the device after
  // the arguments were accepted.
  broken->openResult = MMSYSERR_NODRIVER;
  const MidiDeviceIds brokenIds = RegisterMidiDevice("broken", broken);
  const int handlesBefore = OpenMidiHandles();
  // The output handle variable can take an input handle because both names stand for the same
  // type.
  EXPECT_EQ(midiInOpen(&h, brokenIds.input, &CallbackLog::Record, 0, CALLBACK_FUNCTION),
            MMSYSERR_NODRIVER);
  EXPECT_EQ(OpenMidiHandles(), handlesBefore);
  broken->openResult = MMSYSERR_NOERROR;
  ASSERT_EQ(midiInOpen(&h, brokenIds.input, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR)
      << "a failed open does not leave the device taken";
  EXPECT_EQ(OpenMidiHandles(), handlesBefore + 1);
  // TearDown closes the fixture's own two handles only, so this one is closed here.
  EXPECT_EQ(midiInClose(h), MMSYSERR_NOERROR);
}

TEST_F(MidiFunctions, CallbacksFromADeviceThreadWakeTheWaiter) {
  UseRealClock();  // the open handles stay; only scheduled events go
  auto b = QueueInput(7);
  midiInStart(in);
  // The delay gives the main thread time to reach its wait, so the callback normally arrives while
  // it sleeps.
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device->Feed(kReply7);
  });
  const std::uint32_t deadline = GetTickCount() + 20'000;
  // A wake-up does not say what happened, so the flag and the deadline are looked at again on each
  // pass. The 20 seconds only keep a failing test from hanging. TickPassed does the comparison
  // because a 32-bit tick count wraps around to 0.
  while (b->flags() & MHDR_INQUEUE) {
    if (TickPassed(GetTickCount(), deadline)) break;
    SleepUntilEvent(deadline);
  }
  // Joined before the checks, so that the feeder is finished with the buffer, and because
  // destroying a thread that is still joinable ends the program.
  feeder.join();
  EXPECT_EQ(b->Recorded(), kReply7);
  // Without a wake-up from the callback the sleep would last until the deadline, so being early
  // shows that the waiter was woken.
  EXPECT_FALSE(TickPassed(GetTickCount(), deadline));
}

// ---- The device table --------------------------------------------------------------------

TEST(MidiDeviceTable, NumbersInputsAndOutputsApartAndRenumbersOnRemoval) {
  // This test does not use the fixture and expects numbering from 0, so it empties the table
  // itself.
  RemoveAllMidiDevices();
  const MidiDeviceIds a = RegisterMidiDevice("a", std::make_shared<ManualDevice>(true, true));
  const MidiDeviceIds outOnly =
      RegisterMidiDevice("out only", std::make_shared<ManualDevice>(false, true));
  const MidiDeviceIds c = RegisterMidiDevice("c", std::make_shared<ManualDevice>(true, true));
  // Inputs and outputs are counted apart. The device without an input uses up output 1 but no
  // input number, which makes c input 1 and output 2.
  EXPECT_EQ(a, (MidiDeviceIds{0, 0}));
  EXPECT_EQ(outOnly, (MidiDeviceIds{kNoMidiDevice, 1}));
  EXPECT_EQ(c, (MidiDeviceIds{1, 2}));
  EXPECT_EQ(midiInGetNumDevs(), 2);
  EXPECT_EQ(midiOutGetNumDevs(), 3);
  // Names are unique keys: a duplicate throws, and the list below still has three entries.
  EXPECT_THROW(RegisterMidiDevice("a", std::make_shared<ManualDevice>()), std::invalid_argument);

  const auto list = ListMidiDevices();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, "out only");
  EXPECT_EQ(list[1].description, "manual");
  EXPECT_EQ(list[2].ids, c);

  EXPECT_TRUE(RemoveMidiDevice("a"));
  EXPECT_FALSE(RemoveMidiDevice("a"));
  // Removing a shifts c from input 1 and output 2 to input 0 and output 1. A stored number can
  // thus come to mean another device, while the name still finds the right one.
  EXPECT_EQ(FindMidiDevice("c"), (MidiDeviceIds{0, 1}));
  EXPECT_EQ(FindMidiDevice("a"), std::nullopt);
  // One input is left and it has number 0, so number 1 is past the end and gives null instead of
  // throwing.
  EXPECT_EQ(MidiInputDevice(1), nullptr);
  RemoveAllMidiDevices();
  EXPECT_EQ(midiOutGetNumDevs(), 0);
}

}  // namespace
}  // namespace platform
