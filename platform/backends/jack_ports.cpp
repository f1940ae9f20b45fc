#include "platform/backends/jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/helper_thread.h"

namespace platform {
namespace {

// Messages on their way out wait here for the output's next process cycle: a length word and
// the bytes, each message whole. 64 KiB is some 480 sample data messages.
constexpr std::size_t kQueueBytes = 64 * 1024;
// How long a close waits for the messages still queued to go, and the cycle that sent them
// to end.
constexpr auto kDrainWait = std::chrono::seconds(1);

// What on the server stands in the way of ports of this name: a client NAME or NAME-01
// (another program's), or a MIDI port whose client's part or own part is NAME, which
// rtmidi:NAME could not tell from these; empty when nothing does. Seen by a client of no
// ports of this process's own (one that cannot open says nothing: the opening will).
std::string NameInUse(const std::string& name, const std::string& outputClient) {
  const std::string probe = "fz1-probe-" + std::to_string(::getpid());
  jack_client_t* looker = jack_client_open(probe.c_str(), JackNoStartServer, nullptr);
  if (looker == nullptr) return {};
  std::string why;
  for (const std::string& client : {name, outputClient}) {
    char* uuid = jack_get_uuid_for_client_name(looker, client.c_str());
    if (uuid != nullptr && why.empty())
      why = "a JACK client named \"" + client + "\" runs already (another program's?); choose another name";
    jack_free(uuid);
  }
  if (const char** ports = jack_get_ports(looker, nullptr, JACK_DEFAULT_MIDI_TYPE, 0); ports != nullptr) {
    for (const char** port = ports; *port != nullptr && why.empty(); ++port) {
      const std::string full = *port;
      const std::size_t colon = full.find(':');
      if (colon != std::string::npos && (full.substr(0, colon) == name || full.substr(colon + 1) == name))
        why = "the JACK port \"" + full + "\" has that name already (another emulator?); choose another";
    }
    jack_free(ports);
  }
  jack_client_close(looker);
  return why;
}

std::string ClientRefusal(jack_status_t status, const std::string& client) {
  if (status & JackNameNotUnique) return "a JACK client named \"" + client + "\" runs already; choose another name";
  if (status & JackServerFailed) return "the JACK server cannot be reached";
  char code[16];
  std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
  return "the JACK server refused the client \"" + client + "\" (status " + code + ")";
}

// The right of one program of this user's at a time to the ports of a name on a server: an
// abstract socket bound to that name, which goes with the program. JACK 2 names a client's
// semaphores and sockets after the client, so a second client that asks for a name in use,
// even to be refused, can stall the first (and with it the server's cycle).
class NameClaim {
 public:
  NameClaim() = default;
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;
  ~NameClaim() { Release(); }

