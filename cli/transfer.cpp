// fz1 receive and fz1 send: the host's side of one transfer, through the driver module as
// a host sample editor calls it (open, MIDI set-up, the transfer, close), with the driver's
// dialogs answered from the command line, in the terminal, or on the desktop (--gui).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/desktop.h"
#include "cli/dialogs.h"
#include "cli/frontends/terminal.h"
#include "emulator/command.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "hostapp/loop_marks.h"
#include "hostapp/output_file.h"
#include "hostapp/sent_voice.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/send_wave.h"
#include "jobs/unseen_transfer.h"
#include "jobs/verify.h"

namespace cli {

namespace {

// The driver's texts for an FZ-1 that answered a send's parameters with its error reply.
constexpr std::string_view kParametersNotSent = "Could Not Send FZ-1 Sample Parameters.";
constexpr std::string_view kErrMidi = "\"ERR MIDI\" was received from FZ-1.";

}  // namespace

int RunTransfer(const TransferOptions& o) {
  const char* verb = o.sending ? "send" : "receive";
  // Conflicting options are refused before any port is opened.
  if (std::optional<std::string> problem = jobs::PortOptionsProblem(verb, o.ports)) return UsageError(*problem);

  hostapp::Host& host = hostapp::TheHost();
  jobs::DialogChoices choices;
  choices.voice = o.voice;
  choices.sustain = o.sustain;
  choices.release = o.release;
  if (o.channel) choices.channel = static_cast<int>(*o.channel);
  bool stereo = false;
  hostapp::Wave wave;
  if (o.sending) {
    std::string why;
    std::optional<hostapp::Wave> prepared = jobs::PrepareSendWave(o.file, o.resample, std::cerr, &why);
    if (!prepared) return UsageError(why);
    wave = std::move(*prepared);
    for (auto [option, choice] : {std::pair{"--sustain", o.sustain}, std::pair{"--release", o.release}}) {
      if (choice && static_cast<std::size_t>(*choice) > wave.loops.size())
        return UsageError(std::string(option) + " " + std::to_string(*choice) + ": " + o.file + " has " +
                     std::to_string(wave.loops.size()) + (wave.loops.size() == 1 ? " loop" : " loops") +
                     " (0 is None.)");
      if (choice && *choice > 0 && wave.loops[static_cast<std::size_t>(*choice) - 1].type == host::loop::kTypeEmpty)
        return UsageError(std::string(option) + " " + std::to_string(*choice) + ": loop " + std::to_string(*choice) +
                          " of " + o.file + " is in no use (0 is None.)");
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

  std::unique_ptr<TransferDialogs> dialogs;
  if (o.gui) {
    std::string why;
    dialogs = MakeDesktopDialogs(choices, o.sending, &why);
    if (!dialogs) return NoDisplay(std::string(verb) + " --gui", why);
  }
  std::unique_ptr<jobs::DriverSession> session = jobs::StartSession(o.ports);
  if (!session) return kExitFailed;
  if (!dialogs) dialogs = std::make_unique<Dialogs>(choices, o.sending, missing, o.slot, session->Devices());
  session->Open(host.Window().Handle());
  jobs::TransferResult outcome = o.sending ? session->Send(o.slot, o.file) : session->Receive(o.slot);
  std::uint16_t result = outcome.result;
  const std::string& summary = outcome.summary;
  const std::string& detail = outcome.detail;
  // What the driver found of the marks: the host's records have no place for them.
  std::optional<hostapp::LoopMarks> found;
  if (!o.sending && (result == host::kResultDone || dialogs->DataPhaseBegan()))
    found = jobs::ReadSendChoices(*session, o.slot).marks;
  dialogs->Finish();
  // A send stopped in its data phase ends without the end message: the instrument stays in
  // remote load mode, so there is nothing to wait for.
  if (o.sending && !dialogs->Stopped()) session->WaitForBuiltInInstrument();

  // A stop is the person's: after the data began to move, it ends the transfer as a cancel
  // does (the exchange it broke fails, and with it the transfer); before, nothing moved.
  const bool stoppedInData = dialogs->Stopped() && dialogs->DataPhaseBegan();
  if (result == host::kResultFailed && dialogs->Stopped() && !stoppedInData) {
    std::cerr << "fz1: " << verb << " stopped before any sample data moved\n";
    return kExitListCancelled;  // a Cancel before anything moved, as in the voice dialog
  }
  if (result == host::kResultFailed && stoppedInData) result = host::kResultDone;

  switch (result) {
    case host::kResultListCancelled:
      std::cerr << "fz1: " << verb << " cancelled in the voice dialog\n";
      return kExitListCancelled;
    case host::kResultFailed:
      std::cerr << "fz1: " << verb << " failed: " << summary << "\n  " << detail << "\n";
      if (!outcome.portError.empty()) std::cerr << "  " << outcome.portError << "\n";
      if (o.sending && summary == kParametersNotSent && detail == kErrMidi)
        std::cerr << "  This usually means the sample does not fit the FZ-1's free memory: free some voices, "
                     "or send a shorter or lower-rate wave.\n";
      return kExitFailed;
    case host::kResultDone: break;
    default:
      std::cerr << "fz1: the driver answered " << result << " to the " << verb << "\n";
      return kExitFailed;
  }

  int voice = dialogs->ChosenVoice();
  const bool stoppedShort = dialogs->Stopped() && dialogs->FramesMoved() < dialogs->FramesTotal();
  if (o.sending) {
    hostapp::Wave sent = host.GetSlot(o.slot);
    if (!dialogs->Cancelled() && !stoppedShort) {
      std::cout << "sent " << o.file << " to FZ-1 voice " << voice << " (" << sent.Frames() << " frames at "
                << sent.samplesPerSec << " Hz)\n";
      if (!o.verify) return kExitDone;
      // What the dialog was given (the channel is read back from the setting, which a
      // read-only QZ.INI does not keep: the command line's is the surer one). The dialogs'
      // watch and keys belong to the send: the check goes without them.
      const jobs::SendChoices given = jobs::ReadSendChoices(*session, o.slot);
      const int channel = o.channel ? static_cast<int>(*o.channel) : given.channel.value_or(0);
      dialogs.reset();
      if (std::optional<std::string> difference = jobs::VerifySend(*session, o.slot, voice, wave, channel, given.marks)) {
        std::cerr << "fz1: verify failed: FZ-1 voice " << voice << " is not what was sent: " << *difference << "\n";
        return kExitFailed;
      }
      std::cout << "verified: FZ-1 voice " << voice << " gives back what was sent\n";
      return kExitDone;
    }
    std::cout << (dialogs->Cancelled() ? "cancelled" : "stopped") << ": sent part of " << o.file << " to FZ-1 voice "
              << voice << " (";
    if (dialogs->FramesTotal() > 0) std::cout << dialogs->FramesMoved() << " of ";
    std::cout << sent.Frames() << " frames at " << sent.samplesPerSec << " Hz)\n";
    if (stoppedInData) std::cerr << "fz1: the FZ-1 did not get the end message of the send\n";
    return kExitDone;
  }
  hostapp::Wave received = host.GetSlot(o.slot);
  received.marks = found;
  // After a stop the wave holds what came before it (the driver may not have cut it).
  if (stoppedShort) {
    const auto keep = static_cast<std::size_t>(dialogs->FramesMoved());
    if (keep < received.Frames()) received.data.resize(keep * static_cast<std::size_t>(received.BytesPerFrame()));
  }
  // A part of the voice keeps only the loops that lie in it, so the file can be sent again.
  for (std::uint16_t loop : hostapp::KeepLoopsWithinWave(received))
    std::cerr << "fz1: loop " << loop << " of the voice lies beyond the " << received.Frames()
              << " frames received: the file leaves it out\n";
  try {
    output->Commit(hostapp::EncodeWaveFile(received, o.file));
  } catch (const std::exception& e) {
    std::cerr << "fz1: " << e.what() << "\n";
    return kExitFailed;
  }
  // With the wave on standard output, the report goes to standard error.
  (output->IsStandardOutput() ? std::cerr : std::cout)
      << (dialogs->Cancelled() ? "cancelled: saved the part received of"
          : stoppedShort ? "stopped: saved the part received of" : "received") << " FZ-1 voice "
            << voice << " \"" << jobs::Escaped(received.name.value_or("")) << "\" into " << o.file << " (" << received.Frames()
            << " frames at " << received.samplesPerSec << " Hz)\n";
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
