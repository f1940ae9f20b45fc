/*
 * Runs the window's requests in one loop on the host's thread and turns the driver's callbacks
 * into one picture of the transfer under way. Run installs the frontend and its hooks, then hands
 * each request to the slots, the bank panel or the driver session, holding the built-in bank
 * around those that need it. Receive and Send bracket the session call with BeginTransfer and
 * EndTransfer; between the two watch_ is set, and Follow, called from the poll and wait hooks,
 * reads it. Whatever reaches the window goes through Toolkit::Post in closures that carry copies,
 * so the host's members are not read on the toolkit's thread.
 */
#include "desktop/desktop_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <iostream>

#include "hostapp/host.h"
#include "jobs/given_files.h"
#include "jobs/bank_progress.h"
#include "jobs/progress_lines.h"

namespace desktop {

namespace {

namespace pl = platform;

// Slots are counted from 0 inside and from 1 in what the person reads: slot 0 is "slot 1".
std::string Slot(int slot) { return "slot " + std::to_string(slot + 1); }

// What a failure of the request is called in its message's title.
std::string WhatFailed(const HostRequest& r) {
  switch (r.kind) {
    case HostRequest::kOpen: return "Open into " + Slot(r.slot) + " failed";
    case HostRequest::kSaveAs: return "Save of " + Slot(r.slot) + " failed";
    case HostRequest::kReceive: return "Receive into " + Slot(r.slot) + " failed";
    case HostRequest::kSend: return "Send of " + Slot(r.slot) + " failed";
    case HostRequest::kEdit:
    case HostRequest::kUndo:
    case HostRequest::kRedo:
    case HostRequest::kCopy:
    case HostRequest::kCut:
    case HostRequest::kPaste: return "Edit of " + Slot(r.slot) + " failed";
    case HostRequest::kKeepAsSlot:
    case HostRequest::kKeepFragment: return "Keeping a new " + Slot(r.slot) + " failed";
    case HostRequest::kDropFragment: break;
    case HostRequest::kShowBank: return "Showing the bank failed";
    case HostRequest::kBackup: return "Backup failed";
    case HostRequest::kRestore: return "Restore failed";
    case HostRequest::kChangeBank: return r.what + " failed";
    case HostRequest::kQuit: break;
  }
  // Kinds that break out of the switch have no title of their own; with the empty string, Failure
  // uses its own line as the title.
  return {};
}

// A backup or restore of the bank panel: the run's figures on the panel's progress bar, its
// lines on the status line, the panel's Stop as the stop presses.
class PanelFace : public jobs::BankRunFace {
 public:
  // The window's count of Stop presses runs on from run to run, so its value now is kept and
  // StopPresses tells only those made since: a count of 3 here and 5 later is 2 presses.
  PanelFace(Toolkit& toolkit, SlotsWindow* window, std::function<void(const std::string&)> say)
      : toolkit_(toolkit), window_(window), say_(std::move(say)), stopsBefore_(window->BankStopPresses()) {}
  void Poll() override {}
  int StopPresses() const override { return window_->BankStopPresses() - stopsBefore_; }
  void Update(const jobs::BankProgress& run, bool now) override {
    const auto t = std::chrono::steady_clock::now();
    // At most one update in 100 ms reaches the window, unless the caller asks for it now; a
    // skipped one leaves shown_ alone, so the interval still counts from the last one shown.
    if (!now && t - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = t;
    const jobs::BankFigures f = run.Figures();
    // The voice being moved is one past those done: 3 done of 64 reads "voice 4 of 64". The
    // minimum keeps the last figure at "voice 64 of 64" once all are done.
    std::string line = "voice " + std::to_string(std::min(f.voicesDone + 1, f.voices)) + " of " + std::to_string(f.voices);
    if (f.voice > 0) line += ": " + std::to_string(f.voice) + (f.name.empty() ? "" : " " + f.name);
    char tail[64];
    std::snprintf(tail, sizeof tail, ", %.0f %%", f.part * 100);
    line += tail;
    // Rounded up to whole seconds, so 1 ms to 1000 ms left reads 1 s and 1001 ms reads 2 s; 0 s is
    // shown only when nothing is left.
    if (f.remainingMs) line += ", about " + std::to_string((*f.remainingMs + 999) / 1000) + " s left";
    toolkit_.Post([w = window_, part = f.part, line] { w->ShowBankRun(part, line, true); });
  }
  void Say(const std::string& line, bool) override { say_(line); }

 private:
  Toolkit& toolkit_;
  SlotsWindow* window_;
  std::function<void(const std::string&)> say_;
  int stopsBefore_;
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace

// The session, the ports, the toolkit, the inbox and the window are held by reference or pointer,
// so they must outlive this object. The frontend asks for the owner window through a function,
// which lets it call window->Window() when it needs it instead of here.
DesktopHost::DesktopHost(Toolkit& toolkit, Inbox& inbox, jobs::DriverSession& session, SlotsWindow* window,
                         const jobs::PortOptions& ports, Look look)
    : toolkit_(toolkit), inbox_(inbox), session_(session), window_(window),
      frontend_(toolkit, inbox, [window] { return window->Window(); }, look), ports_(ports) {}

void DesktopHost::Run(const std::vector<std::string>& files, const std::optional<std::string>& backupFolder) {
  hostapp::Host& host = hostapp::TheHost();
  // The frontend must be in place before the session opens, and the previous one comes back only
  // after the session has closed, so windows the driver makes or destroys at either end still meet
  // this frontend.
  pl::Frontend* previous = pl::SetFrontend(&frontend_);
  // The dialog's choices are read while its window still exists; afterwards there would be no
  // controls to read. dialogAnswered_ then lets Follow show what the transfer waits for and does.
  frontend_.SetModalEndHook([this](pl::HWND dialog) {
    outcome_ = jobs::ReadVoiceDialog(dialog);
    dialogAnswered_ = true;
  });
  frontend_.SetPollHook([this] { Follow(); });
  frontend_.SetWindowGoneHook([this](pl::HWND window) {
    // The progress display going away marks the end of the data phase. Outside a transfer watch_
    // is null and the hook does nothing.
    if (watch_ && jobs::IsProgressWindow(window)) watch_->DataPhaseEnded();
  });
  session_.Open(host.Window().Handle());
  jobs::OpenGivenFiles(files, backupFolder, slots_, bank_, *this, [this](const std::string& title) { failureTitle_ = title; });
  failureTitle_.clear();
  for (;;) {
    HostRequest r = inbox_.WaitForRequest([this] { frontend_.DispatchQueued(); });
    if (r.kind == HostRequest::kQuit) break;
    Busy(true);
    failureTitle_ = WhatFailed(r);
    // Declared outside the block that fills it, so the hold lasts through the switch below and not
    // just through the wait.
    std::unique_ptr<jobs::DriverSession::BankHold> bankHeld;
    bool gaveUp = false;
    if (r.kind == HostRequest::kReceive || r.kind == HostRequest::kSend || r.kind == HostRequest::kBackup ||
        r.kind == HostRequest::kRestore) {
      inbox_.TakeStopNow();  // a press before the wait began is for none
      bool waited = false;
      bankHeld = session_.HoldBuiltInBank(
          [this, &waited](std::string line) {
            // Ctrl-C means nothing to a person at the window, so the line is cut from that hint
            // on; a line without it stays whole.
            if (const std::size_t hint = line.find(" (Ctrl-C gives up)"); hint != std::string::npos) line.erase(hint);
            // Remembers that the transfer panel was put into its waiting state, so it is taken out
            // of it only when it was.
            waited = true;
            Status("The FZ-1's bank is in use: " + line + "; this request goes on when it is free.");
            TransferPicture p;
            p.title = "Waiting for the FZ-1's bank";
            p.activity = line + " · Stop waiting gives the request up";
            p.waitForBank = true;
            toolkit_.Post([w = window_, p] {
              w->Transfer().Show(p);
              w->SetWaitingForBank(true);
            });
          },
          [this] { return inbox_.TakeStopNow(); }, &gaveUp);
      if (waited) toolkit_.Post([w = window_] {
        w->Transfer().Idle();
        w->SetWaitingForBank(false);
      });
      if (gaveUp) Status("Given up: the request was not made, and the FZ-1's bank stays the other program's.");
    }
    // A request given up skips its work but still runs the end of the loop, which turns the busy
    // state off again.
    if (!gaveUp) switch (r.kind) {
      case HostRequest::kOpen: slots_.Open(r.slot, r.path); break;
      case HostRequest::kSaveAs: slots_.SaveAs(r.slot, r.path); break;
      case HostRequest::kReceive: Receive(r.slot); break;
      case HostRequest::kSend: Send(r.slot, r.resample, r.voice); break;
      case HostRequest::kEdit: slots_.Edit(r.slot, r.what, r.edit); break;
      case HostRequest::kUndo: slots_.StepHistory(r.slot, true); break;
      case HostRequest::kRedo: slots_.StepHistory(r.slot, false); break;
      case HostRequest::kCopy: slots_.Copy(r.slot, r.range); break;
      case HostRequest::kCut: slots_.Cut(r.slot, r.range); break;
      case HostRequest::kPaste: slots_.Paste(r.slot, r.range); break;
      case HostRequest::kKeepAsSlot: slots_.KeepAsNewSlot(r.slot, r.range); break;
      case HostRequest::kKeepFragment: slots_.KeepFragment(r.slot, true); break;
      case HostRequest::kDropFragment: slots_.KeepFragment(r.slot, false); break;
      case HostRequest::kShowBank: bank_.Show(r.path); break;
      case HostRequest::kBackup: RunBank(true, r); break;
      case HostRequest::kRestore: RunBank(false, r); break;
      // The change travels in the request as a function and is called here, on the host's thread,
      // where the bank and the slots may be touched.
      case HostRequest::kChangeBank: r.bankChange(bank_, slots_); break;
      case HostRequest::kQuit: break;
    }
    // Released before the queued messages are dispatched, so the bank is not kept from other
    // programs any longer than the request needs. For requests without a hold the pointer is null
    // and this does nothing.
    bankHeld.reset();
    // The host's own message loop: what the person did meanwhile elsewhere is taken now.
    frontend_.DispatchQueued();
    inbox_.TakeStopNow();  // a Stop now pressed as the transfer ended is for none
    Busy(false);
  }
  session_.Close();
  pl::SetFrontend(previous);
}

void DesktopHost::Status(const std::string& line, const std::string& summary, const std::string& detail) {
  std::cout << line << "\n";
  // The detail is printed only together with a summary; the window gets all three either way.
  if (!summary.empty()) std::cout << "  " << summary << "\n  " << detail << "\n";
  std::cout.flush();
  toolkit_.Post([w = window_, line, summary, detail] { w->SetStatus(line, summary, detail); });
}

void DesktopHost::Failure(const std::string& line, const std::string& summary, const std::string& detail) {
  std::cout << line << "\n  " << summary << "\n  " << detail << "\n";
  std::cout.flush();
  // The title is worked out here, on the host's thread, because failureTitle_ changes with the
  // next request and the closure may run after that.
  toolkit_.Post([w = window_, title = failureTitle_.empty() ? line : failureTitle_, line, summary, detail] {
    w->ShowFailure(title, line, summary, detail);
  });
}

void DesktopHost::ShowSlot(int slot, const jobs::SlotPicture& picture) {
  toolkit_.Post([w = window_, slot, picture] { w->ShowSlot(slot, picture); });
}

void DesktopHost::ShowBank(const std::string& folder, const std::string& shownAs, bool readOnly,
                           const std::vector<jobs::BankVoice>& voices) {
  // A backup folder says what the FZ-1 held; a disk image or a dump, shown read-only, does not.
  if (!readOnly) known_.FromBankFolder(voices);
  // Kept for RunBank, which passes the voices to known_ after a restore.
  shownVoices_ = voices;
  toolkit_.Post([w = window_, folder, shownAs, readOnly, voices] { w->ShowBank(folder, shownAs, readOnly, voices); });
}

void DesktopHost::ShowBankRun(double part, const std::string& line, bool running) {
  toolkit_.Post([w = window_, part, line, running] { w->ShowBankRun(part, line, running); });
}

void DesktopHost::ShowInstrument(const jobs::ShownInstrument& instrument) {
  toolkit_.Post([w = window_, instrument] { w->ShowInstrument(instrument); });
}

void DesktopHost::OfferFragment(int intoSlot, const std::string& question, const std::string& detail) {
  toolkit_.Post([w = window_, intoSlot, question, detail] { w->OfferFragment(intoSlot, question, detail); });
}

void DesktopHost::Busy(bool busy) {
  toolkit_.Post([w = window_, busy] { w->SetBusy(busy); });
}

void DesktopHost::BeginTransfer(int slot, bool sending) {
  // From here until EndTransfer the hooks find a watch, and Follow does its work.
  watch_ = std::make_unique<hostapp::TransferWatch>(hostapp::TheHost(), slot, sending, session_.Devices());
  watch_->SetWaitHook([this] { Follow(); });
  sending_ = sending;
  cancelTold_ = false;
  dialogAnswered_ = false;
  // Set one interval back so that the Follow at the end of this method draws at once: at tick 5000
  // it becomes 4900, and 5000 - 4900 is not below 100. Near tick 0 the unsigned subtraction wraps,
  // and the one in Follow wraps back to the same 100.
  lastShown_ = pl::GetTickCount() - kPanelMs;
  lastSaid_.clear();
  percent_ = "0.0";
  frontend_.SetDataComplete(false);
  // A Stop now pressed before this transfer began must not stop it.
  inbox_.TakeStopNow();
  Follow();
}

jobs::TransferSeen DesktopHost::EndTransfer() {
  // The watch and the Cancel flag are read before the watch goes; after the reset Follow returns
  // at its first line, even if the driver polls again.
  const jobs::TransferSeen seen = jobs::SeenBy(*watch_, frontend_.CancelPressed());
  watch_.reset();
  toolkit_.Post([w = window_] { w->Transfer().Idle(); });
  return seen;
}

// Called often, from inside the driver's polls and waits. Cancel and Stop now are looked at on
// every call; the panel, standard output and the text beside the progress display come after the
// time check and so at most once per kPanelMs.
void DesktopHost::Follow() {
  if (!watch_) return;
  // The frontend's flag stays set until ResetCancel, so cancelTold_ makes sure the watch hears of
  // the press once per transfer.
  if (frontend_.CancelPressed() && !cancelTold_) {
    watch_->CancelPressed();
    cancelTold_ = true;
  }
  hostapp::TransferReport r = watch_->Report();
  using Phase = hostapp::TransferReport::Phase;
  if (!dialogAnswered_) {
    // Nothing goes to the FZ-1 before the voice dialog is answered.
    r.wait.clear();
  }
  // Stopping at once is offered only when the transfer has been cancelled, is finishing or is
  // waiting for something, and not again once it has been stopped.
  const bool canStop = !watch_->Stopped() && (r.cancelPressed || r.phase == Phase::kFinishing ||
                                              r.phase == Phase::kCancelled || !r.wait.empty());
  // The press is taken first, whatever canStop says: one that comes while stopping is not offered
  // is dropped and cannot take effect later.
  if (inbox_.TakeStopNow() && canStop) watch_->Stop();
  const std::uint32_t now = pl::GetTickCount();
  // The difference is unsigned, so it stays right when the tick count wraps past its largest
  // value.
  if (now - lastShown_ < kPanelMs) return;
  lastShown_ = now;
  TransferPicture p;
  p.title = sending_ ? "Sending " + Slot(current_) + (outcome_.voice > 0 ? " to FZ-1 voice " + std::to_string(outcome_.voice) : "")
                     : "Receiving " + (outcome_.voice > 0 ? "FZ-1 voice " + std::to_string(outcome_.voice) : std::string("a voice")) +
                           " into " + Slot(current_);
  // One percentage in every place: the one the driver's display shows (and 100 once every
  // frame is in, which the display then shows too), kept after the display has gone.
  frontend_.SetDataComplete(r.DataComplete());
  // The display's own text comes first. When it gives none, finished data counts as 100.0, and
  // otherwise percent_ keeps the last value shown, so the figure does not fall back when the
  // display closes.
  if (std::string shown = jobs::DisplayedPercentage(jobs::ShownProgressWindow(), r.DataComplete()); !shown.empty()) {
    percent_ = shown;
  } else if (r.DataComplete()) {
    percent_ = "100.0";
  }
  // Without figures there is no percentage either, and strtod of the empty text gives a fraction
  // of 0. With figures, "42.5" becomes 0.425.
  const std::string percent = r.Figures().empty() ? std::string() : percent_;
  p.fraction = std::strtod(percent.c_str(), nullptr) / 100.0;
  p.figures = percent.empty() ? r.Figures() : percent + " % · " + r.Figures();
  std::string activity = dialogAnswered_ ? r.Activity() : "the driver's dialog asks which voice";
  if (!r.wait.empty()) activity += (activity.empty() ? "" : "; ") + r.wait;
  if (canStop) activity += std::string(activity.empty() ? "" : " · ") + "Stop now ends it at once";
  p.activity = activity;
  p.canStop = canStop;
  // Each new thing it waits for or does is said on standard output too, once.
  const std::string said = !dialogAnswered_ ? std::string()
                           : r.wait.empty() ? r.Activity(false)
                                            : r.wait.substr(0, r.wait.find(':'));
  // What is compared is the wait's text up to its first colon, or the activity when there is no
  // wait, so a change after the colon alone prints no new line.
  if (said != lastSaid_) {
    lastSaid_ = said;
    if (!said.empty()) std::cout << "  " << said << "\n" << std::flush;
  }
  toolkit_.Post([w = window_, p] { w->Transfer().Show(p); });
  // Beside the driver's progress display too: the frames and the times (the display beside
  // them shows the percentage).
  std::string beside;
  // Built up in parts: frames and times first, then the activity after a blank line. With neither,
  // the text is empty and the frontend shows nothing beside the display.
  if (!r.Figures().empty()) {
    beside = std::to_string(r.framesMoved) + " of " + std::to_string(r.framesTotal) + " frames\n" +
             hostapp::FormatDuration(r.elapsedMs) + " elapsed";
    if (r.DataComplete()) beside += "\nall in";
    else if (r.remainingMs) beside += "\nabout " + hostapp::FormatDuration(*r.remainingMs) + " remaining";
  }
  if (!activity.empty()) beside += (beside.empty() ? "" : "\n\n") + activity;
  frontend_.ShowBesideProgress(beside);
}

// The slot, the outcome and the Cancel flag are set afresh before BeginTransfer, because its first
// Follow already reads them. The slot takes the result before known_ is told, so known_ is handed
// the slot as it stands after the transfer.
void DesktopHost::Receive(int slot) {
  current_ = slot;
  outcome_ = {};
  frontend_.ResetCancel();
  frontend_.SetVoiceNotes(known_.Notes());
  BeginTransfer(slot, false);
  slots_.ReceiveBegins(slot);
  const jobs::TransferResult r = session_.Receive(slot);
  const jobs::TransferSeen seen = EndTransfer();
  slots_.Received(session_, slot, r, seen, outcome_);
  known_.Received(outcome_.voice, jobs::DecideTransferEnd(false, r, seen), r, hostapp::TheHost().GetSlot(slot));
}

// `voice` > 0: the voice dialog opens on that voice (the slot was dropped on it in the bank panel).
void DesktopHost::Send(int slot, bool resample, int voice) {
  // A refused send returns before any state of the last transfer is touched.
  if (!slots_.MaySend(slot, resample)) return;
  current_ = slot;
  outcome_ = {};
  frontend_.ResetCancel();
  frontend_.Preset(slots_.SendPreset(slot, voice));
  frontend_.SetVoiceNotes(known_.Notes());
  const std::string name = slots_.SendName(slot);
  // OK goes on only while the loop boxes name loops the slot's wave has.
  frontend_.SetOkCheck([this, slot, name](pl::HWND dialog) -> std::string {
    // The loops are fetched at each press of OK. A problem is said on the status line and
    // returned, which keeps the dialog open for another try; an empty string lets OK through.
    const std::optional<jobs::JobError> problem = jobs::LoopBoxesProblem(dialog, name, hostapp::TheHost().GetSlot(slot).loops);
    if (!problem) return "";
    Status("Not sent so: " + std::string(problem->what()));
    return problem->what();
  });
  BeginTransfer(slot, true);
  const jobs::TransferResult r = session_.Send(slot, name);
  // The check belongs to this send alone; left in place, it would also be asked in the voice
  // dialog of a later receive, with this slot's loops.
  frontend_.SetOkCheck(nullptr);
  const jobs::TransferSeen seen = EndTransfer();
  slots_.Sent(session_, slot, r, seen, outcome_);
  known_.Sent(outcome_.voice, jobs::DecideTransferEnd(true, r, seen), hostapp::TheHost().GetSlot(slot));
}

void DesktopHost::RunBank(bool backup, const HostRequest& r) {
  // Made anew for each run, so that Stop presses are counted from its start.
  PanelFace face(toolkit_, window_, [this](const std::string& line) { Status(line); });
  bank_.Run(backup, r, session_, ports_, slots_, face);
  if (backup) known_.BackedUp(r.what);
  else known_.Restored(r.what, shownVoices_);
}

}  // namespace desktop
