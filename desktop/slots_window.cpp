/*
 * Builds the GTK main window and turns what the user does in it into requests for the host. Menu
 * commands, slot buttons and keys pass through Ask, a file dropped on a waveform through its own
 * handler; both put their questions first and then push a HostRequest into the inbox. Answers come
 * back through calls such as ShowSlot, SetStatus, ShowFailure and SetBusy, which refresh the
 * widgets. The parts share selected_, the slot that commands act on, and busy_, which holds back
 * new requests while one is under way. The header bar must exist before the bank panel and the
 * menu are built, and every slot before Select runs, because Select goes over them all. Closing
 * the window is also only a request: Quit asks about unsaved work and leaves the end to the host.
 */
#include "desktop/slots_window.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "desktop/file_choosers.h"
#include "desktop/shortcuts_window.h"
#include "desktop/slot_editor.h"
#include "desktop/waveform_view.h"
#include "editing/note_name.h"
#include "wave/resample.h"

namespace desktop {

namespace {

constexpr const char* kEmptyText = "empty: Open a file, drop one here, or Receive from FZ-1";
// The window's width when it opens, and its height when the work area has room for it.
constexpr int kOpenWidth = 1200;
constexpr int kOpenHeight = 720;
// What the title bar (the header bar drawn by the window, or the window manager's) and the
// frame take beyond the size asked for, which is that of what lies under the title bar.
constexpr int kFrameAllowance = 80;
// A slot's waveform at least this high: four slots, the panel and the status area then fit
// in a window of about 500 pixels; lower, the slots scroll.
constexpr int kWaveMinHeight = 44;

// Groups the digits in threes from the right, with a space between groups. For 36000 there are 5
// digits; at i = 2 three are left, so the space goes there: "36 000". The test i > 0 keeps a
// number such as 100 from starting with a space.
std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

// Without a slash the whole path is the name; a path that ends in a slash gives an empty one.
std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The caller owns the returned string and must g_free it.
gchar* Escaped(const std::string& text) { return g_markup_escape_text(text.c_str(), -1); }

}  // namespace

// Joins the facts with " · " into one plain line, not markup, so it goes to a label as text and
// needs no escaping. Facts that do not apply (playback pitch, loops, file) leave no empty place
// between the dots.
std::string SlotFacts(const SlotPicture& p) {
  const hostapp::Wave* w = p.wave.get();
  if (w == nullptr) return "empty";
  std::string facts = Thousands(w->samplesPerSec) + " Hz";
  // What the FZ-1 does with a rate it does not have: "plays 3.5 semitones low at 36 000 Hz".
  const std::string playback = hostapp::Fz1PlaybackNote(w->samplesPerSec);
  // An empty note means there is nothing to say about the rate. Otherwise only the part after the
  // first ", " is used, so the wording here depends on the note keeping that separator.
  if (!playback.empty()) {
    const std::string pitch = playback.substr(playback.find(", ") + 2);
    facts += " (the FZ-1 plays it " + pitch + " at " + Thousands(hostapp::NearestFz1Rate(w->samplesPerSec)) + " Hz)";
  }
  char seconds[32];
  // A rate of zero shows 0.00 s instead of dividing by it. The frames become a double first, so
  // the fraction survives: 18 000 frames at 36 000 Hz give "0.50 s".
  std::snprintf(seconds, sizeof seconds, "%.2f s",
                w->samplesPerSec == 0 ? 0.0 : static_cast<double>(w->Frames()) / w->samplesPerSec);
  facts += " · " + Thousands(w->Frames()) + " frames, " + seconds;
  // A wave without sampler data shows the unity note of a default-built Sampler.
  const auto note = static_cast<long long>(w->sampler ? w->sampler->unityNote : hostapp::Sampler{}.unityNote);
  // Above 127 there is no note name to ask for; the number then stands alone, as it does when
  // NoteName gives an empty text.
  const std::string name = note <= 127 ? editing::NoteName(static_cast<int>(note)) : "";
  facts += " · unity note " + (name.empty() ? std::to_string(note) : name + " (" + std::to_string(note) + ")");
  facts += " · " + std::to_string(w->bitsPerSample) + "-bit " + (w->channels == 1 ? "mono" : "stereo");
  // Counts only the loops that LoopsSomething accepts, so the figure can be lower than the size of
  // the wave's loop list.
  const auto loops = static_cast<std::size_t>(std::count_if(w->loops.begin(), w->loops.end(), LoopsSomething));
  if (loops > 0) facts += " · " + std::to_string(loops) + (loops == 1 ? " loop" : " loops");
  if (!p.file.empty()) facts += " · " + BaseName(p.file);
  return facts;
}

// What one slot shows and the widgets that show it. Signal handlers hold its address as their
// data, so a Slot must stay where it was allocated for as long as its widgets live; slots_
// therefore keeps pointers, not the structs themselves.
struct SlotsWindow::Slot {
  SlotsWindow* owner = nullptr;
  int index = 0;
  GtkWidget* frame = nullptr;
  GtkWidget* title = nullptr;
  GtkWidget* facts = nullptr;
  GtkWidget* area = nullptr;
  // In the order of kLabels in BuildSlotButtons: open, save, receive, send. UpdateSlotText picks
  // save and send out by their positions, 1 and 3.
  std::array<GtkWidget*, 4> buttons{};
  // Read again at each draw and before each question about lost work; ShowSlot replaces it whole.
  SlotPicture picture;
  std::unique_ptr<SlotEditor> editor;
};

// The order of the steps counts: the header comes first because the bank toggle and the menu
// button are packed into it, and the first Select comes last because it restyles every slot.
SlotsWindow::SlotsWindow(Inbox& inbox, audio::SoundSystem sound) : inbox_(inbox), sound_(sound) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  header_ = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_), "FZ1");
  gtk_header_bar_set_subtitle(GTK_HEADER_BAR(header_), "four wave slots and a Casio FZ-1");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
  gtk_window_set_titlebar(window_, header_);
  gtk_window_set_title(window_, "FZ1");
  // No taller than the work area of the screen it opens on (the panels left out).
  int width = kOpenWidth, height = kOpenHeight;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display == nullptr ? nullptr : gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor; the first one is used then. With no monitor at all the
  // opening constants stand.
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    // On a work area of 1024 by 768 this gives 944 by 688: both sides lose the allowance of 80,
    // and both results are below the 1200 by 720 wanted.
    width = std::min(width, work.width - kFrameAllowance);
    height = std::min(height, work.height - kFrameAllowance);
  }
  gtk_window_set_default_size(window_, width, height);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(column), 8);
  // The slots with the bank panel beside them, and the panel's keyboard under both.
  GtkWidget* whole = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), whole);
  GtkWidget* beside = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(whole), beside, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(beside), column, TRUE, TRUE, 0);
  // Creates bank_, whose keyboard the next line packs, so the two cannot change places.
  BuildBankPanel(beside);
  gtk_box_pack_start(GTK_BOX(whole), bank_->KeyboardWidget(), FALSE, FALSE, 0);
  BuildMenu();
  BuildSlots(column);
  BuildTransferPanel(column);
  BuildStatusArea(column);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  // What is hidden at first is hidden before the window maps, so the size hints it maps
  // with are never those of a window with every panel shown.
  gtk_widget_show_all(header_);
  gtk_widget_show_all(whole);
  gtk_widget_hide(summary_);
  gtk_widget_hide(detail_);
  gtk_widget_hide(bank_->Widget());
  // Gives each editor its slot's still empty picture, by the same call ShowSlot makes later,
  // before the window can be seen.
  for (auto& slot : slots_) slot->editor->Show(slot->picture);
  gtk_widget_show(GTK_WIDGET(window_));
  // The size asked for, even where the slots would like more: they scroll.
  gtk_window_resize(window_, width, height);
  // Needs all slots built: it marks the first as selected and rewrites the title of each.
  Select(0);
}

