#include "desktop/slot_editor.h"

#include <cmath>
#include <cstdio>

#include "desktop/host_window.h"
#include "desktop/seam_view.h"
#include "editing/loop_edits.h"
#include "editing/wave_edits.h"
#include "editing/zero_crossing.h"

namespace desktop {

namespace {

// How near, in pixels, a press must be to a loop's end to take it.
constexpr double kGrab = 5;
// A notch of Ctrl+wheel, and + and -, zoom by this factor; a notch of the wheel scrolls an
// eighth of the view.
constexpr double kZoomStep = 1.5;

std::string Seconds(std::size_t frames, std::uint32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", rate == 0 ? 0.0 : static_cast<double>(frames) / rate);
  return text;
}

bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

GtkWidget* Check(const char* label, const char* tip) {
  GtkWidget* b = gtk_check_button_new_with_label(label);
  gtk_widget_set_tooltip_text(b, tip);
  gtk_widget_set_can_focus(b, FALSE);
  return b;
}

}  // namespace

SlotEditor::SlotEditor(int slot, Hooks hooks) : slot_(slot), hooks_(std::move(hooks)) {
  adjustment_ = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  scroll_ = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, adjustment_);
  g_signal_connect(adjustment_, "value-changed", G_CALLBACK(+[](GtkAdjustment* a, gpointer s) {
                     auto* self = static_cast<SlotEditor*>(s);
                     if (self->showing_) return;
                     self->view_.first = static_cast<std::size_t>(gtk_adjustment_get_value(a));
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

const hostapp::Wave* SlotEditor::Wave() const { return wave_.get(); }
std::size_t SlotEditor::Frames() const { return wave_ ? wave_->Frames() : 0; }
int SlotEditor::Width() const { return area_ ? std::max(1, gtk_widget_get_allocated_width(area_)) : 1; }

void SlotEditor::Redraw() {
  if (area_) gtk_widget_queue_draw(area_);
  gtk_widget_queue_draw(seam_);
}

void SlotEditor::Say(const std::string& line) { hooks_.status("Slot " + std::to_string(slot_ + 1) + ": " + line); }

void SlotEditor::SetView(WaveView view) {
  view_ = view.Within(Frames());
  SyncScrollBar();
  Redraw();
}

void SlotEditor::SyncScrollBar() {
  showing_ = true;
  const WaveView v = view_.Within(Frames());
  gtk_adjustment_configure(adjustment_, static_cast<double>(v.first), 0, static_cast<double>(std::max<std::size_t>(Frames(), 1)),
                           std::max(1.0, v.count / 16.0), std::max(1.0, static_cast<double>(v.count)),
                           std::max(1.0, static_cast<double>(v.count)));
  showing_ = false;
}

void SlotEditor::Show(const jobs::SlotPicture& picture) {
  const std::size_t before = Frames();
  if (picture.wave != wave_) StopPlaying();
  wave_ = picture.wave;
  marks_ = picture.marks;
  const std::size_t frames = Frames();
  // A wave of another length (a new one, a cut) keeps the view only where it still fits.
  if (frames != before) {
    if (view_.count != 0 && view_.first + view_.count > frames) view_ = {};
    if (selection_ && selection_->end > frames) selection_.reset();
    cursor_ = std::min(cursor_, frames > 0 ? frames - 1 : 0);
  }
  showing_ = true;
  gtk_entry_set_text(GTK_ENTRY(name_), wave_ && wave_->name ? wave_->name->c_str() : "");
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(note_), wave_ ? static_cast<double>(wave_->sampler.value_or(hostapp::Sampler{}).unityNote) : 60);
  // An empty slot shows no controls of a wave, so that the window keeps its room for the others.
  for (GtkWidget* w : {controls_, scroll_, seam_}) gtk_widget_set_visible(w, frames > 0);
  showing_ = false;
  SyncScrollBar();
  Redraw();
}

EditorMarks SlotEditor::Marks() const {
  EditorMarks m;
  m.view = view_;
  m.selection = selection_;
  m.cursor = Frames() > 0 ? std::optional<std::size_t>(cursor_) : std::nullopt;
  m.playing = playFrame_;
  m.ruler = true;
  if (drag_.kind == Drag::kLoopStart || drag_.kind == Drag::kLoopEnd) m.cursor = drag_.at;
  return m;
}

std::optional<editing::FrameRange> SlotEditor::Selection() const {
  if (selection_ && !selection_->Empty()) return selection_;
  return std::nullopt;
}

editing::FrameRange SlotEditor::SelectionOrAll() const { return Selection().value_or(editing::FrameRange{0, Frames()}); }

std::uint16_t SlotEditor::CurrentLoop() const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return 0;
  auto usable = [&](std::uint16_t k) { return k >= 1 && k <= w->loops.size() && InUse(w->loops[k - 1u]); };
  if (usable(loop_)) return loop_;
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i]) && w->loops[i].start <= cursor_ && cursor_ <= w->loops[i].end)
      return static_cast<std::uint16_t>(i + 1);
  if (usable(marks_.sustain)) return marks_.sustain;
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i])) return static_cast<std::uint16_t>(i + 1);
  return 0;
}

