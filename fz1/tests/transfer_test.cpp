// Receiving and sending whole samples through CALLSAMPDLL, against the virtual FZ-1 on an
// unpaced loopback cable and the simulated clock, with the host program's own slots and the
// scripted dialog frontend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <optional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/state.h"
#include "emulator/loopback_peer.h"
#include "emulator/sysex.h"
#include "emulator/virtual_fz1.h"
#include "fz1/voice_image.h"
#include "fz1_files/sent_voice.h"
#include "fz1_files/voice_file.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/scripted.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"
#include "tests/support/scratch_directory.h"
#include "ui/progress.h"

namespace fz1 {
namespace {

namespace fs = std::filesystem;
namespace image = emulator::image;
using platform::FarPtr;

std::vector<std::int16_t> Ramp(int frames) {
  std::vector<std::int16_t> samples(frames);
  for (int n = 0; n < frames; ++n) samples[n] = static_cast<std::int16_t>(n * 37 - 20000);
  return samples;
}

// A voice as the instrument holds it: samples, rate, name; loops not in use lie at the end.
emulator::Voice MakeVoice(const std::vector<std::int16_t>& samples, std::uint8_t rateCode, std::string_view name) {
  emulator::Voice v;
  v.samples = samples;
  auto length = static_cast<std::uint32_t>(samples.size());
  v.Write32(image::kSampleStart, 0);
  v.Write32(image::kSampleEnd, length);
  v.Write32(image::kRangeEnd, length);
  for (int i = 0; i < emulator::kLoopCount; ++i) {
    v.Write32(image::kLoopStart + 4 * i, length);
    v.Write32(image::kLoopEnd + 4 * i, length);
    v.Write16(image::kLoopMode + 2 * i, image::kNoMode);
  }
  v.Write8(image::kUnityNote, 60);
  v.Write8(image::kRateCode, rateCode);
  v.SetName(name);
  return v;
}

hostapp::Wave MonoWave(const std::vector<std::int16_t>& samples, std::uint32_t rate = 36000) {
  hostapp::Wave w;
  w.channels = 1;
  w.bitsPerSample = 16;
  w.samplesPerSec = rate;
  for (std::int16_t s : samples) {
    w.data.push_back(static_cast<std::uint8_t>(s & 0xFF));
    w.data.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  return w;
}

std::vector<std::int16_t> SamplesOf(const hostapp::Wave& w) {
  std::vector<std::int16_t> s(w.data.size() / 2);
  for (std::size_t n = 0; n < s.size(); ++n) s[n] = static_cast<std::int16_t>(w.data[2 * n] | (w.data[2 * n + 1] << 8));
  return s;
}

// The virtual FZ-1 behind a tap on the cable: every message from the driver, with the tick at
// which its last byte reached the instrument.
class TappedFz1Peer : public platform::LoopbackPeer {
 public:
  struct Message {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
    std::uint8_t type() const { return bytes.size() > 5 ? bytes[5] : 0; }
  };

  explicit TappedFz1Peer(std::shared_ptr<emulator::VirtualFz1Peer> fz1) : fz1_(std::move(fz1)) {}
  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, platform::LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      if (b == 0xF0) partial_.clear();
      partial_.push_back(b);
      if (b == 0xF7) messages.push_back({platform::GetTickCount(), partial_});
    }
    fz1_->OnBytesFromDriver(bytes, link);
  }
  std::vector<Message> OfType(std::uint8_t type) const {
    std::vector<Message> found;
    for (const Message& m : messages) {
      if (m.type() == type) found.push_back(m);
    }
    return found;
  }
  // The samples of every sample data message, decoded as the instrument reads them: sample k
  // is the nibbles at 6 + 4k .. 9 + 4k, lowest first. The parameter messages come first.
  std::vector<std::int16_t> SamplesSent() const {
    std::vector<std::int16_t> samples;
    const std::vector<Message> data = OfType(0x74);
    for (std::size_t m = 3; m < data.size(); ++m) {
      for (int k = 0; k < 32; ++k) {
        const std::uint8_t* n = &data[m].bytes[6 + 4 * k];
        samples.push_back(static_cast<std::int16_t>(n[0] | n[1] << 4 | n[2] << 8 | n[3] << 12));
      }
    }
    return samples;
  }

  std::vector<Message> messages;

 private:
  std::shared_ptr<emulator::VirtualFz1Peer> fz1_;
  std::vector<std::uint8_t> partial_;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseSimulatedClock(1000);
    driver::LibraryStartup();
    platform::SetModuleFileNameForTesting(driver::State().module, (dir_ / "libFZ1.so").string());
    hostapp::TheHost().Reset();
    frontend_.SetProgressOutput(&progress_);
    platform::SetFrontend(&frontend_);
    Connect({});
    blocks_ = platform::LiveGlobalBlocks();
    Call(driver::kOpen, [](FarPtr r) { platform::WriteU16(r, host::samp::kHostWindow, hostapp::TheHost().Window().Handle()); });
  }

