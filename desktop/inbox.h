// What reaches the host's thread from the toolkit's: the person's input on the platform's
// windows (turned into window messages there, by the desktop frontend), and the requests
// of the slots window (open a file, receive, send, ...: jobs/host_request.h). One lock, one
// wake-up.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "jobs/host_request.h"
#include "platform/user.h"

namespace desktop {

// A press, a key or a choice on one of the platform's top-level windows, in the platform's
// pixels of its client area.
struct InputEvent {
  enum Kind { kButtonDown, kButtonUp, kWheel, kKeyDown, kChar, kAltChar, kChoose, kClose };
  Kind kind = kButtonDown;
  platform::HWND window = 0;  // the top-level window (kChoose: the combo box)
  int x = 0;
  int y = 0;
  platform::WPARAM key = 0;  // kKeyDown: VK_*; kChar, kAltChar: the character; kWheel: delta
  bool shift = false;
  int item = 0;  // kChoose: the entry chosen
};

using jobs::HostRequest;

class Inbox {
 public:
  void PushInput(const InputEvent& e) {
    {
      std::lock_guard lock(mutex_);
      input_.push_back(e);
    }
    wake_.notify_all();
  }
  void PushRequest(const HostRequest& r) {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(r);
    }
    wake_.notify_all();
  }
  // Stop now, pressed in the slots window while a transfer runs: taken by the host's thread
  // wherever the driver is (a wait, a poll), so it needs no message loop.
  void PushStopNow() { stopNow_ = true; }
  bool TakeStopNow() { return stopNow_.exchange(false); }
  std::optional<InputEvent> TakeInput() {
    std::lock_guard lock(mutex_);
    if (input_.empty()) return std::nullopt;
    InputEvent e = input_.front();
    input_.pop_front();
    return e;
  }
  // Waits until input is there or `timeout` passes.
  void WaitForInput(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, timeout, [this] { return !input_.empty(); });
  }
  // Waits for the next request; input that arrives meanwhile is left for the frontend.
  HostRequest WaitForRequest(const std::function<void()>& onInput) {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !requests_.empty() || !input_.empty(); });
      if (!requests_.empty()) {
        HostRequest r = requests_.front();
        requests_.pop_front();
        return r;
      }
      lock.unlock();
      onInput();
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<InputEvent> input_;
  std::deque<HostRequest> requests_;
  std::atomic<bool> stopNow_{false};
};

}  // namespace desktop
