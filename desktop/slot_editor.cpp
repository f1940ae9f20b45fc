/*
 * Ties the toolkit's widgets and events to the slot's EditorState. A key, a menu command or a
 * mouse event goes to the state, which answers with an EditorEffect, and Carry turns that into
 * messages, requests, dialogs, play and redraws. The name and note fields go to Edit directly. An
 * edit does not touch the wave shown: it leaves through hooks_.ask, and the result comes in
 * through Show. While `showing_` is set, signals from the controls are taken as the editor's own
 * doing and dropped. Attach gives the waveform's area, without which there is no pointer input.
 */
#include "desktop/slot_editor.h"

#include <cstdio>
#include <vector>

#include "desktop/command_menu.h"
#include "desktop/figures_dialog.h"
#include "desktop/seam_view.h"
#include "editing/loop_edits.h"
#include "editing/note_name.h"
#include "editing/wave_edits.h"

namespace desktop {

namespace {

// Without the focus the box cannot take Space or the arrows, which belong to the waveform.
GtkWidget* Check(const char* label, const char* tip) {
  GtkWidget* b = gtk_check_button_new_with_label(label);
  gtk_widget_set_tooltip_text(b, tip);
  gtk_widget_set_can_focus(b, FALSE);
  return b;
}

// The editor's name of a key the toolkit read (letters without their case).
EditorKey KeyOf(guint keyval) {
  // Z and Shift+Z both give "z" here; whether Shift was down travels separately in KeyPress. A key
  // value without a name becomes kOther.
  const gchar* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
  return name == nullptr ? EditorKey::kOther : EditorKeyNamed(name);
}

// What a note field takes, said when it takes none.
constexpr const char* kNoteHelp = "a note is a name such as C4, A#3 or Bb2 (C4 is MIDI note 60, middle C) or a MIDI "
                                  "note number, 0 to 127";

}  // namespace

// Builds the controls and the seam view but no waveform: `area_` stays null until Attach. The
// signal handlers hold `this` as a plain pointer, so the editor has to stay alive, and at its
// address, as long as these widgets can send signals.
SlotEditor::SlotEditor(int slot, Hooks hooks) : slot_(slot), hooks_(std::move(hooks)) {
  adjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  scroll_ = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, adjustment_);
  // SyncScrollBar moves the adjustment too; without the check on `showing_` that move would come
  // back as a scroll by the person.
  g_signal_connect(adjustment_, "value-changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     if (self->showing_) return;
                     self->state_.ScrollTo(static_cast<std::size_t>(gtk_adjustment_get_value(a)));
                     self->Redraw();
                   }), this);

  controls_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  play_ = gtk_button_new_with_label("▶ Play");
  gtk_widget_set_tooltip_text(play_, "Play the slot, or its selection (Space); again to stop. Shift+Space plays the current "
                                     "loop alone, over and over");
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
  // Serves both Enter and leaving the field. An unchanged name ends here, so merely passing
  // through the field sends no request and leaves no step in the undo history.
  auto setName = +[](GtkWidget*, gpointer s) {
    auto* self = static_cast<SlotEditor*>(s);
    if (self->showing_ || self->Wave() == nullptr) return;
    const std::string name = gtk_entry_get_text(GTK_ENTRY(self->name_));
    if (name == self->Wave()->name.value_or("")) return;
    // The name is captured by value: the edit is carried out later on the host's thread, when the
    // entry may hold something else.
    self->Edit("Name", [name](hostapp::Wave& w) { editing::SetName(w, name); });
  };
  g_signal_connect(name_, "activate", G_CALLBACK(setName), this);
  // This signal passes an event between the widget and the data, so `setName` cannot be connected
  // to it directly. The handler fetches it from the widget's data, where it is stored below, and
  // returns FALSE so that the entry still does its own work on losing the focus.
  g_signal_connect(name_, "focus-out-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer s) -> gboolean {
                     reinterpret_cast<void (*)(GtkWidget*, gpointer)>(g_object_get_data(G_OBJECT(w), "fz1-set"))(w, s);
                     return FALSE;
                   }), this);
  g_object_set_data(G_OBJECT(name_), "fz1-set", reinterpret_cast<gpointer>(setName));
  BuildNoteField();
  gtk_box_pack_start(GTK_BOX(controls_), play_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), loopPlay_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), asFz1_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(controls_), resampled_, FALSE, FALSE, 0);
  // Widgets packed at the end line up from the right edge inwards: the note field goes in first,
  // then its label, the name field and its label, which reads from the left as name, then note.
  gtk_box_pack_end(GTK_BOX(controls_), note_, FALSE, FALSE, 0);
  // Alt+N and Alt+M reach the fields from the keyboard; Escape goes back to the waveform.
  for (GtkWidget* field : {name_, note_}) {
    g_signal_connect(field, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer s) -> gboolean {
                       auto* self = static_cast<SlotEditor*>(s);
                       // Before Attach there is nothing to give the focus to, so Escape is left to
                       // the toolkit.
                       if (e->keyval != GDK_KEY_Escape || self->area_ == nullptr) return FALSE;
                       gtk_widget_grab_focus(self->area_);
                       return TRUE;
                     }), this);
  }
  GtkWidget* noteLabel = gtk_label_new_with_mnemonic("_Note");
  gtk_label_set_mnemonic_widget(GTK_LABEL(noteLabel), note_);
  gtk_box_pack_end(GTK_BOX(controls_), noteLabel, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(controls_), name_, FALSE, FALSE, 0);
  GtkWidget* nameLabel = gtk_label_new_with_mnemonic("Na_me");
  gtk_label_set_mnemonic_widget(GTK_LABEL(nameLabel), name_);
  gtk_box_pack_end(GTK_BOX(controls_), nameLabel, FALSE, FALSE, 0);

  seam_ = gtk_drawing_area_new();
  gtk_widget_set_size_request(seam_, 150, -1);
  gtk_widget_set_tooltip_text(seam_, "The seam of the loop: its end joined to its start, as the FZ-1 plays it");
  g_signal_connect(seam_, "draw", G_CALLBACK(OnDrawSeam), this);
}

