#include "fz1/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "driver/state.h"
#include "fz1/sysex_codes.h"
#include "fz1/voice_image.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "midi/exchange.h"
#include "midi/tests/exchange_peer.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "resources/strings.h"
#include "tests/support/checksum_cases.h"

namespace fz1 {
namespace {

using midi::testing::Bytes;
using midi::testing::LoopbackFixture;

constexpr std::uint8_t kSlot = 1;  // not slot 0, so an image index that ignores the slot shows

std::string Text(platform::FarPtr text) { return platform::ReadCString(text, 0, 79); }
std::string Summary() { return Text(driver::State().summaryText); }
std::string Detail() { return Text(driver::State().detailText); }

Bytes Acknowledge(std::uint8_t channelByte = 0x70) {
  return {0xF0, 0x44, 0x02, 0x00, channelByte, 0x72, 0xF7};
}
Bytes ErrorReply() { return {0xF0, 0x44, 0x02, 0x00, 0x70, 0x73, 0xF7}; }
Bytes SaveModeSecondReply() { return Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7}; }

// A data message as the FZ-1 sends it, carrying `bytes` in byte code.
Bytes DumpMessage(const std::array<std::uint8_t, sysex::data::kBytes>& bytes) {
  const auto m = sysex::DataMessage(0, sysex::EncodeBytes(bytes));
  return Bytes(m.begin(), m.end());
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostapp::TheHost().Reset();
    driver::State().currentSlot = kSlot;
    driver::State().slots[kSlot] = {};
    driver::State().midiOutChannel = 0;
    driver::longTimeOut = driver::kDefaultLongTimeOut;
    driver::shortTimeOut = driver::kDefaultShortTimeOut;
    for (VoiceImage& img : voiceImages) img.fill(0);
    requestName.clear();
    currentVoice = 0;
    driver::SetSummaryText(std::uint16_t{0});
  }
  void TearDown() override {
    EXPECT_EQ(platform::LiveGlobalBlocks(), loop.blocksBefore) << "a step left a block";
  }
  std::vector<Bytes>& Sent() { return loop.peer->received; }

  LoopbackFixture loop;
};

// The exact bytes of the messages without a payload, on channels 1, 2 and 16.
TEST_F(MessagesTest, RequestAcknowledgeAndEndBytesOnEachChannel) {
  struct Case {
    std::uint8_t channel;  // midiOutChannel: the command's channel minus 1
    std::uint16_t voice;
    Bytes save, load, acknowledge, end;
  };
  const Case cases[] = {
      {0, 2,
       {0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0x00, 0x02, 0x01, 0x00, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x70, 0x7F, 0x00, 0x02, 0x01, 0x01, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x70, 0x71, 0xF7}},
      {1, 0,
       {0xF0, 0x44, 0x02, 0x00, 0x71, 0x7F, 0x00, 0x00, 0x01, 0x00, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x71, 0x7F, 0x00, 0x00, 0x01, 0x01, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x71, 0x72, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x71, 0x71, 0xF7}},
      {15, 63,
       {0xF0, 0x44, 0x02, 0x00, 0x7F, 0x7F, 0x00, 0x3F, 0x01, 0x00, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x7F, 0x7F, 0x00, 0x3F, 0x01, 0x01, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x7F, 0x72, 0xF7},
       {0xF0, 0x44, 0x02, 0x00, 0x7F, 0x71, 0xF7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.channel});
    Sent().clear();
    driver::State().midiOutChannel = c.channel;
    currentVoice = c.voice;
    loop.peer->Answer({{Acknowledge(), 0}, {SaveModeSecondReply(), 0}});
    EXPECT_TRUE(EnterRemoteSave(1)) << Detail();
    loop.peer->AnswerWith(Acknowledge());
    EXPECT_TRUE(EnterRemoteLoad(1)) << Detail();
    loop.peer->AnswerWith(DumpMessage({}));
    midi::replySizeTable[0] = sysex::data::kSize;
    midi::PrepareExchange(midi::midiInHandle, sysex::kShortMessageSize, 1);
    PutAcknowledge();
    EXPECT_TRUE(midi::RunExchange(midi::midiOutHandle, 500));
    midi::ReleaseExchange();
    SendEnd();
    platform::RunDueEvents();  // the simulated cable delivers inside the next wait
    ASSERT_EQ(Sent().size(), 4u);
    EXPECT_EQ(Sent()[0], c.save);
    EXPECT_EQ(Sent()[1], c.load);
    EXPECT_EQ(Sent()[2], c.acknowledge);
    EXPECT_EQ(Sent()[3], c.end);
  }
}

