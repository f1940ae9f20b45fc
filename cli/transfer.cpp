// fz1 receive and fz1 send: the host's side of one transfer, through the driver module as
// a host sample editor calls it (open, MIDI set-up, the transfer, close), with the driver's
// dialogs answered from the command line, in the terminal, or on the desktop (--gui).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "cli/command_mistakes.h"
#include "cli/commands.h"
#include "cli/desktop.h"
#include "cli/dialogs.h"
#include "cli/frontends/terminal.h"
#include "cli/session.h"
#include "emulator/command.h"
#include "fz1_files/sent_voice.h"
#include "hostapp/host.h"
#include "hostapp/transfer_watch.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/send_wave.h"
#include "jobs/transfer_end.h"
#include "jobs/unseen_transfer.h"
#include "jobs/verify.h"
#include "jobs/wave_file.h"
#include "wave/output_file.h"
#include "wave/resample.h"

namespace cli {

namespace {

// The driver's texts for an FZ-1 that answered a send's parameters with its error reply.
constexpr std::string_view kParametersNotSent = "Could Not Send FZ-1 Sample Parameters.";
constexpr std::string_view kErrMidi = "\"ERR MIDI\" was received from FZ-1.";

// The check of a send, said while it runs: a line when it begins, and on a terminal the
// figures of the voice received back, in place, until it ends.
class CheckProgress {
 public:
  CheckProgress(jobs::DriverSession& session, int slot, int voice)
      : watch_(hostapp::TheHost(), slot, false, session.Devices()),
        terminal_(frontends::TerminalColumns(STDOUT_FILENO)) {
    std::cout << "checking it: receiving FZ-1 voice " << voice << " back" << (terminal_ ? "" : "\n");
    std::cout.flush();
    watch_.SetWaitHook([this] { Draw(); });
  }
  ~CheckProgress() {
    if (terminal_) std::cout << "\r\x1b[K";
    std::cout.flush();
  }
  CheckProgress(const CheckProgress&) = delete;
  CheckProgress& operator=(const CheckProgress&) = delete;

 private:
  void Draw() {
    if (!terminal_) return;
    const hostapp::TransferReport r = watch_.Report();
    std::string line;
    if (r.phase == Phase::kFinishing) {
      // The driver's usual last wait, after every receive.
      line = "checking it: all " + std::to_string(r.framesTotal) + " frames back; the driver waits for anything more";
      if (r.waitLengthMs > 0)
        line += ": " + std::to_string(r.waitedMs / 1000) + " s of " + std::to_string((r.waitLengthMs + 999) / 1000);
    } else {
      line = "checking it: receiving it back";
      if (!r.Figures().empty()) line += ": " + r.Figures();
      if (!r.wait.empty()) line += "; " + r.wait;
    }
    if (static_cast<int>(line.size()) >= *terminal_) line.resize(static_cast<std::size_t>(std::max(1, *terminal_ - 1)));
    if (line == shown_) return;
    shown_ = line;
    std::cout << "\r\x1b[K" << line;
    std::cout.flush();
  }

