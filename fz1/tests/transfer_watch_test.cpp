// What the host sees of a transfer from outside the driver (hostapp/transfer_watch.h): the
// waits and what they wait for, the frames moved with the time elapsed and remaining, the
// drain, and a Stop that ends the exchange under way. Against the virtual FZ-1 on a cable
// paced at 31 250 baud, on the simulated clock, so the figures are those of a real cable
// and every run gives the same ones.
#include "hostapp/transfer_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/state.h"
#include "emulator/faults.h"
#include "emulator/loopback_peer.h"
#include "emulator/virtual_fz1.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/scripted.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"
#include "resources/dialogs.h"
#include "tests/support/scratch_directory.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;
using platform::FarPtr;
using Phase = TransferReport::Phase;

constexpr int kSlot = 0;
constexpr int kVoice = 5;
constexpr int kFrames = 4000;  // 125 blocks: about 6 s on the cable each way

// The scripted frontend, telling the watch when the progress display goes, as fz1 does.
class WatchedFrontend : public jobs::ScriptedFrontend {
 public:
  TransferWatch* watch = nullptr;
  void WindowDestroyed(platform::HWND window) override {
    if (watch != nullptr && jobs::IsProgressWindow(window)) watch->DataPhaseEnded();
    ScriptedFrontend::WindowDestroyed(window);
  }
};

class TransferWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseSimulatedClock(1000);
    driver::LibraryStartup();
    platform::SetModuleFileNameForTesting(driver::State().module, (dir_ / "libFZ1.so").string());
    TheHost().Reset();
    platform::SetFrontend(&frontend_);
    request_ = platform::GlobalLock(requestHandle_);
    Call(driver::kOpen, [](FarPtr r) { platform::WriteU16(r, host::samp::kHostWindow, TheHost().Window().Handle()); });
  }
  void TearDown() override {
    watch_.reset();
    Call(driver::kClose);
    platform::SetFrontend(nullptr);
    platform::RemoveAllMidiDevices();
    platform::UseRealClock();
    platform::GlobalFree(requestHandle_);
  }

  // The virtual FZ-1 on a 31 250-baud cable, holding a ramp in voice kVoice.
  void Connect(emulator::Options options = {}) {
    fz1_ = std::make_shared<emulator::VirtualFz1Peer>(std::move(options));
    emulator::Voice v;
    v.samples.assign(kFrames, 100);
    v.Write32(emulator::image::kSampleEnd, kFrames);
    v.Write32(emulator::image::kRangeEnd, kFrames);
    v.SetName("RAMP");
    std::string error;
    ASSERT_TRUE(fz1_->WithInstrument([&](emulator::VirtualFz1& f) { return f.StoreVoice(kVoice - 1, v, &error); }))
        << error;
    ids_ = platform::RegisterLoopbackDevice(fz1_, 31250, "virtual FZ-1");
    Call(driver::kSetMidi, [&](FarPtr r) {
      platform::WriteU16(r, host::samp::kMidiOutDevice, ids_.output);
      platform::WriteU16(r, host::samp::kMidiInDevice, ids_.input);
      platform::WriteU8(r, host::samp::kMidiOutChannel, 1);
    });
  }

  // Runs a transfer with a watch whose wait hook records each report and runs `onWait`.
  std::uint16_t Transfer(bool sending, std::function<void(TransferWatch&, const TransferReport&)> onWait = {}) {
    watch_ = std::make_unique<TransferWatch>(TheHost(), kSlot, sending, ids_);
    frontend_.watch = watch_.get();
    watch_->SetWaitHook([this, onWait] {
      reports_.push_back(watch_->Report());
      if (onWait) onWait(*watch_, reports_.back());
    });
    jobs::SampleListAnswers a;
    a.entry = kVoice - 1;
    frontend_.Answer(a);
    if (sending) {
      Wave w;
      w.data.assign(2 * kFrames, 0);
      TheHost().SetSlot(kSlot, w);
    }
    std::uint16_t result = Call(sending ? driver::kSend : driver::kReceive, [&](FarPtr r) {
      host::SetSlot(r, kSlot);
      if (sending) host::SetPointerB(r, fileName_);
    });
    frontend_.watch = nullptr;
    return result;
  }

  template <typename Fill = void (*)(FarPtr)>
  std::uint16_t Call(std::uint8_t command, Fill fill = [](FarPtr) {}) {
    platform::FillBytes(request_, 0, host::samp::kSize, 0);
    fill(request_);
    platform::WriteU8(request_, host::samp::kCommand, command);
    CALLSAMPDLL(request_.SegPtr());
    return host::Result(request_);
  }

  // The first report in which `pred` holds, or null.
  const TransferReport* First(std::function<bool(const TransferReport&)> pred) const {
    for (const TransferReport& r : reports_) {
      if (pred(r)) return &r;
    }
    return nullptr;
  }

  // Cancel as a person presses it: queued for the display's poll, and told to the watch.
  static void PressCancel(TransferWatch& watch) {
    for (platform::HWND w : platform::TopLevelWindows()) {
      if (!jobs::IsProgressWindow(w)) continue;
      jobs::PostClick(platform::GetDlgItem(w, resources::progress::kCancel));
      watch.CancelPressed();
    }
  }

  tests::ScratchDirectory scratch_{"fz1-watch"};
  const fs::path dir_ = scratch_.path();
  WatchedFrontend frontend_;
  std::shared_ptr<emulator::VirtualFz1Peer> fz1_;
  platform::MidiDeviceIds ids_;
  platform::HGLOBAL requestHandle_ = platform::GlobalAlloc(platform::GHND, host::samp::kSize);
  FarPtr request_;
  platform::HGLOBAL fileNameHandle_ = platform::GlobalAlloc(platform::GHND, 16);
  FarPtr fileName_ = platform::GlobalLock(fileNameHandle_);
  std::unique_ptr<TransferWatch> watch_;
  std::vector<TransferReport> reports_;
};

