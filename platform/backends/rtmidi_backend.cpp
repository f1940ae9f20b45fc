#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/backends/jack_ports.h"
#include "platform/backends/rtmidi.h"
#include "platform/helper_thread.h"

namespace platform {
namespace {

// fz1's own ports when it connects to another program's: client "fz1-PID", ports "fz1 in"
// and "fz1 out". They are never offered as a match for rtmidi:NAME, so fz1 cannot answer
// itself. The process id keeps the client's name its own across JACK servers: a JACK 2
// client's notification socket is named after the client alone, so two clients of one name
// on two servers at once take each other's.
constexpr const char* kOwnInputPort = "fz1 in";
constexpr const char* kOwnOutputPort = "fz1 out";

const std::string& OwnClientName() {
  static const std::string name = "fz1-" + std::to_string(::getpid());
  return name;
}

RtMidi::Api ApiOf(SequencerApi api) { return api == SequencerApi::kJack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// Why neither stack can be used.
std::string NothingReachable() {
  return "no JACK server named \"" + JackServerName() +
         "\" runs (JACK_DEFAULT_SERVER names another) and there is no ALSA sequencer (/dev/snd/seq)";
}

// jackd2 listens on /dev/shm/jack_SERVER_UID_0; jackd1 on /dev/shm/jack-UID/SERVER/jack_0.
bool JackServerReachable() {
  const std::string name = JackServerName();
  const std::string uid = std::to_string(::getuid());
  for (const std::string& path : {"/dev/shm/jack_" + name + "_" + uid + "_0",
                                  "/dev/shm/jack-" + uid + "/" + name + "/jack_0"}) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return false;
}

bool AlsaSequencerReachable() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// ALSA's port names end in the client and port numbers ("UM-ONE:UM-ONE MIDI 1 24:0").
std::string WithoutAlsaNumbers(const std::string& name) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string::npos) return name;
  const std::string tail = name.substr(space + 1);
  const std::size_t colon = tail.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == tail.size()) return name;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i != colon && (tail[i] < '0' || tail[i] > '9')) return name;
  }
  return name.substr(0, space);
}

bool IsOwnPort(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const std::string port = WithoutAlsaNumbers(name.substr(colon + 1));
  return port == kOwnInputPort || port == kOwnOutputPort;
}

// Collects what the library reports, so that nothing of it reaches standard error.
class ErrorLog {
 public:
  static void Report(RtMidiError::Type type, const std::string& text, void* user) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    auto* log = static_cast<ErrorLog*>(user);
    std::lock_guard lock(log->mutex_);
    log->text_ = text;
  }
  // The last report since the last call, or empty.
  std::string Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(text_, {});
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

template <typename Api>
std::unique_ptr<Api> MakeApi(SequencerApi api, const std::string& client, ErrorLog& log) {
  if (api == SequencerApi::kJack) QuietJackLibrary();
  auto made = std::make_unique<Api>(ApiOf(api), client);
  made->setErrorCallback(&ErrorLog::Report, &log);
  return made;
}

std::vector<std::string> PortNames(RtMidi& api) {
  std::vector<std::string> names;
  const unsigned count = api.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(api.getPortName(i));
  return names;
}

// The port of that name, ALSA's numbers aside (they change as programs come and go).
std::optional<unsigned> FindPort(RtMidi& api, const std::string& name) {
  const std::vector<std::string> names = PortNames(api);
  for (unsigned i = 0; i < names.size(); ++i) {
    if (!IsOwnPort(names[i]) && WithoutAlsaNumbers(names[i]) == name) return i;
  }
  return std::nullopt;
}

// How a port's name (ALSA's numbers aside) answers to rtmidi:NAME: exactly when NAME is the
// whole name, its client's part or its port's part ("FZ" is "FZ:FZ", and "FZ-01:FZ", the
// name JACK gives a second client of the name); partly when the whole name contains NAME.
enum class NameFit { kNone, kPartly, kExactly };

NameFit Fit(const std::string& name, const std::string& wanted) {
  if (name == wanted) return NameFit::kExactly;
  const std::size_t colon = name.find(':');
  if (colon != std::string::npos && (name.substr(0, colon) == wanted || name.substr(colon + 1) == wanted)) {
    return NameFit::kExactly;
  }
  return name.find(wanted) != std::string::npos ? NameFit::kPartly : NameFit::kNone;
}

