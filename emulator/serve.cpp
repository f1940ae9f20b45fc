#include "emulator/serve.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backends/loopback.h"

namespace emulator {

namespace {

using Clock = std::chrono::steady_clock;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

void Trace(std::ostream* trace, const char* direction, const std::vector<std::uint8_t>& bytes) {
  if (!trace) return;
  *trace << direction;
  char hex[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    *trace << hex;
  }
  *trace << std::endl;
}

// A message waiting for its time on the wire.
struct Pending {
  Clock::time_point due;  // when its next byte may go
  std::vector<std::uint8_t> bytes;
  std::size_t sent = 0;
};

// The client on the cable: whether it has sent anything since it was last forgotten, and
// when it last sent. Once it has gone (hung up, or silent for options.forgetAfterMs), the
// message it left half-sent and the replies it never took are dropped.
class Client {
 public:
  void Heard() {
    heard_ = true;
    last_ = Clock::now();
  }
  bool FellSilent(const ServeOptions& options) const {
    return heard_ && options.forgetAfterMs != 0 &&
           Clock::now() - last_ >= std::chrono::milliseconds(options.forgetAfterMs);
  }
  void Forget(VirtualFz1& fz1, std::deque<Pending>& queue, bool hungUp, const ServeOptions& options) {
    const std::size_t halfSent = fz1.ForgetClient(hungUp);
    if (options.trace && heard_) {
      *options.trace << "-- the client " << (hungUp ? "hung up" : "fell silent") << ": dropped " << halfSent
                     << " bytes half-sent and " << queue.size() << " replies not delivered" << std::endl;
    }
    queue.clear();
    heard_ = false;
  }

 private:
  bool heard_ = false;
  Clock::time_point last_ = Clock::now();
};

}  // namespace

PseudoTerminal OpenPseudoTerminal(std::string* error) {
  PseudoTerminal pty;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) {
    SetError(error, std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    return pty;
  }
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    SetError(error, std::string("cannot set up a pseudo-terminal: ") + std::strerror(errno));
    ::close(master);
    return pty;
  }
  // The terminal keeps its raw mode after this first opening is closed.
  int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || !MakeRaw(slave)) {
    SetError(error, std::string("cannot put ") + name + " in raw mode: " + std::strerror(errno));
    if (slave >= 0) ::close(slave);
    ::close(master);
    return pty;
  }
  ::close(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  pty.master = master;
  pty.slavePath = name;
  return pty;
}

void ClosePseudoTerminal(PseudoTerminal& pty) {
  if (pty.master >= 0) ::close(pty.master);
  pty.master = -1;
}

void DiscardUnread(const PseudoTerminal& pty) {
  // Only the slave side can flush its input: open it for the moment it takes.
  int slave = ::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  ::tcflush(slave, TCIFLUSH);
  ::close(slave);
}