// The hooks read selected_, busy_ and window_ when they are called, not when they are made, so the
// panel sees the present state without being told of changes.
void SlotsWindow::BuildBankPanel(GtkWidget* beside) {
  BankPanel::Hooks bankHooks;
  bankHooks.ask = [this](HostRequest r) { inbox_.PushRequest(std::move(r)); };
  bankHooks.selectedSlot = [this] { return selected_; };
  bankHooks.busy = [this] { return busy_; };
  bankHooks.window = [this] { return window_; };
  // An empty text ends the hint; any other is shown and printed. The label is rewritten in both
  // cases, because the status line decides which text is in front.
  bankHooks.hint = [this](const std::string& hint) {
    if (hint.empty()) {
      statusLine_.EndHint();
    } else {
      std::cout << hint << std::endl;  // as the window's other lines
      statusLine_.Hint(hint);
    }
    ShowStatusLine();
  };
  // After the drop has ended: asking about the rate then opens a dialog of its own.
  bankHooks.sendSlot = [this](int slot, int voice) {
    // Select and Ask use the number as an index without checking it, so a slot out of range has to
    // stop here.
    if (slot < 0 || slot >= kSlotCount) return;
    struct Drop {
      SlotsWindow* window;
      int slot, voice;
    };
    // The idle function takes ownership of the Drop in its first line, so it is freed however the
    // call ends, and G_SOURCE_REMOVE makes it run once. The unary plus turns the lambda, which
    // captures nothing, into the plain function pointer GLib takes. If a request has started by
    // then, Ask does nothing.
    g_idle_add(+[](gpointer d) {
      const std::unique_ptr<Drop> drop(static_cast<Drop*>(d));
      drop->window->Select(drop->slot);
      drop->window->Ask(HostRequest::kSend, drop->slot, drop->voice);
      return G_SOURCE_REMOVE;
    }, new Drop{this, slot, voice});
  };
  bank_ = std::make_unique<BankPanel>(std::move(bankHooks));
  gtk_container_set_border_width(GTK_CONTAINER(bank_->Widget()), 8);
  gtk_box_pack_start(GTK_BOX(beside), bank_->Widget(), FALSE, FALSE, 0);
  // The panel takes room from the waveforms: it shows when asked for (or a folder is shown).
  bankToggle_ = gtk_toggle_button_new_with_label("Bank");
  gtk_widget_set_tooltip_text(bankToggle_, "Show or hide the bank panel: the voices of a backup folder, disk image or full dump, their banks on a keyboard, Backup and Restore, and instruments planned and built");
  // A click on the button leaves the keyboard focus where it was. OnKey chooses by the focus who
  // gets a key, so taking it here would change that.
  gtk_widget_set_can_focus(bankToggle_, FALSE);
  // The panel follows the toggle, so code that wants it shown sets the toggle active and does not
  // show the widget itself; otherwise the button and the panel would disagree. Setting a toggle
  // that is already active emits nothing and does no harm.
  g_signal_connect(bankToggle_, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer s) {
                     gtk_widget_set_visible(static_cast<SlotsWindow*>(s)->bank_->Widget(), gtk_toggle_button_get_active(b));
                   }), this);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), bankToggle_);
}

// Fills one menu from the command groups and keeps every item in menuItems_, so that UpdateMenu
// can relabel and enable them later. All items run through the one callback into RunCommand.
void SlotsWindow::BuildMenu() {
  GtkWidget* menu = gtk_menu_new();
  const CommandRun run = [this](const Command& c) { RunCommand(c); };
  for (const CommandGroup group : {CommandGroup::kSlot, CommandGroup::kEdit, CommandGroup::kLoop, CommandGroup::kPlay,
                                   CommandGroup::kView, CommandGroup::kBank, CommandGroup::kHelp}) {
    // Each group's title has its first letter as its mnemonic (F10, then E for Edit).
    const std::string title = std::string("_") + GroupTitle(group);
    for (const CommandItem& item : AppendCommands(AppendSubmenu(menu, title.c_str()), group, run))
      menuItems_.push_back(item);
  }
  // A popup menu is not a child of its button, so showing the header does not show these items;
  // they are shown here.
  gtk_widget_show_all(menu);
  // The labels (what Undo undoes, what a command takes) as the menu opens.
  g_signal_connect(menu, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<SlotsWindow*>(self)->UpdateMenu(); }),
                   this);
  menuButton_ = gtk_menu_button_new();
  gtk_menu_button_set_popup(GTK_MENU_BUTTON(menuButton_), menu);
  gtk_button_set_image(GTK_BUTTON(menuButton_), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_widget_set_tooltip_text(menuButton_, "Every command of the slots, the editor and the bank, with its key (F10); "
                                           "Ctrl+? shows the keys");
  gtk_widget_set_can_focus(menuButton_, FALSE);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), menuButton_);
}