// Three signals share the work: "input" turns the text into a number, "output" turns the number
// into text, and "value-changed" sends the edit. Typing 60 thus gives the value 60, shown as C4,
// and typing C4 comes to the same value.
void SlotEditor::BuildNoteField() {
  // The note is shown by its name and taken as a name or a number.
  note_ = gtk_spin_button_new_with_range(0, 127, 1);
  // A numeric spin button lets digits alone be typed: "C4" would become note 4.
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(note_), FALSE);
  // What is no note leaves the note as it was (not note 0).
  gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(note_), GTK_UPDATE_IF_VALID);
  gtk_entry_set_width_chars(GTK_ENTRY(note_), 4);
  gtk_widget_set_tooltip_text(note_, "The unity note: a name such as C4, A#3 or Bb2 (C4 is MIDI note 60, middle C), or a "
                                     "MIDI note number 0 to 127 (Enter sets it)");
  g_signal_connect(note_, "input", G_CALLBACK(+[](GtkSpinButton* b, gdouble* value, gpointer s) -> gint {
                     const std::optional<int> note = editing::ParseNote(gtk_entry_get_text(GTK_ENTRY(b)));
                     if (!note) {
                       static_cast<SlotEditor*>(s)->Say(std::string("the note is as it was: ") + kNoteHelp + ".");
                       return GTK_INPUT_ERROR;
                     }
                     *value = *note;
                     return TRUE;
                   }), this);
  // Returning TRUE tells the toolkit that the text is done; otherwise it would write the digits
  // over the name. The text is set only when it differs, which spares the entry needless change
  // signals.
  g_signal_connect(note_, "output", G_CALLBACK(+[](GtkSpinButton* b, gpointer) -> gboolean {
                     const std::string name = editing::NoteName(gtk_spin_button_get_value_as_int(b));
                     if (name != gtk_entry_get_text(GTK_ENTRY(b))) gtk_entry_set_text(GTK_ENTRY(b), name.c_str());
                     return TRUE;
                   }), nullptr);
  g_signal_connect(note_, "value-changed", G_CALLBACK(+[](GtkSpinButton* b, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     if (self->showing_ || self->Wave() == nullptr) return;
                     const int note = gtk_spin_button_get_value_as_int(b);
                     const hostapp::Wave& w = *self->Wave();
                     // A wave without sampler data has no note to compare with, so for it a
                     // changed value goes on to the edit.
                     if (w.sampler && static_cast<int>(w.sampler->unityNote) == note) return;  // shown again as it was
                     self->Edit("Unity note " + editing::NoteName(note) + " (MIDI " + std::to_string(note) + ")",
                                [note](hostapp::Wave& w) { editing::SetUnityNote(w, note); });
                   }), this);
}

