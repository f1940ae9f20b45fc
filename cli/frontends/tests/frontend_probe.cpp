// Runs one of the driver's dialogs under the terminal frontend, for tests that drive it in
// a pseudo-terminal: "receive" or "send" runs the sample list for slot 0 (a stereo wave)
// and writes the chosen entry to RESULT; "progress" shows the progress display, counts up
// in steps of one percent every 20 ms and writes "cancelled N" or "done" to RESULT.
//   frontend_probe MODE FOLDER RESULT      (FOLDER holds the driver's settings file)
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "cli/frontends/terminal.h"
#include "driver/state.h"
#include "hostapp/host.h"
#include "platform/kernel.h"
#include "platform/real48.h"
#include "ui/progress.h"
#include "ui/sample_list.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: frontend_probe receive|send|progress FOLDER RESULT\n";
    return 2;
  }
  std::string mode = argv[1];
  driver::LibraryStartup();
  driver::DriverState& s = driver::State();
  platform::SetModuleFileNameForTesting(s.module, std::string(argv[2]) + "/libFZ1.so");
  hostapp::Wave stereo;
  stereo.channels = 2;
  stereo.data.assign(256, 0);
  hostapp::TheHost().SetSlot(0, stereo);
  s.hostWindow = hostapp::TheHost().Window().Handle();
  s.currentSlot = 0;

  frontends::TerminalFrontend terminal(STDIN_FILENO, STDOUT_FILENO, std::cerr);
  platform::SetFrontend(&terminal);
  std::ofstream result(argv[3]);
  if (mode == "receive" || mode == "send") {
    std::int16_t entry = ui::ChooseVoice(mode == "receive");
    result << entry << " " << static_cast<int>(ui::ChannelChoice) << "\n";
  } else if (mode == "progress") {
    ui::OpenProgress(s.hostWindow, false);
    int percent = 0;
    for (; percent <= 100; ++percent) {
      ui::ShowPercent(ui::progressDialog, platform::Real48::FromInt(percent));
      if (ui::PollCancel()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ui::cancelFlag && percent <= 100) {
      result << "cancelled " << percent << "\n";
    } else {
      ui::CancelProgress(ui::progressDialog);
      result << "done\n";
    }
  } else {
    return 2;
  }
  platform::SetFrontend(nullptr);
  return 0;
}
