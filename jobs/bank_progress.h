// How a run over many voices (fz1 backup, fz1 restore) presents the driver's windows: each
// voice dialog answered with the voice of the run under way, never shown, and in place of
// each voice's progress display the progress of the whole run: which voice of how many and
// its name, the frames of the voice under way and what the transfer is doing (the host's
// watch on it), the frames moved in all, the part of the whole run done, the time since it
// began and about how long it has left.
//
// On a terminal (standard input and output) it is one line that changes in place under the
// lines of the voices done; elsewhere it is a line on standard error every ten seconds.
// Escape, c or Ctrl-C asks for the run to stop: the voice under way is cancelled as the
// driver's Cancel button does (pressed as soon as its display is up) and the run ends after
// it. A receive cancelled so still takes the rest of the voice that the FZ-1 sends; the next
// press stops that now (the MIDI devices are taken away from the driver), and a third Ctrl-C
// puts the terminal back and ends the program with 130.
//
// The part done is counted in frames when the run knows them all beforehand (a restore, from
// bank.tsv; a backup into a folder whose earlier bank.tsv has every voice), else in voices (a
// voice's length is known once its parameters are in). The time left is estimated from the
// voices done, their time outside the data phase a voice and their data phase a frame, for
// the length of each voice to come as known beforehand, else as long as those done on average.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostapp/transfer_watch.h"
#include "jobs/dialog_choices.h"
#include "jobs/scripted.h"
#include "platform/backends/device_table.h"
#include "platform/user.h"

namespace jobs {

struct BankFigures {
  int voicesDone = 0;      // voices ended, whatever their outcome
  int voices = 0;          // in the run
  int voice = 0;           // the FZ-1 voice under way, 1..64; 0 between voices
  std::string name;        // its name, once known
  std::uint64_t voiceFramesMoved = 0;
  std::optional<std::uint64_t> voiceFrames;  // once known
  std::string activity;                      // what the transfer does, when worth saying
  std::uint64_t framesMoved = 0;             // in all, the voice under way included
  std::optional<std::uint64_t> frames;       // in all, when known beforehand (a restore)
  double part = 0;                           // of the whole run, 0..1
  std::uint32_t elapsedMs = 0;
  std::optional<std::uint32_t> remainingMs;

  // "voice 12 (3 of 64) "SAW C3": 4032 of 18000 frames; 9 % done, 41216 frames in all;
  // 42 s elapsed, about 7 min 10 s left"
  std::string Line() const;
};

class BankProgress : public platform::Frontend {
 public:
  // Takes the place of the process's frontend (and of Ctrl-C's meaning) until it goes.
  // `slot`: the host's wave slot that the run's transfers use; `sending`: a restore; the
  // voices of the run in order, and the frames of those whose length is known beforehand.
  // Voice lines go to `out`; `fz1`: the devices that a stop takes away.
  BankProgress(int slot, bool sending, std::vector<int> voices, std::map<int, std::uint64_t> expectedFrames,
               std::ostream& out, platform::MidiDeviceIds fz1);
  ~BankProgress() override;
  BankProgress(const BankProgress&) = delete;
  BankProgress& operator=(const BankProgress&) = delete;

  // FZ-1 voice `voice` (1..64) is the one under way; its name when known.
  void VoiceBegins(int voice, std::string name = {});
  // The voice's length is `frames` after all (its file and the table disagreed).
  void Expect(int voice, std::uint64_t frames) { expected_[voice] = frames; }
  // The voice dialog of the voice's transfer answered with these choices.
  void Answer(const DialogChoices& choices);
  // The voice sent is now received back into `slot` to be checked.
  void Verifying(int slot);
  // The voice has ended; `line` says how (printed above the progress line; a failure on
  // standard error).
  void VoiceEnds(const std::string& line, bool failed = false);
  // A line of its own (a voice skipped, a warning; a failure or a warning on standard error).
  void Say(const std::string& line, bool toStandardError = false);

  // Whether Cancel was pressed on the progress display of the voice under way; whether its
  // transfer was stopped (the MIDI devices taken away), and whether its data had begun to move.
  bool Cancelled() const { return cancelled_; }
  bool Stopped() const { return watch_ && watch_->Stopped(); }
  bool DataPhaseBegan() const { return watch_ && watch_->DataPhaseBegan(); }
  // Whether the person asked for the run to stop (Escape, c or Ctrl-C).
  bool StopWanted() const;
  BankFigures Figures() const;

  void RunModalLoop(platform::HWND dialog) override;
  void WindowShown(platform::HWND window) override;
  void WindowChanged(platform::HWND window) override;
  void WindowDestroyed(platform::HWND window) override;
  void PumpInput() override;

 private:
  void Watch(int slot, bool sending);
  void Tick();
  void HandlePresses();
  void PressCancel();
  void ReadKeys();
  void Draw(bool force);
  void ClearLine();

  const int slot_;
  const bool sending_;
  std::ostream& out_;
  const bool terminal_;
  const platform::MidiDeviceIds fz1_;
  const std::vector<int> order_;
  std::map<int, std::uint64_t> expected_;
  platform::Frontend* previous_ = nullptr;
  std::unique_ptr<frontends::ScriptedFrontend> answers_;
  std::unique_ptr<hostapp::TransferWatch> watch_;  // the transfer under way
  platform::HWND display_ = 0;                     // its progress display, while it is up
  BankFigures figures_;
  bool verifying_ = false;
  bool cancelled_ = false;
  bool cancelPending_ = false;
  int handled_ = 0;  // presses acted on
  std::uint32_t start_ = 0;
  std::uint32_t voiceStart_ = 0;
  std::uint32_t dataStart_ = 0;
  // What the voices done took: outside and inside their data phases, and their frames.
  std::uint64_t fixedMs_ = 0;
  std::uint64_t dataMs_ = 0;
  std::uint64_t dataFrames_ = 0;
  std::uint64_t voiceDataMs_ = 0;
  std::uint32_t lastDraw_ = 0;
  bool drawn_ = false;
  struct Terminal;
  std::unique_ptr<Terminal> saved_;  // the terminal's settings before the run
};

}  // namespace jobs
