// fz1 gui: the host's four wave slots in a desktop window, and fz1 send and receive --gui:
// the driver's dialogs as desktop windows. The toolkit runs on a thread of its own and only
// presents; this, the host's thread, loads and saves the slots and calls the driver, and
// inside the driver's calls the desktop frontend turns the person's input into the window
// messages the driver's dialogs answer.
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/desktop.h"
#include "cli/session.h"
#include "desktop/desktop_frontend.h"
#include "desktop/host_window.h"
#include "desktop/inbox.h"
#include "desktop/toolkit.h"
#include "editing/edit_history.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "hostapp/loop_marks.h"
#include "hostapp/resample.h"
#include "hostapp/transfer_watch.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_run.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "emulator/command.h"
#include "jobs/driver_session.h"
#include "jobs/progress_lines.h"
#include "jobs/send_wave.h"
#include "jobs/unseen_transfer.h"
#include "resources/dialogs.h"

namespace cli {

namespace {

namespace pl = platform;
namespace fs = std::filesystem;
using namespace resources::sample_list;

// What the voice dialog ended on: the voice (1..64, 0 when not confirmed) and, for a send,
// the loop box positions.
struct DialogOutcome {
  int voice = 0;
  int sustain = -1;
  int release = -1;
};

DialogOutcome ReadDialog(pl::HWND dialog) {
  DialogOutcome out;
  if (pl::DialogEndCode(dialog) != pl::IDOK) return out;
  out.voice = jobs::ListedVoice(dialog);
  if (pl::IsWindowEnabled(pl::GetDlgItem(dialog, kSustainLoop))) {
    out.sustain = static_cast<int>(pl::SendDlgItemMessage(dialog, kSustainLoop, pl::CB_GETCURSEL, 0, 0));
    out.release = static_cast<int>(pl::SendDlgItemMessage(dialog, kReleaseLoop, pl::CB_GETCURSEL, 0, 0));
  }
  return out;
}

std::string Frames(const hostapp::Wave& w) {
  return std::to_string(w.Frames()) + " frames at " + std::to_string(w.samplesPerSec) + " Hz";
}

// The driver's dialogs on the desktop for one transfer of fz1 send or receive.
class DesktopDialogs : public TransferDialogs {
 public:
  bool Start(const jobs::DialogChoices& c, bool sending, std::string* why) {
    if (!toolkit_.Start(why)) return false;
    pl::SetScreenSize(toolkit_.ScreenWidth(), toolkit_.ScreenHeight());
    frontend_ = std::make_unique<desktop::DesktopFrontend>(toolkit_, inbox_, nullptr);
    frontend_->Preset(jobs::AnswersOf(c, sending));
    frontend_->SetModalEndHook([this](pl::HWND dialog) { outcome_ = ReadDialog(dialog); });
    previous_ = pl::SetFrontend(frontend_.get());
    return true;
  }
  ~DesktopDialogs() override { Finish(); }

  int ChosenVoice() const override { return outcome_.voice; }
  void CheckLoopBoxes(const std::string& file, int slot) override {
    if (!frontend_) return;
    frontend_->SetOkCheck([file, slot](pl::HWND dialog) {
      return jobs::LoopBoxesProblem(dialog, file, hostapp::TheHost().GetSlot(slot).loops);
    });
  }
  bool Cancelled() const override { return frontend_ ? frontend_->CancelPressed() : cancelled_; }
  void Finish() override {
    if (!frontend_) return;
    if (pl::GetFrontend() == frontend_.get()) pl::SetFrontend(previous_);
    cancelled_ = frontend_->CancelPressed();
    frontend_.reset();
    toolkit_.Stop();
  }

