#include "desktop/slot_editor.h"

#include <vector>

#include "desktop/seam_view.h"
#include "editing/wave_edits.h"

namespace desktop {

namespace {

GtkWidget* Check(const char* label, const char* tip) {
  GtkWidget* b = gtk_check_button_new_with_label(label);
  gtk_widget_set_tooltip_text(b, tip);
  gtk_widget_set_can_focus(b, FALSE);
  return b;
}

// The editor's name of a key the toolkit read (letters without their case).
EditorKey KeyOf(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_space: return EditorKey::kSpace;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: return EditorKey::kPlus;
    case GDK_KEY_equal: return EditorKey::kEquals;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: return EditorKey::kMinus;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: return EditorKey::kZero;
    case GDK_KEY_Left: return EditorKey::kLeft;
    case GDK_KEY_Right: return EditorKey::kRight;
    case GDK_KEY_Home: return EditorKey::kHome;
    case GDK_KEY_End: return EditorKey::kEnd;
    case GDK_KEY_Escape: return EditorKey::kEscape;
    case GDK_KEY_Delete: return EditorKey::kDelete;
    case GDK_KEY_a: return EditorKey::kA;
    case GDK_KEY_i: return EditorKey::kI;
    case GDK_KEY_l: return EditorKey::kL;
    case GDK_KEY_m: return EditorKey::kM;
    case GDK_KEY_n: return EditorKey::kN;
    case GDK_KEY_o: return EditorKey::kO;
    case GDK_KEY_r: return EditorKey::kR;
    case GDK_KEY_s: return EditorKey::kS;
    case GDK_KEY_t: return EditorKey::kT;
    case GDK_KEY_y: return EditorKey::kY;
    case GDK_KEY_z: return EditorKey::kZ;
    case GDK_KEY_bracketleft: return EditorKey::kBracketLeft;
    case GDK_KEY_bracketright: return EditorKey::kBracketRight;
    default: return EditorKey::kOther;
  }
}

}  // namespace

SlotEditor::SlotEditor(int slot, Hooks hooks) : slot_(slot), hooks_(std::move(hooks)) {
  adjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  scroll_ = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, adjustment_);
  g_signal_connect(adjustment_, "value-changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     if (self->showing_) return;
                     self->state_.ScrollTo(static_cast<std::size_t>(gtk_adjustment_get_value(a)));
                     self->Redraw();
                   }), this);

  controls_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  play_ = gtk_button_new_with_label("▶ Play");
  gtk_widget_set_tooltip_text(play_, "Play the slot, or its selection (Space); again to stop");
  gtk_widget_set_can_focus(play_, FALSE);
  g_signal_connect(play_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     self->hooks_.select();
                     self->TogglePlay();
                   }), this);
  loopPlay_ = Check("Loop", "Play the start up to the sustain loop's end once, then the loop over and over");
  asFz1_ = Check("As FZ-1", "Play as the FZ-1 will after a send: one channel, at the FZ-1 rate of the wave's rate");
  resampled_ = Check("Resampled", "With As FZ-1: converted to that rate first, as a send with resampling");
  name_ = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(name_), static_cast<gint>(editing::kNameLength));
  gtk_entry_set_width_chars(GTK_ENTRY(name_), 13);
  gtk_entry_set_placeholder_text(GTK_ENTRY(name_), "name");
  gtk_widget_set_tooltip_text(name_, "The wave's name, at most 12 characters, as the FZ-1 shows it (Enter sets it)");
  auto setName = +[](GtkWidget*, gpointer s) {
    auto* self = static_cast<SlotEditor*>(s);
    if (self->showing_ || self->Wave() == nullptr) return;
    const std::string name = gtk_entry_get_text(GTK_ENTRY(self->name_));
    if (name == self->Wave()->name.value_or("")) return;
    self->Edit("Name", [name](hostapp::Wave& w) { editing::SetName(w, name); });
  };
  g_signal_connect(name_, "activate", G_CALLBACK(setName), this);
  g_signal_connect(name_, "focus-out-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer s) -> gboolean {
                     reinterpret_cast<void (*)(GtkWidget*, gpointer)>(g_object_get_data(G_OBJECT(w), "fz1-set"))(w, s);
                     return FALSE;
                   }), this);
  g_object_set_data(G_OBJECT(name_), "fz1-set", reinterpret_cast<gpointer>(setName));
  note_ = gtk_spin_button_new_with_range(0, 127, 1);
  gtk_widget_set_tooltip_text(note_, "The unity note (MIDI note number, 60 is middle C)");
  g_signal_connect(note_, "value-changed", G_CALLBACK(+[](GtkSpinButton* b, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     if (self->showing_ || self->Wave() == nullptr) return;
                     const int note = gtk_spin_button_get_value_as_int(b);
                     self->Edit("Unity note", [note](hostapp::Wave& w) { editing::SetUnityNote(w, note); });
                   }), this);
  gtk_box_pack_start(GTK_BOX(controls_), play_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), loopPlay_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), asFz1_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), resampled_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(controls_), note_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(controls_), gtk_label_new("Note"), FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(controls_), name_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(controls_), gtk_label_new("Name"), FALSE, FALSE, 0);

  seam_ = gtk_drawing_area_new();
  gtk_widget_set_size_request(seam_, 150, -1);
  gtk_widget_set_tooltip_text(seam_, "The seam of the loop: its end joined to its start, as the FZ-1 plays it");
  g_signal_connect(seam_, "draw", G_CALLBACK(OnDrawSeam), this);
}