// Call it once for the editor's area, as a second call would connect the handlers again. The area
// is only pointed to here: no reference is taken, so it must live as long as the editor uses it.
void SlotEditor::Attach(GtkWidget* area) {
  area_ = area;
  // The waveform's tooltip says what the pointer can do where it rests; once the person
  // works in the waveform it keeps quiet until the pointer leaves it.
  gtk_widget_set_has_tooltip(area, TRUE);
  g_signal_connect(area, "query-tooltip", G_CALLBACK(+[](GtkWidget*, gint x, gint, gboolean keyboard, GtkTooltip* tip,
                                                         gpointer s) -> gboolean {
                     auto* self = static_cast<SlotEditor*>(s);
                     // A tooltip asked for from the keyboard has no pointer position to describe.
                     if (self->quiet_ || keyboard) return FALSE;
                     gtk_tooltip_set_text(tip, self->state_.TooltipAt(x, self->Width()).c_str());
                     return TRUE;
                   }), this);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventCrossing*, gpointer s) -> gboolean {
                     static_cast<SlotEditor*>(s)->quiet_ = false;
                     return FALSE;
                   }), this);

  // Both a press and Escape in a field give the area the focus, which the toolkit allows only for
  // a widget that can have it. The motion mask asks for movement with the first button down, as a
  // drag needs.
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK |
                                  GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnPress), this);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnRelease), this);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), this);
}

// At least 1, also before Attach and before the area has been given its size, so the state is
// never handed a width of zero.
int SlotEditor::Width() const { return area_ ? std::max(1, gtk_widget_get_allocated_width(area_)) : 1; }

// The seam is drawn again along with the waveform, since a change of the loop or the wave shows in
// both.
void SlotEditor::Redraw() {
  if (area_) gtk_widget_queue_draw(area_);
  gtk_widget_queue_draw(seam_);
}

// Slots count from 0 inside and from 1 for the person: slot_ 2 is announced as "Slot 3".
void SlotEditor::Say(const std::string& line) { hooks_.status("Slot " + std::to_string(slot_ + 1) + ": " + line); }

// Sets the scroll bar from the state's view. With 1600 frames in view a step is 100 frames and a
// page 1600; the lower limits of 1 keep the bar valid for an empty slot or a very close zoom. It
// leaves `showing_` false, so a caller that needs the flag must finish with it first.
void SlotEditor::SyncScrollBar() {
  showing_ = true;
  const WaveView v = state_.Shown();
  gtk_adjustment_configure(adjustment_, static_cast<double>(v.first), 0, static_cast<double>(std::max<std::size_t>(Frames(), 1)),
                           std::max(1.0, v.count / 16.0), std::max(1.0, static_cast<double>(v.count)),
                           std::max(1.0, static_cast<double>(v.count)));
  showing_ = false;
}

// Takes in the slot as the host hands it back. The wave is compared by its address: the same wave
// with other marks or another selection plays on, while a new one stops the sound, whose position
// would refer to frames no longer shown.
void SlotEditor::Show(const jobs::SlotPicture& picture) {
  if (picture.wave.get() != state_.Wave()) StopPlaying();
  state_.Show(picture.wave, picture.marks, picture.select);
  undo_ = picture.undo;
  redo_ = picture.redo;
  const hostapp::Wave* wave = Wave();
  const std::size_t frames = Frames();
  // Setting the fields sends the same signals as typing does. Without the flag, showing another
  // wave could send its own note back as an edit.
  showing_ = true;
  gtk_entry_set_text(GTK_ENTRY(name_), wave && wave->name ? wave->name->c_str() : "");
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(note_), wave ? static_cast<double>(wave->sampler.value_or(hostapp::Sampler{}).unityNote) : 60);
  // An empty slot shows no controls of a wave, so that the window keeps its room for the others.
  for (GtkWidget* w : {controls_, scroll_, seam_}) gtk_widget_set_visible(w, frames > 0);

  showing_ = false;
  // Comes after the flag is cleared because it sets and clears the flag itself; called any
  // earlier, it would end the protection of the fields too soon.
  SyncScrollBar();
  Redraw();
}

