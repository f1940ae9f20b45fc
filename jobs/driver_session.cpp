#include "jobs/driver_session.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "emulator/bank_store.h"
#include "emulator/command.h"
#include "emulator/faults.h"
#include "host/records.h"
#include "platform/backends/loopback.h"
#include "platform/backends/midi_port.h"
#include "platform/backends/midi_trace.h"
#include "platform/backends/port_path.h"
#include "platform/kernel.h"
#include "platform/memory.h"

namespace jobs {

namespace {

using platform::FarPtr;

constexpr std::uint8_t kOpen = 0x00, kClose = 0x01, kSetMidi = 0x02, kReceive = 0x20, kSend = 0x21;
constexpr std::uint32_t kTextSize = 80;

// The wave's file name as the host hands it to a send: a length byte, then the DOS path
// (its last 255 characters when longer: the driver only uses the name at its end); none
// for a wave without a file.
class FileNameString {
 public:
  // For a DOS path of 12 characters the block is 13 bytes: the value 12, then the characters, with
  // no terminator.
  explicit FileNameString(const std::string& path) {
    // An empty path is kept away from absolute(), so that a wave without a file gives a length
    // byte of 0.
    std::string dos = path.empty() ? "" : platform::UnixToDosPath(std::filesystem::absolute(path).string());
    // The length has to fit in one byte: a path of 300 characters loses its first 45.
    if (dos.size() > 255) dos = dos.substr(dos.size() - 255);
    handle_ = platform::GlobalAlloc(platform::GHND, static_cast<std::uint32_t>(dos.size() + 1));
    block_ = platform::GlobalLock(handle_);
    platform::WriteU8(block_, 0, static_cast<std::uint8_t>(dos.size()));
    platform::WriteBytes(block_, 1, {reinterpret_cast<const std::uint8_t*>(dos.data()), dos.size()});
  }
  ~FileNameString() { platform::GlobalFree(handle_); }
  FileNameString(const FileNameString&) = delete;
  FileNameString& operator=(const FileNameString&) = delete;
  FarPtr block() const { return block_; }

