// fz1 backup: FZ-1 voices into a folder (jobs/bank_run.h), the run shown on the terminal or
// as plain lines, and what it did said at its end.
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/bank_run_lines.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "hostapp/host.h"
#include "jobs/bank_run.h"
#include "jobs/bank_table.h"

namespace cli {

int RunBackup(const BankOptions& o) {
  // Port options are checked first, so a mistake in them is thrown before the folder is prepared
  // or a session started.
  if (std::optional<jobs::JobError> problem = jobs::PortOptionsProblem("backup", o.ports)) throw *problem;
  std::unique_ptr<jobs::Backup> backup = jobs::Backup::Prepare(
      o.dir, o.voices, o.resume, o.ports, [](const std::string& waiting) { std::cerr << "fz1: " << waiting << "\n"; });

  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
  session->Open(hostapp::TheHost().Window().Handle());
  jobs::BankRunOutcome run;
  {
    // The braces end the life of `lines` before the session closes and the summary is printed. Its
    // destructor says the empty voices still held, wipes the progress line and puts the terminal's
    // settings back; without that the summary would start at the end of the progress line.
    BankRunLines lines(std::cout);
    run = backup->Run(*session, lines);
  }
  session->Close();

  std::ostringstream summary;
  summary << (run.stopped ? "stopped: " : "") << "backup of " << (run.stopped ? "part of " : "")
          << (backup->Voices().size() == 1 ? "voice " : "voices ") << jobs::VoiceList(backup->Voices()) << " in " << o.dir << ": " << run.done << " received, " << run.empty
          << " empty, " << run.failed << " failed";
  if (!backup->Kept().empty()) summary << ", " << backup->Kept().size() << " kept from before";
  if (run.tableUnwritten) summary << "; " << jobs::kBankTableName << " could not be written";
  std::cout << summary.str() << "\n";
  if (run.stopped) std::cout << "  fz1 backup " << o.dir << " --resume goes on where it stopped\n";
  // A failure outranks a stop: a run that was stopped after one voice had failed returns
  // kExitFailed, not kExitStopped.
  if (run.failed > 0 || run.tableUnwritten) return kExitFailed;
  return run.stopped ? kExitStopped : kExitDone;
}

}  // namespace cli
