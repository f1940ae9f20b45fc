// Fault forms as users write them, and what each fault does to the instrument's messages.
#include "emulator/faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "emulator/tests/driver_side.h"
#include "emulator/virtual_fz1.h"

namespace emulator {
namespace {

using testing::Bytes;

TEST(ParseFault, EveryFormAndTheFormsItRefuses) {
  struct Good {
    const char* form;
    Fault fault;
  };
  // Each fault is a kind, a message number and a value, which is 0 for kinds that take none. The
  // number may use the full 64 bits, as the extra form shows with the largest one.
  const std::vector<Good> good = {
      {"silence@1", {FaultKind::kSilence, 1, 0}},
      {"error@3", {FaultKind::kError, 3, 0}},
      {"short@12:5", {FaultKind::kShort, 12, 5}},
      {"short@2:0", {FaultKind::kShort, 2, 0}},
      {"badsum@19", {FaultKind::kBadSum, 19, 0}},
      {"status@4", {FaultKind::kStatus, 4, 0}},
      {"garbage@7", {FaultKind::kGarbage, 7, 0}},
      {"extra@18446744073709551615", {FaultKind::kExtra, 18446744073709551615ull, 0}},
      {"delay@2:6000", {FaultKind::kDelay, 2, 6000}},
      {"misstore@6", {FaultKind::kMisstore, 6, 0}},
  };
  for (const auto& g : good) {
    std::string why;
    auto f = ParseFault(g.form, &why);
    ASSERT_TRUE(f) << g.form << ": " << why;
    EXPECT_EQ(*f, g.fault) << g.form;
    // Formatting must give back the exact text: short@2:0 keeps its zero, while silence@1 gains no
    // value.
    EXPECT_EQ(FormatFault(*f), g.form);
  }
  struct Bad {
    const char* form;
    const char* says;
  };
  // Kinds are case-sensitive, message numbers start at 1 and trailing characters are refused.
  // 4294967296 is 2 to the 32nd, one more than a 32-bit value can hold.
  const std::vector<Bad> bad = {
      {"", "no '@'"},
      {"error", "no '@'"},
      {"errors@3", "unknown kind \"errors\""},
      {"Error@3", "unknown kind"},
      {"error@0", "from 1"},
      {"error@", "from 1"},
      {"error@-1", "from 1"},
      {"error@3x", "from 1"},
      {"error@3:4", "takes no value"},
      {"short@3", "needs a value"},
      {"delay@3:", "after ':'"},
      {"delay@3:4294967296", "after ':'"},
      {"delay@3:1:2", "after ':'"},
  };
  for (const auto& b : bad) {
    // A fresh string for each form, so that text from the previous refusal can't satisfy the
    // checks.
    std::string why;
    EXPECT_FALSE(ParseFault(b.form, &why)) << b.form;
    EXPECT_NE(why.find(b.says), std::string::npos) << b.form << " -> " << why;
    EXPECT_NE(why.find("silence@N"), std::string::npos) << "the forms are listed: " << why;
  }
  EXPECT_FALSE(ParseFault("nonsense"));  // no error text asked for
}

// The first messages of a receive: 1 the acknowledge, 2 the announcement, 3 and 4 the first
// two parameter dump messages.
std::vector<Outgoing> FirstFourMessages(std::vector<Fault> faults) {
  Options o;
  o.replyDelayMs = 10;
  o.faults = std::move(faults);
  VirtualFz1 fz1(o);
  // The save request alone draws two messages, and each acknowledge after it draws one more, which
  // makes four when no fault interferes.
  auto out = fz1.Receive(testing::RemoteSave(0));
  for (int i = 0; i < 2; ++i) {
    auto more = fz1.Receive(testing::Ack());
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Each form must be valid, since the result is dereferenced without a check.
std::vector<Fault> Parse(std::initializer_list<const char*> forms) {
  std::vector<Fault> faults;
  for (const char* s : forms) faults.push_back(*ParseFault(s));
  return faults;
}

TEST(FaultInjection, EachFormActsOnTheMessageItNames) {
  // The undisturbed run supplies the messages from which the expected results are built, so the
  // cases below compare only what a fault changes.
  const std::vector<Outgoing> clean = FirstFourMessages({});
  ASSERT_EQ(clean.size(), 4u);
  const Bytes ack = clean[0].bytes, announce = clean[1].bytes, first = clean[2].bytes,
              second = clean[3].bytes;
  ASSERT_EQ(ack, testing::Ack());
  ASSERT_EQ(first.size(), 136u);

  Bytes badsum = first;
  // Byte 134 follows 6 header bytes and 128 nibbles. Adding 1 modulo 128 makes the sum wrong for
  // any message, yet keeps the byte below 0x80.
  badsum[134] = static_cast<std::uint8_t>((badsum[134] + 1) & 0x7F);
  Bytes status = ack;
  // The extra byte goes in halfway: at 3 in the 7-byte acknowledge, at 68 in the 136-byte data
  // message.
  status.insert(status.begin() + 3, 0x90);
  Bytes statusInData = first;
  statusInData.insert(statusInData.begin() + 68, 0x90);
  const Bytes garbage{0x90, 0x3C, 0x40, 0x80, 0x3C, 0x40};

  struct Case {
    std::vector<const char*> faults;
    std::vector<Outgoing> expected;
  };
  // The number beside each message is its delay in ms: 10 from the options, 260 with delay@2:250,
  // 0 for an extra copy. Silence lasts from its message onward, the other faults touch one
  // message. An extra copy isn't counted, or silence@4 would swallow the copy of message 3. A
  // fault with nothing to act on changes nothing: badsum on an acknowledge, short at the full 7
  // bytes, or a message that isn't reached.
  const std::vector<Case> cases = {
      {{"silence@1"}, {}},
      {{"silence@3"}, {{ack, 10}, {announce, 10}}},
      {{"error@2"}, {{ack, 10}, {testing::Error(), 10}, {first, 10}, {second, 10}}},
      {{"short@3:10"}, {{ack, 10}, {announce, 10}, {Bytes(first.begin(), first.begin() + 10), 10}, {second, 10}}},
      {{"short@1:0"}, {{Bytes{}, 10}, {announce, 10}, {first, 10}, {second, 10}}},
      {{"short@1:7"}, clean},
      {{"badsum@3"}, {{ack, 10}, {announce, 10}, {badsum, 10}, {second, 10}}},
      {{"badsum@1"}, clean},
      {{"status@1"}, {{status, 10}, {announce, 10}, {first, 10}, {second, 10}}},
      {{"status@3"}, {{ack, 10}, {announce, 10}, {statusInData, 10}, {second, 10}}},
      {{"garbage@4"}, {{ack, 10}, {announce, 10}, {first, 10}, {garbage, 10}}},
      {{"extra@1"}, {{ack, 10}, {ack, 0}, {announce, 10}, {first, 10}, {second, 10}}},
      {{"delay@2:250"}, {{ack, 10}, {announce, 260}, {first, 10}, {second, 10}}},
      {{"error@5"}, clean},
      // Several at once, two of them on one message.
      {{"error@1", "delay@1:40", "extra@3", "silence@4"},
       {{testing::Error(), 50}, {announce, 10}, {first, 10}, {first, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<Fault> faults;
    std::string names;
    for (const char* f : c.faults) {
      faults.push_back(*ParseFault(f));
      names += std::string(f) + " ";
    }
    EXPECT_EQ(FirstFourMessages(faults), c.expected) << names;
  }
}

// A send of 600 samples (two chunks): the instrument answers the remote load (message 1),
// the open request (2), the three image messages (3 to 5), then the 32 data messages (6 on).
TEST(FaultInjection, MisstoreStoresTheFirstSampleOfTheBlockItNamesWrongly) {
  Voice sent = BlankVoice();
  sent.samples.resize(600);
  for (std::size_t i = 0; i < sent.samples.size(); ++i) sent.samples[i] = static_cast<std::int16_t>(i * 37);
  sent.Write32(image::kSampleEnd, 600);
  // The sample hit is (N - 6) * 32, so misstore@24 changes sample 576, in the last block that
  // still holds real samples. Message 3 answers an image message and 38 lies past the last data
  // message, 37, so neither changes anything.
  const struct {
    const char* fault;
    std::optional<std::size_t> changed;
  } cases[] = {{"misstore@6", 0}, {"misstore@8", 64}, {"misstore@24", 18 * 32}, {"misstore@3", {}}, {"misstore@38", {}}};
  for (const auto& c : cases) {
    Options o;
    o.faults = Parse({c.fault});
    VirtualFz1 fz1(o);
    fz1.Receive(testing::RemoteLoad(9));
    fz1.Receive(testing::Open(2, 9));
    const VoiceImage image = sent.Image();
    for (std::size_t m = 0; m < kImageMessages; ++m) {
      Payload p;
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(kPayloadBytes * m), kPayloadBytes, p.begin());
      fz1.Receive(testing::ParameterMessage(p));
    }
    std::vector<std::int16_t> padded = sent.samples;
    // Two chunks are 1024 samples, sent as 32 messages. The 424 zeros after the voice are cut off
    // again at its end, 600.
    padded.resize(1024, 0);
    for (std::size_t b = 0; b < padded.size(); b += 32) fz1.Receive(testing::SampleMessage(padded.data() + b));
    fz1.Receive(testing::End());
    std::vector<std::int16_t> expected = sent.samples;
    // A wrongly stored sample differs in its lowest bit alone, and the samples around it must be
    // untouched.
    if (c.changed && *c.changed < expected.size()) expected[*c.changed] ^= 1;
    EXPECT_EQ(fz1.voice(9).samples, expected) << c.fault;
  }
}

TEST(FaultInjection, CountRunsOverTheEmulatorsLifeAcrossTransfers) {
  Options o;
  o.faults = Parse({"error@4"});
  VirtualFz1 fz1(o);
  // A remote load (message 1) and an open request (2), then a new remote save: 3 and 4.
  EXPECT_EQ(fz1.Receive(testing::RemoteLoad(0)).size(), 1u);
  EXPECT_EQ(fz1.Receive(testing::Open(1, 0)).size(), 1u);
  // The load is still open at this point. The save request ends it and is answered as a fresh
  // transfer, but the count goes on from 2.
  auto out = fz1.Receive(testing::RemoteSave(0));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].bytes, testing::Ack());
  // The announcement is the second message of this transfer but the fourth overall, so error@4
  // replaces it. A count restarted for each transfer would let it through.
  EXPECT_EQ(out[1].bytes, testing::Error());
  // The replaced message counts like any other, so faults on later numbers don't shift.
  EXPECT_EQ(fz1.OutgoingCount(), 4u);
}

}  // namespace
}  // namespace emulator
