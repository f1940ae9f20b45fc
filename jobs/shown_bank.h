// What the desktop's bank panel shows, apart from any toolkit: a backup folder (its
// bank.tsv), or a disk image or full dump whose voices are extracted into a folder of the
// host's own (as fz1 restore does), shown read-only and removed when another source is shown
// or the panel ends; and its Backup and Restore, the jobs of fz1 backup and fz1 restore.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "jobs/bank_progress.h"
#include "jobs/driver_session.h"
#include "jobs/host_request.h"
#include "jobs/port_options.h"
#include "jobs/scratch_folder.h"
#include "jobs/wave_slots.h"

namespace jobs {

class ShownBank {
 public:
  explicit ShownBank(SlotsFace& face) : face_(face) {}

  // Shows the backup folder, disk image or full dump `given`; a source that cannot be read
  // leaves the panel as it was, and why is returned (empty once it is shown).
  std::string Show(const std::string& given);
  // Backup (`backup`) or Restore of the request's folder and voices in the open session,
  // shown by `run`; the waves of `slots` go back into their slots after it.
  void Run(bool backup, const HostRequest& r, DriverSession& session, const PortOptions& ports, const WaveSlots& slots,
           BankRunFace& run);

 private:
  // The folder a disk image or dump shown in the bank panel was extracted into.
  struct Extracted {
    Extracted(ScratchFolder made, std::string from)
        : root(std::move(made)), voices(root.Path() / "voices"), source(std::move(from)) {}
    ScratchFolder root;  // removed with it, and by a signal that ends the program
    std::filesystem::path voices;
    std::string source;
  };

  SlotsFace& face_;
  std::unique_ptr<Extracted> bankExtract_;
};

}  // namespace jobs
