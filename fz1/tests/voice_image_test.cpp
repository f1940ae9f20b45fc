/*
 * Checks the mapping between a voice image and a host wave slot in both directions. A mapping test
 * fills the image or the slot, runs MapImageToHost or MapHostToImage, and reads back the WaveDesc,
 * the side records, the image bytes or the slot's loop choices. Images, counts, found loops and
 * names are globals that outlast a test, so the fixture clears the ones a mapping would otherwise
 * inherit. The last test chains both directions, with the loop choices in the driver state
 * carrying the marks from the receive to the send.
 */
#include "fz1/voice_image.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "driver/state.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/memory.h"

namespace fz1 {
namespace {

using platform::FarPtr;
using platform::ReadU16;
using platform::ReadU32;

// The mapping runs on a slot other than 0, so an index that ignores the slot shows.
constexpr std::uint8_t kSlot = 2;

// The helpers keep no pointers: Desc(), Record() and Image() look their target up at each call, so
// they show what the latest mapping or SetSlot left there.
class VoiceImageTest : public ::testing::Test {
 protected:
  // currentSlot has to be set before a mapping or an image accessor runs, since both choose the
  // image through it. The counts, nameBuffer and the found loops are not cleared here; the tests
  // read them only after a mapping has set them.
  void SetUp() override {
    driver::LibraryStartup();
    hostapp::TheHost().Reset();
    driver::State().currentSlot = kSlot;
    driver::State().slots[kSlot] = {};
    for (VoiceImage& img : voiceImages) img.fill(0);
    requestName.clear();
  }

