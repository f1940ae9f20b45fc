// fz1 restore: the voices of a backup's folder back into their FZ-1 voices
// (jobs/bank_run.h), the run shown on the terminal or as plain lines, and what it did said at
// its end.
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/bank_run_lines.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "hostapp/host.h"
#include "jobs/bank_run.h"

namespace cli {

int RunRestore(const BankOptions& o) {
  if (std::optional<jobs::JobError> problem = jobs::PortOptionsProblem("restore", o.ports)) throw *problem;
  if (std::error_code ec; !std::filesystem::exists(o.dir, ec))
    return UsageError("cannot restore from " + o.dir + ": no such folder, disk image or full dump");
  std::unique_ptr<jobs::Restore> restore = jobs::Restore::Prepare(o.dir, o.voices, o.secondImage);

  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
  session->Open(hostapp::TheHost().Window().Handle());
  jobs::BankRunOutcome run;
  {
    BankRunLines lines(std::cout);
    run = restore->Run(*session, lines, o.verify);
  }
  session->Close();
  session->WaitForBuiltInInstrument();

  std::cout << (run.stopped ? "stopped: " : "") << "restore from " << o.dir << ": " << run.done << " sent"
            << (o.verify ? " and verified" : "") << ", " << run.failed << " failed\n";
  if (run.failed > 0) return kExitFailed;
  return run.stopped ? kExitStopped : kExitDone;
}

}  // namespace cli