// The ports of one stack that rtmidi:NAME names: the exact fits where there is one, else the
// partial ones; at most one a direction, else the name is ambiguous.
struct NamedPorts {
  std::optional<std::string> input;   // the names, ALSA's numbers aside
  std::optional<std::string> output;
  std::vector<std::string> ambiguous;  // every port it fits, when more than one a direction
};

NamedPorts PortsNamed(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                      const std::string& wanted) {
  NameFit best = NameFit::kNone;
  for (const auto* names : {&inputs, &outputs}) {
    for (const std::string& name : *names) best = std::max(best, Fit(WithoutAlsaNumbers(name), wanted));
  }
  NamedPorts named;
  if (best == NameFit::kNone) return named;
  bool twice = false;
  auto choose = [&](const std::vector<std::string>& names, std::optional<std::string>& chosen) {
    for (const std::string& full : names) {
      const std::string name = WithoutAlsaNumbers(full);
      if (Fit(name, wanted) != best) continue;
      if (chosen && *chosen != name) twice = true;
      chosen = name;
      if (std::find(named.ambiguous.begin(), named.ambiguous.end(), name) == named.ambiguous.end()) {
        named.ambiguous.push_back(name);
      }
    }
  };
  choose(inputs, named.input);
  choose(outputs, named.output);
  if (!twice) named.ambiguous.clear();
  return named;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list;
}

// The names of the other programs' ports on one stack: sources (fz1 receives from them)
// when `sources`, else destinations.
std::vector<std::string> OthersPorts(SequencerApi api, bool sources) {
  const NewThreadsLeaveSignalsAlone blocked;  // the stack's threads for the look
  ErrorLog log;
  try {
    std::vector<std::string> names =
        sources ? PortNames(*MakeApi<RtMidiIn>(api, OwnClientName(), log)) : PortNames(*MakeApi<RtMidiOut>(api, OwnClientName(), log));
    std::erase_if(names, IsOwnPort);
    return names;
  } catch (const RtMidiError&) {
    return {};
  }
}

// One MIDI device over a stack: either another program's ports, looked up by name again at
// each open (sequencer port numbers change as programs come and go), or ports of our own
// under that name (on the ALSA sequencer; on JACK, jack_ports.h). The threads the stack
// starts as a side opens take none of the program's signals.
class RtMidiDevice : public MidiDevice {
  // Longer than a few process cycles of any usual JACK period (2048 frames at 44.1 kHz: 46 ms).
  static constexpr std::chrono::milliseconds kJackCyclesAfterClose{100};

 public:
  enum class Ports { kOthers, kOwn };

  // `name` as the user gave it; `input` and `output` the ports of that name, if any.
  RtMidiDevice(SequencerApi api, std::string name, Ports ports, std::optional<std::string> input,
               std::optional<std::string> output)
      : api_(api), name_(std::move(name)), ports_(ports), input_(std::move(input)), output_(std::move(output)) {}
  ~RtMidiDevice() override {
    CloseOutput();
    CloseInput();
  }

  std::string Describe() const override {
    return std::string(SequencerApiName(api_)) + (ports_ == Ports::kOwn ? " ports named " : " port ") + name_;
  }
  bool HasInput() const override { return input_.has_value(); }
  bool HasOutput() const override { return output_.has_value(); }
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

  MMRESULT OpenOutput() override {
    std::lock_guard lock(mutex_);
    const NewThreadsLeaveSignalsAlone blocked;
    try {
      auto out = MakeApi<RtMidiOut>(api_, ClientName(), log_);
      if (ports_ == Ports::kOwn) {
        out->openVirtualPort(name_);
      } else {
        const std::optional<unsigned> port = output_ ? FindPort(*out, *output_) : std::nullopt;
        if (!port) return FailLocked(output_ ? "port \"" + *output_ + "\" is gone" : "no output port matches", MMSYSERR_NODRIVER);
        out->openPort(*port, kOwnOutputPort);
      }
      if (std::string why = log_.Take(); !why.empty()) return FailLocked(why, MMSYSERR_ERROR);
      out_ = std::move(out);
      lastError_.clear();
      return MMSYSERR_NOERROR;
    } catch (const RtMidiError& e) {
      return FailLocked(e.getMessage(), MMSYSERR_ERROR);
    }
  }

