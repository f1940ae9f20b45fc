/*
 * Builds the slots window and turns clicks, keys and drops into requests pushed to the inbox; no
 * file is loaded and nothing is transferred here. Results come back through ShowSlot, SetStatus,
 * SetBusy and the bank calls, which store the new state and refresh the widgets. The picture kept
 * in each slot feeds its drawing, its text and the sensitivity of its buttons. Two shared values
 * steer the rest: selected_ says which slot the keys act on, and busy_ holds back new requests
 * while one runs.
 */
#include "desktop/host_window.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "desktop/slot_editor.h"
#include "desktop/waveform_view.h"

namespace desktop {

namespace {

constexpr const char* kEmptyText = "empty: Open a file, drop one here, or Receive from FZ-1";

// Groups digits in threes from the right: a space goes in wherever the number of digits left is a
// multiple of three. For 1234567 that is before the 2 (six left) and the 5 (three left), giving "1
// 234 567". The i > 0 test keeps 123 from starting with a space.
std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

// A path without a slash comes back whole; one ending in a slash gives an empty string.
std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result is newly allocated and the caller must g_free it.
gchar* Escaped(const std::string& text) { return g_markup_escape_text(text.c_str(), -1); }

}  // namespace

// Signal handlers hold a plain pointer to this struct, and reach the window through owner and the
// slot's number through index. It must therefore stay at one address for as long as its widgets
// live.
struct HostWindow::Slot {
  HostWindow* owner = nullptr;
  int index = 0;
  GtkWidget* frame = nullptr;
  GtkWidget* title = nullptr;
  GtkWidget* facts = nullptr;
  GtkWidget* area = nullptr;
  // In the order of kLabels and kKinds: Open, Save as, Receive, Send. UpdateSlotText relies on 1
  // being Save as and 3 being Send.
  std::array<GtkWidget*, 4> buttons{};
  SlotPicture picture;
  std::unique_ptr<SlotEditor> editor;
};

// Order matters here: each slot is stored before its text is updated, and Select, which walks all
// the slots, runs only once the loop has filled them.
HostWindow::HostWindow(Inbox& inbox, audio::SoundSystem sound) : inbox_(inbox), sound_(sound) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window_, 900, 660);
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), "FZ1");
  gtk_header_bar_set_subtitle(GTK_HEADER_BAR(header), "four wave slots and a Casio FZ-1");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(window_, header);
  gtk_window_set_title(window_, "FZ1");

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(column), 8);
  GtkWidget* beside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), beside);
  gtk_box_pack_start(GTK_BOX(beside), column, TRUE, TRUE, 0);
  BankPanel::Hooks bankHooks;
  bankHooks.ask = [this](HostRequest r) { inbox_.PushRequest(std::move(r)); };
  bankHooks.selectedSlot = [this] { return selected_; };
  bankHooks.busy = [this] { return busy_; };
  bankHooks.window = [this] { return window_; };
  bank_ = std::make_unique<BankPanel>(std::move(bankHooks));
  gtk_container_set_border_width(GTK_CONTAINER(bank_->Widget()), 8);
  gtk_box_pack_start(GTK_BOX(beside), bank_->Widget(), FALSE, FALSE, 0);
  static const GtkTargetEntry kUris[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // kLabels and kKinds run in parallel: entry b of one belongs to entry b of the other, so reorder
  // them together.
  static const char* kLabels[] = {"_Open…", "Save _as…", "_Receive from FZ-1", "Sen_d to FZ-1"};
  static const HostRequest::Kind kKinds[] = {HostRequest::kOpen, HostRequest::kSaveAs, HostRequest::kReceive,
                                             HostRequest::kSend};
  for (int i = 0; i < kSlotCount; ++i) {
    auto slot = std::make_unique<Slot>();
    slot->owner = this;
    slot->index = i;
    slot->frame = gtk_frame_new(nullptr);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(row), 6);
    gtk_container_add(GTK_CONTAINER(slot->frame), row);
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_box_pack_start(GTK_BOX(row), left, TRUE, TRUE, 0);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    slot->title = gtk_label_new(nullptr);
    slot->facts = gtk_label_new(nullptr);
    // Shortening in the middle keeps both the rate at the start and the file name at the end
    // readable.
    gtk_label_set_ellipsize(GTK_LABEL(slot->facts), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(slot->facts), 0);
    gtk_box_pack_start(GTK_BOX(line), slot->title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), slot->facts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(left), line, FALSE, FALSE, 0);
    slot->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(slot->area, 480, 96);
    // A drawing area gets no button presses unless it asks for them.
    gtk_widget_add_events(slot->area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(slot->area, "draw", G_CALLBACK(OnDraw), slot.get());
    g_signal_connect(slot->area, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer s) {
                       auto* self = static_cast<Slot*>(s);
                       self->owner->Select(self->index);
                       // FALSE passes the press on, so handlers connected later to the same area
                       // also see it, with the slot already selected.
                       return FALSE;
                     }), slot.get());
    // With GTK_DEST_DEFAULT_ALL, GTK handles the highlight, accepts the drop and finishes the drag
    // itself, so the handler below just reads the data.
    gtk_drag_dest_set(slot->area, GTK_DEST_DEFAULT_ALL, kUris, 1, GDK_ACTION_COPY);
    g_signal_connect(slot->area, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer s) {
                       auto* self = static_cast<Slot*>(s);
                       gchar** uris = gtk_selection_data_get_uris(data);
                       // Drops are ignored while a request runs. g_strfreev accepts null, so one
                       // exit serves all three cases.
                       if (uris == nullptr || uris[0] == nullptr || self->owner->busy_) {
                         g_strfreev(uris);
                         return;
                       }
                       // Only the first of several dropped files is used. The call undoes the
                       // URI's percent escapes and gives null for a URI that is not a local file.
                       gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr);
                       if (path != nullptr) {
                         self->owner->Select(self->index);
                         self->owner->inbox_.PushRequest({HostRequest::kOpen, self->index, path});
                       }
                       g_free(path);
                       g_strfreev(uris);
                     }), slot.get());
    gtk_box_pack_start(GTK_BOX(left), slot->area, TRUE, TRUE, 0);
    SlotEditor::Hooks hooks;
    hooks.ask = [this](HostRequest r) { inbox_.PushRequest(std::move(r)); };
    hooks.status = [this](const std::string& line) { Tell(line); };
    hooks.select = [this, i] { Select(i); };
    hooks.busy = [this] { return busy_; };
    hooks.player = [this](std::string* why) { return Player(why); };
    // Stops the editors of all slots but the one given, so that starting one slot silences the
    // others.
    hooks.playing = [this](int playing) {
      for (int other = 0; other < kSlotCount; ++other)
        if (other != playing) slots_[other]->editor->StopPlaying();
    };
    slot->editor = std::make_unique<SlotEditor>(i, std::move(hooks));
    slot->editor->Attach(slot->area);
    gtk_box_pack_start(GTK_BOX(left), slot->editor->ScrollBar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), slot->editor->Controls(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), slot->editor->Seam(), FALSE, FALSE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 0);
    for (int b = 0; b < 4; ++b) {
      slot->buttons[b] = gtk_button_new_with_mnemonic(kLabels[b]);
      // The request kind travels on the button itself, as the handler's one data pointer is
      // already taken by the slot.
      g_object_set_data(G_OBJECT(slot->buttons[b]), "fz1-kind", GINT_TO_POINTER(kKinds[b]));
      g_signal_connect(slot->buttons[b], "clicked", G_CALLBACK(+[](GtkButton* button, gpointer s) {
                         auto* self = static_cast<Slot*>(s);
                         auto kind = static_cast<HostRequest::Kind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "fz1-kind")));
                         self->owner->Select(self->index);
                         self->owner->Ask(kind, self->index);
                       }), slot.get());
      gtk_box_pack_start(GTK_BOX(buttons), slot->buttons[b], FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(column), slot->frame, TRUE, TRUE, 0);
    // Moving the unique_ptr leaves the Slot where it is, so the pointers given to the signals stay
    // valid. UpdateSlotText looks the slot up in slots_ and so has to come after.
    slots_[i] = std::move(slot);
    UpdateSlotText(i);
  }
  status_ = gtk_label_new("Ready.");
  gtk_label_set_xalign(GTK_LABEL(status_), 0);
  gtk_label_set_selectable(GTK_LABEL(status_), TRUE);
  gtk_label_set_line_wrap(GTK_LABEL(status_), TRUE);
  detail_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(detail_), 0);
  gtk_label_set_selectable(GTK_LABEL(detail_), TRUE);
  gtk_box_pack_start(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), detail_, FALSE, FALSE, 0);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
  // gtk_widget_show_all has just shown this label too; it stays hidden until there is a failure to
  // explain.
  gtk_widget_hide(detail_);
  for (auto& slot : slots_) slot->editor->Show(slot->picture);
  Select(0);
}

