// fz1 play through a JACK server of the test's own (dummy backend, no hardware): a JACK
// client of the test's own is the only one with ports to play to, so fz1's stream connects
// to it, and what it captures is compared sample for sample with what the file holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "cli/tests/child_process.h"
#include "cli/tests/command_line.h"
#include "cli/tests/jack_capture.h"
#include "cli/tests/jack_server.h"
#include "editing/samples.h"
#include "jobs/wave_file.h"
#include "tests/support/scratch_directory.h"
#include "wave/resample.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cli_test::ChildProcess;
using cli_test::JackCapture;
using cli_test::kBin;

// 0.25 s of noise at `rate`, stereo, no sample 0 (so the capture's silence before the play
// cannot be taken for it), with a loop over frames 3000 to 4999 carrying the sustain mark.
hostapp::Wave Noise(std::uint32_t rate) {
  hostapp::Wave w;
  w.channels = 2;
  w.samplesPerSec = rate;
  const std::size_t frames = rate / 4;
  w.data.resize(frames * 4);
  std::uint32_t x = 2463534242u;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int magnitude = 1000 + static_cast<int>(x % 20000);
      editing::SetSampleAt(w, f, c, (x & 0x80000000u) ? -magnitude : magnitude);
    }
  }
  w.loops = {{2047, 0, 3000, 4999, 0, 0}};
  w.marks = hostapp::LoopMarks{1, 0};
  return w;
}

std::vector<int> ChannelOf(const hostapp::Wave& w, int c, std::size_t first = 0, std::size_t end = SIZE_MAX) {
  std::vector<int> out;
  for (std::size_t f = first; f < std::min(end, w.Frames()); ++f) out.push_back(editing::SampleAt(w, f, c));
  return out;
}

std::vector<int> Head(const std::vector<int>& v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef FZ1_HAVE_RTAUDIO
    GTEST_SKIP() << "this build has no sound (librtaudio-dev was not installed)";
#endif
    // A long period (57 ms): a machine loaded by other work makes the server late for fewer
    // of its cycles, and a late cycle loses frames between the player and the capture.
    server_ = std::make_unique<cli_test::JackServer>(
        "fz1-play-" + std::to_string(getpid()) + "-" + dir_.filename().string().substr(9),
        std::vector<std::string>{"-r", "36000", "-p", "2048", "-C", "0", "-P", "0"}, dir_ / "jackd.log");
    ASSERT_TRUE(server_->ready()) << "jackd did not start:\n" << server_->Log();
    env_ = "JACK_DEFAULT_SERVER=" + server_->name() + " ";
  }

  std::string Save(const char* name, const hostapp::Wave& w) {
    const std::string path = (dir_ / name).string();
    jobs::SaveWaveFile(path, w);
    return path;
  }

  tests::ScratchDirectory scratch_{"fz1-play"};
  const fs::path dir_ = scratch_.path();
  std::unique_ptr<cli_test::JackServer> server_;
  std::string env_;
};

