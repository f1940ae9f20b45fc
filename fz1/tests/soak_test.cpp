// The soak: 320 transfers back to back in one loaded driver, with the host closing and opening
// it again between them, and what a transfer could leak measured before and after: global
// blocks, the driver's local heap, MIDI handles, open files, threads and heap bytes.
//
// Sends and receives alternate through one voice of the virtual FZ-1, so each receive must
// bring back exactly what the send before it put there. Among them are transfers that end
// otherwise: a Cancel in the progress display, a Cancel in the sample list, and a fault of
// a fresh instrument that is plugged in for the one transfer and removed after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/faults.h"
#include "emulator/loopback_peer.h"
#include "fz1/voice_image.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "tests/support/transfer_rig.h"

namespace fz1 {
namespace {

constexpr int kRounds = 3;
constexpr int kTransfersARound = 80;
constexpr int kTransfers = kRounds * kTransfersARound;
constexpr int kWarmUp = 80;
constexpr int kReopenEvery = 20;
constexpr int kVoice = 29;  // listed as "30"
// A round of 80 transfers goes through every kind of transfer, wave length, fault and reopening
// once (the pattern repeats every 80), so the heap is measured where the driver, the host and
// the instrument are in the same state: after the warm-up round and after each round. The
// first rounds may still settle by a few hundred bytes, so the round that grew least must stay
// within the slack; a leak grows every round (a block of the smallest size, 32 bytes, left
// behind every fourth transfer grows each by 640).
constexpr std::int64_t kRoundSlack = 512;
constexpr std::int64_t kWholeSlack = 2048;

// A mono 16-bit wave of its own content and length for transfer i.
hostapp::Wave WaveFor(int i) {
  hostapp::Wave w;
  const std::size_t frames = 500 + 37 * static_cast<std::size_t>(i % 20);
  w.data.resize(2 * frames);
  for (std::size_t k = 0; k < w.data.size(); ++k) w.data[k] = static_cast<std::uint8_t>(k * (i + 3) + i);
  w.name = "SOAK" + std::to_string(1000 + i);
  return w;
}

// The faults of the instrument plugged in for one send, in turn, and how each send ends.
// The instrument's message 1 answers the remote load request, 2 the open request, 3 to 5 the
// parameter messages (each judged), and 6 on the sample blocks, whose replies are awaited
// but not judged. The faulty sends are of 833 frames (27 blocks) and 1203 frames (38).
struct FaultySend {
  const char* fault;
  std::uint16_t result;
};
const FaultySend kFaultySends[] = {
    {"silence@30", host::kResultFailed},     // no reply to a block: the time-out
    {"error@4", host::kResultFailed},        // "ERR MIDI" for a parameter message
    {"short@25:3", host::kResultFailed},     // a block's reply cut short: the time-out
    {"status@3", host::kResultFailed},       // a parameter message's reply unrecognized
    {"garbage@40", host::kResultDone},       // past the last of 27 blocks: never sent
    {"extra@20", host::kResultDone},         // a copy of a block's reply: one late ever after
    {"delay@35:6000", host::kResultFailed},  // 6 s late, past the 5 s time-out
    {"badsum@30", host::kResultDone},        // no reply's checksum is tested
};

// The pattern of transfers repeats every round: wave lengths (20), kinds (10) with one faulty
// send of each fault in turn, and the reopening.
static_assert(kTransfersARound % (10 * std::size(kFaultySends)) == 0 && kTransfersARound % 20 == 0 &&
              kTransfersARound % kReopenEvery == 0 && kWarmUp % kTransfersARound == 0);

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RemoveAllMidiDevices();
    platform::UseSimulatedClock(1000);
    hostapp::TheHost().Reset();
    rig_ = std::make_unique<proof::DriverRig>(directory_, proof::Settings{});
    fz1_ = std::make_shared<emulator::VirtualFz1Peer>();
    ids_ = platform::RegisterLoopbackDevice(fz1_, 0, "virtual FZ-1");
  }
  void TearDown() override {
    rig_.reset();
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
    std::filesystem::remove_all(directory_);
  }

  void Choose(int entry, bool ok = true) {
    rig_->ResetFrontend();
    jobs::SampleListAnswers answers;
    answers.entry = entry;
    if (!ok) answers.buttons = {jobs::Button::kCancel};
    rig_->frontend().Answer(answers);
  }
  std::uint16_t Send(int slot, const hostapp::Wave& wave) {
    hostapp::TheHost().SetSlot(slot, wave);
    Choose(kVoice);
    return rig_->Send(static_cast<std::uint8_t>(slot), "Z:\\SOAK\\" + *wave.name + ".WAV");
  }
  // The host's call log, its window's status messages and the cursor history are records
  // kept for tests, one entry a call; they are not the driver's.
  static void ForgetRecords() {
    hostapp::TheHost().ClearCalls();
    hostapp::TheHost().Window().Reset();
    platform::ClearCursorHistory();
  }
  std::uint16_t Receive(int slot) {
    Choose(kVoice);
    return rig_->Receive(static_cast<std::uint8_t>(slot));
  }