  void TearDown() override {
    Call(driver::kClose);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks_) << "every exchange frees what it made";
    platform::SetFrontend(nullptr);
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
  }

  void Connect(emulator::Options options) {
    fz1_ = std::make_shared<emulator::VirtualFz1Peer>(std::move(options));
    tap_ = std::make_shared<TappedFz1Peer>(fz1_);
    ConnectPeer(tap_);
  }
  // Another instrument at the far end of the cable, chosen as the driver's devices.
  void ConnectPeer(std::shared_ptr<platform::LoopbackPeer> peer) {
    platform::RemoveAllMidiDevices();
    platform::MidiDeviceIds ids = platform::RegisterLoopbackDevice(std::move(peer), 0, "virtual FZ-1");
    Call(driver::kSetMidi, [&](FarPtr r) {
      platform::WriteU16(r, host::samp::kMidiOutDevice, ids.output);
      platform::WriteU16(r, host::samp::kMidiInDevice, ids.input);
      platform::WriteU8(r, host::samp::kMidiOutChannel, 1);
    });
  }

  void Store(int voice, const emulator::Voice& v) {
    std::string error;
    ASSERT_TRUE(fz1_->WithInstrument([&](emulator::VirtualFz1& f) { return f.StoreVoice(voice - 1, v, &error); })) << error;
  }
  // The instrument's voice once the bytes still on the cable (the end message, which
  // awaits no reply) have reached it.
  emulator::Voice Instrument(int voice) {
    platform::RunScheduledEventsUntilIdle();
    return fz1_->WithInstrument([&](emulator::VirtualFz1& f) { return f.voice(voice - 1); });
  }

  template <typename Fill = void (*)(FarPtr)>
  std::uint16_t Call(std::uint8_t command, Fill fill = [](FarPtr) {}) {
    platform::FillBytes(request_.block, 0, host::samp::kSize, 0);
    for (std::uint32_t at : kUntouched) platform::WriteU8(request_.block, at, static_cast<std::uint8_t>(0xC0 + at));
    fill(request_.block);
    platform::WriteU8(request_.block, host::samp::kCommand, command);
    std::vector<std::uint8_t> before = UntouchedBytes();
    CALLSAMPDLL(request_.block.SegPtr());
    EXPECT_EQ(UntouchedBytes(), before) << "bytes 0, 1 and 18 to 23 belong to the host";
    return host::Result(request_.block);
  }
  static constexpr std::uint32_t kUntouched[] = {0, 1, 18, 19, 20, 21, 22, 23};
  std::vector<std::uint8_t> UntouchedBytes() {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t at : kUntouched) bytes.push_back(platform::ReadU8(request_.block, at));
    return bytes;
  }

  std::uint16_t Receive(int slot, int voice) {
    jobs::SampleListAnswers a;
    a.entry = voice - 1;
    frontend_.Answer(a);
    return Call(driver::kReceive, [slot](FarPtr r) { host::SetSlot(r, static_cast<std::uint8_t>(slot)); });
  }

  std::uint16_t Send(int slot, int voice, jobs::SampleListAnswers a = {}, std::string fileName = "C:\\WAVES\\KICK.WAV") {
    a.entry = voice - 1;
    frontend_.Answer(a);
    fileName_.Set(fileName);
    return Call(driver::kSend, [&](FarPtr r) {
      host::SetSlot(r, static_cast<std::uint8_t>(slot));
      host::SetPointerB(r, fileName_.block);
    });
  }

  std::string Summary() { return platform::ReadCString(host::PointerB(request_.block), 0, 80); }
  std::string Detail() { return platform::ReadCString(host::PointerA(request_.block), 0, 80); }

  // The percentages shown after the display's set-up text "0.0".
  std::vector<std::string> Percentages() {
    std::vector<std::string> shown;
    std::istringstream lines(progress_.str());
    for (std::string line; std::getline(lines, line);) {
      if (auto at = line.find(" % completed"); at != std::string::npos) shown.push_back(line.substr(2, at - 2));
    }
    if (!shown.empty() && shown.front() == "0.0") shown.erase(shown.begin());
    return shown;
  }

  std::vector<hostapp::ServiceCall> CallsOf(std::uint16_t service) {
    std::vector<hostapp::ServiceCall> calls;
    for (const auto& c : hostapp::TheHost().Calls()) {
      if (c.service == service) calls.push_back(c);
    }
    return calls;
  }

  struct Block {
    Block(std::uint32_t size) : handle(platform::GlobalAlloc(platform::GHND, size)), block(platform::GlobalLock(handle)) {}
    ~Block() { platform::GlobalFree(handle); }
    platform::HGLOBAL handle;
    FarPtr block;
  };
  struct FileName : Block {
    FileName() : Block(256) {}
    void Set(const std::string& name) {
      platform::WriteU8(block, 0, static_cast<std::uint8_t>(name.size()));
      platform::WriteBytes(block, 1, {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
    }
  };

  tests::ScratchDirectory scratch_{"fz1-transfer"};
  const fs::path dir_ = scratch_.path();
  jobs::ScriptedFrontend frontend_;
  std::ostringstream progress_;
  std::shared_ptr<emulator::VirtualFz1Peer> fz1_;
  std::shared_ptr<TappedFz1Peer> tap_;
  Block request_{host::samp::kSize};
  FileName fileName_;
  int blocks_ = 0;
};

TEST_F(TransferTest, ReceiveOfOneHundredSamplesTakesFourBlocksThenDrains) {
  Store(7, MakeVoice(Ramp(100), 0, "SHORT"));
  ASSERT_EQ(Receive(1, 7), host::kResultDone) << Summary() << " / " << Detail();

  std::vector<hostapp::ServiceCall> writes = CallsOf(host::kWriteWaveData);
  ASSERT_EQ(writes.size(), 4u) << "the instrument stays silent after the last block";
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].position, 32 * i);
    EXPECT_EQ(writes[i].byteCount, 64);
    EXPECT_EQ(writes[i].slot, 1);
  }
  EXPECT_EQ(remainingSamples, 0) << "set to 0 by the drain's failed block";
  EXPECT_TRUE(Percentages().empty()) << "fewer than 21 blocks show no percentage";

  hostapp::Wave got = hostapp::TheHost().GetSlot(1);
  EXPECT_EQ(SamplesOf(got), Ramp(100));
  EXPECT_EQ(got.samplesPerSec, 36000u);
  EXPECT_EQ(got.name, "SHORT");
  EXPECT_EQ(hostapp::TheHost().StoredData(1).size(), 128u * 2) << "whole blocks land; the file keeps 100";
  EXPECT_EQ(driver::State().slots[1].lastReceiveVoice, 6);

  // After close and a new open the list still preselects that voice: confirmed as shown,
  // it receives the same voice again.
  Call(driver::kClose);
  Call(driver::kOpen, [](FarPtr r) { platform::WriteU16(r, host::samp::kHostWindow, hostapp::TheHost().Window().Handle()); });
  Store(7, MakeVoice(Ramp(64), 0, "AGAIN"));
  frontend_.Answer({});
  ASSERT_EQ(Call(driver::kReceive, [](FarPtr r) { host::SetSlot(r, 1); }), host::kResultDone) << Detail();
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).name, "AGAIN");
}

TEST_F(TransferTest, TimeOutsComeFromTheSettingsFileAtTheStartOfEachTransfer) {
  // The drain after the last block ends by the long time-out, and the confirmed dialog writes
  // back the settings in force.
  struct Case {
    const char* ini;  // null: no settings file
    std::uint32_t waitMs;
    std::vector<const char*> after;
  };
  const Case cases[] = {
      {nullptr, 5000, {"[Wavoria]", "FZ1_ShortTimeOut=50", "FZ1_LongTimeOut=500", "ChannelSelected=0"}},
      {"[Wavoria]\nFZ1_LongTimeOut=20\n", 200, {"FZ1_LongTimeOut=20"}},
      // A value that is no time-out at all counts as the default.
      {"[Wavoria]\nFZ1_LongTimeOut=abc\n", 5000, {"FZ1_LongTimeOut=500"}},
  };
  Store(8, MakeVoice(Ramp(64), 0, "TIMED"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no settings file");
    if (c.ini) std::ofstream(dir_ / "QZ.INI") << c.ini;
    const std::uint32_t start = platform::GetTickCount();
    ASSERT_EQ(Receive(0, 8), host::kResultDone) << Detail();
    const std::uint32_t elapsed = platform::GetTickCount() - start;
    EXPECT_GE(elapsed, c.waitMs);
    EXPECT_LT(elapsed, c.waitMs + 500);
    std::ifstream in(dir_ / "QZ.INI");
    std::stringstream ini;
    ini << in.rdbuf();
    for (const char* line : c.after) EXPECT_NE(ini.str().find(line), std::string::npos) << line << " in " << ini.str();
  }
}

TEST_F(TransferTest, ReceiveShowsAPercentageEveryTwentyFirstBlock) {
  Store(2, MakeVoice(Ramp(6720), 1, "LONG"));
  ASSERT_EQ(Receive(0, 2), host::kResultDone) << Detail();
  std::vector<std::string> expected;
  for (int p = 10; p <= 100; p += 10) expected.push_back(std::to_string(p) + ".0");
  EXPECT_EQ(Percentages(), expected);
  EXPECT_EQ(hostapp::TheHost().GetSlot(0).samplesPerSec, 18000u);
}

TEST_F(TransferTest, SendOfAThousandFramesGoesAsTwoWholeChunks) {
  hostapp::TheHost().SetSlot(2, MonoWave(Ramp(1000)));
  ASSERT_EQ(Send(2, 17), host::kResultDone) << Summary() << " / " << Detail();

  std::vector<hostapp::ServiceCall> reads = CallsOf(host::kReadWaveData);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].position, 0u);
  EXPECT_EQ(reads[1].position, 512u);
  EXPECT_EQ(reads[1].byteCount, 1024);
  EXPECT_EQ(Percentages(), (std::vector<std::string>{"51.2", "100.0"}));

  emulator::Voice stored = Instrument(17);
  EXPECT_EQ(stored.samples, Ramp(1000)) << "1024 samples arrived, cut to sampleEnd";
  EXPECT_EQ(stored.Name(), "KICK") << "the file name without its extension";
  EXPECT_EQ(driver::State().slots[2].lastSendVoice, 16);
}

