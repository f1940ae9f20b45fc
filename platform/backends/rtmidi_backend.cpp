#include <rtmidi/RtMidi.h>
#include <glob.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/backends/rtmidi.h"

namespace platform {
namespace {

constexpr const char* kClientName = "fz1";

// Without the ALSA sequencer's device node (and no JACK server, the usual case on a machine
// with neither) the library can only fail, and it says so on standard error; looking first
// keeps `fz1 ports` and a port that does not exist quiet.
bool SequencerReachable() {
  if (access("/dev/snd/seq", R_OK | W_OK) == 0) return true;
  glob_t jack{};  // a running JACK server keeps its shared memory here
  bool running = glob("/dev/shm/jack*", 0, nullptr, &jack) == 0 && jack.gl_pathc > 0;
  globfree(&jack);
  return running;
}

std::vector<std::string> PortNames(RtMidi& api) {
  std::vector<std::string> names;
  const unsigned count = api.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(api.getPortName(i));
  return names;
}

std::optional<unsigned> FindPort(RtMidi& api, const std::string& wanted) {
  const std::vector<std::string> names = PortNames(api);
  for (unsigned i = 0; i < names.size(); ++i) {
    if (names[i].find(wanted) != std::string::npos) return i;
  }
  return std::nullopt;
}

// The ports are looked up by name again at each open, since sequencer port numbers change as
// clients come and go.
class RtMidiDevice : public MidiDevice {
 public:
  RtMidiDevice(std::string wanted, bool hasInput, bool hasOutput)
      : wanted_(std::move(wanted)), hasInput_(hasInput), hasOutput_(hasOutput) {}

  std::string Describe() const override { return std::string("rtmidi ") + wanted_; }
  bool HasInput() const override { return hasInput_; }
  bool HasOutput() const override { return hasOutput_; }
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

  MMRESULT OpenOutput() override {
    std::lock_guard lock(mutex_);
    try {
      auto out = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, kClientName);
      const std::optional<unsigned> port = FindPort(*out, wanted_);
      if (!port) return FailLocked("no output port matches", MMSYSERR_NODRIVER);
      out->openPort(*port, "fz1 out");
      out_ = std::move(out);
      return MMSYSERR_NOERROR;
    } catch (const RtMidiError& e) {
      return FailLocked(e.getMessage(), MMSYSERR_ERROR);
    }
  }

  void CloseOutput() override {
    std::lock_guard lock(mutex_);
    out_.reset();
  }

  // The sequencer takes a whole message at once.
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    {
      std::lock_guard lock(mutex_);
      if (out_) {
        try {
          out_->sendMessage(bytes.data(), bytes.size());
        } catch (const RtMidiError& e) {
          lastError_ = e.getMessage();  // the message is lost
        }
      }
    }
    if (sent) sent();
  }

  void ResetOutput() override {}

  MMRESULT OpenInput(MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    try {
      auto in = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, kClientName);
      const std::optional<unsigned> port = FindPort(*in, wanted_);
      if (!port) return FailLocked("no input port matches", MMSYSERR_NODRIVER);
      sink_ = std::make_unique<MidiBytesSink>(std::move(sink));
      in->ignoreTypes(false, true, true);  // keep SysEx; drop timing clock and active sense
      in->setCallback(&RtMidiDevice::OnMessage, sink_.get());
      in->openPort(*port, "fz1 in");
      in_ = std::move(in);
      return MMSYSERR_NOERROR;
    } catch (const RtMidiError& e) {
      return FailLocked(e.getMessage(), MMSYSERR_ERROR);
    }
  }

  void CloseInput() override {
    std::unique_ptr<RtMidiIn> in;
    {
      std::lock_guard lock(mutex_);
      in = std::move(in_);
    }
    in.reset();  // stops rtmidi's thread before the sink goes
    std::lock_guard lock(mutex_);
    sink_.reset();
  }

 private:
  static void OnMessage(double, std::vector<unsigned char>* message, void* user) {
    if (message != nullptr && !message->empty()) (*static_cast<MidiBytesSink*>(user))(*message);
  }

  MMRESULT FailLocked(const std::string& why, MMRESULT code) {
    lastError_ = "cannot open rtmidi:" + wanted_ + ": " + why;
    return code;
  }

  const std::string wanted_;
  const bool hasInput_;
  const bool hasOutput_;
  mutable std::mutex mutex_;
  std::string lastError_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<MidiBytesSink> sink_;
};

}  // namespace

bool RtMidiAvailable() { return true; }

std::vector<std::string> RtMidiInputPorts() {
  if (!SequencerReachable()) return {};
  try {
    RtMidiIn in(RtMidi::UNSPECIFIED, kClientName);
    return PortNames(in);
  } catch (const RtMidiError&) {
    return {};
  }
}

std::vector<std::string> RtMidiOutputPorts() {
  if (!SequencerReachable()) return {};
  try {
    RtMidiOut out(RtMidi::UNSPECIFIED, kClientName);
    return PortNames(out);
  } catch (const RtMidiError&) {
    return {};
  }
}

MidiDeviceIds RegisterRtMidiDevice(const std::string& port) {
  const std::string wanted =
      port.starts_with(kRtMidiPrefix) ? port.substr(std::string(kRtMidiPrefix).size()) : port;
  if (wanted.empty()) throw std::runtime_error("cannot open " + port + ": no port name given");
  bool hasInput = false;
  bool hasOutput = false;
  for (const std::string& name : RtMidiInputPorts()) hasInput |= name.find(wanted) != std::string::npos;
  for (const std::string& name : RtMidiOutputPorts()) hasOutput |= name.find(wanted) != std::string::npos;
  if (!hasInput && !hasOutput) {
    throw std::runtime_error("cannot open " + port + ": no ALSA sequencer or JACK port matches");
  }
  try {
    return RegisterMidiDevice(port, std::make_shared<RtMidiDevice>(wanted, hasInput, hasOutput));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error("cannot open " + port + ": " + e.what());
  }
}

}  // namespace platform
