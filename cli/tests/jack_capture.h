// A JACK client of a test's own that hears what a program plays: two input ports that keep
// every frame they receive from the first one that is not silent on either channel (so
// however long the player takes to connect and start on a loaded machine, the silence before
// it takes no room and the frames kept are its own).
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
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
  // The frames kept: from the first one that is not silent.
  std::size_t count() const { return count_.load(); }
  // Waits until `frames` frames are kept (at most 3 minutes, for a loaded machine; the wait
  // ends as soon as they are there).
  bool WaitFor(std::size_t frames) const {
    std::unique_lock lock(waiting_);
    return kept_.wait_for(lock, 180s, [&] { return count() >= frames; });
  }
  // Channel c as 16-bit values, from the first frame that is not silent on either channel.
  std::vector<int> Heard(int c) const {
    const std::size_t n = count();
    std::vector<int> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<int>(std::lround(frames_[c][i] * 32768.0f)));
    return out;
  }

 private:
  static int Process(jack_nframes_t n, void* self) {
    auto* capture = static_cast<JackCapture*>(self);
    const std::size_t at = capture->count_.load();
    const float* in[2];
    for (int c = 0; c < 2; ++c) in[c] = static_cast<const float*>(jack_port_get_buffer(capture->ports_[c], n));
    std::size_t from = 0;
    if (at == 0) {
      while (from < n && in[0][from] == 0.0f && in[1][from] == 0.0f) ++from;
    }
    const std::size_t take = std::min<std::size_t>(n - from, capture->frames_[0].size() - at);
    for (int c = 0; c < 2; ++c) std::memcpy(capture->frames_[c].data() + at, in[c] + from, take * sizeof(float));
    capture->count_.store(at + take);
    // Each cycle wakes a waiter (told without the lock, so the sound thread never waits for
    // it: a wake lost between a waiter's look and its sleep is made up by the next cycle).
    capture->kept_.notify_all();
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  std::vector<float> frames_[2];
  std::atomic<std::size_t> count_ = 0;
  mutable std::mutex waiting_;
  mutable std::condition_variable kept_;
};

}  // namespace cli_test
