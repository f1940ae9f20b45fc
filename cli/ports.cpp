/*
 * Prints a table of the MIDI ports that can be given to --port. Device files found by name pattern
 * come first, then the ports the sequencer backend reports; both are gathered as rows before
 * printing, since the column width depends on the longest one. Notes on rtmidi support and on the
 * built-in virtual FZ-1 follow, even when the table is empty.
 */
#include <glob.h>

#include <cstdio>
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
  // A pattern that matches nothing makes glob return nonzero, which leaves the list empty.
  if (glob(pattern, 0, nullptr, &g) == 0) {
    for (std::size_t i = 0; i < g.gl_pathc; ++i) paths.emplace_back(g.gl_pathv[i]);
  }
  // Also reached when glob failed: g was zeroed, and a failed call may leave partial results to
  // free.
  globfree(&g);
  return paths;
}

// A --port value as it can be typed into a shell.
std::string Quoted(const std::string& port) {
  return port.find_first_of(" \t'\"$\\") == std::string::npos ? port : "\"" + port + "\"";
}

struct Row {
  std::string dir;  // I: fz1 receives from it, O: fz1 sends to it
  std::string port;
  std::string what;
};

}  // namespace

// One row a port, in the manner of `amidi -l`: the directions, what to give --port, and what
// it is.
int ListPorts() {
  struct Kind {
    const char* pattern;
    const char* what;
  };
  // The rows keep the order of this table. Files are matched by name and not opened, so a listed
  // one may still fail to open.
  const Kind kinds[] = {
      {"/dev/snd/midiC*D*", "ALSA raw MIDI"},
      {"/dev/midi*", "raw MIDI"},
      {"/dev/ttyUSB*", "USB serial, set to 31250 baud when opened"},
      {"/dev/ttyACM*", "USB modem serial, set to 31250 baud when opened"},
      {"/dev/ttyAMA*", "serial port, set to 31250 baud when opened"},
  };
  std::vector<Row> rows;
  for (const Kind& k : kinds) {
    for (const std::string& path : Glob(k.pattern)) rows.push_back({"IO", path, k.what});
  }
  for (const platform::SequencerPort& p : platform::ListSequencerPorts()) {
    // A port open both ways shows "IO", an input alone "I". Only these names go through Quoted, as
    // they can hold spaces.
    rows.push_back({std::string(p.input ? "I" : "") + (p.output ? "O" : ""), Quoted(platform::kRtMidiPrefix + p.name),
                    std::string(platform::SequencerApiName(p.api)) + " port"});
  }

  if (rows.empty()) {
    std::cout << "no MIDI ports found\n";
  } else {
    // 6 is the length of the heading "--port"; a path such as /dev/snd/midiC1D0 widens the column
    // to 17.
    std::size_t width = 6;
    for (const Row& r : rows) width = std::max(width, r.port.size());
    std::printf("%-4s %-*s  %s\n", "Dir", static_cast<int>(width), "--port", "Device");
    for (const Row& r : rows) std::printf("%-4s %-*s  %s\n", r.dir.c_str(), static_cast<int>(width), r.port.c_str(), r.what.c_str());
    // The rows go through stdio and the next lines through std::cout; the flush keeps them in
    // order.
    std::fflush(stdout);
    std::cout << "I: fz1 receives from it, O: fz1 sends to it.";
    if (platform::RtMidiAvailable()) {
      std::cout << " rtmidi:NAME takes the port each way that NAME names exactly, else the one whose name contains it.";
    }
    std::cout << "\n";
  }
  if (!platform::RtMidiAvailable()) std::cout << "this build has no rtmidi support: no JACK or ALSA sequencer ports\n";
  if (std::optional<std::string> problem = emulator::DefaultBankProblem()) {
    std::cout << "Without --port, fz1 uses its built-in virtual FZ-1 (" << *problem << ").\n";
  } else {
    std::cout << "Without --port, fz1 uses its built-in virtual FZ-1 (bank in " << emulator::DefaultBankDirectory() << ").\n";
  }
  return kExitDone;
}

}  // namespace cli
