/*
 * Builds the panel that lists the 64 FZ-1 voices of a backup folder, disk image, full dump or
 * planned instrument, with envelopes under the list and a separate strip holding a keyboard of key
 * splits. The panel changes no file and moves no sample itself: clicks, drops and edits become
 * HostRequests given to hooks_.ask, or a call of hooks_.sendSlot, and edits of a bank travel as
 * closures over a ShownBank. Results return through ShowBank, which refills the list,
 * ShowInstrument, which refills banks, keyboard and envelopes, and ShowRun, which reports
 * progress. The list's selection is the shared state: VoiceSelected carries it to the keyboard and
 * the envelopes, and a split chosen on the keyboard selects its voice in the list. While running_
 * is set or hooks_.busy() is true, the main actions are held back.
 */
#include "desktop/bank_panel.h"

#include <cstdlib>
#include <map>
#include <set>

#include "desktop/file_choosers.h"
#include "jobs/shown_bank.h"

namespace desktop {

namespace {

// Numbers the store's columns and, up to kState, the view's too, so kTitles must keep this order.
// kFile has no visible column: it carries the file name that opening a row needs. kColumns is the
// count.
enum Column { kVoice, kName, kLength, kRate, kLoops, kState, kFile, kColumns };

// The panel's columns all in its width, State the last: the loops (a long list) and a long
// name shortened, in full when their column is widened by a drag.
void FitColumn(GtkTreeViewColumn* column, GtkCellRenderer* cell, int c) {
  // The other columns keep GTK's own sizing, by their contents.
  if (c != kName && c != kLoops) return;
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  // A cell that may be shortened asks for little width by itself, so its column is given a
  // starting width in pixels; the user can still drag it wider.
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(column, c == kName ? 92 : 68);
}

// Seconds of sound to two decimals: 18000 frames at 36000 Hz give "0.50 s". A voice without frames
// or without a rate gives an empty cell, which also keeps the division from meeting a zero rate.
std::string Length(std::uint64_t frames, std::uint32_t rate) {
  if (frames == 0 || rate == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
  return text;
}

}  // namespace

// The signal handlers keep a plain pointer to this object, so the panel must stay at its address,
// and alive, for as long as its widgets can send signals.
BankPanel::BankPanel(Hooks hooks) : hooks_(std::move(hooks)) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_size_request(box_, 372, -1);
  GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<b>Bank</b>");
  folderLabel_ = gtk_label_new("no backup folder");
  gtk_label_set_ellipsize(GTK_LABEL(folderLabel_), PANGO_ELLIPSIZE_START);
  gtk_label_set_max_width_chars(GTK_LABEL(folderLabel_), 16);  // a long path takes no room from the slots
  gtk_label_set_xalign(GTK_LABEL(folderLabel_), 0);
  GtkWidget* choose = gtk_button_new_with_label("Folder…");
  gtk_widget_set_tooltip_text(choose, "Show a backup folder (its bank.tsv), or choose where a backup goes");
  GtkWidget* image = gtk_button_new_with_label("Image…");
  gtk_widget_set_tooltip_text(image, "Show the voices of a disk image (.img) or a full dump (.fzf), read-only");
  gtk_box_pack_start(GTK_BOX(head), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(head), folderLabel_, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(head), image, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(head), choose, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box_), head, FALSE, FALSE, 0);
  g_signal_connect(choose, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Choose(false); }), this);
  g_signal_connect(image, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Choose(true); }), this);

  // The types follow the order of Column: the voice number as an integer, then six strings, the
  // last the hidden file name.
  store_ = gtk_list_store_new(kColumns, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_STRING);
  list_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  // The view holds its own reference to the store. Giving up this one leaves the view as the
  // owner, so store_ is valid only while list_ exists.
  g_object_unref(store_);
  static const char* kTitles[] = {"#", "Name", "Length", "Rate", "Loops", "State"};
  // Stops at kState, so the file name stays in the store without being shown.
  for (int c = kVoice; c <= kState; ++c) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(kTitles[c], cell, "text", c, nullptr);
    gtk_tree_view_column_set_resizable(column, TRUE);
    FitColumn(column, cell, c);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list_), column);
  }
  // Backup, Restore and Delete work on several voices at once; the envelopes and the keyboard
  // follow the first one selected.
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), GTK_SELECTION_MULTIPLE);
  // Typing in the list finds a voice by its name; Enter then opens it.
  gtk_tree_view_set_search_column(GTK_TREE_VIEW(list_), kName);
  gtk_widget_set_tooltip_text(list_,
                              "Double-click (or Enter) a voice to open its file into the selected slot; drop a slot (dragged "
                              "by its header line) on a voice to send it to that FZ-1 voice");
  g_signal_connect(list_, "row-activated", G_CALLBACK(+[](GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     GtkTreeIter it;
                     if (!gtk_tree_model_get_iter(gtk_tree_view_get_model(view), &it, path)) return;
                     gchar* file = nullptr;
                     gint voice = 0;
                     // The model hands out a copy of the string, which is freed before the early
                     // returns below. A row without a file gives an empty name.
                     gtk_tree_model_get(gtk_tree_view_get_model(view), &it, kFile, &file, kVoice, &voice, -1);
                     const std::string name = file != nullptr ? file : "";
                     g_free(file);
                     if (self->hooks_.busy()) return;
                     // The message takes the place of the folder's name in the heading until
                     // ShowBank sets the heading again.
                     if (name.empty()) {
                       gtk_label_set_text(GTK_LABEL(self->folderLabel_), ("voice " + std::to_string(voice) + " has no file in the folder").c_str());
                       return;
                     }
                     // The stored file name is relative to the folder shown. The file goes into
                     // whichever slot is selected at the moment of the double-click.
                     self->hooks_.ask(HostRequest(HostRequest::kOpen, self->hooks_.selectedSlot(), self->folder_ + "/" + name));
                   }), this);
  // A slot dropped on a row is sent to that row's voice; the row under the pointer is marked
  // while a slot is dragged over the list.
  gtk_drag_dest_set(list_, GTK_DEST_DEFAULT_ALL, &kSlotDragTarget, 1, GDK_ACTION_COPY);
  // (after the list's own handler, which clears the mark when the list takes no rows); the
  // status line says where the drop will send the slot.
  g_signal_connect_after(list_, "drag-motion", G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                                              guint, gpointer s) {
                     // dragOver_ remembers what the last hint was about: 0 for nothing, -1 for the
                     // image as a whole, 1 to 64 for a voice. Motion events come with each small
                     // move of the pointer, and the hint is given only when this changes.
                     auto* self = static_cast<BankPanel*>(s);
                     GtkWidget* dragged = gtk_drag_get_source_widget(context);
                     if (self->ShowsImage()) {
                       // The slot goes onto the image shown, wherever it is dropped.
                       gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
                       if (self->dragOver_ != -1 && dragged != nullptr && self->hooks_.hint) {
                         const int slot = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dragged), kSlotDragIndex));
                         self->hooks_.hint("Drop here to put slot " + std::to_string(slot + 1) + " on " +
                                           self->instrument_.path + ".");
                       }
                       self->dragOver_ = -1;
                       // GTK_DEST_DEFAULT_ALL already answers the drag, so this return value does
                       // not decide whether the drop is taken.
                       return FALSE;
                     }
                     GtkTreePath* path = nullptr;
                     // Where no row lies under the pointer there is no path to free, and the last
                     // mark and hint stay.
                     if (!gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, nullptr)) return FALSE;
                     gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE);
                     // Rows count from 0 and voices from 1: the third row, index 2, is voice 3.
                     // This holds because ShowBank adds the rows in voice order and the list is
                     // not sorted.
                     const int voice = gtk_tree_path_get_indices(path)[0] + 1;
                     gtk_tree_path_free(path);
                     GtkWidget* source = gtk_drag_get_source_widget(context);
                     // The source widget is null when the drag began in another program; the
                     // slot's index is then unknown and no hint is given.
                     if (voice != self->dragOver_ && source != nullptr && self->hooks_.hint) {
                       const int slot = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(source), kSlotDragIndex));
                       self->hooks_.hint("Drop here to send slot " + std::to_string(slot + 1) + " to FZ-1 voice " +
                                         std::to_string(voice) + ".");
                     }
                     self->dragOver_ = voice;
                     return FALSE;
                   }), this);
  g_signal_connect(list_, "drag-leave", G_CALLBACK(+[](GtkWidget* view, GdkDragContext*, guint, gpointer s) {
                     gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
                     auto* self = static_cast<BankPanel*>(s);
                     // Back to 0, so that returning to the same row gives its hint again.
                     self->dragOver_ = 0;
                     if (self->hooks_.hint) self->hooks_.hint("");
                   }), this);
  g_signal_connect(list_, "drag-data-received", G_CALLBACK(+[](GtkWidget* view, GdkDragContext*, gint x, gint y,
                                                               GtkSelectionData* data, guint, guint, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     // The slot travels as its index from 0, in one or two decimal digits. A
                     // failed transfer gives a negative length and is dropped here together with
                     // empty or longer data.
                     const gint length = gtk_selection_data_get_length(data);
                     if (length <= 0 || length > 2) return;
                     const std::string text(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                                            static_cast<std::size_t>(length));
                     // The string was built with an explicit length, so atoi reads only the bytes
                     // received. Slot index 4 is the one the texts call slot 5.
                     const int slot = std::atoi(text.c_str());
                     // With an image shown, the place of the drop does not matter: the slot is
                     // added to the image and the row under the pointer is ignored. The closure
                     // copies the slot number, as it outlives this handler inside the request.
                     if (self->ShowsImage()) {
                       if (!self->running_ && !self->hooks_.busy() && slot >= 0 && slot < jobs::kSlotCount)
                         self->Change("Putting slot " + std::to_string(slot + 1) + " on " + self->instrument_.path,
                                      [slot](jobs::ShownBank& bank, const jobs::WaveSlots& slots) { bank.PutSlot(slot, slots); });
                       return;
                     }
                     GtkTreePath* path = nullptr;
                     if (!gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, nullptr)) return;
                     GtkTreeIter it;
                     // Stays 0 when the row cannot be read, which the range check below then
                     // refuses.
                     gint voice = 0;
                     if (gtk_tree_model_get_iter(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), &it, path))
                       gtk_tree_model_get(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), &it, kVoice, &voice, -1);
                     gtk_tree_path_free(path);
                     // Running and busy are tested at the drop as well, because a run may have
                     // begun while the slot was being dragged.
                     if (voice >= 1 && voice <= 64 && !self->running_ && !self->hooks_.busy()) self->hooks_.sendSlot(slot, voice);
                   }), this);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), list_);
  gtk_box_pack_start(GTK_BOX(box_), scrolled, TRUE, TRUE, 0);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), "changed",
                   G_CALLBACK(+[](GtkTreeSelection*, gpointer s) { static_cast<BankPanel*>(s)->VoiceSelected(); }), this);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  backup_ = gtk_button_new_with_label("Backup");
  gtk_widget_set_tooltip_text(backup_, "Receive the selected voices (none selected: all 64) into the folder");
  restore_ = gtk_button_new_with_label("Restore");
  gtk_widget_set_tooltip_text(restore_, "Send the folder's selected voices (none selected: all it holds) back into the FZ-1");
  verify_ = gtk_check_button_new_with_label("Verify");
  gtk_widget_set_tooltip_text(verify_, "With Restore: receive each voice back and compare it with what was sent");
  stop_ = gtk_button_new_with_label("Stop");
  // There is nothing to stop until ShowRun reports a run.
  gtk_widget_set_sensitive(stop_, FALSE);
  g_signal_connect(backup_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Run(true); }), this);
  g_signal_connect(restore_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Run(false); }), this);
  // Stop only raises a counter. The button works while a run is under way because it does not go
  // through hooks_.ask, but the run ends only when the code that reads the counter acts on it.
  g_signal_connect(stop_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { ++static_cast<BankPanel*>(s)->stops_; }), this);
  for (GtkWidget* b : {backup_, restore_, verify_}) gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(buttons), stop_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box_), buttons, FALSE, FALSE, 0);
  progress_ = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress_), TRUE);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress_), "");
  gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(progress_), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(box_), progress_, FALSE, FALSE, 0);
  // This must come before ShowBank: filling the list ends in ShowInstrument, which uses the
  // keyboard, the envelopes, the strip and the buttons made here.
  BuildInstrumentArea();
  // Starts with no source: 64 numbered rows, otherwise blank, with Backup and Restore greyed.
  ShowBank({}, {}, false, {});
}

