// The files fz1 gui is given on its command line, as a file manager gives them on a
// double-click (Exec=fz1 gui %F), each opened where a person expects it:
//
//   it is                                              it opens
//   a sound file (WAV, AIFF, FLAC) or an FZ-1 voice    into a slot: the first free one, in
//   file (.fzv, or a file whose head says so)          the order given
//   a full dump (.fzf, or a head that says so), a      into the bank panel, which shows one
//   disk image (.img, or a file of a disk's size),     at a time: the first given (after
//   a backup folder (with its bank.tsv)                --backup-folder), the rest not opened
//   a bank or effects file (.fzb, .fze)                nowhere: they hold no voice
//
// A file whose head (bytes 1000 to 1015 of its first sector) names its kind is taken by its
// head, whatever its name says, as the instrument's own files are. What is not opened (no
// free slot, a second source for the panel, a kind that opens nowhere, a source the panel
// cannot read) is named with its reason in one message after the rest is open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/shown_bank.h"
#include "jobs/wave_slots.h"

namespace jobs {

enum class GivenPlace { kSlot, kBankPanel, kNowhere };
struct GivenKind {
  GivenPlace place = GivenPlace::kSlot;
  std::string why;  // for kNowhere: why it opens nowhere
};
// Where a file given opens, by its head, else its name (and a disk image's size); a file
// that cannot be looked into goes to a slot, whose open then says why it cannot be read.
GivenKind WhereItOpens(const std::string& path);

struct NotOpened {
  std::string file;
  std::string why;
  bool told = false;  // its open has said why already (a file a slot could not read)
};
// Opens the files into the slots and the bank panel (`backupFolder` first there), told to
// `face` as the slots and the panel tell it; then the files not opened, in one failure
// (their names and reasons). Returns those. `titled` is told what a failure of what comes
// next is called ("Open into slot 2 failed", "Not every file given was opened").
std::vector<NotOpened> OpenGivenFiles(const std::vector<std::string>& files, const std::optional<std::string>& backupFolder,
                                      WaveSlots& slots, ShownBank& bank, SlotsFace& face,
                                      const std::function<void(const std::string&)>& titled = {});

}  // namespace jobs
