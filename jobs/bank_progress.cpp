/*
 * Stands in as the process's frontend during a run over many voices, answering the voice dialogs
 * and turning the driver's window events into figures for the face. The run brackets a voice with
 * VoiceBegins and VoiceEnds. Between them the wait hook, window changes and input pumping lead to
 * Tick, which polls the face, acts on new stop presses and lets it redraw. figures_ holds what is
 * settled, and Figures() lays the live watch over a copy of it, so VoiceEnds has to take that copy
 * in before it drops the watch.
 */
#include "jobs/bank_progress.h"

#include <algorithm>

#include "hostapp/host.h"
#include "jobs/progress_lines.h"
#include "resources/dialogs.h"

namespace jobs {

namespace {

using Phase = hostapp::TransferReport::Phase;

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives 32
// ms.
std::uint32_t Since(std::uint32_t tick) { return platform::GetTickCount() - tick; }

}  // namespace

BankProgress::BankProgress(int slot, bool sending, std::vector<int> voices, std::map<int, std::uint64_t> expectedFrames,
                           BankRunFace& face, platform::MidiDeviceIds fz1)
    : slot_(slot),
      sending_(sending),
      face_(face),
      fz1_(fz1),
      order_(std::move(voices)),
      expected_(std::move(expectedFrames)) {
  figures_.voices = static_cast<int>(order_.size());
  // Only a restore fixes its total here; a backup leaves it empty, and Figures() works the part
  // out from the lengths known so far.
  if (sending_) {
    std::uint64_t frames = 0;
    for (const auto& [voice, n] : expected_) frames += n;
    figures_.frames = frames;
  }
  start_ = platform::GetTickCount();
  previous_ = platform::SetFrontend(this);
}

BankProgress::~BankProgress() {
  // Put back only if this object is still the frontend, so that one set later is not displaced.
  if (platform::GetFrontend() == this) platform::SetFrontend(previous_);
  watch_.reset();
}

void BankProgress::Watch(int slot, bool sending) {
  watch_.reset();  // one watch at a time: it holds the wait and cursor observers
  watch_ = std::make_unique<hostapp::TransferWatch>(hostapp::TheHost(), slot, sending, fz1_);
  watch_->SetWaitHook([this] { Tick(); });
}

void BankProgress::Answer(const DialogChoices& choices) {
  answers_ = std::make_unique<ScriptedFrontend>(AnswersOf(choices, sending_));
}

void BankProgress::VoiceBegins(int voice, std::string name) {
  // Drops the last voice's answers, so Answer() has to come after this call and before the
  // transfer opens its dialog. handled_ is not reset: presses already acted on must not cancel the
  // new voice too.
  answers_.reset();
  figures_.voice = voice;
  figures_.name = std::move(name);
  figures_.voiceFrames.reset();
  figures_.voiceFramesMoved = 0;
  figures_.activity.clear();
  figures_.drainStoppable = false;
  verifying_ = false;
  cancelled_ = false;
  cancelPending_ = false;
  voiceStart_ = platform::GetTickCount();
  voiceDataMs_ = 0;
  Watch(slot_, sending_);
  face_.Update(*this, true);
}

void BankProgress::Verifying(int slot) {
  // The order matters: closing the display ends the data time of the send, and the figures are
  // taken while the send's watch is still there and verifying_ is still false.
  if (display_ != 0) WindowDestroyed(display_);
  figures_ = Figures();  // the frames of the voice sent stay shown
  verifying_ = true;
  Watch(slot, false);
  face_.Update(*this, true);
}

void BankProgress::VoiceEnds(const std::string& line, bool failed) {
  if (display_ != 0) WindowDestroyed(display_);
  if (!verifying_) figures_ = Figures();
  // Worked out before the watch goes, since Stopped() and DataPhaseBegan() both answer false
  // without one.
  const bool empty = !sending_ && !failed && !cancelled_ && !Stopped() && !DataPhaseBegan() &&
                     figures_.voiceFramesMoved == 0;
  const int voice = figures_.voice;
  watch_.reset();
  answers_.reset();
  const std::uint32_t took = Since(voiceStart_);
  // The time is split into data and the rest: a voice of 10000 ms with 8000 ms of data counts 2000
  // ms as the rest. The time of a check falls into the rest, because WindowShown ignores its
  // display.
  if (figures_.voiceFramesMoved > 0)
    seen_.Full(took > voiceDataMs_ ? took - voiceDataMs_ : 0, voiceDataMs_, figures_.voiceFramesMoved);
  else
    seen_.Empty(took);  // no samples moved: empty, or failed before its data
  // The frames move from the voice to the total, and the voice's own count is zeroed below, or
  // Figures() would add them twice.
  framesDone_ += figures_.voiceFramesMoved;
  ++figures_.voicesDone;
  figures_.voice = 0;
  figures_.voiceFrames.reset();
  figures_.voiceFramesMoved = 0;
  figures_.activity.clear();
  figures_.drainStoppable = false;
  verifying_ = false;
  if (empty) {
    face_.SayEmpty(voice, line);
    face_.Update(*this, true);
  } else {
    Say(line, failed);
  }
}

void BankProgress::Say(const std::string& line, bool failure) {
  face_.Say(line, failure);
  face_.Update(*this, true);
}

bool BankProgress::StopWanted() const { return face_.StopPresses() > 0; }

void BankProgress::RunModalLoop(platform::HWND dialog) {
  // Answers given for the voice under way; a dialog the run did not ask for is cancelled.
  if (answers_) answers_->RunModalLoop(dialog);
  else platform::EndDialog(dialog, platform::IDCANCEL);
}

void BankProgress::WindowShown(platform::HWND window) {
  if (!IsProgressWindow(window) || verifying_) return;
  display_ = window;
  // A backup begins a voice without a name; by the time the display shows, the slot is asked for
  // it.
  if (figures_.name.empty()) figures_.name = hostapp::TheHost().GetSlot(slot_).name.value_or("");
  dataStart_ = platform::GetTickCount();
  if (cancelPending_) PressCancel();
  face_.Update(*this, true);
}

void BankProgress::WindowChanged(platform::HWND window) {
  if (window == display_) Tick();
}

void BankProgress::WindowDestroyed(platform::HWND window) {
  if (window != display_) return;
  if (watch_) watch_->DataPhaseEnded();
  // Cleared before the Tick, so that no press is posted to a window that is gone and Figures()
  // does not add the same data time again.
  display_ = 0;
  voiceDataMs_ += Since(dataStart_);
  Tick();
}

void BankProgress::PumpInput() { Tick(); }

BankFigures BankProgress::Figures() const {
  BankFigures f = figures_;
  if (watch_) {
    const hostapp::TransferReport r = watch_->Report();
    if (verifying_) {
      f.activity = "checking it: receiving it back" + (r.wait.empty() ? "" : "; " + r.wait);
    } else {
      f.voiceFramesMoved = static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.framesMoved));
      if (r.phase != Phase::kPreparing) f.voiceFrames = static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.framesTotal));
      // Short, for the one line: the driver's last wait of every receive in few words.
      if (r.phase == Phase::kFinishing) {
        f.activity = "all in; the driver's usual wait for more";
        // Time waited is rounded down and the length up: 2500 ms of 4200 ms reads "2 s of 5".
        if (r.waitLengthMs > 0)
          f.activity += ": " + std::to_string(r.waitedMs / 1000) + " s of " + std::to_string((r.waitLengthMs + 999) / 1000);
      } else {
        f.activity = r.Activity(false);
      }
      if (!r.wait.empty()) f.activity += (f.activity.empty() ? "" : "; ") + r.wait;
      f.drainStoppable = r.phase == Phase::kCancelled && !sending_;
    }
  }
  f.elapsedMs = Since(start_);
  f.framesMoved = framesDone_ + f.voiceFramesMoved;

  // What is known of the frames of the run: those moved, and those to come (a voice's length
  // once the driver has it, else as known beforehand).
  const std::size_t at = static_cast<std::size_t>(std::min<int>(f.voicesDone, f.voices));
  std::uint64_t knownLeft = 0;
  int unknown = 0;
  // voicesDone serves as an index into order_, so voices have to end in the order given. A length
  // from the driver replaces the expected one; for the voice under way only the rest counts, 1000
  // frames with 400 moved leaving 600.
  for (std::size_t i = at; i < order_.size(); ++i) {
    std::optional<std::uint64_t> frames;
    if (auto e = expected_.find(order_[i]); e != expected_.end()) frames = e->second;
    if (i == at && f.voice > 0 && f.voiceFrames) frames = *f.voiceFrames;
    if (!frames) {
      ++unknown;
    } else {
      const std::uint64_t moved = i == at && f.voice > 0 ? f.voiceFramesMoved : 0;
      knownLeft += *frames > moved ? *frames - moved : 0;
    }
  }
  // Frames are used where they are all known: 3000 moved and 1000 left give 0.75. Otherwise voices
  // are counted, so 2 of 5 done and the third half in give 2.5 / 5 = 0.5.
  if (f.frames && *f.frames > 0) {
    f.part = static_cast<double>(f.framesMoved) / static_cast<double>(*f.frames);
  } else if (unknown == 0 && f.framesMoved + knownLeft > 0) {
    f.part = static_cast<double>(f.framesMoved) / static_cast<double>(f.framesMoved + knownLeft);
  } else if (f.voices > 0) {
    const double voicePart = f.voiceFrames && *f.voiceFrames > 0
                                 ? static_cast<double>(f.voiceFramesMoved) / static_cast<double>(*f.voiceFrames)
                                 : 0.0;
    f.part = (f.voicesDone + (f.voice > 0 ? voicePart : 0.0)) / f.voices;
  }
  f.part = std::clamp(f.part, 0.0, 1.0);
  f.unknownVoices = unknown;

  std::optional<VoiceUnderWay> underWay;
  if (f.voice > 0) {
    const std::uint32_t inVoice = Since(voiceStart_);
    const std::uint64_t inData = voiceDataMs_ + (display_ != 0 ? Since(dataStart_) : 0);
    // The time so far outside the data phase: 9 s into a voice with 6 s of data gives 3 s. The
    // comparison keeps the unsigned difference from wrapping.
    underWay = VoiceUnderWay{f.voiceFrames, f.voiceFramesMoved, inVoice > inData ? inVoice - inData : 0};
  }
  std::vector<std::optional<std::uint64_t>> toCome;
  // The voice under way is left out here because underWay already carries it.
  for (std::size_t i = at + (f.voice > 0 ? 1 : 0); i < order_.size(); ++i) {
    const auto e = expected_.find(order_[i]);
    toCome.push_back(e != expected_.end() ? std::optional<std::uint64_t>(e->second) : std::nullopt);
  }
  f.remainingMs = RemainingMs(seen_, underWay, toCome);
  return f;
}

