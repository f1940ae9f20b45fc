// fz1 receive and fz1 send: the host's side of one transfer, through the driver module as
// a host sample editor calls it (open, MIDI set-up, the transfer, close).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/dialogs.h"
#include "cli/driver_module.h"
#include "cli/send_wave.h"
#include "emulator/command.h"
#include "emulator/faults.h"
#include "emulator/loopback_peer.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "hostapp/wave_file.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/backends/midi_port.h"
#include "platform/kernel.h"
#include "platform/memory.h"

namespace cli {

namespace {

using platform::FarPtr;

constexpr std::uint8_t kOpen = 0x00, kClose = 0x01, kSetMidi = 0x02, kReceive = 0x20, kSend = 0x21;

// A request block in the host's global memory.
class Request {
 public:
  Request() : handle_(platform::GlobalAlloc(platform::GHND, host::samp::kSize)), block_(platform::GlobalLock(handle_)) {}
  ~Request() { platform::GlobalFree(handle_); }
  FarPtr block() const { return block_; }
  std::uint16_t Call(const DriverModule& driver, std::uint8_t command) {
    platform::WriteU8(block_, host::samp::kCommand, command);
    driver.Call(block_.SegPtr());
    return host::Result(block_);
  }

 private:
  platform::HGLOBAL handle_;
  FarPtr block_;
};

// The wave's file name as the host hands it to a send: a length byte, then the DOS path
// (its last 255 characters when longer: the driver only uses the name at its end).
class FileNameString {
 public:
  explicit FileNameString(const std::string& path) {
    std::string dos = platform::UnixToDosPath(std::filesystem::absolute(path).string());
    if (dos.size() > 255) dos = dos.substr(dos.size() - 255);
    handle_ = platform::GlobalAlloc(platform::GHND, static_cast<std::uint32_t>(dos.size() + 1));
    block_ = platform::GlobalLock(handle_);
    platform::WriteU8(block_, 0, static_cast<std::uint8_t>(dos.size()));
    platform::WriteBytes(block_, 1, {reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size()});
  }
  ~FileNameString() { platform::GlobalFree(handle_); }
  FarPtr block() const { return block_; }

