#include "emulator/serve.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/loopback.h"

namespace emulator {

namespace {

using Clock = std::chrono::steady_clock;

// How long the bytes of a paced reply gather before they are written together.
constexpr auto kOutputBatch = std::chrono::milliseconds(2);

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// One line a message, written at once (standard error takes each `<<` as a write of its own).
void Trace(std::ostream* trace, const char* direction, const std::vector<std::uint8_t>& bytes) {
  if (!trace) return;
  std::string line = direction;
  line.reserve(line.size() + 3 * bytes.size() + 1);
  char hex[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    line += hex;
  }
  line += '\n';
  *trace << line << std::flush;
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

  // On a paced cable a byte is taken when its time on the wire has passed, one byte each
  // perByte after the one before (or after the moment it was seen, when the wire was idle).
  // The bytes the terminal holds are counted, not read, until the last of them is due; so a
  // message is taken when its last byte would have come off the cable, with one wake-up.
  std::size_t onTheWire = 0;        // bytes the terminal holds that are not due yet
  Clock::time_point inputWire{};    // when the last byte counted will have come in whole

  while (!stop.load()) {
    if (client.FellSilent(options)) forget(false);
    // Put on the wire whatever is due: a whole message unpaced; paced, the bytes whose time
    // has come (written together, so a reply costs a wake-up a millisecond, not one a byte).
    bool blocked = false;
    Clock::time_point now = Clock::now();
    while (!queue.empty() && queue.front().due <= now) {
      Pending& p = queue.front();
      if (p.bytes.empty()) {  // a message cut to nothing
        queue.pop_front();
        continue;
      }
      const std::size_t left = p.bytes.size() - p.sent;
      const std::size_t n = paced ? std::min<std::size_t>(left, 1 + (now - p.due) / perByte) : left;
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

    // Wake for the next byte out, the bytes in once they are due, or in 100 ms at the latest
    // (also how soon a silent client is noticed).
    Clock::time_point wake = Clock::now() + std::chrono::milliseconds(100);
    if (!queue.empty() && !blocked) {
      // Paced: the next byte, the ones due a millisecond later with it, the last one on time.
      const Pending& p = queue.front();
      Clock::time_point next = p.due;
      if (paced && p.sent > 0 && p.sent < p.bytes.size()) {
        const Clock::time_point last = p.due + perByte * static_cast<std::int64_t>(p.bytes.size() - p.sent - 1);
        next = std::min(p.due + kOutputBatch, last);
      }
      wake = std::min(wake, next);
    }
    if (onTheWire > 0) wake = std::min(wake, inputWire);
    const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
    const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
    // While bytes are counted the terminal stays readable: it is not asked again until then.
    const short events = static_cast<short>((onTheWire == 0 ? POLLIN : 0) | (blocked ? POLLOUT : 0));
    pollfd pfd{fd, events, 0};
    int ready = ::ppoll(&pfd, 1, &timeout, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("cannot wait for the MIDI device: ") + std::strerror(errno));
    }
    if (pfd.revents & (POLLERR | POLLNVAL)) return fail("the MIDI device failed");
    const bool hungUp = (pfd.revents & POLLHUP) != 0;
    std::size_t take = input.size();
    if (paced && !hungUp) {
      if (onTheWire == 0) {
        if (!(pfd.revents & POLLIN)) continue;
        int held = 0;
        if (::ioctl(fd, FIONREAD, &held) == 0 && held > 0) {
          // The first byte set off when it was seen, or when the wire came free.
          const Clock::time_point start = std::max(inputWire, Clock::now());
          onTheWire = static_cast<std::size_t>(held);
          inputWire = start + perByte * static_cast<std::int64_t>(onTheWire);
          continue;
        }
      } else {
        if (Clock::now() < inputWire) continue;
        take = std::min(take, onTheWire);
      }
    } else if (ready == 0 || !(pfd.revents & (POLLIN | POLLHUP))) {
      continue;
    }
    ssize_t got = ::read(fd, input.data(), take);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno != EIO || !options.clientsComeAndGo)  // EIO: a terminal's other side closed
        return fail(std::string("cannot read from the MIDI device: ") + std::strerror(errno));
    }
    if (got <= 0) {
      if (!options.clientsComeAndGo) return fail("the MIDI device closed its input");
      onTheWire = 0;
      forget(true);
      awaitNextClient();
      continue;
    }
    onTheWire -= std::min(onTheWire, static_cast<std::size_t>(got));
    client.Heard();
    std::span<const std::uint8_t> bytes(input.data(), static_cast<std::size_t>(got));
    Trace(options.trace, "<-", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Each message's delay counts from the one before it, the first from the moment the
    // bytes came in (on a paced cable, when the last of them came off the wire).
    Clock::time_point at = paced && inputWire <= Clock::now() ? inputWire : Clock::now();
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