TEST_F(MessagesTest, AChannelOutsideTheRangeNeverPutsAStatusByteIntoTheHeader) {
  for (int channel : {16, 0x1F, 0x80, 0xFF}) {
    driver::State().midiOutChannel = static_cast<std::uint8_t>(channel);
    midi::PrepareExchange(midi::midiInHandle, sysex::kShortMessageSize, 0);
    PutHeader();
    const std::uint8_t channelByte = platform::ReadU8(midi::MessageBuffer(), sysex::kChannelAt);
    midi::ReleaseExchange();
    EXPECT_GE(channelByte, 0x70) << channel;
    EXPECT_LE(channelByte, 0x7F) << channel;
  }
}

TEST_F(MessagesTest, OpenRequestCarriesTheChunkCountAsFourNibbles) {
  struct Case {
    std::int32_t chunks;
    Bytes nibbles;
  };
  const Case cases[] = {
      {1, {0x01, 0x00, 0x00, 0x00}},
      {0x1234, {0x04, 0x03, 0x02, 0x01}},
      {0x12345, {0x05, 0x04, 0x03, 0x02}},  // bits 16 and up are not sent
      {0xFFFF, {0x0F, 0x0F, 0x0F, 0x0F}},
  };
  currentVoice = 9;
  for (const Case& c : cases) {
    Sent().clear();
    loop.peer->AnswerWith(Acknowledge());
    EXPECT_TRUE(SendOpen(c.chunks, 1, 1));
    ASSERT_EQ(Sent().size(), 1u);
    const Bytes& m = Sent()[0];
    ASSERT_EQ(m.size(), sysex::open_request::kSize);
    EXPECT_EQ(Bytes(m.begin() + 9, m.begin() + 13), c.nibbles) << c.chunks;
  }
  EXPECT_EQ(Sent()[0], (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70, 0x01, 0x00, 0x01, 0x0F, 0x0F,
                              0x0F, 0x0F, 0x00, 0x09, 0xF7}));
}

TEST_F(MessagesTest, OpenRequestPassesAnyReplyButNotATimeOut) {
  loop.peer->AnswerWith(ErrorReply());
  EXPECT_TRUE(SendOpen(1, 1, 1)) << "the reply to the open request is not judged";
  EXPECT_FALSE(SendOpen(1, 1, 1));
  EXPECT_EQ(Summary(), "Could Not Open MIDI on FZ-1.");
  EXPECT_EQ(Detail(), "Timeout Waiting For Sysex.");
}