TEST_F(TransferTest, SendPausesFiveSecondsAfterTheRemoteLoadRequestAndThreeHundredAfterTheOpen) {
  hostapp::TheHost().SetSlot(0, MonoWave(Ramp(600)));
  ASSERT_EQ(Send(0, 3), host::kResultDone) << Detail();
  platform::RunScheduledEventsUntilIdle();  // the end message, which awaits nothing, arrives
  const std::vector<TappedFz1Peer::Message>& m = tap_->messages;
  ASSERT_EQ(m.size(), 1u + 1u + 3u + 32u + 1u);
  EXPECT_EQ(m[0].type(), 0x7F);
  EXPECT_EQ(m[1].type(), 0x70);
  EXPECT_EQ(m[1].tick - m[0].tick, 5000u) << "5 000 ms after the remote load request";
  EXPECT_EQ(m[2].tick - m[1].tick, 300u) << "300 ms after the open request";
  for (std::size_t i = 3; i < m.size(); ++i) EXPECT_EQ(m[i].tick, m[2].tick) << "and no other pause, message " << i;
  EXPECT_EQ(m.back().type(), 0x71);
}

TEST_F(TransferTest, EveryExchangeOfASendWaitsTheLongTimeOut) {
  // No settings file: the long time-out is 500 (5 000 ms), the short one 50 (500 ms). The
  // instrument falls silent at one message; the send waits 5 000 ms for its answer, then
  // ends: at once before the data phase, with the end message after a data message.
  struct Case {
    const char* fault;  // silent from the instrument's answer to the driver's N-th message
    std::size_t silent;  // N - 1
    std::uint8_t type;
  };
  const Case cases[] = {
      {"silence@1", 0, 0x7F}, {"silence@2", 1, 0x70}, {"silence@3", 2, 0x74},
      {"silence@5", 4, 0x74}, {"silence@9", 8, 0x74}, {"silence@37", 36, 0x74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    emulator::Options options;
    options.faults.push_back(*emulator::ParseFault(c.fault));
    Connect(std::move(options));
    hostapp::TheHost().SetSlot(0, MonoWave(Ramp(1000)));
    EXPECT_EQ(Send(0, 3), host::kResultFailed);
    EXPECT_EQ(Detail(), "Timeout Waiting For Sysex.");
    const std::uint32_t end = platform::GetTickCount();
    platform::RunScheduledEventsUntilIdle();
    const std::vector<TappedFz1Peer::Message>& m = tap_->messages;
    ASSERT_GT(m.size(), c.silent);
    EXPECT_EQ(m[c.silent].type(), c.type);
    const bool dataPhase = c.silent >= 5;
    ASSERT_EQ(m.size(), c.silent + 1 + (dataPhase ? 1 : 0)) << "nothing more but the end message";
    const std::uint32_t next = dataPhase ? m.back().tick : end;
    EXPECT_EQ(next - m[c.silent].tick, 5001u) << "the first tick past 5 000 ms";
  }
}

// The open request announces the chunks of 512 frames, rounded up, and the instrument gets
// 16 data messages each, the last chunk filled up with what zeros give: 0 for 16-bit data,
// (0 - 128) x 256 = -32768 for 8-bit data. The transfer buffer holds other bytes before.
TEST_F(TransferTest, SendAnnouncesWholeChunksAndFillsUpTheLast) {
  struct Case {
    std::uint16_t channels, bits;
    int frames;
    std::uint8_t chunks;
    std::int16_t fill;
  };
  const Case cases[] = {
      {1, 16, 512, 1, 0}, {1, 16, 513, 2, 0}, {1, 16, 0, 0, 0}, {1, 16, 600, 2, 0},
      {1, 8, 513, 2, -32768}, {2, 8, 600, 2, -32768}, {2, 16, 513, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.channels) + " x " + std::to_string(c.bits));
    Connect({});
    hostapp::Wave w;
    w.channels = c.channels;
    w.bitsPerSample = c.bits;
    w.data.assign(static_cast<std::size_t>(c.frames) * c.channels * (c.bits / 8), 0x11);
    hostapp::TheHost().SetSlot(0, w);
    platform::FillBytes(hostapp::TheHost().TransferBuffer(), 0, 4096, 0x5A);
    jobs::SampleListAnswers a;
    a.channel = 0;
    ASSERT_EQ(Send(0, 3, a), host::kResultDone) << Detail();

    const std::vector<TappedFz1Peer::Message> open = tap_->OfType(0x70);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(open[0].bytes.begin() + 9, open[0].bytes.begin() + 13),
              (std::vector<std::uint8_t>{c.chunks, 0, 0, 0}));
    ASSERT_EQ(tap_->OfType(0x74).size(), 3u + 16u * c.chunks);
    const std::vector<std::int16_t> sent = tap_->SamplesSent();
    ASSERT_EQ(sent.size(), 512u * c.chunks);
    const std::int16_t data = c.bits == 16 ? 0x1111 : (0x11 - 128) * 256;
    for (std::size_t n = 0; n < sent.size(); ++n) {
      ASSERT_EQ(sent[n], n < static_cast<std::size_t>(c.frames) ? data : c.fill) << "sample " << n;
    }
  }
}

