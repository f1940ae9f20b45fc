// The bank panel beside the slots (toolkit thread only): a backup folder's bank.tsv (or that of a
// disk image or full dump extracted by the host, shown read-only) as a
// list of its 64 voices (name, length, rate, loops, state), Backup and Restore of all or the
// selected voices with the whole run's progress and a Stop, and a double-click (or Enter) on
// a voice that opens its file into the selected slot, and a slot dropped on a voice (dragged
// by its header line, kSlotDragTarget) that is sent to that voice. The runs are the jobs of fz1 backup
// and fz1 restore, done on the host's thread (HostRequest::kBackup, kRestore, kShowBank).
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "desktop/inbox.h"
#include "jobs/wave_slots.h"

namespace desktop {

// What a slot's header line gives when dragged: the slot's index (0..3) as text, within fz1.
inline const GtkTargetEntry kSlotDragTarget{const_cast<gchar*>("application/x-fz1-slot"), GTK_TARGET_SAME_APP, 0};
// The slot's index is also kept on the dragged widget under this key, for the hint during a drag.
inline constexpr const char* kSlotDragIndex = "fz1-slot";

using jobs::BankVoice;

class BankPanel {
 public:
  struct Hooks {
    std::function<void(HostRequest)> ask;
    std::function<int()> selectedSlot;
    std::function<bool()> busy;
    std::function<GtkWindow*()> window;
    std::function<void(int slot, int voice)> sendSlot;  // a slot dropped on voice 1..64
    std::function<void(const std::string&)> hint;       // a passing line for the status line; "" takes it back
  };
  explicit BankPanel(Hooks hooks);
  GtkWidget* Widget() const { return box_; }

  // The folder's voices (rows for the voices it does not list are shown as not backed up).
  // `shownAs` heads the list (the folder, or the disk image or dump it was extracted from);
  // a read-only source offers no Backup into it.
  void ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly, const std::vector<BankVoice>& voices);
  // The run's progress: part 0..1 and a line; `running` false once the run has ended.
  void ShowRun(double part, const std::string& line, bool running);
  // The Stop presses since the window opened (the host's thread reads it during a run).
  int StopPresses() const { return stops_.load(); }
  // The list takes the keyboard (Ctrl+B), so the arrows and Enter work on it.
  void Focus();
  // What its buttons do, for the window's menu: a backup or restore of the voices selected
  // (all when none), a folder or an image chosen to show.
  void Run(bool backup);
  void Choose(bool image);

 private:
  std::string SelectedVoices() const;

  Hooks hooks_;
  GtkWidget* box_ = nullptr;
  GtkWidget* folderLabel_ = nullptr;
  GtkListStore* store_ = nullptr;
  GtkWidget* list_ = nullptr;
  GtkWidget* backup_ = nullptr;
  GtkWidget* restore_ = nullptr;
  GtkWidget* verify_ = nullptr;
  GtkWidget* stop_ = nullptr;
  GtkWidget* progress_ = nullptr;
  std::string folder_;
  bool readOnly_ = false;
  std::atomic<int> stops_ = 0;
  bool running_ = false;
  int dragOver_ = 0;  // the voice a slot is dragged over, 0 for none
};

}  // namespace desktop