// player_ is declared after slots_ and so is destroyed before the editors; playing is stopped
// first for that reason. The widgets go while the slots their handlers point to still exist.
HostWindow::~HostWindow() {
  for (auto& slot : slots_) slot->editor->StopPlaying();
  gtk_widget_destroy(GTK_WIDGET(window_));
}

// A slot number outside 0 to 3 is ignored. The picture is stored first because the editor, the
// text and the next draw all work from the stored one.
void HostWindow::ShowSlot(int slot, SlotPicture picture) {
  if (slot < 0 || slot >= kSlotCount) return;
  slots_[slot]->picture = std::move(picture);
  slots_[slot]->editor->Show(slots_[slot]->picture);
  UpdateSlotText(slot);
  gtk_widget_queue_draw(slots_[slot]->area);
}

// Rebuilds the title and facts of one slot from its picture, selected_ and busy_, so call it after
// any of these changes. A mono wave of 54000 frames at 36000 Hz and 16 bits reads "36000 Hz · 54
// 000 frames · 1.500 s · 16-bit mono".
void HostWindow::UpdateSlotText(int i) {
  Slot& s = *slots_[i];
  const hostapp::Wave* w = s.picture.wave.get();
  std::string name = w != nullptr && w->name && !w->name->empty() ? *w->name : "";
  // The title is set as markup, so a name containing & or < has to be escaped or the label would
  // fail to parse.
  gchar* escapedName = Escaped(name);
  std::string title = std::string(i == selected_ ? "▸ " : "") + "<b>Slot " + std::to_string(i) + "</b>";
  if (!name.empty()) title += "  " + std::string(escapedName);
  g_free(escapedName);
  gtk_label_set_markup(GTK_LABEL(s.title), title.c_str());
  std::string facts;
  if (w != nullptr) {
    char seconds[24];
    // A rate of zero shows 0.000 s instead of dividing by zero.
    std::snprintf(seconds, sizeof seconds, "%.3f s", w->samplesPerSec ? static_cast<double>(w->Frames()) / w->samplesPerSec : 0.0);
    facts = std::to_string(w->samplesPerSec) + " Hz · " + Thousands(w->Frames()) + " frames · " + seconds + " · " +
            std::to_string(w->bitsPerSample) + "-bit " + (w->channels == 1 ? "mono" : "stereo");
    // Loop entries that LoopsSomething rejects are not counted, so the number can be smaller than
    // the size of the list.
    const auto loops = static_cast<std::size_t>(std::count_if(w->loops.begin(), w->loops.end(), LoopsSomething));
    if (loops > 0) facts += " · " + std::to_string(loops) + (loops == 1 ? " loop" : " loops");
    if (!s.picture.file.empty()) facts += " · " + BaseName(s.picture.file);
  } else {
    facts = "empty";
  }
  gtk_label_set_text(GTK_LABEL(s.facts), facts.c_str());
  // Save as needs a wave, and Send a wave with at least one frame. Open and Receive also work on
  // an empty slot, so only SetBusy changes those.
  gtk_widget_set_sensitive(s.buttons[1], !busy_ && w != nullptr);
  gtk_widget_set_sensitive(s.buttons[3], !busy_ && w != nullptr && w->Frames() > 0);
}

