// The host of fz1 gui on its own thread: it takes the slots window's requests from the inbox
// one at a time, does each with the slots and the bank panel (jobs/wave_slots.h,
// jobs/shown_bank.h) and the driver session, and shows what they tell in the window, posted
// to the toolkit's thread. While the driver runs a transfer it follows it: the Cancel pressed
// on the driver's progress display, Stop now, and the transfer panel.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_frontend.h"
#include "desktop/slots_window.h"
#include "desktop/inbox.h"
#include "desktop/toolkit.h"
#include "hostapp/transfer_watch.h"
#include "jobs/dialog_choices.h"
#include "jobs/driver_session.h"
#include "jobs/known_voices.h"
#include "jobs/port_options.h"
#include "jobs/shown_bank.h"
#include "jobs/wave_slots.h"

namespace desktop {

class DesktopHost : private jobs::SlotsFace {
 public:
  // `look`: how the driver's windows are drawn.
  DesktopHost(Toolkit& toolkit, Inbox& inbox, jobs::DriverSession& session, SlotsWindow* window,
              const jobs::PortOptions& ports, Look look);

  // Opens the files where they belong (jobs/given_files.h: sound and voice files into the
  // slots, a dump, an image or a backup folder into the bank panel, after `backupFolder`),
  // then does the window's requests until it asks to quit.
  void Run(const std::vector<std::string>& files, const std::optional<std::string>& backupFolder);

 private:
  // jobs::SlotsFace: on standard output and in the window.
  void Status(const std::string& line, const std::string& summary = {}, const std::string& detail = {}) override;
  void Failure(const std::string& line, const std::string& summary, const std::string& detail) override;
  void ShowSlot(int slot, const jobs::SlotPicture& picture) override;
  void ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                const std::vector<jobs::BankVoice>& voices) override;
  void ShowBankRun(double part, const std::string& line, bool running) override;
  void OfferFragment(int intoSlot, const std::string& question, const std::string& detail) override;
  void ShowInstrument(const jobs::ShownInstrument& instrument) override;

  void Busy(bool busy);
  void Receive(int slot);
  void Send(int slot, bool resample, int voice);
  void RunBank(bool backup, const HostRequest& r);
  // A transfer followed: its watch, and the panel in the window (at most ten times a second).
  void BeginTransfer(int slot, bool sending);
  // What the watch saw; the panel goes.
  jobs::TransferSeen EndTransfer();
  // Where the host sees the transfer while the driver runs it: the Cancel pressed, Stop now,
  // and the panel.
  void Follow();

  static constexpr std::uint32_t kPanelMs = 100;

  Toolkit& toolkit_;
  Inbox& inbox_;
  jobs::DriverSession& session_;
  SlotsWindow* window_;
  DesktopFrontend frontend_;
  const jobs::PortOptions& ports_;
  jobs::WaveSlots slots_{*this};
  jobs::ShownBank bank_{*this};
  jobs::VoiceDialogOutcome outcome_;
  jobs::KnownVoices known_;  // beside the voice dialog's entries
  std::vector<jobs::BankVoice> shownVoices_;  // the bank panel's
  int current_ = 0;
  std::unique_ptr<hostapp::TransferWatch> watch_;  // the transfer under way
  bool sending_ = false;
  bool cancelTold_ = false;
  bool dialogAnswered_ = false;  // the voice dialog of the transfer under way has ended
  std::uint32_t lastShown_ = 0;
  std::string lastSaid_;
  std::string percent_;  // the driver's percentage last shown
  std::string failureTitle_;  // what a failure of the request under way is called
};

}  // namespace desktop