std::optional<SlotEditor::Drag> SlotEditor::LoopEndNear(double x) const {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return std::nullopt;
  const WaveView v = view_.Within(Frames());
  std::optional<Drag> best;
  double nearest = kGrab + 1;
  for (std::size_t i = 0; i < w->loops.size(); ++i) {
    const hostapp::Loop& l = w->loops[i];
    if (!InUse(l)) continue;
    // The start is drawn at its frame's left edge, the end at the right edge of its last frame.
    for (auto [kind, edge, frame] : {std::tuple{Drag::kLoopStart, static_cast<std::size_t>(l.start), static_cast<std::size_t>(l.start)},
                                     std::tuple{Drag::kLoopEnd, static_cast<std::size_t>(l.end) + 1, static_cast<std::size_t>(l.end)}}) {
      const double d = std::abs(v.XOf(edge, Width()) - x);
      if (d < nearest) {
        nearest = d;
        best = Drag{kind, static_cast<std::uint16_t>(i + 1), frame, frame, false};
      }
    }
  }
  return best;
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

void SlotEditor::DescribeSelection() {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return;
  if (const auto s = Selection()) {
    Say("selected frames " + std::to_string(s->first) + " to " + std::to_string(s->end - 1) + " (" +
        std::to_string(s->Length()) + " frames, " + Seconds(s->Length(), w->samplesPerSec) + ")");
  } else {
    Say("cursor at frame " + std::to_string(cursor_) + " (" + Seconds(cursor_, w->samplesPerSec) + ")");
  }
}

void SlotEditor::MoveCursor(std::ptrdiff_t by, bool extend) {
  const std::size_t frames = Frames();
  if (frames == 0) return;
  if (!extend || !Selection()) anchor_ = cursor_;
  const auto target = static_cast<std::ptrdiff_t>(cursor_) + by;
  cursor_ = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(target, 0, static_cast<std::ptrdiff_t>(frames)));
  if (extend) {
    selection_ = editing::FrameRange{std::min(anchor_, cursor_), std::max(anchor_, cursor_)};
  } else {
    selection_.reset();
  }
  cursor_ = std::min(cursor_, frames - 1);
  // The view follows the cursor.
  const WaveView v = view_.Within(frames);
  if (cursor_ < v.first || cursor_ >= v.first + v.count)
    SetView(WaveView{cursor_ > v.count / 2 ? cursor_ - v.count / 2 : 0, v.count});
  DescribeSelection();
  Redraw();
}