// Sorts the commands into three kinds: undo and redo, named after the step they act on; the
// editor's other actions, labelled and enabled by its state; and the window's own commands.
// Everything about a slot refers to the selected one.
void SlotsWindow::UpdateMenu() {
  const SlotEditor& editor = *slots_[selected_]->editor;
  const bool filled = slots_[selected_]->picture.wave != nullptr;
  for (const CommandItem& item : menuItems_) {
    const Command& c = *item.command;
    if (c.action == EditorAction::kUndo || c.action == EditorAction::kRedo) {
      const bool undo = c.action == EditorAction::kUndo;
      const std::string& what = undo ? editor.UndoName() : editor.RedoName();
      // An empty name means there is no step to undo or redo, so the item is greyed.
      SetCommandItem(item, HistoryLabel(undo, what), !busy_ && !what.empty());
    } else if (c.action != EditorAction::kNone) {
      SetCommandItem(item, LabelFor(c, editor.State()), !busy_ && editor.State().Enables(c.action));
    } else {
      // Save as and Send need a wave in the slot; the commands under always work even during a
      // request. With an idle, empty slot, Open is enabled and Send is not; during a transfer
      // neither is, but Quit and the slot numbers are. The range test relies on kSlot1 to kSlot4
      // following one another in the enum.
      const bool needsWave = c.window == WindowCommand::kSaveAs || c.window == WindowCommand::kSend;
      const bool always = c.window == WindowCommand::kQuit || c.window == WindowCommand::kShortcuts ||
                          c.window == WindowCommand::kBankPanel || (c.window >= WindowCommand::kSlot1 && c.window <= WindowCommand::kSlot4);
      SetCommandItem(item, c.label, always || (!busy_ && (!needsWave || filled)));
    }
  }
}

// An editor action goes to the selected slot's editor and ends there; c.window is looked at only
// when there is none. The requests below need no test of busy_, because Ask makes it.
void SlotsWindow::RunCommand(const Command& c) {
  if (c.action != EditorAction::kNone) {
    slots_[selected_]->editor->Do(c.action);
    return;
  }
  using W = WindowCommand;
  switch (c.window) {
    case W::kOpen: Ask(HostRequest::kOpen, selected_); break;
    case W::kSaveAs: Ask(HostRequest::kSaveAs, selected_); break;
    case W::kReceive: Ask(HostRequest::kReceive, selected_); break;
    case W::kSend: Ask(HostRequest::kSend, selected_); break;
    case W::kSlot1:
    case W::kSlot2:
    case W::kSlot3:
    // The distance from kSlot1 is the slot's index: kSlot3 gives 2, the third slot. The four
    // values must stay consecutive.
    case W::kSlot4: Select(static_cast<int>(c.window) - static_cast<int>(W::kSlot1)); break;
    case W::kQuit: Quit(); break;
    case W::kBankPanel:
      // The panel is made visible first, since a hidden widget cannot take the focus.
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bankToggle_), TRUE);
      bank_->Focus();
      break;
    case W::kBankFolder:
    case W::kBankImage:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bankToggle_), TRUE);
      // True asks for a disk image, false for a folder.
      bank_->Choose(c.window == W::kBankImage);
      break;
    case W::kBackup:
    case W::kRestore:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bankToggle_), TRUE);
      bank_->Run(c.window == W::kBackup);
      break;
    case W::kShortcuts: ShowShortcuts(window_); break;
    case W::kNone: break;
  }
}

void SlotsWindow::BuildSlots(GtkWidget* column) {
  // The slots scroll; what follows them stays in the window at any height.
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // With no sideways scrolling the slots' least width counts towards the window's; only their
  // height may be cut short and scrolled.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(column), scroller, TRUE, TRUE, 0);
  GtkWidget* slots = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(scroller), slots);
  for (int i = 0; i < kSlotCount; ++i) {
    slots_[i] = BuildSlot(i);
    gtk_box_pack_start(GTK_BOX(slots), slots_[i]->frame, TRUE, TRUE, 0);
    // Reads slots_[i], so it must follow the assignment above.
    UpdateSlotText(i);
  }
}

// Builds one slot from the outside in. The handlers are given the address of the Slot on the heap,
// which stays the same when the unique_ptr is returned and moved into slots_. The wave area has to
// exist before the editor attaches to it.
std::unique_ptr<SlotsWindow::Slot> SlotsWindow::BuildSlot(int i) {
  auto made = std::make_unique<Slot>();
  Slot& slot = *made;
  slot.owner = this;
  slot.index = i;
  slot.frame = gtk_frame_new(nullptr);
  GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
  gtk_container_set_border_width(GTK_CONTAINER(left), 6);
  gtk_container_add(GTK_CONTAINER(slot.frame), left);
  // The header (title and facts, wrapped) with the slot's buttons beside it, so the waveform
  // below has the slot's whole width but for the seam view.
  GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(top), BuildSlotHandle(slot), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(left), top, FALSE, FALSE, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(left), row, TRUE, TRUE, 0);
  BuildWaveArea(slot);
  gtk_box_pack_start(GTK_BOX(row), slot.area, TRUE, TRUE, 0);
  SlotEditor::Hooks hooks;
  hooks.ask = [this](HostRequest r) { inbox_.PushRequest(std::move(r)); };
  hooks.status = [this](const std::string& line) { Tell(line); };
  // Here i is captured by value, since the hook is called long after this function has returned.
  hooks.select = [this, i] { Select(i); };
  hooks.busy = [this] { return busy_; };
  hooks.player = [this](std::string* why) { return Player(why); };
  // When one slot starts to play, the others are stopped, so two never sound together. The loop
  // goes through all of slots_, so the hook must not be called before BuildSlots has filled it.
  hooks.playing = [this](int playing) {
    for (int other = 0; other < kSlotCount; ++other)
      if (other != playing) slots_[other]->editor->StopPlaying();
  };
  slot.editor = std::make_unique<SlotEditor>(i, std::move(hooks));
  slot.editor->Attach(slot.area);
  gtk_box_pack_start(GTK_BOX(left), slot.editor->ScrollBar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(left), slot.editor->Controls(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), slot.editor->Seam(), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(top), BuildSlotButtons(slot), FALSE, FALSE, 0);
  return made;
}