 private:
  platform::HGLOBAL handle_ = 0;
  FarPtr block_;
};

// The driver's texts for an FZ-1 that answered a send's parameters with its error reply.
constexpr std::string_view kParametersNotSent = "Could Not Send FZ-1 Sample Parameters.";
constexpr std::string_view kErrMidi = "\"ERR MIDI\" was received from FZ-1.";

int Usage(const std::string& text) {
  std::cerr << "fz1: " << text << "\n";
  return kExitUsage;
}

// Where the FZ-1 is: the port named, or the built-in virtual FZ-1 on a loopback cable.
// Returns the device numbers, or prints why not.
std::optional<platform::MidiDeviceIds> ConnectFz1(const PortOptions& p,
                                                  std::shared_ptr<emulator::VirtualFz1Peer>& builtIn,
                                                  std::string* error) {
  try {
    if (p.port) return platform::RegisterMidiPort(*p.port);
    emulator::Options options;
    options.bankDirectory = p.bank.value_or(emulator::DefaultBankDirectory());
    options.channel = p.midiChannel;  // the instrument listens where the driver is told to send
    for (const std::string& form : p.faults) options.faults.push_back(*emulator::ParseFault(form));
    options.report = [](const std::string& problem) { std::cerr << "fz1: virtual FZ-1: " << problem << "\n"; };
    builtIn = std::make_shared<emulator::VirtualFz1Peer>(std::move(options));
    return platform::RegisterLoopbackDevice(builtIn, p.baud, "virtual FZ-1");
  } catch (const std::exception& e) {
    *error = e.what();
    return std::nullopt;
  }
}

// The end message of a send awaits no reply: give the built-in instrument the moment it
// needs to take it off the cable and store the voice before the program ends.
void WaitUntilIdle(emulator::VirtualFz1Peer& fz1) {
  for (int i = 0; i < 200; ++i) {
    if (fz1.WithInstrument([](emulator::VirtualFz1& f) { return f.mode(); }) == emulator::Mode::kIdle) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int RunTransfer(const TransferOptions& o) {
  const char* verb = o.sending ? "send" : "receive";
  // Conflicting options are refused before any port is opened.
  if (o.ports.port && (o.ports.bank || o.ports.baud != 0 || !o.ports.faults.empty())) {
    return Usage(std::string(verb) + ": --bank, --baud and --fault are for the built-in virtual FZ-1 "
                 "and cannot go with --port");
  }
  for (const std::string& form : o.ports.faults) {
    std::string why;
    if (!emulator::ParseFault(form, &why)) return Usage("--fault " + form + ": " + why);
  }

  hostapp::Host& host = hostapp::TheHost();
  DialogChoices choices;
  choices.voice = o.voice;
  choices.sustain = o.sustain;
  choices.release = o.release;
  if (o.channel) choices.channel = static_cast<int>(*o.channel);
  bool stereo = false;
  if (o.sending) {
    std::string why;
    std::optional<hostapp::Wave> prepared = PrepareSendWave(o.file, o.resample, std::cerr, &why);
    if (!prepared) return Usage(why);
    const hostapp::Wave& wave = *prepared;
    for (auto [option, choice] : {std::pair{"--sustain", o.sustain}, std::pair{"--release", o.release}}) {
      if (choice && static_cast<std::size_t>(*choice) > wave.loops.size())
        return Usage(std::string(option) + " " + std::to_string(*choice) + ": " + o.file + " has " +
                     std::to_string(wave.loops.size()) + (wave.loops.size() == 1 ? " loop" : " loops") +
                     " (0 is None.)");
    }
    stereo = wave.channels > 1;
    // The sustain box takes the file's first loop by default; the release box "None.".
    if (!choices.sustain) choices.sustain = wave.loops.empty() ? 0 : 1;
    if (!choices.release) choices.release = 0;
    try {
      host.SetSlot(o.slot, wave);
    } catch (const std::exception& e) {
      return Usage("cannot send " + o.file + ": " + e.what());
    }
  } else if (!o.file.empty()) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(o.file).parent_path();
    if (!std::filesystem::is_directory(dir, ec)) return Usage("cannot write " + o.file + ": no such directory");
  }

  bool missing = !choices.voice || (o.sending && stereo && !choices.channel);
  bool interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (missing && !interactive) {
    return Usage(std::string(verb) + ": give --voice N" + (o.sending && stereo ? " and --channel left|right|sum" : "") +
                 " (the dialog needs standard input and output on a terminal)");
  }

  std::string why;
  std::shared_ptr<emulator::VirtualFz1Peer> builtIn;
  std::optional<platform::MidiDeviceIds> ids = ConnectFz1(o.ports, builtIn, &why);
  if (!ids) {
    std::cerr << "fz1: " << why << "\n";
    return kExitFailed;
  }
  std::unique_ptr<DriverModule> driver;
  try {
    driver = std::make_unique<DriverModule>(o.ports.driver.value_or(DriverModule::DefaultPath()));
  } catch (const std::exception& e) {
    std::cerr << "fz1: " << e.what() << "\n";
    return kExitFailed;
  }

  Dialogs dialogs(choices, o.sending, missing);
  Request request;
  platform::WriteU16(request.block(), host::samp::kHostWindow, host.Window().Handle());
  request.Call(*driver, kOpen);

  platform::FillBytes(request.block(), 0, host::samp::kSize, 0);
  platform::WriteU16(request.block(), host::samp::kMidiOutDevice, ids->output);
  platform::WriteU16(request.block(), host::samp::kMidiInDevice, ids->input);
  platform::WriteU8(request.block(), host::samp::kMidiOutChannel, static_cast<std::uint8_t>(o.ports.midiChannel));
  platform::WriteU8(request.block(), host::samp::kMidiInChannel, static_cast<std::uint8_t>(o.ports.midiChannel));
  request.Call(*driver, kSetMidi);

  platform::FillBytes(request.block(), 0, host::samp::kSize, 0);
  host::SetSlot(request.block(), static_cast<std::uint8_t>(o.slot));
  std::unique_ptr<FileNameString> fileName;
  if (o.sending) {
    fileName = std::make_unique<FileNameString>(o.file);
    host::SetPointerB(request.block(), fileName->block());
  }
  std::uint16_t result = request.Call(*driver, o.sending ? kSend : kReceive);
  std::string summary, detail;
  if (result == host::kResultFailed) {
    summary = platform::ReadCString(host::PointerB(request.block()), 0, 80);
    detail = platform::ReadCString(host::PointerA(request.block()), 0, 80);
  }
  platform::FillBytes(request.block(), 0, host::samp::kSize, 0);
  request.Call(*driver, kClose);
  dialogs.Finish();
  if (builtIn && o.sending) WaitUntilIdle(*builtIn);

  switch (result) {
    case host::kResultListCancelled:
      std::cerr << "fz1: " << verb << " cancelled in the voice dialog\n";
      return kExitListCancelled;
    case host::kResultFailed:
      std::cerr << "fz1: " << verb << " failed: " << summary << "\n  " << detail << "\n";
      if (o.sending && summary == kParametersNotSent && detail == kErrMidi)
        std::cerr << "  This usually means the sample does not fit the FZ-1's free memory: free some voices, "
                     "or send a shorter or lower-rate wave.\n";
      return kExitFailed;
    case host::kResultDone: break;
    default:
      std::cerr << "fz1: the driver answered " << result << " to the " << verb << "\n";
      return kExitFailed;
  }

  int voice = dialogs.ChosenVoice();
  if (o.sending) {
    hostapp::Wave sent = host.GetSlot(o.slot);
    std::cout << (dialogs.Cancelled() ? "cancelled: sent part of " : "sent ") << o.file << " to FZ-1 voice " << voice
              << " (" << sent.Frames() << " frames at " << sent.samplesPerSec << " Hz)\n";
    return kExitDone;
  }
  hostapp::Wave received = host.GetSlot(o.slot);
  try {
    hostapp::SaveWaveFile(o.file, received);
  } catch (const std::exception& e) {
    std::cerr << "fz1: " << e.what() << "\n";
    return kExitFailed;
  }
  std::cout << (dialogs.Cancelled() ? "cancelled: saved the part received of" : "received") << " FZ-1 voice "
            << voice << " \"" << received.name.value_or("") << "\" into " << o.file << " (" << received.Frames()
            << " frames at " << received.samplesPerSec << " Hz)\n";
  return kExitDone;
}

int RunEmulator(const EmulatorOptions& o) {
  emulator::CommandOptions options;
  options.pty = o.pty;
  options.port = o.port;
  options.bank = o.bank;
  options.baud = o.baud;
  options.faults = o.faults;
  options.channel = o.midiChannel;
  return emulator::RunEmulator(options, std::cout, std::cerr);
}

}  // namespace cli
