// A JACK client of a test's own that hears what a program plays: two input ports that keep
// every frame they receive from the first cycle a player is connected to them (so however
// long the player takes to start on a loaded machine, the frames kept are its own).
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace cli_test {

using namespace std::chrono_literals;

// Keeps up to `maxFrames` frames.
class JackCapture {
 public:
  JackCapture(const std::string& server, std::size_t maxFrames) {
    jack_status_t status{};
    client_ = jack_client_open("capture", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                               server.c_str());
    if (client_ == nullptr) return;
    for (int c = 0; c < 2; ++c) {
      ports_[c] = jack_port_register(client_, c == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      frames_[c].assign(maxFrames, 0.0f);
    }
    jack_set_process_callback(client_, &Process, this);
    jack_activate(client_);
  }
  ~JackCapture() {
    if (client_ == nullptr) return;
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  bool open() const { return client_ != nullptr; }
  std::size_t count() const { return count_.load(); }
  // Waits until `frames` frames are captured (at most 60 s, for a loaded machine).
  bool WaitFor(std::size_t frames) const {
    for (int i = 0; i < 6000 && count() < frames; ++i) std::this_thread::sleep_for(10ms);
    return count() >= frames;
  }
  // Channel c as 16-bit values, from the first frame that is not silent on either channel.
  std::vector<int> Heard(int c) const {
    const std::size_t n = count();
    std::size_t first = 0;
    while (first < n && frames_[0][first] == 0.0f && frames_[1][first] == 0.0f) ++first;
    std::vector<int> out;
    for (std::size_t i = first; i < n; ++i) out.push_back(static_cast<int>(std::lround(frames_[c][i] * 32768.0f)));
    return out;
  }

 private:
  static int Process(jack_nframes_t n, void* self) {
    auto* capture = static_cast<JackCapture*>(self);
    const std::size_t at = capture->count_.load();
    if (at == 0 && jack_port_connected(capture->ports_[0]) == 0 && jack_port_connected(capture->ports_[1]) == 0) return 0;
    const std::size_t take = std::min<std::size_t>(n, capture->frames_[0].size() - at);
    for (int c = 0; c < 2; ++c) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(capture->ports_[c], n));
      std::memcpy(capture->frames_[c].data() + at, in, take * sizeof(float));
    }
    capture->count_.store(at + take);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  std::vector<float> frames_[2];
  std::atomic<std::size_t> count_ = 0;
};

}  // namespace cli_test
