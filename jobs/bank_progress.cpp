#include "jobs/bank_progress.h"

#include "jobs/bank_table.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "hostapp/host.h"
#include "jobs/progress_lines.h"
#include "jobs/stop_presses.h"
#include "resources/dialogs.h"

namespace jobs {

namespace {

using Phase = hostapp::TransferReport::Phase;

constexpr std::uint32_t kTerminalDrawMs = 100;
constexpr std::uint32_t kPlainLineMs = 10000;
constexpr unsigned char kEscape = 0x1b;

std::uint32_t Since(std::uint32_t tick) { return platform::GetTickCount() - tick; }

// Written when the third Ctrl-C ends the program, so the shell's prompt starts a line of its
// own after the progress line.
constexpr std::string_view kNewLine = "\n";

}  // namespace

std::string BankFigures::Line() const {
  std::string line;
  if (voice > 0) {
    line = "voice " + std::to_string(voice) + " (" + std::to_string(std::min(voicesDone + 1, voices)) + " of " +
           std::to_string(voices) + ")";
    if (!name.empty()) line += " \"" + Escaped(name) + "\"";
    if (voiceFrames) line += ": " + std::to_string(voiceFramesMoved) + " of " + std::to_string(*voiceFrames) + " frames";
    if (!activity.empty()) line += "; " + activity;
  } else {
    line = std::to_string(voicesDone) + " of " + std::to_string(voices) + " voices";
  }
  line += "; " + std::to_string(static_cast<int>(part * 100.0)) + " % done, " + std::to_string(framesMoved) +
          (frames ? " of " + std::to_string(*frames) : "") + " frames in all; " + hostapp::FormatDuration(elapsedMs) +
          " elapsed";
  if (remainingMs) line += ", about " + hostapp::FormatDuration(*remainingMs) + " left";
  return line;
}

struct BankProgress::Terminal {
  termios modes;
};

BankProgress::BankProgress(int slot, bool sending, std::vector<int> voices, std::map<int, std::uint64_t> expectedFrames,
                           std::ostream& out, platform::MidiDeviceIds fz1)
    : slot_(slot),
      sending_(sending),
      out_(out),
      terminal_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)),
      fz1_(fz1),
      order_(std::move(voices)),
      expected_(std::move(expectedFrames)) {
  figures_.voices = static_cast<int>(order_.size());
  if (sending_) {
    std::uint64_t frames = 0;
    for (const auto& [voice, n] : expected_) frames += n;
    figures_.frames = frames;
  }
  start_ = platform::GetTickCount();
  lastDraw_ = start_;
  CountPresses(kNewLine);
  if (terminal_) {
    saved_ = std::make_unique<Terminal>();
    if (tcgetattr(STDIN_FILENO, &saved_->modes) == 0) {
      // Keys one at a time, not shown; Ctrl-C stays a signal.
      termios raw = saved_->modes;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    } else {
      saved_.reset();
    }
  }
  previous_ = platform::SetFrontend(this);
}

BankProgress::~BankProgress() {
  if (platform::GetFrontend() == this) platform::SetFrontend(previous_);
  watch_.reset();
  ClearLine();
  out_.flush();
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
  StopCountingPresses();
}

void BankProgress::Watch(int slot, bool sending) {
  watch_.reset();  // one watch at a time: it holds the wait and cursor observers
  watch_ = std::make_unique<hostapp::TransferWatch>(hostapp::TheHost(), slot, sending, fz1_);
  watch_->SetWaitHook([this] { Tick(); });
}

void BankProgress::Answer(const DialogChoices& choices) {
  answers_ = std::make_unique<frontends::ScriptedFrontend>(AnswersOf(choices, sending_));
}

void BankProgress::VoiceBegins(int voice, std::string name) {
  answers_.reset();
  figures_.voice = voice;
  figures_.name = std::move(name);
  figures_.voiceFrames.reset();
  figures_.voiceFramesMoved = 0;
  figures_.activity.clear();
  verifying_ = false;
  cancelled_ = false;
  cancelPending_ = false;
  voiceStart_ = platform::GetTickCount();
  voiceDataMs_ = 0;
  Watch(slot_, sending_);
  Draw(true);
}

void BankProgress::Verifying(int slot) {
  if (display_ != 0) WindowDestroyed(display_);
  figures_ = Figures();  // the frames of the voice sent stay shown
  verifying_ = true;
  Watch(slot, false);
  Draw(true);
}

void BankProgress::VoiceEnds(const std::string& line, bool failed) {
  if (display_ != 0) WindowDestroyed(display_);
  if (!verifying_) figures_ = Figures();
  watch_.reset();
  answers_.reset();
  const std::uint32_t took = Since(voiceStart_);
  fixedMs_ += took > voiceDataMs_ ? took - voiceDataMs_ : 0;
  dataMs_ += voiceDataMs_;
  dataFrames_ += figures_.voiceFramesMoved;
  ++figures_.voicesDone;
  figures_.voice = 0;
  figures_.voiceFrames.reset();
  figures_.voiceFramesMoved = 0;
  figures_.activity.clear();
  verifying_ = false;
  Say(line, failed);
}