TEST_F(TransferWatchTest, ASendSaysWhatItWaitsForAndEstimatesTheTimeRemaining) {
  Connect();
  ASSERT_EQ(Transfer(true), host::kResultDone);

  // The 5 s pause after the remote load request, under the wait cursor.
  const TransferReport* pause = First([](const TransferReport& r) { return r.wait.find("3 s of 5") != std::string::npos; });
  ASSERT_NE(pause, nullptr);
  EXPECT_EQ(pause->wait, "waiting for the FZ-1 to get ready: 3 s of 5");
  EXPECT_EQ(pause->phase, Phase::kPreparing);
  EXPECT_EQ(pause->Figures(), "");

  // Half way through the data: the estimate from the rate so far is about the time taken.
  const TransferReport* half = First([](const TransferReport& r) { return r.framesMoved >= kFrames / 2; });
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->phase, Phase::kData);
  EXPECT_EQ(half->framesTotal, kFrames);
  ASSERT_TRUE(half->remainingMs);
  EXPECT_NEAR(static_cast<double>(*half->remainingMs), half->elapsedMs, half->elapsedMs * 0.1);
  EXPECT_GT(half->elapsedMs, 2000u) << "4000 frames take about 6 s at 31 250 baud";
  EXPECT_NE(half->Figures().find(" of 4000 frames, "), std::string::npos) << half->Figures();
  EXPECT_NE(half->Figures().find(" elapsed, about "), std::string::npos) << half->Figures();
  EXPECT_NE(half->Figures().find(" remaining"), std::string::npos) << half->Figures();
  EXPECT_EQ(half->wait, "") << "a paced exchange is no wait worth saying";

  // Frames move block by block, not only chunk by chunk (512 frames).
  std::vector<std::int64_t> moved;
  for (const TransferReport& r : reports_) {
    if (r.phase == Phase::kData && (moved.empty() || moved.back() != r.framesMoved)) moved.push_back(r.framesMoved);
  }
  ASSERT_GT(moved.size(), 100u);
  EXPECT_EQ(moved[1] - moved[0], kFramesPerDataMessage);
  EXPECT_EQ(watch_->FramesMovedInDataPhase(), kFrames);
  EXPECT_EQ(watch_->Report().phase, Phase::kEnded);
}

TEST_F(TransferWatchTest, AReceiveSaysFinishingUntilTheDrainEnds) {
  Connect();
  ASSERT_EQ(Transfer(false), host::kResultDone);
  const TransferReport* finishing = First([](const TransferReport& r) { return r.phase == Phase::kFinishing; });
  ASSERT_NE(finishing, nullptr);
  EXPECT_EQ(finishing->Activity().rfind("all 4000 frames received; the driver waits ", 0), 0u) << finishing->Activity();
  EXPECT_EQ(finishing->framesMoved, kFrames);
  EXPECT_TRUE(finishing->DataComplete());
  // The drain ends by the long time-out: the last reports count it, as the normal end it is.
  const TransferReport& last = reports_.back();
  EXPECT_EQ(last.phase, Phase::kFinishing);
  EXPECT_EQ(last.Activity(), "all 4000 frames received; the driver waits 5 s for anything more, as after every receive: 4 s of 5");
  EXPECT_EQ(last.wait, "") << "no late answer is said";
  EXPECT_EQ(watch_->Report().phase, Phase::kEnded);
}

