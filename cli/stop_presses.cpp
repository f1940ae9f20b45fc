/*
 * Keeps one press count shared by the SIGINT handler and the frontend, with the terminal state the
 * handler needs to end the program.
 */
#include "cli/stop_presses.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "jobs/scratch_folder.h"
#include "wave/output_file.h"

namespace cli {

namespace {

constexpr int kPressesThatEnd = 3;
std::atomic<int> presses{0};
termios startModes;
bool haveStartModes = false;
std::string_view farewellText;

void OnInterrupt(int) {
  // fetch_add gives the count before this press, so the third sees 2 and goes on.
  if (presses.fetch_add(1) + 1 < kPressesThatEnd) return;
  if (haveStartModes) {
    tcsetattr(STDIN_FILENO, TCSANOW, &startModes);
    if (isatty(STDOUT_FILENO)) {
      ssize_t written = write(STDOUT_FILENO, farewellText.data(), farewellText.size());
      (void)written;
    }
  }
  hostapp::RemoveTemporaryOutputs();
  jobs::RemoveScratchFolders();
  // _exit runs no destructors or exit handlers, which are not for a signal handler.
  _exit(130);
}

}  // namespace

void CountPresses(std::string_view farewell) {
  presses = 0;
  farewellText = farewell;
  // Saved before the handler is installed, which reads them.
  haveStartModes = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &startModes) == 0;
  std::signal(SIGINT, OnInterrupt);
}

void StopCountingPresses() {
  std::signal(SIGINT, SIG_DFL);
  haveStartModes = false;
}

void AddPress() { presses.fetch_add(1); }

int Presses() { return presses.load(); }

void ForgetPresses() { presses = 0; }

}  // namespace cli
