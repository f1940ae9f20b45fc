// How a run over many voices (a backup, a restore) presents the driver's windows: each voice
// dialog answered with the voice of the run under way, never shown, and in place of each
// voice's progress display the progress of the whole run as figures for a face to show:
// which voice of how many and its name, the frames of the voice under way and what the
// transfer is doing (the host's watch on it), the frames moved in all, the part of the whole
// run done, the time since it began and about how long it has left.
//
// A stop press (the face counts them) asks for the run to stop: the voice under way is
// cancelled as the driver's Cancel button does (pressed as soon as its display is up) and
// the run ends after it. A receive cancelled so still takes the rest of the voice that the
// FZ-1 sends; the next press stops that now (the MIDI devices are taken away from the
// driver).
//
// The part done is counted in frames when the run knows them all beforehand (a restore, from
// bank.tsv; a backup into a folder whose earlier bank.tsv has every voice), else in voices (a
// voice's length is known once its parameters are in). The time left is estimated from the
// voices done, those that held samples and those that held none apart (jobs/run_estimate.h).
// A backup's voice that ends with no failure before any data phase is an empty one: the
// driver finds its length of zero before any sample moves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/transfer_watch.h"
#include "jobs/dialog_choices.h"
#include "jobs/run_estimate.h"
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
  // Voices to come whose length is not known yet (no table names it, the FZ-1 has not told):
  // the time left takes each as long as the voices done on average, a rough guess.
  int unknownVoices = 0;
  bool drainStoppable = false;  // a receive cancelled takes the voice's rest; a press stops it
};

class BankProgress;

// What a face does for a run: it takes the person's presses, shows the run's figures and
// says the lines of the voices done.
class BankRunFace {
 public:
  virtual ~BankRunFace() = default;
  // At each poll of the transfer under way: the person's input is taken (a stop press).
  virtual void Poll() = 0;
  // The stop presses since the run began.
  virtual int StopPresses() const = 0;
  // The run's figures (run.Figures()) may have changed; `now`: a voice began, ended or was
  // said, so it is shown at once.
  virtual void Update(const BankProgress& run, bool now) = 0;
  // A line of its own above the progress: a voice done or skipped, a warning; `failure`: a
  // failure or a warning.
  virtual void Say(const std::string& line, bool failure) = 0;
  // A backup's voice (1..64) found empty, and the line that says so; a face may say a run of
  // them in one line. Said as any line unless the face does otherwise.
  virtual void SayEmpty(int /*voice*/, const std::string& line) { Say(line, false); }
};

class BankProgress : public platform::Frontend {
 public:
  // Takes the place of the process's frontend until it goes. `slot`: the host's wave slot
  // that the run's transfers use; `sending`: a restore; the voices of the run in order, and
  // the frames of those whose length is known beforehand. `face` shows the run and outlives
  // it; `fz1`: the devices that a stop takes away.
  BankProgress(int slot, bool sending, std::vector<int> voices, std::map<int, std::uint64_t> expectedFrames,
               BankRunFace& face, platform::MidiDeviceIds fz1);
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
  // The voice has ended; `line` says how (said by the face; `failed`: as a failure).
  void VoiceEnds(const std::string& line, bool failed = false);
  // A line of its own (a voice skipped, a warning; `failure`: a failure or a warning).
  void Say(const std::string& line, bool failure = false);

  // Whether Cancel was pressed on the progress display of the voice under way; whether its
  // transfer was stopped (the MIDI devices taken away), and whether its data had begun to move.
  bool Cancelled() const { return cancelled_; }
  bool Stopped() const { return watch_ && watch_->Stopped(); }
  bool DataPhaseBegan() const { return watch_ && watch_->DataPhaseBegan(); }
  // Whether the person asked for the run to stop (a stop press).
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

  const int slot_;
  const bool sending_;
  BankRunFace& face_;
  const platform::MidiDeviceIds fz1_;
  const std::vector<int> order_;
  std::map<int, std::uint64_t> expected_;
  platform::Frontend* previous_ = nullptr;
  std::unique_ptr<ScriptedFrontend> answers_;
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
  VoicesSeen seen_;  // what the voices done took
  std::uint64_t framesDone_ = 0;   // the frames of the voices done
  std::uint64_t voiceDataMs_ = 0;  // the data phase of the voice under way
};

}  // namespace jobs