bool SlotEditor::Key(const GdkEventKey* e) {
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0, shift = (e->state & GDK_SHIFT_MASK) != 0;
  const guint key = e->keyval;
  if (ctrl) {
    switch (gdk_keyval_to_lower(key)) {
      case GDK_KEY_z:
        if (!hooks_.busy()) hooks_.ask(HostRequest(shift ? HostRequest::kRedo : HostRequest::kUndo, slot_));
        return true;
      case GDK_KEY_y:
        if (!hooks_.busy()) hooks_.ask(HostRequest(HostRequest::kRedo, slot_));
        return true;
      case GDK_KEY_a:
        if (Frames() == 0) return true;
        selection_ = editing::FrameRange{0, Frames()};
        anchor_ = 0;
        DescribeSelection();
        Redraw();
        return true;
      default: return false;
    }
  }
  if (Frames() == 0) return false;
  const std::size_t frames = Frames();
  const WaveView v = view_.Within(frames);
  const auto pixel = static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, v.count / static_cast<std::size_t>(Width())));
  switch (key) {
    case GDK_KEY_space: TogglePlay(); return true;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: SetView(view_.Zoomed(kZoomStep, cursor_, frames)); return true;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: SetView(view_.Zoomed(1 / kZoomStep, cursor_, frames)); return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: SetView({}); return true;
    case GDK_KEY_z:
      if (const auto s = Selection()) SetView(WaveView{s->first, s->Length()});
      return true;
    case GDK_KEY_Left: MoveCursor(-pixel, shift); return true;
    case GDK_KEY_Right: MoveCursor(pixel, shift); return true;
    case GDK_KEY_Home: MoveCursor(-static_cast<std::ptrdiff_t>(frames), shift); return true;
    case GDK_KEY_End: MoveCursor(static_cast<std::ptrdiff_t>(frames), shift); return true;
    case GDK_KEY_Escape:
      selection_.reset();
      DescribeSelection();
      Redraw();
      return true;
    default: break;
  }
  const auto range = SelectionOrAll();
  const auto selected = Selection();
  switch (gdk_keyval_to_lower(key)) {
    case GDK_KEY_Delete:
      if (shift) {
        if (const std::uint16_t k = CurrentLoop()) Edit("Delete loop " + std::to_string(k), [k](hostapp::Wave& w) { editing::DeleteLoop(w, k); });
      } else if (selected) {
        Edit("Delete", [r = *selected](hostapp::Wave& w) { editing::DeleteRange(w, r); });
        selection_.reset();
        cursor_ = selected->first;
      }
      return true;
    case GDK_KEY_t:
      if (selected) {
        Edit("Trim", [r = *selected](hostapp::Wave& w) { editing::TrimToRange(w, r); });
        selection_.reset();
        cursor_ = 0;
        view_ = {};
      }
      return true;
    case GDK_KEY_m:
      if (shift) Edit("Mix to mono", [](hostapp::Wave& w) { editing::MixToMono(w); });
      else Edit("Silence", [range](hostapp::Wave& w) { editing::Silence(w, range); });
      return true;
    case GDK_KEY_n: Edit("Normalise", [range](hostapp::Wave& w) { editing::Normalise(w, range); }); return true;
    case GDK_KEY_i: Edit("Fade in", [range](hostapp::Wave& w) { editing::FadeIn(w, range); }); return true;
    case GDK_KEY_o: Edit("Fade out", [range](hostapp::Wave& w) { editing::FadeOut(w, range); }); return true;
    case GDK_KEY_bracketright: Edit("Gain +1 dB", [range](hostapp::Wave& w) { editing::ChangeGain(w, range, 1.0); }); return true;
    case GDK_KEY_bracketleft: Edit("Gain -1 dB", [range](hostapp::Wave& w) { editing::ChangeGain(w, range, -1.0); }); return true;
    case GDK_KEY_l:
      if (selected) Edit("Make loop", [r = *selected](hostapp::Wave& w) { editing::MakeLoop(w, r); });
      else Say("select the frames of the loop first.");
      return true;
    case GDK_KEY_s:
    case GDK_KEY_r: {
      const bool sustain = gdk_keyval_to_lower(key) == GDK_KEY_s;
      const std::uint16_t k = CurrentLoop();
      if (k == 0) {
        Say("there is no loop to mark.");
        return true;
      }
      // Shift clears the mark; the key alone puts it on the current loop.
      const std::uint16_t to = shift ? 0 : k;
      if (sustain) Edit(shift ? "Clear sustain" : "Sustain on loop " + std::to_string(k), [to](hostapp::Wave& w) { editing::SetSustainLoop(w, to); });
      else Edit(shift ? "Clear release" : "Release on loop " + std::to_string(k), [to](hostapp::Wave& w) { editing::SetReleaseLoop(w, to); });
      return true;
    }
    default: return false;
  }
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
  choice.selection = Selection();
  choice.loop = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(loopPlay_));
  choice.asFz1 = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(asFz1_));
  choice.resample = choice.asFz1 && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(resampled_));
  hostapp::Wave marked = *w;
  marked.marks = marks_;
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
  const WaveView v = self->view_.Within(self->Frames());
  if (auto near = self->LoopEndNear(e->x)) {
    self->drag_ = *near;
    self->loop_ = near->loop;
  } else {
    std::size_t at = v.FrameAt(e->x, self->Width());
    if ((e->state & GDK_SHIFT_MASK) != 0) {
      // Shift+press extends the selection to here.
      self->drag_ = Drag{Drag::kSelect, 0, self->Selection() ? self->anchor_ : self->cursor_, at, true};
    } else {
      self->drag_ = Drag{Drag::kSelect, 0, at, at, false};
    }
  }
  self->Redraw();
  return TRUE;
}