// After Cancel the FZ-1 goes on sending the rest of the voice; Stop ends that at once and
// the part received before the cancel stays in the wave.
TEST_F(TransferWatchTest, StopEndsTheDrainAfterACancelAndThePartReceivedStays) {
  Connect();
  std::uint32_t stoppedAt = 0;
  std::int64_t cancelledAt = 0;
  std::vector<TransferReport> drain;
  const std::uint16_t result = Transfer(false, [&](TransferWatch& watch, const TransferReport& r) {
    if (r.phase == Phase::kData && r.framesMoved >= 1024 && !r.cancelPressed) {
      PressCancel(watch);
      cancelledAt = r.framesMoved;
    }
    if (r.phase == Phase::kCancelled) drain.push_back(r);
    // Stopped two seconds into the drain, which counts on meanwhile.
    if (r.phase == Phase::kCancelled && r.drainMs >= 2000 && stoppedAt == 0) {
      watch.Stop();
      stoppedAt = platform::GetTickCount();
    }
  });
  ASSERT_GE(drain.size(), 2u);
  const TransferReport& early = drain.front();
  const TransferReport& late = drain.back();
  EXPECT_EQ(late.framesMoved, early.framesMoved) << "the frames kept stay those before the Cancel";
  EXPECT_GT(late.framesDropped, early.framesDropped) << "the drain's count moves";
  EXPECT_GT(late.drainMs, early.drainMs);
  ASSERT_TRUE(late.drainRemainingMs);
  EXPECT_LT(*late.drainRemainingMs, *early.drainRemainingMs);
  EXPECT_EQ(late.Activity().rfind("cancelled: the FZ-1 is still sending the rest of the voice: ", 0), 0u) << late.Activity();
  EXPECT_NE(late.Activity().find(" frames taken in and dropped, 2 s, about "), std::string::npos) << late.Activity();
  EXPECT_EQ(result, host::kResultDone) << "the drain's failure is not reported";
  ASSERT_NE(stoppedAt, 0u);
  EXPECT_LT(platform::GetTickCount() - stoppedAt, 50u) << "the drain ended at once, not with the voice";
  EXPECT_EQ(platform::OpenMidiHandles(), 0);
  const std::int64_t kept = watch_->FramesMovedInDataPhase();
  EXPECT_GE(kept, cancelledAt);
  EXPECT_LE(kept, cancelledAt + kFramesPerDataMessage);
  EXPECT_EQ(static_cast<std::int64_t>(TheHost().GetSlot(kSlot).Frames()), kept);
  EXPECT_EQ(watch_->Report().phase, Phase::kStopped);
}

// An FZ-1 that falls silent: the wait says so and counts; Stop ends the wait at once and
// the exchange fails.
TEST_F(TransferWatchTest, AnUnansweredExchangeIsSaidAndStopEndsItsWait) {
  emulator::Options o;
  o.faults.push_back(*emulator::ParseFault("silence@40"));
  Connect(std::move(o));
  std::uint32_t stoppedAt = 0;
  const std::uint16_t result = Transfer(false, [&](TransferWatch& watch, const TransferReport& r) {
    if (r.wait == "waiting for the FZ-1 to answer: 2 s of 5" && stoppedAt == 0) {
      watch.Stop();
      stoppedAt = platform::GetTickCount();
    }
  });
  EXPECT_EQ(result, host::kResultFailed);
  ASSERT_NE(stoppedAt, 0u);
  EXPECT_LT(platform::GetTickCount() - stoppedAt, 50u);
  const TransferReport* early = First([](const TransferReport& r) { return !r.wait.empty() && r.phase == Phase::kData; });
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->wait, "waiting for the FZ-1 to answer: 0 s of 5") << "said from half a second on";
  EXPECT_EQ(platform::OpenMidiHandles(), 0);
}

TEST(TransferReportText, DurationsAndFigures) {
  EXPECT_EQ(FormatDuration(0), "0 s");
  EXPECT_EQ(FormatDuration(59'999), "59 s");
  EXPECT_EQ(FormatDuration(65'000), "1 min 05 s");
  TransferReport r;
  r.phase = Phase::kData;
  r.framesTotal = 36000;
  EXPECT_EQ(r.Figures(), "0 of 36000 frames, 0 s elapsed, time remaining not known yet");
  r.framesMoved = 12800;
  r.elapsedMs = 4200;
  r.remainingMs = 11'600;
  EXPECT_EQ(r.Figures(), "12800 of 36000 frames, 4 s elapsed, about 11 s remaining");
  r.phase = Phase::kCancelled;
  EXPECT_EQ(r.Figures(), "12800 of 36000 frames, 4 s elapsed");
}

}  // namespace
}  // namespace hostapp
