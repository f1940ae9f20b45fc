// The desktop's file choosers (toolkit thread only): Open of a slot shows every file it can
// open (WAV, AIFF, FLAC, Ogg and FZ-1 voice files, each kind also on its own, and all files),
// Save as proposes the slot's own file in its own folder, and the bank panel's Image... and
// Folder... choose a disk image or full dump, or a backup folder. Each starts where the last
// of its kind was chosen (chooser_places.h), never in an empty list of recent files.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace desktop {

// The file chosen to open into the slot (1-based `slot` in the title), "" when cancelled.
std::string ChooseFileToOpen(GtkWindow* parent, int slot);
// The file chosen to save the slot to, "" when cancelled: it starts on the slot's own `file`
// (or, for none, the wave's name in the last folder used).
std::string ChooseFileToSave(GtkWindow* parent, int slot, const std::string& file, const std::string& waveName);
// A disk image or full dump (`image`), or a backup folder, to show in the bank panel; "" when
// cancelled.
std::string ChooseBankSource(GtkWindow* parent, bool image);
// A folder of WAVs (or a backup folder) to plan an instrument of; "" when cancelled.
std::string ChooseInstrumentFolder(GtkWindow* parent);
// A file for the bank panel to write, proposed as `name` where its Image... starts: a new
// disk image (`instrument` false; one that exists is refused by the panel), or an
// instrument to build, a full dump (.fzf) or a disk image (.img), a file of the name
// replaced once the person agrees; "" when cancelled.
std::string ChooseBankFileToWrite(GtkWindow* parent, bool instrument, const std::string& name);

}  // namespace desktop
