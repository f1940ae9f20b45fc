#include "midi/exchange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver/state.h"
#include "midi/tests/exchange_peer.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"
#include "resources/strings.h"

namespace midi {
namespace {

using testing::Bytes;
using testing::LoopbackFixture;
using testing::ScriptedReply;

const Bytes kRequest = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
const Bytes kAcknowledge = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7};
const Bytes kLongReply = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x74, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};

std::string DetailText() { return platform::ReadCString(driver::State().detailText, 0, 79); }

struct Outcome {
  bool ok = false;
  std::vector<Bytes> replies;  // the reply buffers as the exchange left them
  std::uint32_t elapsedMs = 0;
};

// One exchange in the callers' order, with the replies read before the release; on the
// driver's open ports unless other handles are given.
Outcome RunOne(const Bytes& message, std::vector<std::uint16_t> sizes, std::uint16_t timeout,
               std::optional<HMIDIOUT> out = std::nullopt, std::optional<HMIDIIN> in = std::nullopt) {
  for (std::size_t i = 0; i < sizes.size(); ++i) replySizeTable[i] = sizes[i];
  PrepareExchange(in.value_or(midiInHandle), static_cast<std::uint16_t>(message.size()),
                  static_cast<std::uint8_t>(sizes.size()));
  WriteMessage(0, message);
  const std::uint32_t start = platform::GetTickCount();
  Outcome o;
  o.ok = RunExchange(out.value_or(midiOutHandle), timeout);
  o.elapsedMs = platform::GetTickCount() - start;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    Bytes reply(sizes[i]);
    ReadReply(static_cast<int>(i), reply);
    o.replies.push_back(reply);
  }
  ReleaseExchange();
  return o;
}

class ExchangeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore) << "an exchange left a block";
    for (std::uint16_t size : replySizeTable) EXPECT_EQ(size, 0);
  }
  LoopbackFixture loop;
};

TEST_F(ExchangeTest, NoRepliesReturnsOnceTheMessageIsOut) {
  const Outcome o = RunOne(kRequest, {}, 50);
  EXPECT_TRUE(o.ok) << DetailText();
  EXPECT_EQ(o.elapsedMs, 0u);
  platform::RunDueEvents();  // the simulated cable delivers inside the next wait
  ASSERT_EQ(loop.peer->received.size(), 1u);
  EXPECT_EQ(loop.peer->received[0], kRequest);
}

TEST_F(ExchangeTest, RepliesLandInTheirBuffersInQueueOrder) {
  loop.peer->Answer({{kAcknowledge, 0}, {kLongReply, 3}});
  const Outcome o = RunOne(kRequest, {7, 15}, 500);
  EXPECT_TRUE(o.ok) << DetailText();
  EXPECT_EQ(o.replies[0], kAcknowledge);
  EXPECT_EQ(o.replies[1], kLongReply);
  EXPECT_EQ(o.elapsedMs, 3u) << "the exchange ends when the second buffer comes back";
}

TEST_F(ExchangeTest, AShortReplyLeavesZerosBehindIt) {
  loop.peer->AnswerWith(kAcknowledge);
  const Outcome o = RunOne(kRequest, {136}, 500);
  EXPECT_TRUE(o.ok);
  Bytes expected(136, 0);
  std::copy(kAcknowledge.begin(), kAcknowledge.end(), expected.begin());
  EXPECT_EQ(o.replies[0], expected);
}

TEST_F(ExchangeTest, AFullBufferCountsAsTheReplyAndLosesTheRest) {
  loop.peer->AnswerWith(kAcknowledge);
  const Outcome o = RunOne(kRequest, {6}, 500);
  EXPECT_TRUE(o.ok) << DetailText();
  EXPECT_EQ(o.replies[0], Bytes(kAcknowledge.begin(), kAcknowledge.begin() + 6));
}

TEST_F(ExchangeTest, AReplyInErrorCountsAsAReply) {
  // A note-on status inside the SysEx ends it: the buffer comes back as MIM_LONGERROR.
  loop.peer->AnswerWith({0xF0, 0x44, 0x02, 0x00, 0x70, 0x90, 0x40, 0x7F});
  const Outcome o = RunOne(kRequest, {7}, 500);
  EXPECT_TRUE(o.ok) << DetailText();
  EXPECT_LT(o.elapsedMs, 5000u);
  EXPECT_EQ(o.replies[0], (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0, 0}));
}

