// The terminal frontend in a real pseudo-terminal: tmux runs the probe program, send-keys
// types, capture-pane reads the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    if (!session_.empty()) Shell("tmux kill-session -t " + session_ + " 2>/dev/null");
    fs::remove_all(folder_);
  }

  void Start(const std::string& mode) {
    std::string command = "tmux new-session -d -s " + session_ + " -x 80 -y 24 '" + probe_ + " " + mode +
                          " " + folder_.string() + " " + Result().string() + " 2>" +
                          (folder_ / "stderr").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Screen() { return Shell("tmux capture-pane -p -t " + session_); }
  void Keys(const std::string& keys) { Shell("tmux send-keys -t " + session_ + " " + keys); }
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
      std::string r = ReadFile(Result());
      if (!r.empty() && r.back() == '\n') return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(no result) " + ReadFile(folder_ / "stderr");
  }
  fs::path Result() const { return folder_ / "result"; }
  fs::path Settings() const { return folder_ / "QZ.INI"; }

  fs::path folder_;
  std::string session_;
  std::string probe_;
};

TEST_F(TerminalTest, ChooseVoice17AndOk) {
  Start("receive");
  ASSERT_TRUE(WaitForScreen("Select A Sample To Get")) << Screen();
  std::string first = Screen();
  EXPECT_NE(first.find("> 1 "), std::string::npos) << first;
  EXPECT_NE(first.find("[OK]"), std::string::npos) << first;
  EXPECT_NE(first.find("[Cancel]"), std::string::npos) << first;
  EXPECT_NE(first.find("[Help]"), std::string::npos) << first;
  EXPECT_NE(first.find("Left"), std::string::npos) << first;
  std::string downs;
  for (int i = 0; i < 16; ++i) downs += " Down";
  Keys(downs);
  ASSERT_TRUE(WaitForScreen("> 17")) << Screen();
  Keys("Enter");
  EXPECT_EQ(WaitForResult(), "16 0\n");
  EXPECT_NE(ReadFile(Settings()).find("ChannelSelected=0"), std::string::npos);
}

TEST_F(TerminalTest, TypedNumberTabToSumAndOk) {
  Start("send");
  ASSERT_TRUE(WaitForScreen("Select A Sample Location")) << Screen();
  Keys("1 7");
  ASSERT_TRUE(WaitForScreen("> 17")) << Screen();
  Keys("Tab Right Right");  // to the channel buttons, then on to Sum
  Keys("Enter");
  EXPECT_EQ(WaitForResult(), "16 2\n");
}

TEST_F(TerminalTest, EscapeCancels) {
  Start("send");
  ASSERT_TRUE(WaitForScreen("Select A Sample Location")) << Screen();
  Keys("Down Down Escape");
  EXPECT_EQ(WaitForResult(), "-1 0\n");
  EXPECT_FALSE(fs::exists(Settings())) << "a cancelled dialog writes nothing";
}

TEST_F(TerminalTest, ProgressShowsItsTextsAndAKeyCancels) {
  Start("progress");
  ASSERT_TRUE(WaitForScreen("% completed")) << Screen();
  EXPECT_NE(Screen().find("Receiving Sample"), std::string::npos) << Screen();
  Keys("c");
  std::string r = WaitForResult();
  EXPECT_EQ(r.rfind("cancelled ", 0), 0u) << r;
}

}  // namespace