 private:
  desktop::Toolkit toolkit_;
  desktop::Inbox inbox_;
  std::unique_ptr<desktop::DesktopFrontend> frontend_;
  pl::Frontend* previous_ = nullptr;
  DialogOutcome outcome_;
  bool cancelled_ = false;
};

// A backup or restore of the bank panel: the run's figures on the panel's progress bar, its
// lines on the status line, the panel's Stop as the stop presses.
class PanelFace : public jobs::BankRunFace {
 public:
  PanelFace(desktop::Toolkit& toolkit, desktop::HostWindow* window, std::function<void(const std::string&)> say)
      : toolkit_(toolkit), window_(window), say_(std::move(say)), stopsBefore_(window->BankStopPresses()) {}
  void Poll() override {}
  int StopPresses() const override { return window_->BankStopPresses() - stopsBefore_; }
  void Update(const jobs::BankProgress& run, bool now) override {
    const auto t = std::chrono::steady_clock::now();
    if (!now && t - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = t;
    const jobs::BankFigures f = run.Figures();
    std::string line = "voice " + std::to_string(std::min(f.voicesDone + 1, f.voices)) + " of " + std::to_string(f.voices);
    if (f.voice > 0) line += ": " + std::to_string(f.voice) + (f.name.empty() ? "" : " " + f.name);
    char tail[64];
    std::snprintf(tail, sizeof tail, ", %.0f %%", f.part * 100);
    line += tail;
    if (f.remainingMs) line += ", about " + std::to_string((*f.remainingMs + 999) / 1000) + " s left";
    toolkit_.Post([w = window_, part = f.part, line] { w->ShowBankRun(part, line, true); });
  }
  void Say(const std::string& line, bool) override { say_(line); }

 private:
  desktop::Toolkit& toolkit_;
  desktop::HostWindow* window_;
  std::function<void(const std::string&)> say_;
  int stopsBefore_;
  std::chrono::steady_clock::time_point shown_{};
};

// The host of fz1 gui on its own thread: the slots, the driver session, the window.
class GuiHost {
 public:
  GuiHost(desktop::Toolkit& toolkit, desktop::Inbox& inbox, jobs::DriverSession& session, desktop::HostWindow* window,
          const jobs::PortOptions& ports)
      : toolkit_(toolkit), inbox_(inbox), session_(session), window_(window),
        frontend_(toolkit, inbox, [window] { return window->Window(); }), ports_(ports) {}

  int Run(const std::vector<std::string>& files, const std::optional<std::string>& backupFolder) {
    hostapp::Host& host = hostapp::TheHost();
    pl::Frontend* previous = pl::SetFrontend(&frontend_);
    frontend_.SetModalEndHook([this](pl::HWND dialog) {
      outcome_ = ReadDialog(dialog);
      dialogAnswered_ = true;
    });
    frontend_.SetPollHook([this] { Follow(); });
    frontend_.SetWindowGoneHook([this](pl::HWND window) {
      if (watch_ && frontends::IsProgressWindow(window)) watch_->DataPhaseEnded();
    });
    session_.Open(host.Window().Handle());
    for (std::size_t i = 0; i < files.size(); ++i) Open(static_cast<int>(i), files[i]);
    if (backupFolder) ShowBank(*backupFolder);
    for (;;) {
      desktop::HostRequest r = inbox_.WaitForRequest([this] { frontend_.DispatchQueued(); });
      if (r.kind == desktop::HostRequest::kQuit) break;
      Busy(true);
      switch (r.kind) {
        case desktop::HostRequest::kOpen: Open(r.slot, r.path); break;
        case desktop::HostRequest::kSaveAs: SaveAs(r.slot, r.path); break;
        case desktop::HostRequest::kReceive: Receive(r.slot); break;
        case desktop::HostRequest::kSend: Send(r.slot, r.resample, r.voice); break;
        case desktop::HostRequest::kEdit: Edit(r.slot, r.what, r.edit); break;
        case desktop::HostRequest::kUndo: StepHistory(r.slot, true); break;
        case desktop::HostRequest::kRedo: StepHistory(r.slot, false); break;
        case desktop::HostRequest::kShowBank: ShowBank(r.path); break;
        case desktop::HostRequest::kBackup: RunBank(true, r); break;
        case desktop::HostRequest::kRestore: RunBank(false, r); break;
        case desktop::HostRequest::kQuit: break;
      }
      // The host's own message loop: what the person did meanwhile elsewhere is taken now.
      frontend_.DispatchQueued();
      inbox_.TakeStopNow();  // a Stop now pressed as the transfer ended is for none
      Busy(false);
    }
    session_.Close();
    pl::SetFrontend(previous);
    return kExitDone;
  }