// Asks for a source and requests that it be shown. The panel itself is unchanged until ShowBank is
// called, and an empty path, as after a cancelled chooser, asks for nothing.
void BankPanel::Choose(bool image) {
  const std::string path = ChooseBankSource(hooks_.window(), image);
  if (!path.empty()) hooks_.ask(HostRequest(HostRequest::kShowBank, 0, path));
}

// Refills the list for a new or changed source. folder is where the voices' files lie and what
// Backup and Restore work on; shownAs is what the heading says; readOnly keeps Backup from writing
// into that folder.
void BankPanel::ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                         const std::vector<BankVoice>& voices) {
  folder_ = folder;
  readOnly_ = readOnly;
  // An image or dump is changed through the panel's own buttons, never by a backup into the
  // folder its voices were extracted into.
  const std::string head = folder.empty() && shownAs.empty() ? "no backup folder" : shownAs;
  gtk_label_set_text(GTK_LABEL(folderLabel_), head.c_str());
  gtk_widget_set_tooltip_text(folderLabel_, head.c_str());
  std::map<int, const BankVoice*> byVoice;
  // The pointers reach into the caller's vector and are used only during this call. If two entries
  // carry the same voice number, the later one is shown.
  for (const BankVoice& v : voices) byVoice[v.voice] = &v;
  // The same source shown again (after a change of it) keeps the voices selected.
  const bool again = head == shownHead_;
  // Read before the store is cleared, since clearing it removes the rows and the selection with
  // them.
  const std::vector<int> selected = again ? SelectedVoiceNumbers() : std::vector<int>{};
  shownHead_ = head;
  gtk_list_store_clear(store_);
  // A row is made for each voice, present or not, because SelectVoice and the drop handlers count
  // on row index and voice number differing by exactly one.
  for (int voice = 1; voice <= 64; ++voice) {
    GtkTreeIter it;
    gtk_list_store_append(store_, &it);
    auto found = byVoice.find(voice);
    // A voice missing from a folder shows a dash as its state; with no folder at all the cell
    // stays empty, as nothing is known to be missing.
    if (found == byVoice.end()) {
      gtk_list_store_set(store_, &it, kVoice, voice, kName, "", kLength, "", kRate, "", kLoops, "", kState,
                         folder.empty() ? "" : "–", kFile, "", -1);
      continue;
    }
    const BankVoice& v = *found->second;
    // An empty or failed voice has no rate to show.
    const std::string rate = v.rate && v.frames > 0 && v.state == "ok" ? std::to_string(v.rate) : "";
    // The store copies the strings, so the temporaries behind c_str() need to live only through
    // the call. The -1 ends the list of column and value pairs.
    gtk_list_store_set(store_, &it, kVoice, voice, kName, v.name.c_str(), kLength, Length(v.frames, v.rate).c_str(), kRate,
                       rate.c_str(), kLoops, v.loops.c_str(), kState, v.state.c_str(), kFile, v.file.c_str(), -1);
  }
  // A read-only source can still be restored from, since that only reads the folder. A backup
  // would write into it, so it needs a folder that is not read-only. ShowRun repeats both
  // conditions, and the two places must agree.
  gtk_widget_set_sensitive(restore_, !folder.empty() && !running_);
  gtk_widget_set_sensitive(backup_, !folder.empty() && !readOnly_ && !running_);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list_));
  // Selecting a row sends "changed", so VoiceSelected runs here with the instrument held from
  // before; ShowInstrument brings the new one afterwards.
  for (int voice : selected) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(voice - 1, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
  }
  // Until its banks come (for a backup folder: none). The same source shown again keeps its
  // keyboard until they do, so the keyboard keeps the keys' focus while they change it.
  if (!again) ShowInstrument({});
}