gboolean SlotEditor::OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  if (self->drag_.kind == Drag::kNone) return FALSE;
  const WaveView v = self->view_.Within(self->Frames());
  // A loop's end is its last frame: the line at the right edge of the frame under the pointer.
  const double x = self->drag_.kind == Drag::kLoopEnd ? e->x - v.XOf(1, self->Width()) + v.XOf(0, self->Width()) : e->x;
  self->drag_.at = v.FrameAt(std::max(0.0, x), self->Width());
  self->drag_.moved = self->drag_.moved || self->drag_.at != self->drag_.from;
  if (self->drag_.kind == Drag::kSelect) {
    const std::size_t a = self->drag_.from, b = self->drag_.at;
    self->selection_ = editing::FrameRange{std::min(a, b), std::max(a, b) + 1};
    self->anchor_ = a;
    self->cursor_ = b;
  }
  self->Redraw();
  return TRUE;
}

gboolean SlotEditor::OnRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  if (e->button != 1 || self->drag_.kind == Drag::kNone) return FALSE;
  const Drag d = self->drag_;
  self->drag_ = {};
  const hostapp::Wave* w = self->Wave();
  if (d.kind == Drag::kSelect) {
    if (!d.moved) {
      self->selection_.reset();
      self->cursor_ = d.at;
    }
    self->DescribeSelection();
  } else if (d.moved && w != nullptr) {
    // Snapped to the nearest zero crossing the way the end moved, unless Alt is held.
    std::size_t to = d.at;
    if ((e->state & GDK_MOD1_MASK) == 0) {
      to = editing::SnapToZeroCrossing(*w, d.at, d.at > d.from ? editing::SnapDirection::kForward : editing::SnapDirection::kBackward);
      self->Say("the pointer was at frame " + std::to_string(d.at) + (to == d.at ? ", a zero crossing" : ", snapped to the zero crossing at frame " + std::to_string(to)) + " (Alt keeps the frame as it is).");
    }
    const std::uint16_t k = d.loop;
    const bool end = d.kind == Drag::kLoopEnd;
    const std::string what = std::string(end ? "Loop " : "Loop ") + std::to_string(k) + (end ? " end" : " start");
    self->Edit(what + " to frame " + std::to_string(to), [k, end, to](hostapp::Wave& wave) {
      if (end) editing::MoveLoopEnd(wave, k, to);
      else editing::MoveLoopStart(wave, k, to);
    });
  }
  self->Redraw();
  return TRUE;
}