void SlotEditor::Attach(GtkWidget* area) {
  area_ = area;
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_SCROLL_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnRelease), this);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), this);
}

int SlotEditor::Width() const { return area_ ? std::max(1, gtk_widget_get_allocated_width(area_)) : 1; }

void SlotEditor::Redraw() {
  if (area_) gtk_widget_queue_draw(area_);
  gtk_widget_queue_draw(seam_);
}

void SlotEditor::Say(const std::string& line) { hooks_.status("Slot " + std::to_string(slot_ + 1) + ": " + line); }

void SlotEditor::SyncScrollBar() {
  showing_ = true;
  const WaveView v = state_.Shown();
  gtk_adjustment_configure(adjustment_, static_cast<double>(v.first), 0, static_cast<double>(std::max<std::size_t>(Frames(), 1)),
                           std::max(1.0, v.count / 16.0), std::max(1.0, static_cast<double>(v.count)),
                           std::max(1.0, static_cast<double>(v.count)));
  showing_ = false;
}

void SlotEditor::Show(const jobs::SlotPicture& picture) {
  if (picture.wave.get() != state_.Wave()) StopPlaying();
  state_.Show(picture.wave, picture.marks);
  const hostapp::Wave* wave = Wave();
  const std::size_t frames = Frames();
  showing_ = true;
  gtk_entry_set_text(GTK_ENTRY(name_), wave && wave->name ? wave->name->c_str() : "");
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(note_), wave ? static_cast<double>(wave->sampler.value_or(hostapp::Sampler{}).unityNote) : 60);
  // An empty slot shows no controls of a wave, so that the window keeps its room for the others.
  for (GtkWidget* w : {controls_, scroll_, seam_}) gtk_widget_set_visible(w, frames > 0);
  showing_ = false;
  SyncScrollBar();
  Redraw();
}

void SlotEditor::Edit(const std::string& what, std::function<void(hostapp::Wave&)> edit) {
  if (Wave() == nullptr) return;
  if (hooks_.busy()) {
    Say("wait: a request is under way.");
    return;
  }
  StopPlaying();
  HostRequest r(HostRequest::kEdit, slot_);
  r.what = what;
  r.edit = std::move(edit);
  hooks_.ask(std::move(r));
}

bool SlotEditor::Carry(EditorEffect e) {
  if (!e.say.empty()) Say(e.say);
  if (e.edit) Edit(e.edit->what, std::move(e.edit->edit));
  if (e.history != EditorEffect::History::kNone && !hooks_.busy())
    hooks_.ask(HostRequest(e.history == EditorEffect::History::kRedo ? HostRequest::kRedo : HostRequest::kUndo, slot_));
  if (e.togglePlay) TogglePlay();
  if (e.viewChanged) SyncScrollBar();
  if (e.redraw || e.viewChanged || e.edit) Redraw();
  return e.handled;
}