TEST_F(TransferTest, SendOfEachFormatAndChannelTakesItsBytesPerFrame) {
  // Frame n holds left L(n) and right R(n); 8-bit data is unsigned around 128.
  auto left16 = [](int n) { return static_cast<std::int16_t>(n * 37 - 20000); };
  auto right16 = [](int n) { return static_cast<std::int16_t>(300 - n * 11); };
  auto left8 = [](int n) { return static_cast<std::uint8_t>(n & 0xFF); };
  auto right8 = [](int n) { return static_cast<std::uint8_t>(255 - (n & 0xFF)); };
  auto wide = [](std::uint8_t x) { return static_cast<std::int16_t>((x - 128) * 256); };
  struct Case {
    const char* what;
    std::uint16_t channels, bits;
    std::optional<int> channel;
    std::uint16_t byteCount;
    std::function<std::int16_t(int)> expected;
  };
  const Case cases[] = {
      {"16-bit stereo, Left", 2, 16, 0, 2048, left16},
      {"16-bit stereo, Right", 2, 16, 1, 2048, right16},
      {"16-bit stereo, Sum", 2, 16, 2, 2048,
       [&](int n) { return static_cast<std::int16_t>(right16(n) / 2 + left16(n) / 2); }},
      {"8-bit mono, whatever the stored choice", 1, 8, std::nullopt, 512, [&](int n) { return wide(left8(n)); }},
      {"8-bit stereo, Right", 2, 8, 1, 1024, [&](int n) { return wide(right8(n)); }},
      {"8-bit stereo, Left", 2, 8, 0, 1024, [&](int n) { return wide(left8(n)); }},
  };
  constexpr int kFrames = 600;
  for (const Case& c : cases) {
    hostapp::Wave w;
    w.channels = c.channels;
    w.bitsPerSample = c.bits;
    w.samplesPerSec = 36000;
    for (int n = 0; n < kFrames; ++n) {
      if (c.bits == 16) {
        for (std::int16_t v : {left16(n), right16(n)}) {
          w.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
          w.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
          if (c.channels == 1) break;
        }
      } else {
        w.data.push_back(left8(n));
        if (c.channels == 2) w.data.push_back(right8(n));
      }
    }
    hostapp::TheHost().SetSlot(0, w);
    hostapp::TheHost().ClearCalls();
    jobs::SampleListAnswers a;
    a.channel = c.channel;
    ASSERT_EQ(Send(0, 40, a), host::kResultDone) << c.what << ": " << Detail();
    std::vector<hostapp::ServiceCall> reads = CallsOf(host::kReadWaveData);
    ASSERT_EQ(reads.size(), 2u) << c.what;
    EXPECT_EQ(reads[1].byteCount, c.byteCount) << c.what;
    std::vector<std::int16_t> expected;
    for (int n = 0; n < kFrames; ++n) expected.push_back(c.expected(n));
    EXPECT_EQ(Instrument(40).samples, expected) << c.what;
  }
}

TEST_F(TransferTest, SendThenReceiveGivesTheSameSamplesNameRateAndLoops) {
  hostapp::Wave wave = MonoWave(Ramp(3000), 9000);
  wave.name = "ROUNDTRIP";
  hostapp::Sampler sampler;
  sampler.unityNote = 64;
  wave.sampler = sampler;
  hostapp::Loop sustain;
  sustain.start = 100;
  sustain.end = 900;
  hostapp::Loop release;
  release.start = 1000;
  release.end = 2500;
  wave.loops = {sustain, release};
  hostapp::TheHost().SetSlot(0, wave);
  jobs::SampleListAnswers choices;
  choices.sustain = 1;
  choices.release = 2;
  ASSERT_EQ(Send(0, 33, choices), host::kResultDone) << Detail();

  ASSERT_EQ(Receive(3, 33), host::kResultDone) << Detail();
  hostapp::Wave back = hostapp::TheHost().GetSlot(3);
  EXPECT_EQ(back.data, wave.data) << "bit for bit";
  EXPECT_EQ(back.samplesPerSec, 9000u);
  EXPECT_EQ(back.name, "ROUNDTRIP");
  ASSERT_TRUE(back.sampler);
  EXPECT_EQ(back.sampler->unityNote, 64u);
  ASSERT_GE(back.loops.size(), 2u);
  EXPECT_EQ(back.loops[0].start, 100u);
  EXPECT_EQ(back.loops[0].end, 900u);
  EXPECT_EQ(back.loops[1].start, 1000u);
  EXPECT_EQ(back.loops[1].end, 2500u);
  EXPECT_EQ(driver::State().slots[3].sustainLoopChoice, 1) << "the receive shows its found loops in the boxes";
  EXPECT_EQ(driver::State().slots[3].releaseLoopChoice, 2);
}

// The host's records where the record layouts put them, in the layouts' own numbers: side
// table entries 22 + slot (name), 275 + slot (sampler record) and 286 + slot (loop table),
// each asked for with a 68-byte request that is zero but for the record's size in the word
// of its type (name 28, loops 50, sampler 48); loop marks in image bytes 100 + 2i.
TEST_F(TransferTest, RecordsAndLoopMarksLieWhereTheLayoutsPutThem) {
  emulator::Voice v = MakeVoice(Ramp(300), 1, "LAYOUT");
  v.Write32(20 + 4 * 1, 40);  // loop 1 from 40 to 200, carrying the sustain mark
  v.Write32(52 + 4 * 1, 200);
  v.Write16(100 + 2 * 1, 0);
  v.Write32(20 + 4 * 2, 60);  // loop 2 from 60 to 250, carrying the release mark
  v.Write32(52 + 4 * 2, 250);
  v.Write16(100 + 2 * 2, 1024);
  Store(12, v);
  ASSERT_EQ(Receive(1, 12), host::kResultDone) << Detail();

  std::vector<std::vector<std::uint8_t>> requests;
  for (const hostapp::ServiceCall& c : CallsOf(262)) requests.push_back(c.sideRecordRequest);
  auto request = [](std::size_t at, std::uint16_t size) {
    std::vector<std::uint8_t> r(68, 0);
    r[at] = static_cast<std::uint8_t>(size & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(size >> 8);
    return r;
  };
  EXPECT_EQ(requests, (std::vector<std::vector<std::uint8_t>>{request(48, 44), request(50, 192), request(28, 8)}))
      << "the sampler record (44 bytes), the loop table (192), the name (\"LAYOUT\" + 2)";

  FarPtr sizes = hostapp::TheHost().SizeTable();
  FarPtr records = hostapp::TheHost().RecordTable();
  EXPECT_EQ(platform::ReadCString(host::SideRecord(records, 22 + 1), 8, 20), "LAYOUT");
  EXPECT_EQ(host::SideSize(sizes, 22 + 1), 8);
  EXPECT_EQ(platform::ReadU32(host::SideRecord(records, 275 + 1), 16), 55556u) << "the period at 18 000 Hz";
  EXPECT_EQ(platform::ReadU32(host::SideRecord(records, 275 + 1), 20), 60u) << "the unity note";
  EXPECT_EQ(host::SideSize(sizes, 286 + 1), 192);
  FarPtr loops = host::SideRecord(records, 286 + 1);
  EXPECT_EQ(platform::ReadU32(loops, 24 * 1 + 8), 40u);
  EXPECT_EQ(platform::ReadU32(loops, 24 * 1 + 12), 200u);
  EXPECT_EQ(platform::ReadU32(loops, 24 * 2 + 8), 60u);
  EXPECT_EQ(platform::ReadU32(loops, 24 * 2 + 12), 250u);
  EXPECT_EQ(driver::State().slots[1].sustainLoopChoice, 2) << "loop 1, listed as \"2\"";
  EXPECT_EQ(driver::State().slots[1].releaseLoopChoice, 3) << "loop 2, listed as \"3\"";

  // Sent back with the sustain mark moved to loop 2 and no release loop: the instrument finds
  // the marks at bytes 100 + 2i (0 sustain, 1 neither).
  jobs::SampleListAnswers marks;
  marks.sustain = 3;
  marks.release = 0;
  ASSERT_EQ(Send(1, 13, marks), host::kResultDone) << Detail();
  const emulator::VoiceImage sent = Instrument(13).Image();
  std::vector<int> modes;
  for (int i = 0; i < 8; ++i) modes.push_back(sent[100 + 2 * i] | sent[101 + 2 * i] << 8);
  EXPECT_EQ(modes, (std::vector<int>{1, 1, 0, 1, 1, 1, 1, 1}));
}

// Whatever goes wrong inside the driver ends the transfer with a text of its own: the
// host's window throws from its status message, at the start of the data phase.
TEST_F(TransferTest, AFaultInsideTheDriverEndsTheTransferWithItsOwnText) {
  Store(2, MakeVoice(Ramp(640), 0, "FAULT"));
  hostapp::TheHost().SetSlot(1, MonoWave(Ramp(640)));
  struct Case {
    std::function<void()> fault;
    const char* detail;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("unforeseen"); }, "Internal error in the driver."},
      {[] { throw std::bad_alloc(); }, "Cannot Allocate Memory."},
  };
  for (const Case& c : cases) {
    for (bool sending : {false, true}) {
      SCOPED_TRACE(std::string(c.detail) + (sending ? " in a send" : " in a receive"));
      hostapp::TheHost().Window().SetStatusHook([&](const std::string&) { c.fault(); });
      EXPECT_EQ(sending ? Send(1, 2) : Receive(0, 2), host::kResultFailed);
      EXPECT_EQ(Summary(), "Request Refused.");
      EXPECT_EQ(Detail(), c.detail);
      EXPECT_EQ(ui::progressDialog, nullptr);
      EXPECT_EQ(platform::OpenMidiHandles(), 0);
      hostapp::TheHost().Window().SetStatusHook(nullptr);
      EXPECT_EQ(sending ? Send(1, 2) : Receive(0, 2), host::kResultDone) << Summary() << " / " << Detail();
    }
  }
}