void BankProgress::Say(const std::string& line, bool toStandardError) {
  ClearLine();
  out_.flush();
  (toStandardError ? std::cerr : out_) << line << "\n";
  (toStandardError ? std::cerr : out_).flush();
  Draw(true);
}

bool BankProgress::StopWanted() const { return Presses() > 0; }

void BankProgress::RunModalLoop(platform::HWND dialog) {
  // Answers given for the voice under way; a dialog the run did not ask for is cancelled.
  if (answers_) answers_->RunModalLoop(dialog);
  else platform::EndDialog(dialog, platform::IDCANCEL);
}

void BankProgress::WindowShown(platform::HWND window) {
  if (!frontends::IsProgressWindow(window) || verifying_) return;
  display_ = window;
  if (figures_.name.empty()) figures_.name = hostapp::TheHost().GetSlot(slot_).name.value_or("");
  dataStart_ = platform::GetTickCount();
  if (cancelPending_) PressCancel();
  Draw(true);
}

void BankProgress::WindowChanged(platform::HWND window) {
  if (window == display_) Tick();
}

void BankProgress::WindowDestroyed(platform::HWND window) {
  if (window != display_) return;
  if (watch_) watch_->DataPhaseEnded();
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
      f.activity = r.Activity();
      if (!r.wait.empty()) f.activity += (f.activity.empty() ? "" : "; ") + r.wait;
      if (r.phase == Phase::kCancelled && !sending_ && terminal_) f.activity += " (Escape again ends that)";
    }
  }
  f.elapsedMs = Since(start_);
  f.framesMoved = dataFrames_ + f.voiceFramesMoved;

  // What is known of the frames of the run: those moved, and those to come (a voice's length
  // once the driver has it, else as known beforehand).
  const std::size_t at = static_cast<std::size_t>(std::min<int>(f.voicesDone, f.voices));
  std::uint64_t knownLeft = 0;
  int unknown = 0;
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

  if (f.voicesDone > 0) {
    // So much time outside the data phase a voice, and in it a frame, as the voices done
    // took; a voice of unknown length as long as they were on average.
    const int notBegun = f.voices - f.voicesDone - (f.voice > 0 ? 1 : 0);
    const double fixedEach = static_cast<double>(fixedMs_) / f.voicesDone;
    const double msAFrame = dataFrames_ > 0 ? static_cast<double>(dataMs_) / static_cast<double>(dataFrames_) : 0.0;
    const double framesLeft =
        static_cast<double>(knownLeft) + static_cast<double>(dataFrames_) / f.voicesDone * unknown;
    double left = framesLeft * msAFrame + fixedEach * notBegun;
    if (f.voice > 0 && !f.voiceFrames) left += std::max(0.0, fixedEach - Since(voiceStart_));
    f.remainingMs = static_cast<std::uint32_t>(std::min(left, 4e9));
  }
  return f;
}

void BankProgress::Tick() {
  ReadKeys();
  HandlePresses();
  Draw(false);
}

// The first press cancels the voice under way while a Cancel can still be taken; the next
// stops now what a Cancel cannot (a receive's drain). A check of a voice sent is let finish.
void BankProgress::HandlePresses() {
  const int seen = Presses();
  while (handled_ < seen) {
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
  frontends::PostClick(platform::GetDlgItem(display_, resources::progress::kCancel));
}

void BankProgress::ReadKeys() {
  if (!saved_) return;
  unsigned char keys[64];
  const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
  if (n <= 0) return;
  // An Escape alone; one followed by more in the same read starts a key's sequence (an arrow).
  bool press = n == 1 && keys[0] == kEscape;
  for (ssize_t i = 0; i < n; ++i) press = press || keys[i] == 'c' || keys[i] == 'C';
  if (press) AddPress();
}

void BankProgress::Draw(bool force) {
  const std::uint32_t now = platform::GetTickCount();
  if (!terminal_) {
    if (!force && now - lastDraw_ >= kPlainLineMs) {
      std::cerr << "  " << Figures().Line() << "\n";
      lastDraw_ = now;
    }
    return;
  }
  if (!force && now - lastDraw_ < kTerminalDrawMs) return;
  lastDraw_ = now;
  std::string line = Figures().Line();
  if (StopWanted()) line = "stopping after this voice; " + line;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
    line.resize(size.ws_col - 1);  // one line, never wrapped
  out_ << "\r\x1b[K" << line;
  out_.flush();
  drawn_ = true;
}

void BankProgress::ClearLine() {
  if (!drawn_) return;
  out_ << "\r\x1b[K";
  drawn_ = false;
}

}  // namespace jobs