  using Phase = hostapp::TransferReport::Phase;
  hostapp::TransferWatch watch_;
  std::optional<int> terminal_;  // its columns, when standard output is a terminal
  std::string shown_;
};

}  // namespace

int RunTransfer(const TransferOptions& o) {
  const char* verb = o.sending ? "send" : "receive";
  // Conflicting options are refused before any port is opened.
  if (std::optional<jobs::JobError> problem = jobs::PortOptionsProblem(verb, o.ports)) throw *problem;

  hostapp::Host& host = hostapp::TheHost();
  jobs::DialogChoices choices;
  choices.voice = o.voice;
  choices.sustain = o.sustain;
  choices.release = o.release;
  if (o.channel) choices.channel = static_cast<int>(*o.channel);
  bool stereo = false;
  hostapp::Wave wave;
  // What the send warned of before any dialog: said again with the result, since the
  // dialogs in the terminal take the whole screen and leave nothing of it.
  std::string warnings;
  if (o.sending) {
    if (std::optional<std::string> disk = DiskGivenToSend(o.file)) return UsageError(*disk);
    std::ostringstream said;
    try {
      wave = jobs::PrepareSendWave(o.file, o.resample, said);
    } catch (const jobs::JobError&) {
      std::cerr << said.str();  // what it warned of before it refused, then the refusal
      throw;
    }
    std::cerr << said.str();
    warnings = said.str();
    for (auto [option, choice] : {std::pair{"--sustain", o.sustain}, std::pair{"--release", o.release}}) {
      if (!choice) continue;
      if (std::optional<jobs::JobError> problem = jobs::LoopChoiceProblem(option, *choice, o.file, wave.loops))
        throw *problem;
    }
    stereo = wave.channels > 1;
    // The file's marks, else the sustain box on its first loop and the release box "None.".
    const hostapp::LoopMarks marks = hostapp::DefaultMarks(wave);
    if (!choices.sustain) choices.sustain = marks.sustain;
    if (!choices.release) choices.release = marks.release;
    try {
      host.SetSlot(o.slot, wave);
    } catch (const std::exception& e) {
      return UsageError("cannot send " + o.file + ": " + e.what());
    }
  }
  // The output is made ready before anything goes to the instrument: a name that cannot be
  // written is a usage error, not a transfer thrown away.
  std::unique_ptr<hostapp::OutputFile> output;
  if (!o.sending) {
    try {
      jobs::SavedFormatOf(o.file);  // a name in no format that is written is refused here
      output = std::make_unique<hostapp::OutputFile>(
          o.file, [](const std::string& notice) { std::cerr << "fz1: " << notice << "\n"; });
    } catch (const std::exception& e) {
      return UsageError(e.what());
    }
  }

  bool missing = !choices.voice || (o.sending && stereo && !choices.channel);
  bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  // Only what is missing is named.
  const bool noChannel = o.sending && stereo && !choices.channel;
  const std::string give = std::string(verb) + ": give " +
                           (!choices.voice && noChannel ? "--voice N and --channel left|right|sum"
                            : noChannel                 ? "--channel left|right|sum"
                                                        : "--voice N");
  if (missing && !interactive && !o.gui)
    return UsageError(give + " (the dialog needs standard input and output on a terminal)");
  std::string small;
  if (missing && !o.gui && !frontends::TerminalFits(STDOUT_FILENO, &small))
    return UsageError(give + " (" + small + ")");

  std::unique_ptr<jobs::TransferDialogs> dialogs;
  if (o.gui) {
    std::string why;
    dialogs = MakeDesktopDialogs(choices, o.sending, o.classicLook, &why);
    if (!dialogs) return NoDisplay(std::string(verb) + " --gui", why);
  }
  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
  if (!dialogs) dialogs = std::make_unique<Dialogs>(choices, o.sending, missing, o.slot, session->Devices());
  if (o.sending) dialogs->CheckLoopBoxes(o.file, o.slot);
  session->Open(host.Window().Handle());
  const jobs::TransferResult outcome = o.sending ? session->Send(o.slot, o.file) : session->Receive(o.slot);
  dialogs->Finish();
  // The terminal's dialogs took the whole screen: what the send warned of is said again,
  // whatever the outcome (desktop windows left the terminal as it was).
  if (!warnings.empty() && !o.gui && frontends::TerminalFits(STDOUT_FILENO)) std::cerr << warnings;
  const jobs::TransferEnd end = jobs::EndTransfer(*session, o.sending, outcome, dialogs->Seen());
  using Kind = jobs::TransferEnd::Kind;
  switch (end.kind) {
    case Kind::kStoppedBeforeData:
      std::cerr << "fz1: " << verb << " stopped before any sample data moved\n";
      return kExitListCancelled;  // a Cancel before anything moved, as in the voice dialog
    case Kind::kListCancelled:
      std::cerr << "fz1: " << verb << " cancelled in the voice dialog\n";
      return kExitListCancelled;
    case Kind::kFailed:
      std::cerr << "fz1: " << verb << " failed: " << outcome.summary << "\n  " << outcome.detail << "\n";
      if (!outcome.portError.empty()) std::cerr << "  " << outcome.portError << "\n";
      if (o.sending && outcome.summary == kParametersNotSent && outcome.detail == kErrMidi)
        std::cerr << "  This usually means the sample does not fit the FZ-1's free memory: free some voices, "
                     "or send a shorter or lower-rate wave.\n";
      return kExitFailed;
    case Kind::kUnknownResult:
      std::cerr << "fz1: the driver answered " << outcome.result << " to the " << verb << "\n";
      return kExitFailed;
    case Kind::kDone: break;
  }

  int voice = dialogs->ChosenVoice();
  const jobs::TransferSeen& seen = end.seen;
  const char* partly = seen.cancelled ? "cancelled" : "stopped";
  if (o.sending) {
    hostapp::Wave sent = host.GetSlot(o.slot);
    if (!end.partial) {
      const std::string playback = hostapp::Fz1PlaybackNote(sent.samplesPerSec);
      std::cout << "sent " << o.file << " to FZ-1 voice " << voice << " (" << sent.Frames() << " frames at "
                << sent.samplesPerSec << " Hz" << (playback.empty() ? "" : ": " + playback) << ")\n";
      if (!o.verify) return kExitDone;
      // What the dialog was given (the channel is read back from the setting, which a
      // read-only QZ.INI does not keep: the command line's is the surer one). The dialogs'
      // watch and keys belong to the send: the check goes without them.
      const jobs::SendChoices given = jobs::ReadSendChoices(*session, o.slot);
      const int channel = o.channel ? static_cast<int>(*o.channel) : given.channel.value_or(0);
      dialogs.reset();
      std::optional<std::string> difference;
      {
        CheckProgress check(*session, jobs::VerifySlot(o.slot), voice);
        difference = jobs::VerifySend(*session, o.slot, voice, wave, channel, given.marks);
      }
      if (difference) {
        std::cerr << "fz1: verify failed: FZ-1 voice " << voice << " is not what was sent: " << *difference << "\n";
        return kExitFailed;
      }
      std::cout << "verified: FZ-1 voice " << voice << " gives back what was sent\n";
      return kExitDone;
    }
    std::cout << partly << ": sent part of " << o.file << " to FZ-1 voice " << voice << " (";
    if (seen.framesTotal > 0) std::cout << seen.framesMoved << " of ";
    std::cout << sent.Frames() << " frames at " << sent.samplesPerSec << " Hz)\n";
    if (end.stoppedInData) std::cerr << "fz1: the FZ-1 did not get the end message of the send\n";
    return kExitDone;
  }
  jobs::ReceivedWave received = jobs::WaveReceived(*session, o.slot, end);
  for (std::uint16_t loop : received.loopsLeftOut)
    std::cerr << "fz1: loop " << loop << " of the voice lies beyond the " << received.wave.Frames()
              << " frames received: the file leaves it out\n";
  if (std::string leftOut = jobs::LeftOutOnSaving(received.wave, o.file); !leftOut.empty())
    std::cerr << "fz1: " << o.file << ": " << leftOut << "\n";
  try {
    output->Commit(jobs::EncodeWaveFile(received.wave, o.file));
  } catch (const std::exception& e) {
    std::cerr << "fz1: " << e.what() << "\n";
    return kExitFailed;
  }
  // With the wave on standard output, the report goes to standard error.
  (output->IsStandardOutput() ? std::cerr : std::cout)
      << (end.partial ? std::string(partly) + ": saved the part received of" : std::string("received")) << " FZ-1 voice "
      << voice << " \"" << jobs::EscapedCell(received.wave.name.value_or("")) << "\" into " << o.file << " ("
      << received.wave.Frames() << " frames at " << received.wave.samplesPerSec << " Hz)\n";
  return kExitDone;
}

int RunEmulator(const EmulatorOptions& o) {
  emulator::CommandOptions options;
  options.pty = o.pty;
  options.port = o.port;
  options.virtualPorts = o.virtualPorts;
  options.bank = o.bank;
  options.baud = o.baud;
  options.faults = o.faults;
  options.channel = o.midiChannel;
  return emulator::RunEmulator(options, std::cout, std::cerr);
}

}  // namespace cli