 private:
  struct SlotFacts {
    std::string file;
    hostapp::LoopMarks marks;
    bool filled = false;
    bool marksKnown = false;  // from the file, a receive or a send's dialog: a save keeps them
    // Why a send refuses the slot's wave (the checks of fz1 send: no frames, samples that are
    // no numbers, a loop beyond the wave, more than an FZ-1 holds); empty: it may be sent.
    std::string sendProblem;
    // The parameter block of the FZ-1 voice file opened into the slot: a save as one keeps
    // the fields that the host does not map.
    std::optional<hostapp::VoiceParameterBlock> parameterBlock;
    bool unsaved = false;  // differs from its file, or has none
    std::string partial;   // "partial: 5152 of 21600 frames"
    std::string origin;    // "FZ-1 voice 4"
  };

  static std::string Slot(int slot) { return "slot " + std::to_string(slot + 1); }

  void Status(const std::string& line, const std::string& summary = {}, const std::string& detail = {}) {
    std::cout << line << "\n";
    if (!summary.empty()) std::cout << "  " << summary << "\n  " << detail << "\n";
    std::cout.flush();
    toolkit_.Post([w = window_, line, summary, detail] { w->SetStatus(line, summary, detail); });
  }
  // A failure: in the status area and in a message dialog, with the driver's two texts.
  void Failure(const std::string& line, const std::string& summary, const std::string& detail) {
    std::cout << line << "\n  " << summary << "\n  " << detail << "\n";
    std::cout.flush();
    toolkit_.Post([w = window_, line, summary, detail] { w->ShowFailure(line, summary, detail); });
  }
  void Busy(bool busy) {
    toolkit_.Post([w = window_, busy] { w->SetBusy(busy); });
  }
  void Publish(int slot) {
    desktop::SlotPicture p;
    if (slots_[slot].filled) p.wave = std::make_shared<const hostapp::Wave>(hostapp::TheHost().GetSlot(slot));
    p.file = slots_[slot].file;
    p.marks = slots_[slot].marks;
    p.unsaved = slots_[slot].filled && slots_[slot].unsaved;
    p.partial = slots_[slot].partial;
    p.origin = slots_[slot].origin;
    toolkit_.Post([w = window_, slot, p] { w->ShowSlot(slot, p); });
  }

  // A transfer followed: its watch, and the panel in the window (at most ten times a second).
  void BeginTransfer(int slot, bool sending) {
    watch_ = std::make_unique<hostapp::TransferWatch>(hostapp::TheHost(), slot, sending, session_.Devices());
    watch_->SetWaitHook([this] { Follow(); });
    sending_ = sending;
    cancelTold_ = false;
    dialogAnswered_ = false;
    lastShown_ = pl::GetTickCount() - kPanelMs;
    lastSaid_.clear();
    inbox_.TakeStopNow();
    Follow();
  }
  void EndTransfer() {
    watch_.reset();
    toolkit_.Post([w = window_] { w->HideTransfer(); });
  }
  // Where the host sees the transfer while the driver runs it: the Cancel pressed, Stop now,
  // and the panel.
  void Follow() {
    if (!watch_) return;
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
    const bool canStop = !watch_->Stopped() && (r.cancelPressed || r.phase == Phase::kFinishing ||
                                                r.phase == Phase::kCancelled || !r.wait.empty());
    if (inbox_.TakeStopNow() && canStop) watch_->Stop();
    const std::uint32_t now = pl::GetTickCount();
    if (now - lastShown_ < kPanelMs) return;
    lastShown_ = now;
    desktop::TransferPicture p;
    p.title = sending_ ? "Sending " + Slot(current_) + (outcome_.voice > 0 ? " to FZ-1 voice " + std::to_string(outcome_.voice) : "")
                       : "Receiving " + (outcome_.voice > 0 ? "FZ-1 voice " + std::to_string(outcome_.voice) : std::string("a voice")) +
                             " into " + Slot(current_);
    const std::string percent = r.Percent();
    p.fraction = r.framesTotal > 0 ? static_cast<double>(r.framesMoved) / static_cast<double>(r.framesTotal) : 0.0;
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
    if (said != lastSaid_) {
      lastSaid_ = said;
      if (!said.empty()) std::cout << "  " << said << "\n" << std::flush;
    }
    toolkit_.Post([w = window_, p] { w->ShowTransfer(p); });
    // Beside the driver's progress display too: the part, the frames, the times.
    std::string beside;
    if (!r.Figures().empty()) {
      beside = (percent.empty() ? "" : percent + " %\n") + std::to_string(r.framesMoved) + " of " +
               std::to_string(r.framesTotal) + " frames\n" + hostapp::FormatDuration(r.elapsedMs) + " elapsed";
      if (r.DataComplete()) beside += "\nall in";
      else if (r.remainingMs) beside += "\nabout " + hostapp::FormatDuration(*r.remainingMs) + " remaining";
    }
    if (!activity.empty()) beside += (beside.empty() ? "" : "\n\n") + activity;
    frontend_.ShowBesideProgress(beside);
  }