// CheckReply through the remote load request, whose one reply is judged.
TEST_F(MessagesTest, RepliesAreJudgedByTheirTypeByteAlone) {
  struct Case {
    const char* what;
    Bytes reply;
    bool accepted;
    const char* detail;  // null: unchanged
  };
  const Case cases[] = {
      {"acknowledge with other bytes wrong", {0xF0, 0x00, 0x00, 0x00, 0x00, 0x72, 0xF7}, true, nullptr},
      {"error reply", ErrorReply(), false, "\"ERR MIDI\" was received from FZ-1."},
      {"data message type", {0xF0, 0x44, 0x02, 0x00, 0x70, 0x74, 0xF7}, false,
       "Unrecognized response was received from FZ-1"},
      {"fewer than six bytes", {0xF0, 0x44, 0x02, 0xF7}, false,
       "Unrecognized response was received from FZ-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver::SetDetailText("unchanged");
    driver::SetSummaryText(std::uint16_t{0});
    loop.peer->AnswerWith(c.reply);
    EXPECT_EQ(EnterRemoteLoad(1), c.accepted);
    EXPECT_EQ(Detail(), c.detail ? c.detail : "unchanged");
    EXPECT_EQ(Summary(), c.accepted ? "" : "Could Not Get FZ-1 Into Remote Load Mode.");
  }
}

TEST_F(MessagesTest, RemoteSaveJudgesTheFirstOfItsTwoReplies) {
  loop.peer->Answer({{ErrorReply(), 0}, {SaveModeSecondReply(), 0}});
  EXPECT_FALSE(EnterRemoteSave(1));
  EXPECT_EQ(Summary(), "Could Not Get FZ-1 Into Remote Save Mode.");
  EXPECT_EQ(Detail(), "\"ERR MIDI\" was received from FZ-1.");
  // A single short reply leaves the second buffer unanswered: a time-out.
  loop.peer->AnswerWith(Acknowledge());
  EXPECT_FALSE(EnterRemoteSave(1));
  EXPECT_EQ(Summary(), "Could Not Get FZ-1 Into Remote Save Mode.");
  EXPECT_EQ(Detail(), "Timeout Waiting For Sysex.");
}

TEST_F(MessagesTest, ReceiveParametersKeepsTheFirstThreeOfSixteenMessages) {
  VoiceImage expected{};
  for (int m = 0; m < 16; ++m) {
    std::array<std::uint8_t, sysex::data::kBytes> bytes;
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<std::uint8_t>(m * 16 + j + 1);
    if (m < 3) std::copy(bytes.begin(), bytes.end(), expected.begin() + 64 * m);
    loop.peer->AnswerWith(DumpMessage(bytes));
  }
  voiceImages[0].fill(0xEE);
  EXPECT_TRUE(ReceiveParameters(true)) << Detail();
  EXPECT_EQ(voiceImages[kSlot], expected);
  EXPECT_TRUE(std::all_of(voiceImages[0].begin(), voiceImages[0].end(), [](auto b) { return b == 0xEE; }))
      << "another slot's image is untouched";
  ASSERT_EQ(Sent().size(), 16u);
  for (const Bytes& m : Sent()) EXPECT_EQ(m, Acknowledge());
}

// Each of the sixteen replies must be a data message; the three kept must also be whole with
// a checksum that holds. The first that fails ends the step: nothing of it, nor of any later
// message, reaches the image, and no more are asked for.
TEST_F(MessagesTest, ReceiveParametersJudgesEachReply) {
  const Bytes cutShort = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x74, 0x02, 0x01, 0x0F, 0x0F, 0xF7};
  Bytes badSum = DumpMessage({});
  badSum[sysex::data::kChecksumAt] = 1;
  // A status byte at the middle: the 68 bytes before it come back as the reply, their sum a
  // multiple of 128 (and the missing checksum byte reads as 0); the rest is a note on.
  Bytes cutByStatus = DumpMessage({});
  cutByStatus.insert(cutByStatus.begin() + 68, 0x90);
  Bytes tooLong = DumpMessage({});
  tooLong.insert(tooLong.end() - 1, 0x00);
  const char* errMidi = "\"ERR MIDI\" was received from FZ-1.";
  const char* notData = "The FZ-1 sent something other than a data message.";
  const char* incomplete = "A data message from the FZ-1 was cut short or too long.";
  const char* wrongSum = "A data message from the FZ-1 had a wrong checksum.";
  struct Case {
    int message;  // 0..15, the one answered with `reply`
    Bytes reply;
    const char* detail;  // null: accepted
  };
  const Case cases[] = {
      {0, ErrorReply(), errMidi},        {1, Acknowledge(), notData},     {2, cutShort, incomplete},
      {2, badSum, wrongSum},             {0, cutByStatus, incomplete},    {1, tooLong, incomplete},
      {5, ErrorReply(), errMidi},        {15, Acknowledge(), notData},
      // Messages 4 to 16 are dropped: their type is all that counts.
      {3, cutShort, nullptr},            {10, badSum, nullptr},           {15, cutByStatus, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.message + 1 << ", " << (c.detail ? c.detail : "accepted"));
    Sent().clear();
    driver::SetSummaryText(std::uint16_t{0});
    driver::SetDetailText("unchanged");
    VoiceImage expected;
    expected.fill(0xEE);
    for (int m = 0; m < 16; ++m) {
      std::array<std::uint8_t, sysex::data::kBytes> bytes;
      bytes.fill(static_cast<std::uint8_t>(m + 1));
      if (m < 3 && (!c.detail || m < c.message)) std::fill_n(expected.begin() + 64 * m, 64, m + 1);
      loop.peer->AnswerWith(m == c.message ? c.reply : DumpMessage(bytes));
    }
    voiceImages[kSlot].fill(0xEE);
    EXPECT_EQ(ReceiveParameters(true), c.detail == nullptr);
    EXPECT_EQ(Summary(), c.detail ? "Could Not Get FZ-1 Sample Parameters." : "");
    EXPECT_EQ(Detail(), c.detail ? c.detail : "unchanged");
    EXPECT_EQ(voiceImages[kSlot], expected);
    EXPECT_EQ(Sent().size(), c.detail ? static_cast<std::size_t>(c.message + 1) : 16u);
    loop.peer->script.clear();
    platform::RunScheduledEventsUntilIdle();  // what a refused reply left on the cable
  }
}