// A play sends the file's frames exactly, then nothing; as the FZ-1 it sends the one
// channel a send gives, at the FZ-1 rate, or the resampled wave.
TEST_F(PlayTest, CapturedSamplesAreTheFilesAtItsOwnRateOrAsTheFz1) {
  const hostapp::Wave at36 = Noise(36000);
  const hostapp::Wave at44 = Noise(44100);
  const hostapp::Wave resampled = hostapp::ResampleToNearestFz1Rate(at44);
  std::vector<int> sum;
  for (std::size_t f = 0; f < at44.Frames(); ++f)
    sum.push_back(static_cast<std::int16_t>(editing::SampleAt(at44, f, 1) / 2 + editing::SampleAt(at44, f, 0) / 2));
  struct Case {
    const char* what;
    std::string args;
    std::vector<int> left, right;
    int tolerance;
  };
  const std::string file36 = Save("noise36.wav", at36), file44 = Save("noise44.wav", at44);
  const Case cases[] = {
      {"its own rate, both channels", file36, ChannelOf(at36, 0), ChannelOf(at36, 1), 0},
      {"as the FZ-1: 44100 Hz at 36000, the sum", file44 + " --as-fz1", sum, sum, 0},
      {"as the FZ-1, left", file44 + " --as-fz1 --channel left", ChannelOf(at44, 0), ChannelOf(at44, 0), 0},
      {"as the FZ-1, resampled", file44 + " --as-fz1 --resample --channel right", ChannelOf(resampled, 1),
       ChannelOf(resampled, 1), 1},
  };
  for (const Case& c : cases) {
    JackCapture capture(server_->name(), 36000);
    ASSERT_TRUE(capture.open()) << server_->Log();
    const tests::Outcome run = tests::RunLine(env_ + cli_test::Fz1Line("play " + c.args + " --audio jack"));
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.out;
    EXPECT_NE(run.out.find("through JACK"), std::string::npos) << run.out;
    ASSERT_TRUE(capture.WaitFor(c.left.size() + 1024)) << c.what << ": frames heard: " << capture.count();
    for (int channel = 0; channel < 2; ++channel) {
      const std::vector<int>& expected = channel == 0 ? c.left : c.right;
      const std::vector<int> heard = capture.Heard(channel);
      ASSERT_GE(heard.size(), expected.size()) << c.what << ": the whole wave is heard";
      std::size_t differ = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) differ += std::abs(heard[i] - expected[i]) > c.tolerance;
      EXPECT_EQ(differ, 0u) << c.what << ", channel " << channel;
      EXPECT_EQ(std::vector<int>(heard.begin() + static_cast<std::ptrdiff_t>(expected.size()), heard.end()),
                std::vector<int>(heard.size() - expected.size(), 0))
          << c.what << ": silence after the end";
    }
  }
}

// A loop play sends the start up to the loop's end once, then exactly the loop's frames
// over and over until it is stopped (as Ctrl-C stops it).
TEST_F(PlayTest, LoopPlayRepeatsExactlyTheLoopsFrames) {
  const hostapp::Wave w = Noise(36000);
  const std::string file = Save("loop.wav", w);
  JackCapture capture(server_->name(), 36000 * 4);
  ASSERT_TRUE(capture.open());
  ChildProcess play({(kBin / "fz1").string(), "play", file, "--loop", "--audio", "jack"},
                    {{"JACK_DEFAULT_SERVER", server_->name()}}, dir_ / "play.log");
  const std::string said = play.FirstLine();
  ASSERT_NE(said.find("the loop over and over through JACK"), std::string::npos) << said << tests::Read(dir_ / "play.log");
  const std::size_t rounds = 6;
  ASSERT_TRUE(capture.WaitFor(5000 + rounds * 2000 + 20000)) << "frames heard: " << capture.count();
  EXPECT_EQ(play.Stop(), 0) << "stopped by a signal, fz1 ends as after its end";
  for (int c = 0; c < 2; ++c) {
    const std::vector<int> heard = capture.Heard(c);
    ASSERT_GE(heard.size(), 5000 + rounds * 2000);
    EXPECT_EQ(Head(heard, 5000), ChannelOf(w, c, 0, 5000)) << "the start, once";
    std::vector<int> loopFrames = ChannelOf(w, c, 3000, 5000);
    for (std::size_t r = 0; r < rounds; ++r) {
      const auto from = heard.begin() + static_cast<std::ptrdiff_t>(5000 + r * 2000);
      EXPECT_EQ(std::vector<int>(from, from + 2000), loopFrames) << "round " << r + 1 << ", channel " << c;
    }
  }
}

// No sound system: a clear message and exit 2, as a usage error.
TEST(Play, WithNoSoundSystemSaysSoAndExits2) {
  const tests::ScratchDirectory scratch("fz1-play");
  const std::string file = (scratch.path() / "t.wav").string();
  ASSERT_EQ(cli_test::Fz1("tone " + file + " --seconds 0.01").status, 0);
  const tests::Outcome run =
      tests::RunLine("JACK_DEFAULT_SERVER=fz1-no-such-server-" + std::to_string(getpid()) + " " +
                     cli_test::Fz1Line("play " + file + " --audio jack"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "fz1: cannot play " + file + ": JACK: no JACK server is running (or it has no ports to play to)\n");
}

}  // namespace
