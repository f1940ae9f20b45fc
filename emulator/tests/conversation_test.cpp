// The instrument's side of a receive and a send of one voice, byte by byte against the
// message layouts, and what it does with requests it must refuse.
#include <gtest/gtest.h>

#include <numeric>

#include "emulator/tests/driver_side.h"
#include "emulator/virtual_fz1.h"

namespace emulator {
namespace {

using testing::Bytes;

// A voice with every payload byte distinct from its neighbours, so that a shifted or
// swapped byte shows.
Voice PatternVoice(std::size_t sampleCount, std::uint8_t seed) {
  Voice v;
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    for (std::size_t j = 0; j < kPayloadBytes; ++j) {
      v.payloads[m][j] = static_cast<std::uint8_t>(seed + m * 17 + j * 5);
    }
  }
  v.Write32(image::kSampleStart, 0);
  v.Write32(image::kSampleEnd, static_cast<std::uint32_t>(sampleCount));
  v.SetName("PATTERN");
  v.samples.resize(sampleCount);
  for (std::size_t i = 0; i < sampleCount; ++i) {
    v.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(i * 2731u + seed * 101u));
  }
  if (sampleCount > 1) {
    v.samples[0] = -32768;
    v.samples[1] = 32767;
  }
  return v;
}

std::vector<Bytes> Feed(VirtualFz1& fz1, const Bytes& bytes) {
  std::vector<Bytes> out;
  for (auto& o : fz1.Receive(bytes)) out.push_back(std::move(o.bytes));
  return out;
}

Options NoBank() {
  Options o;
  o.bankDirectory.clear();
  return o;
}

// Sends a voice the way the driver does; returns every reply in order.
std::vector<Bytes> SendVoice(VirtualFz1& fz1, int voice, const VoiceImage& image,
                             const std::vector<std::int16_t>& samples, int channel = 1) {
  std::vector<Bytes> replies;
  auto take = [&](const Bytes& m) {
    for (auto& r : Feed(fz1, m)) replies.push_back(std::move(r));
  };
  const unsigned chunks = static_cast<unsigned>((samples.size() + 511) / 512);
  take(testing::RemoteLoad(voice, channel));
  take(testing::Open(chunks, voice, channel));
  for (int m = 0; m < 3; ++m) {
    Payload p;
    std::copy_n(image.begin() + 64 * m, 64, p.begin());
    take(testing::ParameterMessage(p, channel));
  }
  std::vector<std::int16_t> padded = samples;
  padded.resize(chunks * 512, 0);
  for (std::size_t b = 0; b < padded.size(); b += 32) {
    take(testing::SampleMessage(padded.data() + b, channel));
  }
  take(testing::End(channel));
  return replies;
}

TEST(Receive, ConversationForOneVoiceByteByByte) {
  VirtualFz1 fz1(NoBank());
  const Voice voice = PatternVoice(40, 3);  // one whole block and one of 8 samples
  ASSERT_TRUE(fz1.StoreVoice(2, voice));

  // The remote save request for voice "3": the acknowledge and the 15-byte announcement.
  auto replies = Feed(fz1, testing::RemoteSave(2));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x72, 0xF7}));
  EXPECT_EQ(replies[1], (Bytes{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70, 0x01, 0x00, 0x01, 0x01, 0x00,
                               0x00, 0x00, 0x02, 0xF7}));

  // Sixteen parameter dump messages, one per acknowledge, in dump order.
  for (std::size_t m = 0; m < kParameterMessages; ++m) {
    replies = Feed(fz1, testing::Ack());
    ASSERT_EQ(replies.size(), 1u) << "parameter message " << m + 1;
    EXPECT_EQ(replies[0], testing::ParameterMessage(voice.payloads[m])) << "message " << m + 1;
  }

  // Then 32 samples a message; the last block is filled up with zeros.
  std::vector<std::int16_t> padded = voice.samples;
  padded.resize(64, 0);
  for (int block = 0; block < 2; ++block) {
    replies = Feed(fz1, testing::Ack());
    ASSERT_EQ(replies.size(), 1u) << "block " << block;
    EXPECT_EQ(replies[0], testing::SampleMessage(padded.data() + 32 * block)) << "block " << block;
  }
  // After the last block the instrument stays silent, however often it is asked.
  EXPECT_TRUE(Feed(fz1, testing::Ack()).empty());
  EXPECT_TRUE(Feed(fz1, testing::Ack()).empty());
  EXPECT_EQ(fz1.mode(), Mode::kSaving);
}

