// The fault matrix: every exchange of a receive and of a send, against every way the virtual
// FZ-1 can misbehave. Each case runs one whole transfer through CALLSAMPDLL on a cable paced
// at 31 250 baud on the simulated clock (so a late copy of a reply reaches the next exchange,
// as it would on a real cable), and checks the result code, the two texts, that the MIDI
// ports are closed and no global block is left, and what the host's wave (receive) or the
// instrument (send) holds afterwards.
//
// The virtual FZ-1 numbers its outgoing messages from 1:
//   receive of voice "10" (150 samples, 5 blocks)    send of 1200 frames (3 chunks)
//    1  acknowledge of the remote save request         1  acknowledge of the remote load request
//    2  voice announcement (awaited, not examined)     2  acknowledge of the open request
//    3..18  parameter dump messages 1..16              3..5  acknowledges of parameters 1..3
//   19..23  sample blocks 1..5                         6..53 acknowledges of data messages 1..48
//   24  (never sent: the drain's acknowledge)         54 (never sent: the end message)
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/state.h"
#include "emulator/faults.h"
#include "emulator/sysex.h"
#include "emulator/voice.h"
#include "fz1/voice_image.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"
#include "tests/support/transfer_rig.h"

namespace fz1 {
namespace {

constexpr int kVoice = 9;  // listed as "10"
constexpr std::uint8_t kReceiveSlot = 1;
constexpr std::uint8_t kSendSlot = 2;
constexpr std::size_t kVoiceSamples = 150;
constexpr std::size_t kSendFrames = 1200;
constexpr int kSendDataMessages = 3 + 48;  // parameters, then 3 chunks of 16

constexpr const char* kSaveMode = "Could Not Get FZ-1 Into Remote Save Mode.";
constexpr const char* kLoadMode = "Could Not Get FZ-1 Into Remote Load Mode.";
constexpr const char* kOpen = "Could Not Open MIDI on FZ-1.";
constexpr const char* kGetParameters = "Could Not Get FZ-1 Sample Parameters.";
constexpr const char* kSendParameters = "Could Not Send FZ-1 Sample Parameters.";
constexpr const char* kBlockReceive = "Error Occurred During Block Receive.";
constexpr const char* kTransfer = "Error Occurred During Sample Transfer.";
constexpr const char* kTimeout = "Timeout Waiting For Sysex.";
constexpr const char* kErrMidi = "\"ERR MIDI\" was received from FZ-1.";
constexpr const char* kUnrecognized = "Unrecognized response was received from FZ-1";
constexpr const char* kWrongChecksum = "A data message from the FZ-1 had a wrong checksum.";
constexpr const char* kNotData = "The FZ-1 sent something other than a data message.";
constexpr const char* kIncomplete = "A data message from the FZ-1 was cut short or too long.";

emulator::Voice MatrixVoice() {
  emulator::Voice v = emulator::BlankVoice();
  v.samples.resize(kVoiceSamples);
  for (std::size_t n = 0; n < kVoiceSamples; ++n) {
    v.samples[n] = static_cast<std::int16_t>(static_cast<int>(n) * 389 - 20000);
  }
  v.Write32(emulator::image::kSampleEnd, kVoiceSamples);
  v.Write32(emulator::image::kRangeEnd, kVoiceSamples);
  v.Write32(emulator::image::kLoopStart, 20);
  v.Write32(emulator::image::kLoopEnd, 100);
  v.Write16(emulator::image::kLoopMode, emulator::image::kSustainMode);
  for (int i = 1; i < emulator::kLoopCount; ++i) v.Write16(emulator::image::kLoopMode + 2 * i, emulator::image::kNoMode);
  v.Write8(emulator::image::kUnityNote, 64);
  v.Write8(emulator::image::kRateCode, emulator::image::k18000Hz);
  v.SetName("MATRIX");
  for (std::size_t m = emulator::kImageMessages; m < emulator::kParameterMessages; ++m) {
    for (std::size_t j = 0; j < emulator::kPayloadBytes; ++j) v.payloads[m][j] = static_cast<std::uint8_t>(m * 16 + j);
  }
  return v;
}

// What the host's slots hold before the transfer, so that a wave left alone shows.
hostapp::Wave WaveBefore() {
  hostapp::Wave w;
  w.samplesPerSec = 9000;
  w.data.assign(100, 0x5A);
  w.name = "BEFORE";
  w.sampler = hostapp::Sampler{};
  w.loops = {hostapp::Loop{.identifier = 0, .type = 0, .start = 3, .end = 40, .fraction = 0, .playCount = 0}};
  return w;
}

hostapp::Wave SendWave() {
  hostapp::Wave w;
  w.data.resize(kSendFrames * 2);
  for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  w.name = "SENT";
  return w;
}

// ---- The receive: what each exchange took off the cable -----------------------------------

// One message as the FZ-1 sent it, the source of one block that a receive wrote.
struct Source {
  enum Kind { kDump, kBlock } kind;
  int index = 0;  // dump 1..16, block 1..5
};
constexpr Source D(int m) { return {Source::kDump, m}; }
constexpr Source B(int j) { return {Source::kBlock, j}; }

emulator::sysex::Message MessageOf(Source s) {
  namespace sx = emulator::sysex;
  static const emulator::Voice voice = MatrixVoice();
  sx::Message m;
  switch (s.kind) {
    case Source::kDump: m = sx::DataMessage(0, voice.payloads[static_cast<std::size_t>(s.index - 1)]); break;
    case Source::kBlock: {
      sx::SampleBlock block{};
      for (std::size_t k = 0; k < sx::kBlockSamples; ++k) {
        std::size_t n = static_cast<std::size_t>(s.index - 1) * sx::kBlockSamples + k;
        if (n < voice.samples.size()) block[k] = voice.samples[n];
      }
      m = sx::SampleMessage(0, block);
      break;
    }
  }
  return m;
}

// The 64 bytes a receive keeps of a block: byte j is the nibble pair at 6 + 2j (high nibble
// second).
std::array<std::uint8_t, 64> Kept(Source s) {
  std::vector<std::uint8_t> buffer = MessageOf(s);
  buffer.resize(emulator::sysex::kDataLength, 0);
  std::array<std::uint8_t, 64> bytes{};
  for (std::size_t j = 0; j < bytes.size(); ++j) {
    bytes[j] = static_cast<std::uint8_t>(buffer[7 + 2 * j] * 16 + buffer[6 + 2 * j]);
  }
  return bytes;
}

// What the host's records hold once the driver has mapped an image, worked out by hand from
// the bytes each row leaves in the image (the three messages in their places, 64 bytes each):
// the length is sampleEnd (bytes 4..7) - sampleStart (0..3), two bytes a sample in the data
// length, none when it is not above 0 or beyond any voice; loop i runs from bytes 20 + 4i to
// 52 + 4i (24 bits each) and is in use when the two differ; the unity note is byte 176; the
// rate code byte 177 (0: 36 000 Hz, 1: 18 000 Hz) with the sample period in ns of that rate;
// the name starts at byte 178.
//
// The matrix voice: length 150, loop 0 from 20 to 100, unity note 64, 18 000 Hz, "MATRIX". So
// its first dump message holds the length and loop 0, its second only loop modes (bytes 100
// on; loop ends 3..7 are 0), its third the note, the rate and the name.
struct Loop {
  std::uint32_t number, start, end;
};
struct Records {
  std::uint32_t samplesPerSec;
  std::uint32_t samplePeriod;
  std::uint32_t dataLength;
  std::uint32_t unityNote;
  std::vector<Loop> loops;  // those in use
  std::string name;
};
// The three dump messages as the voice has them.
const Records kWholeImage{18000, 55556, 300, 64, {{0, 20, 100}}, "MATRIX"};
// Nothing arrived: all zero.
const Records kNoImage{36000, 27778, 0, 0, {}, ""};
// The first message alone, or the first two (the second adds no field of these).
const Records kFirstMessage{36000, 27778, 300, 0, {{0, 20, 100}}, ""};
// The first message twice, then the second: the length words in the second place give loops
// 4 and 6 the end 150; byte 176 is the second message's mode of loop 6 (1), the rate code
// its high byte 0, the name its mode of loop 7: 1.
const Records kFirstTwice{36000, 27778, 300, 1, {{0, 20, 100}, {4, 0, 150}, {6, 0, 150}}, "\x01"};
// The second message twice: the third place holds loop modes.
const Records kSecondTwice{36000, 27778, 300, 1, {{0, 20, 100}}, "\x01"};

struct ReceiveWave {
  bool untouched = false;
  Records records;
  std::vector<Source> blocks;  // every block written, in order (also those of the drain)
};
ReceiveWave Untouched() { return {true, {}, {}}; }
ReceiveWave Mapped(const Records& records, std::vector<Source> blocks = {}) {
  return {false, records, std::move(blocks)};
}
const std::vector<Source> kBlocks = {B(1), B(2), B(3), B(4), B(5)};
ReceiveWave Complete() { return Mapped(kWholeImage, kBlocks); }
// A copy of one reply lands in the next exchange: every later reply is one exchange late, and
// the drain takes the last block.
const std::vector<Source> kBlocksOneLate = {D(16), B(1), B(2), B(3), B(4), B(5)};

struct ReceiveCase {
  std::string fault;
  std::uint16_t result;
  const char* summary;  // checked when the result is 255
  const char* detail;
  ReceiveWave wave;
};

// The host's wave for the expected records: mono 16-bit, the sampler record with Casio's
// manufacturer id 0x44, SMPTE format 30 and 8 loops, the eight loop entries (identifiers
// 2047 on; an entry in no use has type 255, start and end all ones), and the blocks written,
// up to the data length.
hostapp::Wave ExpectedWave(const ReceiveWave& expected, std::uint32_t* dataLength) {
  if (expected.untouched) {
    *dataLength = static_cast<std::uint32_t>(WaveBefore().data.size());
    return WaveBefore();
  }
  const Records& r = expected.records;
  hostapp::Wave w;
  w.channels = 1;
  w.bitsPerSample = 16;
  w.samplesPerSec = r.samplesPerSec;
  w.name = r.name;
  w.sampler = hostapp::Sampler{.manufacturer = 0x44, .product = 0, .samplePeriod = r.samplePeriod,
                               .unityNote = r.unityNote, .pitchFraction = 0, .smpteFormat = 30,
                               .smpteOffset = 0, .loopCount = 8, .samplerDataLength = 0};
  for (std::uint32_t i = 0; i < 8; ++i) {
    w.loops.push_back({.identifier = 2047 + i, .type = 255, .start = 0xFFFFFFFF, .end = 0xFFFFFFFF,
                       .fraction = 0, .playCount = 0});
  }
  for (const Loop& l : r.loops) {
    w.loops[l.number] = {.identifier = 2047 + l.number, .type = 0, .start = l.start, .end = l.end,
                         .fraction = 0, .playCount = 0};
  }
  *dataLength = r.dataLength;
  for (Source s : expected.blocks) {
    auto bytes = Kept(s);
    w.data.insert(w.data.end(), bytes.begin(), bytes.end());
  }
  if (w.data.size() > *dataLength) w.data.resize(*dataLength);
  return w;
}

// ---- The send: what reached the instrument ------------------------------------------------

struct SendCase {
  const char* fault;
  std::uint16_t result;
  const char* summary;
  const char* detail;
  int dataMessages;  // parameter and sample data messages the driver sent
  bool endMessage;
};

class FaultMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RemoveAllMidiDevices();
    platform::UseSimulatedClock(1000);
    hostapp::TheHost().Reset();
    for (VoiceImage& image : voiceImages) image.fill(0);  // as at load
    rig_ = std::make_unique<proof::DriverRig>(directory_, proof::Settings{});
    rig_->Open();
  }
  void TearDown() override {
    rig_->Close();
    rig_.reset();
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
    std::filesystem::remove_all(directory_);
  }