gboolean SlotEditor::OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  const std::size_t frames = self->Frames();
  if (frames == 0) return FALSE;
  double notches = 0;
  if (e->direction == GDK_SCROLL_UP || e->direction == GDK_SCROLL_LEFT) notches = -1;
  else if (e->direction == GDK_SCROLL_DOWN || e->direction == GDK_SCROLL_RIGHT) notches = 1;
  else if (e->direction == GDK_SCROLL_SMOOTH) notches = e->delta_y != 0 ? e->delta_y : e->delta_x;
  const WaveView v = self->view_.Within(frames);
  if ((e->state & GDK_CONTROL_MASK) != 0) {
    self->SetView(v.Zoomed(std::pow(kZoomStep, -notches), v.FrameAt(e->x, self->Width()), frames));
  } else {
    self->SetView(v.Scrolled(notches * static_cast<double>(v.count) / 8, frames));
  }
  return TRUE;
}

gboolean SlotEditor::OnDrawSeam(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* self = static_cast<SlotEditor*>(data);
  const hostapp::Wave* w = self->Wave();
  std::optional<hostapp::Loop> loop;
  if (w != nullptr) {
    if (const std::uint16_t k = self->CurrentLoop()) loop = w->loops[k - 1u];
    // While a loop's end is dragged, the seam it would make.
    const Drag& d = self->drag_;
    if ((d.kind == Drag::kLoopStart || d.kind == Drag::kLoopEnd) && d.loop >= 1 && d.loop <= w->loops.size()) {
      loop = w->loops[d.loop - 1u];
      if (d.kind == Drag::kLoopEnd) loop->end = static_cast<std::uint32_t>(std::max<std::size_t>(d.at, loop->start));
      else loop->start = static_cast<std::uint32_t>(std::min<std::size_t>(d.at, loop->end));
    }
  }
  DrawSeam(cr, w, loop ? &*loop : nullptr, gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area));
  return TRUE;
}