TEST(Send, ConversationForOneVoiceByteByByteAndTheVoiceStored) {
  VirtualFz1 fz1(NoBank());
  const Voice before = PatternVoice(100, 9);
  ASSERT_TRUE(fz1.StoreVoice(5, before));
  const Voice sent = PatternVoice(1000, 41);  // 2 chunks of 512

  std::vector<Bytes> replies;
  auto take = [&](const Bytes& m) { return Feed(fz1, m); };
  EXPECT_EQ(take(testing::RemoteLoad(5)), std::vector<Bytes>{testing::Ack()});
  EXPECT_EQ(fz1.mode(), Mode::kLoadAwaitingOpen);
  const Bytes open{0xF0, 0x44, 0x02, 0x00, 0x70, 0x70, 0x01, 0x00, 0x01,
                   0x02, 0x00, 0x00, 0x00, 0x00, 0x05, 0xF7};
  EXPECT_EQ(open, testing::Open(2, 5));
  EXPECT_EQ(take(open), std::vector<Bytes>{testing::Ack()});
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(take(testing::ParameterMessage(sent.payloads[m])), std::vector<Bytes>{testing::Ack()})
        << "parameter message " << m + 1;
  }
  EXPECT_EQ(fz1.mode(), Mode::kLoadData);
  std::vector<std::int16_t> padded = sent.samples;
  padded.resize(1024, 0);
  for (int b = 0; b < 32; ++b) {
    // Each data message gets a 7-byte acknowledge (the driver keeps 6 of them).
    EXPECT_EQ(take(testing::SampleMessage(padded.data() + 32 * b)), std::vector<Bytes>{testing::Ack()})
        << "block " << b;
  }
  EXPECT_EQ(fz1.voice(5).samples, before.samples) << "nothing is stored before the end message";
  EXPECT_TRUE(take(testing::End()).empty());
  EXPECT_EQ(fz1.mode(), Mode::kIdle);

  const Voice& stored = fz1.voice(5);
  EXPECT_EQ(stored.Image(), sent.Image());
  for (std::size_t m = kImageMessages; m < kParameterMessages; ++m) {
    EXPECT_EQ(stored.payloads[m], before.payloads[m]) << "payload " << m + 1 << " is kept";
  }
  EXPECT_EQ(stored.samples, sent.samples) << "samples cut to sampleEnd (1000)";
  EXPECT_EQ(fz1.DataChecksumErrors(), 0u);
}

TEST(RoundTrip, ImageSentAndReceivedBackIsIdentical) {
  VirtualFz1 fz1(NoBank());
  Voice sent = PatternVoice(77, 120);
  sent.Write16(image::kLoopMode, image::kSustainMode);
  sent.Write16(image::kLoopMode + 2, image::kReleaseMode);
  SendVoice(fz1, 63, sent.Image(), sent.samples);

  auto replies = Feed(fz1, testing::RemoteSave(63));
  ASSERT_EQ(replies.size(), 2u);
  VoiceImage back{};
  for (int m = 0; m < 16; ++m) {
    replies = Feed(fz1, testing::Ack());
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_EQ(replies[0].size(), 136u);
    if (m >= 3) continue;
    for (int j = 0; j < 64; ++j) {
      back[64 * m + j] = static_cast<std::uint8_t>(replies[0][7 + 2 * j] * 16 + replies[0][6 + 2 * j]);
    }
  }
  EXPECT_EQ(back, sent.Image());
  std::vector<std::int16_t> samples;
  for (replies = Feed(fz1, testing::Ack()); !replies.empty(); replies = Feed(fz1, testing::Ack())) {
    for (int s = 0; s < 32; ++s) {
      const auto& r = replies[0];
      samples.push_back(static_cast<std::int16_t>(r[6 + 4 * s] | r[7 + 4 * s] << 4 |
                                                  r[8 + 4 * s] << 8 | r[9 + 4 * s] << 12));
    }
  }
  ASSERT_EQ(samples.size(), 96u);
  samples.resize(77);
  EXPECT_EQ(samples, sent.samples);
}