  // A fresh instrument with the fault, on a fresh cable, chosen as the driver's devices.
  std::shared_ptr<proof::MeteredFz1Peer> Instrument(const std::string& fault, int run) {
    emulator::Options options;
    std::string why;
    auto parsed = emulator::ParseFault(fault, &why);
    EXPECT_TRUE(parsed) << why;
    if (parsed) options.faults.push_back(*parsed);
    auto fz1 = std::make_shared<proof::MeteredFz1Peer>(options);
    fz1->WithInstrument([](emulator::VirtualFz1& f) { return f.StoreVoice(kVoice, MatrixVoice()); });
    rig_->Connect(platform::RegisterLoopbackDevice(fz1, platform::kMidiBaud, "fz1 " + std::to_string(run)));
    return fz1;
  }
  void ChooseVoice() {
    jobs::SampleListAnswers answers;
    answers.entry = kVoice;
    rig_->frontend().Answer(answers);
  }
  void ExpectTexts(std::uint16_t result, std::uint16_t expected, const char* summary, const char* detail) {
    ASSERT_EQ(result, expected);
    if (expected != host::kResultFailed) return;
    EXPECT_EQ(rig_->Summary(), summary);
    EXPECT_EQ(rig_->Detail(), detail);
  }

  std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("fz1-fault-matrix-" + std::to_string(::getpid()));
  std::unique_ptr<proof::DriverRig> rig_;
};

