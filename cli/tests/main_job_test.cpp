// The README's first command, scripts/run-main.sh, in its two parts that can run here: the
// build said in one line (scripts/one-line-build.sh, given a stand-in for the build), and the
// main job (scripts/main-job.sh), which says what the driver waits for as it waits and ends
// with what to try next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using cli_test::kBin;
using tests::Outcome;
using tests::Read;
using tests::RunLine;

const fs::path kScripts = fs::path(FZ1_SOURCE_DIR) / "scripts";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MainJob, TheBuildIsOneLineAndAFailureShowsTheEndOfItsLog) {
  tests::ScratchDirectory dir("fz1-main-job");
  const std::string build = (kScripts / "one-line-build.sh").string() + " " + (dir.path() / "build.log").string();
  const Outcome built =
      RunLine(build + " sh -c 'for i in $(seq 250); do echo \"[$i/250] Building CXX object x$i.o\"; done'");
  EXPECT_EQ(built.status, 0) << built.out;
  EXPECT_EQ(Lines(built.out).size(), 2u) << built.out;
  EXPECT_NE(built.out.find("built in "), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("(250 steps)"), std::string::npos) << built.out;
  EXPECT_EQ(Lines(Read(dir.path() / "build.log")).size(), 250u) << "all of it in the log";

  const Outcome failed = RunLine(build + " sh -c 'echo \"[1/9] Building x.o\"; echo \"x.cpp:3: error: boom\"; exit 3'");
  EXPECT_EQ(failed.status, 3) << failed.out;
  EXPECT_NE(failed.out.find("x.cpp:3: error: boom"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("the build failed after"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find((dir.path() / "build.log").string()), std::string::npos) << failed.out;

  const Outcome nothing = RunLine(build + " sh -c 'echo \"[0/2] Re-checking globbed directories...\"; echo \"ninja: no work to do.\"'");
  EXPECT_EQ(nothing.status, 0) << nothing.out;
  EXPECT_NE(nothing.out.find("nothing to do"), std::string::npos) << nothing.out;
}

// A build-folder tree (fz1 with its driver beside it) whose QZ.INI makes the end of a receive
// short; the waits are said all the same.
TEST(MainJob, SaysWhatTheDriverWaitsForAndWhatToTryNext) {
  tests::ScratchDirectory dir("fz1-main-job");
  fs::copy_file(kBin / "fz1", dir.path() / "fz1");
  fs::copy_file(kBin / "libFZ1.so", dir.path() / "libFZ1.so");
  std::ofstream(dir.path() / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=20\r\nFZ1_ShortTimeOut=20\r\n";
  const std::string fz1 = (dir.path() / "fz1").string();
  const Outcome job = RunLine((kScripts / "main-job.sh").string() + " " + fz1 + " " + (dir.path() / "out").string());
  ASSERT_EQ(job.status, 0) << job.out;
  const std::vector<std::string> lines = Lines(job.out);
  const auto at = [&](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  const int send = at("== send it"), ready = at("waiting for the FZ-1 to get ready"), sent = at("sent ");
  const int receive = at("== receive"), drain = at("the driver waits 1 s for anything more, as after every receive");
  EXPECT_TRUE(send < ready && ready < sent) << job.out;
  EXPECT_TRUE(receive < drain && drain < at("received FZ-1 voice 12")) << job.out;
  EXPECT_EQ(at("% completed"), -1) << "the progress lines stay in the log: " << job.out;
  EXPECT_NE(Read(dir.path() / "out" / "send.log").find("100.0 % completed"), std::string::npos);
  EXPECT_NE(at("the received file is identical"), -1) << job.out;
  const int next = at("What to try next:");
  ASSERT_NE(next, -1) << job.out;
  EXPECT_GT(at(fz1 + " --help"), next) << job.out;
  EXPECT_GT(at(fz1 + " gui " + (dir.path() / "out" / "received.wav").string()), next) << job.out;
}

}  // namespace
