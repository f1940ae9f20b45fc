// Backup and restore: the voices of the FZ-1 into a folder of WAV files and its bank.tsv, and
// back, in one driver session (opened once, as a host keeps it across many requests), each
// voice shown by a face as part of the whole run (jobs/bank_progress.h).
//
// A backup receives each voice into the host's wave slot and saves it as "NN NAME.wav" with
// its marks, and writes bank.tsv after every voice, so an interrupted backup can go on where
// it stopped. A restore sends each voice that bank.tsv lists as received from its file with
// its marks (the table's when the file has none); a failure is said and the restore goes on
// with the next voice.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/bank_store.h"
#include "jobs/bank_progress.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/port_options.h"
#include "jobs/scratch_folder.h"

namespace jobs {

// What a run over a bank ended with.
struct BankRunOutcome {
  int done = 0;   // voices received (a backup) or sent (a restore)
  int empty = 0;  // a backup: voices that hold no sample
  int failed = 0;
  bool stopped = false;  // ended before its last voice: a stop, a cancel, a table not written
  bool tableUnwritten = false;  // a backup's bank.tsv could not be written (it stopped there)
};

class Backup {
 public:
  // Checks what a backup into `dir` needs before any voice moves: the voice list (like
  // 1-8,12; nothing: all), a folder that is no file and not the built-in virtual FZ-1's bank,
  // the folder's lock (`waiting` is told while another program holds it) and its earlier
  // bank.tsv. Throws JobError when one fails.
  static std::unique_ptr<Backup> Prepare(const std::filesystem::path& dir, const std::optional<std::string>& voiceList,
                                         bool resume, const PortOptions& ports,
                                         const std::function<void(const std::string&)>& waiting);

  // The voices of the run, and those an earlier backup holds whole (skipped with resume).
  const std::vector<int>& Voices() const { return voices_; }
  const std::vector<int>& Kept() const { return kept_; }

  // Receives the voices in the open session, each shown by `face`.
  BankRunOutcome Run(DriverSession& session, BankRunFace& face);

 private:
  std::filesystem::path dir_;
  std::shared_ptr<emulator::bank::BankLock> lock_;  // held for the run
  BankTable table_;
  std::vector<int> voices_, todo_, kept_;
};

class Restore {
 public:
  // Reads the backup in `dir` (its bank.tsv) and which of the listed voices (nothing: all in
  // the table) it can send. Throws JobError when the folder holds no readable table or the
  // list does not parse. `dir` may also be an FZ-1 disk image or a full dump (.fzf), or
  // with `secondImage` the first of the two images of a two-disk full dump: its voices are
  // extracted into a backup folder of their own in the temporary folder (a ScratchFolder,
  // removed with the restore and by a signal that ends it) and go into the FZ-1's voices 1,
  // 2, ... in their order; those that cannot be read count as failed.
  static std::unique_ptr<Restore> Prepare(const std::filesystem::path& dir, const std::optional<std::string>& voiceList,
                                          const std::optional<std::string>& secondImage = std::nullopt);

  // Sends the voices in the open session, each shown by `face`; `verify`: each received back
  // and compared with what was sent. The voices that cannot be sent count as failed.
  BankRunOutcome Run(DriverSession& session, BankRunFace& face, bool verify);

 private:
  std::unique_ptr<ScratchFolder> extracted_;  // an image's voices, extracted
  std::filesystem::path dir_;
  BankTable table_;
  std::vector<const BankRow*> rows_;                 // to be sent, in order
  std::vector<std::pair<std::string, bool>> notes_;  // said first: a line, and whether a failure
  int failed_ = 0;                                   // voices that are not to be sent
};

}  // namespace jobs
