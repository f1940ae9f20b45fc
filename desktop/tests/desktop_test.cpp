// The desktop as a person uses it: fz1 gui and fz1 receive --gui run as programs of their
// own on a virtual display of a laptop's 1366 x 768 with a window manager (an Xvfb and an
// openbox of each test's own, on a display number the server picks), worked with synthetic
// clicks and keys (xdotool), against the built-in virtual FZ-1 with a
// bank of the test's own; the files and the bank are checked afterwards. Each test leaves a
// picture of the screen in its directory when it fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/jack_capture.h"
#include "cli/tests/jack_server.h"
#include "desktop/keyboard_layout.h"
#include "editing/loop_edits.h"
#include "editing/samples.h"
#include "editing/zero_crossing.h"
#include "jobs/wave_file.h"
#include "pictures/png_file.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "tests/support/folder_wait.h"
#include "tests/support/shell_command.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = FZ1_BIN_DIR;
// The screen of a laptop, and the scale fz1 shows the driver's windows at on it.
constexpr const char* kScreen = "1366x768x24";
constexpr int kScreenHeight = 768;
constexpr int kScale = 2;
const fs::path kSuppressions = FZ1_LSAN_SUPPRESSIONS;

using tests::Read;

// A program started with fork and exec, its output in a file; ended by its pid when the test
// is done with it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::fopen(output.c_str(), "w");
      if (out != nullptr) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(out), STDERR_FILENO);
      }
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or nullopt if it is still running after `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A virtual display of the test's own: Xvfb picks a free display number and writes it to a
// pipe (-displayfd), so runs at once on one machine never meet.
class VirtualDisplay {
 public:
  // What the server says goes to `log`, so a server that would not start can tell why.
  explicit VirtualDisplay(const fs::path& log) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", kScreen, "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and its newline apart: the pipe stays open until the newline is
    // in, or the server, failing that second write, ends and another run's server takes its
    // number (this test would then drive that one's windows).
    std::string said;
    char c = 0;
    for (ssize_t n; said.size() < 16 && (n = read(fds[0], &c, 1)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || c == '\n') break;
      said += c;
    }
    close(fds[0]);
    if (c == '\n' && !said.empty()) name_ = ":" + said;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class DesktopTest : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/fz1-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A server that named its display but takes no connection (seen on a loaded machine) is
    // replaced by another.
    std::string said;
    for (int attempt = 1; attempt <= 5 && !display_; ++attempt) {
      const fs::path log = dir_ / ("xvfb-" + std::to_string(attempt) + ".log");
      display_ = std::make_unique<VirtualDisplay>(log);
      if (!display_->name().empty() && !Xdo("getdisplaygeometry").empty()) break;
      display_.reset();
      said += "attempt " + std::to_string(attempt) + ":\n" + Read(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    }
    ASSERT_TRUE(display_) << "Xvfb did not start (scripts/install-deps.sh installs it); it said:\n" << said;
    // A window manager, as a person has: it places, decorates and focuses the windows.
    windowManager_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/openbox"},
                                             std::vector<std::string>{"DISPLAY=" + display_->name()}, dir_ / "openbox.log");
    bool managed = false;
    for (int i = 0; i < 200 && !managed; ++i) {
      managed = tests::StandardOutput("DISPLAY=" + display_->name() + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                    .find("window id") != std::string::npos;
      if (!managed) std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(managed) << "openbox did not start (scripts/install-deps.sh installs it):\n" << Read(dir_ / "openbox.log");
    // A driver copy of the test's own, with a short time-out, so its QZ.INI is ours alone.
    fs::copy_file(kBin / "libFZ1.so", dir_ / "libFZ1.so");
    std::ofstream(dir_ / "QZ.INI") << "[Wavoria]\r\nFZ1_LongTimeOut=100\r\nFZ1_ShortTimeOut=50\r\n";
    env_ = {"DISPLAY=" + display_->name(), "NO_AT_BRIDGE=1", "GDK_BACKEND=x11", "GSETTINGS_BACKEND=memory",
            "HOME=" + dir_.string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
            "XDG_CONFIG_HOME=" + (dir_ / "config").string(), "XDG_RUNTIME_DIR=" + dir_.string(),
            "LSAN_OPTIONS=suppressions=" + kSuppressions.string()};
    ASSERT_EQ(Run({"tone", File("tone.wav"), "--name", "GUI TONE", "--seconds", "0.5"}), 0);
  }
  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "the test's files stay in " << dir_ << "\n";
      return;
    }
    fs::remove_all(dir_);
  }

  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // The options that put fz1 on the test's bank and driver copy.
  std::vector<std::string> Common() const {
    return {"--bank", File("bank"), "--driver", File("libFZ1.so")};
  }

  int RunProgram(const fs::path& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.string());
    Child c(args, env_, dir_ / "run.log");
    return c.Wait(60s).value_or(-1);
  }
  int Run(std::vector<std::string> args) { return RunProgram(kBin / "fz1", std::move(args)); }
  // fz1 with the arguments and Common(), its output in gui.log, until the test waits for it.
  std::unique_ptr<Child> Start(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}) {
    args.insert(args.begin(), (kBin / "fz1").string());
    for (const std::string& a : Common()) args.push_back(a);
    std::vector<std::string> env = env_;
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return std::make_unique<Child>(args, env, dir_ / "gui.log");
  }

  // fz1 gui with tone.wav, which it has opened into slot 1 when this is true; `host` is its window.
  bool StartWithTone(std::unique_ptr<Child>* gui, std::string* host) {
    *gui = Start({"gui", File("tone.wav")});
    *host = WaitForWindow("FZ1");
    return !host->empty() && WaitForOutput("Opened " + File("tone.wav") + " into slot 1");
  }

  // xdotool on the test's display; its standard output.
  std::string Xdo(const std::string& args) {
    return tests::StandardOutput("DISPLAY=" + display_->name() + " xdotool " + args + " 2>/dev/null");
  }
  // The window with exactly this title, waited for.
  std::string WaitForWindow(const std::string& title, std::chrono::seconds timeout = 20s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      std::string ids = Xdo("search --onlyvisible --name '^" + title + "$'");
      if (!ids.empty()) return ids.substr(0, ids.find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no window \"" << title << "\" appeared; fz1 said:\n" << Read(dir_ / "gui.log") << Picture();
    return "";
  }
  bool WaitForGone(const std::string& title, std::chrono::seconds timeout = 20s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Xdo("search --onlyvisible --name '^" + title + "$'").empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Waits until fz1's output holds `text`.
  bool WaitForOutput(const std::string& text, std::chrono::seconds timeout = 60s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (Read(dir_ / "gui.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "fz1 never said \"" << text << "\"; it said:\n" << Read(dir_ / "gui.log") << Picture();
    return false;
  }
  // A picture of the screen as it stands, for a failure's message.
  std::string Picture() {
    RunProgram(kBin / "fz1-screenshot", {File("failure.png")});
    return "\n(the screen: " + File("failure.png") + ")";
  }
  // Keys as a person types them into the window: the pointer rests on it and it has the focus
  // (waited for, up to 20 s; the keys go then in any case, so a test that expected them
  // elsewhere says what it missed).
  void Keys(const std::string& window, const std::string& keys) {
    Xdo("mousemove --window " + window + " 30 60");
    tests::StandardOutput("DISPLAY=" + display_->name() + " timeout 20 xdotool windowfocus --sync " + window + " 2>/dev/null");
    Xdo("key --delay 60 " + keys);
  }
  // Whether one of a drop-down list's entries are shown (the toolkit's pop-up menu window).
  bool DropDownShown() {
    std::istringstream ids(Xdo("search --onlyvisible --name '^fz1$'"));
    for (std::string id; std::getline(ids, id);) {
      if (tests::StandardOutput("DISPLAY=" + display_->name() + " xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
              .find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos)
        return true;
    }
    return false;
  }
  // Waits until a drop-down list's entries are shown (`shown`) or gone.
  bool WaitForDropDown(bool shown, std::chrono::seconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (DropDownShown() != shown) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // Waits until a menu of the program at least `height` pixels high is open (a submenu of many
  // items, beside the header bar's short menu).
  bool WaitForMenuOfHeight(int height, std::chrono::seconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::istringstream ids(Xdo("search --onlyvisible --name '^fz1$'"));
      for (std::string id; std::getline(ids, id);)
        if (GeometryOf(id).height >= height &&
            tests::StandardOutput("DISPLAY=" + display_->name() + " xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
                    .find("_MENU") != std::string::npos)
          return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
  }
  // A path typed into the focused field of a file chooser, and Enter.
  void Type(const std::string& text) {
    std::this_thread::sleep_for(500ms);
    Xdo("type --delay 20 '" + text + "'");
    std::this_thread::sleep_for(500ms);
    Xdo("key Return");
  }
  // A click at a point of a window, in its pixels.
  void Click(const std::string& window, int x, int y) {
    Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(100ms);
    Xdo("click 1");
    std::this_thread::sleep_for(200ms);
  }
  // The middle of a dialog control given in dialog units (the driver's templates), in the
  // desktop window's pixels at twice the platform's: in the theme's look the window is the
  // client area (the window manager frames it); in the classic look the platform's frame and
  // caption come first.
  static std::pair<int, int> ControlCentre(int x, int y, int width, int height, bool classic = false) {
    int px = Frame(classic) + platform::DialogUnitsToPixelsX(x) + platform::DialogUnitsToPixelsX(width) / 2;
    int py = Frame(classic) + Caption(classic) + platform::DialogUnitsToPixelsY(y) + platform::DialogUnitsToPixelsY(height) / 2;
    return {px * kScale, py * kScale};
  }
  // The middle of list entry `row` (0 the top one shown) of the voice list, at (8, 22).
  static std::pair<int, int> VoiceRow(int row, bool classic = false) {
    int px = Frame(classic) + platform::DialogUnitsToPixelsX(8) + 20;
    int py = Frame(classic) + Caption(classic) + platform::DialogUnitsToPixelsY(22) + 1 + row * platform::kFontCellHeight +
             platform::kFontCellHeight / 2;
    return {px * kScale, py * kScale};
  }
  static int Frame(bool classic) { return classic ? platform::kFrameWidth : 0; }
  static int Caption(bool classic) { return classic ? platform::kCaptionHeight : 0; }
  void ClickControl(const std::string& window, std::pair<int, int> at) { Click(window, at.first, at.second); }
  // The picture of a window once it stands still (two alike in a row), as the screen shows it.
  std::optional<platform::Framebuffer> StillPicture(const std::string& window) {
    const Geometry g = GeometryOf(window);
    std::optional<platform::Framebuffer> shown, before;
    for (int i = 0; i < 50 && (!shown || !before || shown->pixels != before->pixels); ++i) {
      before = shown;
      RunProgram(kBin / "fz1-screenshot", {File("window.png"), std::to_string(g.x), std::to_string(g.y),
                                           std::to_string(g.width), std::to_string(g.height)});
      shown = pictures::LoadFramebufferPNG(File("window.png"));
    }
    return shown;
  }
  // A window's place and size on the screen, as xdotool says them.
  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry GeometryOf(const std::string& window) {
    Geometry g;
    std::istringstream said(Xdo("getwindowgeometry --shell " + window));
    for (std::string line; std::getline(said, line);) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const int value = std::atoi(line.c_str() + eq + 1);
      const std::string key = line.substr(0, eq);
      if (key == "X") g.x = value;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return g;
  }
  std::pair<double, double> Centre(const std::string& window) {
    const Geometry g = GeometryOf(window);
    return {g.x + g.width / 2.0, g.y + g.height / 2.0};
  }

  // The selected slot saved through the slots window's chooser: the whole path typed into its
  // name field. Wrap in ASSERT_NO_FATAL_FAILURE.
  void SaveSlot(const std::string& host, int slot, const std::string& name) {
    Keys(host, "ctrl+s");
    std::string chooser = WaitForWindow("Save slot " + std::to_string(slot));
    ASSERT_FALSE(chooser.empty());
    Keys(chooser, "ctrl+a");
    Type(File(name));
    ASSERT_TRUE(WaitForOutput("Saved slot " + std::to_string(slot) + " to " + File(name) + "."));
  }
  // Ctrl+Q in the slots window: fz1 gui ends with 0.
  void Quit(const std::string& host, Child& gui) {
    Keys(host, "ctrl+q");
    EXPECT_EQ(gui.Wait(20s), 0) << "fz1 gui ends when asked to quit";
  }

  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<Child> windowManager_;
  fs::path dir_;
  std::vector<std::string> env_;
};

// The voice dialog's buttons and the progress display's Cancel, from the templates.
const auto kOk = [](bool classic = false) { return DesktopTest::ControlCentre(109, 8, 32, 20, classic); };
const auto kCancel = [](bool classic = false) { return DesktopTest::ControlCentre(109, 36, 32, 20, classic); };
const auto kHelp = [](bool classic = false) { return DesktopTest::ControlCentre(109, 64, 32, 20, classic); };
const auto kProgressCancel = [](bool classic = false) { return DesktopTest::ControlCentre(12, 154, 36, 24, classic); };
// The closed boxes of the send dialog's loop lists.
const auto kReleaseBox = [](bool classic = false) { return DesktopTest::ControlCentre(55, 146, 39, 8, classic); };

// A whole send and a whole receive through the windows: the slots window's keys pick the
// slot and the request, the voice is clicked in the list (or typed), OK clicked or Enter
// pressed, the received slot saved through the file chooser; the file saved is the one sent.
TEST_F(DesktopTest, SendThenReceiveThroughTheWindows) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));

  // Send slot 1 into voice 4: the fourth entry clicked, then OK clicked.
  Keys(host, "ctrl+1 ctrl+t");
  std::string dialog = WaitForWindow("Select A Sample Location");
  ASSERT_FALSE(dialog.empty());
  ClickControl(dialog, VoiceRow(3));
  ClickControl(dialog, kOk());
  ASSERT_TRUE(WaitForOutput("Sent slot 1 to FZ-1 voice 4 (18000 frames at 36000 Hz; sustain loop 1, release none)."));

  // Receive voice 4 into slot 2 with the keyboard: "4" typed in the list, Enter for OK.
  Keys(host, "ctrl+2 ctrl+r");
  dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "4 Return");
  ASSERT_TRUE(WaitForOutput("Received FZ-1 voice 4 \"GUI TONE\" into slot 2 (18000 frames at 36000 Hz)."));

  // Save slot 2 through the chooser.
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 2, "received.wav"));
  Quit(host, *gui);
  EXPECT_EQ(Read(dir_ / "received.wav"), Read(dir_ / "tone.wav")) << "samples, rate, loops and name come back";

  // The bank holds the voice: the command line gets it back from there too.
  ASSERT_EQ(Run({"receive", File("again.wav"), "--voice", "4", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  EXPECT_EQ(Read(dir_ / "again.wav"), Read(dir_ / "tone.wav"));
}

// fz1 receive --gui in the classic look: the voice given is preselected and the person
// confirms with OK; a click on the progress display's Cancel (the platform's picture, shown at
// twice the size) ends the data phase, and the part received is saved.
TEST_F(DesktopTest, ReceiveGuiCancelledByAClickOnCancel) {
  auto run = Start({"receive", File("part.wav"), "--voice", "1", "--gui", "--look", "classic", "--baud", "100000"},
                   {"FZ1_GUI_SCALE=2"});
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  ClickControl(dialog, kOk(true));
  std::string progress = WaitForWindow("Progress");
  ASSERT_FALSE(progress.empty());
  std::this_thread::sleep_for(500ms);  // some blocks in
  ClickControl(progress, kProgressCancel(true));
  ASSERT_EQ(run->Wait(60s), 0) << Read(dir_ / "gui.log");
  std::string said = Read(dir_ / "gui.log");
  EXPECT_NE(said.find("cancelled: saved the part received of FZ-1 voice 1"), std::string::npos) << said;
  ASSERT_TRUE(fs::exists(dir_ / "part.wav"));
}

// The driver's voice dialog in the desktop's theme: a window the window manager frames, its
// client area the dialog's at twice the platform's pixels, drawn with none of the platform's
// grey face or navy; --look classic shows the platform's own picture (frame and caption
// included, undecorated), full of both.
TEST_F(DesktopTest, TheDriversWindowsWearTheThemeAndTheClassicLookStays) {
  struct Counts {
    int face = 0, navy = 0;
  };
  for (const bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic" : "theme");
    auto run = Start({"receive", File("out.wav"), "--voice", "1", "--gui", "--look", classic ? "classic" : "theme"});
    const std::string dialog = WaitForWindow("Select A Sample To Get");
    ASSERT_FALSE(dialog.empty());
    const Geometry g = GeometryOf(dialog);
    const int frame = classic ? 2 * platform::kFrameWidth : 0;
    const int caption = classic ? platform::kCaptionHeight : 0;
    EXPECT_EQ(g.width, (platform::DialogUnitsToPixelsX(151) + frame) * kScale);
    EXPECT_EQ(g.height, (platform::DialogUnitsToPixelsY(168) + frame + caption) * kScale);
    const std::optional<platform::Framebuffer> shown = StillPicture(dialog);
    ASSERT_TRUE(shown);
    Counts c;
    std::set<platform::COLORREF> colours;
    for (platform::COLORREF p : shown->pixels) {
      if (p == platform::kFaceColour) ++c.face;
      if (p == platform::kCaptionColour) ++c.navy;
      colours.insert(p);
    }
    const int all = g.width * g.height;
    if (classic) {
      EXPECT_GT(c.face, all / 4) << "the platform's grey face";
      EXPECT_GT(c.navy, 1000) << "its caption and the selected entry";
      EXPECT_LE(colours.size(), 16u) << "the platform's sixteen colours";
    } else {
      EXPECT_LT(c.face, all / 100) << "none of the platform's grey face";
      EXPECT_EQ(c.navy, 0) << "none of its navy";
      EXPECT_GT(colours.size(), 50u) << "the theme's shades and its font's smoothed edges";
    }
    const std::string extents =
        tests::StandardOutput("DISPLAY=" + display_->name() + " xprop -id " + dialog + " _NET_FRAME_EXTENTS 2>/dev/null");
    EXPECT_EQ(extents.find("= 0, 0, 0, 0") != std::string::npos || extents.find("not found") != std::string::npos, classic)
        << "framed by the window manager in the theme's look alone: " << extents;
    Keys(dialog, "Escape");
    EXPECT_EQ(run->Wait(30s), 3) << Read(dir_ / "gui.log");
  }
}

// Help in the voice dialog opens the host's help in a window of its own, centred over the
// dialog, its text not selected; Escape there closes the help alone, and the dialog's Cancel ends it afterwards.
TEST_F(DesktopTest, HelpOpensOverTheDialogAndEscapeClosesItAlone) {
  auto gui = Start({"gui"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  Keys(host, "ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  ClickControl(dialog, kHelp());
  std::string help = WaitForWindow("Help: Select A Sample To Get");
  ASSERT_FALSE(help.empty());
  const auto [helpX, helpY] = Centre(help);
  const auto [dialogX, dialogY] = Centre(dialog);
  EXPECT_NEAR(helpX, dialogX, 40) << "centred over the dialog";
  EXPECT_NEAR(helpY, dialogY, 40) << "centred over the dialog";
  const std::optional<platform::Framebuffer> shown = StillPicture(help);
  ASSERT_TRUE(shown);
  const auto selected = std::count_if(shown->pixels.begin(), shown->pixels.end(), [](platform::COLORREF p) {
    return platform::GetBValue(p) > platform::GetRValue(p) + 120;  // the theme's selection blue
  });
  EXPECT_LT(selected, 200) << "no text selected in the help";
  Keys(help, "Escape");
  EXPECT_TRUE(WaitForGone("Help: Select A Sample To Get"));
  EXPECT_FALSE(Xdo("search --onlyvisible --name '^Select A Sample To Get$'").empty()) << "the dialog stays open";
  ClickControl(dialog, kCancel());
  EXPECT_TRUE(WaitForOutput("Receive cancelled in the voice dialog; slot 1 is as it was."));
  EXPECT_TRUE(WaitForGone("Select A Sample To Get"));
  Quit(host, *gui);
}

// Open through the file chooser: the path typed into its location field. Save as then starts
// in the folder of the slot's own file (not the one fz1 was started in), and the next Open in
// the folder last used: a name alone typed there is a file of that folder.
TEST_F(DesktopTest, OpenThroughTheChooserAndTheChoosersStartInTheFilesFolder) {
  auto gui = Start({"gui"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  // The window's keys open the chooser of this title, whose name field (after `field`) takes `typed`.
  auto choose = [&](const std::string& keys, const std::string& title, const std::string& field, const std::string& typed) {
    Keys(host, keys);
    const std::string chooser = WaitForWindow(title);
    if (chooser.empty()) return false;
    Keys(chooser, field);
    Type(typed);
    return true;
  };
  ASSERT_TRUE(choose("ctrl+3 ctrl+o", "Open a wave into slot 3", "ctrl+l", File("tone.wav")));
  EXPECT_TRUE(WaitForOutput("Opened " + File("tone.wav") + " into slot 3 (18000 frames at 36000 Hz)."));
  ASSERT_NE(fs::current_path(), dir_) << "the test's folder is not the one fz1 runs in";
  ASSERT_TRUE(choose("ctrl+s", "Save slot 3", "ctrl+a", "copy.wav"));
  EXPECT_TRUE(WaitForOutput("Saved slot 3 to " + File("copy.wav") + "."));
  ASSERT_TRUE(choose("ctrl+4 ctrl+o", "Open a wave into slot 4", "ctrl+l", "copy.wav"));
  EXPECT_TRUE(WaitForOutput("Opened " + File("copy.wav") + " into slot 4 (18000 frames at 36000 Hz)."));
  Quit(host, *gui);
}

// A file whose loop lies beyond its end: 100 frames of silence, a loop from 10 to 150.
void WriteWaveWithALoopBeyondItsEnd(const fs::path& path) {
  auto put32 = [](std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto chunk = [&](const char* id, const std::string& body) { std::string c(id, 4); put32(c, static_cast<std::uint32_t>(body.size())); return c + body; };
  std::string fmt;
  for (std::uint32_t v : {0x00010001u, 36000u, 72000u, 0x00100002u}) put32(fmt, v);  // PCM mono, 16-bit
  std::string smpl;
  for (std::uint32_t v : {0u, 0u, 0u, 60u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 10u, 150u, 0u, 0u}) put32(smpl, v);
  std::string body = "WAVE" + chunk("fmt ", fmt) + chunk("smpl", smpl) + chunk("data", std::string(200, '\0'));
  std::string file = "RIFF";
  put32(file, static_cast<std::uint32_t>(body.size()));
  std::ofstream(path, std::ios::binary) << file << body;
}

// The desktop sends what the command line sends: a wave that fz1 send refuses opens (to be
// seen and saved) but is not sent; a receive cancelled keeps only the loops of the part that
// came, so the slot saves as a file that a send takes.
TEST_F(DesktopTest, WhatASendRefusesIsNotSentAndAPartReceivedKeepsItsOwnLoops) {
  WriteWaveWithALoopBeyondItsEnd(dir_ / "beyond.wav");
  ASSERT_EQ(Run({"send", File("tone.wav"), "--voice", "1", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  auto gui = Start({"gui", File("beyond.wav"), "--baud", "100000"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("into slot 1 (100 frames at 36000 Hz); it cannot be sent: cannot send " +
                            File("beyond.wav") + ": loop 1"));
  Keys(host, "ctrl+1 ctrl+t");
  ASSERT_TRUE(WaitForOutput("Slot 1 was not sent: cannot send " + File("beyond.wav") + ": loop 1"));
  EXPECT_TRUE(Xdo("search --onlyvisible --name '^Select A Sample Location$'").empty()) << "no dialog: nothing is sent";

  // Voice 1 (18000 frames, its loop in the second half) into slot 2, cancelled early.
  Keys(host, "ctrl+2 ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "1 Return");
  std::string progress = WaitForWindow("Progress");
  ASSERT_FALSE(progress.empty());
  std::this_thread::sleep_for(500ms);
  ClickControl(progress, kProgressCancel());
  ASSERT_TRUE(WaitForOutput("Cancelled: slot 2 holds the part of FZ-1 voice 1"));
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 2, "part.wav"));
  Quit(host, *gui);

  ASSERT_EQ(Run({"info", File("part.wav")}), 0) << Read(dir_ / "run.log");
  const std::string info = Read(dir_ / "run.log");
  EXPECT_EQ(info.find("loop 1"), std::string::npos) << info;
  EXPECT_NE(info.find("a send   takes"), std::string::npos) << info;
}

// On a laptop's screen the window opens inside the screen, under the window manager's title
// bar; it can be made about 500 pixels high, and the status line stays in it.
TEST_F(DesktopTest, TheWindowFitsALaptopScreen) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  const Geometry opened = GeometryOf(host);
  EXPECT_GE(opened.y, 0);
  EXPECT_LE(opened.y + opened.height, kScreenHeight) << "the window's foot is on the screen";
  const std::string hints = tests::StandardOutput("DISPLAY=" + display_->name() + " xprop -id " + host + " WM_NORMAL_HINTS");
  const std::size_t at = hints.find("minimum size: ");
  ASSERT_NE(at, std::string::npos) << hints;
  int minWidth = 0, minHeight = 0;
  ASSERT_EQ(std::sscanf(hints.c_str() + at, "minimum size: %d by %d", &minWidth, &minHeight), 2) << hints;
  EXPECT_LE(minHeight, 500) << hints;
  EXPECT_LE(minWidth, 1000) << hints;
  Xdo("windowsize " + host + " 900 500");
  bool shrunk = false;
  for (int i = 0; i < 100 && !shrunk; ++i) {
    shrunk = GeometryOf(host).height <= 510;
    if (!shrunk) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(shrunk) << "height " << GeometryOf(host).height;
  Quit(host, *gui);
}

// The longest run of one colour (give or take 2 in each of red, green and blue) along a row
// of a picture, and the last row that holds a run of at least `least`.
struct ColourRuns {
  int longest = 0;
  int lastRow = -1;
};
ColourRuns RunsOf(const platform::Framebuffer& picture, platform::COLORREF colour, int least) {
  auto near = [colour](platform::COLORREF p) {
    return std::abs(platform::GetRValue(p) - platform::GetRValue(colour)) <= 2 &&
           std::abs(platform::GetGValue(p) - platform::GetGValue(colour)) <= 2 &&
           std::abs(platform::GetBValue(p) - platform::GetBValue(colour)) <= 2;
  };
  ColourRuns runs;
  for (int y = 0; y < picture.height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < picture.width; ++x) {
      run = near(picture.At(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    runs.longest = std::max(runs.longest, longest);
    if (longest >= least) runs.lastRow = y;
  }
  return runs;
}

// The slots stay where they are when the transfer panel has something to say (the last row of
// slot 4's empty waveform does not move), and with the bank panel open a waveform (its ruler's
// top row, one colour across) keeps at least half the window's width.
TEST_F(DesktopTest, TheSlotsKeepTheirPlaceAndTheirWaveformsHalfTheWidth) {
  constexpr platform::COLORREF kEmptyWave = platform::RGB(26, 28, 33);  // the waveform's background
  constexpr platform::COLORREF kRulerStrip = platform::RGB(41, 43, 51);
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  std::optional<platform::Framebuffer> idle = StillPicture(host);
  ASSERT_TRUE(idle);
  const int slot4 = RunsOf(*idle, kEmptyWave, 300).lastRow;
  ASSERT_GT(slot4, idle->height / 2) << "slot 4's empty waveform, low in the window";

  Keys(host, "ctrl+r");
  const std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  std::optional<platform::Framebuffer> asking = StillPicture(host);
  ASSERT_TRUE(asking);
  EXPECT_EQ(RunsOf(*asking, kEmptyWave, 300).lastRow, slot4) << "the slots did not move";
  Keys(dialog, "Escape");
  ASSERT_TRUE(WaitForOutput("Receive cancelled in the voice dialog"));

  Keys(host, "ctrl+b");
  std::optional<platform::Framebuffer> beside = StillPicture(host);
  ASSERT_TRUE(beside);
  EXPECT_GE(RunsOf(*beside, kRulerStrip, 0).longest, beside->width / 2) << "slot 1's waveform with the bank panel open";
  Quit(host, *gui);
}

// A receive that fails shows the driver's two texts in a message dialog (read back here from
// its Copy button, through the clipboard) as well as in the status area.
TEST_F(DesktopTest, AFailedReceiveShowsBothDriverTextsInAMessageDialog) {
  auto gui = Start({"gui", File("missing.wav"), "--fault", "silence@2"});
  // Each message is titled with what failed.
  const std::string notOpened = WaitForWindow("Open into slot 1 failed");
  ASSERT_FALSE(notOpened.empty());
  Keys(notOpened, "Escape");
  EXPECT_TRUE(WaitForGone("Open into slot 1 failed"));
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  Keys(host, "ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "Return");
  std::string failure = WaitForWindow("Receive into slot 1 failed");
  ASSERT_FALSE(failure.empty());
  const Geometry g = GeometryOf(failure);
  EXPECT_LE(g.y + g.height, kScreenHeight) << "the dialog is on the screen";
  Keys(failure, "alt+o");
  std::string copied;
  for (int i = 0; i < 100 && copied.find("Timeout") == std::string::npos; ++i) {
    copied = tests::StandardOutput("DISPLAY=" + display_->name() + " xclip -o -selection clipboard 2>/dev/null");
    if (copied.find("Timeout") == std::string::npos) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(copied, "Could Not Get FZ-1 Into Remote Save Mode.\nTimeout Waiting For Sysex.");
  Keys(failure, "Escape");
  EXPECT_TRUE(WaitForGone("Receive into slot 1 failed"));
  Quit(host, *gui);
}

// A press on the Release Loop box opens the release list (not the sustain one under which it
// lies): the loop picked there is the release mark the send gives.
TEST_F(DesktopTest, TheReleaseBoxOpensItsOwnList) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  Keys(host, "ctrl+1 ctrl+t");
  std::string dialog = WaitForWindow("Select A Sample Location");
  ASSERT_FALSE(dialog.empty());
  ClickControl(dialog, kReleaseBox());
  // The list's entries: None. (checked), 1, ...; the second one is loop 1.
  ASSERT_TRUE(WaitForDropDown(true)) << "the release list did not open" << Picture();
  Xdo("key --delay 80 Down Down Return");
  ASSERT_TRUE(WaitForDropDown(false)) << "the release list did not close" << Picture();
  ClickControl(dialog, kOk());
  EXPECT_TRUE(WaitForOutput("Sent slot 1 to FZ-1 voice 1 (18000 frames at 36000 Hz; sustain loop 1, release loop 1)."));
  Quit(host, *gui);
}

// OK with a sustain mark on a loop the wave lacks is not passed on: a message says why in the
// command line's words and the dialog stays; with a loop the wave has, the send goes.
TEST_F(DesktopTest, OkWithALoopTheWaveLacksIsRefusedAndTheDialogStays) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  Keys(host, "ctrl+1 ctrl+t");
  std::string dialog = WaitForWindow("Select A Sample Location");
  ASSERT_FALSE(dialog.empty());
  // The sustain box's last entry, loop 8, from the keyboard: Tab to the box, End.
  Keys(dialog, "Tab End");
  ClickControl(dialog, kOk());
  ASSERT_TRUE(WaitForOutput("Not sent so: Sustain Loop 8: " + File("tone.wav") + " has 1 loop (0 is None.)"));
  std::string message = WaitForWindow("FZ1: not sent");
  ASSERT_FALSE(message.empty());
  Keys(message, "Escape");
  EXPECT_TRUE(WaitForGone("FZ1: not sent"));
  EXPECT_FALSE(Xdo("search --onlyvisible --name '^Select A Sample Location$'").empty()) << "the dialog stays open";
  Keys(dialog, "Home Return");
  EXPECT_TRUE(WaitForOutput("Sent slot 1 to FZ-1 voice 1 (18000 frames at 36000 Hz; sustain none, release none)."));
  Quit(host, *gui);
}

// After a Cancel in a receive the FZ-1 goes on sending the rest of the voice, which the panel
// says and counts; Stop now ends that at once, and the slot holds the part received, marked.
TEST_F(DesktopTest, StopNowEndsTheDrainAfterACancel) {
  ASSERT_EQ(Run({"tone", File("long.wav"), "--seconds", "3"}), 0);
  ASSERT_EQ(Run({"send", File("long.wav"), "--voice", "2", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  auto gui = Start({"gui", "--baud", "31250"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  Keys(host, "ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "2 Return");
  std::string progress = WaitForWindow("Progress");
  ASSERT_FALSE(progress.empty());
  ClickControl(progress, kProgressCancel());
  ASSERT_TRUE(WaitForOutput("cancelled: the FZ-1 is still sending the rest of the voice"));
  const auto pressed = std::chrono::steady_clock::now();
  Keys(host, "alt+s");
  ASSERT_TRUE(WaitForOutput("Cancelled: slot 1 holds the part of FZ-1 voice 2"));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 10s) << "the 108 000 frames' drain takes minutes";
  // The part is work not saved: Quit asks.
  Keys(host, "ctrl+q");
  std::string question = WaitForWindow("FZ1: a question");
  ASSERT_FALSE(question.empty());
  Keys(question, "alt+q");
  EXPECT_EQ(gui->Wait(20s), 0);
}

// Quit with a received slot not saved asks first; staying keeps fz1 running, and the second
// answer quits.
TEST_F(DesktopTest, QuitWithWorkNotSavedAsks) {
  ASSERT_EQ(Run({"send", File("tone.wav"), "--voice", "2", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  auto gui = Start({"gui"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  Keys(host, "ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "2 Return");
  ASSERT_TRUE(WaitForOutput("Received FZ-1 voice 2 \"GUI TONE\" into slot 1"));
  Keys(host, "ctrl+q");
  std::string question = WaitForWindow("FZ1: a question");
  ASSERT_FALSE(question.empty());
  Keys(question, "Escape");
  EXPECT_TRUE(WaitForGone("FZ1: a question"));
  EXPECT_FALSE(gui->Wait(300ms)) << "fz1 stays";
  Keys(host, "ctrl+q");
  question = WaitForWindow("FZ1: a question");
  ASSERT_FALSE(question.empty());
  Keys(question, "alt+q");
  EXPECT_EQ(gui->Wait(20s), 0);
}

// The window holds the built-in FZ-1's bank only while a request is under way: a send from
// the command line while it is open and idle goes through, and the window's next receive
// finds the voice it sent; a receive from the command line while the window's voice dialog
// is up waits, naming the window's process, and goes on when the window's request ends.
TEST_F(DesktopTest, TheCommandLineUsesTheBankWhileTheWindowIsIdle) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  std::vector<std::string> send = {"send", File("tone.wav"), "--voice", "9"};
  for (const std::string& a : Common()) send.push_back(a);
  ASSERT_EQ(Run(send), 0) << "not kept waiting by the idle window:\n" << Read(dir_ / "run.log");

  Keys(host, "ctrl+2 ctrl+r");
  const std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  std::vector<std::string> receive = {(kBin / "fz1").string(), "receive", File("meanwhile.wav"), "--voice", "9"};
  for (const std::string& a : Common()) receive.push_back(a);
  Child meanwhile(receive, env_, dir_ / "meanwhile.log");
  const std::string waits = "waiting for fz1 gui (process " + std::to_string(gui->pid()) + "), which uses the bank " + File("bank");
  EXPECT_TRUE(tests::WaitForText(dir_ / "meanwhile.log", waits, 30s)) << Read(dir_ / "meanwhile.log");
  EXPECT_FALSE(meanwhile.Wait(0ms)) << "it waits for the window";
  Keys(dialog, "9 Return");
  EXPECT_TRUE(WaitForOutput("Received FZ-1 voice 9 \"GUI TONE\" into slot 2 (18000 frames at 36000 Hz)."))
      << "the bank as the command line left it";
  EXPECT_EQ(meanwhile.Wait(30s), 0) << Read(dir_ / "meanwhile.log");
  EXPECT_EQ(Read(dir_ / "meanwhile.wav"), Read(dir_ / "tone.wav"));
}

// A bank that another program holds keeps the window from nothing: it opens at once, a
// receive waits and says for whom, Stop waiting gives the request up, and a close during
// the wait gives it up and closes.
TEST_F(DesktopTest, AWaitForTheBankCanBeGivenUpAndTheWindowClosed) {
  fs::create_directories(dir_ / "bank");
  const int held = ::open((dir_ / "bank").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0) << "this test holds the bank, as another program would";
  auto gui = Start({"gui"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty()) << "the window opens while the bank is held:\n" << Read(dir_ / "gui.log");
  Keys(host, "ctrl+r");
  ASSERT_TRUE(WaitForOutput("The FZ-1's bank is in use: waiting for "));
  Keys(host, "alt+s");
  ASSERT_TRUE(WaitForOutput("Given up: the request was not made, and the FZ-1's bank stays the other program's."));
  EXPECT_TRUE(Xdo("search --onlyvisible --name '^Select A Sample To Get$'").empty()) << "no voice dialog came";
  Keys(host, "ctrl+r");
  // The second wait said.
  const std::string waits = "The FZ-1's bank is in use: waiting for ";
  const auto said = [&] {
    const std::string log = Read(dir_ / "gui.log");
    return log.find(waits) != log.rfind(waits);
  };
  ASSERT_TRUE(tests::WaitInFolder(dir_, said, 60s)) << Read(dir_ / "gui.log");
  Keys(host, "ctrl+q");
  EXPECT_EQ(gui->Wait(20s), 0) << Read(dir_ / "gui.log");
  ::close(held);
}

// The send's pause after the remote load request is said at once, not after it.
TEST_F(DesktopTest, TheSendsPauseIsSaidWithinASecond) {
  auto gui = Start({"gui", File("tone.wav"), "--trace"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("Opened " + File("tone.wav") + " into slot 1"));
  Keys(host, "ctrl+1 ctrl+t");
  std::string dialog = WaitForWindow("Select A Sample Location");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "Return");
  // The request is the first message out; the pause follows its answer.
  std::optional<std::chrono::steady_clock::time_point> requested, said;
  const auto end = std::chrono::steady_clock::now() + 20s;
  while ((!requested || !said) && std::chrono::steady_clock::now() < end) {
    const std::string log = Read(dir_ / "gui.log");
    const auto now = std::chrono::steady_clock::now();
    if (!requested && log.find(" out  F0") != std::string::npos) requested = now;
    if (!said && log.find("waiting for the FZ-1 to get ready") != std::string::npos) said = now;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(requested && said) << Read(dir_ / "gui.log");
  EXPECT_LE(*said - *requested, 1s) << Read(dir_ / "gui.log");
  EXPECT_TRUE(WaitForOutput("Sent slot 1 to FZ-1 voice 1"));
  Quit(host, *gui);
}

// Without a display the desktop refuses with the usage status and points at the command line.
TEST(DesktopWithoutDisplay, RefusesAndNamesTheCommandLine) {
  for (std::string args : {"gui", "receive /tmp/never.wav --voice 1 --gui"}) {
    const tests::Outcome run =
        tests::RunLine("env -u DISPLAY -u WAYLAND_DISPLAY " + (kBin / "fz1").string() + " " + args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.out.find("needs a display"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The command line does the same work"), std::string::npos) << run.out;
  }
}

}  // namespace

// The slot editor, worked with the mouse and the keys as a person edits a wave.
class EditorTest : public DesktopTest {
 protected:
  // The number after the newest `text` in fz1's output, once there are more than `seen`
  // of them (each new line of the kind counted in `seen`).
  std::optional<long> NextNumberAfter(const std::string& text, std::size_t& seen) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const std::string log = Read(dir_ / "gui.log");
      std::size_t count = 0, at = std::string::npos;
      for (std::size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++count, at = p;
      if (count > seen) {
        seen = count;
        return std::stol(log.substr(at + text.size()));
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "fz1 never said \"" << text << "\" again; it said:\n" << Read(dir_ / "gui.log") << Picture();
    return std::nullopt;
  }
  void Press(const std::string& window, int x, int y) {
    Xdo("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(100ms);
    Xdo("mousedown 1");
  }
  // The pointer moved with the button held, in steps, then let go.
  void DragTo(const std::string& window, int fromX, int toX, int y) {
    for (int step = 1; step <= 4; ++step) {
      Xdo("mousemove --window " + window + " " + std::to_string(fromX + (toX - fromX) * step / 4) + " " +
          std::to_string(y));
      std::this_thread::sleep_for(60ms);
    }
    Xdo("mouseup 1");
  }

  // Where slot 1's waveform is: two clicks at known x, the frames under them read from what
  // the editor says. Returns the window x of a frame's edge.
  struct Scale {
    double left = 0, pixelsPerFrame = 1;
    int X(double frame) const { return static_cast<int>(std::lround(left + frame * pixelsPerFrame)); }
    double Frame(int x) const { return (x - left) / pixelsPerFrame; }
  };
  Scale Measure(const std::string& host, int y) {
    std::size_t seen = 0;
    Click(host, 130, y);
    const std::optional<long> f1 = NextNumberAfter("Slot 1: cursor at frame ", seen);
    Click(host, 330, y);
    const std::optional<long> f2 = NextNumberAfter("Slot 1: cursor at frame ", seen);
    if (!f1 || !f2 || *f2 <= *f1) return {};
    Scale s;
    s.pixelsPerFrame = 200.0 / static_cast<double>(*f2 - *f1);
    s.left = 130 - (static_cast<double>(*f1) + 0.5) * s.pixelsPerFrame;
    return s;
  }

  // fz1 gui with `file` in slot 1, playing through a JACK server of the test's own (36000 Hz,
  // dummy backend) that a JACK client of the test's, the only one with ports to play to,
  // hears. Wrap in ASSERT_NO_FATAL_FAILURE.
  struct Heard {
    std::unique_ptr<cli_test::JackServer> jack;
    std::unique_ptr<cli_test::JackCapture> capture;
    std::unique_ptr<Child> gui;
    std::string host;
  };
  void StartHeard(const std::string& file, Heard& heard) {
    heard.jack = std::make_unique<cli_test::JackServer>(
        "fz1-desktop-" + std::to_string(getpid()) + "-" + dir_.filename().string().substr(12),
        std::vector<std::string>{"-r", "36000", "-p", "256", "-C", "0", "-P", "0"}, dir_ / "jackd.log");
    ASSERT_TRUE(heard.jack->ready()) << heard.jack->Log();
    heard.capture = std::make_unique<cli_test::JackCapture>(heard.jack->name(), 36000 * 2);
    ASSERT_TRUE(heard.capture->open());
    heard.gui = Start({"gui", File(file), "--audio", "jack"}, {"JACK_DEFAULT_SERVER=" + heard.jack->name()});
    heard.host = WaitForWindow("FZ1");
    ASSERT_FALSE(heard.host.empty());
    ASSERT_TRUE(WaitForOutput("Opened " + File(file) + " into slot 1"));
  }

  static constexpr int kWaveY = 140;  // within slot 1's waveform, below its ruler
};

// The end of the tone's loop (frames 9000 to 17999) dragged to the left on the waveform:
// it snaps back to the nearest zero crossing at or before the frame let go on that goes the
// way the wave goes at the loop's start, and the file saved holds that frame as its sampler
// loop's end.
TEST_F(EditorTest, ALoopEndDraggedSnapsToAZeroCrossingAndIsSaved) {
  const hostapp::Wave tone = jobs::LoadWaveFile(File("tone.wav"));
  ASSERT_EQ(tone.loops.size(), 1u);
  ASSERT_EQ(tone.loops[0].end, 17999u);
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  const Scale scale = Measure(host, kWaveY);
  ASSERT_GT(scale.pixelsPerFrame, 0.01) << Read(dir_ / "gui.log");

  const int endX = scale.X(18000) - 1;  // the loop's end line: the right edge of frame 17999
  const int toX = endX - 120;
  Press(host, endX, kWaveY);
  DragTo(host, endX, toX, kWaveY);
  std::size_t seen = 0;
  const std::optional<long> pointer = NextNumberAfter("Slot 1: the pointer was at frame ", seen);
  ASSERT_TRUE(pointer);
  // The frame let go on is the one under the pointer (the end line at its right edge).
  EXPECT_NEAR(static_cast<double>(*pointer), scale.Frame(toX) - 1, 2 + 1 / scale.pixelsPerFrame);
  const std::optional<std::size_t> crossing = editing::ZeroCrossing(
      tone, static_cast<std::size_t>(*pointer), editing::SnapDirection::kBackward, editing::SlopeAt(tone, 9000));
  ASSERT_TRUE(crossing);
  EXPECT_LE(*crossing, static_cast<std::size_t>(*pointer));
  ASSERT_TRUE(WaitForOutput("Slot 1: Loop 1 end to frame " + std::to_string(*crossing) + " ("));

  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 1, "dragged.wav"));
  Quit(host, *gui);
  const hostapp::Wave saved = jobs::LoadWaveFile(File("dragged.wav"));
  ASSERT_EQ(saved.loops.size(), 1u);
  EXPECT_EQ(saved.loops[0].start, 9000u);
  EXPECT_EQ(saved.loops[0].end, *crossing);
  EXPECT_EQ(saved.data, tone.data);
}

// A selection dragged with the mouse and widened with Shift+Right, trimmed (T), which says
// the loop and its sustain mark went; the trim undone (Ctrl+Z): the file saved is the file
// opened, byte for byte; redone (Ctrl+Shift+Z), the slot holds the selection's frames alone.
TEST_F(EditorTest, TrimThenUndoSavesTheOriginalFile) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  Press(host, 150, kWaveY);
  DragTo(host, 150, 300, kWaveY);
  std::size_t seen = 0;
  const std::optional<long> first = NextNumberAfter("Slot 1: selected frames ", seen);
  ASSERT_TRUE(first);
  Xdo("key --delay 60 shift+Right shift+Right");
  while (seen < 3) ASSERT_TRUE(NextNumberAfter("Slot 1: selected frames ", seen));
  // The selection as the last line tells it.
  const std::string log = Read(dir_ / "gui.log");
  long a = -1, b = -1;
  std::sscanf(log.c_str() + log.rfind("Slot 1: selected frames "), "Slot 1: selected frames %ld to %ld", &a, &b);
  ASSERT_EQ(a, *first) << "Shift+Right widens the selection at its end";
  ASSERT_GT(b, a);
  Xdo("key t");
  const std::string trim = "Trim: loop 1 and its sustain mark removed";
  ASSERT_TRUE(WaitForOutput("Slot 1: " + trim + " ("));
  Xdo("key ctrl+z");
  ASSERT_TRUE(WaitForOutput("Slot 1: undid " + trim + " (18000 frames at 36000 Hz)."));
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 1, "undone.wav"));
  EXPECT_EQ(Read(dir_ / "undone.wav"), Read(dir_ / "tone.wav"));
  Keys(host, "ctrl+shift+z");
  ASSERT_TRUE(WaitForOutput("Slot 1: redid " + trim + " ("));
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 1, "trimmed.wav"));
  Quit(host, *gui);
  const hostapp::Wave tone = jobs::LoadWaveFile(File("tone.wav"));
  const hostapp::Wave trimmed = jobs::LoadWaveFile(File("trimmed.wav"));
  ASSERT_EQ(trimmed.Frames(), static_cast<std::size_t>(b - a + 1));
  const auto from = tone.data.begin() + static_cast<std::ptrdiff_t>(a * 2);
  EXPECT_EQ(trimmed.data, std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(trimmed.data.size())));
  EXPECT_TRUE(trimmed.loops.empty() || trimmed.loops[0].type == host::loop::kTypeEmpty)
      << "the loop (frames 9000 to 17999) lay outside the selection";
}

// Space in the window plays the selected slot through a JACK server of the test's own
// (dummy backend): a JACK client of the test's, the only one with ports to play to, hears
// exactly the slot's frames, then silence.
TEST_F(EditorTest, SpacePlaysTheSlotThroughJack) {
  hostapp::Wave noise;
  noise.channels = 2;
  noise.data.resize(9000 * 4);
  std::uint32_t x = 88172645u;
  for (std::size_t f = 0; f < 9000; ++f) {
    for (int c = 0; c < 2; ++c) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int magnitude = 500 + static_cast<int>(x % 25000);  // never 0: the silence before is not taken for it
      editing::SetSampleAt(noise, f, c, (x & 1u) ? -magnitude : magnitude);
    }
  }
  jobs::SaveWaveFile(File("noise.wav"), noise);
  Heard play;
  ASSERT_NO_FATAL_FAILURE(StartHeard("noise.wav", play));
  Keys(play.host, "ctrl+1 space");
  ASSERT_TRUE(WaitForOutput("Slot 1: playing 9000 frames at 36000 Hz through JACK"));
  ASSERT_TRUE(play.capture->WaitFor(9000 + 4096)) << "frames heard: " << play.capture->count();
  Quit(play.host, *play.gui);
  for (int c = 0; c < 2; ++c) {
    const std::vector<int> heard = play.capture->Heard(c);
    ASSERT_GE(heard.size(), 9000u) << "channel " << c;
    std::vector<int> expected;
    for (std::size_t f = 0; f < 9000; ++f) expected.push_back(editing::SampleAt(noise, f, c));
    EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 9000), expected) << "channel " << c;
    EXPECT_EQ(std::vector<int>(heard.begin() + 9000, heard.end()), std::vector<int>(heard.size() - 9000, 0))
        << "silence after the end";
  }
}

// A receive that fails part way (a data message with a wrong checksum) leaves the slot with
// the file it held: after the failure's dialog, what came is offered as a new slot, kept there
// marked partial; the slot saved is its file byte for byte, and Quit asks for the part.
TEST_F(EditorTest, AFailedReceiveLeavesTheSlotAsItWasAndOffersWhatCameAsANewSlot) {
  auto gui = Start({"gui", File("tone.wav"), "--fault", "badsum@40"});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("Opened " + File("tone.wav") + " into slot 1"));
  Keys(host, "ctrl+1 ctrl+r");
  std::string dialog = WaitForWindow("Select A Sample To Get");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "4 Return");
  std::string failure = WaitForWindow("Receive into slot 1 failed");
  ASSERT_FALSE(failure.empty());
  Keys(failure, "Escape");
  std::string question = WaitForWindow("FZ1: a question");
  ASSERT_FALSE(question.empty());
  RunProgram(kBin / "fz1-screenshot", {File("offer.png")});
  Keys(question, "alt+k");
  ASSERT_TRUE(WaitForOutput("Slot 2 holds what came of the receive of FZ-1 voice 4 (672 frames at 36000 Hz), marked "
                            "partial and not saved."));
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 1, "again.wav"));
  EXPECT_EQ(Read(dir_ / "again.wav"), Read(dir_ / "tone.wav")) << "slot 1 holds its file, not what came";
  Keys(host, "ctrl+q");
  question = WaitForWindow("FZ1: a question");
  ASSERT_FALSE(question.empty()) << "slot 2's part is work not saved";
  Keys(question, "alt+q");
  EXPECT_EQ(gui->Wait(20s), 0);
}

// The note field (Alt+N) takes a note's name; the header bar's menu (F10, E) undoes it, its
// Edit menu naming the step; Ctrl+? opens the shortcuts window and Escape closes it; back from
// the note field with Escape, Ctrl+A, Ctrl+C, Ctrl+2, Ctrl+V copy the slot into slot 2, which
// saves as the same frames.
TEST_F(EditorTest, NoteNamesTheMenuTheShortcutsAndTheClipboard) {
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  Keys(host, "alt+n ctrl+a");
  Xdo("type --delay 60 'A#3'");
  Xdo("key Return");
  ASSERT_TRUE(WaitForOutput("Slot 1: Unity note A#3 (MIDI 58) ("));
  Keys(host, "Escape F10");
  ASSERT_TRUE(WaitForDropDown(true)) << "F10 opens the menu" << Picture();
  Xdo("key e");  // Edit: its first item is Undo
  ASSERT_TRUE(WaitForMenuOfHeight(300)) << "E opens the Edit menu, twenty items long" << Picture();
  Xdo("key Return");
  ASSERT_TRUE(WaitForOutput("Slot 1: undid Unity note A#3 (MIDI 58) (18000 frames at 36000 Hz)."));

  Keys(host, "ctrl+question");
  const std::string shortcuts = WaitForWindow("FZ1 keyboard shortcuts");
  ASSERT_FALSE(shortcuts.empty());
  Keys(shortcuts, "Escape");
  EXPECT_TRUE(WaitForGone("FZ1 keyboard shortcuts"));

  // Escape takes the keys from the note field back to the waveform.
  Keys(host, "alt+n Escape ctrl+a ctrl+c ctrl+2 ctrl+v");
  ASSERT_TRUE(WaitForOutput("Slot 2 holds the frames 0 to 17999 of slot 1 pasted (18000 frames at 36000 Hz), not saved."));
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 2, "pasted.wav"));
  Quit(host, *gui);  // slot 1 is its file again, slot 2 is saved: nothing to ask
  EXPECT_EQ(jobs::LoadWaveFile(File("pasted.wav")).data, jobs::LoadWaveFile(File("tone.wav")).data);
}

// The loop tools on the tone's loop: its frames typed (E), a crossfade of it (F), and the loop
// alone played (Shift+Space) through a JACK server of the test's own: what is heard is the
// loop's frames, round and round; the file saved holds the loop typed and the frames faded.
TEST_F(EditorTest, TheLoopsFramesTypedACrossfadeAndTheLoopAloneHeard) {
  Heard play;
  ASSERT_NO_FATAL_FAILURE(StartHeard("tone.wav", play));
  const std::string& host = play.host;
  Keys(host, "ctrl+1 e");
  std::string dialog = WaitForWindow("Loop 1 of slot 1");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "ctrl+a");
  Xdo("type --delay 40 4510");
  Xdo("key Tab ctrl+a");
  Xdo("type --delay 40 13499");
  Xdo("key Return");
  // 8990 frames: not whole rounds of the 440 Hz tone, so the seam has a jump to fade.
  ASSERT_TRUE(WaitForOutput("Slot 1: Loop 1 over frames 4510 to 13499 ("));
  Keys(host, "f");
  dialog = WaitForWindow("Crossfade loop 1 of slot 1");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "ctrl+a");
  Xdo("type --delay 40 360");
  Xdo("key Return");
  ASSERT_TRUE(WaitForOutput("Slot 1: Crossfade loop 1 over 360 frames, 10.0 ms ("));
  RunProgram(kBin / "fz1-screenshot", {File("crossfaded.png")});
  Keys(host, "shift+space");
  ASSERT_TRUE(WaitForOutput("Slot 1: playing 8990 frames at 36000 Hz, loop 1 alone over and over through JACK"));
  ASSERT_TRUE(play.capture->WaitFor(3 * 8990)) << "frames heard: " << play.capture->count();
  Keys(host, "space");
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 1, "looped.wav"));
  Quit(host, *play.gui);

  const hostapp::Wave saved = jobs::LoadWaveFile(File("looped.wav"));
  ASSERT_EQ(saved.loops.size(), 1u);
  EXPECT_EQ(saved.loops[0].start, 4510u);
  EXPECT_EQ(saved.loops[0].end, 13499u);
  hostapp::Wave expected = jobs::LoadWaveFile(File("tone.wav"));
  expected.loops = saved.loops;
  editing::CrossfadeLoop(expected, 1, 360);
  EXPECT_EQ(saved.data, expected.data);
  const std::vector<int> heard = play.capture->Heard(0);
  ASSERT_GE(heard.size(), 3u * 8990);
  for (std::size_t i = 0; i < 3 * 8990; ++i) {
    ASSERT_EQ(heard[i], editing::SampleAt(saved, 4510 + i % 8990, 0)) << "frame " << i << " heard";
  }
}

// The bank panel lists a folder made by fz1 backup (fz1 gui --backup-folder); a voice found
// by typing its name and Enter (as a double-click on it) opens its file into the selected
// slot, and the slot saved is that file.
TEST_F(EditorTest, BankPanelListsABackupAndOpensAVoice) {
  // Voice 1's row in the panel: from the window's right edge, and from its top.
  constexpr int kBankRowX = 250, kBankRowY = 133;
  ASSERT_EQ(Run({"backup", File("backup"), "--voices", "1-3", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  auto gui = Start({"gui", "--backup-folder", File("backup")});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("backup") + " (3 voices in its bank.tsv)."));
  Keys(host, "ctrl+3 ctrl+b");
  std::this_thread::sleep_for(300ms);
  Xdo("type --delay 80 SAW");
  std::this_thread::sleep_for(300ms);
  Xdo("key Return");
  // Voice 2 of the factory bank.
  ASSERT_TRUE(WaitForOutput("Opened " + File("backup") + "/02 "));
  const std::string log = Read(dir_ / "gui.log");
  const std::size_t at = log.find("Opened " + File("backup") + "/02 ");
  const std::string opened = log.substr(at + 7, log.find(" into slot", at) - at - 7);
  EXPECT_NE(log.find(opened + " into slot 3 ("), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 3, "voice2.wav"));
  EXPECT_EQ(Read(dir_ / "voice2.wav"), Read(opened)) << opened;

  // A double-click of the mouse on voice 1's row opens voice 1 into slot 2 (the panel fills
  // the window's right side; its rows start below the folder line and the column titles).
  Keys(host, "ctrl+2");
  const Geometry g = GeometryOf(host);
  Xdo("mousemove --window " + host + " " + std::to_string(g.width - kBankRowX) + " " + std::to_string(kBankRowY));
  Xdo("click --repeat 2 --delay 80 1");
  ASSERT_TRUE(WaitForOutput("Opened " + File("backup") + "/01 "));
  const std::string after = Read(dir_ / "gui.log");
  const std::size_t at1 = after.find("Opened " + File("backup") + "/01 ");
  const std::string first = after.substr(at1 + 7, after.find(" into slot", at1) - at1 - 7);
  EXPECT_NE(after.find(first + " into slot 2 ("), std::string::npos) << after;
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 2, "voice1.wav"));
  Quit(host, *gui);
  EXPECT_EQ(Read(dir_ / "voice1.wav"), Read(first)) << first;
}

// Slot 1 dragged by its header line onto voice 5's row of the bank panel: the voice dialog
// opens on voice 5, Enter sends it there, and the FZ-1's voice 5 then gives the file back.
TEST_F(EditorTest, ASlotDroppedOnAPanelVoiceIsSentToThatVoice) {
  constexpr int kHeaderX = 220, kHeaderY = 74;          // slot 1's header line
  constexpr int kBankRowX = 250, kBankRowY = 133 + 4 * 23;  // voice 5's row (rows 23 pixels apart)
  std::unique_ptr<Child> gui;
  std::string host;
  ASSERT_TRUE(StartWithTone(&gui, &host));
  Keys(host, "ctrl+b");
  const Geometry g = GeometryOf(host);
  Press(host, kHeaderX, kHeaderY);
  // In steps onto the row (each move made before the next); the drop goes once the panel has
  // taken the slot there, which it says.
  const int toX = g.width - kBankRowX;
  for (int step = 1; step <= 8; ++step) {
    Xdo("mousemove --sync --window " + host + " " + std::to_string(kHeaderX + (toX - kHeaderX) * step / 8) + " " +
        std::to_string(kHeaderY + (kBankRowY - kHeaderY) * step / 8));
  }
  ASSERT_TRUE(WaitForOutput("Drop here to send slot 1 to FZ-1 voice 5."));
  Xdo("mouseup 1");
  const std::string dialog = WaitForWindow("Select A Sample Location");
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, "Return");
  ASSERT_TRUE(WaitForOutput("Sent slot 1 to FZ-1 voice 5 (18000 frames at 36000 Hz; sustain loop 1, release none)."));
  Quit(host, *gui);
  ASSERT_EQ(Run({"receive", File("voice5.wav"), "--voice", "5", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  EXPECT_EQ(Read(dir_ / "voice5.wav"), Read(dir_ / "tone.wav"));
}

// The panel's Backup of the voice selected in it, then, in a window on an empty bank, its
// Restore with Verify: the backup holds the voice as a receive saves it, and the restored
// bank gives it back.
TEST_F(EditorTest, BankPanelBacksUpASelectedVoiceAndRestoresItVerified) {
  ASSERT_EQ(Run({"send", File("tone.wav"), "--voice", "2", "--bank", File("bank"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  fs::create_directories(dir_ / "backup");
  auto gui = Start({"gui", "--backup-folder", File("backup")});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("backup")));
  // Into the list (on voice 1), down to voice 2, on to Backup, pressed.
  Keys(host, "ctrl+b Down Tab space");
  ASSERT_TRUE(WaitForOutput("backup of voices 2 into " + File("backup") + ": 1 received, 0 empty, 0 failed."));
  Quit(host, *gui);
  EXPECT_EQ(Read(dir_ / "backup" / "02 GUI TONE.wav"), Read(dir_ / "tone.wav"));
  EXPECT_NE(Read(dir_ / "backup" / "bank.tsv").find("GUI TONE"), std::string::npos);

  // Another window, on a bank of its own that holds nothing yet: voice 2 selected, Verify
  // ticked (Backup, Restore, Verify in turn), then Restore.
  std::vector<std::string> args{(kBin / "fz1").string(), "gui", "--backup-folder", File("backup"),
                                "--bank", File("bank2"), "--driver", File("libFZ1.so")};
  auto second = std::make_unique<Child>(args, env_, dir_ / "gui.log");
  host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("backup")));
  Keys(host, "ctrl+b Down Tab Tab Tab space shift+Tab space");
  ASSERT_TRUE(WaitForOutput("Restoring from " + File("backup") + ", each voice verified..."));
  ASSERT_TRUE(WaitForOutput("restore from " + File("backup") + ": 1 sent, 0 failed."));
  Quit(host, *second);
  ASSERT_EQ(Run({"receive", File("restored.wav"), "--voice", "2", "--bank", File("bank2"), "--driver", File("libFZ1.so")}), 0)
      << Read(dir_ / "run.log");
  EXPECT_EQ(Read(dir_ / "restored.wav"), Read(dir_ / "tone.wav"));
}

// A disk image in the panel: its voices are listed read-only from a folder they are extracted
// into; a double-click opens one, and the folder goes when the window ends.
TEST_F(EditorTest, BankPanelShowsADiskImageAndOpensItsVoice) {
  constexpr int kBankRowX = 250, kBankRowY = 133;  // voice 1's row, as above
  ASSERT_EQ(Run({"disk", "format", File("disk.img")}), 0) << Read(dir_ / "run.log");
  ASSERT_EQ(Run({"disk", "put", File("disk.img"), File("tone.wav")}), 0) << Read(dir_ / "run.log");
  auto gui = Start({"gui", "--backup-folder", File("disk.img")});
  std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  const std::string shown = "The bank panel shows " + File("disk.img") + " (1 voice, read-only: its files are in ";
  ASSERT_TRUE(WaitForOutput(shown));
  std::string log = Read(dir_ / "gui.log");
  const std::size_t from = log.find(shown) + shown.size();
  const fs::path extracted = log.substr(from, log.find(" while it is shown", from) - from);
  ASSERT_TRUE(fs::exists(extracted / "bank.tsv")) << extracted;
  Keys(host, "ctrl+4");
  const Geometry g = GeometryOf(host);
  Xdo("mousemove --window " + host + " " + std::to_string(g.width - kBankRowX) + " " + std::to_string(kBankRowY));
  Xdo("click --repeat 2 --delay 80 1");
  const std::string opened = "Opened " + (extracted / "01 GUI TONE.wav").string() + " into slot 4 (18000 frames at 36000 Hz).";
  ASSERT_TRUE(WaitForOutput(opened));
  const std::string voiceFile = Read(extracted / "01 GUI TONE.wav");
  ASSERT_NO_FATAL_FAILURE(SaveSlot(host, 4, "from-disk.wav"));
  Quit(host, *gui);
  EXPECT_EQ(Read(dir_ / "from-disk.wav"), voiceFile);
  EXPECT_FALSE(fs::exists(extracted.parent_path())) << "the extracted folder is left behind";
}

// fz1 gui with the files a double-click gives: a voice file opens into slot 1, a full dump
// into the bank panel, and a second dump (the panel shows one) is named in a message.
TEST_F(EditorTest, TheFilesGivenOpenWhereADoubleClickExpects) {
  jobs::SaveWaveFile(File("lead.fzv"), jobs::LoadWaveFile(File("tone.wav")));
  fs::create_directories(dir_ / "strings");
  fs::copy_file(dir_ / "tone.wav", dir_ / "strings" / "Str C3.wav");
  fs::copy_file(dir_ / "tone.wav", dir_ / "strings" / "Str C4.wav");
  ASSERT_EQ(Run({"dump", "build", File("strings.fzf"), File("strings")}), 0) << Read(dir_ / "run.log");
  fs::copy_file(dir_ / "strings.fzf", dir_ / "again.fzf");
  auto gui = Start({"gui", File("lead.fzv"), File("strings.fzf"), File("again.fzf")});
  const std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("Opened " + File("lead.fzv") + " into slot 1 (18000 frames at 36000 Hz)"));
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("strings.fzf") + " (2 voices, read-only"));
  const std::string message = WaitForWindow("Not every file given was opened");
  ASSERT_FALSE(message.empty());
  EXPECT_TRUE(WaitForOutput("Not opened: " + File("again.fzf") + "."));
  Keys(message, "Return");
  EXPECT_TRUE(WaitForGone("Not every file given was opened"));
  Quit(host, *gui);
}

// Where a zone's colour lies on the keyboard: along the row where it runs longest, its run's
// first and last x.
struct ColourSpan {
  int y = -1, first = 0, last = -1;
};
ColourSpan SpanOf(const platform::Framebuffer& picture, const desktop::Colour& c) {
  const auto near = [&](platform::COLORREF p) {
    return std::abs(platform::GetRValue(p) - c.red * 255) <= 2 && std::abs(platform::GetGValue(p) - c.green * 255) <= 2 &&
           std::abs(platform::GetBValue(p) - c.blue * 255) <= 2;
  };
  ColourSpan best;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0, run = 0; x < picture.width; ++x) {
      run = near(picture.At(x, y)) ? run + 1 : 0;
      if (run > best.last - best.first + 1) best = {y, x - run + 1, x};
    }
  return best;
}

// An image with two banks in the panel: the keyboard shows bank 1's two zones in their
// voices' colours meeting at the key their split says, and bank 2's one zone once it is
// chosen; slot 1 dropped on the panel is put on the image, where the command line finds it.
TEST_F(EditorTest, TheBankPanelShowsAnImagesBanksAndTakesASlot) {
  constexpr int kHeaderX = 220, kHeaderY = 74;  // slot 1's header line
  for (const auto& [folder, name] : {std::pair{"low", "Bass C2.wav"}, {"low", "Bass C3.wav"}, {"high", "Lead C5.wav"}}) {
    fs::create_directories(dir_ / folder);
    fs::copy_file(dir_ / "tone.wav", dir_ / folder / name);
  }
  ASSERT_EQ(Run({"dump", "build", File("two.img"), File("low"), File("high"), "--bank-per-group"}), 0) << Read(dir_ / "run.log");
  auto gui = Start({"gui", File("tone.wav"), File("two.img")});
  const std::string host = WaitForWindow("FZ1");
  ASSERT_FALSE(host.empty());
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("two.img") + " (3 voices, read-only"));

  // Bank 1 "LOW": C-1 to F#2 (0-42) plays voice 1, G2 up (43-127) voice 2.
  std::optional<platform::Framebuffer> shown = StillPicture(host);
  ASSERT_TRUE(shown);
  const ColourSpan low = SpanOf(*shown, desktop::VoiceColour(1)), high = SpanOf(*shown, desktop::VoiceColour(2));
  ASSERT_GT(low.last - low.first, 100) << "voice 1's zone" << Picture();
  ASSERT_GT(high.last - high.first, 100) << "voice 2's zone" << Picture();
  EXPECT_EQ(low.y, high.y) << "side by side in one lane";
  EXPECT_LT(low.last, high.first) << "voice 1's zone to the left";
  EXPECT_GT(low.last - low.first + high.last - high.first, shown->width / 2) << "the keyboard takes the window's width";
  // The zones span the keyboard (each goes past its end); where they meet is F#2's right edge.
  const double left = low.first - 2, right = high.last + 2;
  const desktop::KeyboardLayout keys(right - left, 100, {});
  EXPECT_NEAR((low.last + high.first) / 2.0, left + keys.SlotRight(42), 4);

  // Bank 2 "HIGH", chosen in the list of banks (the wheel over it): one zone of voice 3.
  const int chooserY = low.y - 33;
  Xdo("mousemove --window " + host + " 170 " + std::to_string(chooserY));
  Xdo("click 5");
  // The pointer off to the title, so that no tooltip of the chooser lies over the keyboard.
  Xdo("mousemove --window " + host + " 300 12");
  // The window's picture looked at until it shows the zone (each look waits for a still one).
  bool chosen = false;
  for (const auto end = std::chrono::steady_clock::now() + 30s; !chosen && std::chrono::steady_clock::now() < end;) {
    shown = StillPicture(host);
    chosen = shown && SpanOf(*shown, desktop::VoiceColour(3)).last - SpanOf(*shown, desktop::VoiceColour(3)).first >
                          (right - left) * 0.9;
  }
  EXPECT_TRUE(chosen) << "bank 2's zone over the whole keyboard" << Picture();

  // Slot 1 dragged by its header line onto the panel's list.
  const Geometry g = GeometryOf(host);
  Press(host, kHeaderX, kHeaderY);
  const int toX = g.width - 250, toY = 200;
  for (int step = 1; step <= 8; ++step)
    Xdo("mousemove --sync --window " + host + " " + std::to_string(kHeaderX + (toX - kHeaderX) * step / 8) + " " +
        std::to_string(kHeaderY + (toY - kHeaderY) * step / 8));
  ASSERT_TRUE(WaitForOutput("Drop here to put slot 1 on " + File("two.img") + "."));
  Xdo("mouseup 1");
  ASSERT_TRUE(WaitForOutput("Put slot 1 as file 2 \"GUI TONE\" (36000 Hz, 18000 frames"));
  ASSERT_TRUE(WaitForOutput("The bank panel shows " + File("two.img") + " (4 voices, read-only"));
  Quit(host, *gui);
  const tests::Outcome listed = tests::RunLine((kBin / "fz1").string() + " disk list " + File("two.img"));
  EXPECT_EQ(listed.status, 0) << listed.out;
  EXPECT_NE(listed.out.find("2  voice"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\"GUI TONE\": 36000 Hz, 18000 frames"), std::string::npos) << listed.out;
}
