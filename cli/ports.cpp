#include <glob.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "emulator/command.h"
#include "platform/backends/rtmidi.h"

namespace cli {

namespace {
std::vector<std::string> Glob(const char* pattern) {
  std::vector<std::string> paths;
  glob_t g{};
  if (glob(pattern, 0, nullptr, &g) == 0) {
    for (std::size_t i = 0; i < g.gl_pathc; ++i) paths.emplace_back(g.gl_pathv[i]);
  }
  globfree(&g);
  return paths;
}
}  // namespace

int ListPorts() {
  struct Kind {
    const char* pattern;
    const char* what;
  };
  const Kind kinds[] = {
      {"/dev/snd/midiC*D*", "ALSA raw MIDI"},
      {"/dev/midi*", "raw MIDI"},
      {"/dev/ttyUSB*", "USB serial"},
      {"/dev/ttyACM*", "USB modem serial"},
  };
  int count = 0;
  for (const Kind& k : kinds) {
    for (const std::string& path : Glob(k.pattern)) {
      std::cout << "  --port " << path << "    " << k.what << "\n";
      ++count;
    }
  }
  if (platform::RtMidiAvailable()) {
    for (const std::string& name : platform::RtMidiOutputPorts()) {
      std::cout << "  --port rtmidi:" << name << "    sequencer port\n";
      ++count;
    }
  }
  if (count == 0) std::cout << "no MIDI ports found";
  else std::cout << count << " port(s)";
  std::cout << "; without --port, fz1 uses its built-in virtual FZ-1 (bank in "
            << emulator::DefaultBankDirectory() << ")\n";
  return kExitDone;
}

}  // namespace cli
