/*
 * Checks the MIDI trace from the inside out: first the splitter that cuts a byte stream into
 * messages, then the text of one line, then both together on a registered device. In the last
 * test, bytes written to or fed through the traced device reach the line callback as finished
 * messages, stamped with the simulated clock. The device table, the trace callback and the clock
 * are shared state, so that test sets them up before it registers anything and puts them back at
 * its end.
 */
#include "platform/backends/midi_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/tests/midi_test_support.h"

namespace platform {
namespace {

using testing::Bytes;
using testing::ManualDevice;

// How a byte stream is cut into messages, however it comes in pieces.
TEST(MidiMessageSplitter, CutsTheStreamIntoMessagesWhateverPiecesItComesIn) {
  struct Case {
    const char* what;
    std::vector<Bytes> pieces;
    std::vector<Bytes> messages;
    Bytes rest;
    std::vector<bool> incomplete = {};  // of each message; none when empty
  };
  // Messages are expected in the order in which they finish, not in which they start: in F0 01 F8
  // 02 F7 the F8 comes out first, while the SysEx around it is still open, and the SysEx then
  // comes out without it.
  const Case cases[] = {
      {"a SysEx in one piece", {{0xF0, 0x44, 0x02, 0xF7}}, {{0xF0, 0x44, 0x02, 0xF7}}, {}},
      {"a SysEx in three pieces", {{0xF0, 0x44}, {0x02, 0x00}, {0x70, 0xF7}}, {{0xF0, 0x44, 0x02, 0x00, 0x70, 0xF7}}, {}},
      {"two messages in one piece", {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}, {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}, {}},
      {"real-time inside a SysEx is a message of its own",
       {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
       {{0xF8}, {0xF0, 0x01, 0x02, 0xF7}},
       {}},
      {"a status byte cuts a SysEx short", {{0xF0, 0x01, 0x90, 0x3C, 0x40}}, {{0xF0, 0x01}, {0x90, 0x3C, 0x40}}, {}, {true, false}},
      {"so does the next SysEx", {{0xF0, 0x01}, {0xF0, 0x02, 0xF7}}, {{0xF0, 0x01}, {0xF0, 0x02, 0xF7}}, {}, {true, false}},
      {"channel messages by their length", {{0xC0, 0x05, 0xB0, 0x07}, {0x64}}, {{0xC0, 0x05}, {0xB0, 0x07, 0x64}}, {}},
      {"stray bytes are kept together until a status byte", {{0x01, 0x02, 0xF7}}, {{0x01, 0x02}, {0xF7}}, {}},
      {"a SysEx cut off is left over", {{0xF0, 0x44, 0x02}}, {}, {0xF0, 0x44, 0x02}},
  };
  for (const Case& c : cases) {
    MidiMessageSplitter splitter;
    std::vector<Bytes> messages;
    std::vector<bool> incomplete;
    for (const Bytes& piece : c.pieces) {
      for (MidiMessageSplitter::Message& m : splitter.Feed(piece)) {
        messages.push_back(std::move(m.bytes));
        incomplete.push_back(m.incomplete);
      }
    }
    EXPECT_EQ(messages, c.messages) << c.what;
    // A case that gives no incomplete flags expects false for every message.
    EXPECT_EQ(incomplete, c.incomplete.empty() ? std::vector<bool>(messages.size(), false) : c.incomplete) << c.what;
    EXPECT_EQ(splitter.Flush(), c.rest) << c.what;
    // The first Flush must also empty the splitter, or the same leftover would be told twice.
    EXPECT_TRUE(splitter.Flush().empty()) << c.what;
  }
}

TEST(MidiTraceLine, TimeDirectionAndBytesLongMessagesShortenedInTheMiddle) {
  EXPECT_EQ(MidiTraceLine(12'345, true, Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}),
            "      12.3 ms  out  F0 44 02 00 70 72 F7  (7 bytes)");
  EXPECT_EQ(MidiTraceLine(0, false, Bytes{0xFE}), "       0.0 ms  in   FE  (1 byte)");
  Bytes block(136, 0x05);
  block.front() = 0xF0;
  block[1] = 0x44;
  block[134] = 0x3C;
  block.back() = 0xF7;
  // The time is rounded, not cut: 1,234,567 us is 1234.567 ms and shows as 1234.6. Of the 136
  // bytes the first 12 and the last 7 are shown.
  EXPECT_EQ(MidiTraceLine(1'234'567, false, block),
            "    1234.6 ms  in   F0 44 05 05 05 05 05 05 05 05 05 05 ... 05 05 05 05 05 3C F7  (136 bytes)");
  EXPECT_EQ(MidiTraceLine(5'000, false, Bytes{0xF0, 0x44}, true), "       5.0 ms  in   F0 44  (2 bytes, incomplete)");
  // 24 bytes are shown whole, 25 shortened.
  EXPECT_EQ(MidiTraceLine(0, true, Bytes(24, 0x11)).find("..."), std::string::npos);
  EXPECT_NE(MidiTraceLine(0, true, Bytes(25, 0x11)).find("..."), std::string::npos);
}

// A device registered while the trace is on tells every message both ways, with the time of
// the platform's clock, and a message cut off when the input closes.
TEST(MidiTrace, ARegisteredDeviceIsTracedOnThePlatformsClock) {
  UseSimulatedClock();
  RemoveAllMidiDevices();
  std::mutex mutex;
  std::vector<std::string> lines;
  TraceMidiDevices([&](const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  auto device = std::make_shared<ManualDevice>();
  const MidiDeviceIds ids = RegisterMidiDevice("manual", device);
  // The callback is taken at registration: this device goes on writing lines although the trace is
  // turned off before its first message.
  TraceMidiDevices(nullptr);
  auto traced = MidiOutputDevice(ids.output);
  ASSERT_NE(traced, device) << "the table holds the traced device";

  ASSERT_EQ(traced->OpenOutput(), MMSYSERR_NOERROR);
  ASSERT_EQ(traced->OpenInput([](std::span<const std::uint8_t>) {}), MMSYSERR_NOERROR);
  AdvanceSimulatedClock(2'500);
  traced->Write({0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0xF7}, nullptr);
  AdvanceSimulatedClock(10'000);
  device->Feed({0xF0, 0x44, 0x02});
  // The first four bytes complete the SysEx begun by the previous Feed, which gives one line at
  // 2.5 + 10 = 12.5 ms. The F0 44 behind them stays pending until CloseInput, 1 ms later, reports
  // it as incomplete at 13.5 ms.
  device->Feed({0x00, 0x70, 0x72, 0xF7, 0xF0, 0x44});
  AdvanceSimulatedClock(1'000);
  traced->CloseInput();
  traced->CloseOutput();

  EXPECT_EQ(device->written, std::vector<Bytes>{Bytes({0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0xF7})})
      << "the bytes pass unchanged";
  const std::vector<std::string> expected = {
      "       2.5 ms  out  F0 44 02 00 70 7F F7  (7 bytes)",
      "      12.5 ms  in   F0 44 02 00 70 72 F7  (7 bytes)",
      "      13.5 ms  in   F0 44  (2 bytes, incomplete)",
  };
  EXPECT_EQ(lines, expected);

  // Registered after the trace was turned off: not traced.
  auto untraced = std::make_shared<ManualDevice>();
  // The table returns the very object registered, with no tracing device around it.
  EXPECT_EQ(MidiOutputDevice(RegisterMidiDevice("plain", untraced).output), untraced);
  RemoveAllMidiDevices();
  UseRealClock();
}

}  // namespace
}  // namespace platform