TEST_F(FaultMatrixTest, EveryReceiveExchangeAgainstEveryFault) {
  std::vector<ReceiveCase> cases = {
      // The remote save request: its acknowledge is judged; the announcement only awaited.
      {"silence@1", 255, kSaveMode, kTimeout, Untouched()},
      {"error@1", 255, kSaveMode, kErrMidi, Untouched()},
      // A cut reply ends when the announcement's F0 comes: byte 5 was never received.
      {"short@1:3", 255, kSaveMode, kUnrecognized, Untouched()},
      {"badsum@1", 0, nullptr, nullptr, Complete()},
      {"status@1", 255, kSaveMode, kUnrecognized, Untouched()},
      // The announcement fills both buffers; its byte 5 is no acknowledge.
      {"garbage@1", 255, kSaveMode, kUnrecognized, Untouched()},
      // The announcement reaches the first parameter exchange: it is no data message.
      {"extra@1", 255, kGetParameters, kNotData, Mapped(kNoImage)},
      {"delay@1:6000", 255, kSaveMode, kTimeout, Untouched()},

      {"silence@2", 255, kSaveMode, kTimeout, Untouched()},
      {"error@2", 0, nullptr, nullptr, Complete()},
      {"short@2:3", 255, kSaveMode, kTimeout, Untouched()},
      {"badsum@2", 0, nullptr, nullptr, Complete()},
      {"status@2", 0, nullptr, nullptr, Complete()},
      {"garbage@2", 255, kSaveMode, kTimeout, Untouched()},
      {"extra@2", 255, kGetParameters, kNotData, Mapped(kNoImage)},
      {"delay@2:6000", 255, kSaveMode, kTimeout, Untouched()},

      // Parameter dump 1: each reply is judged as a sample block is. A failure maps the image
      // received so far (nothing), and nothing of the refused reply; no data phase.
      {"silence@3", 255, kGetParameters, kTimeout, Mapped(kNoImage)},
      {"error@3", 255, kGetParameters, kErrMidi, Mapped(kNoImage)},
      {"short@3:3", 255, kGetParameters, kTimeout, Mapped(kNoImage)},
      {"badsum@3", 255, kGetParameters, kWrongChecksum, Mapped(kNoImage)},
      {"status@3", 255, kGetParameters, kIncomplete, Mapped(kNoImage)},
      {"garbage@3", 255, kGetParameters, kTimeout, Mapped(kNoImage)},
      // A sound copy cannot be told from the next message: every later one is one late.
      {"extra@3", 0, nullptr, nullptr, Mapped(kFirstTwice, kBlocksOneLate)},
      {"delay@3:6000", 255, kGetParameters, kTimeout, Mapped(kNoImage)},

      {"silence@4", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"error@4", 255, kGetParameters, kErrMidi, Mapped(kFirstMessage)},
      {"short@4:3", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"badsum@4", 255, kGetParameters, kWrongChecksum, Mapped(kFirstMessage)},
      {"status@4", 255, kGetParameters, kIncomplete, Mapped(kFirstMessage)},
      {"garbage@4", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"extra@4", 0, nullptr, nullptr, Mapped(kSecondTwice, kBlocksOneLate)},
      {"delay@4:6000", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},

      // The third message: the first two are mapped, with zeros where the note, the rate and
      // the name go.
      {"silence@5", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"error@5", 255, kGetParameters, kErrMidi, Mapped(kFirstMessage)},
      {"short@5:3", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"badsum@5", 255, kGetParameters, kWrongChecksum, Mapped(kFirstMessage)},
      {"status@5", 255, kGetParameters, kIncomplete, Mapped(kFirstMessage)},
      {"garbage@5", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},
      {"extra@5", 0, nullptr, nullptr, Mapped(kWholeImage, kBlocksOneLate)},
      {"delay@5:6000", 255, kGetParameters, kTimeout, Mapped(kFirstMessage)},

      // Block 3 of 5: a failure keeps the blocks before it and the full data length. A block
      // is judged: the error reply, one cut by a status byte, or one whose checksum fails,
      // fails it as a time-out does, and nothing of it is written.
      {"silence@21", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2)})},
      {"error@21", 255, kBlockReceive, kErrMidi, Mapped(kWholeImage, {B(1), B(2)})},
      {"short@21:3", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2)})},
      {"badsum@21", 255, kBlockReceive, kWrongChecksum, Mapped(kWholeImage, {B(1), B(2)})},
      {"status@21", 255, kBlockReceive, kIncomplete, Mapped(kWholeImage, {B(1), B(2)})},
      {"garbage@21", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2)})},
      // A copy of a sound block passes: the blocks after it come one exchange late.
      {"extra@21", 0, nullptr, nullptr, Mapped(kWholeImage, {B(1), B(2), B(3), B(3), B(4), B(5)})},
      {"delay@21:6000", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2)})},

      // The last block.
      {"silence@23", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      {"error@23", 255, kBlockReceive, kErrMidi, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      {"short@23:3", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      {"badsum@23", 255, kBlockReceive, kWrongChecksum, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      {"status@23", 255, kBlockReceive, kIncomplete, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      {"garbage@23", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},
      // The drain takes the copy, past the data length, and ends by the time-out unreported.
      {"extra@23", 0, nullptr, nullptr, Mapped(kWholeImage, {B(1), B(2), B(3), B(4), B(5), B(5)})},
      {"delay@23:6000", 255, kBlockReceive, kTimeout, Mapped(kWholeImage, {B(1), B(2), B(3), B(4)})},

      // The drain's acknowledge is never answered, whatever would befall the answer.
      {"silence@24", 0, nullptr, nullptr, Complete()},
      {"error@24", 0, nullptr, nullptr, Complete()},
      {"short@24:3", 0, nullptr, nullptr, Complete()},
      {"badsum@24", 0, nullptr, nullptr, Complete()},
      {"status@24", 0, nullptr, nullptr, Complete()},
      {"garbage@24", 0, nullptr, nullptr, Complete()},
      {"extra@24", 0, nullptr, nullptr, Complete()},
      {"delay@24:6000", 0, nullptr, nullptr, Complete()},
  };
  // Parameter dumps 4 to 16 are received and dropped: only their absence and their type
  // count (a damaged data message is dropped like a sound one).
  for (int n = 6; n <= 18; ++n) {
    const std::string at = "@" + std::to_string(n);
    cases.insert(cases.end(), {
        {"silence" + at, 255, kGetParameters, kTimeout, Mapped(kWholeImage)},
        {"error" + at, 255, kGetParameters, kErrMidi, Mapped(kWholeImage)},
        {"short" + at + ":3", 255, kGetParameters, kTimeout, Mapped(kWholeImage)},
        {"badsum" + at, 0, nullptr, nullptr, Complete()},
        {"status" + at, 0, nullptr, nullptr, Complete()},
        {"garbage" + at, 255, kGetParameters, kTimeout, Mapped(kWholeImage)},
        {"extra" + at, 0, nullptr, nullptr, Mapped(kWholeImage, kBlocksOneLate)},
        {"delay" + at + ":6000", 255, kGetParameters, kTimeout, Mapped(kWholeImage)},
    });
  }
  hostapp::Host& host = hostapp::TheHost();
  int run = 0;
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.fault);
    host.SetSlot(kReceiveSlot, WaveBefore());
    voiceImages[kReceiveSlot].fill(0);
    auto fz1 = Instrument(c.fault, ++run);
    const int blocksBefore = platform::LiveGlobalBlocks();
    ChooseVoice();

    ExpectTexts(rig_->Receive(kReceiveSlot), c.result, c.summary, c.detail);
    EXPECT_EQ(platform::OpenMidiHandles(), 0);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocksBefore);

    std::uint32_t dataLength = 0;
    const hostapp::Wave expected = ExpectedWave(c.wave, &dataLength);
    EXPECT_EQ(host.GetSlot(kReceiveSlot), expected);
    EXPECT_EQ(platform::ReadU32(host.WaveDesc(kReceiveSlot), host::wave::kDataLength), dataLength);
    if (!c.wave.untouched) {
      EXPECT_EQ(host.StoredData(kReceiveSlot).size(), 64 * c.wave.blocks.size());
    }
    platform::RemoveAllMidiDevices();
  }
}