  // False when another program holds it.
  bool Take(const std::string& server, const std::string& name) {
    if (fd_ >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string key = "fz1-jack-ports/" + std::to_string(::getuid()) + "/" + server + "/" + name;
    if (key.size() + 1 > sizeof address.sun_path)
      key = "fz1-jack-ports/" + std::to_string(::getuid()) + "/#" + std::to_string(std::hash<std::string>{}(server + "/" + name));
    std::memcpy(address.sun_path + 1, key.data(), key.size());  // sun_path[0] '\0': the abstract namespace
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    Release();
    return false;
  }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// One side: a client of its own, under exactly its name, with one MIDI port.
class Side {
 public:
  // Empty, or why the side could not be opened (nothing is left open then).
  std::string Open(const std::string& clientName, const std::string& portName, unsigned long direction,
                   JackProcessCallback process, void* device, std::atomic<bool>* gone) {
    QuietJackLibrary();
    const NewThreadsLeaveSignalsAlone blocked;  // the client's threads start now
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                               &status);
    if (client_ == nullptr) return ClientRefusal(status, clientName);
    port_ = jack_port_register(client_, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, direction, 0);
    std::string why;
    if (port_ == nullptr) {
      why = "the JACK server made no port \"" + portName + "\" for the client \"" + clientName + "\" (are its ports all taken?)";
    } else if (jack_set_process_callback(client_, process, device) != 0) {
      why = "the JACK server took no process callback from the client \"" + clientName + "\"";
    } else {
      jack_on_info_shutdown(client_, &Side::OnShutdown, gone);
      if (jack_activate(client_) != 0) why = "the JACK server did not start the client \"" + clientName + "\"";
    }
    if (!why.empty()) Close();
    return why;
  }
  void Close() {
    const NewThreadsLeaveSignalsAlone kept;  // (the library's close may change the mask)
    if (client_ != nullptr) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    client_ = nullptr;
    port_ = nullptr;
  }
  bool IsOpen() const { return client_ != nullptr; }
  jack_port_t* port() const { return port_; }

 private:
  static void OnShutdown(jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
};

class JackOwnPorts : public MidiDevice {
 public:
  explicit JackOwnPorts(std::string name) : name_(std::move(name)), queue_(jack_ringbuffer_create(kQueueBytes)) {}
  ~JackOwnPorts() override {
    CloseOutput();
    CloseInput();
    jack_ringbuffer_free(queue_);
  }

  std::string Describe() const override { return "JACK ports named " + name_; }
  bool HasInput() const override { return true; }
  bool HasOutput() const override { return true; }
  std::string StackGone() const override { return gone_.load() ? "the JACK server went away" : std::string(); }
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return lastError_;
  }

  MMRESULT OpenInput(MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    if (in_.IsOpen()) return MMSYSERR_ALLOCATED;
    sink_ = std::move(sink);  // before the client runs, which delivers to it
    const MMRESULT opened = OpenSideLocked(in_, out_, name_, JackPortIsInput, &JackOwnPorts::ProcessInput);
    if (opened != MMSYSERR_NOERROR) sink_ = nullptr;
    return opened;
  }

  // The client stops before the sink goes.
  void CloseInput() override {
    std::lock_guard lock(mutex_);
    in_.Close();
    sink_ = nullptr;
    if (!out_.IsOpen()) claim_.Release();
  }

  MMRESULT OpenOutput() override {
    std::lock_guard lock(mutex_);
    if (out_.IsOpen()) return MMSYSERR_ALLOCATED;
    jack_ringbuffer_reset(queue_);  // (no cycle reads it while the side is closed)
    return OpenSideLocked(out_, in_, OutputClientName(), JackPortIsOutput, &JackOwnPorts::ProcessOutput);
  }

  // What is queued goes first, within kDrainWait: the queue empties in the output's cycles,
  // and the cycle that took its last message ends, before the client goes.
  void CloseOutput() override {
    {
      std::lock_guard lock(mutex_);
      if (!out_.IsOpen()) return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kDrainWait;
    const auto waitFor = [&](auto done) {
      while (!done() && !gone_.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitFor([&] { return jack_ringbuffer_read_space(queue_) == 0; });
    const std::uint64_t cycle = cycles_.load();
    waitFor([&] { return cycles_.load() >= cycle + 2; });
    std::lock_guard lock(mutex_);
    out_.Close();
    if (!in_.IsOpen()) claim_.Release();
  }

  // The next process cycle sends the message whole; one that finds no room in the queue is
  // lost, and said so in LastError().
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    {
      std::lock_guard lock(mutex_);
      const auto length = static_cast<std::uint32_t>(bytes.size());
      if (out_.IsOpen() && !bytes.empty()) {
        if (jack_ringbuffer_write_space(queue_) >= sizeof length + length) {
          jack_ringbuffer_write(queue_, reinterpret_cast<const char*>(&length), sizeof length);
          jack_ringbuffer_write(queue_, reinterpret_cast<const char*>(bytes.data()), length);
        } else {
          lastError_ = "cannot send to the JACK ports named " + name_ + ": a message of " + std::to_string(length) +
                       " bytes found their queue full";
        }
      }
    }
    if (sent) sent();
  }

  // A message given to the queue is sent.
  void ResetOutput() override {}

 private:
  std::string OutputClientName() const { return name_ + "-01"; }

  // Opens one side, its client under `client` with a port named as the ports are, the name
  // claimed first when the other side is closed (and let go again when this one fails too).
  MMRESULT OpenSideLocked(Side& side, const Side& other, const std::string& client, unsigned long direction,
                          JackProcessCallback process) {
    std::string why = ClaimNameLocked();
    if (why.empty()) why = side.Open(client, name_, direction, process, this, &gone_);
    if (why.empty()) {
      lastError_.clear();
      return MMSYSERR_NOERROR;
    }
    if (!other.IsOpen()) claim_.Release();
    return FailLocked(why);
  }

  // Takes the name for this program before either client is opened, and sees that nothing
  // on the server has it.
  std::string ClaimNameLocked() {
    if (in_.IsOpen() || out_.IsOpen()) return {};
    if (!claim_.Take(JackServerName(), name_))
      return "another fz1 emulator opens or serves MIDI ports named " + name_ + " on this JACK server; choose another name";
    QuietJackLibrary();
    const NewThreadsLeaveSignalsAlone blocked;  // (the look is a client of its own)
    std::string why = NameInUse(name_, OutputClientName());
    if (!why.empty()) claim_.Release();
    return why;
  }

  MMRESULT FailLocked(const std::string& why) {
    lastError_ = "cannot open MIDI ports named " + name_ + ": " + why;
    return MMSYSERR_ERROR;
  }

  // The input's process cycle: each event's bytes in arrival order.
  static int ProcessInput(jack_nframes_t frames, void* device) {
    auto* self = static_cast<JackOwnPorts*>(device);
    void* buffer = jack_port_get_buffer(self->in_.port(), frames);
    const jack_nframes_t events = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0) self->sink_({event.buffer, event.size});
    }
    return 0;
  }

  // The output's process cycle: the queued messages that fit into this cycle's buffer, whole;
  // one larger than an empty buffer takes is dropped.
  static int ProcessOutput(jack_nframes_t frames, void* device) {
    auto* self = static_cast<JackOwnPorts*>(device);
    void* buffer = jack_port_get_buffer(self->out_.port(), frames);
    jack_midi_clear_buffer(buffer);
    jack_ringbuffer_t* queue = self->queue_;
    for (;;) {
      std::uint32_t length = 0;
      if (jack_ringbuffer_read_space(queue) < sizeof length) break;
      jack_ringbuffer_peek(queue, reinterpret_cast<char*>(&length), sizeof length);
      if (jack_ringbuffer_read_space(queue) < sizeof length + length) break;  // (still being written)
      jack_midi_data_t* at = jack_midi_event_reserve(buffer, 0, length);
      if (at == nullptr && jack_midi_get_event_count(buffer) > 0) break;  // the next cycle takes it
      jack_ringbuffer_read_advance(queue, sizeof length);
      if (at == nullptr) {
        jack_ringbuffer_read_advance(queue, length);
        continue;
      }
      jack_ringbuffer_read(queue, reinterpret_cast<char*>(at), length);
    }
    self->cycles_.fetch_add(1);
    return 0;
  }

  const std::string name_;
  mutable std::mutex mutex_;
  NameClaim claim_;  // held while either side is open
  std::string lastError_;
  Side in_;
  Side out_;
  MidiBytesSink sink_;           // set while the input's client runs
  jack_ringbuffer_t* queue_;     // written under mutex_, read by the output's cycle
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<bool> gone_{false};
};

}  // namespace

std::string JackServerName() {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  return server != nullptr && *server != '\0' ? server : "default";
}

void QuietJackLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  });
}

std::shared_ptr<MidiDevice> MakeJackOwnPorts(const std::string& name) { return std::make_shared<JackOwnPorts>(name); }

}  // namespace platform