// Returns the widget that holds the title and the facts and makes it a drag source. It fills
// slot.title and slot.facts, which UpdateSlotText writes to later.
GtkWidget* SlotsWindow::BuildSlotHandle(Slot& slot) {
  // The title over the facts, each wrapped where the slot is narrow, never cut.
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_valign(line, GTK_ALIGN_CENTER);
  slot.title = gtk_label_new(nullptr);
  slot.facts = gtk_label_new(nullptr);
  for (GtkWidget* label : {slot.title, slot.facts}) {
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);  // a long line asks no wider window
  }
  gtk_box_pack_start(GTK_BOX(line), slot.title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), slot.facts, FALSE, FALSE, 0);
  // The header line is the slot's handle: dragged onto a voice of the bank panel, the slot
  // is sent there (the waveform's own drag selects and moves loops).
  GtkWidget* handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(handle), line);
  gtk_widget_set_tooltip_text(handle, "Drag onto a voice of the bank panel to send the slot to that FZ-1 voice");
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, &kSlotDragTarget, 1, GDK_ACTION_COPY);
  // The slot's number is kept on the widget itself and also travels as text in the drag data; both
  // are the index from 0, not the number in the title.
  g_object_set_data(G_OBJECT(handle), kSlotDragIndex, GINT_TO_POINTER(slot.index));
  // The pointer carries the slot's title while it is dragged.
  g_signal_connect(handle, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer s) {
                     auto* self = static_cast<Slot*>(s);
                     self->owner->Select(self->index);
                     GtkWidget* icon = gtk_window_new(GTK_WINDOW_POPUP);
                     GtkWidget* label = gtk_label_new(gtk_label_get_text(GTK_LABEL(self->title)));
                     gtk_container_set_border_width(GTK_CONTAINER(icon), 4);
                     gtk_container_add(GTK_CONTAINER(icon), label);
                     gtk_widget_show_all(icon);
                     // The negative hot spot puts the icon 8 pixels to the right of the pointer
                     // and below it, so it does not cover the voice aimed at.
                     gtk_drag_set_icon_widget(context, icon, -8, -8);
                     // GTK does not destroy an icon widget after the drag. Tied to the drag
                     // context, it goes when the context does.
                     g_object_set_data_full(G_OBJECT(context), "fz1-icon", icon, reinterpret_cast<GDestroyNotify>(gtk_widget_destroy));
                   }), &slot);
  // Sends the index as decimal text in units of 8 bits, without a closing zero in the length: the
  // third slot is "2", one byte long.
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint,
                                                           guint, gpointer s) {
                     const std::string index = std::to_string(static_cast<Slot*>(s)->index);
                     gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                            reinterpret_cast<const guchar*>(index.data()), static_cast<gint>(index.size()));
                   }), &slot);
  return handle;
}

// Makes the drawing area, which selects its slot when pressed and takes a dropped file. The editor
// adds itself to the same widget afterwards, in BuildSlot.
void SlotsWindow::BuildWaveArea(Slot& slot) {
  static const GtkTargetEntry kUris[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  slot.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(slot.area, 360, kWaveMinHeight);
  // A drawing area gets no button presses unless it asks for them.
  gtk_widget_add_events(slot.area, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(slot.area, "draw", G_CALLBACK(OnDraw), &slot);
  g_signal_connect(slot.area, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer s) {
                     auto* self = static_cast<Slot*>(s);
                     self->owner->Select(self->index);
                     // FALSE lets the press go on to the other handlers, so one click can both
                     // select the slot and start something in its waveform.
                     return FALSE;
                   }), &slot);
  // With the default behaviour GTK highlights the target, fetches the data and finishes the drag;
  // the handler below only has to use what arrives.
  gtk_drag_dest_set(slot.area, GTK_DEST_DEFAULT_ALL, kUris, 1, GDK_ACTION_COPY);
  g_signal_connect(slot.area, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                  gpointer s) {
                     auto* self = static_cast<Slot*>(s);
                     gchar** uris = gtk_selection_data_get_uris(data);
                     // A drop without a file, or one during a request, is ignored. g_strfreev
                     // accepts null, so one call serves every case.
                     if (uris == nullptr || uris[0] == nullptr || self->owner->busy_) {
                       g_strfreev(uris);
                       return;
                     }
                     // Only the first file of a drop is opened, since a slot holds one wave. A URI
                     // that names no local file gives null and the drop has no effect.
                     gchar* path = g_filename_from_uri(uris[0], nullptr, nullptr);
                     if (path != nullptr) {
                       // Selected before the question, so the slot it speaks of is the marked one.
                       // This path does not go through Ask, which is why busy_ and MayReplace are
                       // tested here.
                       self->owner->Select(self->index);
                       if (self->owner->MayReplace(self->index, "open " + BaseName(path) + " into it"))
                         self->owner->inbox_.PushRequest({HostRequest::kOpen, self->index, path});
                     }
                     g_free(path);
                     g_strfreev(uris);
                   }), &slot);
}