 private:
  platform::HGLOBAL handle_ = 0;
  FarPtr block_;
};

}  // namespace

std::optional<JobError> PortOptionsProblem(const std::string& command, const PortOptions& p) {
  const auto problem = [](const std::string& what) { return JobError(JobError::Kind::kBadRequest, what); };
  if (p.port && (p.bank || p.baud != 0 || !p.faults.empty()))
    return problem(command + ": --bank, --baud and --fault are for the built-in virtual FZ-1 and cannot go with --port");
  if (p.port) {
    if (std::optional<std::string> path = platform::PortPathProblem(*p.port)) return problem(*path);
  }
  for (const std::string& form : p.faults) {
    std::string why;
    if (!emulator::ParseFault(form, &why)) return problem("--fault " + form + ": " + why);
  }
  return std::nullopt;
}

// A request block in the host's global memory.
class DriverSession::Request {
 public:
  // handle_ must stay declared before block_: members are initialised in that order, and the lock
  // needs the handle.
  Request() : handle_(platform::GlobalAlloc(platform::GHND, host::samp::kSize)), block_(platform::GlobalLock(handle_)) {}
  ~Request() { platform::GlobalFree(handle_); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  FarPtr block() const { return block_; }
  void Clear() { platform::FillBytes(block_, 0, host::samp::kSize, 0); }
  // The command is written last because Clear wipes it with the other fields. The entry point
  // returns nothing; the result word is read out of the block.
  std::uint16_t Call(const DriverModule& driver, std::uint8_t command) {
    platform::WriteU8(block_, host::samp::kCommand, command);
    driver.Call(block_.SegPtr());
    return host::Result(block_);
  }

 private:
  platform::HGLOBAL handle_;
  FarPtr block_;
};

// The built-in virtual FZ-1's device; it leaves the device table with its session, so that
// another session in the process can make its own.
constexpr std::string_view kBuiltInName = "virtual FZ-1";

DriverSession::DriverSession(const PortOptions& ports, SessionReports reports, BankHeld held)
    : ports_(ports), request_(std::make_unique<Request>()), bankLetGoWhileIdle_(held == BankHeld::kForEachRequest) {
  TakenUp(JobError::Kind::kFailed, [&] {
    if (ports.trace && reports.traced) {  // the device registered below is traced, from now
      platform::TraceMidiDevices(std::move(reports.traced));
    }
    if (ports.port) {
      ids_ = platform::RegisterMidiPort(*ports.port);  // throws with what went wrong
    } else {
      emulator::Options options;
      std::optional<std::string> noBank = ports.bank ? std::nullopt : emulator::DefaultBankProblem();
      options.bankDirectory = ports.bank.value_or(noBank ? std::string() : emulator::DefaultBankDirectory());
      // A bank that cannot be kept is known before anything moves: a voice sent into it
      // would be said sent and then be lost. The one asked for is refused; the default
      // one is kept in memory, as without a home folder.
      if (!options.bankDirectory.empty()) {
        if (std::optional<std::string> problem = emulator::bank::BankDirectoryProblem(options.bankDirectory)) {
          if (ports.bank) throw JobError(JobError::Kind::kUnusable, "--bank " + *ports.bank + ": " + *problem);
          noBank = *problem + ", so the bank is kept in memory until the program ends; --bank DIR keeps it on disk";
          options.bankDirectory.clear();
        }
      }
      if (noBank && reports.builtInProblem) reports.builtInProblem(*noBank);
      options.channel = ports.midiChannel;  // the instrument listens where the driver is told to send
      for (const std::string& form : ports.faults) options.faults.push_back(*emulator::ParseFault(form));
      if (reports.builtInProblem) options.report = std::move(reports.builtInProblem);
      options.bankTakenWhenAsked = bankLetGoWhileIdle_;
      builtIn_ = std::make_shared<emulator::VirtualFz1Peer>(std::move(options));
      ids_ = platform::RegisterLoopbackDevice(builtIn_, ports.baud, std::string(kBuiltInName));
    }
    driver_ = std::make_unique<DriverModule>(ChooseDriver(ports.driver));
  });
}

DriverSession::~DriverSession() {
  Close();
  if (builtIn_) platform::RemoveMidiDevice(kBuiltInName);
}

void DriverSession::Open(std::uint16_t hostWindow) {
  request_->Clear();
  platform::WriteU16(request_->block(), host::samp::kHostWindow, hostWindow);
  request_->Call(*driver_, kOpen);
  // From here on Close has an open driver to shut, even before the MIDI set-up is made.
  open_ = true;

  request_->Clear();
  platform::WriteU16(request_->block(), host::samp::kMidiOutDevice, ids_.output);
  platform::WriteU16(request_->block(), host::samp::kMidiInDevice, ids_.input);
  platform::WriteU8(request_->block(), host::samp::kMidiOutChannel, static_cast<std::uint8_t>(ports_.midiChannel));
  platform::WriteU8(request_->block(), host::samp::kMidiInChannel, static_cast<std::uint8_t>(ports_.midiChannel));
  request_->Call(*driver_, kSetMidi);
}

// A null fileName leaves pointer B zero, as Clear set it; an empty name still passes a block, with
// length 0. The slot is cut to one byte.
TransferResult DriverSession::Transfer(std::uint8_t command, int slot, const std::string* fileName) {
  request_->Clear();
  host::SetSlot(request_->block(), static_cast<std::uint8_t>(slot));
  // Declared outside the condition so that the name's block stays allocated until the driver has
  // returned.
  std::unique_ptr<FileNameString> name;
  if (fileName != nullptr) {
    name = std::make_unique<FileNameString>(*fileName);
    host::SetPointerB(request_->block(), name->block());
  }
  TransferResult r;
  r.result = request_->Call(*driver_, command);
  // The pointer B field that carried the file name in is read as the summary now. Any other result
  // leaves the texts empty.
  if (r.result == host::kResultFailed) {
    r.summary = platform::ReadCString(host::PointerB(request_->block()), 0, kTextSize);
    r.detail = platform::ReadCString(host::PointerA(request_->block()), 0, kTextSize);
    // The input device comes second, so its error replaces the output's when both have one.
    for (const auto& device : {platform::MidiOutputDevice(ids_.output), platform::MidiInputDevice(ids_.input)}) {
      if (device && !device->LastError().empty()) r.portError = device->LastError();
    }
  }
  return r;
}

TransferResult DriverSession::Receive(int slot) { return Transfer(kReceive, slot, nullptr); }
TransferResult DriverSession::Send(int slot, const std::string& fileName) { return Transfer(kSend, slot, &fileName); }

// Clearing open_ makes a second Close, or the destructor after an explicit one, do nothing.
void DriverSession::Close() {
  if (!open_) return;
  request_->Clear();
  request_->Call(*driver_, kClose);
  open_ = false;
}

std::unique_ptr<DriverSession::BankHold> DriverSession::HoldBuiltInBank(
    const std::function<void(const std::string&)>& waiting, const std::function<bool()>& givenUp, bool* gaveUp) {
  if (!builtIn_ || !bankLetGoWhileIdle_) return nullptr;
  const bool taken = builtIn_->WithInstrument([&](emulator::VirtualFz1& f) { return f.TakeBank(waiting, givenUp); });
  if (!taken) {
    if (gaveUp) *gaveUp = true;
    return nullptr;
  }
  return std::unique_ptr<BankHold>(new BankHold(this));
}

DriverSession::BankHold::~BankHold() {
  // A voice still coming in is stored first (at most 2 s; a store later holds the bank for
  // its write by itself). After a receive the instrument has nothing more to do.
  auto loading = [](emulator::VirtualFz1& f) {
    const emulator::Mode m = f.mode();
    return m == emulator::Mode::kLoadAwaitingOpen || m == emulator::Mode::kLoadParameters || m == emulator::Mode::kLoadData;
  };
  for (int i = 0; i < 200 && session_->builtIn_->WithInstrument(loading); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  session_->builtIn_->WithInstrument([](emulator::VirtualFz1& f) { f.LetGoOfBank(); });
}

// Polls up to 200 times with 10 ms between, about two seconds in all, then returns even if the
// instrument is still busy.
void DriverSession::WaitForBuiltInInstrument() {
  if (!builtIn_) return;
  for (int i = 0; i < 200; ++i) {
    if (builtIn_->WithInstrument([](emulator::VirtualFz1& f) { return f.mode(); }) == emulator::Mode::kIdle) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace jobs
