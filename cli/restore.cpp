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
  if (std::optional<std::string> problem = jobs::PortOptionsProblem("restore", o.ports)) return UsageError(*problem);
  if (std::error_code ec; !std::filesystem::exists(o.dir, ec))
    return UsageError("cannot restore from " + o.dir + ": no such folder, disk image or full dump");
  std::string why;
  std::unique_ptr<jobs::Restore> restore = jobs::Restore::Prepare(o.dir, o.voices, &why, o.secondImage);
  if (!restore) return UsageError(why);

  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
  if (!session) return kExitFailed;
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
