#include "desktop/bank_panel.h"

#include <cstdlib>
#include <map>

#include "desktop/file_choosers.h"

namespace desktop {

namespace {

enum Column { kVoice, kName, kLength, kRate, kLoops, kState, kFile, kColumns };

// The panel's columns all in its width, State the last: the loops (a long list) and a long
// name shortened, in full when their column is widened by a drag.
void FitColumn(GtkTreeViewColumn* column, GtkCellRenderer* cell, int c) {
  if (c != kName && c != kLoops) return;
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_fixed_width(column, c == kName ? 92 : 68);
}

std::string Length(std::uint64_t frames, std::uint32_t rate) {
  if (frames == 0 || rate == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frames) / rate);
  return text;
}

}  // namespace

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

  store_ = gtk_list_store_new(kColumns, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                              G_TYPE_STRING, G_TYPE_STRING);
  list_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
  g_object_unref(store_);
  static const char* kTitles[] = {"#", "Name", "Length", "Rate", "Loops", "State"};
  for (int c = kVoice; c <= kState; ++c) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(kTitles[c], cell, "text", c, nullptr);
    gtk_tree_view_column_set_resizable(column, TRUE);
    FitColumn(column, cell, c);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list_), column);
  }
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
                     gtk_tree_model_get(gtk_tree_view_get_model(view), &it, kFile, &file, kVoice, &voice, -1);
                     const std::string name = file != nullptr ? file : "";
                     g_free(file);
                     if (self->hooks_.busy()) return;
                     if (name.empty()) {
                       gtk_label_set_text(GTK_LABEL(self->folderLabel_), ("voice " + std::to_string(voice) + " has no file in the folder").c_str());
                       return;
                     }
                     self->hooks_.ask(HostRequest(HostRequest::kOpen, self->hooks_.selectedSlot(), self->folder_ + "/" + name));
                   }), this);
  // A slot dropped on a row is sent to that row's voice; the row under the pointer is marked
  // while a slot is dragged over the list.
  gtk_drag_dest_set(list_, GTK_DEST_DEFAULT_ALL, &kSlotDragTarget, 1, GDK_ACTION_COPY);
  // (after the list's own handler, which clears the mark when the list takes no rows); the
  // status line says where the drop will send the slot.
  g_signal_connect_after(list_, "drag-motion", G_CALLBACK(+[](GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                                              guint, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     GtkTreePath* path = nullptr;
                     if (!gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, nullptr)) return FALSE;
                     gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE);
                     const int voice = gtk_tree_path_get_indices(path)[0] + 1;
                     gtk_tree_path_free(path);
                     GtkWidget* source = gtk_drag_get_source_widget(context);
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
                     self->dragOver_ = 0;
                     if (self->hooks_.hint) self->hooks_.hint("");
                   }), this);
  g_signal_connect(list_, "drag-data-received", G_CALLBACK(+[](GtkWidget* view, GdkDragContext*, gint x, gint y,
                                                               GtkSelectionData* data, guint, guint, gpointer s) {
                     auto* self = static_cast<BankPanel*>(s);
                     const gint length = gtk_selection_data_get_length(data);
                     if (length <= 0 || length > 2) return;
                     const std::string text(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                                            static_cast<std::size_t>(length));
                     const int slot = std::atoi(text.c_str());
                     GtkTreePath* path = nullptr;
                     if (!gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, nullptr)) return;
                     GtkTreeIter it;
                     gint voice = 0;
                     if (gtk_tree_model_get_iter(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), &it, path))
                       gtk_tree_model_get(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), &it, kVoice, &voice, -1);
                     gtk_tree_path_free(path);
                     if (voice >= 1 && voice <= 64 && !self->running_ && !self->hooks_.busy()) self->hooks_.sendSlot(slot, voice);
                   }), this);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scrolled), list_);
  gtk_box_pack_start(GTK_BOX(box_), scrolled, TRUE, TRUE, 0);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  backup_ = gtk_button_new_with_label("Backup");
  gtk_widget_set_tooltip_text(backup_, "Receive the selected voices (none selected: all 64) into the folder");
  restore_ = gtk_button_new_with_label("Restore");
  gtk_widget_set_tooltip_text(restore_, "Send the folder's selected voices (none selected: all it holds) back into the FZ-1");
  verify_ = gtk_check_button_new_with_label("Verify");
  gtk_widget_set_tooltip_text(verify_, "With Restore: receive each voice back and compare it with what was sent");
  stop_ = gtk_button_new_with_label("Stop");
  gtk_widget_set_sensitive(stop_, FALSE);
  g_signal_connect(backup_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Run(true); }), this);
  g_signal_connect(restore_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { static_cast<BankPanel*>(s)->Run(false); }), this);
  g_signal_connect(stop_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) { ++static_cast<BankPanel*>(s)->stops_; }), this);
  for (GtkWidget* b : {backup_, restore_, verify_}) gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(buttons), stop_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box_), buttons, FALSE, FALSE, 0);
  progress_ = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress_), TRUE);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress_), "");
  gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(progress_), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(box_), progress_, FALSE, FALSE, 0);
  ShowBank({}, {}, false, {});
}