  std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("fz1-soak-" + std::to_string(::getpid()));
  std::unique_ptr<proof::DriverRig> rig_;
  void Transfer(int i);

  std::shared_ptr<emulator::VirtualFz1Peer> fz1_;
  platform::MidiDeviceIds ids_;
  hostapp::Wave lastSent_;
  int faults_ = 0;
};

// Transfer i of the soak: what it is follows from i.
void SoakTest::Transfer(int i) {
  hostapp::Host& host = hostapp::TheHost();
  const int slot = i % 4;
  switch (i % 10) {
    case 3: {  // Cancel at the third poll of the progress display: 3 blocks kept
      Choose(kVoice);
      rig_->frontend().CancelProgressAtPoll(3);
      ASSERT_EQ(rig_->Receive(static_cast<std::uint8_t>(slot)), host::kResultDone);
      EXPECT_TRUE(rig_->frontend().CancelPressed());
      EXPECT_EQ(host.GetSlot(slot).data.size(), 3u * 64);
      break;
    }
    case 6:
      Choose(kVoice, false);
      ASSERT_EQ(rig_->Receive(static_cast<std::uint8_t>(slot)), host::kResultListCancelled);
      break;
    case 9: {  // a misbehaving instrument, plugged in for one send
      emulator::Options options;
      const FaultySend& f = kFaultySends[faults_++ % std::size(kFaultySends)];
      options.faults.push_back(*emulator::ParseFault(f.fault));
      auto faulty = std::make_shared<emulator::VirtualFz1Peer>(options);
      rig_->Connect(platform::RegisterLoopbackDevice(faulty, 0, "faulty FZ-1"));
      EXPECT_EQ(Send(slot, WaveFor(i)), f.result) << f.fault;
      ASSERT_TRUE(platform::RemoveMidiDevice("faulty FZ-1"));
      rig_->Connect(ids_);
      break;
    }
    default:
      if (i % 2 == 0) {
        lastSent_ = WaveFor(i);
        ASSERT_EQ(Send(slot, lastSent_), host::kResultDone);
      } else {
        ASSERT_EQ(Receive(slot), host::kResultDone);
        EXPECT_EQ(host.GetSlot(slot).data, lastSent_.data) << "the voice comes back as it was sent";
        EXPECT_EQ(host.GetSlot(slot).name, lastSent_.name.value().substr(0, 12));
      }
  }
  ForgetRecords();
}

TEST_F(SoakTest, EveryRoundOfTransfersGivesBackEveryResource) {
  // A round of every kind of transfer and every wave length first, so that what is made once
  // per process is made and the host's slots have held the longest wave.
  rig_->Open();
  rig_->Connect(ids_);
  for (int i = 0; i < kWarmUp; ++i) {
    SCOPED_TRACE("warm-up transfer " + std::to_string(i));
    Transfer(i);
  }
  rig_->Close();
  const proof::Resources before = proof::MeasureResources();
  std::vector<std::size_t> heapAfterRound{before.heapBytes};

  rig_->Open();
  rig_->Connect(ids_);
  for (int i = kWarmUp; i < kWarmUp + kTransfers; ++i) {
    SCOPED_TRACE("transfer " + std::to_string(i));
    if (i % kReopenEvery == 0) {
      rig_->Close();
      rig_->Open();
      rig_->Connect(ids_);
    }
    Transfer(i);
    if (HasFatalFailure()) return;
    const bool roundEnds = (i - kWarmUp + 1) % kTransfersARound == 0;
    if (roundEnds && i + 1 < kWarmUp + kTransfers) {  // measured as at the end: closed
      rig_->Close();
      heapAfterRound.push_back(proof::HeapBytesInUse());
      rig_->Open();
      rig_->Connect(ids_);
    }
  }
  rig_->Close();
  const proof::Resources after = proof::MeasureResources();
  EXPECT_EQ(after.globalBlocks, before.globalBlocks);
  EXPECT_EQ(after.localBlocks, before.localBlocks);
  EXPECT_EQ(after.midiHandles, 0);
  EXPECT_EQ(after.openFiles, before.openFiles);
  EXPECT_EQ(after.threads, before.threads);
  auto grown = [](std::size_t from, std::size_t to) { return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from); };
  heapAfterRound.push_back(after.heapBytes);
  std::int64_t least = grown(heapAfterRound[0], heapAfterRound[1]);
  std::string rounds;
  for (std::size_t r = 1; r < heapAfterRound.size(); ++r) {
    least = std::min(least, grown(heapAfterRound[r - 1], heapAfterRound[r]));
    rounds += " " + std::to_string(grown(heapAfterRound[r - 1], heapAfterRound[r]));
  }
  EXPECT_LE(least, kRoundSlack) << "heap bytes grown in each round of " << kTransfersARound << " transfers:" << rounds;
  EXPECT_LE(grown(before.heapBytes, after.heapBytes), kWholeSlack) << "heap bytes over " << kTransfers << " transfers";
}

}  // namespace
}  // namespace fz1