// Sends a change of the wave to the host. While a request is under way the edit is refused with a
// message, not queued, so the person has to repeat it. The sound stops only once the edit is sure
// to be sent.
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

// Carries out the parts of an effect in a fixed order. The state's own message goes first, so that
// a refusal from Edit or AskClip follows it. The dialogs come back into Carry with a second
// effect, made from the figures typed. The result tells the caller whether the key or event was
// used.
bool SlotEditor::Carry(EditorEffect e) {
  if (!e.say.empty()) Say(e.say);
  if (e.edit) Edit(e.edit->what, std::move(e.edit->edit));
  if (e.history != EditorEffect::History::kNone && !hooks_.busy())
    hooks_.ask(HostRequest(e.history == EditorEffect::History::kRedo ? HostRequest::kRedo : HostRequest::kUndo, slot_));
  if (e.clip) AskClip(*e.clip);
  if (e.ask == EditorEffect::Ask::kLoopFrames) AskLoopFrames(e.loop);
  if (e.ask == EditorEffect::Ask::kCrossfade) AskCrossfade(e.loop);
  if (e.togglePlay) TogglePlay(e.playLoop);
  if (e.viewChanged) SyncScrollBar();
  // `e.edit` still counts as present: only the function inside it was moved out above.
  if (e.redraw || e.viewChanged || e.edit) Redraw();
  return e.handled;
}

// Shift goes in twice: ActionOf sees it as part of the key, and Apply gets it separately. Do,
// which has no key, always passes it as not held.
bool SlotEditor::Key(const GdkEventKey* e) {
  const KeyPress key{KeyOf(e->keyval), (e->state & GDK_CONTROL_MASK) != 0, (e->state & GDK_SHIFT_MASK) != 0,
                     (e->state & GDK_MOD1_MASK) != 0};
  return Carry(state_.Apply(ActionOf(key), key.shift, Width()));
}

void SlotEditor::Do(EditorAction action) { Carry(state_.Apply(action, false, Width())); }

// Clipboard work is a request like an edit and is refused in the same way while another is under
// way. The range comes with the clip, so a later change of the selection does not alter what was
// asked.
void SlotEditor::AskClip(const ClipRequest& clip) {
  if (hooks_.busy()) {
    Say("wait: a request is under way.");
    return;
  }
  using Kind = ClipRequest::Kind;
  HostRequest r(clip.kind == Kind::kCopy ? HostRequest::kCopy
                : clip.kind == Kind::kCut ? HostRequest::kCut
                : clip.kind == Kind::kPaste ? HostRequest::kPaste
                                            : HostRequest::kKeepAsSlot,
                slot_);
  r.range = clip.range;
  // Copying and keeping as a slot only read this wave, so its sound may go on; cutting and pasting
  // change it.
  if (clip.kind != Kind::kCopy && clip.kind != Kind::kKeepAsSlot) StopPlaying();
  hooks_.ask(std::move(r));
}