TEST_F(FaultMatrixTest, EverySendExchangeAgainstEveryFault) {
  const SendCase cases[] = {
      // The remote load request: its acknowledge is judged. A copy of it arrives during the
      // 5 000 ms pause, when no buffer waits.
      {"silence@1", 255, kLoadMode, kTimeout, 0, false},
      {"error@1", 255, kLoadMode, kErrMidi, 0, false},
      {"short@1:3", 255, kLoadMode, kTimeout, 0, false},
      {"badsum@1", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@1", 255, kLoadMode, kUnrecognized, 0, false},
      {"garbage@1", 255, kLoadMode, kTimeout, 0, false},
      {"extra@1", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@1:6000", 255, kLoadMode, kTimeout, 0, false},

      // The open request: its reply is awaited, never judged.
      {"silence@2", 255, kOpen, kTimeout, 0, false},
      {"error@2", 0, nullptr, nullptr, kSendDataMessages, true},
      {"short@2:3", 255, kOpen, kTimeout, 0, false},
      {"badsum@2", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@2", 0, nullptr, nullptr, kSendDataMessages, true},
      {"garbage@2", 255, kOpen, kTimeout, 0, false},
      {"extra@2", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@2:6000", 255, kOpen, kTimeout, 0, false},

      // Each parameter message: judged; the first failure stops them, and no end message.
      {"silence@3", 255, kSendParameters, kTimeout, 1, false},
      {"error@3", 255, kSendParameters, kErrMidi, 1, false},
      {"short@3:3", 255, kSendParameters, kTimeout, 1, false},
      {"badsum@3", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@3", 255, kSendParameters, kUnrecognized, 1, false},
      {"garbage@3", 255, kSendParameters, kTimeout, 1, false},
      // The copy answers the next message, each acknowledge comes one message late, and the
      // last one arrives when none is awaited.
      {"extra@3", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@3:6000", 255, kSendParameters, kTimeout, 1, false},

      {"silence@4", 255, kSendParameters, kTimeout, 2, false},
      {"error@4", 255, kSendParameters, kErrMidi, 2, false},
      {"short@4:3", 255, kSendParameters, kTimeout, 2, false},
      {"badsum@4", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@4", 255, kSendParameters, kUnrecognized, 2, false},
      {"garbage@4", 255, kSendParameters, kTimeout, 2, false},
      {"extra@4", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@4:6000", 255, kSendParameters, kTimeout, 2, false},

      {"silence@5", 255, kSendParameters, kTimeout, 3, false},
      {"error@5", 255, kSendParameters, kErrMidi, 3, false},
      {"short@5:3", 255, kSendParameters, kTimeout, 3, false},
      {"badsum@5", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@5", 255, kSendParameters, kUnrecognized, 3, false},
      {"garbage@5", 255, kSendParameters, kTimeout, 3, false},
      {"extra@5", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@5:6000", 255, kSendParameters, kTimeout, 3, false},

      // Data message 20 (chunk 2 of 3): only the error reply refuses it; a failure ends its
      // chunk at once, the third chunk is not sent, and the end message follows.
      {"silence@25", 255, kTransfer, kTimeout, 3 + 20, true},
      {"error@25", 255, kTransfer, kErrMidi, 3 + 20, true},
      {"short@25:3", 255, kTransfer, kTimeout, 3 + 20, true},
      {"badsum@25", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@25", 0, nullptr, nullptr, kSendDataMessages, true},
      {"garbage@25", 255, kTransfer, kTimeout, 3 + 20, true},
      {"extra@25", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@25:6000", 255, kTransfer, kTimeout, 3 + 20, true},

      // The last data message.
      {"silence@53", 255, kTransfer, kTimeout, kSendDataMessages, true},
      {"error@53", 255, kTransfer, kErrMidi, kSendDataMessages, true},
      {"short@53:3", 255, kTransfer, kTimeout, kSendDataMessages, true},
      {"badsum@53", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@53", 0, nullptr, nullptr, kSendDataMessages, true},
      {"garbage@53", 255, kTransfer, kTimeout, kSendDataMessages, true},
      {"extra@53", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@53:6000", 255, kTransfer, kTimeout, kSendDataMessages, true},

      // The end message awaits nothing, so nothing that could befall an answer matters.
      {"silence@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"error@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"short@54:3", 0, nullptr, nullptr, kSendDataMessages, true},
      {"badsum@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"status@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"garbage@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"extra@54", 0, nullptr, nullptr, kSendDataMessages, true},
      {"delay@54:6000", 0, nullptr, nullptr, kSendDataMessages, true},
  };
  hostapp::Host& host = hostapp::TheHost();
  const hostapp::Wave wave = SendWave();
  std::vector<std::int16_t> samples(kSendFrames);
  for (std::size_t n = 0; n < kSendFrames; ++n) {
    samples[n] = static_cast<std::int16_t>(wave.data[2 * n] | (wave.data[2 * n + 1] << 8));
  }
  int run = 0;
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.fault);
    host.SetSlot(kSendSlot, wave);
    auto fz1 = Instrument(c.fault, ++run);
    const int blocksBefore = platform::LiveGlobalBlocks();
    ChooseVoice();

    ExpectTexts(rig_->Send(kSendSlot, "Z:\\WAVES\\SENT.WAV"), c.result, c.summary, c.detail);
    EXPECT_EQ(platform::OpenMidiHandles(), 0);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocksBefore);
    EXPECT_EQ(host.GetSlot(kSendSlot), wave) << "a send writes nothing into the host's wave";

    const proof::Traffic traffic = fz1->traffic();
    EXPECT_EQ(traffic.CountOf(0x74), static_cast<std::size_t>(c.dataMessages));
    EXPECT_EQ(traffic.CountOf(0x71), c.endMessage ? 1u : 0u);
    if (c.result == host::kResultDone) {
      auto stored = fz1->WithInstrument([](emulator::VirtualFz1& f) {
        auto s = f.Samples(kVoice);
        return std::vector<std::int16_t>(s.begin(), s.end());
      });
      EXPECT_EQ(stored, samples) << "the instrument holds the wave";
    }
    platform::RemoveAllMidiDevices();
  }
}

}  // namespace
}  // namespace fz1
