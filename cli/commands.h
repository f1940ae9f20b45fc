// The fz1 sub-commands. Each returns the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/sound_player.h"
#include "cli/options.h"

namespace cli {

// receive and send: through the driver module, as a host sample editor calls it.
int RunTransfer(const TransferOptions& options);

// backup: FZ-1 voices into a folder of WAV files and its bank.tsv, in one driver session.
int RunBackup(const BankOptions& options);
// restore: the voices of a backup's folder sent back into their FZ-1 voices.
int RunRestore(const BankOptions& options);

// ports: the MIDI devices of this machine that --port can name.
int ListPorts();

struct EmulatorOptions {
  bool pty = false;
  std::optional<std::string> port;
  std::optional<std::string> virtualPorts;  // --virtual NAME
  std::optional<std::string> bank;
  std::uint32_t baud = 0;
  std::vector<std::string> faults;
  int midiChannel = 1;
};
// emulator: the virtual FZ-1 on a port, a new pseudo-terminal or ports of its own, until
// interrupted.
int RunEmulator(const EmulatorOptions& options);

struct ToneOptions {
  std::string file;
  int rate = 36000;
  double seconds = 1.0;
  double frequency = 440.0;
  std::string name = "TONE";
};
// tone: a sine test tone with one sustain loop over whole periods.
int WriteTone(const ToneOptions& options);

struct PlayOptions {
  std::string file;
  bool loop = false;      // the start up to the sustain loop's end, then the loop until Ctrl-C
  bool asFz1 = false;     // at the FZ-1 rate a send gives, one channel as a send takes it
  bool resample = false;  // with asFz1: converted to that rate first, as send --resample does
  std::optional<Channel> channel;
  audio::SoundSystem audio = audio::SoundSystem::kFirstReachable;
};
// play: a file through the sound system until its end or Ctrl-C; 2 when no sound system
// can play it.
int RunPlay(const PlayOptions& options);

// disk: format, list, put, get, delete, label, extract, build and repair FZ-1 disk images.
int RunDisk(const DiskOptions& options);

// The listing of an image, full dump, voice, bank or effects file: in words, as --tsv lines
// or as --json; 1 when something of it cannot be read, 2 for an image that is no FZ-1 disk.
// Throws what the file's reading throws.
int ListFile(const std::string& path, bool tsv, bool json);

// info: format, length, name, unity note and loops of a file; an FZ-1 full dump's, bank
// file's or image's listing. `json`: as JSON.
int ShowInfo(const std::string& file, bool json = false);

// --version: the program's version, the path of the driver module it loads, that module's
// description (read from its file) and the settings file its driver uses. 2 when the
// module cannot be read.
int ShowVersion();

}  // namespace cli