  void Open(int slot, const std::string& path) {
    try {
      hostapp::Wave wave = hostapp::LoadWaveFile(path);
      // The wave is shown and can be saved whatever it holds; a send takes it only if the
      // command line's send would.
      std::ostringstream warnings;
      std::string sendProblem;
      if (!jobs::PrepareSendWave(path, false, warnings, &sendProblem) && sendProblem.empty()) sendProblem = "cannot send " + path;
      hostapp::TheHost().SetSlot(slot, wave);
      histories_[slot].Clear();
      savedState_[slot] = histories_[slot].State();
      slots_[slot] = SlotFacts{path, {}, true, false, sendProblem, wave.parameterBlock, false, {}, {}};
      // The file's marks; without them, until the person picks others in a send's dialog,
      // the sustain mark is the first loop.
      if (wave.marks) {
        slots_[slot].marks = *wave.marks;
        slots_[slot].marksKnown = true;
      } else if (!wave.loops.empty()) {
        slots_[slot].marks.sustain = 1;
      }
      Publish(slot);
      std::string line = "Opened " + path + " into " + Slot(slot) + " (" + Frames(wave) + ")";
      const std::string playback = hostapp::Fz1PlaybackNote(wave.samplesPerSec);
      if (!playback.empty()) line += "; not an FZ-1 rate: " + playback;
      if (!sendProblem.empty()) line += "; it cannot be sent: " + sendProblem;
      Status(line + ".");
    } catch (const std::exception& e) {
      Failure("Slot " + std::to_string(slot + 1) + " is as it was.", "Cannot open " + path, e.what());
    }
  }

  void SaveAs(int slot, const std::string& path) {
    try {
      hostapp::Wave wave = hostapp::TheHost().GetSlot(slot);
      if (slots_[slot].marksKnown) wave.marks = slots_[slot].marks;
      wave.parameterBlock = slots_[slot].parameterBlock;
      hostapp::SaveWaveFile(path, wave);
      slots_[slot].file = path;
      slots_[slot].unsaved = false;
      savedState_[slot] = histories_[slot].State();
      slots_[slot].partial.clear();
      Publish(slot);
      Status("Saved " + Slot(slot) + " to " + path + ".");
    } catch (const std::exception& e) {
      Failure(Slot(slot) + " was not saved.", "Cannot save " + path, e.what());
    }
  }

  void Receive(int slot) {
    current_ = slot;
    outcome_ = {};
    frontend_.ResetCancel();
    BeginTransfer(slot, false);
    jobs::TransferResult r = session_.Receive(slot);
    const bool stopped = watch_->Stopped(), stoppedInData = stopped && watch_->DataPhaseBegan();
    const std::int64_t moved = watch_->FramesMovedInDataPhase(), total = watch_->Report().framesTotal;
    EndTransfer();
    const std::string where = Slot(slot);
    if (r.result == host::kResultListCancelled) {
      Status("Receive cancelled in the voice dialog; " + where + " is as it was.");
      return;
    }
    // A stop after the data began ends the receive as a Cancel does: the part that came is kept.
    if (r.result != host::kResultDone && !stoppedInData) {
      // The driver may have rewritten the slot's wave description before it failed.
      slots_[slot].filled = hostapp::TheHost().GetSlot(slot).Frames() > 0 || slots_[slot].filled;
      Publish(slot);
      Failure("Receive into " + where + " failed.", r.summary, r.detail);
      return;
    }
    hostapp::Wave w = hostapp::TheHost().GetSlot(slot);
    if (stopped && moved < static_cast<std::int64_t>(w.Frames()))
      w.data.resize(static_cast<std::size_t>(moved) * static_cast<std::size_t>(w.BytesPerFrame()));
    // A part of a voice (a receive cancelled) keeps only the loops that lie in it.
    w.marks = jobs::ReadSendChoices(session_, slot).marks;
    hostapp::KeepLoopsWithinWave(w);
    hostapp::TheHost().SetSlot(slot, w);
    // The marks the driver found have no place in the slot's records: its send dialog has them.
    const std::string voice = "FZ-1 voice " + std::to_string(outcome_.voice);
    histories_[slot].Clear();
    savedState_[slot].reset();
    slots_[slot] = SlotFacts{{}, *w.marks, true, true, {}, {}, true, {}, voice};
    const bool part = frontend_.CancelPressed() || (stopped && moved < total);
    if (part && total > 0)
      slots_[slot].partial = "partial: " + std::to_string(w.Frames()) + " of " + std::to_string(total) + " frames";
    Publish(slot);
    const std::string named = voice + " \"" + w.name.value_or("") + "\"";
    if (part) Status(std::string(frontend_.CancelPressed() ? "Cancelled" : "Stopped") + ": " + where + " holds the part of " + named + " received (" + Frames(w) + ").");
    else Status("Received " + named + " into " + where + " (" + Frames(w) + ").");
  }