TEST_F(TransferTest, CancelDuringTheDataPhase) {
  // A receive cancelled after k blocks keeps k blocks of the wave.
  Store(5, MakeVoice(Ramp(3200), 0, "CANCEL"));
  frontend_.CancelProgressAtPoll(10);
  ASSERT_EQ(Receive(0, 5), host::kResultDone);
  EXPECT_TRUE(frontend_.CancelPressed());
  hostapp::Wave got = hostapp::TheHost().GetSlot(0);
  EXPECT_EQ(got.Frames(), 320u) << "ten blocks of 32";
  std::vector<std::int16_t> ramp = Ramp(3200);
  EXPECT_EQ(SamplesOf(got), std::vector<std::int16_t>(ramp.begin(), ramp.begin() + 320));

  // Cancelled right after the last block of 100 samples: the wave keeps all four blocks,
  // 28 samples more than the voice had.
  Store(6, MakeVoice(Ramp(100), 0, "TAIL"));
  frontend_.CancelProgressAtPoll(4);
  ASSERT_EQ(Receive(2, 6), host::kResultDone);
  EXPECT_EQ(hostapp::TheHost().GetSlot(2).Frames(), 128u);

  // A send cancelled during chunk 5 of 10 completes that chunk, then the end message.
  hostapp::TheHost().SetSlot(1, MonoWave(Ramp(5120)));
  frontend_.CancelProgressAtPoll(5);
  ASSERT_EQ(Send(1, 9), host::kResultDone);
  EXPECT_EQ(CallsOf(host::kReadWaveData).size(), 5u);
  std::vector<std::int16_t> sent = Ramp(5120);
  std::vector<std::int16_t> stored = Instrument(9).samples;
  ASSERT_GE(stored.size(), 5u * 512);
  EXPECT_EQ(std::vector<std::int16_t>(stored.begin(), stored.begin() + 5 * 512),
            std::vector<std::int16_t>(sent.begin(), sent.begin() + 5 * 512))
      << "the instrument stored the chunks that came before the end message";
}

TEST_F(TransferTest, WaveServicesComeInTheirOrder) {
  // A receive cancelled at the second poll: the dialog's look, the opening calls, the
  // mapping of the parameters, two blocks, the shortening, then the drain's blocks.
  Store(6, MakeVoice(Ramp(320), 0, "ORDER"));
  frontend_.CancelProgressAtPoll(2);
  ASSERT_EQ(Receive(1, 6), host::kResultDone) << Detail();
  std::vector<std::uint16_t> services = hostapp::TheHost().Services();
  const std::vector<std::uint16_t> receive = {1, 32, 0, 1, 1, 8, 262, 262, 8, 262, 261, 5, 5, 1};
  ASSERT_GE(services.size(), receive.size());
  EXPECT_EQ(std::vector<std::uint16_t>(services.begin(), services.begin() + receive.size()), receive);
  EXPECT_EQ(std::vector<std::uint16_t>(services.begin() + receive.size(), services.end()),
            std::vector<std::uint16_t>(8, 5))
      << "the drain takes the voice's other eight blocks";
  EXPECT_EQ(hostapp::TheHost().GetSlot(1).Frames(), 64u);
  std::vector<std::uint16_t> types;
  for (const auto& c : CallsOf(host::kAllocSideRecord)) types.push_back(c.word12);
  EXPECT_EQ(types, (std::vector<std::uint16_t>{host::side::kTypeSampler, host::side::kTypeLoops, host::side::kTypeName}));

  // A send of two chunks: the dialog's look, the opening calls, the parameter mapping's
  // looks at the records, one read a chunk.
  frontend_.CancelProgressAtPoll(std::nullopt);
  hostapp::TheHost().SetSlot(2, MonoWave(Ramp(1000)));
  hostapp::TheHost().ClearCalls();
  ASSERT_EQ(Send(2, 6), host::kResultDone) << Detail();
  EXPECT_EQ(hostapp::TheHost().Services(), (std::vector<std::uint16_t>{1, 32, 0, 1, 8, 1, 8, 8, 4, 4}));
}