// Labels, kinds and tips are parallel lists: entry b of each describes button b. A change of order
// must be made in all three, and in UpdateSlotText, which uses positions 1 and 3.
GtkWidget* SlotsWindow::BuildSlotButtons(Slot& slot) {
  static const char* kLabels[] = {"_Open…", "Save _as…", "_Receive from FZ-1", "Sen_d to FZ-1"};
  static const HostRequest::Kind kKinds[] = {HostRequest::kOpen, HostRequest::kSaveAs, HostRequest::kReceive,
                                             HostRequest::kSend};
  // In a row beside the slot's header.
  GtkWidget* buttons = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(buttons), 4);
  gtk_widget_set_valign(buttons, GTK_ALIGN_CENTER);
  static const char* kTips[] = {
      "Open a WAV, AIFF or FZ-1 voice file into this slot (Ctrl+O; or drop a file on the waveform)",
      "Save this slot's wave to a file (Ctrl+S)",
      "Receive a voice of the FZ-1 into this slot: the driver's dialog asks which (Ctrl+R)",
      "Send this slot's wave to a voice of the FZ-1: the driver's dialog asks which (Ctrl+T)"};
  for (int b = 0; b < 4; ++b) {
    slot.buttons[b] = gtk_button_new_with_mnemonic(kLabels[b]);
    gtk_widget_set_tooltip_text(slot.buttons[b], kTips[b]);
    // One handler serves the four buttons and reads the request from the button. The kind is
    // stored as a number inside the pointer, so there is nothing to free.
    g_object_set_data(G_OBJECT(slot.buttons[b]), "fz1-kind", GINT_TO_POINTER(kKinds[b]));
    g_signal_connect(slot.buttons[b], "clicked", G_CALLBACK(+[](GtkButton* button, gpointer s) {
                       auto* self = static_cast<Slot*>(s);
                       auto kind = static_cast<HostRequest::Kind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "fz1-kind")));
                       self->owner->Select(self->index);
                       self->owner->Ask(kind, self->index);
                     }), &slot);
    gtk_grid_attach(GTK_GRID(buttons), slot.buttons[b], b, 0, 1, 1);
  }
  return buttons;
}

void SlotsWindow::BuildTransferPanel(GtkWidget* column) {
  // The stop goes through PushStopNow, as Quit's does when it gives up a wait, and not as a
  // HostRequest in PushRequest.
  transfer_ = std::make_unique<TransferPanel>([this] { inbox_.PushStopNow(); });
  gtk_box_pack_start(GTK_BOX(column), transfer_->Widget(), FALSE, FALSE, 0);
}

void SlotsWindow::BuildStatusArea(GtkWidget* column) {
  // The status area: a line, and after a failure the driver's two texts; each one line
  // (the whole text in its tooltip and, for a failure, in a message dialog).
  status_ = gtk_label_new("Ready.");
  summary_ = gtk_label_new(nullptr);
  detail_ = gtk_label_new(nullptr);
  for (GtkWidget* l : {status_, summary_, detail_}) {
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_selectable(GTK_LABEL(l), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 40);
    // Must follow set_selectable, which makes a label focusable. The text can still be selected
    // with the mouse, but the focus stays where the keys are needed.
    gtk_widget_set_can_focus(l, FALSE);
  }
  gtk_box_pack_start(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), status_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), summary_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), detail_, FALSE, FALSE, 0);
}

