// The bank panel beside the slots (toolkit thread only): a backup folder's bank.tsv (or that of a
// disk image or full dump extracted by the host, shown read-only) as a
// list of its 64 voices (name, length, rate, loops, state), Backup and Restore of all or the
// selected voices with the whole run's progress and a Stop, and a double-click (or Enter) on
// a voice that opens its file into the selected slot, and a slot dropped on a voice (dragged
// by its header line, kSlotDragTarget) that is sent to that voice. The runs are the jobs of fz1 backup
// and fz1 restore, done on the host's thread (HostRequest::kBackup, kRestore, kShowBank).
//
// An image or dump shown brings its banks: under the slots and the panel, the keyboard of the
// bank chosen (desktop/keyboard_view.h), the split under the pointer said with its keys and
// velocities and its voice selected in the list; beside the list, the envelopes of the voice
// selected (desktop/envelope_view.h). The panel changes what it shows through the commands'
// jobs on the host's thread (HostRequest::kChangeBank, jobs/shown_bank.h): New image…, a slot
// dropped on the panel while it shows an image is put on it, Delete of the selected voices'
// files, Label… of the disk, a point of an envelope dragged; Plan from slots or Plan from
// folder… lays out an instrument as fz1 dump build would, shown as a draft whose zones'
// edges are dragged on the keyboard, and Build… writes it.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/envelope_view.h"
#include "desktop/inbox.h"
#include "desktop/keyboard_view.h"
#include "jobs/shown_bank.h"
#include "jobs/shown_instrument.h"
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
  // The keyboard of the banks, for the window to lay out under the slots and the panel; it
  // shows while the panel does and what it shows has banks.
  GtkWidget* KeyboardWidget() const { return strip_; }

  // The folder's voices (rows for the voices it does not list are shown as not backed up).
  // `shownAs` heads the list (the folder, or the disk image or dump it was extracted from);
  // a read-only source offers no Backup into it.
  void ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly, const std::vector<BankVoice>& voices);
  // The banks and voice blocks of the image, dump or draft shown (after ShowBank).
  void ShowInstrument(const jobs::ShownInstrument& instrument);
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
  std::vector<int> SelectedVoiceNumbers() const;
  void BuildInstrumentArea();
  // A change of the panel's, done on the host's thread; called `what` in a failure's title.
  void Change(const std::string& what, std::function<void(jobs::ShownBank&, const jobs::WaveSlots&)> change);
  void ShowKeyBank(int bank);
  // The list's voice under the pointer on the keyboard, or picked: selected in the list.
  void SelectVoice(int voice);
  void VoiceSelected();
  void UpdateButtons();
  void UpdateStrip();
  bool ShowsImage() const { return instrument_.source == jobs::ShownInstrument::Source::kImage; }
  bool ShowsDraft() const { return instrument_.source == jobs::ShownInstrument::Source::kDraft; }
  void NewImage();
  void Relabel();
  void DeleteSelected();
  void PlanFromSlots();
  void PlanFromFolder();
  void BuildDraft(jobs::DiskFit fit);
  void BuildAsPlanned() { BuildDraft(jobs::DiskFit::kAsPlanned); }
  void BuildFitted() { BuildDraft(jobs::DiskFit::kFit); }
  void BuildOnTwoDisks() { BuildDraft(jobs::DiskFit::kTwoDisks); }
  void Discard();
  // `act` on the widget's signal (a button's clicked, a menu item's activate), while the
  // panel is free to change what it shows.
  template <void (BankPanel::*act)()>
  void OnActivate(GtkWidget* widget, const char* signal) {
    g_signal_connect(widget, signal, G_CALLBACK(+[](GtkWidget*, gpointer s) {
                       auto* self = static_cast<BankPanel*>(s);
                       if (!self->running_ && !self->hooks_.busy()) (self->*act)();
                     }), this);
  }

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
  int dragOver_ = 0;  // the voice a slot is dragged over, 0 for none; -1 over an image shown
  // The instrument's part of the panel.
  jobs::ShownInstrument instrument_;
  int shownBank_ = 0;
  GtkWidget* strip_ = nullptr;         // the keyboard strip: the bank chosen, the split said, the keys
  GtkWidget* bankChooser_ = nullptr;
  GtkWidget* splitSaid_ = nullptr;
  std::unique_ptr<KeyboardView> keyboard_;
  std::unique_ptr<EnvelopeView> envelopes_;
  GtkWidget* newImage_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* delete_ = nullptr;
  GtkWidget* planSlots_ = nullptr;
  GtkWidget* planFolder_ = nullptr;
  GtkWidget* build_ = nullptr;  // a menu of the three ways to build
  GtkWidget* buildAsPlanned_ = nullptr;
  GtkWidget* buildFitted_ = nullptr;
  GtkWidget* buildOnTwoDisks_ = nullptr;
  GtkWidget* discard_ = nullptr;
  GtkWidget* planRow_ = nullptr;  // Label… and Delete, or Build… and Discard
  bool choosing_ = false;  // the bank chooser filled by the panel itself
  std::string shownHead_;  // what heads the list
};

}  // namespace desktop