bool SlotEditor::Key(const GdkEventKey* e) {
  const KeyPress key{KeyOf(e->keyval), (e->state & GDK_CONTROL_MASK) != 0, (e->state & GDK_SHIFT_MASK) != 0};
  return Carry(state_.Apply(ActionOf(key), key.shift, Width()));
}

void SlotEditor::TogglePlay() {
  if (playingHere_) {
    StopPlaying();
    Say("stopped.");
    return;
  }
  const hostapp::Wave* w = Wave();
  if (w == nullptr || w->Frames() == 0) return;
  std::string why;
  audio::SoundPlayer* player = hooks_.player(&why);
  if (player == nullptr) {
    Say("cannot play: " + why);
    return;
  }
  audio::PlayChoice choice;
  choice.selection = state_.Selection();
  choice.loop = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(loopPlay_));
  choice.asFz1 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(asFz1_));
  choice.resample = choice.asFz1 && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(resampled_));
  hostapp::Wave marked = *w;
  marked.marks = state_.LoopMarks();
  try {
    audio::Playback p = audio::MakePlayback(marked, choice);
    const std::string what = std::to_string(p.Frames()) + " frames at " + std::to_string(p.rate) + " Hz" +
                             (choice.loop ? ", the loop over and over" : "") + (choice.asFz1 ? ", as the FZ-1" : "");
    hooks_.playing(slot_);
    player->Play(std::move(p));
    Say("playing " + what + " through " + player->SystemName() + " (Space stops).");
  } catch (const std::exception& e) {
    Say(std::string("cannot play: ") + e.what());
    return;
  }
  playingHere_ = true;
  gtk_button_set_label(GTK_BUTTON(play_), "■ Stop");
  poll_ = g_timeout_add(30, +[](gpointer s) -> gboolean {
    static_cast<SlotEditor*>(s)->PollPlay();
    return static_cast<SlotEditor*>(s)->playingHere_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }, this);
}

void SlotEditor::PollPlay() {
  std::string why;
  audio::SoundPlayer* player = hooks_.player(&why);
  if (player == nullptr || !player->Playing()) {
    playingHere_ = false;
    poll_ = 0;
    playFrame_.reset();
    gtk_button_set_label(GTK_BUTTON(play_), "▶ Play");
    Redraw();
    return;
  }
  playFrame_ = player->WaveFrame();
  Redraw();
}

void SlotEditor::StopPlaying() {
  if (!playingHere_) return;
  std::string why;
  if (audio::SoundPlayer* player = hooks_.player(&why)) player->Stop();
  if (poll_ != 0) g_source_remove(poll_);
  poll_ = 0;
  playingHere_ = false;
  playFrame_.reset();
  gtk_button_set_label(GTK_BUTTON(play_), "▶ Play");
  Redraw();
}

gboolean SlotEditor::OnPress(GtkWidget* area, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  self->hooks_.select();
  gtk_widget_grab_focus(area);
  if (self->Frames() == 0 || e->type != GDK_BUTTON_PRESS) return FALSE;
  if (e->button == 3) {
    self->PopUpMenu(e);
    return TRUE;
  }
  if (e->button != 1) return FALSE;
  return self->Carry(self->state_.Press(e->x, self->Width(), (e->state & GDK_SHIFT_MASK) != 0));
}

gboolean SlotEditor::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  return self->Carry(self->state_.Motion(e->x, self->Width()));
}

gboolean SlotEditor::OnRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  if (e->button != 1) return FALSE;
  return self->Carry(self->state_.Release((e->state & GDK_MOD1_MASK) != 0));
}

gboolean SlotEditor::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  double notches = 0;
  if (e->direction == GDK_SCROLL_UP || e->direction == GDK_SCROLL_LEFT) notches = -1;
  else if (e->direction == GDK_SCROLL_DOWN || e->direction == GDK_SCROLL_RIGHT) notches = 1;
  else if (e->direction == GDK_SCROLL_SMOOTH) notches = e->delta_y != 0 ? e->delta_y : e->delta_x;
  return self->Carry(self->state_.Scroll(notches, (e->state & GDK_CONTROL_MASK) != 0, e->x, self->Width()));
}