TEST(Memory, OpenRequestRefusedWhenTheChunksDoNotFitThenParametersToo) {
  Options o = NoBank();
  o.memoryMiB = 1;
  VirtualFz1 fz1(o);
  ASSERT_EQ(fz1.CapacitySamples(), 512u * 1024u);
  // Voice 1 holds 100 000 samples; everything else is blank.
  for (int v = 0; v < kVoiceCount; ++v) ASSERT_TRUE(fz1.StoreVoice(v, BlankVoice()));
  ASSERT_TRUE(fz1.StoreVoice(0, PatternVoice(100000, 1)));
  const std::size_t free = fz1.FreeSamples();
  ASSERT_EQ(free, 512u * 1024u - 100000u);
  const unsigned fitsFree = static_cast<unsigned>(free / 512);              // 828 chunks
  const unsigned fitsOverVoice1 = static_cast<unsigned>((free + 100000) / 512);  // 1024

  // Into voice 2, 1024 chunks do not fit: the error reply, and the parameters get it too.
  EXPECT_EQ(Feed(fz1, testing::RemoteLoad(1)), std::vector<Bytes>{testing::Ack()});
  EXPECT_EQ(Feed(fz1, testing::Open(fitsOverVoice1, 1)), std::vector<Bytes>{testing::Error()});
  EXPECT_EQ(fz1.mode(), Mode::kLoadRejected);
  Payload p{};
  EXPECT_EQ(Feed(fz1, testing::ParameterMessage(p)), std::vector<Bytes>{testing::Error()});
  EXPECT_TRUE(Feed(fz1, testing::End()).empty());
  EXPECT_EQ(fz1.voice(1), BlankVoice()) << "nothing stored";

  // Exactly the free memory fits.
  EXPECT_EQ(Feed(fz1, testing::RemoteLoad(1)), std::vector<Bytes>{testing::Ack()});
  EXPECT_EQ(Feed(fz1, testing::Open(fitsFree, 1)), std::vector<Bytes>{testing::Ack()});
  EXPECT_EQ(Feed(fz1, testing::Open(fitsFree + 1, 1)), std::vector<Bytes>{testing::Error()});

  // Over voice 1 its own samples count as free: all 1024 chunks fit there.
  EXPECT_EQ(Feed(fz1, testing::RemoteLoad(0)), std::vector<Bytes>{testing::Ack()});
  EXPECT_EQ(Feed(fz1, testing::Open(fitsOverVoice1, 0)), std::vector<Bytes>{testing::Ack()});

  Options big = NoBank();
  big.memoryMiB = 2;
  EXPECT_EQ(VirtualFz1(big).CapacitySamples(), 1024u * 1024u);
}

TEST(Checksum, WrongChecksumGetsTheErrorReply) {
  VirtualFz1 fz1(NoBank());
  Feed(fz1, testing::RemoteLoad(7));
  Feed(fz1, testing::Open(1, 7));
  const Voice sent = PatternVoice(512, 77);
  Bytes bad = testing::ParameterMessage(sent.payloads[0]);
  bad[134] = (bad[134] + 1) & 0x7F;
  EXPECT_EQ(Feed(fz1, bad), std::vector<Bytes>{testing::Error()});
  Bytes notNibbles = testing::ParameterMessage(sent.payloads[0]);
  notNibbles[6] += 0x10;  // keeps the sum modulo 128 right, but is no nibble
  notNibbles[7] = static_cast<std::uint8_t>(notNibbles[7] + 0x70);
  EXPECT_EQ(Feed(fz1, notNibbles), std::vector<Bytes>{testing::Error()});
  EXPECT_EQ(fz1.mode(), Mode::kLoadParameters) << "a refused message is not counted";
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(Feed(fz1, testing::ParameterMessage(sent.payloads[m])), std::vector<Bytes>{testing::Ack()});
  }
  // A sample block with a wrong checksum: the error reply; it is kept in place and counted.
  Bytes block = testing::SampleMessage(sent.samples.data());
  block[134] = (block[134] + 5) & 0x7F;
  EXPECT_EQ(Feed(fz1, block), std::vector<Bytes>{testing::Error()});
  EXPECT_EQ(fz1.DataChecksumErrors(), 1u);
  for (int b = 1; b < 16; ++b) {
    EXPECT_EQ(Feed(fz1, testing::SampleMessage(sent.samples.data() + 32 * b)), std::vector<Bytes>{testing::Ack()});
  }
  // More blocks than the open request announced are refused.
  EXPECT_EQ(Feed(fz1, testing::SampleMessage(sent.samples.data())), std::vector<Bytes>{testing::Error()});
  Feed(fz1, testing::End());
  EXPECT_EQ(fz1.voice(7).samples, sent.samples);
}

TEST(Channel, MessagesOnAnotherChannelAreIgnored) {
  Options o = NoBank();
  o.channel = 3;
  VirtualFz1 fz1(o);
  for (int other : {1, 2, 4, 16}) {
    EXPECT_TRUE(Feed(fz1, testing::RemoteSave(0, other)).empty()) << "channel " << other;
    EXPECT_TRUE(Feed(fz1, testing::RemoteLoad(0, other)).empty()) << "channel " << other;
  }
  EXPECT_EQ(fz1.mode(), Mode::kIdle);
  auto replies = Feed(fz1, testing::RemoteSave(0, 3));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], testing::Ack(3));
  EXPECT_EQ(replies[0][4], 0x72);
  // Mid-transfer, a message for another instrument changes nothing.
  EXPECT_TRUE(Feed(fz1, testing::Ack(1)).empty());
  replies = Feed(fz1, testing::Ack(3));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], testing::ParameterMessage(fz1.voice(0).payloads[0], 3));
  for (int bad : {0, 17}) {
    Options wrong = NoBank();
    wrong.channel = bad;
    EXPECT_THROW(VirtualFz1{wrong}, std::invalid_argument) << "channel " << bad;
  }
}

