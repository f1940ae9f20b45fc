// Waits of the test programs for a state of the file system: a file made, a line written to a
// log, a file gone. The wait sleeps in the kernel until something in the folder changes (a
// file made, written, renamed or removed: inotify), or a further descriptor given becomes
// readable (a process's pidfd when it ends), and then looks at the state again, so it ends as
// soon as the state holds and never races a busy machine the way a fixed sleep does.
//
//   tests::WaitForText(dir / "fz1.log", "% completed", 60s);
//
// Header only, so each test program compiles it with its own flags.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tests {

// True as soon as `holds()` does, looked at first and then after each change in `folder` (or
// each time `alsoWakeOn`, when not -1, is readable); false when `limit` passes first.
inline bool WaitInFolder(const std::filesystem::path& folder, const std::function<bool()>& holds,
                         std::chrono::milliseconds limit, int alsoWakeOn = -1) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) {
    inotify_add_watch(watch, folder.c_str(),
                      IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB);
  }
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  bool held = holds();
  while (!held) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{watch, POLLIN, 0}, {alsoWakeOn, POLLIN, 0}};
    ::poll(fds, alsoWakeOn >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (fds[0].revents & POLLIN) {
      char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
    held = holds();
    // A descriptor that stays readable (a process that has ended) would wake the wait at
    // once each time: it has said what it has to say, so the state is looked at only once.
    if (fds[1].revents != 0) alsoWakeOn = -1;
  }
  if (watch >= 0) ::close(watch);
  return held;
}

// The file is there.
inline bool WaitForFile(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  return WaitInFolder(file.parent_path(), [&] { return std::filesystem::exists(file); }, limit);
}

// The file holds `text` (a program's log that it writes as it goes).
inline bool WaitForText(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds limit) {
  return WaitInFolder(
      file.parent_path(),
      [&] {
        std::ifstream in(file, std::ios::binary);
        const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return now.find(text) != std::string::npos;
      },
      limit);
}

}  // namespace tests
