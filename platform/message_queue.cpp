// The message queue of the process (user.h): posted messages wait here until PeekMessage
// takes them, and registered message numbers.
#include <deque>
#include <mutex>

#include "platform/user.h"
#include "platform/window_table.h"

namespace platform {

using namespace window_table;

namespace {

// The queue has a lock of its own, so a post from another thread cannot tear it; the
// windows themselves are used on the host's thread only.
std::mutex& QueueLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::deque<MSG>& Queue() {
  static std::deque<MSG>* queue = new std::deque<MSG>;
  return *queue;
}

}  // namespace

void window_table::ClearMessageQueue() {
  std::lock_guard guard(QueueLock());
  Queue().clear();
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard guard(QueueLock());
  if (hwnd != 0 && Find(hwnd) == nullptr) return false;
  Queue().push_back(MSG{hwnd, message, wParam, lParam, ++M().messageTime});
  return true;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  Manager& m = M();
  if (m.frontend != nullptr && !m.pumping) {
    m.pumping = true;
    m.frontend->PumpInput();
    m.pumping = false;
  }
  std::lock_guard guard(QueueLock());
  std::deque<MSG>& q = Queue();
  bool anyNumber = first == 0 && last == 0;
  for (auto it = q.begin(); it != q.end();) {
    if (it->hwnd != 0 && Find(it->hwnd) == nullptr) {
      it = q.erase(it);  // for a window that is gone
      continue;
    }
    bool windowMatches = hwnd == 0 || it->hwnd == hwnd;
    bool numberMatches = anyNumber || (it->message >= first && it->message <= last);
    if (windowMatches && numberMatches) {
      if (msg != nullptr) *msg = *it;
      if (flags & PM_REMOVE) q.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

LRESULT DispatchMessage(const MSG& msg) { return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam); }

std::size_t QueuedMessageCount() {
  std::lock_guard guard(QueueLock());
  return Queue().size();
}

UINT RegisterWindowMessage(std::string_view name) {
  if (name.empty()) return 0;
  Manager& m = M();
  auto [it, added] = m.registeredMessages.emplace(Lower(name), 0);
  if (added) it->second = static_cast<UINT>(0xC000 + m.registeredMessages.size() - 1);
  return it->second;
}

}  // namespace platform