  // `voice` > 0: the voice dialog opens on that voice (the slot was dropped on it in the bank panel).
  void Send(int slot, bool resample, int voice) {
    if (!slots_[slot].filled) {
      Status("Slot " + std::to_string(slot + 1) + " is empty: open a file into it or receive a voice first.");
      return;
    }
    if (!slots_[slot].sendProblem.empty()) {
      Status("Slot " + std::to_string(slot + 1) + " was not sent: " + slots_[slot].sendProblem + ".");
      return;
    }
    if (resample) {
      // Converted in the slot, so what is shown is what goes; the slot is then not saved.
      try {
        const hostapp::Wave before = hostapp::TheHost().GetSlot(slot);
        // An edit of the slot like any other, so Ctrl+Z takes it back.
        hostapp::Wave w = EditedWave(slot);
        histories_[slot].Apply(w, "Resample for the send", [](hostapp::Wave& x) { x = hostapp::ResampleToNearestFz1Rate(x); });
        hostapp::TheHost().SetSlot(slot, w);
        slots_[slot].unsaved = true;
        Publish(slot);
        Status("Resampled " + Slot(slot) + " from " + std::to_string(before.samplesPerSec) + " Hz to " +
               std::to_string(hostapp::TheHost().GetSlot(slot).samplesPerSec) + " Hz.");
      } catch (const std::exception& e) {
        Failure(Slot(slot) + " was not sent.", "Cannot resample it", e.what());
        return;
      }
    }
    current_ = slot;
    outcome_ = {};
    frontend_.ResetCancel();
    // The loop boxes open on the marks the slot shows.
    frontends::SampleListAnswers preset;
    const hostapp::LoopMarks& m = slots_[slot].marks;
    if (m.sustain || m.release || slots_[slot].marksKnown) {
      preset.sustain = m.sustain;
      preset.release = m.release;
    }
    if (voice > 0) preset.entry = voice - 1;
    frontend_.Preset(preset);
    std::string name = slots_[slot].file.empty() ? "slot" + std::to_string(slot + 1) + ".wav" : slots_[slot].file;
    // OK goes on only while the loop boxes name loops the slot's wave has.
    frontend_.SetOkCheck([this, slot, name](pl::HWND dialog) {
      const std::string why = jobs::LoopBoxesProblem(dialog, name, hostapp::TheHost().GetSlot(slot).loops);
      if (!why.empty()) Status("Not sent so: " + why);
      return why;
    });
    BeginTransfer(slot, true);
    jobs::TransferResult r = session_.Send(slot, name);
    frontend_.SetOkCheck(nullptr);
    const bool stopped = watch_->Stopped(), stoppedInData = stopped && watch_->DataPhaseBegan();
    const std::int64_t moved = watch_->FramesMovedInDataPhase(), total = watch_->Report().framesTotal;
    EndTransfer();
    // A send stopped in its data phase ends without the end message: nothing to wait for.
    if (!stopped) session_.WaitForBuiltInInstrument();
    const std::string where = Slot(slot);
    if (outcome_.sustain >= 0) {
      slots_[slot].marks = {static_cast<std::uint16_t>(outcome_.sustain), static_cast<std::uint16_t>(outcome_.release)};
      slots_[slot].marksKnown = true;
      Publish(slot);
    }
    hostapp::Wave w = hostapp::TheHost().GetSlot(slot);
    const std::string playback = hostapp::Fz1PlaybackNote(w.samplesPerSec);
    const std::string sentAs = Frames(w) + (playback.empty() ? "" : ": " + playback);
    if (r.result == host::kResultListCancelled) {
      Status("Send cancelled in the voice dialog; nothing was sent.");
    } else if (stoppedInData) {
      Status("Stopped: sent " + std::to_string(moved) + " of " + std::to_string(total) + " frames of " + where +
             " to FZ-1 voice " + std::to_string(outcome_.voice) + "; the FZ-1 did not get the end message of the send.");
    } else if (r.result != host::kResultDone) {
      Failure("Send of " + where + " failed.", r.summary, r.detail);
    } else {
      const hostapp::LoopMarks& m = slots_[slot].marks;
      auto mark = [](std::uint16_t loop) { return loop == 0 ? std::string("none") : "loop " + std::to_string(loop); };
      Status(std::string(frontend_.CancelPressed() ? "Cancelled: sent part of " : "Sent ") + where + " to FZ-1 voice " +
             std::to_string(outcome_.voice) + " (" + sentAs + "; sustain " + mark(m.sustain) + ", release " +
             mark(m.release) + ").");
    }
  }