// Destroying the window also destroys an open failure dialog, whose destroy handler reads offer_
// and failureDialog_; both are therefore cleared before that, and the handler then returns at
// once.
SlotsWindow::~SlotsWindow() {
  // Sound is stopped while the editors still exist.
  for (auto& slot : slots_) slot->editor->StopPlaying();
  // A failure's dialog that goes with the window asks nothing after it.
  offer_.reset();
  failureDialog_ = nullptr;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void SlotsWindow::SetSubtitle(const std::string& text) {
  gtk_header_bar_set_subtitle(GTK_HEADER_BAR(header_), text.c_str());
}

// Replaces what a slot holds; a number out of range is ignored. The picture is stored first,
// because the editor, the text and the redraw all work from the stored one. The selection does not
// change.
void SlotsWindow::ShowSlot(int slot, SlotPicture picture) {
  if (slot < 0 || slot >= kSlotCount) return;
  slots_[slot]->picture = std::move(picture);
  slots_[slot]->editor->Show(slots_[slot]->picture);
  UpdateSlotText(slot);
  gtk_widget_queue_draw(slots_[slot]->area);
}

// Rewrites the title, the facts and two of the buttons from the picture, selected_ and busy_; it
// must be called again after a change to any of them.
void SlotsWindow::UpdateSlotText(int i) {
  Slot& s = *slots_[i];
  const hostapp::Wave* w = s.picture.wave.get();
  std::string name = w != nullptr && w->name && !w->name->empty() ? *w->name : "";
  // The title is set as markup, where a name with "&" or "<" would make the whole text invalid, so
  // the name and the partial text are escaped.
  gchar* escapedName = Escaped(name);
  std::string title = std::string(i == selected_ ? "▸ " : "") + "<b>Slot " + std::to_string(i + 1) + "</b>";
  if (!name.empty()) title += "  " + std::string(escapedName);
  g_free(escapedName);
  // Work that would be lost: a part of a voice, or what differs from its file.
  if (w != nullptr && !s.picture.partial.empty()) {
    gchar* partial = Escaped(s.picture.partial);
    title += std::string("  <span foreground=\"#c64600\"><b>") + partial + "</b></span>";
    g_free(partial);
  }
  if (w != nullptr && s.picture.unsaved) title += "  <span foreground=\"#c64600\"><b>● not saved</b></span>";
  gtk_label_set_markup(GTK_LABEL(s.title), title.c_str());
  const std::string facts = SlotFacts(s.picture);
  gtk_label_set_text(GTK_LABEL(s.facts), facts.c_str());
  gtk_widget_set_tooltip_text(s.facts, facts.c_str());
  // Save needs a wave; Send also needs at least one frame in it.
  gtk_widget_set_sensitive(s.buttons[1], !busy_ && w != nullptr);
  gtk_widget_set_sensitive(s.buttons[3], !busy_ && w != nullptr && w->Frames() > 0);
}

// Shows whichever line statusLine_ puts in front, the last status or a hint, and repeats it in the
// tooltip, because the label cuts long text short.
void SlotsWindow::ShowStatusLine() {
  gtk_label_set_text(GTK_LABEL(status_), statusLine_.Shown().c_str());
  gtk_widget_set_tooltip_text(status_, statusLine_.Shown().c_str());
}

// With neither summary nor detail the two failure lines are hidden, so the next ordinary status
// also clears the last failure. If only one of them has text, both lines show.
void SlotsWindow::SetStatus(const std::string& line, const std::string& summary, const std::string& detail) {
  statusLine_.Say(line);
  ShowStatusLine();
  if (summary.empty() && detail.empty()) {
    gtk_widget_hide(summary_);
    gtk_widget_hide(detail_);
    return;
  }
  // The summary sits inside markup and is escaped; the detail and the tooltips are plain text.
  gchar* s = Escaped(summary);
  std::string markup = std::string("<span foreground=\"#c01c28\"><b>") + s + "</b></span>";
  g_free(s);
  gtk_label_set_markup(GTK_LABEL(summary_), markup.c_str());
  gtk_label_set_text(GTK_LABEL(detail_), detail.c_str());
  gtk_widget_set_tooltip_text(summary_, summary.c_str());
  gtk_widget_set_tooltip_text(detail_, detail.c_str());
  gtk_widget_show(summary_);
  gtk_widget_show(detail_);
}

// Puts the texts in the status area and in a dialog, and returns without waiting for an answer.
// The "%s" formats keep a percent sign in the texts from being read as a format.
void SlotsWindow::ShowFailure(const std::string& title, const std::string& line, const std::string& summary,
                              const std::string& detail) {
  SetStatus(line, summary, detail);
  GtkWidget* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", summary.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  // The texts can be selected and copied.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = labels; l != nullptr; l = l->next) {
    if (GTK_IS_LABEL(l->data)) gtk_label_set_selectable(GTK_LABEL(l->data), TRUE);
  }
  // Frees the list only; the labels belong to the dialog.
  g_list_free(labels);
  // Copy puts both texts on the clipboard (for a message to someone who can help) and
  // leaves the dialog open.
  constexpr int kCopy = 1;
  // GTK's own responses, such as closing, are negative, so the positive kCopy cannot be mistaken
  // for one of them.
  gtk_dialog_add_button(GTK_DIALOG(dialog), "C_opy the texts", kCopy);
  // The dialog owns this copy of the texts and frees it with itself, so Copy works long after the
  // arguments are gone.
  g_object_set_data_full(G_OBJECT(dialog), "fz1-texts", g_strdup((summary + "\n" + detail).c_str()), g_free);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer) {
                     // Close, Escape and the window's close button all end here.
                     if (response != kCopy) {
                       gtk_widget_destroy(GTK_WIDGET(d));
                       return;
                     }
                     const auto* texts = static_cast<const gchar*>(g_object_get_data(G_OBJECT(d), "fz1-texts"));
                     gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), texts, -1);
                   }), nullptr);
  gtk_widget_show(dialog);
  // The focus goes to Close and not to one of the labels made selectable above, so the keyboard
  // can dismiss the dialog at once.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE));
  // An offer of what came of a failed receive waits for this dialog to close.
  failureDialog_ = dialog;
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer self) {
                     auto* window = static_cast<SlotsWindow*>(self);
                     // If a second failure was shown meanwhile, failureDialog_ is the newer
                     // dialog, and closing the older one must not release the offer.
                     if (window->failureDialog_ != d) return;
                     window->failureDialog_ = nullptr;
                     if (window->offer_) {
                       // AskFragment runs a dialog of its own, so it waits until this one is fully
                       // destroyed.
                       g_idle_add(+[](gpointer w) -> gboolean {
                         static_cast<SlotsWindow*>(w)->AskFragment();
                         return G_SOURCE_REMOVE;
                       }, window);
                     }
                   }), this);
}

// Holds one offer at a time. It is asked at once when no failure is being read, otherwise when
// that dialog closes.
void SlotsWindow::OfferFragment(int intoSlot, const std::string& question, const std::string& detail) {
  offer_ = Offer{intoSlot, question, detail};
  if (failureDialog_ == nullptr) AskFragment();
}

void SlotsWindow::AskFragment() {
  // The call from the idle function may come after the offer has been answered or cleared.
  if (!offer_) return;
  // Copied and cleared before the question: the main loop runs while the dialog is open, and a
  // second call during that time must find nothing to ask.
  const Offer offer = *offer_;
  offer_.reset();
  enum { kDrop = 1, kKeep = 2 };
  const std::string keep = "_Keep it in slot " + std::to_string(offer.slot + 1);
  const int answer = Question(offer.question, offer.detail, {{"_Let it go", kDrop}, {keep.c_str(), kKeep}}, kKeep);
  // A request goes out whatever the answer; everything but kKeep, closing the dialog included,
  // counts as letting it go.
  inbox_.PushRequest({answer == kKeep ? HostRequest::kKeepFragment : HostRequest::kDropFragment, offer.slot, {}});
}

// Every button is first set by busy alone; UpdateSlotText then corrects Save and Send by what the
// slot holds. In the other order, Send would be enabled on an empty slot.
void SlotsWindow::SetBusy(bool busy) {
  busy_ = busy;
  for (int i = 0; i < kSlotCount; ++i) {
    for (GtkWidget* b : slots_[i]->buttons) gtk_widget_set_sensitive(b, !busy);
    UpdateSlotText(i);
  }
  // Carries out a Quit that was put off while waiting for the bank. The flag is cleared first: if
  // the user then chooses to stay, the end of a later request does not ask again.
  if (!busy && quitWhenFree_) {
    quitWhenFree_ = false;
    Quit();
  }
}