// Gives the selected voices in row order, separated by commas, as "3,7,12". Run passes this text
// on as it is, and an empty one stands for no selection, which Backup takes as all 64 and Restore
// as all the folder holds.
std::string BankPanel::SelectedVoices() const {
  GtkTreeModel* model = nullptr;
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), &model);
  std::string list;
  for (GList* r = rows; r != nullptr; r = r->next) {
    GtkTreeIter it;
    gint voice = 0;
    // voice starts at 0 and stays so if the row cannot be read; the next line then leaves it out.
    if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(r->data))) gtk_tree_model_get(model, &it, kVoice, &voice, -1);
    if (voice > 0) list += (list.empty() ? "" : ",") + std::to_string(voice);
  }
  // The list and the paths in it belong to the caller, so both are freed.
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return list;
}

// Turns the Backup and Restore buttons into one request for the folder shown.
void BankPanel::Run(bool backup) {
  if (folder_.empty()) hooks_.hint("Show a backup folder first: Folder… in the bank panel.");
  // The conditions are tested again although the buttons are greyed: hooks_.busy() can be true for
  // work that does not change their state.
  if (folder_.empty() || running_ || hooks_.busy() || (backup && readOnly_)) return;
  HostRequest r(backup ? HostRequest::kBackup : HostRequest::kRestore, hooks_.selectedSlot(), folder_);
  r.what = SelectedVoices();
  // The Verify box counts for a restore only; a backup goes out with verify false even when the
  // box is ticked.
  r.verify = !backup && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(verify_));
  hooks_.ask(std::move(r));
}

