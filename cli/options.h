// What the fz1 command line says: the sub-command, the file, the choices of the voice
// dialog, and where the FZ-1 is.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_error.h"
#include "jobs/port_options.h"

namespace cli {

// Exit statuses, a contract that users' scripts rely on.
enum ExitStatus : int {
  kExitDone = 0,           // also after a cancelled data phase
  kExitFailed = 1,         // the transfer failed; the reason on standard error
  kExitUsage = 2,          // bad usage or a file that cannot be read
  kExitListCancelled = 3,  // the voice dialog was cancelled, or the transfer stopped before
                           // any sample data moved: nothing moved, nothing was written
  kExitStopped = 4,        // a backup or restore stopped before its end (Escape, c, Ctrl-C)
};

// Says "fz1: TEXT" on standard error; returns kExitUsage.
inline int UsageError(const std::string& text) {
  std::cerr << "fz1: " << text << "\n";
  return kExitUsage;
}

// What a job refused, said as UsageError says it; the exit status of its kind: work that
// failed kExitFailed, a request or a file refused kExitUsage. The one place a sub-command's
// refusal is caught is the command line's dispatch (main.cpp).
inline int Refused(const jobs::JobError& refusal) {
  std::cerr << "fz1: " << refusal.what() << "\n";
  return refusal.kind() == jobs::JobError::Kind::kFailed ? kExitFailed : kExitUsage;
}

enum class Channel { kLeft = 0, kRight = 1, kSum = 2 };

struct TransferOptions {
  bool sending = false;
  std::string file;
  std::optional<int> voice;  // 1..64 as the list shows them
  int slot = 0;
  std::optional<Channel> channel;
  std::optional<int> sustain;  // loop box positions: 0 "None.", k the entry "k"
  std::optional<int> release;
  bool resample = false;
  bool verify = false;  // a send received back and compared with what was sent
  bool gui = false;     // the driver's dialogs as desktop windows
  bool classicLook = false;  // --look classic: those windows as the platform draws them
  jobs::PortOptions ports;
};

struct GuiOptions {
  std::vector<std::string> files;  // each where it belongs (jobs/given_files.h)
  std::optional<std::string> audio;  // --audio: jack, pulse or alsa
  std::optional<std::string> backupFolder;  // --backup-folder: shown in the bank panel
  bool classicLook = false;  // --look classic: the driver's windows as the platform draws them
  jobs::PortOptions ports;
};

// backup and restore: a folder of WAV files and its bank.tsv.
struct BankOptions {
  std::string dir;
  std::optional<std::string> secondImage;  // restore: the second image of a two-disk full dump
  std::optional<std::string> voices;  // a list like 1-8,12; nothing: all
  bool resume = false;                // backup: voices already in the folder are skipped
  bool verify = false;                // restore: each voice received back and compared
  jobs::PortOptions ports;
};

// fz1 disk: the FZ-1's own floppy images, full dumps and voice files.
struct DiskOptions {
  enum class Action { kFormat, kList, kPut, kGet, kDelete, kLabel, kExtract, kBuild, kRepair };
  Action action = Action::kList;
  std::string image;               // IMG (list, extract: also a .fzf or .fzv)
  std::optional<std::string> secondImage;  // extract: the second image of a two-disk full dump
  std::vector<std::string> items;  // put: FILE...; get, delete: NAME|NUMBER...
  std::string dir;                 // extract, build: DIR
  std::optional<std::string> label;  // format --label, label NAME
  std::optional<std::string> into;   // get --into DIR
  bool force = false;                // format, build: replace existing images; get: existing files
  bool tsv = false;                  // list --tsv
  bool json = false;                 // list --json
  bool fzv = false;                  // get --fzv
  std::optional<std::string> name;   // put --name
  std::optional<Channel> channel;    // put --channel
  bool resample = false;             // put --resample
  std::optional<int> sustain;        // put --sustain, --release: FZ-1 loop numbers, 0 none
  std::optional<int> release;
};

}  // namespace cli