TEST_F(TransferTest, CancelledListTouchesNothing) {
  for (bool sending : {false, true}) {
    hostapp::TheHost().ClearCalls();
    platform::WriteCString(driver::State().summaryText, 0, "untouched", 80);
    jobs::SampleListAnswers a;
    a.buttons = {jobs::Button::kCancel};
    frontend_.Answer(a);
    fileName_.Set("X.WAV");
    std::vector<std::uint8_t> written(host::samp::kSize);
    std::uint16_t result = Call(sending ? driver::kSend : driver::kReceive, [&](FarPtr r) {
      for (std::uint32_t i = 0; i < host::samp::kSize; ++i) platform::WriteU8(r, i, static_cast<std::uint8_t>(0x90 + i));
      host::SetSlot(r, 2);
      host::SetPointerB(r, fileName_.block);
      platform::ReadBytes(r, 0, written);
    });
    EXPECT_EQ(result, host::kResultListCancelled);
    std::vector<std::uint8_t> after(host::samp::kSize);
    platform::ReadBytes(request_.block, 0, after);
    for (std::uint32_t i : {host::samp::kResult, host::samp::kCommand}) after[i] = written[i] = 0;
    EXPECT_EQ(after, written) << "the block comes back as the host wrote it but for the result";
    EXPECT_EQ(hostapp::TheHost().Services(), (std::vector<std::uint16_t>{host::kGetWaveDesc}))
        << "only the dialog's own look at the wave";
    EXPECT_EQ(platform::ReadCString(driver::State().summaryText, 0, 80), "untouched");
    EXPECT_EQ(fz1_->WithInstrument([](emulator::VirtualFz1& f) { return f.OutgoingCount(); }), 0u)
        << "no MIDI traffic";
  }
}

TEST_F(TransferTest, RequestNameIsTheFileNamePartWithoutItsLastFourCharacters) {
  // The name is taken before the list dialog, so a cancelled list shows it.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\WAVES\\KICK.WAV", "KICK"},
      {"SNARE2.WAV", "SNARE2"},
      {"C:\\A.WAV", "A"},
      {"C:\\ABCD", ""},
      {"C:BASS.WAV", "BASS"},
      {std::string("C:\\OLD\0NEW.WAV", 14), "NEW"},
      {std::string(70, 'N'), std::string(60, 'N')},
      {"Z:\\" + std::string(66, 'P') + ".WAV", std::string(60, 'P')},
  };
  for (const auto& [fileName, expected] : cases) {
    requestName = "stale";
    jobs::SampleListAnswers a;
    a.buttons = {jobs::Button::kCancel};
    EXPECT_EQ(Send(0, 1, a, fileName), host::kResultListCancelled);
    EXPECT_EQ(requestName, expected) << fileName;
  }
}

TEST_F(TransferTest, AHostPointerThatNamesNoMemoryEndsTheTransferAndClosesWhatItOpened) {
  // The transfer buffer's selector goes bad after the opening calls: the first block or
  // chunk fails, the exchange, progress display and ports are given back, and the next
  // transfer runs. The file name's pointer going bad fails a send before its dialog.
  Store(2, MakeVoice(Ramp(640), 0, "GUARD"));
  hostapp::TheHost().SetSlot(1, MonoWave(Ramp(640)));
  FarPtr ref = hostapp::TheHost().TransferBufferRef();
  std::uint16_t selector = platform::ReadU16(ref, host::transfer_ref::kSelector);
  for (bool sending : {false, true}) {
    platform::WriteU16(ref, host::transfer_ref::kSelector, 0x0007);
    EXPECT_EQ(sending ? Send(1, 2) : Receive(0, 2), host::kResultFailed) << sending;
    EXPECT_EQ(Summary(), "Request Refused.");
    EXPECT_EQ(Detail(), "Bad pointer in the request.");
    EXPECT_EQ(ui::progressDialog, nullptr) << "the progress display was closed";
    platform::WriteU16(ref, host::transfer_ref::kSelector, selector);
    EXPECT_EQ(sending ? Send(1, 2) : Receive(0, 2), host::kResultDone) << Summary() << " / " << Detail();
  }
  frontend_.Answer({});
  EXPECT_EQ(Call(driver::kSend, [](FarPtr r) { host::SetPointerB(r, FarPtr(0x0007, 0)); }), host::kResultFailed);
  EXPECT_EQ(Detail(), "Bad pointer in the request.");
}

// Every failure row of both transfers, made by the instrument's faults.
struct FailureCase {
  const char* what;
  bool sending;
  std::vector<std::string> faults;
  std::uint16_t result;
  const char* summary;
  const char* detail;
};

class TransferFailureTest : public TransferTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransferFailureTest, ResultAndTexts) {
  const FailureCase& c = GetParam();
  emulator::Options options;
  for (const std::string& form : c.faults) options.faults.push_back(*emulator::ParseFault(form));
  Connect(std::move(options));
  Store(4, MakeVoice(Ramp(3000), 0, "VOICE"));
  hostapp::TheHost().SetSlot(0, MonoWave(Ramp(3000)));
  std::uint16_t result = c.sending ? Send(0, 4) : Receive(0, 4);
  EXPECT_EQ(result, c.result);
  if (c.result == host::kResultFailed) {
    EXPECT_EQ(Summary(), c.summary);
    EXPECT_EQ(Detail(), c.detail);
  }
}

// The instrument's messages counted from 1. Receive: 1 and 2 answer the remote save request,
// 3 to 18 are the parameter dump, 19 on the sample blocks. Send: 1 answers the remote load
// request, 2 the open request, 3 to 5 the parameter messages, 6 on the sample data.
const FailureCase kFailures[] = {
    {"receive: remote save unanswered", false, {"silence@1"}, 255, "Could Not Get FZ-1 Into Remote Save Mode.",
     "Timeout Waiting For Sysex."},
    {"receive: remote save rejected", false, {"error@1"}, 255, "Could Not Get FZ-1 Into Remote Save Mode.",
     "\"ERR MIDI\" was received from FZ-1."},
    {"receive: parameters cut off", false, {"silence@10"}, 255, "Could Not Get FZ-1 Sample Parameters.",
     "Timeout Waiting For Sysex."},
    {"receive: a block in the data phase", false, {"silence@40"}, 255, "Error Occurred During Block Receive.",
     "Timeout Waiting For Sysex."},
    {"receive: a block with a wrong checksum", false, {"badsum@30"}, 255, "Error Occurred During Block Receive.",
     "A data message from the FZ-1 had a wrong checksum."},
    {"receive: an error reply in place of a block", false, {"error@30"}, 255, "Error Occurred During Block Receive.",
     "\"ERR MIDI\" was received from FZ-1."},
    {"send: remote load unanswered", true, {"silence@1"}, 255, "Could Not Get FZ-1 Into Remote Load Mode.",
     "Timeout Waiting For Sysex."},
    {"send: remote load answered wrongly", true, {"garbage@1"}, 255, "Could Not Get FZ-1 Into Remote Load Mode.",
     "Timeout Waiting For Sysex."},
    {"send: open request unanswered", true, {"silence@2"}, 255, "Could Not Open MIDI on FZ-1.",
     "Timeout Waiting For Sysex."},
    {"send: an error reply to the open request passes", true, {"error@2"}, 0, "", ""},
    {"send: parameters rejected", true, {"error@4"}, 255, "Could Not Send FZ-1 Sample Parameters.",
     "\"ERR MIDI\" was received from FZ-1."},
    {"send: a data message in the third chunk", true, {"silence@40"}, 255,
     "Error Occurred During Sample Transfer.", "Timeout Waiting For Sysex."},
    {"send: a data message refused with the error reply", true, {"error@40"}, 255,
     "Error Occurred During Sample Transfer.", "\"ERR MIDI\" was received from FZ-1."},
};