// The number must be from 0 to kSlotCount - 1; it is not checked. selected_ is set before the
// texts are rewritten, since they take the "▸" from it, and all slots are rewritten so the former
// one loses its mark.
void SlotsWindow::Select(int slot) {
  selected_ = slot;
  for (int i = 0; i < kSlotCount; ++i) UpdateSlotText(i);
  for (int i = 0; i < kSlotCount; ++i) {
    GtkStyleContext* style = gtk_widget_get_style_context(slots_[i]->frame);
    if (i == slot) gtk_style_context_add_class(style, "view");
    else gtk_style_context_remove_class(style, "view");
    gtk_frame_set_shadow_type(GTK_FRAME(slots_[i]->frame), i == slot ? GTK_SHADOW_ETCHED_OUT : GTK_SHADOW_IN);
  }
}

// Shows a modal question and returns the response of the button pressed. The main loop keeps
// running meanwhile, so idle functions and other handlers can run before it returns. Closing the
// dialog gives a negative GTK response, which matches none of the positive numbers the callers
// use.
int SlotsWindow::Question(const std::string& text, const std::string& detail,
                         std::initializer_list<std::pair<const char*, int>> buttons, int defaultResponse) {
  GtkWidget* dialog = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "FZ1: a question");
  if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  for (const auto& [label, response] : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), label, response);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

// Returns true without asking when nothing would be lost: the slot is empty, or its wave is
// complete and saved. Otherwise only Replace gives true; closing the dialog counts as keeping.
bool SlotsWindow::MayReplace(int slot, const std::string& doing) {
  const SlotPicture& p = slots_[slot]->picture;
  if (!p.wave || (!p.unsaved && p.partial.empty())) return true;
  // A partial voice is named first, then where an unsaved wave came from, then the general words.
  // For slot 0 with partial "P" and origin "O" the question reads "Slot 1 holds the P of O."
  const std::string what = !p.partial.empty() ? "the " + p.partial + (p.origin.empty() ? "" : " of " + p.origin)
                           : !p.origin.empty() ? p.origin + ", not saved"
                                               : "changes not saved";
  enum { kKeep = 1, kReplace = 2 };
  return Question("Slot " + std::to_string(slot + 1) + " holds " + what + ".",
                  "To " + doing + " replaces it. Save it first with Save as… to keep it.",
                  {{"_Keep it", kKeep}, {"_Replace it", kReplace}}, kKeep) == kReplace;
}

// Returns 1 to resample, 0 to send the wave as it is and -1 to give up. An empty slot, or a rate
// the FZ-1 has, gives 0 with no question.
int SlotsWindow::AskResample(int slot) {
  const hostapp::Wave* w = slots_[slot]->picture.wave.get();
  if (w == nullptr || hostapp::IsFz1Rate(w->samplesPerSec)) return 0;
  const std::string rate = Thousands(hostapp::NearestFz1Rate(w->samplesPerSec));
  const std::string playback = hostapp::Fz1PlaybackNote(w->samplesPerSec);
  enum { kCancel = 1, kAsItIs = 2, kResample = 3 };
  // The button's label is a temporary string whose c_str() stays valid until this whole statement
  // ends, so through the entire call.
  const int answer =
      Question("Slot " + std::to_string(slot + 1) + " is at " + Thousands(w->samplesPerSec) + " Hz, a rate the FZ-1 does not have.",
               "Sent as it is, " + playback + ". Resampled, the slot holds the wave at " + rate +
                   " Hz (not saved) and the FZ-1 plays it at its pitch.",
               {{"_Cancel", kCancel}, {"Send as it _is", kAsItIs}, {("_Resample to " + rate + " Hz").c_str(), kResample}},
               kResample);
  return answer == kResample ? 1 : answer == kAsItIs ? 0 : -1;
}

// The gate for the requests of the menu, the buttons, the keys and a slot dropped on a voice.
// Opening and saving continue in ChooseFile; receiving may ask about lost work and sending about
// the rate, and a refusal pushes nothing.
void SlotsWindow::Ask(HostRequest::Kind kind, int slot, int voice) {
  if (busy_) return;
  if (kind == HostRequest::kOpen || kind == HostRequest::kSaveAs) {
    ChooseFile(slot, kind == HostRequest::kSaveAs);
    return;
  }
  if (kind == HostRequest::kReceive && !MayReplace(slot, "receive a voice into it")) return;
  HostRequest r{kind, slot, {}};
  if (kind == HostRequest::kSend) {
    const int resample = AskResample(slot);
    if (resample < 0) return;
    // Only a Send carries a resample choice and a voice; a Receive leaves both at their defaults.
    r.resample = resample == 1;
    r.voice = voice;
  }
  inbox_.PushRequest(r);
}

// Asks for a path and pushes the request with it; an empty path, as from a cancelled chooser,
// pushes nothing.
void SlotsWindow::ChooseFile(int slot, bool save) {
  const SlotPicture& p = slots_[slot]->picture;
  // Also protects p.wave->name below, which is read only when saving.
  if (save && !p.wave) return;
  // Asked before the chooser opens, so nobody picks a file only to be stopped afterwards.
  if (!save && !MayReplace(slot, "open a file into it")) return;
  const std::string path = save ? ChooseFileToSave(window_, slot + 1, p.file, p.wave->name.value_or(""))
                                : ChooseFileToOpen(window_, slot + 1);
  if (!path.empty()) inbox_.PushRequest({save ? HostRequest::kSaveAs : HostRequest::kOpen, slot, path});
}

// Draws from the slot as it is at that moment, which is why ShowSlot only has to queue a redraw.
gboolean SlotsWindow::OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* slot = static_cast<Slot*>(data);
  DrawWaveform(cr, slot->picture.wave.get(), slot->picture.marks, gtk_widget_get_allocated_width(area),
               gtk_widget_get_allocated_height(area), kEmptyText, slot->editor->Marks());
  return TRUE;
}