// For a widget outside a window the toolkit returns the topmost widget it finds, which need not be
// a window; the check turns that into null.
GtkWindow* SlotEditor::Toplevel() const {
  GtkWidget* top = area_ ? gtk_widget_get_toplevel(area_) : nullptr;
  return top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Loops are numbered from 1 here, so 0 and numbers past the last loop are turned away before `k -
// 1` is used as an index.
void SlotEditor::AskLoopFrames(std::uint16_t k) {
  const hostapp::Wave* w = Wave();
  if (w == nullptr || k < 1 || k > w->loops.size()) return;
  // The loop, and the rate below, are copied, so the dialog's fields and its check do not read the
  // wave while it is open.
  const hostapp::Loop l = w->loops[k - 1u];
  const double last = static_cast<double>(Frames() - 1);
  const std::uint32_t rate = w->samplesPerSec;
  const auto figures = AskFigures(
      Toplevel(), "Loop " + std::to_string(k) + " of slot " + std::to_string(slot_ + 1),
      "The frames of loop " + std::to_string(k) + ": its start, and its end (the last frame it plays), 0 to " +
          std::to_string(Frames() - 1) + ". They are set as typed, not snapped.",
      "_Set", {{"_Start frame", static_cast<double>(l.start), 0, last}, {"_End frame", static_cast<double>(l.end), 0, last}},
      [rate](const std::vector<double>& v) {
        // An end equal to the start is accepted: the end is itself played, so that is a loop of
        // one frame.
        if (v[1] < v[0]) return FiguresSaid{"The end comes before the start.", false};
        char text[64];
        // Both ends count, hence the 1 added: 100 to 3699 is 3600 frames, which at 36000 a second
        // is 0.100 s. A rate of 0 shows 0 seconds instead of dividing by it.
        std::snprintf(text, sizeof text, "%.0f frames, %.3f s a round", v[1] - v[0] + 1,
                      rate == 0 ? 0.0 : (v[1] - v[0] + 1) / rate);
        return FiguresSaid{text};
      });
  if (!figures) return;
  Carry(state_.SetLoopFrames(k, static_cast<std::size_t>((*figures)[0]), static_cast<std::size_t>((*figures)[1])));
}

// Asks only for the length, from 1 frame to the room that editing::CrossfadeRoom finds, starting
// at the state's suggestion. At a rate of 36000, 360 frames are said as 10.0 ms. A cancelled
// dialog changes nothing.
void SlotEditor::AskCrossfade(std::uint16_t k) {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return;
  const std::size_t room = editing::CrossfadeRoom(*w, k);
  const std::uint32_t rate = w->samplesPerSec;
  const auto figures = AskFigures(
      Toplevel(), "Crossfade loop " + std::to_string(k) + " of slot " + std::to_string(slot_ + 1),
      "The last frames of loop " + std::to_string(k) + " fade into the frames before its start, so its end leads into "
          "its start as the wave there does. Ctrl+Z takes it back.",
      "_Crossfade", {{"_Length in frames", static_cast<double>(state_.SuggestedCrossfade(k)), 1, static_cast<double>(room)}},
      [rate, room](const std::vector<double>& v) {
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms (at most %zu frames: the loop's length or the frames before it)",
                      rate == 0 ? 0.0 : 1000.0 * v[0] / rate, room);
        return FiguresSaid{text};
      });
  if (!figures) return;
  Carry(state_.Crossfade(k, static_cast<std::size_t>((*figures)[0])));
}

// While this slot plays, a call stops it whatever `loopAlone` says: Shift+Space during normal play
// stops the sound and does not switch to the loop.
void SlotEditor::TogglePlay(std::uint16_t loopAlone) {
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
  // A loop played alone goes round even when the Loop box is not ticked.
  choice.loop = loopAlone != 0 || gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(loopPlay_));
  if (loopAlone != 0) choice.loopAlone = loopAlone;
  choice.asFz1 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(asFz1_));
  // The Resampled box counts only together with As FZ-1; ticked alone it has no effect.
  choice.resample = choice.asFz1 && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(resampled_));
  // The marks come from the editor's state and are put on a copy, so the wave shown stays as it
  // is.
  hostapp::Wave marked = *w;
  marked.marks = state_.LoopMarks();
  try {
    // Made before hooks_.playing, so that a failure here is reported without first stopping
    // another slot. The description is put together before Play as well, because `p` is moved into
    // it.
    audio::Playback p = audio::MakePlayback(marked, choice);
    const std::string what = std::to_string(p.Frames()) + " frames at " + std::to_string(p.rate) + " Hz" +
                             (loopAlone != 0 ? ", loop " + std::to_string(loopAlone) + " alone over and over"
                              : choice.loop  ? ", the loop over and over"
                                             : "") +
                             (choice.asFz1 ? ", as the FZ-1" : "");
    hooks_.playing(slot_);
    player->Play(std::move(p));
    Say("playing " + what + " through " + player->SystemName() + " (Space stops).");
  } catch (const std::exception& e) {
    Say(std::string("cannot play: ") + e.what());
    return;
  }
  playingHere_ = true;
  gtk_button_set_label(GTK_BUTTON(play_), "■ Stop");
  // Follows the sound about 33 times a second on the toolkit's thread. The timer ends by itself
  // once PollPlay has cleared `playingHere_`.
  poll_ = g_timeout_add(30, +[](gpointer s) -> gboolean {
    static_cast<SlotEditor*>(s)->PollPlay();
    return static_cast<SlotEditor*>(s)->playingHere_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }, this);
}

// Moves the play cursor, or tidies up when the sound has ended by itself. It sets `poll_` to 0
// without removing the timer, because it is called from that timer, which then ends through its
// return value.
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