// Reports a run's progress, and also its beginning and end: running_ is set only here. The last
// call of a run must pass false, or Stop stays active and the other buttons stay greyed.
void BankPanel::ShowRun(double part, const std::string& line, bool running) {
  running_ = running;
  // Kept within 0 to 1, the range the bar takes: a part of 1.02 shows as full.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::clamp(part, 0.0, 1.0));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress_), line.c_str());
  gtk_widget_set_sensitive(stop_, running);
  gtk_widget_set_sensitive(backup_, !running && !folder_.empty() && !readOnly_);
  gtk_widget_set_sensitive(restore_, !running && !folder_.empty());
  // Comes after running_ is set, as the image and plan buttons are worked out from it.
  UpdateButtons();
}

// Gives the list the keyboard's focus. If it has no cursor yet, the first row gets it, so that the
// arrow keys and Enter have a row to start from.
void BankPanel::Focus() {
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(list_), &path, nullptr);
  if (path == nullptr) {
    path = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(list_), path, nullptr, FALSE);
  }
  // Frees the path in both cases: the one the view gave out or the one made above.
  gtk_tree_path_free(path);
  gtk_widget_grab_focus(list_);
}

namespace {

// Shown beside the bank chooser for a planned instrument while no split is being described.
constexpr const char* kDraftKeysHelp = "Drag a zone's edge to move its keys; right-click a zone to cut it, remove it, "
                                       "set its velocities or choose its voice.";

GtkWidget* Button(const char* label, const char* tip) {
  GtkWidget* b = gtk_button_new_with_label(label);
  gtk_widget_set_tooltip_text(b, tip);
  return b;
}

// Gives the buttons equal widths over the whole row.
GtkWidget* Row(std::initializer_list<GtkWidget*> buttons) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
  for (GtkWidget* b : buttons) gtk_box_pack_start(GTK_BOX(row), b, TRUE, TRUE, 0);
  return row;
}

}  // namespace

