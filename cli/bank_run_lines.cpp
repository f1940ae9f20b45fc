/*
 * Turns the figures of a run into text and the user's keys into stop presses. The constructor
 * settles once whether input and output are both terminals, and Update then either redraws one
 * line in place or writes a plain line now and then. Finished lines go through Say, which first
 * brings out the held empty voices and wipes the progress line, so the two kinds of output do not
 * mix. The count of presses is kept outside the object and runs from its constructor to its
 * destructor.
 */
#include "cli/bank_run_lines.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/stop_presses.h"
#include "hostapp/transfer_watch.h"
#include "jobs/bank_table.h"
#include "platform/clock.h"

namespace cli {

namespace {

constexpr std::uint32_t kTerminalDrawMs = 100;
constexpr std::uint32_t kPlainLineMs = 10000;
constexpr unsigned char kEscape = 0x1b;

// Written when the third Ctrl-C ends the program, so the shell's prompt starts a line of its
// own after the progress line.
constexpr std::string_view kNewLine = "\n";

}  // namespace

std::string BankRunLine(const jobs::BankFigures& f, bool keyHint) {
  std::string line;
  if (f.voice > 0) {
    // The voice in hand is the one after those done; the cap keeps the count in range once all are
    // done, 64 of 64 and not 65.
    line = "voice " + std::to_string(f.voice) + " (" + std::to_string(std::min(f.voicesDone + 1, f.voices)) + " of " +
           std::to_string(f.voices) + ")";
    if (!f.name.empty()) line += " \"" + jobs::EscapedCell(f.name) + "\"";
    if (f.voiceFrames) line += ": " + std::to_string(f.voiceFramesMoved) + " of " + std::to_string(*f.voiceFrames) + " frames";
    const std::string activity = f.activity + (keyHint && f.drainStoppable ? " (Escape again ends that)" : "");
    if (!activity.empty()) line += "; " + activity;
  } else {
    line = std::to_string(f.voicesDone) + " of " + std::to_string(f.voices) + (f.voices == 1 ? " voice" : " voices");
  }
  // The cast cuts off the fraction, so a part of 0.999 shows as 99 % and 100 % appears only when
  // the part reaches 1.
  line += "; " + std::to_string(static_cast<int>(f.part * 100.0)) + " % done, " + std::to_string(f.framesMoved) +
          (f.frames ? " of " + std::to_string(*f.frames) : "") + " frames in all; " +
          hostapp::FormatDuration(f.elapsedMs) + " elapsed";
  if (f.remainingMs) {
    line += ", about " + hostapp::FormatDuration(*f.remainingMs) + " left";
    if (f.unknownVoices > 0)
      line += " (rough: " + std::to_string(f.unknownVoices) + (f.unknownVoices == 1 ? " voice" : " voices") +
              " of unknown length)";
  }
  return line;
}

struct BankRunLines::Terminal {
  termios modes;
};

BankRunLines::BankRunLines(std::ostream& out)
    : out_(out), terminal_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)), lastDraw_(platform::GetTickCount()) {
  CountPresses(kNewLine);
  if (terminal_) {
    saved_ = std::make_unique<Terminal>();
    if (tcgetattr(STDIN_FILENO, &saved_->modes) == 0) {
      // Keys one at a time, not shown; Ctrl-C stays a signal.
      termios raw = saved_->modes;
      raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      // With both at zero a read returns at once with whatever has been typed, so Poll does not
      // hold up the run.
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    } else {
      // Without settings to put back, the terminal is left as it is: a null saved_ turns off
      // Poll's reading and the destructor's restore, while the progress line is still drawn.
      saved_.reset();
    }
  }
}

BankRunLines::~BankRunLines() {
  SayEmptyVoices();
  ClearLine();
  out_.flush();
  if (saved_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
  StopCountingPresses();
}

void BankRunLines::Poll() {
  if (!saved_) return;
  unsigned char keys[64];
  const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
  if (n <= 0) return;
  // An Escape alone; one followed by more in the same read starts a key's sequence (an arrow).
  bool press = n == 1 && keys[0] == kEscape;
  // One read gives at most one press, however many keys it holds.
  for (ssize_t i = 0; i < n; ++i) press = press || keys[i] == 'c' || keys[i] == 'C';
  if (press) AddPress();
}

int BankRunLines::StopPresses() const { return Presses(); }

void BankRunLines::Update(const jobs::BankProgress& run, bool now) {
  const std::uint32_t tick = platform::GetTickCount();
  if (!terminal_) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms.
    if (!now && tick - lastDraw_ >= kPlainLineMs) {
      std::cerr << "  " << BankRunLine(run.Figures(), false) << "\n";
      lastDraw_ = tick;
    }
    return;
  }
  if (!now && tick - lastDraw_ < kTerminalDrawMs) return;
  lastDraw_ = tick;
  std::string line = BankRunLine(run.Figures(), true);
  if (run.StopWanted()) line = "stopping after this voice; " + line;
  winsize size{};
  // The erase sequence clears one row only, so a wrapped line would leave its upper rows behind.
  // At 80 columns a line of 80 bytes or more is cut to 79.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
    line.resize(size.ws_col - 1);  // one line, never wrapped
  out_ << "\r\x1b[K" << line;
  out_.flush();
  drawn_ = true;
}

void BankRunLines::SayEmpty(int voice, const std::string&) { empty_.push_back(voice); }

void BankRunLines::SayEmptyVoices() {
  if (empty_.empty()) return;
  const std::string voices = (empty_.size() == 1 ? "voice " : "voices ") + jobs::VoiceList(empty_);
  // Emptied before Say is called, because Say calls this method again; a list still filled would
  // recurse without end.
  empty_.clear();
  Say(voices + ": empty", false);
}

void BankRunLines::Say(const std::string& line, bool failure) {
  SayEmptyVoices();
  ClearLine();
  // Flushed here so that the erase reaches the terminal before a failure's text on the other
  // stream.
  out_.flush();
  (failure ? std::cerr : out_) << line << "\n";
  (failure ? std::cerr : out_).flush();
}

void BankRunLines::ClearLine() {
  if (!drawn_) return;
  out_ << "\r\x1b[K";
  drawn_ = false;
}

}  // namespace cli
