// What the desktop's bank panel shows, apart from any toolkit: a backup folder (its
// bank.tsv), or a disk image or full dump whose voices are extracted into a folder of the
// host's own (as fz1 restore does), shown read-only and removed when another source is shown
// or the panel ends, with the dump's banks (jobs/shown_instrument.h); and its Backup and
// Restore, the jobs of fz1 backup and fz1 restore.
//
// What the panel changes goes through the commands' jobs: a new image (fz1 disk format), a
// slot put on the image shown (fz1 disk put, the slot's wave as a save writes it), files of
// the image deleted (fz1 disk delete) and its label (fz1 disk label), a voice's fields (fz1
// voice set: its envelopes); each change is made on the file itself, and the panel shows it
// again. An instrument is built (fz1 dump build) from the four slots or a folder: planned
// first, shown as a draft whose key splits the panel changes, then built into the file
// chosen, which the panel then shows.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/bank_progress.h"
#include "jobs/driver_session.h"
#include "jobs/host_request.h"
#include "jobs/instrument_plan.h"
#include "jobs/port_options.h"
#include "jobs/scratch_folder.h"
#include "jobs/shown_instrument.h"
#include "jobs/wave_slots.h"

namespace jobs {

// How a planned instrument larger than a disk is built: refused with the sizes named (as
// planned), its voices' rates lowered until it fits one disk (fit), or on two disks.
enum class DiskFit { kAsPlanned, kFit, kTwoDisks };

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

  // The changes of the panel, each said to the face (a failure as a failure, the panel as it
  // was) and the file shown again after it.
  // A new, empty image, then shown.
  void NewImage(const std::string& path);
  // The slot's wave put on the image shown as a voice file (a stereo wave as the sum of its
  // channels, as a dump build takes it).
  void PutSlot(int slot, const WaveSlots& slots);
  // The image's files that hold the list's voices (a voice of its full dump: the dump).
  void DeleteVoices(const std::vector<int>& voices);
  void Relabel(const std::string& label);
  // Fields of the list's voice `voice` (fz1 voice set's names and values).
  void SetVoiceFields(int voice, const std::vector<std::pair<std::string, std::string>>& values);

  // A draft of an instrument from the slots' waves, or from a folder of WAVs, a backup folder
  // or an SFZ file, planned as fz1 dump build plans it; its bank `bank`'s key splits
  // replaced (a split given another voice takes that voice's unity note for its root); built into OUT (.fzf or .img, written over a file of the name, which the
  // person has agreed to; fitted or on two disks as `fit` says), then shown (the first disk
  // of two); let go, the image or dump shown before it shown again.
  void DraftFromSlots(const WaveSlots& slots);
  void DraftFromSource(const std::string& source);
  void SetDraftSplits(int bank, std::vector<disk::KeySplit> splits);
  void BuildDraft(const std::string& out, DiskFit fit = DiskFit::kAsPlanned);
  void DropDraft();

  const ShownInstrument& Instrument() const { return instrument_; }

 private:
  // The folder a disk image or dump shown in the bank panel was extracted into.
  struct Extracted {
    Extracted(ScratchFolder made, std::string from)
        : root(std::move(made)), voices(root.Path() / "voices"), source(std::move(from)) {}
    ScratchFolder root;  // removed with it, and by a signal that ends the program
    std::filesystem::path voices;
    std::string source;
  };
  struct Draft {
    InstrumentPlan plan;
    std::string from;  // in words
  };

  // The image shown, for a change of it; nothing, said, when there is none or it cannot be
  // changed.
  std::optional<std::string> ImageToChange(const std::string& doing);
  // The draft in the panel; `said`: with a line of what it holds.
  void ShowDraft(bool said = true);

  SlotsFace& face_;
  std::unique_ptr<Extracted> bankExtract_;
  ShownInstrument instrument_;
  std::unique_ptr<Draft> draft_;
};

// What the panel shows of the image or dump `path` beside its voices: its dump's banks, each
// split with the list's voice, and the voices' blocks; with `second`, an image of disk 2 of
// a full dump saved on two disks whose disk 1 `path` is. A part of a two-disk dump without the
// other gives none of its voices and is said unchangeable. Throws what reading it throws.
ShownInstrument InstrumentOfFile(const std::string& path, const std::optional<std::string>& second = std::nullopt);

// The image beside `image` that holds disk 2 of a full dump saved on two disks, as a build
// names the two (NAME-1.img, NAME-2.img): when `image` holds disk 1 of one and it exists.
std::optional<std::string> SecondDiskBeside(const std::string& image);

}  // namespace jobs