// The second half of the constructor. The strip it makes is not packed into box_, so it can be
// placed apart from the panel; UpdateStrip keeps the visibility of the two together.
void BankPanel::BuildInstrumentArea() {
  // Beside the list: the envelopes of the voice selected, while an image or dump is shown.
  envelopes_ = std::make_unique<EnvelopeView>(EnvelopeView::Hooks{
      [this](EnvelopeKind kind, const Envelope& before, const Envelope& after) {
        // The edit goes to the first selected voice, the same one VoiceSelected shows. With
        // nothing selected there is no voice to change.
        const std::vector<int> voices = SelectedVoiceNumbers();
        if (voices.empty()) return;
        const int voice = voices.front();
        const auto values = EnvelopeFieldValues(before, after, kind);
        // An edit that comes to no field values asks for nothing, so the image is not rewritten
        // for it.
        if (values.empty()) return;
        Change("Changing voice " + std::to_string(voice) + " of " + instrument_.path,
               [voice, values](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.SetVoiceFields(voice, values); });
      }});
  // Keeps a show_all on the window from revealing the envelopes; ShowInstrument decides when they
  // are seen.
  gtk_widget_set_no_show_all(envelopes_->Widget(), TRUE);
  gtk_box_pack_start(GTK_BOX(box_), envelopes_->Widget(), FALSE, FALSE, 0);
  // The heading is child 0 and the scrolled list child 1, so position 2 puts the envelopes above
  // the Backup row and the progress bar.
  gtk_box_reorder_child(GTK_BOX(box_), envelopes_->Widget(), 2);  // under the list

  newImage_ = Button("New image…", "Make a new, empty FZ-1 disk image and show it (fz1 disk format)");
  label_ = Button("Label…", "Give the disk image shown a new label (fz1 disk label)");
  delete_ = Button("Delete", "Delete the files of the selected voices from the disk image shown (fz1 disk delete); a voice "
                             "of its full dump deletes the dump");
  planSlots_ = gtk_menu_item_new_with_label("Of the slots (each around its unity note)");
  planFolder_ = gtk_menu_item_new_with_label("Of a folder of WAVs…");
  buildAsPlanned_ = gtk_menu_item_new_with_label("As planned…");
  buildFitted_ = gtk_menu_item_new_with_label("Fitted to one disk (lower rates where needed)…");
  buildOnTwoDisks_ = gtk_menu_item_new_with_label("On two disks, if it needs them…");
  build_ = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(build_), "Build…");
  gtk_widget_set_tooltip_text(build_, "Build the planned instrument into a full dump (.fzf) or a disk image (.img) "
                                      "(fz1 dump build): as planned (refused when larger than a disk), fitted to one "
                                      "disk (--fit) or on two disk images (--two-disks)");
  GtkWidget* buildMenu = gtk_menu_new();
  for (GtkWidget* item : {buildAsPlanned_, buildFitted_, buildOnTwoDisks_})
    gtk_menu_shell_append(GTK_MENU_SHELL(buildMenu), item);
  // A popup menu is not reached by a show_all on the window, so its items are shown here; the plan
  // menu needs the same.
  gtk_widget_show_all(buildMenu);
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(build_), buildMenu);
  discard_ = Button("Discard", "Let the planned instrument go");
  // One row: New image… and Plan, then what the panel shows can take: an image its Label…
  // and Delete, a planned instrument its Build… and Discard.
  GtkWidget* plan = gtk_menu_button_new();
  gtk_button_set_label(GTK_BUTTON(plan), "Plan…");
  gtk_widget_set_tooltip_text(plan, "Lay out an instrument over the keys as fz1 dump build does, of the slots or of a "
                                    "folder; then drag the zones' edges on the keyboard, and Build…");
  GtkWidget* planMenu = gtk_menu_new();
  for (GtkWidget* item : {planSlots_, planFolder_}) gtk_menu_shell_append(GTK_MENU_SHELL(planMenu), item);
  gtk_widget_show_all(planMenu);
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(plan), planMenu);
  // Both pairs of buttons share one place. UpdateButtons picks the page by its name, so "image"
  // and "draft" must match the names used there.
  planRow_ = gtk_stack_new();
  gtk_stack_add_named(GTK_STACK(planRow_), Row({label_, delete_}), "image");
  gtk_stack_add_named(GTK_STACK(planRow_), Row({build_, discard_}), "draft");
  // The stack keeps the size of its larger page, so the row does not jump when the pages change.
  gtk_stack_set_homogeneous(GTK_STACK(planRow_), TRUE);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(row), newImage_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), plan, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row), planRow_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box_), row, FALSE, FALSE, 0);
  // Buttons report a press as "clicked", menu items as "activate"; each handler must be tied to
  // the signal its widget sends.
  OnActivate<&BankPanel::NewImage>(newImage_, "clicked");
  OnActivate<&BankPanel::Relabel>(label_, "clicked");
  OnActivate<&BankPanel::DeleteSelected>(delete_, "clicked");
  OnActivate<&BankPanel::PlanFromSlots>(planSlots_, "activate");
  OnActivate<&BankPanel::PlanFromFolder>(planFolder_, "activate");
  OnActivate<&BankPanel::BuildAsPlanned>(buildAsPlanned_, "activate");
  OnActivate<&BankPanel::BuildFitted>(buildFitted_, "activate");
  OnActivate<&BankPanel::BuildOnTwoDisks>(buildOnTwoDisks_, "activate");
  OnActivate<&BankPanel::Discard>(discard_, "clicked");

  // Under the slots and the panel: the bank chosen, what the pointer is on, the keys.
  strip_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(strip_), 6);
  // As with the envelopes, a show_all on the window must not reveal the strip: without banks it
  // stays hidden.
  gtk_widget_set_no_show_all(strip_, TRUE);
  GtkWidget* head = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* title = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(title), "<b>Banks</b>");
  bankChooser_ = gtk_combo_box_text_new();
  gtk_widget_set_tooltip_text(bankChooser_, "The bank whose key splits the keyboard shows");
  splitSaid_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(splitSaid_), 0);
  gtk_label_set_ellipsize(GTK_LABEL(splitSaid_), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(head), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(head), bankChooser_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(head), splitSaid_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(strip_), head, FALSE, FALSE, 0);
  g_signal_connect(bankChooser_, "changed", G_CALLBACK(+[](GtkComboBox* c, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     const int active = gtk_combo_box_get_active(c);
                     // The signal also comes when ShowInstrument refills the chooser, which
                     // choosing_ marks. An index of -1 means that no entry is active, and the bank
                     // already shown is not drawn again.
                     if (!self->choosing_ && active >= 0 && active != self->shownBank_) self->ShowKeyBank(active);
                   }), this);
  // The first hook describes a split, or clears the text when it gets none; the second only
  // selects a split's voice; the third takes the whole changed list of splits and asks for it to
  // be stored in the plan.
  keyboard_ = std::make_unique<KeyboardView>(KeyboardView::Hooks{
      [this](std::optional<int> split) {
        const auto& bank = instrument_.banks[static_cast<std::size_t>(shownBank_)];
        if (!split) {
          gtk_label_set_text(GTK_LABEL(splitSaid_), ShowsDraft() ? kDraftKeysHelp : "");
          return;
        }
        // A split's number on the keyboard is its position in bank.splits, because ShowKeyBank
        // hands the splits over in that order. The text counts from 1, hence the split plus one.
        const jobs::ShownSplit& shown = bank.splits[static_cast<std::size_t>(*split)];
        std::string name;
        for (const jobs::ShownVoiceBlock& v : instrument_.voices)
          if (v.voice == shown.voice) name = v.name;
        gtk_label_set_text(GTK_LABEL(splitSaid_), SplitText(keyboard_->Splits()[static_cast<std::size_t>(*split)], *split + 1,
                                                            static_cast<int>(bank.splits.size()), shown.voice, name)
                                                      .c_str());
        // A split without a voice in the list has no positive number and leaves the selection
        // alone. Otherwise the list's selection changes, and through it the envelopes.
        if (shown.voice > 0) SelectVoice(shown.voice);
      },
      [this](int split) {
        const auto& bank = instrument_.banks[static_cast<std::size_t>(shownBank_)];
        const int voice = bank.splits[static_cast<std::size_t>(split)].voice;
        if (voice > 0) SelectVoice(voice);
      },
      [this](const std::vector<disk::KeySplit>& splits) {
        // Copied now, because shownBank_ may show another bank by the time the request is carried
        // out.
        const int bank = shownBank_;
        Change("Changing the key splits",
               [bank, splits](jobs::ShownBank& b, const jobs::WaveSlots&) { b.SetDraftSplits(bank, splits); });
      }});
  gtk_box_pack_start(GTK_BOX(strip_), keyboard_->Widget(), FALSE, FALSE, 0);
  // The strip is left out of show_all, so its heading and keyboard are shown by themselves here;
  // the strip then needs only to be made visible.
  gtk_widget_show_all(head);
  gtk_widget_show(keyboard_->Widget());
  // A slot dropped on the keyboard goes onto the image shown, as on the list.
  gtk_drag_dest_set(strip_, GTK_DEST_DEFAULT_ALL, &kSlotDragTarget, 1, GDK_ACTION_COPY);
  g_signal_connect(strip_, "drag-data-received", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint,
                                                                GtkSelectionData* data, guint, guint, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     const gint length = gtk_selection_data_get_length(data);
                     // The payload is the same as for a drop on the list: one or two digits. A
                     // drop during a run or while the host is busy is let go without a word.
                     if (length <= 0 || length > 2 || self->running_ || self->hooks_.busy()) return;
                     // Unlike the list, the keyboard has no way to send a slot to a voice, so
                     // without an image there is only the hint.
                     if (!self->ShowsImage()) {
                       self->hooks_.hint("A slot dropped here goes onto a disk image the panel shows; a full dump or a "
                                         "planned instrument takes none (Plan… lays one out of the slots).");
                       return;
                     }
                     const int slot = std::atoi(std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                                                            static_cast<std::size_t>(length)).c_str());
                     if (slot < 0 || slot >= jobs::kSlotCount) return;
                     self->Change("Putting slot " + std::to_string(slot + 1) + " on " + self->instrument_.path,
                                  [slot](jobs::ShownBank& bank, const jobs::WaveSlots& slots) { bank.PutSlot(slot, slots); });
                   }), this);
  // The keyboard shows with the panel.
  for (const char* signal : {"show", "hide"})
    g_signal_connect_after(box_, signal, G_CALLBACK(+[](GtkWidget*, gpointer s) { static_cast<BankPanel*>(s)->UpdateStrip(); }),
                           this);
}