  hostapp::Host& Host() { return hostapp::TheHost(); }
  FarPtr Desc() { return Host().WaveDesc(kSlot); }
  // The side tables are indexed by record kind and slot together: `base` is the index of that
  // kind's record for slot 0.
  FarPtr Record(std::uint32_t base) { return host::SideRecord(Host().RecordTable(), base + kSlot); }
  std::int16_t RecordSize(std::uint32_t base) { return host::SideSize(Host().SizeTable(), base + kSlot); }
  VoiceImage& Image() { return voiceImages[kSlot]; }
  // Low byte first, to match ReadImage16. There is no range check as in the image accessors, so k
  // may be at most 190.
  void PutImage16(std::uint32_t k, std::uint16_t v) {
    Image()[k] = static_cast<std::uint8_t>(v);
    Image()[k + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  // Writes neither a terminator nor padding, so a shorter name leaves the tail of a longer one
  // standing unless the field is cleared first. The field runs from byte 178 to 191 and takes at
  // most 14 characters.
  void PutName(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) Image()[image::kVoiceName + i] = static_cast<std::uint8_t>(text[i]);
  }
  // Returns all 14 bytes, zeros included, which is why expected values are built with an explicit
  // length.
  std::string ImageName() {
    return std::string(Image().begin() + image::kVoiceName, Image().end());
  }
  // A mono 16-bit wave of `frames` frames in the slot.
  hostapp::Wave MonoWave(std::size_t frames) {
    // Channels and sample width stay at the defaults of Wave; the frame counts expected below rely
    // on these being one channel and two bytes.
    hostapp::Wave w;
    w.data.assign(frames * 2, 0);
    return w;
  }
  void SetLoopModes(const std::array<std::uint16_t, 8>& modes) {
    for (std::uint32_t i = 0; i < 8; ++i) PutImage16(image::LoopModeAt(i), modes[i]);
  }
  std::array<std::uint16_t, 8> LoopModes() {
    std::array<std::uint16_t, 8> m{};
    for (std::uint32_t i = 0; i < 8; ++i) m[i] = ReadImage16(image::LoopModeAt(i));
    return m;
  }
};

// ---- Accessors ---------------------------------------------------------------------------

TEST_F(VoiceImageTest, AccessorsAreLittleEndianOnTheCurrentSlotsImage) {
  // The value comes first, the offset second. Bytes 20 to 23 become 11 22 33 44 (hex), so two
  // bytes read from 21 give 0x3322.
  WriteImage32(0x44332211, 20);
  EXPECT_EQ(Image()[20], 0x11);
  EXPECT_EQ(Image()[23], 0x44);
  EXPECT_EQ(ReadImage32(20), 0x44332211u);
  EXPECT_EQ(ReadImage24(20), 0x332211u) << "the fourth byte is not read";
  EXPECT_EQ(ReadImage16(21), 0x3322);
  EXPECT_EQ(voiceImages[0][20], 0) << "another slot's image is untouched";
  // The image has 192 bytes: a four-byte access at 188 ends exactly at the last one, and one at
  // 189 would need byte 192.
  WriteImage32(7, 188);
  EXPECT_EQ(ReadImage32(188), 7u);
  EXPECT_THROW(ReadImage32(189), std::out_of_range);
  EXPECT_THROW(WriteImage32(1, 190), std::out_of_range);
  // Adding the width to this offset would wrap round to 1 and look valid. CheckedAt compares k
  // with the size first and subtracts only afterwards.
  EXPECT_THROW(ReadImage16(0xFFFFFFFFu), std::out_of_range);
}

// The period is in nanoseconds, computed as 1000000 / (rate / 1000): 36000 gives 1000000 / 36 =
// 27777.8, rounded to 27778. For rate 0 the inner quotient is zero, and 1 is put in place of the
// division.
TEST(SamplePeriod, RoundsHalvesAwayFromZeroAndZeroRateGivesOne) {
  EXPECT_EQ(SamplePeriod(36000), 27778);
  EXPECT_EQ(SamplePeriod(18000), 55556);
  EXPECT_EQ(SamplePeriod(9000), 111111);
  EXPECT_EQ(SamplePeriod(0), 1);
  EXPECT_EQ(SamplePeriod(44100), 22676);  // 22675.7
  EXPECT_EQ(SamplePeriod(1), 1000000000);
}

// ---- Receive: image to host --------------------------------------------------------------

TEST_F(VoiceImageTest, ReceiveWritesTheFormatLengthAndSamplerRecordInTheServicesOrder) {
  // 1100 - 100 gives 1000 frames, hence 2000 data bytes at two bytes a frame; at 18000 frames a
  // second that is 36000 bytes a second.
  WriteImage32(100, image::kSampleStart);
  WriteImage32(1100, image::kSampleEnd);
  Image()[image::kRateCode] = image::kRate18000;
  Image()[image::kUnityNote] = 64;
  Host().ClearCalls();
  MapImageToHost();

  EXPECT_EQ(totalSamples, 1000);
  EXPECT_EQ(remainingSamples, 1000);
  FarPtr d = Desc();
  EXPECT_EQ(ReadU16(d, host::wave::kFormatTag), 1);
  EXPECT_EQ(ReadU16(d, host::wave::kChannels), 1);
  EXPECT_EQ(ReadU32(d, host::wave::kSamplesPerSec), 18000u);
  EXPECT_EQ(ReadU32(d, host::wave::kAvgBytesPerSec), 36000u);
  EXPECT_EQ(ReadU16(d, host::wave::kBlockAlign), 2);
  EXPECT_EQ(ReadU16(d, host::wave::kBitsPerSample), 16);
  EXPECT_EQ(ReadU32(d, host::wave::kDataLength), 2000u);

  FarPtr s = Record(host::side::kSamplerBase);
  ASSERT_FALSE(s.IsNull());
  using namespace host::sampler;
  // SetSamplerRecord zeroes the record from the manufacturer field on before it writes, so the
  // pitch fraction and the SMPTE offset, which it does not set, must read 0 here.
  const std::pair<std::uint32_t, std::uint32_t> fields[] = {
      {kManufacturer, 0x44}, {kProduct, 0},    {kSamplePeriod, 55556}, {kUnityNote, 64},
      {kPitchFraction, 0},   {kSmpteFormat, 30}, {kSmpteOffset, 0},   {kLoopCount, 8},
      {kSamplerDataLength, 0}};
  for (auto [at, value] : fields) EXPECT_EQ(ReadU32(s, at), value) << "sampler byte " << at;

  // GetWaveDesc, GetSideTables, sampler, loops, GetSideTables, name, NotifySlotChanged.
  std::vector<std::uint16_t> services;
  std::vector<std::uint16_t> types;
  for (const hostapp::ServiceCall& c : Host().Calls()) {
    services.push_back(c.service);
    // For an allocation, word12 holds the record type; the expected order is sampler, loops, name.
    if (c.service == host::kAllocSideRecord) types.push_back(c.word12);
    // GetSideTables is asked for without a slot, so there is none to compare.
    if (c.service != host::kGetSideTables) {
      EXPECT_EQ(c.slot, kSlot) << "service " << c.service;
    }
  }
  // GetSideTables occurs twice because PutNameToHost fetches the tables for itself rather than
  // taking them from MapImageToHost.
  EXPECT_EQ(services, (std::vector<std::uint16_t>{1, 8, 262, 262, 8, 262, 261}));
  EXPECT_EQ(types, (std::vector<std::uint16_t>{4, 3, 2}));
}

TEST_F(VoiceImageTest, ReceivedRateCodesSetTheRateOrKeepTheHostsAndGiveThePeriod) {
  struct Case {
    std::uint8_t code;
    std::uint32_t hostRate;
    std::uint32_t rate;
    std::uint32_t period;
  };
  // Codes 0 to 2 replace the host's 44100. Code 3 stands for no rate, so the WaveDesc keeps its
  // own, and the byte rate and period are derived from that, down to period 1 for a host rate of
  // 0.
  const Case cases[] = {
      {0, 44100, 36000, 27778}, {1, 44100, 18000, 55556}, {2, 44100, 9000, 111111},
      {3, 44100, 44100, 22676}, {3, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Set again for each case, because the mapping before may have replaced it.
    platform::WriteU32(Desc(), host::wave::kSamplesPerSec, c.hostRate);
    Image()[image::kRateCode] = c.code;
    MapImageToHost();
    EXPECT_EQ(ReadU32(Desc(), host::wave::kSamplesPerSec), c.rate) << int{c.code};
    EXPECT_EQ(ReadU32(Desc(), host::wave::kAvgBytesPerSec), 2 * c.rate) << int{c.code};
    EXPECT_EQ(ReadU32(Record(host::side::kSamplerBase), host::sampler::kSamplePeriod), c.period)
        << int{c.code};
  }
}

TEST_F(VoiceImageTest, ReceivedNamesBecomeEvenLengthNameRecords) {
  struct Case {
    const char* imageName;  // bytes from 178 on; the rest stays zero
    std::string text;       // the record's text bytes, NUL and pad included
    std::uint16_t requested;
  };
  // The size asked for is the name's length plus 2, while the stored length is the name plus its
  // NUL, rounded up to even. "ABC" asks for 5 and stores 4; "ABCD" asks for 6 and stores 5 + 1 =
  // 6.
  const Case cases[] = {
      {"ABCDEFGHIJKLMN", std::string("ABCDEFGHIJKLM\0", 14), 15},  // no zero: 13 read, 191 never
      {"", std::string("\0\0", 2), 2},
      {"ABC", std::string("ABC\0", 4), 5},
      {"ABCD", std::string("ABCD\0\0", 6), 6},
  };
  for (const Case& c : cases) {
    std::fill(Image().begin() + image::kVoiceName, Image().end(), 0);
    PutName(c.imageName);
    Host().ClearCalls();
    MapImageToHost();
    FarPtr r = Record(host::side::kNameBase);
    ASSERT_FALSE(r.IsNull()) << c.imageName;
    ASSERT_EQ(ReadU32(r, host::name_record::kDataLength), c.text.size()) << c.imageName;
    // The 'x' filling makes sure that the zeros compared below come from the record.
    std::string text(c.text.size(), 'x');
    platform::ReadBytes(r, host::name_record::kText,
                        {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(text, c.text) << c.imageName;
    std::uint16_t requested = 0;
    // The sampler and loop records are allocated through the same service, so the name's request
    // has to be picked out by type.
    for (const hostapp::ServiceCall& call : Host().Calls()) {
      if (call.service == host::kAllocSideRecord && call.word12 == host::side::kTypeName) {
        requested = call.requestedSize;
      }
    }
    EXPECT_EQ(requested, c.requested) << c.imageName;
    EXPECT_EQ(Host().GetSlot(kSlot).name, c.text.substr(0, c.text.find('\0'))) << c.imageName;
  }
}

TEST_F(VoiceImageTest, ReceivedLoopsBecomeTheLoopTableAndTheHighestMarkedLoopWins) {
  WriteImage32(5000, image::kSampleEnd);
  // Loop 0: start = end (not in use). Loop 1: fourth bytes set, which are not part of it.
  WriteImage32(0x01000010, image::LoopStartAt(1));
  WriteImage32(0xFF000200, image::LoopEndAt(1));
  // Loops 2 to 7 run from 200-250 up to 700-750, so each can be told apart in the table.
  for (std::uint32_t i = 2; i < 8; ++i) {
    WriteImage32(100 * i, image::LoopStartAt(i));
    WriteImage32(100 * i + 50, image::LoopEndAt(i));
  }
  // 0 marks a sustain loop and 1024 a release loop; other values, such as 7, are no mark. Each
  // later mark overwrites the earlier one, so of loops 1 and 3 the sustain loop is 3, and of 4 and
  // 5 the release loop is 5.
  SetLoopModes({1, 0, 1, 0, 1024, 1024, 7, 1});
  MapImageToHost();

  FarPtr t = Record(host::side::kLoopBase);
  ASSERT_FALSE(t.IsNull());
  using namespace host::loop;
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(ReadU32(t, EntryAt(i) + kIdentifier), 2047 + i);
    EXPECT_EQ(ReadU32(t, EntryAt(i) + kFraction), 0u);
    EXPECT_EQ(ReadU32(t, EntryAt(i) + kPlayCount), 0u);
  }
  EXPECT_EQ(ReadU32(t, EntryAt(0) + kType), kTypeEmpty);
  EXPECT_EQ(ReadU32(t, EntryAt(0) + kStart), 0xFFFFFFFFu);
  EXPECT_EQ(ReadU32(t, EntryAt(0) + kEnd), 0xFFFFFFFFu);
  EXPECT_EQ(ReadU32(t, EntryAt(1) + kType), kTypeForward);
  // Start and end are read as 24 bits, so 0x01000010 arrives as 0x10 and 0xFF000200 as 0x200.
  EXPECT_EQ(ReadU32(t, EntryAt(1) + kStart), 0x10u);
  EXPECT_EQ(ReadU32(t, EntryAt(1) + kEnd), 0x200u);
  EXPECT_EQ(ReadU32(t, EntryAt(7) + kStart), 700u);
  EXPECT_EQ(ReadU32(t, EntryAt(7) + kEnd), 750u);

  EXPECT_EQ(foundSustainLoop, 3);
  EXPECT_EQ(foundReleaseLoop, 5);
  // The send dialog shows them as the entries "4" and "6": position = loop + 1.
  EXPECT_EQ(driver::State().slots[kSlot].sustainLoopChoice, 4);
  EXPECT_EQ(driver::State().slots[kSlot].releaseLoopChoice, 6);
  EXPECT_EQ(driver::State().slots[0].sustainLoopChoice, 0) << "other slots keep theirs";

  // No loop carries a mark: loop number 0 as before, but the dialog shows "None.".
  SetLoopModes({1, 1, 2, 1, 1, 1, 1, 1});
  MapImageToHost();
  EXPECT_EQ(foundSustainLoop, 0);
  EXPECT_EQ(foundReleaseLoop, 0);
  // The loop number is 0 both without a mark and with a mark on loop 0; this flag is what
  // separates position 0 from position 1.
  EXPECT_FALSE(sustainMarkFound);
  EXPECT_EQ(driver::State().slots[kSlot].sustainLoopChoice, 0);
  EXPECT_EQ(driver::State().slots[kSlot].releaseLoopChoice, 0);

  // A mark on loop 0 is found as loop 0, shown as "1".
  SetLoopModes({0, 1, 1, 1, 1, 1, 1, 1024});
  MapImageToHost();
  EXPECT_EQ(driver::State().slots[kSlot].sustainLoopChoice, 1);
  EXPECT_EQ(driver::State().slots[kSlot].releaseLoopChoice, 8);
}

TEST_F(VoiceImageTest, ARefusedRecordIsSkippedAndTheRestStillMapped) {
  PutName("KICK");
  WriteImage32(64, image::kSampleEnd);
  // Loop 2 carries a sustain mark, but marks are gathered while the loop table is written, so a
  // refused table leaves the choice at 0.
  SetLoopModes({1, 1, 0, 1, 1, 1, 1, 1});
  Host().RefuseSideRecords(host::side::kTypeLoops, true);
  Host().RefuseSideRecords(host::side::kTypeSampler, true);
  MapImageToHost();
  // A missing record may show as a null address or as a size that is not positive; either is
  // accepted.
  EXPECT_TRUE(Record(host::side::kLoopBase).IsNull() || RecordSize(host::side::kLoopBase) <= 0);
  EXPECT_TRUE(Record(host::side::kSamplerBase).IsNull() || RecordSize(host::side::kSamplerBase) <= 0);
  EXPECT_EQ(foundSustainLoop, 0) << "no loop table written, no loop found";
  EXPECT_EQ(driver::State().slots[kSlot].sustainLoopChoice, 0);
  EXPECT_EQ(Host().GetSlot(kSlot).name, "KICK");
  EXPECT_EQ(ReadU32(Desc(), host::wave::kDataLength), 128u);

  Host().RefuseSideRecords(host::side::kTypeName, true);
  Host().ClearCalls();
  MapImageToHost();
  ASSERT_FALSE(Host().Calls().empty());
  // PutNameToHost notifies outside the allocation's condition, so the call comes last whether or
  // not a name record was granted.
  EXPECT_EQ(Host().Calls().back().service, host::kNotifySlotChanged) << "the host is told anyway";
}

TEST_F(VoiceImageTest, ALengthOfZeroOrBelowOrBeyondAnyVoiceGivesTheHostNone) {
  struct Case {
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t total;
    std::uint32_t dataLength;
  };
  // The counts keep the raw difference, taken as a signed number: 100 - 500 stays -400. Only the
  // data length given to the host becomes 0, for a difference of zero or less or above 1 << 20
  // frames; that limit itself still passes as 2 << 20 bytes.
  const Case cases[] = {
      {500, 100, -400, 0},
      {300, 300, 0, 0},
      {0, 1u << 20, 1 << 20, 2u << 20},  // the largest voice the instrument holds
      {0, (1u << 20) + 1, (1 << 20) + 1, 0},
      {0, 0x7FFFFFFF, 0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) {
    WriteImage32(c.start, image::kSampleStart);
    WriteImage32(c.end, image::kSampleEnd);
    MapImageToHost();
    EXPECT_EQ(totalSamples, c.total);
    EXPECT_EQ(remainingSamples, c.total);
    EXPECT_EQ(ReadU32(Desc(), host::wave::kDataLength), c.dataLength) << c.start << " " << c.end;
  }
}

// ---- Send: host to image -----------------------------------------------------------------

TEST_F(VoiceImageTest, SendRateCodesAtTheBoundaries) {
  // Both limits are exclusive and lie midway between neighbouring rates: 27000 between 36000 and
  // 18000, 13500 between 18000 and 9000. 0x80000000 turns negative as a signed rate, fails both
  // comparisons and gets the lowest rate's code.
  const std::pair<std::uint32_t, std::uint8_t> cases[] = {
      {27001, 0}, {27000, 1}, {13501, 1}, {13500, 2}, {44100, 0}, {8000, 2}, {0, 2}, {0x80000000u, 2}};
  Host().SetSlot(kSlot, MonoWave(10));
  for (auto [rate, code] : cases) {
    platform::WriteU32(Desc(), host::wave::kSamplesPerSec, rate);
    MapHostToImage();
    EXPECT_EQ(Image()[image::kRateCode], code) << rate;
  }
}

TEST_F(VoiceImageTest, SendSetsTheAddressesFromTheFrameCountAndLeavesOtherBytes) {
  // A non-zero filling shows which bytes the mapping writes and which it leaves alone.
  Image().fill(0xAA);
  hostapp::Wave stereo8;
  stereo8.channels = 2;
  stereo8.bitsPerSample = 8;
  stereo8.data.assign(2000, 0x80);
  struct Case {
    hostapp::Wave wave;
    std::int32_t frames;
  };
  // The frame count is bytes / channels / bytes per sample: 2000 / 1 / 2 for the mono wave and
  // 2000 / 2 / 1 for the stereo one, 1000 in both cases.
  const Case cases[] = {{MonoWave(1000), 1000}, {stereo8, 1000}, {MonoWave(0), 0}};
  for (const Case& c : cases) {
    Host().SetSlot(kSlot, c.wave);
    MapHostToImage();
    EXPECT_EQ(totalSamples, c.frames);
    EXPECT_EQ(ReadImage32(image::kSampleStart), 0u);
    EXPECT_EQ(ReadImage32(image::kSampleEnd), static_cast<std::uint32_t>(c.frames));
    EXPECT_EQ(ReadImage32(image::kRangeStart), 0u);
    EXPECT_EQ(ReadImage32(image::kRangeEnd), static_cast<std::uint32_t>(c.frames));
  }
  for (std::uint32_t k : {16u, 19u, 84u, 99u, 116u, 175u}) EXPECT_EQ(Image()[k], 0xAA) << k;

  // A wave description without channels or with under 8 bits has no frames: length 0.
  platform::WriteU32(Desc(), host::wave::kDataLength, 4000);
  // The last case left a length of 0, so 4000 is set first; otherwise the total would be 0
  // regardless. Zero channels, and 4 bits with 4 / 8 = 0 whole bytes, would both be divisors of
  // zero without the mapping's test.
  platform::WriteU16(Desc(), host::wave::kChannels, 0);
  MapHostToImage();
  EXPECT_EQ(totalSamples, 0);
  platform::WriteU16(Desc(), host::wave::kChannels, 1);
  platform::WriteU16(Desc(), host::wave::kBitsPerSample, 4);
  MapHostToImage();
  EXPECT_EQ(totalSamples, 0);
}

TEST_F(VoiceImageTest, SendNamesComeFromTheNameRecordElseFromTheRequestName) {
  Image().fill(0xAA);
  struct Case {
    std::optional<std::string> hostName;
    std::string request;
    std::string expected;  // bytes 178..191
  };
  // A send takes at most 12 characters from either source, so the last two of the 14 bytes stay
  // zero. requestName counts only when the slot has no usable name record.
  const Case cases[] = {
      {"KICK", "IGNORED", std::string("KICK\0\0\0\0\0\0\0\0\0\0", 14)},
      {"ABCDEFGHIJKLMNOP", "", std::string("ABCDEFGHIJKL\0\0", 14)},
      {std::nullopt, "SNAREDRUM1234567", std::string("SNAREDRUM123\0\0", 14)},
      {std::nullopt, "", std::string(14, '\0')},
  };
  for (const Case& c : cases) {
    hostapp::Wave w = MonoWave(4);
    w.name = c.hostName;
    Host().SetSlot(kSlot, w);
    requestName = c.request;
    MapHostToImage();
    EXPECT_EQ(ImageName(), c.expected) << c.hostName.value_or("(none)") << " / " << c.request;
  }
}

TEST_F(VoiceImageTest, SendUnityNoteIsTheSamplerRecordsLowByteElse60) {
  hostapp::Wave w = MonoWave(4);
  hostapp::Sampler s;
  // Only the first byte of the little-endian field is read, so 0x1234 arrives as 0x34.
  s.unityNote = 0x1234;
  w.sampler = s;
  Host().SetSlot(kSlot, w);
  MapHostToImage();
  EXPECT_EQ(Image()[image::kUnityNote], 0x34);
  Host().SetSlot(kSlot, MonoWave(4));
  MapHostToImage();
  EXPECT_EQ(Image()[image::kUnityNote], 60);
}

TEST_F(VoiceImageTest, SendLoopsFromA48ByteLoopTableAndUnusedOnesAtTheEnd) {
  hostapp::Wave w = MonoWave(3000);
  hostapp::Loop used;
  used.start = 100;
  used.end = 2900;
  hostapp::Loop empty;
  empty.type = host::loop::kTypeEmpty;
  empty.start = 5;
  empty.end = 6;
  w.loops = {used, empty};
  Host().SetSlot(kSlot, w);
  // Two entries of 24 bytes. Loop i is read only if the table reaches 24 * (i + 1) bytes: loop 1
  // needs 48 and is held, loop 2 needs 72 and is not.
  ASSERT_EQ(RecordSize(host::side::kLoopBase), 48);
  // Bytes beyond the last loop must not be read even if a stale value lies there.
  for (std::uint32_t i = 0; i < 8; ++i) WriteImage32(0x5555, image::LoopStartAt(i));
  MapHostToImage();
  EXPECT_EQ(ReadImage32(image::LoopStartAt(0)), 100u);
  EXPECT_EQ(ReadImage32(image::LoopEndAt(0)), 2900u);
  // Loop 1 is in the table but marked empty, so its 5 and 6 are dropped; the rest lie beyond the
  // table. Both kinds get the frame count as start and end.
  for (std::uint32_t i = 1; i < 8; ++i) {
    EXPECT_EQ(ReadImage32(image::LoopStartAt(i)), 3000u) << i;
    EXPECT_EQ(ReadImage32(image::LoopEndAt(i)), 3000u) << i;
  }
  Host().SetSlot(kSlot, MonoWave(3000));  // no loop table at all
  MapHostToImage();
  EXPECT_EQ(ReadImage32(image::LoopStartAt(0)), 3000u);
}

TEST_F(VoiceImageTest, SendMarksExactlyTheLoopsTheSlotsChoicesName) {
  using Modes = std::array<std::uint16_t, 8>;
  const Modes before = {0, 1024, 0, 1024, 7, 1, 0, 2};
  struct Case {
    std::uint16_t sustainChoice;  // loop-box positions: 0 "None.", k loop k - 1
    std::uint16_t releaseChoice;
    Modes after;
  };
  // In the second case loop 2 first turns to 0, then to 1024. In the fourth, loop 4 loses its 7
  // because it is chosen, while elsewhere the 7 survives. Positions above 8 are treated like 0.
  const Case cases[] = {
      {0, 0, {1, 1, 1, 1, 7, 1, 1, 2}},            // "None." takes every mark away
      {3, 3, {1, 1, 1024, 1, 7, 1, 1, 2}},         // S = R: sustain first, so release wins
      {1, 8, {0, 1, 1, 1, 7, 1, 1, 1024}},
      {5, 6, {1, 1, 1, 1, 0, 1024, 1, 2}},         // other modes only change when chosen
      {9, 0xFFFF, {1, 1, 1, 1, 7, 1, 1, 2}},       // no such entry: no loop
  };
  Host().SetSlot(kSlot, MonoWave(100));
  for (const Case& c : cases) {
    // Restored for each case, since the mapping edits the modes in place and would otherwise start
    // from the previous result.
    SetLoopModes(before);
    driver::State().slots[kSlot].sustainLoopChoice = c.sustainChoice;
    driver::State().slots[kSlot].releaseLoopChoice = c.releaseChoice;
    driver::State().slots[0].sustainLoopChoice = 2;  // another slot's choice has no say
    MapHostToImage();
    EXPECT_EQ(LoopModes(), c.after) << c.sustainChoice << "/" << c.releaseChoice;
  }
}

TEST_F(VoiceImageTest, AReceivedVoiceGoesBackWithItsOwnLoopsAndMarks) {
  WriteImage32(4000, image::kSampleEnd);
  Image()[image::kRateCode] = image::kRate9000;
  Image()[image::kUnityNote] = 48;
  PutName("STRINGS");
  WriteImage32(1000, image::LoopStartAt(2));
  WriteImage32(3000, image::LoopEndAt(2));
  WriteImage32(3500, image::LoopStartAt(4));
  WriteImage32(3999, image::LoopEndAt(4));
  SetLoopModes({1, 1, 0, 1, 1024, 1, 1, 1});
  // The receive turns these marks into choices 3 and 5 in the driver state. They outlive the
  // clearing of the image below and are the send's only source for the marks.
  MapImageToHost();
  // The host keeps the wave's bytes; the slot's wave now has 4000 frames.
  hostapp::Wave w = Host().GetSlot(kSlot);
  // 8000 bytes are 4000 mono 16-bit frames, matching the received length; the send counts frames
  // from the host's data length, not from the old image.
  w.data.assign(8000, 0);
  Host().SetSlot(kSlot, w);

  // Zeroed modes mean that all eight loops start out with a sustain mark, so the send has to
  // remove it from every loop but the chosen one.
  Image().fill(0);  // build it from the host alone (and the slot's choices)
  MapHostToImage();
  EXPECT_EQ(ReadImage32(image::kSampleEnd), 4000u);
  EXPECT_EQ(Image()[image::kRateCode], image::kRate9000);
  EXPECT_EQ(Image()[image::kUnityNote], 48);
  EXPECT_EQ(ImageName(), std::string("STRINGS\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(ReadImage32(image::LoopStartAt(2)), 1000u);
  EXPECT_EQ(ReadImage32(image::LoopEndAt(2)), 3000u);
  EXPECT_EQ(ReadImage32(image::LoopStartAt(4)), 3500u);
  EXPECT_EQ(ReadImage32(image::LoopEndAt(4)), 3999u);
  EXPECT_EQ(ReadImage32(image::LoopStartAt(0)), 4000u) << "a loop not in use goes to the end";
  EXPECT_EQ(LoopModes()[2], image::kModeSustain);
  EXPECT_EQ(LoopModes()[4], image::kModeRelease);
  EXPECT_EQ(LoopModes()[0], image::kModeNeither) << "a sustain mark (mode 0) not chosen is taken away";
}

}  // namespace
}  // namespace fz1