  // The slot's wave as an edit takes it: the host's records with the marks the slot shows.
  hostapp::Wave EditedWave(int slot) {
    hostapp::Wave w = hostapp::TheHost().GetSlot(slot);
    w.marks = slots_[slot].marks;
    return w;
  }

  // The wave back into its slot after an edit, an undo or a redo: its marks become the
  // slot's, and what a send would refuse of it is asked again.
  void StoreEdited(int slot, const hostapp::Wave& w) {
    hostapp::TheHost().SetSlot(slot, w);
    const hostapp::LoopMarks marks = w.marks.value_or(hostapp::LoopMarks{});
    if (!(marks == slots_[slot].marks)) slots_[slot].marksKnown = true;
    slots_[slot].marks = marks;
    slots_[slot].sendProblem = SendProblem(w);
    // Undone back to the wave last opened or saved, the slot is its file again.
    slots_[slot].unsaved = !savedState_[slot] || *savedState_[slot] != histories_[slot].State();
    Publish(slot);
  }

  // What a send refuses of an edited wave (its samples are numbers, as an edit leaves them).
  static std::string SendProblem(const hostapp::Wave& w) {
    if (w.Frames() == 0) return "it has no frames";
    if (w.Frames() > jobs::kMaxFz1Frames)
      return std::to_string(w.Frames()) + " frames, more than an FZ-1 holds (" + std::to_string(jobs::kMaxFz1Frames) + ")";
    for (std::size_t i = 0; i < w.loops.size(); ++i) {
      const hostapp::Loop& l = w.loops[i];
      if (l.type != host::loop::kTypeEmpty && (l.end >= w.Frames() || l.start > l.end))
        return "loop " + std::to_string(i + 1) + " does not lie within the wave";
    }
    return {};
  }

  void Edit(int slot, const std::string& what, const std::function<void(hostapp::Wave&)>& edit) {
    const std::string where = "Slot " + std::to_string(slot + 1);
    if (!slots_[slot].filled) {
      Status(where + " is empty: there is nothing to edit.");
      return;
    }
    try {
      hostapp::Wave w = EditedWave(slot);
      if (!histories_[slot].Apply(w, what, edit)) {
        Status(where + ": " + what + " changed nothing.");
        return;
      }
      StoreEdited(slot, w);
      Status(where + ": " + what + " (" + Frames(w) + "; Ctrl+Z undoes it).");
    } catch (const std::exception& e) {
      Status(where + ": cannot " + what + ": " + e.what() + ".");
    }
  }

  void StepHistory(int slot, bool undo) {
    const std::string where = "Slot " + std::to_string(slot + 1);
    editing::EditHistory& h = histories_[slot];
    const std::string what = undo ? h.UndoName() : h.RedoName();
    if (what.empty()) {
      Status(where + ": nothing to " + (undo ? "undo." : "redo."));
      return;
    }
    try {
      hostapp::Wave w = EditedWave(slot);
      if (undo) h.Undo(w);
      else h.Redo(w);
      StoreEdited(slot, w);
      Status(where + ": " + (undo ? "undid " : "redid ") + what + " (" + Frames(w) + ").");
    } catch (const std::exception& e) {
      Status(where + ": cannot " + (undo ? "undo " : "redo ") + what + ": " + e.what() + ".");
    }
  }