TEST_F(ExchangeTest, CallbackCountsOnlyReturnedBuffers) {
  // While the exchange waits, the callback is handed its own reply header with one input
  // message, and the peer sends nothing back. A buffer handed back (complete or in error)
  // counts as the reply: the wait ends without a time-out (and the device, which still holds
  // the buffer, refuses its unprepare). Any other message leaves the exchange to time out.
  struct Case {
    std::uint16_t message;
    bool counts;
  };
  const Case cases[] = {
      {platform::MIM_LONGDATA, true}, {platform::MIM_LONGERROR, true}, {platform::MIM_DATA, false},
      {platform::MIM_OPEN, false},    {platform::MIM_CLOSE, false},    {platform::MIM_ERROR, false},
      {platform::MOM_DONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    loop.peer->onMessage = [&] {
      MidiInCallback(midiInHandle, c.message, 0, ReplyHeader(0).SegPtr(), 0);
      MidiOutCallback(midiOutHandle, platform::MOM_DONE, 0, ReplyHeader(0).SegPtr(), 0);
    };
    EXPECT_FALSE(RunOne(kRequest, {7}, 50).ok);
    EXPECT_EQ(DetailText(), c.counts ? "MIDI In Device: Device Not Ready." : "Timeout Waiting For Sysex.");
  }
  loop.peer->onMessage = nullptr;
}

// The wait in ms is ten times the argument as a 16-bit product; the wait ends at the first
// tick past the deadline, and a reply that arrives by the deadline is in time.
struct DeadlineCase {
  std::uint16_t timeout;
  std::uint32_t waitMs;
  std::uint32_t startTick;
};

class ExchangeDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ExchangeDeadlineTest, TimesOutExactlyAtTheDeadline) {
  const DeadlineCase c = GetParam();
  {
    LoopbackFixture loop(0, c.startTick);
    const Outcome silent = RunOne(kRequest, {7}, c.timeout);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(DetailText(), "Timeout Waiting For Sysex.");
    EXPECT_EQ(silent.elapsedMs, c.waitMs + 1);

    loop.peer->Answer({{kAcknowledge, c.waitMs}});
    const Outcome inTime = RunOne(kRequest, {7}, c.timeout);
    EXPECT_TRUE(inTime.ok) << DetailText();
    EXPECT_EQ(inTime.replies[0], kAcknowledge);

    loop.peer->Answer({{kAcknowledge, c.waitMs + 2}});
    EXPECT_FALSE(RunOne(kRequest, {7}, c.timeout).ok);
    EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, ExchangeDeadlineTest,
    ::testing::Values(DeadlineCase{500, 5000, 1000}, DeadlineCase{50, 500, 1000},
                      DeadlineCase{6554, 4, 1000},  // 65 540 ms taken modulo 65 536
                      // the tick count wraps during the wait: still a full 5 000 ms
                      DeadlineCase{500, 5000, 0xFFFFFF00u}));

TEST_F(ExchangeTest, BuffersHandedBackByAnEarlierExchangeAreNotCounted) {
  // A timed-out exchange takes its buffers back with a reset; the device hands them back
  // in its own time, and the next exchange must not count them as its replies.
  EXPECT_FALSE(RunOne(kRequest, {7}, 50).ok);
  const Outcome second = RunOne(kRequest, {7}, 50);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.elapsedMs, 501u);
  EXPECT_EQ(DetailText(), "Timeout Waiting For Sysex.");
  // And after time-outs a fresh reply still lands in the new exchange's buffer.
  loop.peer->AnswerWith(kLongReply);
  const Outcome third = RunOne(kRequest, {15}, 50);
  EXPECT_TRUE(third.ok) << DetailText();
  EXPECT_EQ(third.replies[0], kLongReply);
}

TEST_F(ExchangeTest, TimeCursorDuringWaitsOfTwelveSecondsOrMore) {
  for (std::uint16_t timeout : {std::uint16_t{1199}, std::uint16_t{1200}}) {
    SCOPED_TRACE(timeout);
    platform::SetCursor(platform::LoadCursor(0, platform::IDC_ARROW));
    platform::ClearCursorHistory();
    loop.peer->Answer({{kAcknowledge, 20}});
    EXPECT_TRUE(RunOne(kRequest, {7}, timeout).ok);
    const std::vector<platform::HCURSOR> shown = platform::CursorHistory();
    if (timeout < 1200) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(platform::CursorName(shown[0]), "TIMECURS");
      EXPECT_NE(platform::CursorImageOf(shown[0]), nullptr) << "the driver's own cursor image";
      EXPECT_EQ(shown[1], platform::kArrowCursor);
    }
  }
}