void SlotEditor::PopUpMenu(GdkEventButton* e) {
  const hostapp::Wave* w = Wave();
  if (w == nullptr) return;
  const WaveView v = view_.Within(Frames());
  const std::size_t at = v.FrameAt(e->x, Width());
  // The loop under the pointer becomes the current one.
  for (std::size_t i = 0; i < w->loops.size(); ++i)
    if (InUse(w->loops[i]) && w->loops[i].start <= at && at <= w->loops[i].end) loop_ = static_cast<std::uint16_t>(i + 1);
  if (auto near = LoopEndNear(e->x)) loop_ = near->loop;
  GtkWidget* menu = gtk_menu_new();
  struct Item {
    std::string label;
    std::function<void()> run;
    bool enabled = true;
  };
  const auto selected = Selection();
  const auto range = SelectionOrAll();
  const std::uint16_t k = CurrentLoop();
  const std::string on = selected ? " (selection)" : " (whole wave)";
  std::vector<Item> items = {
      {"Trim to selection\tT", [this, selected] { if (selected) { Edit("Trim", [r = *selected](hostapp::Wave& x) { editing::TrimToRange(x, r); }); selection_.reset(); view_ = {}; } }, selected.has_value()},
      {"Delete selection\tDelete", [this, selected] { if (selected) { Edit("Delete", [r = *selected](hostapp::Wave& x) { editing::DeleteRange(x, r); }); selection_.reset(); } }, selected.has_value()},
      {"Silence" + on + "\tM", [this, range] { Edit("Silence", [range](hostapp::Wave& x) { editing::Silence(x, range); }); }},
      {"Normalise" + on + "\tN", [this, range] { Edit("Normalise", [range](hostapp::Wave& x) { editing::Normalise(x, range); }); }},
      {"Gain +1 dB" + on + "\t]", [this, range] { Edit("Gain +1 dB", [range](hostapp::Wave& x) { editing::ChangeGain(x, range, 1.0); }); }},
      {"Gain -1 dB" + on + "\t[", [this, range] { Edit("Gain -1 dB", [range](hostapp::Wave& x) { editing::ChangeGain(x, range, -1.0); }); }},
      {"Fade in" + on + "\tI", [this, range] { Edit("Fade in", [range](hostapp::Wave& x) { editing::FadeIn(x, range); }); }},
      {"Fade out" + on + "\tO", [this, range] { Edit("Fade out", [range](hostapp::Wave& x) { editing::FadeOut(x, range); }); }},
      {"Mix to mono\tShift+M", [this] { Edit("Mix to mono", [](hostapp::Wave& x) { editing::MixToMono(x); }); }, w->channels == 2},
      {"", nullptr},
  };
  for (std::uint32_t rate : {36000u, 18000u, 9000u})
    items.push_back({"Resample to " + std::to_string(rate) + " Hz",
                     [this, rate] { Edit("Resample to " + std::to_string(rate) + " Hz", [rate](hostapp::Wave& x) { editing::ResampleToFz1Rate(x, rate); }); },
                     w->samplesPerSec != rate});
  items.push_back({"", nullptr});
  items.push_back({"Make loop from selection\tL", [this, selected] { if (selected) Edit("Make loop", [r = *selected](hostapp::Wave& x) { editing::MakeLoop(x, r); }); }, selected.has_value()});
  if (k != 0) {
    const std::string n = std::to_string(k);
    items.push_back({"Loop " + n + ": sustain mark\tS", [this, k] { Edit("Sustain on loop " + std::to_string(k), [k](hostapp::Wave& x) { editing::SetSustainLoop(x, k); }); }, marks_.sustain != k});
    items.push_back({"Loop " + n + ": release mark\tR", [this, k] { Edit("Release on loop " + std::to_string(k), [k](hostapp::Wave& x) { editing::SetReleaseLoop(x, k); }); }, marks_.release != k});
    items.push_back({"Clear the sustain mark\tShift+S", [this] { Edit("Clear sustain", [](hostapp::Wave& x) { editing::SetSustainLoop(x, 0); }); }, marks_.sustain != 0});
    items.push_back({"Clear the release mark\tShift+R", [this] { Edit("Clear release", [](hostapp::Wave& x) { editing::SetReleaseLoop(x, 0); }); }, marks_.release != 0});
    items.push_back({"Delete loop " + n + "\tShift+Delete", [this, k] { Edit("Delete loop " + std::to_string(k), [k](hostapp::Wave& x) { editing::DeleteLoop(x, k); }); }});
  }
  items.push_back({"", nullptr});
  items.push_back({"Zoom to selection\tZ", [this, selected] { if (selected) SetView(WaveView{selected->first, selected->Length()}); }, selected.has_value()});
  items.push_back({"Whole wave\t0", [this] { SetView({}); }});
  for (Item& item : items) {
    // "Label\tKey": the key shown after the label.
    const std::size_t tab = item.label.find('\t');
    const std::string text = tab == std::string::npos ? item.label : item.label.substr(0, tab) + "    (" + item.label.substr(tab + 1) + ")";
    GtkWidget* mi = item.run ? gtk_menu_item_new_with_label(text.c_str()) : gtk_separator_menu_item_new();
    if (item.run) {
      gtk_widget_set_sensitive(mi, item.enabled);
      auto* run = new std::function<void()>(std::move(item.run));
      g_signal_connect_data(mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }), run,
                            +[](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); }, GConnectFlags{});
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
