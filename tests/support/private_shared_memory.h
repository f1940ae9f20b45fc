// A /dev/shm of the test process's own, shared with the programs it starts from then on: a
// mount namespace of its own with an empty tmpfs on /dev/shm. JACK keeps there what all of a
// machine's servers share: the registry of servers (8 at most; the entry of a server that
// was killed is never freed), each server's socket, and each client's socket, named after
// the client alone, so that two clients of one name under two servers (a capture, RtAudio's
// probe) take each other's messages. With its own /dev/shm, a test's server and clients meet
// no other run's. Root may make the namespace; anyone else where user namespaces are allowed.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tests {

namespace private_shared_memory {

inline bool WriteFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

}  // namespace private_shared_memory

// Once a process (a second tmpfs would hide the first one's servers); the calling thread's
// namespace, so call it before starting the threads and programs that are to share it. Empty
// when done, else why not (the machine's /dev/shm stays in use).
inline std::string PrivateSharedMemory() {
  static const std::string why = [] () -> std::string {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace in which this user is itself, and may mount.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
      using private_shared_memory::WriteFile;
      if (!WriteFile("/proc/self/setgroups", "deny") ||
          !WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
          !WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return std::string("no user mapping: ") + std::strerror(errno);
    }
    // What is mounted from here on stays in this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    if (mount("fz1-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      return std::string("cannot mount a tmpfs on /dev/shm: ") + std::strerror(errno);
    return {};
  }();
  return why;
}

}  // namespace tests
