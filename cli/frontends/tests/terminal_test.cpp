// The terminal frontend in a real pseudo-terminal: tmux runs the probe program, send-keys
// types, capture-pane reads the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/shell_command.h"

namespace {

namespace fs = std::filesystem;

using tests::Read;
using tests::StandardOutput;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    folder_ = fs::temp_directory_path() / ("fz1-terminal-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    session_ = "fz1test" + std::to_string(getpid());
    probe_ = (fs::read_symlink("/proc/self/exe").parent_path() / "frontend_probe").string();
  }
  void TearDown() override {
    Stop();
    fs::remove_all(folder_);
  }
  // Ends the probe's session and forgets its result and settings, for the next start.
  void Stop() {
    if (!session_.empty()) StandardOutput(Tmux() + "kill-server 2>/dev/null");
    // The next start gets a server of its own: one still ending refuses a new session.
    session_ = "fz1test" + std::to_string(getpid()) + "-" + std::to_string(++starts_);
    fs::remove(Result());
    fs::remove(Settings());
  }

  void Start(const std::string& mode) {
    std::string command = Tmux() + "new-session -d -s " + session_ + " -x 80 -y 24 '" + probe_ + " " + mode +
                          " " + folder_.string() + " " + Result().string() + " 2>" +
                          (folder_ / "stderr").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Screen() { return StandardOutput(Tmux() + "capture-pane -p -t " + session_); }
  void Keys(const std::string& keys) { StandardOutput(Tmux() + "send-keys -t " + session_ + " " + keys); }
  // Waits (generously: a shared machine may be slow) until the screen shows `text`.
  bool WaitForScreen(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string WaitForResult() {
    for (int i = 0; i < 200; ++i) {
      std::string r = Read(Result());
      if (!r.empty() && r.back() == '\n') return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(no result) " + Read(folder_ / "stderr");
  }
  fs::path Result() const { return folder_ / "result"; }
  fs::path Settings() const { return folder_ / "QZ.INI"; }

  fs::path folder_;
  // tmux with a server of this test program's own, so that no other run's sessions (nor
  // its server going away with its last session) meet this one's.
  std::string Tmux() const { return "tmux -L " + session_ + " "; }
  std::string session_;
  int starts_ = 0;
  std::string probe_;
};

// The voice dialog driven by keys as a person types them: each case starts the probe, types
// its steps (waiting, where a step names one, for a text on the screen), and checks what the
// dialog answered (entry and channel) and what it stored in the settings file.
TEST_F(TerminalTest, TheVoiceDialogAnswersWhatTheKeysChose) {
  struct Step {
    std::string keys;
    std::string thenShows;  // "" for nothing to wait for
  };
  struct Case {
    const char* what;
    const char* mode;
    const char* title;
    std::vector<std::string> firstShows;
    std::vector<Step> steps;
    const char* result;
    const char* stored;  // a line of the settings file, or nullptr: no settings file written
  };
  std::string sixteenDowns;
  for (int i = 0; i < 16; ++i) sixteenDowns += " Down";
  const Case cases[] = {
      {"arrows to voice 17, Enter", "receive", "Select A Sample To Get",
       {"> 1 ", "[OK]", "[Cancel]", "[Help]", "Left"}, {{sixteenDowns, "> 17"}, {"Enter", ""}},
       "16 0\n", "ChannelSelected=0"},
      {"17 typed, Tab to the channel buttons, on to Sum, Enter", "send", "Select A Sample Location", {},
       {{"1 7", "> 17"}, {"Tab Right Right", ""}, {"Enter", ""}}, "16 2\n", "ChannelSelected=2"},
      {"Escape", "send", "Select A Sample Location", {}, {{"Down Down Escape", ""}}, "-1 0\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.mode);
    ASSERT_TRUE(WaitForScreen(c.title)) << Screen();
    const std::string first = Screen();
    for (const std::string& text : c.firstShows) EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    for (const Step& step : c.steps) {
      Keys(step.keys);
      if (!step.thenShows.empty()) {
        ASSERT_TRUE(WaitForScreen(step.thenShows)) << Screen();
      }
    }
    EXPECT_EQ(WaitForResult(), c.result);
    if (c.stored != nullptr) {
      EXPECT_NE(Read(Settings()).find(c.stored), std::string::npos) << Read(Settings());
    } else {
      EXPECT_FALSE(fs::exists(Settings())) << "a cancelled dialog writes nothing";
    }
    Stop();
  }
}

TEST_F(TerminalTest, ProgressShowsItsTextsAndAKeyCancels) {
  Start("progress");
  ASSERT_TRUE(WaitForScreen("% completed")) << Screen();
  // (a loaded machine may catch the screen between two of its lines)
  EXPECT_TRUE(WaitForScreen("Receiving Sample")) << Screen();
  Keys("c");
  std::string r = WaitForResult();
  EXPECT_EQ(r.rfind("cancelled ", 0), 0u) << r;
}

}  // namespace