TEST(Refusals, VoiceAbove63AndMessagesOutOfPlaceGetTheErrorReply) {
  VirtualFz1 fz1(NoBank());
  struct Case {
    const char* what;
    Bytes message;
  };
  Bytes remoteOther = testing::RemoteSave(0);
  remoteOther[9] = 0x02;
  Bytes shortData = testing::ParameterMessage(Payload{});
  shortData.erase(shortData.begin() + 100, shortData.begin() + 110);
  Bytes unknown = testing::Ack();
  unknown[5] = 0x75;
  const std::vector<Case> cases = {
      {"remote save of voice 64", testing::RemoteSave(64)},
      {"remote load of voice 0x7F", testing::RemoteLoad(0x7F)},
      {"remote request of an unknown mode", remoteOther},
      {"open request outside remote load", testing::Open(1, 0)},
      {"data message outside remote load", testing::ParameterMessage(Payload{})},
      {"data message of the wrong length", shortData},
      {"unknown message type", unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feed(fz1, c.message), std::vector<Bytes>{testing::Error()}) << c.what;
    EXPECT_EQ(fz1.mode(), Mode::kIdle) << c.what;
  }
  // An open request for voice 64 in remote load mode is refused like a full memory.
  Feed(fz1, testing::RemoteLoad(0));
  EXPECT_EQ(Feed(fz1, testing::Open(1, 64)), std::vector<Bytes>{testing::Error()});
  EXPECT_EQ(fz1.mode(), Mode::kLoadRejected);
  // Nothing to send and the end message are never answered.
  Feed(fz1, testing::End());
  EXPECT_TRUE(Feed(fz1, testing::Ack()).empty());
  EXPECT_TRUE(Feed(fz1, testing::End()).empty());
  // Not a Casio message at all: ignored.
  EXPECT_TRUE(Feed(fz1, Bytes{0xF0, 0x43, 0x02, 0x00, 0x70, 0x7F, 0xF7}).empty());
}

TEST(Send, CancelledSendStoresWhatCameAndCutsAnImageLongerThanAnnounced) {
  VirtualFz1 fz1(NoBank());
  // A cancel after chunk 1 of 2: the voice keeps its announced length, the rest silent.
  Voice sent = PatternVoice(1000, 5);
  Feed(fz1, testing::RemoteLoad(3));
  Feed(fz1, testing::Open(2, 3));
  for (int m = 0; m < 3; ++m) Feed(fz1, testing::ParameterMessage(sent.payloads[m]));
  for (int b = 0; b < 16; ++b) Feed(fz1, testing::SampleMessage(sent.samples.data() + 32 * b));
  Feed(fz1, testing::End());
  ASSERT_EQ(fz1.voice(3).samples.size(), 1000u);
  EXPECT_TRUE(std::equal(sent.samples.begin(), sent.samples.begin() + 512, fz1.voice(3).samples.begin()));
  EXPECT_TRUE(std::all_of(fz1.voice(3).samples.begin() + 512, fz1.voice(3).samples.end(),
                          [](std::int16_t s) { return s == 0; }));
  EXPECT_EQ(fz1.voice(3).Image(), sent.Image());

  // An image of 1000 samples after an open request of 1 chunk: the voice ends at 512.
  Feed(fz1, testing::RemoteLoad(4));
  Feed(fz1, testing::Open(1, 4));
  for (int m = 0; m < 3; ++m) Feed(fz1, testing::ParameterMessage(sent.payloads[m]));
  Feed(fz1, testing::End());
  EXPECT_EQ(fz1.voice(4).samples.size(), 512u);
  EXPECT_EQ(fz1.voice(4).Read32(image::kSampleEnd), 512u);

  // An end message before the image is complete stores nothing.
  const Voice five = fz1.voice(5);
  Feed(fz1, testing::RemoteLoad(5));
  Feed(fz1, testing::Open(1, 5));
  Feed(fz1, testing::ParameterMessage(sent.payloads[0]));
  Feed(fz1, testing::End());
  EXPECT_EQ(fz1.voice(5), five);
}

}  // namespace
}  // namespace emulator