// With both extra texts empty the detail label is hidden, so an ordinary status line also clears
// the previous failure. Otherwise the summary appears in bold red above the detail, both escaped
// because they go into markup.
void HostWindow::SetStatus(const std::string& line, const std::string& summary, const std::string& detail) {
  gtk_label_set_text(GTK_LABEL(status_), line.c_str());
  if (summary.empty() && detail.empty()) {
    gtk_widget_hide(detail_);
    return;
  }
  gchar* s = Escaped(summary);
  gchar* d = Escaped(detail);
  std::string markup = std::string("<span foreground=\"#c01c28\"><b>") + s + "</b></span>\n" + d;
  g_free(s);
  g_free(d);
  gtk_label_set_markup(GTK_LABEL(detail_), markup.c_str());
  gtk_widget_show(detail_);
}

// busy_ is set before the loop because UpdateSlotText reads it. Within the loop all four buttons
// are switched together first; UpdateSlotText then greys Save as and Send again where the slot has
// nothing for them.
void HostWindow::SetBusy(bool busy) {
  busy_ = busy;
  for (int i = 0; i < kSlotCount; ++i) {
    for (GtkWidget* b : slots_[i]->buttons) gtk_widget_set_sensitive(b, !busy);
    UpdateSlotText(i);
  }
}

