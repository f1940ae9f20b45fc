/*
 * Plays the host's part against CALLSAMPDLL: a test fills a request block, writes the command
 * byte, passes the block's segment pointer and reads the answer out of the same block. The
 * driver's state lasts for the whole process, so the open flag and the MIDI settings survive from
 * one test to the next. A test that depends on such state sets it first, as the calling-order test
 * does by sending kClose before it expects a refusal.
 */
#include "driver/entry.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/state.h"
#include "host/records.h"

namespace driver {
namespace {

using platform::FarPtr;

// A request block in global memory, as a host would make it.
class Request {
 public:
  // GHND memory starts zeroed, so each field of a new request is 0 until a test writes it.
  Request() : handle_(platform::GlobalAlloc(platform::GHND, host::samp::kSize)) {
    block_ = platform::GlobalLock(handle_);
  }
  ~Request() { platform::GlobalFree(handle_); }
  FarPtr block() const { return block_; }
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> b(host::samp::kSize);
    platform::ReadBytes(block_, 0, b);
    return b;
  }
  // Writes a rising pattern that wraps past 255, so neighbouring bytes differ and a stray or
  // shifted write shows. It covers the command byte too, so it has to come before Call.
  void Fill(std::uint8_t first) {
    for (std::uint32_t i = 0; i < host::samp::kSize; ++i) platform::WriteU8(block_, i, first + i);
  }
  // The command is written anew for each call because the result word overlaps it: after an
  // answer, the command byte holds the result's high byte.
  void Call(std::uint8_t command) {
    platform::WriteU8(block_, host::samp::kCommand, command);
    CALLSAMPDLL(block_.SegPtr());
  }

 private:
  platform::HGLOBAL handle_;
  FarPtr block_;
};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override { LibraryStartup(); }
};

TEST_F(EntryTest, NothingLeavesTheBlockByteForByte) {
  Request r;
  r.Fill(0x30);
  // The command goes in before the snapshot, so the comparison covers the driver's writes alone.
  platform::WriteU8(r.block(), host::samp::kCommand, kNothing);
  auto before = r.Bytes();
  CALLSAMPDLL(r.block().SegPtr());
  EXPECT_EQ(r.Bytes(), before);
}

TEST_F(EntryTest, UnknownCommandsAnswer0x80) {
  Request r;
  // None of these commands is 0, so a 0 in the command byte afterwards must be the high byte of
  // the result word.
  for (std::uint8_t command : {0x22, 0x03, 0xFF}) {
    r.Fill(0x10);
    r.Call(command);
    EXPECT_EQ(host::Result(r.block()), host::kResultNoHandler) << int{command};
    EXPECT_EQ(platform::ReadU8(r.block(), host::samp::kCommand), 0) << "result is a word over 16 and 17";
  }
}

// Set MIDI takes the channel 1 to 16 as 0 to 15 and keeps the one before for any other
// value; it writes no result.
TEST_F(EntryTest, SetMidiTakesTheChannelAndDevicesAndWritesNoResult) {
  Request r;
  r.Fill(0x01);
  // The order of the rows matters, as each starts from the channel the one before left: 0 and 17
  // keep the 0 set by channel 1, and 255 keeps the 15 set by channel 16.
  const std::pair<int, int> channels[] = {{5, 4}, {1, 0}, {0, 0}, {17, 0}, {16, 15}, {255, 15}};
  for (auto [channel, expected] : channels) {
    platform::WriteU8(r.block(), host::samp::kMidiOutChannel, static_cast<std::uint8_t>(channel));
    // A marker put back before each call, so that a result written in any round is noticed.
    platform::WriteU8(r.block(), host::samp::kResult, 0x5A);
    r.Call(kSetMidi);
    EXPECT_EQ(State().midiOutChannel, expected) << "channel " << channel;
    EXPECT_EQ(platform::ReadU8(r.block(), host::samp::kResult), 0x5A) << "channel " << channel;
  }
  platform::WriteU16(r.block(), host::samp::kMidiOutDevice, 3);
  platform::WriteU16(r.block(), host::samp::kMidiInDevice, 2);
  r.Call(kSetMidi);
  EXPECT_EQ(State().midiOutDevice, 3);
  EXPECT_EQ(State().midiInDevice, 2);
}