  // Before the port goes, the library hands on what it still holds: JACK sends a message in
  // the process cycle after it was given, and closing waits for that cycle (up to 1 s). But
  // the port goes as soon as that cycle has taken the message, and the client it goes to may
  // not have read it yet in the same cycle (a send's end message, the last before its ports
  // close, was lost so): the port is kept a few cycles first. Its JACK output then frees the
  // queue that its process cycle reads before it closes its client, and a cycle that began
  // while the port was still there may be reading it, so the output is kept a few cycles
  // longer after its port is closed: each cycle that starts then sees no port and leaves the
  // queue alone.
  void CloseOutput() override {
    const NewThreadsLeaveSignalsAlone kept;  // (over the stack's close; it goes after `out`)
    std::unique_ptr<RtMidiOut> out;
    {
      std::lock_guard lock(mutex_);
      out = std::move(out_);
    }
    if (!out) return;
    if (api_ == SequencerApi::kJack) std::this_thread::sleep_for(kJackCyclesAfterClose);
    out->closePort();
    if (api_ == SequencerApi::kJack) std::this_thread::sleep_for(kJackCyclesAfterClose);
  }

  // The stack takes a whole message at once (ALSA sends it on at once, JACK in its next
  // process cycle); a message it refuses is lost, and said so in LastError().
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    {
      std::lock_guard lock(mutex_);
      if (out_) {
        out_->sendMessage(bytes.data(), bytes.size());
        if (std::string why = log_.Take(); !why.empty()) lastError_ = why;
      }
    }
    if (sent) sent();
  }

  // A message given to the stack cannot be called back.
  void ResetOutput() override {}

  MMRESULT OpenInput(MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    const NewThreadsLeaveSignalsAlone blocked;  // (the ALSA sequencer's input thread starts here)
    try {
      auto in = MakeApi<RtMidiIn>(api_, ClientName(), log_);
      std::optional<unsigned> port;
      if (ports_ == Ports::kOthers) {
        port = input_ ? FindPort(*in, *input_) : std::nullopt;
        if (!port) return FailLocked(input_ ? "port \"" + *input_ + "\" is gone" : "no input port matches", MMSYSERR_NODRIVER);
      }
      sink_ = std::make_unique<MidiBytesSink>(std::move(sink));
      in->ignoreTypes(false, true, true);  // keep SysEx; drop timing clock and active sensing
      in->setCallback(&RtMidiDevice::OnMessage, sink_.get());
      if (port) {
        in->openPort(*port, kOwnInputPort);
      } else {
        in->openVirtualPort(name_);
      }
      if (std::string why = log_.Take(); !why.empty()) return FailLocked(why, MMSYSERR_ERROR);
      in_ = std::move(in);
      lastError_.clear();
      return MMSYSERR_NOERROR;
    } catch (const RtMidiError& e) {
      return FailLocked(e.getMessage(), MMSYSERR_ERROR);
    }
  }

  void CloseInput() override {
    const NewThreadsLeaveSignalsAlone kept;  // (over the stack's close)
    std::unique_ptr<RtMidiIn> in;
    {
      std::lock_guard lock(mutex_);
      in = std::move(in_);
    }
    in.reset();  // stops the library's input thread before the sink goes
    std::lock_guard lock(mutex_);
    sink_.reset();
  }

 private:
  // The bytes of each message in arrival order; mmsystem puts the SysEx messages together
  // from them, so it does not matter how the stack cut them.
  static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
    if (message != nullptr && !message->empty()) (*static_cast<MidiBytesSink*>(user))(*message);
  }

  std::string ClientName() const { return ports_ == Ports::kOwn ? name_ : OwnClientName(); }

  MMRESULT FailLocked(const std::string& why, MMRESULT code) {
    lastError_ = (ports_ == Ports::kOwn ? "cannot open MIDI ports named " : "cannot open rtmidi:") + name_ + ": " + why;
    return code;
  }

  const SequencerApi api_;
  const std::string name_;
  const Ports ports_;
  const std::optional<std::string> input_;
  const std::optional<std::string> output_;
  mutable std::mutex mutex_;
  ErrorLog log_;
  std::string lastError_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<MidiBytesSink> sink_;
};

}  // namespace