  // A backup folder, or a disk image or full dump: its voices are extracted into a folder
  // of the host's own (as fz1 restore does), shown read-only, and removed when another
  // source is shown or the window ends.
  void ShowBank(const std::string& given) {
    std::string folder = given;
    std::string shownAs = given;
    std::error_code ec;
    std::unique_ptr<Extracted> fresh;
    const bool reshown = bankExtract_ && given == bankExtract_->voices.string();
    if (reshown) {
      shownAs = bankExtract_->source;  // the extracted folder again, after a restore from it
    } else if (fs::is_regular_file(given, ec)) {
      std::unique_ptr<Extracted> extract;
      try {
        extract = std::make_unique<Extracted>(jobs::ScratchFolder("fz1-bank"), given);
      } catch (const std::exception& e) {
        Status("The bank panel is as it was.", e.what());
        return;
      }
      try {
        jobs::ExtractToFolder(given, extract->voices, [&](const std::string& line, bool failure) {
          if (failure) Status(line);
        });
      } catch (const std::exception& e) {
        Status("The bank panel is as it was.", "Cannot read the voices of " + given, e.what());
        return;
      }
      fresh = std::move(extract);
      folder = fresh->voices.string();
    }
    jobs::BankTable table;
    try {
      table = jobs::ReadBankTable(folder);
    } catch (const std::exception& e) {
      Status("The bank panel is as it was.", "Cannot read the backup in " + folder, e.what());
      return;
    }
    // The source shown until now (and its extracted folder) goes only once this one is read.
    if (!reshown) bankExtract_ = std::move(fresh);
    const bool readOnly = bankExtract_ != nullptr;
    std::vector<desktop::BankVoice> voices;
    for (const auto& [voice, row] : table) {
      desktop::BankVoice v{voice, row.file, row.name, row.rate, row.frames, {}, {}};
      for (std::size_t i = 0; i < row.loops.size(); ++i) {
        const hostapp::Loop& l = row.loops[i];
        if (l.type == host::loop::kTypeEmpty) continue;
        v.loops += (v.loops.empty() ? "" : " ") + std::to_string(i + 1) + ":" + std::to_string(l.start) + "-" +
                   std::to_string(l.end);
      }
      v.state = row.state == jobs::BankRow::State::kOk ? "ok" : row.state == jobs::BankRow::State::kEmpty ? "empty" : "failed";
      voices.push_back(std::move(v));
    }
    toolkit_.Post([w = window_, folder, shownAs, readOnly, voices] { w->ShowBank(folder, shownAs, readOnly, voices); });
    if (readOnly)
      Status("The bank panel shows " + shownAs + " (" + std::to_string(table.size()) +
             (table.size() == 1 ? " voice" : " voices") + ", read-only: its files are in " + folder +
             " while it is shown).");
    else
      Status("The bank panel shows " + folder + " (" + std::to_string(table.size()) + " voices in its " +
             std::string(jobs::kBankTableName) + ").");
  }

  // Backup or Restore of the bank panel: the jobs of fz1 backup and fz1 restore.
  void RunBank(bool backup, const desktop::HostRequest& r) {
    const std::optional<std::string> voices = r.what.empty() ? std::nullopt : std::optional<std::string>(r.what);
    std::string why;
    PanelFace face(toolkit_, window_, [this](const std::string& line) { Status(line); });
    // The run's transfers go through the host's slots: the waves they hold go back after it.
    std::array<std::optional<hostapp::Wave>, desktop::kSlotCount> kept;
    for (int i = 0; i < desktop::kSlotCount; ++i)
      if (slots_[i].filled) kept[i] = hostapp::TheHost().GetSlot(i);
    jobs::BankRunOutcome run;
    std::string what;
    if (backup) {
      auto job = jobs::Backup::Prepare(r.path, voices, false, ports_, [this](const std::string& line) { Status(line); }, &why);
      if (!job) {
        Status("No backup was made: " + why + ".");
        return;
      }
      what = "backup of voices " + jobs::VoiceList(job->Voices()) + " into " + r.path;
      Status("Backing up voices " + jobs::VoiceList(job->Voices()) + " into " + r.path + "...");
      run = job->Run(session_, face);
    } else {
      auto job = jobs::Restore::Prepare(r.path, voices, &why);
      if (!job) {
        Status("Nothing was restored: " + why + ".");
        return;
      }
      what = "restore from " + r.path;
      Status("Restoring from " + r.path + (r.verify ? ", each voice verified..." : "..."));
      run = job->Run(session_, face, r.verify);
    }
    for (int i = 0; i < desktop::kSlotCount; ++i)
      if (kept[i]) hostapp::TheHost().SetSlot(i, *kept[i]);
    std::string line = std::string(run.stopped ? "Stopped: " : "") + what + ": " + std::to_string(run.done) +
                       (backup ? " received, " + std::to_string(run.empty) + " empty, " : " sent, ") +
                       std::to_string(run.failed) + " failed.";
    toolkit_.Post([w = window_, line] { w->ShowBankRun(1.0, line, false); });
    Status(line);
    ShowBank(r.path);
  }
  static constexpr std::uint32_t kPanelMs = 100;

