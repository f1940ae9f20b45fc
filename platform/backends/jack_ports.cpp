#include "platform/backends/jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// Whether a client of that name runs (the server refuses a name asked for exactly when it is
// taken, and JACK 2 says no more than that it refused), seen by a client of no ports.
bool ClientNameTaken(const std::string& client) {
  const std::string probe = "fz1-probe-" + std::to_string(::getpid());
  jack_client_t* looker = jack_client_open(probe.c_str(), JackNoStartServer, nullptr);
  if (looker == nullptr) return false;
  char* uuid = jack_get_uuid_for_client_name(looker, client.c_str());
  const bool taken = uuid != nullptr;
  jack_free(uuid);
  jack_client_close(looker);
  return taken;
}

std::string ClientRefusal(jack_status_t status, const std::string& client) {
  if ((status & JackNameNotUnique) || ((status & JackServerError) && ClientNameTaken(client)))
    return "a JACK client named \"" + client + "\" runs already (another emulator?); choose another name";
  if (status & JackServerFailed) return "the JACK server cannot be reached";
  char code[16];
  std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(status));
  return "the JACK server refused the client \"" + client + "\" (status " + code + ")";
}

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
    if (std::string why = in_.Open(name_, name_, JackPortIsInput, &JackOwnPorts::ProcessInput, this, &gone_);
        !why.empty()) {
      sink_ = nullptr;
      return FailLocked(why);
    }
    lastError_.clear();
    return MMSYSERR_NOERROR;
  }

  // The client stops before the sink goes.
  void CloseInput() override {
    std::lock_guard lock(mutex_);
    in_.Close();
    sink_ = nullptr;
  }

  MMRESULT OpenOutput() override {
    std::lock_guard lock(mutex_);
    if (out_.IsOpen()) return MMSYSERR_ALLOCATED;
    jack_ringbuffer_reset(queue_);  // (no cycle reads it while the side is closed)
    if (std::string why = out_.Open(name_ + "-01", name_, JackPortIsOutput, &JackOwnPorts::ProcessOutput, this, &gone_);
        !why.empty()) {
      return FailLocked(why);
    }
    lastError_.clear();
    return MMSYSERR_NOERROR;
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
  std::string lastError_;
  Side in_;
  Side out_;
  MidiBytesSink sink_;           // set while the input's client runs
  jack_ringbuffer_t* queue_;     // written under mutex_, read by the output's cycle
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<bool> gone_{false};
};

}  // namespace

void QuietJackLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  });
}

std::shared_ptr<MidiDevice> MakeJackOwnPorts(const std::string& name) { return std::make_shared<JackOwnPorts>(name); }

}  // namespace platform
