// The editor of one slot in the slots window (toolkit thread only; its state, apart from the
// toolkit, in editor_state.h): the waveform's zoom, scroll bar and time ruler, the cursor and
// the selection (mouse, Shift+arrows), the loops' ends dragged on the waveform (snapped to the
// nearest zero crossing the way they moved that goes the way the loop's other end goes,
// unless Alt is held), a context menu of the edits, the loops and their marks with their
// shortcuts, the dialogs of a loop's frames typed and of a crossfade loop, the seam view of a
// loop, the name and the unity note (a note name or number) edited in place, and Play / Stop
// with "Loop" and "As FZ-1" (Shift+Space plays the loop alone). Every change of the wave is a
// request to the host's thread (HostRequest::kEdit, and the clipboard's), which keeps the
// slot's undo history; the editor shows the wave the host hands back.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "audio/sound_player.h"
#include "desktop/editor_state.h"
#include "desktop/inbox.h"
#include "desktop/wave_view.h"
#include "jobs/wave_slots.h"

namespace desktop {

class SlotEditor {
 public:
  struct Hooks {
    std::function<void(HostRequest)> ask;            // a request to the host's thread
    std::function<void(const std::string&)> status;  // a line for the status line
    std::function<void()> select;                    // this slot becomes the selected one
    std::function<bool()> busy;                      // a request is under way
    // The sound system's player, opened on first use; null with the reason when there is none.
    std::function<audio::SoundPlayer*(std::string* why)> player;
    std::function<void(int slot)> playing;           // this slot starts playing (others stop)
  };
  SlotEditor(int slot, Hooks hooks);
  SlotEditor(const SlotEditor&) = delete;
  SlotEditor& operator=(const SlotEditor&) = delete;

  // Takes the waveform's drawing area: mouse, wheel and drawing.
  void Attach(GtkWidget* area);
  // The row under the waveform (scroll bar) and the row of controls (play, name, note), and
  // the seam view, for the slots window to place.
  GtkWidget* ScrollBar() const { return scroll_; }
  GtkWidget* Controls() const { return controls_; }
  GtkWidget* Seam() const { return seam_; }

  void Show(const jobs::SlotPicture& picture);
  // A key for the selected slot; false when it is not the editor's.
  bool Key(const GdkEventKey* e);
  // An action from the window's menu.
  void Do(EditorAction action);
  // What the editor stands on, and what Ctrl+Z and Ctrl+Shift+Z would undo and redo, for the
  // window's menu.
  const EditorState& State() const { return state_; }
  const std::string& UndoName() const { return undo_; }
  const std::string& RedoName() const { return redo_; }
  // Stops this slot's play (another slot starts one, or the wave changes).
  void StopPlaying();
  // What the waveform draws over the wave.
  EditorMarks Marks() const { return state_.Marks(playFrame_); }

 private:
  const hostapp::Wave* Wave() const { return state_.Wave(); }
  std::size_t Frames() const { return state_.Frames(); }
  int Width() const;
  void Redraw();
  void SyncScrollBar();
  void Say(const std::string& line);
  void Edit(const std::string& what, std::function<void(hostapp::Wave&)> edit);
  // Carries out what the editor's state gives back; whether it was the editor's.
  bool Carry(EditorEffect effect);
  // `loopAlone`: that loop, from its start and round it (0: as the buttons say).
  void TogglePlay(std::uint16_t loopAlone = 0);
  void PollPlay();
  void PopUpMenu(GdkEventButton* e);
  void BuildNoteField();
  void AskClip(const ClipRequest& clip);
  // The dialogs of a loop's frames and of a crossfade loop, over the window.
  void AskLoopFrames(std::uint16_t loop);
  void AskCrossfade(std::uint16_t loop);
  GtkWindow* Toplevel() const;

  static gboolean OnPress(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean OnRelease(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer self);
  static gboolean OnDrawSeam(GtkWidget* area, cairo_t* cr, gpointer self);

  int slot_;
  Hooks hooks_;
  GtkWidget* area_ = nullptr;
  GtkWidget* scroll_ = nullptr;
  GtkAdjustment* adjustment_ = nullptr;
  GtkWidget* controls_ = nullptr;
  GtkWidget* play_ = nullptr;
  GtkWidget* loopPlay_ = nullptr;
  GtkWidget* asFz1_ = nullptr;
  GtkWidget* resampled_ = nullptr;
  GtkWidget* name_ = nullptr;
  GtkWidget* note_ = nullptr;
  GtkWidget* seam_ = nullptr;
  bool showing_ = false;  // Show() sets the controls: their signals are not the person's
  bool quiet_ = false;    // no tooltip on the waveform: pressed since the pointer came in
  EditorState state_;
  std::string undo_;
  std::string redo_;
  bool playingHere_ = false;
  std::optional<std::size_t> playFrame_;
  guint poll_ = 0;
};

}  // namespace desktop
