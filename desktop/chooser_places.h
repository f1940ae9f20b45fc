// Where the desktop's file choosers start and what Save as proposes, apart from the toolkit.
// Open (and Save as) start in the folder of the wave last chosen, the bank panel's Image...
// and Folder... in the folder that holds the image, dump or backup folder last chosen; the
// choices are kept between runs in one small file (ChooserPlaces::DefaultFile). Before any,
// a chooser starts in the working folder. Save as proposes the slot's own file, in its own
// folder.
#pragma once

#include <filesystem>
#include <string>

namespace desktop {

class ChooserPlaces {
 public:
  enum Kind { kWaves, kBanks };
  // The places kept in `file` (none yet when it is missing or unreadable).
  explicit ChooserPlaces(std::filesystem::path file);
  // $XDG_STATE_HOME/fz1/chooser-places (else ~/.local/state/fz1/chooser-places).
  static std::filesystem::path DefaultFile();

  // The folder a chooser of this kind starts in: an absolute path.
  std::string StartFolder(Kind kind) const;
  // The path last chosen of this kind, "" for none (Folder... preselects it).
  const std::string& LastChosen(Kind kind) const { return last_[kind]; }
  // A file or folder was chosen (or saved to): it is kept, and written to the file; a file
  // that cannot be written keeps the place for this run alone.
  void Chosen(Kind kind, const std::string& path);

 private:
  std::filesystem::path file_;
  std::string last_[2];
};

// What Save as proposes for a slot: the folder and the name in it.
struct SaveProposal {
  std::string folder;  // absolute
  std::string name;
};
// For a slot holding a wave from `file` (relative to the working folder, or "" for none):
// that file in its folder; for one without a file, the wave's name (or "slotN") as a WAV file
// in `otherwise`.
SaveProposal ProposeSave(const std::string& file, const std::string& waveName, int slot, const std::string& otherwise);

}  // namespace desktop