// Takes a slot from 0 to 3 without checking it. selected_ changes first, since UpdateSlotText
// draws the title's arrow from it; all slots are refreshed so that the old one loses its arrow and
// frame style. Selecting works while a request runs.
void HostWindow::Select(int slot) {
  selected_ = slot;
  for (int i = 0; i < kSlotCount; ++i) UpdateSlotText(i);
  for (int i = 0; i < kSlotCount; ++i) {
    GtkStyleContext* style = gtk_widget_get_style_context(slots_[i]->frame);
    if (i == slot) gtk_style_context_add_class(style, "view");
    else gtk_style_context_remove_class(style, "view");
    gtk_frame_set_shadow_type(GTK_FRAME(slots_[i]->frame), i == slot ? GTK_SHADOW_ETCHED_OUT : GTK_SHADOW_IN);
  }
}

// The busy test matters for the keyboard shortcuts, which reach this method even when the buttons
// are greyed. Receive and Send are queued at once; Open and Save as first need a path from the
// chooser.
void HostWindow::Ask(HostRequest::Kind kind, int slot) {
  if (busy_) return;
  if (kind == HostRequest::kOpen || kind == HostRequest::kSaveAs) {
    ChooseFile(slot, kind == HostRequest::kSaveAs);
    return;
  }
  inbox_.PushRequest({kind, slot, {}});
}

// Runs the dialog to its end and queues a request only if a file was accepted; cancelling leaves
// everything as it was. Saving an empty slot returns before any dialog appears, which covers
// Ctrl+S, where no greyed button stands in the way.
void HostWindow::ChooseFile(int slot, bool save) {
  if (save && !slots_[slot]->picture.wave) return;
  std::string title = (save ? "Save slot " : "Open a wave into slot ") + std::to_string(slot);
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), window_, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* waves = gtk_file_filter_new();
  gtk_file_filter_set_name(waves, save ? "WAV and FZ-1 voice files" : "WAV, AIFF and FZ-1 voice files");
  // These patterns are case-sensitive, so each letter is listed in both cases to match .WAV as
  // well as .wav.
  gtk_file_filter_add_pattern(waves, "*.[wW][aA][vV]");
  gtk_file_filter_add_pattern(waves, "*.[fF][zZ][vV]");
  if (!save) {
    gtk_file_filter_add_pattern(waves, "*.[aA][iI][fF]");
    gtk_file_filter_add_pattern(waves, "*.[aA][iI][fF][fF]");
  }
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), waves);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  const SlotPicture& p = slots_[slot]->picture;
  if (save) {
    // GTK itself asks before an existing file is chosen, so the request is queued only after the
    // person has agreed.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    // The first that applies wins: the slot's file without its folder (/a/kick.fzv gives
    // kick.fzv), the wave's name with .wav added (Bass gives Bass.wav), or the slot number
    // (slot2.wav).
    std::string suggested = !p.file.empty() ? BaseName(p.file)
                            : p.wave && p.wave->name && !p.wave->name->empty() ? *p.wave->name + ".wav"
                                                                                : "slot" + std::to_string(slot) + ".wav";
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested.c_str());
  }
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // The path is a copy to be freed here, and is null when the choice has no local file name.
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (path != nullptr) inbox_.PushRequest({save ? HostRequest::kSaveAs : HostRequest::kOpen, slot, path});
    g_free(path);
  }
  gtk_widget_destroy(chooser);
}