INSTANTIATE_TEST_SUITE_P(Rows, TransferFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A status byte at the middle of the only block cuts it after sample 15: what came is the 16
// zeros (and half of the first 1000), which with the checksum byte that never came (read as
// 0) sum to a multiple of 128. The block must still fail, not come back as 32 zeros.
TEST_F(TransferTest, ABlockCutShortByAStatusByteFailsThoughWhatCameSumsRight) {
  std::vector<std::int16_t> samples(16, 0);
  samples.resize(32, 1000);
  emulator::Options options;
  options.faults.push_back(*emulator::ParseFault("status@19"));  // 1, 2 remote save; 3..18 the dump
  Connect(std::move(options));
  Store(5, MakeVoice(samples, 0, "HALF"));
  hostapp::TheHost().SetSlot(0, MonoWave({7, 7, 7}));
  EXPECT_EQ(Receive(0, 5), host::kResultFailed);
  EXPECT_EQ(Summary(), "Error Occurred During Block Receive.");
  EXPECT_EQ(Detail(), "A data message from the FZ-1 was cut short or too long.");
  EXPECT_TRUE(CallsOf(host::kWriteWaveData).empty()) << "nothing of the cut block reached the host";
  EXPECT_TRUE(hostapp::TheHost().StoredData(0).empty());

  Connect({});  // the same voice on a sound cable comes back whole
  Store(5, MakeVoice(samples, 0, "HALF"));
  EXPECT_EQ(Receive(0, 5), host::kResultDone) << Summary() << " / " << Detail();
  EXPECT_EQ(SamplesOf(hostapp::TheHost().GetSlot(0)), samples);
}

// An instrument that keeps sending: the virtual FZ-1, which answers one more block of silence
// to every acknowledge that it would leave unanswered after the last block, for far longer
// than any voice (it gives up after 40 000 blocks, so that a driver that would wait for it to
// stop fails this test instead of hanging it).
class EndlessFz1Peer : public platform::LoopbackPeer {
 public:
  void OnBytesFromDriver(std::span<const std::uint8_t> bytes, platform::LoopbackLink& link) override {
    for (std::uint8_t b : bytes) {
      const std::vector<emulator::Outgoing> out = fz1.Receive({&b, 1});
      for (const emulator::Outgoing& o : out) link.SendToDriver(o.bytes, o.delayMs);
      if (b == 0xF0) message_.clear();
      message_.push_back(b);
      if (b == 0xF7 && out.empty() && message_.size() == 7 && message_[5] == 0x72 && extraBlocks < 40000) {
        emulator::sysex::Message block = emulator::sysex::SampleMessage(0, {});
        if (++extraBlocks == wrongChecksumAt) block[134] ^= 1;
        link.SendToDriver(std::move(block), 0);
      }
    }
  }
  emulator::VirtualFz1 fz1;
  int extraBlocks = 0;
  int wrongChecksumAt = 0;  // the extra block, from 1, sent with a wrong checksum (0: none)

 private:
  std::vector<std::uint8_t> message_;
};

TEST_F(TransferTest, AReceiveFromAnInstrumentThatKeepsSendingEndsByItself) {
  auto endless = std::make_shared<EndlessFz1Peer>();
  ASSERT_TRUE(endless->fz1.StoreVoice(6, MakeVoice(Ramp(100), 0, "ENDLESS")));
  ConnectPeer(endless);
  ASSERT_EQ(Receive(1, 7), host::kResultDone) << Summary() << " / " << Detail();
  // The four blocks of the voice, then at most what the largest FZ-1 memory holds:
  // 1 048 576 samples, 32 768 blocks.
  EXPECT_EQ(CallsOf(host::kWriteWaveData).size(), 4u + 32768u);
  EXPECT_EQ(endless->extraBlocks, 32768) << "every acknowledge of the drain was answered, and no more were sent";
  EXPECT_EQ(remainingSamples, 0);
  EXPECT_EQ(SamplesOf(hostapp::TheHost().GetSlot(1)), Ramp(100));

  // A block that fails its checksum ends the drain as a time-out does, unreported.
  endless = std::make_shared<EndlessFz1Peer>();
  endless->wrongChecksumAt = 3;
  ASSERT_TRUE(endless->fz1.StoreVoice(6, MakeVoice(Ramp(100), 0, "ENDLESS")));
  ConnectPeer(endless);
  hostapp::TheHost().ClearCalls();
  ASSERT_EQ(Receive(1, 7), host::kResultDone) << Summary() << " / " << Detail();
  EXPECT_EQ(CallsOf(host::kWriteWaveData).size(), 4u + 2u);
  EXPECT_EQ(endless->extraBlocks, 3);
}

TEST_F(TransferTest, ZeroLengthVoiceFailsAfterMappingWithoutProgress) {
  Store(3, MakeVoice({}, 2, "EMPTY"));
  EXPECT_EQ(Receive(0, 3), host::kResultFailed);
  EXPECT_EQ(Summary(), "Error Occurred During Sample Transfer.");
  EXPECT_EQ(Detail(), "Selected sample has a length of 0.");
  EXPECT_TRUE(progress_.str().empty()) << "the progress display never opened";
  EXPECT_EQ(hostapp::TheHost().GetSlot(0).name, "EMPTY") << "the records were set from the voice";
  EXPECT_EQ(hostapp::TheHost().GetSlot(0).samplesPerSec, 9000u);
}

TEST_F(TransferTest, AChunkThatTimesOutEndsTheSendWithTheEndMessage) {
  emulator::Options options;
  // Message 6 answers the first data message: 16 a chunk, so 38 is in the third chunk.
  options.faults.push_back(*emulator::ParseFault("silence@38"));
  Connect(std::move(options));
  hostapp::TheHost().SetSlot(0, MonoWave(Ramp(5000)));
  EXPECT_EQ(Send(0, 12), host::kResultFailed);
  EXPECT_EQ(Summary(), "Error Occurred During Sample Transfer.");
  EXPECT_EQ(CallsOf(host::kReadWaveData).size(), 3u) << "chunks 4 and later are not sent";
  platform::RunScheduledEventsUntilIdle();
  EXPECT_EQ(fz1_->WithInstrument([](emulator::VirtualFz1& f) { return f.mode(); }), emulator::Mode::kIdle)
      << "the end message reached the instrument";
}

TEST_F(TransferTest, WavesASendCannotCarryAreRefusedBeforeAnySysex) {
  struct Case {
    const char* what;
    std::uint16_t channels, blockAlign, bits;
    const char* detail;
    std::uint32_t dataLength = 1200;
  };
  const char* tooLong = "The wave is too long: over 65535 chunks of 512 frames.";
  const Case cases[] = {
      {"no channels", 0, 2, 16, "The wave has no channels or no bytes per frame."},
      {"block align 0", 1, 0, 16, "The wave has no channels or no bytes per frame."},
      {"4-bit", 1, 1, 4, "The wave has no channels or no bytes per frame."},
      {"24-bit", 1, 3, 24, "Only 8- and 16-bit waves of 1 or 2 channels can be sent."},
      {"three channels", 3, 6, 16, "Only 8- and 16-bit waves of 1 or 2 channels can be sent."},
      {"65536 chunks", 1, 2, 16, tooLong, 65536u * 512 * 2},
      {"65535 chunks and one frame", 1, 1, 8, tooLong, 65535u * 512 + 1},
      {"2 GiB, negative as a signed count", 1, 1, 8, tooLong, 0x80000000u},
      {"4 GiB less one", 2, 4, 16, tooLong, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    hostapp::TheHost().SetSlot(0, MonoWave(Ramp(600)));
    FarPtr wave = hostapp::TheHost().WaveDesc(0);
    platform::WriteU16(wave, host::wave::kChannels, c.channels);
    platform::WriteU16(wave, host::wave::kBlockAlign, c.blockAlign);
    platform::WriteU16(wave, host::wave::kBitsPerSample, c.bits);
    platform::WriteU32(wave, host::wave::kDataLength, c.dataLength);
    EXPECT_EQ(Send(0, 1), host::kResultFailed) << c.what;
    EXPECT_EQ(Summary(), "Wave Cannot Be Sent To The FZ-1.") << c.what;
    EXPECT_EQ(Detail(), c.detail) << c.what;
  }
  EXPECT_EQ(fz1_->WithInstrument([](emulator::VirtualFz1& f) { return f.OutgoingCount(); }), 0u);
}

TEST_F(TransferTest, EmptyWaveSendsParametersAndTheEndMessageOnly) {
  hostapp::TheHost().SetSlot(0, MonoWave({}));
  EXPECT_EQ(Send(0, 20, {}, "C:\\AB"), host::kResultDone) << Detail();
  EXPECT_TRUE(CallsOf(host::kReadWaveData).empty());
  EXPECT_TRUE(progress_.str().empty());
  EXPECT_EQ(requestName, "") << "a name part shorter than four characters gives an empty name";
}

// The host writes a voice file of a wave with its own translation: in every field that the
// driver maps, the file holds what a send of the wave leaves in the instrument's voice image
// (the marks by what they mean: a loop with neither keeps a new voice's 100 in the file,
// where the driver writes 1; and also in bytes 18 and 19; the name padded with spaces), and
// a new voice's values in every other field.
TEST_F(TransferTest, AVoiceFileOfAWaveHoldsWhatASendOfItLeavesInTheInstrument) {
  auto ramp = [](int channels, int bits, std::uint32_t rate, std::size_t frames) {
    hostapp::Wave w;
    w.channels = channels;
    w.bitsPerSample = bits;
    w.samplesPerSec = rate;
    w.data.resize(frames * w.BytesPerFrame());
    for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    return w;
  };
  hostapp::Wave looped = ramp(1, 16, 36000, 4000);
  looped.name = "LOOPED";
  looped.sampler = hostapp::Sampler{};
  looped.sampler->unityNote = 48;
  looped.loops = {hostapp::Loop{0, 0, 100, 1999, 0, 0}, hostapp::UnusedLoop(1), hostapp::Loop{2, 0, 2500, 3999, 0, 0}};
  looped.marks = hostapp::LoopMarks{3, 1};
  hostapp::Wave stereo = ramp(2, 16, 18000, 2500);
  stereo.name = "STEREO OF TWO HALVES";
  stereo.loops = {hostapp::Loop{0, 0, 10, 2000, 0, 0}};  // no marks: the sustain on the first loop
  hostapp::Wave eightBit = ramp(1, 8, 11025, 1200);      // no name, no sampler, not an FZ-1 rate
  const struct Case {
    std::string file;
    hostapp::Wave wave;
    int channel;
  } cases[] = {{"LOOPED", looped, 0}, {"SUM", stereo, 2}, {"RIGHT", stereo, 1}, {"EIGHTBIT", eightBit, 0}};

  int voice = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    hostapp::TheHost().SetSlot(0, c.wave);
    const hostapp::LoopMarks marks = hostapp::DefaultMarks(c.wave);
    jobs::SampleListAnswers a;
    a.channel = c.channel;
    a.sustain = marks.sustain;
    a.release = marks.release;
    ASSERT_EQ(Send(0, voice, a, "C:\\WAVES\\" + c.file + ".WAV"), host::kResultDone) << Detail();
    const emulator::Voice inFz1 = Instrument(voice++);
    const emulator::VoiceImage image = inFz1.Image();

    const std::vector<std::uint8_t> file = hostapp::EncodeVoiceFile(c.wave, c.file + ".fzv", c.channel);
    const std::size_t length = inFz1.samples.size();
    ASSERT_EQ(length, c.wave.Frames());
    ASSERT_EQ(file.size(), 1024 + (2 * length + 1023) / 1024 * 1024);
    const hostapp::VoiceParameterBlock fresh = hostapp::NewVoiceBlock(static_cast<std::uint32_t>(length));
    for (std::size_t k = 0; k < 192; ++k) {
      const bool addressOrNote = k < 16 || (k >= 20 && k < 84) || (k >= 176 && k < 178);
      const bool mark = k >= 100 && k < 116;
      if (k >= 178) {
        // The name: the file pads it with spaces as the instrument does, a send with zeros.
        const char padding = k < 190 ? ' ' : '\0';
        EXPECT_EQ(file[k], image[k] != 0 ? image[k] : padding) << "name byte " << k;
      } else if (k == 18 || k == 19) {
        // The marks as the instrument keeps them beside the loop times: the loop, 8 none.
        const std::uint16_t loop = k == 18 ? marks.sustain : marks.release;
        EXPECT_EQ(file[k], loop != 0 ? loop - 1 : 8) << "byte " << k;
      } else if (addressOrNote) {
        EXPECT_EQ(file[k], image[k]) << "mapped byte " << k;
      } else if (mark && k % 2 == 0) {
        const auto inFile = static_cast<std::uint16_t>(file[k] | file[k + 1] << 8);
        const auto there = static_cast<std::uint16_t>(image[k] | image[k + 1] << 8);
        if (there == image::kSustainMode || there == image::kReleaseMode) {
          EXPECT_EQ(inFile, there) << "the mark of loop " << (k - 100) / 2 + 1;
        } else {
          EXPECT_EQ(inFile, 100) << "loop " << (k - 100) / 2 + 1 << ": no mark, a new voice's value";
        }
      } else if (!mark) {
        EXPECT_EQ(file[k], fresh[k]) << "byte " << k << " is a new voice's";
      }
    }
    for (std::size_t n = 0; n < length; ++n)
      ASSERT_EQ(static_cast<std::int16_t>(file[1024 + 2 * n] | file[1024 + 2 * n + 1] << 8), inFz1.samples[n])
          << "sample " << n;
  }
}

}  // namespace
}  // namespace fz1