void BankProgress::Tick() {
  // Polled first, so a press taken now is acted on before the face shows the figures.
  face_.Poll();
  HandlePresses();
  face_.Update(*this, false);
}

// The first press cancels the voice under way while a Cancel can still be taken; the next
// stops now what a Cancel cannot (a receive's drain). A check of a voice sent is let finish.
void BankProgress::HandlePresses() {
  const int seen = face_.StopPresses();
  while (handled_ < seen) {
    // Counted even when nothing can be done with it, so a press during a check is not replayed on
    // the next voice; StopWanted() still ends the run. Two presses in one poll are taken in turn:
    // the first cancels, the second stops.
    ++handled_;
    if (!watch_ || verifying_) continue;
    const Phase phase = watch_->Report().phase;
    if (!cancelPending_ && !cancelled_ && (phase == Phase::kPreparing || phase == Phase::kData)) {
      PressCancel();
    } else if (!watch_->Stopped() && phase != Phase::kEnded) {
      watch_->Stop();
    }
  }
}

// Queued as a person's press is, so the display's own poll takes it; before the display is
// up, it is pressed as soon as it shows.
void BankProgress::PressCancel() {
  if (watch_) watch_->CancelPressed();
  if (display_ == 0) {
    cancelPending_ = true;
    return;
  }
  cancelPending_ = false;
  cancelled_ = true;
  PostClick(platform::GetDlgItem(display_, resources::progress::kCancel));
}

}  // namespace jobs
