// The desktop host window (toolkit thread only): the host's four wave slots, each with its
// name, rate, frames and format, its waveform with the loops shaded and the sustain and
// release loops marked, and the buttons Open, Save as, Receive from FZ-1 and Send to FZ-1;
// a wave file dropped on a slot opens into it. A status line says what the last request
// did and, after a failure, shows the driver's two texts.
//
// Keys: Ctrl+1 .. Ctrl+4 pick a slot; then Ctrl+O opens a file into it, Ctrl+S saves it,
// Ctrl+R receives from the FZ-1 and Ctrl+T sends to it; Ctrl+Q quits. The window asks the
// host's thread for everything through the inbox and shows what that thread tells it.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_player.h"
#include "desktop/bank_panel.h"
#include "desktop/inbox.h"
#include "desktop/waveform.h"
#include "hostapp/wave.h"

namespace desktop {

inline constexpr int kSlotCount = 4;

// A slot as the host's thread hands it over (immutable once made).
struct SlotPicture {
  std::shared_ptr<const hostapp::Wave> wave;  // null: the slot is empty
  std::string file;                           // where it was loaded from or saved to
  hostapp::LoopMarks marks;
};

class HostWindow {
 public:
  // `sound`: the sound system Play goes through (opened at the first Play).
  explicit HostWindow(Inbox& inbox, audio::SoundSystem sound = audio::SoundSystem::kFirstReachable);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  GtkWindow* Window() const { return window_; }
  void ShowSlot(int slot, SlotPicture picture);
  // The status line; after a failure also the driver's summary and detail texts.
  void SetStatus(const std::string& line, const std::string& summary = {}, const std::string& detail = {});
  // While a request runs the buttons rest and the window cannot be closed.
  void SetBusy(bool busy);
  // The bank panel: a backup folder's voices, and a run's progress (see bank_panel.h).
  void ShowBank(const std::string& folder, const std::vector<BankVoice>& voices);
  void ShowBankRun(double part, const std::string& line, bool running);
  // The Stop presses of the bank panel (any thread may read them).
  int BankStopPresses() const;

 private:
  struct Slot;
  static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer slot);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  void Ask(HostRequest::Kind kind, int slot);
  void Select(int slot);
  void ChooseFile(int slot, bool save);
  void UpdateSlotText(int slot);
  // A line of the editor for the status line, also on standard output as the host's lines are.
  void Tell(const std::string& line);
  audio::SoundPlayer* Player(std::string* why);

  Inbox& inbox_;
  GtkWindow* window_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* detail_ = nullptr;
  std::array<std::unique_ptr<Slot>, kSlotCount> slots_;
  int selected_ = 0;
  bool busy_ = false;
  audio::SoundSystem sound_;
  std::unique_ptr<audio::SoundPlayer> player_;
  std::unique_ptr<BankPanel> bank_;
};

}  // namespace desktop