gboolean SlotEditor::OnDrawSeam(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  const std::optional<hostapp::Loop> loop = self->state_.SeamLoop();
  DrawSeam(cr, self->Wave(), loop ? &*loop : nullptr, gtk_widget_get_allocated_width(area),
           gtk_widget_get_allocated_height(area));
  return TRUE;
}

void SlotEditor::PopUpMenu(GdkEventButton* e) {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return;
  // The loop under the pointer becomes the current one.
  state_.PointAt(e->x, Width());
  GtkWidget* menu = gtk_menu_new();
  // Each item does what its key does.
  struct Item {
    std::string label;
    EditorAction action = EditorAction::kNone;  // kNone: a separator
    bool enabled = true;
  };
  const bool selected = state_.Selection().has_value();
  const std::uint16_t k = state_.CurrentLoop();
  const hostapp::LoopMarks& marks = state_.LoopMarks();
  const std::string on = selected ? " (selection)" : " (whole wave)";
  using A = EditorAction;
  std::vector<Item> items = {
      {"Trim to selection\tT", A::kTrim, selected},
      {"Delete selection\tDelete", A::kDeleteSelection, selected},
      {"Silence" + on + "\tM", A::kSilence},
      {"Normalise" + on + "\tN", A::kNormalise},
      {"Gain +1 dB" + on + "\t]", A::kGainUp},
      {"Gain -1 dB" + on + "\t[", A::kGainDown},
      {"Fade in" + on + "\tI", A::kFadeIn},
      {"Fade out" + on + "\tO", A::kFadeOut},
      {"Mix to mono\tShift+M", A::kMixToMono, w->channels == 2},
      {""},
      {"Resample to 36000 Hz", A::kResampleTo36000, w->samplesPerSec != 36000},
      {"Resample to 18000 Hz", A::kResampleTo18000, w->samplesPerSec != 18000},
      {"Resample to 9000 Hz", A::kResampleTo9000, w->samplesPerSec != 9000},
      {""},
      {"Make loop from selection\tL", A::kMakeLoop, selected},
  };
  if (k != 0) {
    const std::string n = std::to_string(k);
    items.push_back({"Loop " + n + ": sustain mark\tS", A::kSustainMark, marks.sustain != k});
    items.push_back({"Loop " + n + ": release mark\tR", A::kReleaseMark, marks.release != k});
    items.push_back({"Clear the sustain mark\tShift+S", A::kClearSustain, marks.sustain != 0});
    items.push_back({"Clear the release mark\tShift+R", A::kClearRelease, marks.release != 0});
    items.push_back({"Delete loop " + n + "\tShift+Delete", A::kDeleteLoop});
  }
  items.push_back({""});
  items.push_back({"Zoom to selection\tZ", A::kZoomToSelection, selected});
  items.push_back({"Whole wave\t0", A::kWholeWave});
  struct Chosen {
    SlotEditor* editor;
    EditorAction action;
  };
  for (Item& item : items) {
    // "Label\tKey": the key shown after the label.
    const std::size_t tab = item.label.find('\t');
    const std::string text = tab == std::string::npos ? item.label : item.label.substr(0, tab) + "    (" + item.label.substr(tab + 1) + ")";
    const bool separator = item.action == EditorAction::kNone;
    GtkWidget* mi = separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(text.c_str());
    if (!separator) {
      gtk_widget_set_sensitive(mi, item.enabled);
      g_signal_connect_data(mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer c) {
                              auto* chosen = static_cast<Chosen*>(c);
                              SlotEditor* self = chosen->editor;
                              self->Carry(self->state_.Apply(chosen->action, false, self->Width()));
                            }),
                            new Chosen{this, item.action}, +[](gpointer c, GClosure*) { delete static_cast<Chosen*>(c); },
                            GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     g_idle_add(+[](gpointer w) -> gboolean { gtk_widget_destroy(GTK_WIDGET(w)); return G_SOURCE_REMOVE; }, m);
                   }), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(e));
  Redraw();
}

}  // namespace desktop
