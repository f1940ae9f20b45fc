// termios2 and BOTHER come from the kernel's own header, which cannot be included together
// with the C library's <termios.h>: this file uses only the kernel's.
#include "platform/backends/serial_line.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {
namespace {

// Device numbers of pseudo-terminals (the kernel's devices.txt).
constexpr unsigned kBsdPtyMaster = 2;
constexpr unsigned kBsdPtySlave = 3;
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
constexpr unsigned kUnix98MasterFirst = 128;
constexpr unsigned kUnix98SlaveLast = 143;  // masters 128-135, slaves 136-143

constexpr auto kDrainPoll = std::chrono::milliseconds(2);

// Every byte passes unchanged: no line editing, no translation, no signals.
void MakeRaw(termios2& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

// 8 data bits, no parity, one stop bit, no flow control, at MIDI's rate both ways.
void MakeMidiLine(termios2& t) {
  MakeRaw(t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = kSerialMidiBaud;
  t.c_ospeed = kSerialMidiBaud;
}

bool Fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

TerminalKind KindOfTerminal(int fd) {
  if (!::isatty(fd)) return TerminalKind::kNotATerminal;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return TerminalKind::kSerialLine;
  const unsigned major = ::major(st.st_rdev);
  const unsigned minor = ::minor(st.st_rdev);
  if (major == kBsdPtyMaster || major == kBsdPtySlave || (major == kPtmxMajor && minor == kPtmxMinor) ||
      (major >= kUnix98MasterFirst && major <= kUnix98SlaveLast)) {
    return TerminalKind::kPseudoTerminal;
  }
  return TerminalKind::kSerialLine;
}

bool AcceptableMidiRate(std::uint32_t reportedBaud) {
  const std::uint64_t off = reportedBaud > kSerialMidiBaud ? reportedBaud - kSerialMidiBaud : kSerialMidiBaud - reportedBaud;
  return off * 100 <= std::uint64_t{kSerialMidiBaud} * kSerialMidiTolerancePercent;
}

bool SetUpMidiLine(int fd, std::string* error) {
  const TerminalKind kind = KindOfTerminal(fd);
  if (kind == TerminalKind::kNotATerminal) return true;
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return Fail(error, std::string("cannot read its line settings: ") + std::strerror(errno));
  if (kind == TerminalKind::kPseudoTerminal) {
    MakeRaw(t);
  } else {
    MakeMidiLine(t);
  }
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    const int e = errno;
    if (kind == TerminalKind::kSerialLine && e == EINVAL) {
      return Fail(error, "the device refused " + std::to_string(kSerialMidiBaud) + " baud (" + std::strerror(e) + ")");
    }
    return Fail(error, std::string("cannot set its line: ") + std::strerror(e));
  }
  if (kind == TerminalKind::kPseudoTerminal) return true;
  // The driver may round the rate to what its clock can divide; read back what it took.
  termios2 now{};
  if (::ioctl(fd, TCGETS2, &now) != 0) return Fail(error, std::string("cannot read its line settings: ") + std::strerror(errno));
  if (!AcceptableMidiRate(now.c_ospeed) || !AcceptableMidiRate(now.c_ispeed)) {
    return Fail(error, "the device refused " + std::to_string(kSerialMidiBaud) + " baud (it runs at " +
                           std::to_string(now.c_ospeed) + ")");
  }
  return true;
}

bool DrainTerminalOutput(int fd, int timeoutMs) {
  if (!::isatty(fd)) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kDrainPoll);
  }
}

}  // namespace platform
