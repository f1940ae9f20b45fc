// The slots window, fz1 gui's own (toolkit thread only): the host's four wave slots,
// numbered 1 to 4 as the keys that pick them, each with its name, rate, length, unity note
// and format (and, at a rate the FZ-1 does not have, what the FZ-1 will do with it), a mark
// while it holds work not saved or only part of a voice, its waveform with the loops shaded
// and the sustain and release loops labelled above it, and the buttons Open, Save as,
// Receive from FZ-1 and Send to FZ-1; a wave file dropped on a slot opens into it. The slots scroll when the window
// is too low to show them all, so the window opens no taller than the screen's work area and
// can be made about 500 pixels high.
//
// Below the slots, always in the window: while a transfer runs, what it is doing (the
// transfer panel: what the driver waits for, frames, elapsed and remaining, and Stop now
// once a Cancel cannot end it), and the status area, which says what the last request did
// and, after a failure, the driver's two texts (shown in a message dialog as well).
//
// Keys: Ctrl+1 .. Ctrl+4 pick a slot; then Ctrl+O opens a file into it, Ctrl+S saves it,
// Ctrl+R receives from the FZ-1 and Ctrl+T sends to it; Ctrl+Q quits; the menu (F10) holds
// every command with its key, and Ctrl+? shows the keys in a window. Before Quit, Open or
// Receive replace work not saved, and before a wave at another rate than the FZ-1's is sent,
// the window asks. It asks the host's thread for everything through the inbox and shows
// what that thread tells it.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_player.h"
#include "desktop/bank_panel.h"
#include "desktop/command_menu.h"
#include "desktop/inbox.h"
#include "desktop/status_line.h"
#include "desktop/transfer_panel.h"
#include "desktop/waveform.h"
#include "jobs/wave_slots.h"
#include "wave/wave.h"

namespace desktop {

using jobs::kSlotCount;
using jobs::SlotPicture;

class SlotsWindow {
 public:
  // `sound`: the sound system Play goes through (opened at the first Play).
  explicit SlotsWindow(Inbox& inbox, audio::SoundSystem sound = audio::SoundSystem::kFirstReachable);
  ~SlotsWindow();
  SlotsWindow(const SlotsWindow&) = delete;
  SlotsWindow& operator=(const SlotsWindow&) = delete;

  GtkWindow* Window() const { return window_; }
  // The line under the title: where the FZ-1 is.
  void SetSubtitle(const std::string& text);
  void ShowSlot(int slot, SlotPicture picture);
  // The status area; after a failure also the driver's summary and detail texts.
  void SetStatus(const std::string& line, const std::string& summary = {}, const std::string& detail = {});
  // A failure in a message dialog over the window titled with what failed ("Receive into slot
  // 3 failed"), as well as in the status area (`line` and the two texts).
  void ShowFailure(const std::string& title, const std::string& line, const std::string& summary, const std::string& detail);
  // While a request runs the buttons rest and the window cannot be closed.
  void SetBusy(bool busy);
  // A request waits for the FZ-1's bank, which another program holds (Quit then gives the
  // wait up and closes).
  void SetWaitingForBank(bool waiting) { waitingForBank_ = waiting; }
  // The bank panel: a backup folder's voices, and a run's progress (see bank_panel.h).
  // The bank panel's voices, their files in `folder`, headed `shownAs` (the image or dump
  // they came from, when read-only).
  void ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly, const std::vector<BankVoice>& voices);
  void ShowBankRun(double part, const std::string& line, bool running);
  // The banks and voice blocks of the image, dump or draft the panel shows.
  void ShowInstrument(const jobs::ShownInstrument& instrument);
  // The Stop presses of the bank panel (any thread may read them).
  int BankStopPresses() const;
  // The transfer panel: what a transfer under way is doing.
  TransferPanel& Transfer() { return *transfer_; }
  // What came of a failed receive, offered as slot `intoSlot`: asked once the failure's
  // message dialog is closed, the answer going to the host (kKeepFragment, kDropFragment).
  void OfferFragment(int intoSlot, const std::string& question, const std::string& detail);

 private:
  struct Slot;
  // The window's panels, each built once by the constructor: the bank panel beside the
  // slots, the four slots (each its header line, waveform, editor and buttons), the transfer
  // panel and the status area under them.
  void BuildBankPanel(GtkWidget* beside);
  void BuildSlots(GtkWidget* column);
  std::unique_ptr<Slot> BuildSlot(int i);
  GtkWidget* BuildSlotHandle(Slot& slot);
  void BuildWaveArea(Slot& slot);
  GtkWidget* BuildSlotButtons(Slot& slot);
  void BuildTransferPanel(GtkWidget* column);
  void BuildStatusArea(GtkWidget* column);
  // The header bar's menu: every command (commands.h) by group, each with its shortcut; its
  // labels and what can be chosen follow the selected slot each time it opens.
  void BuildMenu();
  void UpdateMenu();
  void RunCommand(const Command& command);
  // The offer of a failed receive's frames, asked now.
  void AskFragment();
  static gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer slot);
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  // `voice` (kSend): the FZ-1 voice the voice dialog opens on, 0 for the driver's own choice.
  void Ask(HostRequest::Kind kind, int slot, int voice = 0);
  void Select(int slot);
  void ChooseFile(int slot, bool save);
  void UpdateSlotText(int slot);
  // Whether the work in the slot may go (none there, or the person says so).
  bool MayReplace(int slot, const std::string& doing);
  // 1: resample, 0: send as it is, -1: cancel; 0 for a wave at an FZ-1 rate.
  int AskResample(int slot);
  // A question in a modal dialog over the window: the response of the button chosen.
  int Question(const std::string& text, const std::string& detail,
               std::initializer_list<std::pair<const char*, int>> buttons, int defaultResponse);
  void Quit();
  // A line of the editor for the status line, also on standard output as the host's lines are.
  void Tell(const std::string& line);
  void ShowStatusLine();
  audio::SoundPlayer* Player(std::string* why);

  Inbox& inbox_;
  GtkWindow* window_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkWidget* status_ = nullptr;
  StatusLine statusLine_;  // what status_ shows
  GtkWidget* summary_ = nullptr;
  GtkWidget* detail_ = nullptr;
  std::unique_ptr<TransferPanel> transfer_;
  std::array<std::unique_ptr<Slot>, kSlotCount> slots_;
  int selected_ = 0;
  bool busy_ = false;
  bool waitingForBank_ = false;  // the request under way waits for the FZ-1's bank
  bool quitWhenFree_ = false;    // Quit was asked during that wait, which it gave up
  audio::SoundSystem sound_;
  std::unique_ptr<audio::SoundPlayer> player_;
  std::unique_ptr<BankPanel> bank_;
  GtkWidget* bankToggle_ = nullptr;
  GtkWidget* menuButton_ = nullptr;
  std::vector<CommandItem> menuItems_;
  GtkWidget* failureDialog_ = nullptr;  // the failure's message dialog while it is open
  struct Offer {
    int slot = -1;
    std::string question, detail;
  };
  std::optional<Offer> offer_;  // waits for the failure's dialog to close
};

// The text of the slot's facts line: rate (with what the FZ-1 does with one it does not
// have), frames and length, unity note, format, loops, file; "empty" for none.
std::string SlotFacts(const SlotPicture& picture);

}  // namespace desktop