// A bad handle on either side: nothing is sent, the text names the side, there is no wait,
// and no device keeps a buffer of it, so the next exchange on the open ports works.
TEST_F(ExchangeTest, AnInvalidHandleSendsNothingAndTheNextExchangeWorks) {
  struct Case {
    const char* side;
    std::optional<HMIDIOUT> out;
    std::optional<HMIDIIN> in;
    const char* text;
  } cases[] = {
      {"output", HMIDIOUT{0x7777}, std::nullopt, "MIDI Out Device: Invalid MIDI Handle."},
      {"input", std::nullopt, HMIDIIN{0x7777}, "MIDI In Device: Invalid MIDI Handle."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    loop.peer->received.clear();
    loop.peer->AnswerWith(kAcknowledge);
    const Outcome o = RunOne(kRequest, {7}, 500, c.out, c.in);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DetailText(), c.text);
    EXPECT_TRUE(loop.peer->received.empty());
    EXPECT_EQ(o.elapsedMs, 0u) << "no wait after a device error";
    const Outcome next = RunOne(kRequest, {7}, 500);
    EXPECT_TRUE(next.ok) << DetailText();
    EXPECT_EQ(next.replies[0], kAcknowledge);
  }
}

TEST_F(ExchangeTest, FailedAllocationTouchesNoDeviceAndFreesWhatWasMade) {
  // An exchange with two replies makes 2 + 2 * 2 global blocks; fail each one in turn.
  for (int made = 0; made < 6; ++made) {
    SCOPED_TRACE(made);
    driver::SetDetailText("");
    platform::FailGlobalAllocAfter(made);
    const Outcome o = RunOne(kRequest, {7, 15}, 500);
    platform::FailGlobalAllocAfter(-1);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(DetailText(), "Cannot Allocate Memory.");
    EXPECT_EQ(o.elapsedMs, 0u);
    EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore);
  }
  EXPECT_TRUE(loop.peer->received.empty());
  loop.peer->Answer({{kAcknowledge, 0}, {kLongReply, 0}});
  EXPECT_TRUE(RunOne(kRequest, {7, 15}, 500).ok) << "the devices are untouched and still work";
}

TEST_F(ExchangeTest, BuffersAreZeroedLockedGlobalBlocksOfTheirSizes) {
  replySizeTable[0] = 7;
  replySizeTable[1] = 15;
  PrepareExchange(midiInHandle, 11, 2);
  EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore + 6);
  const std::pair<platform::FarPtr, std::uint32_t> buffers[] = {
      {MessageBuffer(), 11}, {ReplyBuffer(0), 7}, {ReplyBuffer(1), 15}};
  for (const auto& [buffer, size] : buffers) {
    ASSERT_FALSE(buffer.IsNull());
    EXPECT_EQ(platform::GlobalSize(platform::GlobalHandle(buffer.selector)), size);
    EXPECT_EQ(platform::ReadU8(buffer, size - 1), 0);
  }
  EXPECT_TRUE(ReplyBuffer(2).IsNull());
  ReleaseExchange();
  EXPECT_TRUE(MessageBuffer().IsNull());
}

TEST(ExchangePaced, AMessageStillOnTheWireAtTheDeadlineIsCutOffBeforeItsHeaderIsFreed) {
  // Paced at 31 250 baud, 136 bytes take 43.5 ms. An exchange that awaits no reply waits
  // for the device to finish with the message, but not past the deadline.
  LoopbackFixture paced(platform::kMidiBaud);
  Bytes message(136, 0x00);
  message.front() = 0xF0;
  message.back() = 0xF7;
  const Outcome cut = RunOne(message, {}, 1);
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(DetailText(), "MIDI Out Device: Device Not Ready.");
  EXPECT_EQ(cut.elapsedMs, 11u);
  EXPECT_TRUE(paced.peer->received.empty());
  EXPECT_EQ(platform::LiveGlobalBlocks(), paced.blocksBefore);

  const Outcome whole = RunOne(message, {}, 50);
  EXPECT_TRUE(whole.ok) << DetailText();
  EXPECT_GE(whole.elapsedMs, 43u);
  EXPECT_LE(whole.elapsedMs, 44u) << "waits for the device to finish, not for the deadline";
  ASSERT_EQ(paced.peer->received.size(), 1u);
  EXPECT_EQ(paced.peer->received[0], message);
  EXPECT_EQ(platform::LiveGlobalBlocks(), paced.blocksBefore);
}