  // The folder a disk image or dump shown in the bank panel was extracted into.
  struct Extracted {
    Extracted(jobs::ScratchFolder made, std::string from)
        : root(std::move(made)), voices(root.Path() / "voices"), source(std::move(from)) {}
    jobs::ScratchFolder root;  // removed with it, and by a signal that ends the program
    fs::path voices;
    std::string source;
  };
  std::unique_ptr<Extracted> bankExtract_;

  desktop::Toolkit& toolkit_;
  desktop::Inbox& inbox_;
  jobs::DriverSession& session_;
  desktop::HostWindow* window_;
  desktop::DesktopFrontend frontend_;
  std::array<SlotFacts, desktop::kSlotCount> slots_;
  std::array<editing::EditHistory, desktop::kSlotCount> histories_;
  // The history's state when the slot was last its file (opened or saved); none after a
  // change outside the history (a receive, a resampling for a send).
  std::array<std::optional<std::uint64_t>, desktop::kSlotCount> savedState_;
  DialogOutcome outcome_;
  int current_ = 0;
  const jobs::PortOptions& ports_;
  std::unique_ptr<hostapp::TransferWatch> watch_;  // the transfer under way
  bool sending_ = false;
  bool cancelTold_ = false;
  bool dialogAnswered_ = false;  // the voice dialog of the transfer under way has ended
  std::uint32_t lastShown_ = 0;
  std::string lastSaid_;
};

// Where the FZ-1 is, for the window's subtitle.
std::string PortText(const jobs::PortOptions& ports) {
  if (ports.port) return "FZ-1 on " + *ports.port;
  return "the built-in virtual FZ-1, its bank in " + ports.bank.value_or(emulator::DefaultBankDirectory());
}

}  // namespace

std::unique_ptr<TransferDialogs> MakeDesktopDialogs(const jobs::DialogChoices& choices, bool sending, std::string* why) {
  auto dialogs = std::make_unique<DesktopDialogs>();
  if (!dialogs->Start(choices, sending, why)) return nullptr;
  return dialogs;
}

int RunGui(const GuiOptions& o) {
  if (o.files.size() > static_cast<std::size_t>(desktop::kSlotCount)) {
    std::cerr << "fz1 gui: at most " << desktop::kSlotCount << " files, one a slot\n";
    return kExitUsage;
  }
  if (std::optional<std::string> problem = jobs::PortOptionsProblem("gui", o.ports)) return UsageError(*problem);
  desktop::Toolkit toolkit;
  std::string why;
  if (!toolkit.Start(&why)) return NoDisplay("gui", why);
  pl::SetScreenSize(toolkit.ScreenWidth(), toolkit.ScreenHeight());
  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
  if (!session) return kExitFailed;
  desktop::Inbox inbox;
  std::promise<desktop::HostWindow*> made;
  const audio::SoundSystem sound =
      o.audio ? audio::SoundSystemNamed(*o.audio).value_or(audio::SoundSystem::kFirstReachable) : audio::SoundSystem::kFirstReachable;
  toolkit.Post([&made, &inbox, sound, port = PortText(o.ports)] {
    auto* window = new desktop::HostWindow(inbox, sound);
    window->SetSubtitle(port);
    made.set_value(window);
  });
  desktop::HostWindow* window = made.get_future().get();
  int status = kExitDone;
  {
    GuiHost host(toolkit, inbox, *session, window, o.ports);
    status = host.Run(o.files, o.backupFolder);
  }
  toolkit.Post([window] { delete window; });
  toolkit.Stop();
  return status;
}

}  // namespace cli