// The one way in which the panel's edits leave it. The closure runs when the request is carried
// out, not here, so callers capture copies instead of this or references. The text in what names
// the work, and the panel is unchanged until it is shown the result.
void BankPanel::Change(const std::string& what, std::function<void(jobs::ShownBank&, const jobs::WaveSlots&)> change) {
  HostRequest r(HostRequest::kChangeBank, hooks_.selectedSlot());
  r.what = what;
  r.bankChange = std::move(change);
  hooks_.ask(std::move(r));
}

// Takes a copy of the instrument and rebuilds from it whatever depends on banks and voices. The
// hooks and handlers read instrument_ later, so the caller's object need not live on.
void BankPanel::ShowInstrument(const jobs::ShownInstrument& instrument) {
  instrument_ = instrument;
  // Emptying, filling and choosing in the combo box send "changed"; the flag keeps its handler
  // from drawing the keyboard halfway through.
  choosing_ = true;
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(bankChooser_));
  for (std::size_t b = 0; b < instrument_.banks.size(); ++b) {
    const jobs::ShownKeyBank& bank = instrument_.banks[b];
    // Gives for instance: Bank 1 "PIANO": 3 splits.
    const std::string name = "Bank " + std::to_string(b + 1) + (bank.name.empty() ? "" : " \"" + bank.name + "\"") + ": " +
                             std::to_string(bank.splits.size()) + (bank.splits.size() == 1 ? " split" : " splits");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(bankChooser_), name.c_str());
  }
  // Stays on the same bank after a change when it still exists. With bank index 5 shown and only
  // two banks in the new instrument, it goes back to the first.
  const int keep = shownBank_ < static_cast<int>(instrument_.banks.size()) ? shownBank_ : 0;
  if (!instrument_.banks.empty()) gtk_combo_box_set_active(GTK_COMBO_BOX(bankChooser_), keep);
  choosing_ = false;
  if (!instrument_.banks.empty()) {
    // Called directly because the chooser's handler was held off above.
    ShowKeyBank(keep);
  } else {
    // Back to the first bank, so that the next instrument does not begin at an old position, and
    // the keyboard is emptied of splits that no longer exist.
    shownBank_ = 0;
    keyboard_->Show({}, {}, {}, false);
  }
  gtk_label_set_text(GTK_LABEL(splitSaid_), ShowsDraft() ? kDraftKeysHelp : "");
  // Envelopes are shown for an image or a full dump only; a planned instrument or a backup folder
  // hides them.
  const bool blocks = instrument_.source == jobs::ShownInstrument::Source::kImage ||
                      instrument_.source == jobs::ShownInstrument::Source::kFullDump;
  gtk_widget_set_visible(envelopes_->Widget(), blocks);
  UpdateStrip();
  UpdateButtons();
  // Must follow the visibility set above: VoiceSelected returns early while the envelopes are
  // hidden and would leave them blank or out of date.
  VoiceSelected();
}