TEST(ExchangeRealClock, RepliesComeBackFromTheDeliveryThread) {
  // The real clock: bytes and callbacks come from the scheduler thread. Margins are wide.
  LoopbackFixture loop(platform::kMidiBaud, std::nullopt);
  for (int i = 0; i < 20; ++i) loop.peer->Answer({{kAcknowledge, 0}, {kLongReply, 1}});
  for (int i = 0; i < 20; ++i) {
    const Outcome o = RunOne(kRequest, {7, 15}, 500);
    ASSERT_TRUE(o.ok) << i << ": " << DetailText();
    EXPECT_EQ(o.replies[0], kAcknowledge);
    EXPECT_EQ(o.replies[1], kLongReply);
  }
  const Outcome silent = RunOne(kRequest, {7}, 10);
  EXPECT_FALSE(silent.ok);
  EXPECT_EQ(DetailText(), "Timeout Waiting For Sysex.");
  EXPECT_GE(silent.elapsedMs, 100u);
  EXPECT_LT(silent.elapsedMs, 10'000u);
  EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore);
}

TEST(ReportMidiError, TextsByCodeAndSide) {
  driver::LibraryStartup();
  struct Case {
    std::uint16_t code;
    bool inputSide;
    const char* text;
  };
  const Case cases[] = {
      {platform::MMSYSERR_INVALHANDLE, false, "MIDI Out Device: Invalid MIDI Handle."},
      {platform::MMSYSERR_INVALHANDLE, true, "MIDI In Device: Invalid MIDI Handle."},
      {platform::MMSYSERR_NOMEM, true, "MIDI In Device: Cannot Allocate Memory."},
      {platform::MIDIERR_UNPREPARED, false, "MIDI Out Device: Unprepared Header."},
      {platform::MIDIERR_STILLPLAYING, false, "MIDI Out Device: Device Not Ready."},
      {platform::MMSYSERR_ERROR, true, "MIDI In Device: Device Not Ready."},
      {kTimeoutCode, false, "Timeout Waiting For Sysex."},
      {kTimeoutCode, true, "Timeout Waiting For Sysex."},
  };
  for (const Case& c : cases) {
    driver::SetDetailText("an earlier text");
    ReportMidiError(c.code, c.inputSide);
    EXPECT_EQ(DetailText(), c.text) << c.code;
  }
}

TEST(DelayMs, WaitsExactlyOnTheSimulatedClock) {
  platform::UseSimulatedClock(0xFFFFF000u);  // the pause crosses the wrap of the tick count
  for (std::int16_t ms : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{-32768},
                          std::int16_t{1}, std::int16_t{300}, std::int16_t{5000}}) {
    const std::uint32_t start = platform::GetTickCount();
    DelayMs(ms);
    EXPECT_EQ(platform::GetTickCount() - start, static_cast<std::uint32_t>(ms > 0 ? ms : 0)) << ms;
  }
  platform::UseRealClock();
}

TEST(MidiPorts, OpenAndCloseBothDevices) {
  const int before = platform::OpenMidiHandles();
  {
    LoopbackFixture loop;
    EXPECT_NE(midiInHandle, 0);
    EXPECT_NE(midiOutHandle, 0);
    EXPECT_EQ(platform::OpenMidiHandles(), before + 2);
  }
  EXPECT_EQ(platform::OpenMidiHandles(), before);
}

TEST(MidiPorts, ADeviceThatDidNotOpenFailsItsFirstExchange) {
  LoopbackFixture loop;
  CloseMidiPorts();
  driver::State().midiOutDevice = 40;  // no such device
  OpenMidiPorts(midiInHandle, midiOutHandle);
  EXPECT_EQ(midiOutHandle, 0);
  loop.peer->AnswerWith(kAcknowledge);
  EXPECT_FALSE(RunOne(kRequest, {7}, 500).ok);
  EXPECT_EQ(DetailText(), "MIDI Out Device: Invalid MIDI Handle.");
}

}  // namespace
}  // namespace midi