bool RtMidiAvailable() { return true; }

std::vector<SequencerApi> ReachableSequencers() {
  std::vector<SequencerApi> apis;
  if (JackServerReachable()) apis.push_back(SequencerApi::kJack);
  if (AlsaSequencerReachable()) apis.push_back(SequencerApi::kAlsa);
  return apis;
}

std::vector<SequencerPort> ListSequencerPorts() {
  std::vector<SequencerPort> ports;
  for (SequencerApi api : ReachableSequencers()) {
    auto entry = [&](const std::string& full) -> SequencerPort& {
      const std::string name = WithoutAlsaNumbers(full);
      for (SequencerPort& p : ports) {
        if (p.api == api && p.name == name) return p;
      }
      return ports.emplace_back(SequencerPort{api, name});
    };
    for (const std::string& name : OthersPorts(api, true)) entry(name).input = true;
    for (const std::string& name : OthersPorts(api, false)) entry(name).output = true;
  }
  return ports;
}

MidiDeviceIds RegisterRtMidiDevice(const std::string& port) {
  const std::string wanted =
      port.starts_with(kRtMidiPrefix) ? port.substr(std::string(kRtMidiPrefix).size()) : port;
  if (wanted.empty()) throw std::runtime_error("cannot open " + port + ": no port name given");
  const std::vector<SequencerApi> apis = ReachableSequencers();
  if (apis.empty()) {
    throw std::runtime_error("cannot open " + port + ": " + NothingReachable());
  }
  for (SequencerApi api : apis) {
    NamedPorts named = PortsNamed(OthersPorts(api, true), OthersPorts(api, false), wanted);
    if (!named.ambiguous.empty()) {
      throw std::runtime_error("cannot open " + port + ": the name fits more than one " + SequencerApiName(api) +
                               " port: " + Listed(named.ambiguous) + " (give one of them whole)");
    }
    if (!named.input && !named.output) continue;
    try {
      return RegisterMidiDevice(port, std::make_shared<RtMidiDevice>(api, wanted, RtMidiDevice::Ports::kOthers,
                                                                     std::move(named.input), std::move(named.output)));
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error("cannot open " + port + ": " + e.what());
    }
  }
  throw std::runtime_error("cannot open " + port + ": no JACK or ALSA sequencer port matches (fz1 ports lists them)");
}

std::shared_ptr<MidiDevice> MakeVirtualRtMidiDevice(const std::string& name) {
  const std::vector<SequencerApi> apis = ReachableSequencers();
  if (name.empty()) throw std::runtime_error("cannot open MIDI ports with no name");
  if (apis.empty()) {
    throw std::runtime_error("cannot open MIDI ports named " + name + ": " + NothingReachable());
  }
  const SequencerApi api = apis.front();
  const std::string refused = "cannot open MIDI ports named " + name + ": ";
  // Its two ports are two clients of the name: JACK calls the second NAME-01, and a client's
  // name has at most jack_client_name_size() - 1 bytes; an ALSA sequencer client's 63.
  const std::size_t longest = api == SequencerApi::kJack ? static_cast<std::size_t>(jack_client_name_size()) - 1 - 3 : 63;
  if (name.size() > longest) {
    throw std::runtime_error(refused + "the name is too long (" + std::to_string(name.size()) + " bytes; " +
                             SequencerApiName(api) + " takes at most " + std::to_string(longest) + ")");
  }
  // A name in use would give two programs ports that rtmidi:NAME cannot tell apart. (JACK's
  // own ports look for it themselves, as they open, without the library's clients.)
  if (api == SequencerApi::kJack) return MakeJackOwnPorts(name);
  for (bool sources : {true, false}) {
    for (const std::string& port : OthersPorts(api, sources)) {
      const std::string other = WithoutAlsaNumbers(port);
      const std::size_t colon = other.find(':');
      if (colon != std::string::npos && (other.substr(0, colon) == name || other.substr(colon + 1) == name)) {
        throw std::runtime_error(refused + "the " + SequencerApiName(api) + " port \"" + other +
                                 "\" has that name already (another emulator?); choose another");
      }
    }
  }
  return std::make_shared<RtMidiDevice>(api, name, RtMidiDevice::Ports::kOwn, name, name);
}

}  // namespace platform