// Hands one bank to the keyboard as three lists of equal length, in which the same position means
// the same split. bank must be a valid index: it is used without a check.
void BankPanel::ShowKeyBank(int bank) {
  shownBank_ = bank;
  const jobs::ShownKeyBank& shown = instrument_.banks[static_cast<std::size_t>(bank)];
  std::vector<disk::KeySplit> splits;
  std::vector<std::string> names;
  std::vector<int> voices;
  for (const jobs::ShownSplit& s : shown.splits) {
    splits.push_back(s.split);
    voices.push_back(s.voice);
    // The split stores its voice from 0, the panel counts from 1: a stored 4 reads "voice 5
    // (unreadable)". The text stays only when no voice of the instrument matches.
    std::string name = "voice " + std::to_string(s.split.voice + 1) + " (unreadable)";
    for (const jobs::ShownVoiceBlock& v : instrument_.voices)
      if (v.voice == s.voice) name = v.name;
    names.push_back(name);
  }
  std::vector<std::string> choices;
  // Only a planned instrument lets a zone take another voice, so for the rest the list of choices
  // is sent empty, which also clears the one from an earlier plan.
  if (ShowsDraft())
    for (const jobs::ShownVoiceBlock& v : instrument_.voices) choices.push_back(v.name);
  keyboard_->SetVoiceChoices(std::move(choices));
  keyboard_->Show(std::move(splits), std::move(names), std::move(voices), ShowsDraft());
  // The new splits have no selection yet; this marks the list's voice among them.
  VoiceSelected();
}

void BankPanel::SelectVoice(int voice) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(voice - 1, -1);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list_));
  // Does nothing when this voice is already the only one selected. Repeated calls for the same
  // split would otherwise send "changed" each time and redraw the envelopes.
  if (!gtk_tree_selection_path_is_selected(selection, path) ||
      gtk_tree_selection_count_selected_rows(selection) != 1) {
    // Selecting adds to a multiple selection, so the others are dropped first. The handler may run
    // in between with nothing selected.
    gtk_tree_selection_unselect_all(selection);
    gtk_tree_selection_select_path(selection, path);
    // Without alignment the list scrolls only as far as needed to bring the row into view.
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(list_), path, nullptr, FALSE, 0, 0);
  }
  gtk_tree_path_free(path);
}