// Sees each key before the focused widget does: TRUE keeps it from going further, FALSE lets GTK
// pass it on. The order is the bank, help and menu keys first, then the selected slot's editor,
// then the Ctrl keys the editor did not take.
gboolean SlotsWindow::OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* self = static_cast<SlotsWindow*>(data);
  // Typing into the name or the note goes there; every other key may be the editor's.
  GtkWidget* focus = gtk_window_get_focus(self->window_);
  // Lower case, so that Shift or Caps Lock makes no difference.
  if ((e->state & GDK_CONTROL_MASK) != 0 && gdk_keyval_to_lower(e->keyval) == GDK_KEY_b) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->bankToggle_), TRUE);
    self->bank_->Focus();
    return TRUE;
  }
  if ((e->state & GDK_CONTROL_MASK) != 0 && e->keyval == GDK_KEY_question) {
    ShowShortcuts(self->window_);
    return TRUE;
  }
  // The default mask leaves out Caps Lock and Num Lock, so F10 works with either on, while
  // Shift+F10 and the like are passed on.
  if (e->keyval == GDK_KEY_F10 && (e->state & gtk_accelerator_get_default_mod_mask()) == 0) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->menuButton_), TRUE);
    return TRUE;
  }
  // The bank panel's list and its keyboard take their own keys.
  const bool inBank = focus != nullptr && (gtk_widget_is_ancestor(focus, self->bank_->Widget()) ||
                                           gtk_widget_is_ancestor(focus, self->bank_->KeyboardWidget()));
  // With the focus in an entry or in the bank the editor is left out, but the Ctrl keys below
  // still work there.
  if ((focus == nullptr || !GTK_IS_ENTRY(focus)) && !inBank) {
    if (self->slots_[self->selected_]->editor->Key(e)) return TRUE;
  }
  if ((e->state & GDK_CONTROL_MASK) == 0) return FALSE;
  switch (gdk_keyval_to_lower(e->keyval)) {
    case GDK_KEY_1:
    case GDK_KEY_2:
    case GDK_KEY_3:
    // Ctrl+3 gives 3 - 1 = 2, the index of the third slot; the digits' key values are consecutive.
    case GDK_KEY_4: self->Select(static_cast<int>(gdk_keyval_to_lower(e->keyval) - GDK_KEY_1)); return TRUE;
    case GDK_KEY_o: self->Ask(HostRequest::kOpen, self->selected_); return TRUE;
    case GDK_KEY_s: self->Ask(HostRequest::kSaveAs, self->selected_); return TRUE;
    case GDK_KEY_r: self->Ask(HostRequest::kReceive, self->selected_); return TRUE;
    case GDK_KEY_t: self->Ask(HostRequest::kSend, self->selected_); return TRUE;
    case GDK_KEY_q: self->Quit(); return TRUE;
    default: return FALSE;
  }
}

void SlotsWindow::ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                          const std::vector<BankVoice>& voices) {
  // Filled before the toggle shows it, so the panel does not appear with the former bank.
  bank_->ShowBank(folder, shownAs, readOnly, voices);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bankToggle_), TRUE);
}

void SlotsWindow::ShowInstrument(const jobs::ShownInstrument& instrument) { bank_->ShowInstrument(instrument); }

void SlotsWindow::ShowBankRun(double part, const std::string& line, bool running) { bank_->ShowRun(part, line, running); }

int SlotsWindow::BankStopPresses() const { return bank_->StopPresses(); }

// Never closes the window itself. It either gives up a wait and comes back through SetBusy,
// refuses while another request runs, stops at the user's answer, or pushes kQuit.
void SlotsWindow::Quit() {
  if (busy_ && waitingForBank_) {
    // Nothing has moved yet: the wait is given up, and the window closes once it has.
    inbox_.PushStopNow();
    // SetBusy(false) finds this flag and calls Quit again, which then goes on to the question
    // about unsaved work.
    quitWhenFree_ = true;
    SetStatus("Giving up the wait for the FZ-1's bank, then closing.");
    return;
  }
  if (busy_) {
    // Nothing is remembered in this case: the user has to quit again once the request has ended.
    SetStatus("A request is under way: it ends by itself, or press Cancel in the driver's window first.");
    return;
  }
  // Work that would be lost: the question names every slot that holds some.
  std::string slots;
  int count = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    const SlotPicture& p = slots_[i]->picture;
    // The same test as in MayReplace: an empty slot, or a complete and saved wave, loses nothing.
    if (!p.wave || (!p.unsaved && p.partial.empty())) continue;
    // Collects the numbers as the user sees them: indexes 0 and 2 give "1, 3", and the question
    // begins "Slots 1, 3 hold".
    slots += std::string(slots.empty() ? "" : ", ") + std::to_string(i + 1);
    ++count;
  }
  if (count > 0) {
    enum { kStay = 1, kQuit = 2 };
    const std::string which = (count == 1 ? "Slot " : "Slots ") + slots;
    // Closing the question counts as staying, since only kQuit goes on.
    if (Question(which + (count == 1 ? " holds" : " hold") + " work not saved. Quit all the same?",
                 "Quitting loses it. Save it first with Save as… to keep it.",
                 {{"_Stay", kStay}, {"_Quit without saving", kQuit}}, kStay) != kQuit)
      return;
  }
  inbox_.PushRequest({HostRequest::kQuit, 0, {}});  // the host's thread closes the window when it ends
}

// Being an ordinary status, the line also hides the texts of an earlier failure.
void SlotsWindow::Tell(const std::string& line) {
  std::cout << line << std::endl;
  SetStatus(line);
}

// Opens the sound output when it is first needed and keeps it for all slots; the window owns the
// player and callers only borrow it. A failure puts its reason in why, which must not be null, and
// returns null. Nothing is kept then, so the next call tries again.
audio::SoundPlayer* SlotsWindow::Player(std::string* why) {
  if (player_) return player_.get();
  try {
    player_ = audio::SoundPlayer::Open(sound_);
  } catch (const audio::SoundUnavailable& e) {
    *why = e.what();
    return nullptr;
  }
  return player_.get();
}

gboolean SlotsWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<SlotsWindow*>(data)->Quit();
  // TRUE stops GTK from destroying the window, which must stay until Quit's questions are answered
  // and the host has ended.
  return TRUE;
}

}  // namespace desktop