// A sample block is judged by its type byte, its length and closing F7, and its checksum,
// with the worked checksums of the message set: the reply is decoded only when it passes.
TEST_F(MessagesTest, ASampleBlockIsADataMessageWhoseChecksumHolds) {
  auto block = [](std::uint8_t type, const std::array<std::uint8_t, 128>& nibbles, std::uint8_t checksum) {
    Bytes m = {0xF0, 0x44, 0x02, 0x00, 0x70, type};
    for (std::uint8_t n : nibbles) m.push_back(n);  // (a range insert here gives g++ 12 at -O3 a false -Warray-bounds)
    m.push_back(checksum);
    m.push_back(0xF7);
    return m;
  };
  const char* wrongSum = "A data message from the FZ-1 had a wrong checksum.";
  struct Case {
    std::string what;
    Bytes reply;
    const char* detail;  // null: accepted
    std::uint8_t firstByte = 0;
  };
  std::vector<Case> cases;
  for (const tests::ChecksumCase& c : tests::ChecksumCases()) {
    const auto firstByte = static_cast<std::uint8_t>(c.payload[0] | c.payload[1] << 4);
    cases.push_back({std::string(c.what) + ", its checksum", block(0x74, c.payload, c.checksum), nullptr, firstByte});
    cases.push_back({std::string(c.what) + ", a checksum one off",
                     block(0x74, c.payload, static_cast<std::uint8_t>((c.checksum + 1) & 0x7F)), wrongSum});
  }
  const std::array<std::uint8_t, 128> zeros{};
  const char* incomplete = "A data message from the FZ-1 was cut short or too long.";
  cases.push_back({"cut after 20 nibbles",
                   Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x74, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 0xF7},
                   incomplete});
  // The part before a status byte comes back as the reply; these nibbles sum to 128, so the
  // checksum byte that never came (read as 0) would hold.
  Bytes cutByStatus = {0xF0, 0x44, 0x02, 0x00, 0x70, 0x74};
  for (int i = 0; i < 16; ++i) cutByStatus.push_back(8);
  for (std::uint8_t b : {0x90, 0x3C, 0x40, 0xF7}) cutByStatus.push_back(b);  // a note on, a stray F7
  cases.push_back({"cut by a status byte, what came summing to 128", cutByStatus, incomplete});
  Bytes noEnd = block(0x74, zeros, 0x00);
  noEnd.insert(noEnd.end() - 1, 0x00);
  cases.push_back({"one byte too long: no F7 at byte 135", noEnd, incomplete});
  cases.push_back({"the error reply", ErrorReply(), "\"ERR MIDI\" was received from FZ-1."});
  cases.push_back({"an acknowledge", Acknowledge(), "The FZ-1 sent something other than a data message."});
  cases.push_back({"an open request type, checksum right", block(0x70, zeros, 0x00),
                   "The FZ-1 sent something other than a data message."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    driver::SetDetailText("unchanged");
    loop.peer->AnswerWith(c.reply);
    std::array<std::uint8_t, sysex::data::kBytes> bytes;
    bytes.fill(0xEE);
    EXPECT_EQ(AcknowledgeAndReceive(bytes, DataReplyCheck::kWhole), c.detail == nullptr);
    EXPECT_EQ(Detail(), c.detail ? c.detail : "unchanged");
    EXPECT_EQ(bytes[0], c.detail ? 0xEE : c.firstByte) << "decoded only when accepted";
  }
}