void BankPanel::Choose(bool image) {
  const std::string path = ChooseBankSource(hooks_.window(), image);
  if (!path.empty()) hooks_.ask(HostRequest(HostRequest::kShowBank, 0, path));
}

void BankPanel::ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                         const std::vector<BankVoice>& voices) {
  folder_ = folder;
  readOnly_ = readOnly;
  const std::string head = folder.empty() ? "no backup folder" : readOnly ? shownAs + " (read-only)" : shownAs;
  gtk_label_set_text(GTK_LABEL(folderLabel_), head.c_str());
  gtk_widget_set_tooltip_text(folderLabel_, head.c_str());
  std::map<int, const BankVoice*> byVoice;
  for (const BankVoice& v : voices) byVoice[v.voice] = &v;
  gtk_list_store_clear(store_);
  for (int voice = 1; voice <= 64; ++voice) {
    GtkTreeIter it;
    gtk_list_store_append(store_, &it);
    auto found = byVoice.find(voice);
    if (found == byVoice.end()) {
      gtk_list_store_set(store_, &it, kVoice, voice, kName, "", kLength, "", kRate, "", kLoops, "", kState,
                         folder.empty() ? "" : "–", kFile, "", -1);
      continue;
    }
    const BankVoice& v = *found->second;
    // An empty or failed voice has no rate to show.
    const std::string rate = v.rate && v.frames > 0 && v.state == "ok" ? std::to_string(v.rate) : "";
    gtk_list_store_set(store_, &it, kVoice, voice, kName, v.name.c_str(), kLength, Length(v.frames, v.rate).c_str(), kRate,
                       rate.c_str(), kLoops, v.loops.c_str(), kState, v.state.c_str(), kFile, v.file.c_str(), -1);
  }
  gtk_widget_set_sensitive(restore_, !folder.empty() && !running_);
  gtk_widget_set_sensitive(backup_, !folder.empty() && !readOnly_ && !running_);
}

std::string BankPanel::SelectedVoices() const {
  GtkTreeModel* model = nullptr;
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(list_)), &model);
  std::string list;
  for (GList* r = rows; r != nullptr; r = r->next) {
    GtkTreeIter it;
    gint voice = 0;
    if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(r->data))) gtk_tree_model_get(model, &it, kVoice, &voice, -1);
    if (voice > 0) list += (list.empty() ? "" : ",") + std::to_string(voice);
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return list;
}

void BankPanel::Run(bool backup) {
  if (folder_.empty()) hooks_.hint("Show a backup folder first: Folder… in the bank panel.");
  if (folder_.empty() || running_ || hooks_.busy() || (backup && readOnly_)) return;
  HostRequest r(backup ? HostRequest::kBackup : HostRequest::kRestore, hooks_.selectedSlot(), folder_);
  r.what = SelectedVoices();
  r.verify = !backup && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(verify_));
  hooks_.ask(std::move(r));
}

void BankPanel::ShowRun(double part, const std::string& line, bool running) {
  running_ = running;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::clamp(part, 0.0, 1.0));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress_), line.c_str());
  gtk_widget_set_sensitive(stop_, running);
  gtk_widget_set_sensitive(backup_, !running && !folder_.empty() && !readOnly_);
  gtk_widget_set_sensitive(restore_, !running && !folder_.empty());
}

void BankPanel::Focus() {
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(list_), &path, nullptr);
  if (path == nullptr) {
    path = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(list_), path, nullptr, FALSE);
  }
  gtk_tree_path_free(path);
  gtk_widget_grab_focus(list_);
}

}  // namespace desktop
