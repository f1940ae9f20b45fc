/*
 * Puts together the file and folder dialogs for waves, banks and instruments, each returning the
 * chosen path or an empty string. The public functions follow one path: Chooser makes the dialog,
 * filters and a starting folder are set on it, and Run shows it, reads the path and destroys it.
 * They share one ChooserPlaces, which supplies the starting folders by kind and is told the
 * outcome of each run.
 */
#include "desktop/file_choosers.h"

#include <initializer_list>

#include "desktop/chooser_places.h"

namespace desktop {

namespace {

// One instance serves all the choosers; it is built at the first call, not at program start.
ChooserPlaces& Places() {
  static ChooserPlaces places(ChooserPlaces::DefaultFile());
  return places;
}

// "*.[wW][aA][vV]": the extension in any case.
std::string AnyCase(const char* extension) {
  std::string pattern = "*.";
  for (const char* c = extension; *c != '\0'; ++c) {
    const char lower = static_cast<char>(g_ascii_tolower(*c)), upper = static_cast<char>(g_ascii_toupper(*c));
    // A character without two cases goes in as it is, so "mp3" would give "*.[mM][pP]3". The ASCII
    // functions keep the result the same in any locale.
    pattern += lower == upper ? std::string(1, *c) : std::string("[") + lower + upper + "]";
  }
  return pattern;
}

// The filter returned has a floating reference, which the chooser takes over when the filter is
// added, so callers don't release it.
GtkFileFilter* Filter(const char* name, std::initializer_list<const char*> extensions) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name);
  for (const char* e : extensions) gtk_file_filter_add_pattern(filter, AnyCase(e).c_str());
  return filter;
}

// Called after the named filters, so that this one stands last in the list. It lets a file with an
// unlisted extension be picked.
void AddAllFiles(GtkWidget* chooser) {
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
}

// The dialog comes back not yet shown, and whoever calls this must pass it on to Run, which
// destroys it.
GtkWidget* Chooser(GtkWindow* parent, const std::string& title, GtkFileChooserAction action, const char* accept) {
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  return chooser;
}

// Runs the chooser; the path chosen (kept as the last of its kind), "" when cancelled.
std::string Run(GtkWidget* chooser, ChooserPlaces::Kind kind) {
  std::string chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // GTK gives null when the choice has no local path, and chosen then stays empty as after a
    // cancel. Otherwise the string belongs to the caller and is freed once copied.
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(chooser);
  // Called after a cancel too, with an empty path.
  Places().Chosen(kind, chosen);
  return chosen;
}

}  // namespace

std::string ChooseFileToOpen(GtkWindow* parent, int slot) {
  GtkWidget* chooser = Chooser(parent, "Open a wave into slot " + std::to_string(slot), GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser),
                              Filter("Waves and FZ-1 voice files (WAV, AIFF, FLAC, Ogg, .fzv)",
                                     {"wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga", "fzv"}));
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("WAV files", {"wav", "wave"}));
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("AIFF files", {"aif", "aiff", "aifc"}));
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("FLAC files", {"flac"}));
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("Ogg files", {"ogg", "oga"}));
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("FZ-1 voice files (.fzv)", {"fzv"}));
  AddAllFiles(chooser);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), Places().StartFolder(ChooserPlaces::kWaves).c_str());
  return Run(chooser, ChooserPlaces::kWaves);
}

std::string ChooseFileToSave(GtkWindow* parent, int slot, const std::string& file, const std::string& waveName) {
  GtkWidget* chooser = Chooser(parent, "Save slot " + std::to_string(slot), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  // The format is the name's extension; the filters only choose what is listed.
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser),
                              Filter("Waves and FZ-1 voice files (WAV, AIFF, FLAC, .fzv)",
                                     {"wav", "wave", "aif", "aiff", "flac", "fzv"}));
  AddAllFiles(chooser);
  // Slots count from 1 in the dialog's title and from 0 in ProposeSave, so slot 1 is passed as 0.
  const SaveProposal proposal = ProposeSave(file, waveName, slot - 1, Places().StartFolder(ChooserPlaces::kWaves));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), proposal.folder.c_str());
  // The name is set apart from the folder because the proposed file need not exist yet.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposal.name.c_str());
  return Run(chooser, ChooserPlaces::kWaves);
}

std::string ChooseBankSource(GtkWindow* parent, bool image) {
  GtkWidget* chooser = Chooser(parent, image ? "Choose a disk image or a full dump" : "Choose a backup folder",
                               image ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Choose");
  // Choosing a folder needs no file patterns, so only the image choice gets filters.
  if (image) {
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("Disk images and full dumps (.img, .fzf)", {"img", "fzf"}));
    AddAllFiles(chooser);
  }
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), Places().StartFolder(ChooserPlaces::kBanks).c_str());
  return Run(chooser, ChooserPlaces::kBanks);
}

std::string ChooseInstrumentFolder(GtkWindow* parent) {
  GtkWidget* chooser = Chooser(parent, "Choose a folder of WAVs to plan an instrument of",
                               GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Plan");
  // Starts from the same remembered kind as the bank choosers, so a folder chosen here is also
  // recorded under kBanks.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), Places().StartFolder(ChooserPlaces::kBanks).c_str());
  return Run(chooser, ChooserPlaces::kBanks);
}

std::string ChooseBankFileToWrite(GtkWindow* parent, bool instrument, const std::string& name) {
  GtkWidget* chooser = Chooser(parent, instrument ? "Build the instrument into" : "Make a new disk image",
                               GTK_FILE_CHOOSER_ACTION_SAVE, instrument ? "_Build" : "_Make");
  // Only the instrument build has the dialog ask before an existing file is chosen. For a new disk
  // image the path of an existing file comes back without that question, so the caller can't take
  // the path to be unused.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), instrument ? TRUE : FALSE);
  if (instrument)
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("Full dumps and disk images (.fzf, .img)", {"fzf", "img"}));
  else
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), Filter("Disk images (.img)", {"img"}));
  AddAllFiles(chooser);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), Places().StartFolder(ChooserPlaces::kBanks).c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
  return Run(chooser, ChooserPlaces::kBanks);
}

}  // namespace desktop