// Does nothing unless this very slot is playing. The player may by then be sounding another slot,
// and stopping it from here would cut that one off.
void SlotEditor::StopPlaying() {
  if (!playingHere_) return;
  std::string why;
  if (audio::SoundPlayer* player = hooks_.player(&why)) player->Stop();
  // The timer goes at once, so no later tick can take another slot's sound for this one's.
  if (poll_ != 0) g_source_remove(poll_);
  poll_ = 0;
  playingHere_ = false;
  playFrame_.reset();
  gtk_button_set_label(GTK_BUTTON(play_), "▶ Play");
  Redraw();
}

// Selecting the slot and taking the focus come before the checks, so a press on an empty slot
// selects it too.
gboolean SlotEditor::OnPress(GtkWidget* area, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  self->quiet_ = true;
  self->hooks_.select();
  gtk_widget_grab_focus(area);
  // A double click brings an extra event after its ordinary presses; it is passed over here, so
  // each press is acted on once.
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
  // Alt is read when the button is let go, so the person can still decide during the drag whether
  // the loop's end snaps.
  return self->Carry(self->state_.Release((e->state & GDK_MOD1_MASK) != 0));
}

// Brings the kinds of scroll event down to one signed number: up and left are -1, down and right
// 1. A smooth event gives its own amount, the vertical one unless that is zero. What the number
// does, with or without Ctrl, is up to the state.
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
  // Kept in a local because DrawSeam takes a pointer, which has to stay valid until the drawing is
  // done.
  const std::optional<hostapp::Loop> loop = self->state_.SeamLoop();
  DrawSeam(cr, self->Wave(), loop ? &*loop : nullptr, gtk_widget_get_allocated_width(area),
           gtk_widget_get_allocated_height(area));
  return TRUE;
}

// Builds a new menu for each press. The pointer's position is applied first, so the names and the
// enabled state of the items are those of the loop pointed at.
void SlotEditor::PopUpMenu(GdkEventButton* e) {
  if (Wave() == nullptr) return;
  // The loop under the pointer becomes the current one.
  state_.PointAt(e->x, Width());
  // Each item does what its key does, the key shown as the toolkit shows a shortcut. The
  // menu holds what acts on the frames and the loops under the pointer; undo and the rest are
  // in the window's menu, and the view and the resampling in submenus, so it fits a laptop's
  // screen.
  using A = EditorAction;
  const auto resampling = [](const Command& c) {
    return c.action == A::kResampleTo36000 || c.action == A::kResampleTo18000 || c.action == A::kResampleTo9000;
  };
  const auto pointed = [&](const Command& c) {
    return !resampling(c) && c.action != A::kUndo && c.action != A::kRedo && c.action != A::kSelectAll &&
           c.action != A::kClearSelection;
  };
  GtkWidget* menu = gtk_menu_new();
  // Choosing an item goes through Do, and so through the same state and Carry as its key.
  const CommandRun run = [this](const Command& c) { Do(c.action); };
  std::vector<CommandItem> items = AppendCommands(menu, CommandGroup::kEdit, run, pointed);
  const auto add = [&items](std::vector<CommandItem> more) { items.insert(items.end(), more.begin(), more.end()); };
  add(AppendCommands(menu, CommandGroup::kSlot, run, [](const Command& c) { return c.action == A::kKeepAsSlot; }));
  add(AppendCommands(AppendSubmenu(menu, "_Resample"), CommandGroup::kEdit, run, resampling));
  for (const CommandGroup group : {CommandGroup::kLoop, CommandGroup::kPlay}) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    add(AppendCommands(menu, group, run));
  }
  add(AppendCommands(AppendSubmenu(menu, "_View"), CommandGroup::kView, run));
  // Done in one pass at the end, over the items gathered from the menu and both submenus.
  for (const CommandItem& item : items) SetCommandItem(item, LabelFor(*item.command, state_), state_.Enables(item.command->action));
  gtk_widget_show_all(menu);
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     // The toolkit sends "deactivate" before it runs the chosen item. Destroying
                     // the menu there and then would take the item away first, so that waits until
                     // the main loop is idle.
                     g_idle_add(+[](gpointer w) -> gboolean { gtk_widget_destroy(GTK_WIDGET(w)); return G_SOURCE_REMOVE; }, m);
                   }), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(e));
  // Shows the loop that PointAt made current, even if the menu is closed without a choice.
  Redraw();
}

}  // namespace desktop