int OpenPortNode(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, "cannot open " + path + ": " + std::strerror(errno));
    return -1;
  }
  if (::isatty(fd) && !MakeRaw(fd)) {
    SetError(error, "cannot put " + path + " in raw mode: " + std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

int ServeOnFd(int fd, VirtualFz1& fz1, const ServeOptions& options,
              const std::atomic<bool>& stop) {
  const auto perByte = std::chrono::microseconds(platform::MicrosecondsPerByte(options.baud));
  const bool paced = options.baud != 0;
  std::deque<Pending> queue;
  std::vector<std::uint8_t> input(4096);
  auto fail = [&](const std::string& why) {
    if (options.errors) *options.errors << why << std::endl;
    return 1;
  };

  Client client;
  const auto forget = [&](bool hungUp) {
    client.Forget(fz1, queue, hungUp, options);
    if (options.discardUnread) options.discardUnread();
  };
  // A hang-up lasts until the next client opens the terminal: look again now and then.
  const auto awaitNextClient = [&] {
    while (!stop.load()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };

  while (!stop.load()) {
    if (client.FellSilent(options)) forget(false);
    // Put on the wire whatever is due: a whole message unpaced, a byte at a time paced.
    bool blocked = false;
    Clock::time_point now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      Pending& p = queue.front();
      if (p.bytes.empty()) {  // a message cut to nothing
        queue.pop_front();
        continue;
      }
      const std::size_t n = paced ? 1 : p.bytes.size() - p.sent;
      ssize_t written = ::write(fd, p.bytes.data() + p.sent, n);
      if (written < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          blocked = true;
          break;
        }
        return fail(std::string("cannot write to the MIDI device: ") + std::strerror(errno));
      }
      if (p.sent == 0) Trace(options.trace, "->", p.bytes);
      p.sent += static_cast<std::size_t>(written);
      if (paced) p.due += perByte * written;
      if (p.sent < p.bytes.size()) continue;
      // The wire is busy until the last byte has gone; the next message waits for it.
      const Clock::time_point free = paced ? p.due : now;
      queue.pop_front();
      if (!queue.empty()) queue.front().due = std::max(queue.front().due, free);
    }

    int timeoutMs = 100;  // also how soon a silent client is noticed
    if (!queue.empty() && !blocked) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(queue.front().due - Clock::now());
      timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 100));
    }
    pollfd pfd{fd, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0};
    int ready = ::poll(&pfd, 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot wait for the MIDI device: ") + std::strerror(errno));
    }
    if (ready == 0) continue;
    if (pfd.revents & (POLLERR | POLLNVAL)) return fail("the MIDI device failed");
    if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
    ssize_t got = ::read(fd, input.data(), input.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno != EIO || !options.clientsComeAndGo)  // EIO: a terminal's other side closed
        return fail(std::string("cannot read from the MIDI device: ") + std::strerror(errno));
    }
    if (got <= 0) {
      if (!options.clientsComeAndGo) return fail("the MIDI device closed its input");
      forget(true);
      awaitNextClient();
      continue;
    }
    client.Heard();
    std::span<const std::uint8_t> bytes(input.data(), static_cast<std::size_t>(got));
    Trace(options.trace, "<-", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Each message's delay counts from the one before it, the first from now.
    Clock::time_point at = Clock::now();
    for (Outgoing& o : fz1.Receive(bytes)) {
      at += std::chrono::milliseconds(o.delayMs);
      queue.push_back({at, std::move(o.bytes), 0});
    }
  }
  return 0;
}

int ServeOnMidiDevice(platform::MidiDevice& device, VirtualFz1& fz1, const ServeOptions& options,
                      const std::atomic<bool>& stop, const std::function<void()>& ready) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<std::uint8_t>> inbox;  // filled on the device's delivery thread
  auto fail = [&](const std::string& why) {
    if (options.errors) *options.errors << why << std::endl;
    return 1;
  };
  const platform::MMRESULT inOpened = device.OpenInput([&](std::span<const std::uint8_t> bytes) {
    {
      std::lock_guard lock(mutex);
      inbox.emplace_back(bytes.begin(), bytes.end());
    }
    arrived.notify_one();
  });
  if (inOpened != platform::MMSYSERR_NOERROR) return fail(device.LastError());
  if (device.OpenOutput() != platform::MMSYSERR_NOERROR) {
    device.CloseInput();
    return fail(device.LastError());
  }
  if (ready) ready();

  const auto perByte = std::chrono::microseconds(platform::MicrosecondsPerByte(options.baud));
  std::deque<Pending> queue;  // `due`: when the device takes the message
  Clock::time_point wireFree = Clock::now();
  // A sequencer tells no hang-up: a client silent for the driver's long time-out has gone.
  Client client;
  std::string gone;
  while (!stop.load() && (gone = device.StackGone()).empty()) {
    std::vector<std::vector<std::uint8_t>> got;
    {
      std::unique_lock lock(mutex);
      Clock::time_point until = Clock::now() + std::chrono::milliseconds(100);
      if (!queue.empty()) until = std::min(until, queue.front().due);
      arrived.wait_until(lock, until, [&] { return !inbox.empty(); });
      got.swap(inbox);
    }
    if (got.empty() && client.FellSilent(options)) client.Forget(fz1, queue, false, options);
    for (const std::vector<std::uint8_t>& bytes : got) {
      client.Heard();
      Trace(options.trace, "<-", bytes);
      // Each message's delay counts from the one before it, the first from now; a paced
      // message goes when its last byte would have come off the cable.
      Clock::time_point at = Clock::now();
      for (Outgoing& o : fz1.Receive(bytes)) {
        at += std::chrono::milliseconds(o.delayMs);
        const Clock::time_point start = std::max(at, wireFree);
        wireFree = start + perByte * o.bytes.size();
        queue.push_back({wireFree, std::move(o.bytes), 0});
      }
    }
    const Clock::time_point now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      if (!queue.front().bytes.empty()) {  // a message cut to nothing sends nothing
        Trace(options.trace, "->", queue.front().bytes);
        device.Write(std::move(queue.front().bytes), nullptr);
      }
      queue.pop_front();
    }
  }
  device.CloseOutput();
  device.CloseInput();
  return gone.empty() ? 0 : fail(gone);
}

}  // namespace emulator