// Draws from the stored picture at the area's current size, so a resize needs no extra work. The
// editor's own marks are fetched anew at each draw.
gboolean HostWindow::OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* slot = static_cast<Slot*>(data);
  DrawWaveform(cr, slot->picture.wave.get(), slot->picture.marks, gtk_widget_get_allocated_width(area),
               gtk_widget_get_allocated_height(area), kEmptyText, slot->editor->Marks());
  return TRUE;
}

// Keys are offered in a fixed order: Ctrl+B for the bank panel, then the selected slot's editor,
// then the window's Ctrl shortcuts. FALSE lets GTK hand the key on to the focused widget. This
// runs before that widget sees the key, so the shortcuts also work from a text entry.
gboolean HostWindow::OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  // Typing into the name or the note goes there; every other key may be the editor's.
  GtkWidget* focus = gtk_window_get_focus(self->window_);
  if ((e->state & GDK_CONTROL_MASK) != 0 && gdk_keyval_to_lower(e->keyval) == GDK_KEY_b) {
    self->bank_->Focus();
    return TRUE;
  }
  const bool inBank = focus != nullptr && gtk_widget_is_ancestor(focus, self->bank_->Widget());
  // The editor is skipped while the focus is in a text entry or anywhere inside the bank panel, so
  // plain keys there are not taken as editing commands.
  if ((focus == nullptr || !GTK_IS_ENTRY(focus)) && !inBank) {
    if (self->slots_[self->selected_]->editor->Key(e)) return TRUE;
  }
  if ((e->state & GDK_CONTROL_MASK) == 0) return FALSE;
  // Lowering the key value makes the letter shortcuts work with Shift or Caps Lock as well.
  switch (gdk_keyval_to_lower(e->keyval)) {
    case GDK_KEY_1:
    case GDK_KEY_2:
    case GDK_KEY_3:
    // The digit key values are consecutive, so Ctrl+3 gives 2; the case labels keep the result
    // within 0 to 3.
    case GDK_KEY_4: self->Select(static_cast<int>(gdk_keyval_to_lower(e->keyval) - GDK_KEY_1)); return TRUE;
    case GDK_KEY_o: self->Ask(HostRequest::kOpen, self->selected_); return TRUE;
    case GDK_KEY_s: self->Ask(HostRequest::kSaveAs, self->selected_); return TRUE;
    case GDK_KEY_r: self->Ask(HostRequest::kReceive, self->selected_); return TRUE;
    case GDK_KEY_t: self->Ask(HostRequest::kSend, self->selected_); return TRUE;
    // Quitting by key takes the same path as the close button, including the refusal while busy.
    // OnDelete does not use its first two arguments, so null will do.
    case GDK_KEY_q: OnDelete(nullptr, nullptr, self); return TRUE;
    default: return FALSE;
  }
}

void HostWindow::ShowBank(const std::string& folder, const std::vector<BankVoice>& voices) {
  bank_->ShowBank(folder, voices);
}

void HostWindow::ShowBankRun(double part, const std::string& line, bool running) { bank_->ShowRun(part, line, running); }

int HostWindow::BankStopPresses() const { return bank_->StopPresses(); }

// Passing no summary or detail also hides the text of an earlier failure.
void HostWindow::Tell(const std::string& line) {
  std::cout << line << std::endl;
  SetStatus(line);
}

// Opens the sound system at first use and then gives every slot's editor the same player, which
// this window owns. On failure it returns null with the reason in `why`; nothing is remembered, so
// the next call tries again.
audio::SoundPlayer* HostWindow::Player(std::string* why) {
  if (player_) return player_.get();
  try {
    player_ = audio::SoundPlayer::Open(sound_);
  } catch (const audio::SoundUnavailable& e) {
    *why = e.what();
    return nullptr;
  }
  return player_.get();
}

// Returns TRUE in both cases, which stops GTK from destroying the window itself. When idle it
// queues a quit request; while busy it only explains why the window stays.
gboolean HostWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<HostWindow*>(data);
  if (self->busy_) {
    self->SetStatus("A request is under way: it ends by itself, or press Cancel in the driver's window first.");
    return TRUE;
  }
  self->inbox_.PushRequest({HostRequest::kQuit, 0, {}});
  return TRUE;  // the host's thread closes the window when it ends
}

}  // namespace desktop