// Splits the text of SelectedVoices into numbers. For "3,12" the first comma is at 1, giving 3;
// the next start is 2, no comma follows, the rest gives 12 and the loop ends. Empty text gives an
// empty list.
std::vector<int> BankPanel::SelectedVoiceNumbers() const {
  std::vector<int> voices;
  const std::string list = SelectedVoices();
  for (std::size_t at = 0; at < list.size();) {
    // Without a further comma this is npos, and substr cuts the huge count down to the end of the
    // text.
    const std::size_t comma = list.find(',', at);
    voices.push_back(std::atoi(list.substr(at, comma - at).c_str()));
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  return voices;
}

// Brings the keyboard and the envelopes in line with the list. With several voices selected the
// first in the list counts, and the envelopes' edit hook relies on the same choice.
void BankPanel::VoiceSelected() {
  const std::vector<int> voices = SelectedVoiceNumbers();
  const std::optional<int> voice = voices.empty() ? std::nullopt : std::optional<int>(voices.front());
  keyboard_->Select(voice);
  if (!gtk_widget_get_visible(envelopes_->Widget())) return;
  const jobs::ShownVoiceBlock* shown = nullptr;
  if (voice)
    for (const jobs::ShownVoiceBlock& v : instrument_.voices)
      if (v.voice == *voice) shown = &v;
  // Two cases end here: nothing is selected, or the voice selected has no entry in the instrument;
  // the text tells them apart.
  if (shown == nullptr) {
    envelopes_->Show(std::nullopt, "", false, voice ? "Voice " + std::to_string(*voice) + " holds nothing."
                                                    : "Select a voice to see its envelopes.");
    return;
  }
  // A reason in unchangeable makes the envelopes view-only; an empty one lets them be edited.
  const bool editable = instrument_.unchangeable.empty();
  envelopes_->Show(shown->block, "Envelopes of voice " + std::to_string(shown->voice) + " \"" + shown->name + "\"", editable,
                   "Voice " + std::to_string(shown->voice) + " cannot be read.");
}

// The strip is a widget of its own, so it has to follow the panel when that is hidden, and it
// stays away while there are no banks. Called when the panel is shown or hidden and when the
// instrument changes.
void BankPanel::UpdateStrip() {
  gtk_widget_set_visible(strip_, gtk_widget_get_visible(box_) && !instrument_.banks.empty());
}

// Works the buttons out afresh from instrument_ and running_, so it must be called after a change
// of either; ShowInstrument and ShowRun do so.
void BankPanel::UpdateButtons() {
  const bool image = ShowsImage() && instrument_.unchangeable.empty();
  gtk_widget_set_sensitive(label_, image && !running_);
  gtk_widget_set_sensitive(delete_, image && !running_);
  // Making an image or a plan needs nothing shown beforehand, so only a run holds these back.
  gtk_widget_set_sensitive(newImage_, !running_);
  gtk_widget_set_sensitive(planSlots_, !running_);
  gtk_widget_set_sensitive(planFolder_, !running_);
  // With a folder, a full dump or nothing shown, the image page is up but its buttons are greyed.
  gtk_stack_set_visible_child_name(GTK_STACK(planRow_), ShowsDraft() ? "draft" : "image");
  gtk_widget_set_sensitive(build_, ShowsDraft() && !running_);
  gtk_widget_set_sensitive(discard_, ShowsDraft() && !running_);
}

// The name in the chooser is only a suggestion. An empty path means that none was chosen, and no
// request is made.
void BankPanel::NewImage() {
  const std::string path = ChooseBankFileToWrite(hooks_.window(), false, "NEW DISK.img");
  if (path.empty()) return;
  Change("Making " + path, [path](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.NewImage(path); });
}

void BankPanel::Relabel() {
  GtkWidget* dialog = gtk_dialog_new_with_buttons("Label the disk", hooks_.window(), GTK_DIALOG_MODAL, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Label", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  GtkWidget* said = gtk_label_new(("The label of " + instrument_.path + " (12 characters):").c_str());
  gtk_label_set_xalign(GTK_LABEL(said), 0);
  GtkWidget* entry = gtk_entry_new();
  // The field on the disk holds 12 characters; a longer present label would be cut to that when it
  // is set below.
  gtk_entry_set_max_length(GTK_ENTRY(entry), 12);
  gtk_entry_set_text(GTK_ENTRY(entry), instrument_.label.c_str());
  // Enter in the entry answers the dialog with its default response, here Label.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(area), said, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 4);
  gtk_widget_show_all(dialog);
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  // Copied before the dialog is destroyed, since the text belongs to the entry and goes with it.
  const std::string label = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  if (!accepted) return;
  Change("Labelling " + instrument_.path, [label](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.Relabel(label); });
}

// Finds which files the selected voices lie in, asks, and then requests the deletion. The files
// are gathered here only for the question; the request carries the voice numbers.
void BankPanel::DeleteSelected() {
  const std::vector<int> voices = SelectedVoiceNumbers();
  // A set, because voices can share a file: five selected voices of one full dump count as one
  // file in the question.
  std::set<int> files;
  bool dump = false;
  for (int v : voices)
    for (const jobs::ShownVoiceBlock& b : instrument_.voices)
      if (b.voice == v && b.file > 0) {
        files.insert(b.file);
        // One voice of the dump is enough for the stronger warning, as the dump can only go as a
        // whole.
        dump = dump || b.inDump;
      }
  // Also reached when voices are selected but their rows are empty, since these belong to no file.
  if (files.empty()) {
    hooks_.hint("Select the voices whose files to delete from " + instrument_.path + ".");
    return;
  }
  std::string question = "Delete " + std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") + " from " +
                         instrument_.path + "?";
  // The question goes in through "%s", so a percent sign in the image's path is not taken for a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(hooks_.window(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                             question.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      dump ? "A voice of its full dump is selected: the whole dump goes, with all its voices and banks."
           : "The voices go from the disk; the image is written anew.");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Delete", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter answers Cancel, so a deletion takes a deliberate choice of the other button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  gtk_widget_destroy(dialog);
  if (!accepted) return;
  Change("Deleting from " + instrument_.path,
         [voices](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.DeleteVoices(voices); });
}

// Reads the slots from the argument it is given when the request is carried out, so the closure
// captures nothing.
void BankPanel::PlanFromSlots() {
  Change("Planning an instrument of the slots",
         [](jobs::ShownBank& bank, const jobs::WaveSlots& slots) { bank.DraftFromSlots(slots); });
}

// Drops the plan without asking first; the panel goes on showing it until a new state is shown.
void BankPanel::Discard() {
  Change("Letting the planned instrument go", [](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.DropDraft(); });
}

// The folder's path is copied into the closure; an empty one, with no folder chosen, ends here.
void BankPanel::PlanFromFolder() {
  const std::string folder = ChooseInstrumentFolder(hooks_.window());
  if (folder.empty()) return;
  Change("Planning an instrument of " + folder,
         [folder](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.DraftFromSource(folder); });
}

// Shared by the three entries of the Build menu, which differ only in fit. The suggested name
// comes from the first bank, so "PIANO" proposes "PIANO.img", and INSTRUMENT stands in when there
// is no bank or its name is empty.
void BankPanel::BuildDraft(jobs::DiskFit fit) {
  const std::string name = instrument_.banks.empty() || instrument_.banks.front().name.empty() ? "INSTRUMENT"
                                                                                              : instrument_.banks.front().name;
  const std::string out = ChooseBankFileToWrite(hooks_.window(), true, name + ".img");
  if (out.empty()) return;
  Change("Building " + out, [out, fit](jobs::ShownBank& bank, const jobs::WaveSlots&) { bank.BuildDraft(out, fit); });
}

}  // namespace desktop