TEST_F(MessagesTest, ReceiveParametersStopsAtTheFirstFailureAndStillMaps) {
  hostapp::TheHost().SetSlot(kSlot, hostapp::Wave{});
  std::array<std::uint8_t, sysex::data::kBytes> first{};
  first[image::kSampleEnd] = 100;  // a length of 100 samples
  loop.peer->AnswerWith(DumpMessage(first));
  for (int m = 1; m < 5; ++m) loop.peer->AnswerWith(DumpMessage({}));
  hostapp::TheHost().ClearCalls();
  EXPECT_FALSE(ReceiveParameters(false));
  EXPECT_EQ(Summary(), "Could Not Get FZ-1 Sample Parameters.");
  EXPECT_EQ(Detail(), "Timeout Waiting For Sysex.");
  EXPECT_EQ(Sent().size(), 6u) << "five answered, the sixth timed out, no more asked";
  EXPECT_EQ(totalSamples, 100);
  const auto services = hostapp::TheHost().Services();
  EXPECT_NE(std::find(services.begin(), services.end(), host::kNotifySlotChanged), services.end())
      << "the image is mapped to the host after a failure too";
}

TEST_F(MessagesTest, ReceiveParametersWithoutMappingLeavesTheHostAlone) {
  for (int m = 0; m < 16; ++m) loop.peer->AnswerWith(DumpMessage({}));
  hostapp::TheHost().ClearCalls();
  EXPECT_TRUE(ReceiveParameters(true));
  EXPECT_TRUE(hostapp::TheHost().Calls().empty());
}

TEST_F(MessagesTest, SendParametersSendsTheMappedImageInByteCode) {
  hostapp::Wave wave;
  wave.data.assign(2 * 1000, 0);
  wave.name = "BASS";
  hostapp::TheHost().SetSlot(kSlot, wave);
  driver::State().midiOutChannel = 3;
  for (int m = 0; m < 3; ++m) loop.peer->AnswerWith(Acknowledge());
  EXPECT_TRUE(SendParameters()) << Detail();
  const VoiceImage& img = voiceImages[kSlot];
  EXPECT_EQ(ReadImage32(image::kSampleEnd), 1000u) << "the image was built from the host";
  ASSERT_EQ(Sent().size(), 3u);
  for (std::size_t m = 0; m < 3; ++m) {
    const Bytes& sent = Sent()[m];
    ASSERT_EQ(sent.size(), sysex::data::kSize);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), (Bytes{0xF0, 0x44, 0x02, 0x00, 0x73, 0x74}));
    std::array<std::uint8_t, sysex::data::kBytes> chunk;
    std::copy(img.begin() + 64 * m, img.begin() + 64 * (m + 1), chunk.begin());
    const sysex::Payload payload = sysex::EncodeBytes(chunk);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), sent.begin() + 6)) << m;
    unsigned sum = sent[sysex::data::kChecksumAt];
    for (std::uint8_t nibble : payload) sum += nibble;
    EXPECT_EQ(sum % 128, 0u) << "payload and checksum add up to a multiple of 128";
    EXPECT_EQ(sent.back(), 0xF7);
  }
}

TEST_F(MessagesTest, SendParametersStopsAtTheFirstRejection) {
  hostapp::TheHost().SetSlot(kSlot, hostapp::Wave{});
  for (int rejected = 0; rejected < 3; ++rejected) {
    SCOPED_TRACE(rejected);
    Sent().clear();
    loop.peer->script.clear();
    for (int m = 0; m < rejected; ++m) loop.peer->AnswerWith(Acknowledge());
    loop.peer->AnswerWith(ErrorReply());
    for (int m = rejected + 1; m < 3; ++m) loop.peer->AnswerWith(Acknowledge());
    EXPECT_FALSE(SendParameters());
    EXPECT_EQ(Summary(), "Could Not Send FZ-1 Sample Parameters.");
    EXPECT_EQ(Detail(), "\"ERR MIDI\" was received from FZ-1.");
    EXPECT_EQ(Sent().size(), static_cast<std::size_t>(rejected + 1)) << "nothing after the rejection";
  }
}

TEST_F(MessagesTest, SendEndAwaitsNothingAndLeavesTheSummary) {
  driver::SetSummaryText(resources::kSampleTransferError);
  const std::uint32_t start = platform::GetTickCount();
  SendEnd();
  EXPECT_EQ(platform::GetTickCount(), start);
  EXPECT_EQ(Summary(), "Error Occurred During Sample Transfer.");
  platform::RunDueEvents();
  ASSERT_EQ(Sent().size(), 1u);
}

}  // namespace
}  // namespace fz1