TEST_F(EntryTest, CapabilityBlockByteForByteAtAStableAddress) {
  Request r;
  r.Call(kQueryCapabilities);
  EXPECT_EQ(host::Result(r.block()), host::kResultDone);
  FarPtr first = host::PointerA(r.block());
  // Wipes the pointer from the first answer, so the second one must have been written by the
  // second call.
  r.Fill(0);
  r.Call(kQueryCapabilities);
  FarPtr info = host::PointerA(r.block());
  EXPECT_EQ(info, first);
  EXPECT_EQ(info.selector, State().dataSegment->selector()) << "the driver's data segment";

  // The comparison starts at offset 4 because the first four bytes hold the version text's
  // address, which is checked by following it below. Words are little-endian: 44100 is 0xAC44 and
  // appears as 0x44, 0xAC.
  const std::array<std::uint8_t, 28> expected = {0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x10, 0x00, 0x44, 0xAC, 0x00,
                                                 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00,
                                                 0x01, 0x01, 0x01, 0x01};
  std::array<std::uint8_t, 28> actual{};
  platform::ReadBytes(info, 4, actual);
  EXPECT_EQ(actual, expected);

  FarPtr version = platform::ReadFarPtr(info, 0);
  EXPECT_EQ(platform::ReadU8(version, 0), 3);
  EXPECT_EQ(platform::ReadCString(version, 1, 127), "1.0");
}

TEST_F(EntryTest, TransfersOutsideTheCallingOrderAreRefusedWithTexts) {
  Request r;
  r.Call(kClose);  // close without open: harmless
  EXPECT_EQ(host::Result(r.block()), host::kResultDone);

  for (std::uint8_t command : {kReceive, kSend}) {
    r.Fill(0);
    r.Call(command);
    EXPECT_EQ(host::Result(r.block()), host::kResultFailed);
    EXPECT_EQ(platform::ReadCString(host::PointerB(r.block()), 0, 80), "Request Refused.");
    EXPECT_EQ(platform::ReadCString(host::PointerA(r.block()), 0, 80), "The driver is not open.");
  }

  r.Fill(0);
  r.Call(kOpen);
  r.Call(kOpen);  // a second open keeps the texts valid
  // Slot 4 is the first past the end and 255 the largest a byte can hold. The driver must be open
  // here, or the refusal would carry the "not open" text instead.
  for (std::uint8_t slot : {4, 255}) {
    r.Fill(0);
    host::SetSlot(r.block(), slot);
    r.Call(kReceive);
    EXPECT_EQ(host::Result(r.block()), host::kResultFailed);
    EXPECT_EQ(platform::ReadCString(host::PointerA(r.block()), 0, 80), "Wave slot must be 0 to 3.");
  }
  FarPtr summary = host::PointerB(r.block());
  r.Call(kClose);
  EXPECT_EQ(platform::ReadCString(summary, 0, 80), "Request Refused.") << "texts outlive close";
}

TEST_F(EntryTest, BadRequestPointerIsAFailureNotACrash) {
  // Blocks that name no memory, or end before the command byte: nothing is written, and
  // the driver goes on answering good requests.
  CALLSAMPDLL(FarPtr(0x0007, 0).SegPtr());
  CALLSAMPDLL(0);
  // 17 bytes cover offsets 0 to 16, so the block stops just short of the command byte at offset
  // 17.
  platform::HGLOBAL h = platform::GlobalAlloc(platform::GHND, 17);
  FarPtr shortBlock = platform::GlobalLock(h);
  // Filled with the number of the capability command, so a driver that took its command from
  // inside the block would answer and change these bytes.
  platform::FillBytes(shortBlock, 0, 17, 0x82);
  CALLSAMPDLL(shortBlock.SegPtr());
  std::vector<std::uint8_t> after(17);
  platform::ReadBytes(shortBlock, 0, after);
  EXPECT_EQ(after, std::vector<std::uint8_t>(17, 0x82));
  platform::GlobalFree(h);

  Request r;
  r.Call(kQueryCapabilities);
  EXPECT_EQ(host::PointerA(r.block()), State().DriverInfo());
}

}  // namespace
}  // namespace driver
