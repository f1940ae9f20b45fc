#include "platform/backends/rawmidi.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/backends/input_batch.h"
#include "platform/backends/loopback.h"
#include "platform/backends/serial_line.h"
#include "platform/helper_thread.h"

namespace platform {
namespace {

// How long the I/O thread leaves a hung-up node alone before it looks again (a terminal
// whose other end is closed reports a hang-up on every poll).
constexpr int kHangUpRetryMs = 100;
constexpr std::size_t kReadChunk = 4096;
// What a close takes of the bytes the node holds unread, at most (a peer that floods the line
// delays no close).
constexpr std::size_t kUnreadTakenAtClose = 16 * kReadChunk;
// How long a close waits for output beyond the time its bytes need at 31 250 baud.
constexpr int kDrainSlackMs = 1000;

MMRESULT OpenErrorCode(int error) {
  switch (error) {
    case EBUSY:
      return MMSYSERR_ALLOCATED;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return MMSYSERR_NODRIVER;
    default:
      return MMSYSERR_ERROR;
  }
}

class RawMidiDevice : public MidiDevice {
 public:
  explicit RawMidiDevice(std::string path) : path_(std::move(path)) {}
  ~RawMidiDevice() override {
    std::unique_lock lock(mutex_);
    inputOpen_ = outputOpen_ = false;
    CloseNodeIfUnused(lock);
  }

  std::string Describe() const override { return "rawmidi " + path_; }
  bool HasInput() const override { return true; }
  bool HasOutput() const override { return true; }
  std::string LastError() const override {
    std::lock_guard lock(mutex_);
    return !lastError_.empty() ? lastError_ : !writeError_.empty() ? writeError_ : readError_;
  }

  MMRESULT OpenOutput() override {
    std::lock_guard lock(mutex_);
    if (MMRESULT r = OpenNodeLocked()) return r;
    outputOpen_ = true;
    return MMSYSERR_NOERROR;
  }

  // Output is drained first: what is queued here is written as the node takes it, then the
  // node's own buffer is sent, each within the time its bytes need at 31 250 baud and a
  // second more. Only what is left after that is dropped.
  void CloseOutput() override {
    std::unique_lock lock(mutex_);
    if (outputOpen_ && fd_ >= 0) {
      std::size_t pending = 0;
      for (const Pending& p : output_) pending += p.bytes.size() - p.written;
      const auto wire = std::chrono::microseconds(pending * kMidiMicrosecondsPerByte);
      const auto deadline = std::chrono::steady_clock::now() + wire + std::chrono::milliseconds(kDrainSlackMs);
      Wake();
      drained_.wait_until(lock, deadline, [this] { return output_.empty(); });
      // The node stays open while the output side is: only CloseNodeIfUnused closes it.
      const int fd = fd_;
      lock.unlock();
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      DrainTerminalOutput(fd, static_cast<int>(std::max<std::int64_t>(left.count(), kDrainSlackMs)));
      lock.lock();
    }
    outputOpen_ = false;
    output_.clear();
    CloseNodeIfUnused(lock);
  }

  // Writes at once what the node takes; the rest waits for the I/O thread.
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    std::unique_lock lock(mutex_);
    if (!outputOpen_ || fd_ < 0) {
      lock.unlock();
      if (sent) sent();  // nowhere to go: the bytes are lost, as on an unplugged cable
      return;
    }
    output_.push_back(Pending{std::move(bytes), 0, std::move(sent)});
    if (output_.size() == 1) {
      std::vector<std::function<void()>> done = WriteLocked();
      if (!output_.empty()) Wake();
      lock.unlock();
      for (auto& d : done) d();
      return;
    }
    Wake();
  }

  void ResetOutput() override {
    std::lock_guard lock(mutex_);
    output_.clear();
    if (fd_ >= 0 && isatty(fd_)) tcflush(fd_, TCOFLUSH);
  }

  MMRESULT OpenInput(MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    if (MMRESULT r = OpenNodeLocked()) return r;
    sink_ = std::move(sink);
    inputOpen_ = true;
    batch_.Reset();
    Wake();
    return MMSYSERR_NOERROR;
  }

  // What has come of a message not yet complete goes to the sink first (as it would have,
  // byte by byte): what was read, and what the node holds unread, so that a trace shows all
  // that arrived.
  void CloseInput() override {
    std::unique_lock lock(mutex_);
    if (inputOpen_ && fd_ >= 0) {
      ssize_t n = 0;
      for (std::size_t taken = 0; taken < kUnreadTakenAtClose && (n = ::read(fd_, readBuffer_.data(), readBuffer_.size())) > 0;
           taken += static_cast<std::size_t>(n))
        batch_.Add({readBuffer_.data(), static_cast<std::size_t>(n)});
    }
    const std::vector<std::uint8_t> held = batch_.Take();
    batch_.Reset();
    MidiBytesSink sink = inputOpen_ ? sink_ : nullptr;
    if (sink && !held.empty()) {
      lock.unlock();
      sink(held);
      lock.lock();
    }
    inputOpen_ = false;
    sink_ = nullptr;
    CloseNodeIfUnused(lock);
  }

 private:
  struct Pending {
    std::vector<std::uint8_t> bytes;
    std::size_t written;
    std::function<void()> sent;
  };

  // Opens the node and starts the I/O thread if neither side has it open yet.
  MMRESULT OpenNodeLocked() {
    if (fd_ >= 0) return MMSYSERR_NOERROR;
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      lastError_ = "cannot open " + path_ + ": " + std::strerror(error);
      return OpenErrorCode(error);
    }
    std::string why;
    if (!SetUpMidiLine(fd, &why)) {
      ::close(fd);
      lastError_ = "cannot open " + path_ + ": " + why;
      return MMSYSERR_ERROR;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
      const int error = errno;
      ::close(fd);
      lastError_ = "cannot open " + path_ + ": " + std::strerror(error);
      return MMSYSERR_NOMEM;
    }
    fd_ = fd;
    wakeFd_ = wake;
    stop_ = false;
    lastError_.clear();
    writeError_.clear();
    readError_.clear();
    io_ = platform::StartHelperThread([this] { RunIo(); });
    return MMSYSERR_NOERROR;
  }

  void CloseNodeIfUnused(std::unique_lock<std::mutex>& lock) {
    if (inputOpen_ || outputOpen_ || fd_ < 0) return;
    stop_ = true;
    Wake();
    std::thread io = std::move(io_);
    lock.unlock();
    if (io.joinable()) {
      if (io.get_id() == std::this_thread::get_id()) {
        io.detach();
      } else {
        io.join();
      }
    }
    lock.lock();
    if (inputOpen_ || outputOpen_ || fd_ < 0 || io_.joinable()) return;  // reopened meanwhile
    ::close(fd_);
    ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
  }

  void Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

  // Writes queued output until the node would block; returns the `sent` calls now due. A
  // write error other than "would block" loses the message (the other end has gone, a full
  // or failing device) and is kept for LastError().
  std::vector<std::function<void()>> WriteLocked() {
    std::vector<std::function<void()>> done;
    while (!output_.empty()) {
      Pending& p = output_.front();
      const ssize_t n = ::write(fd_, p.bytes.data() + p.written, p.bytes.size() - p.written);
      const int error = errno;
      if (n < 0 && (error == EAGAIN || error == EINTR)) break;
      if (n > 0) {
        p.written += static_cast<std::size_t>(n);
        writeError_.clear();
      }
      if (n < 0) writeError_ = "cannot write to " + path_ + ": " + std::strerror(error);
      if (n < 0 || p.written == p.bytes.size()) {
        if (p.sent) done.push_back(std::move(p.sent));
        output_.pop_front();
      }
    }
    if (output_.empty()) drained_.notify_all();
    return done;
  }

  void RunIo() {
    std::unique_lock lock(mutex_);
    bool hungUp = false;
    while (!stop_) {
      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, 0, 0}};
      if (!hungUp) fds[1].events = static_cast<short>((inputOpen_ ? POLLIN : 0) | (output_.empty() ? 0 : POLLOUT));
      const int nfds = hungUp ? 1 : 2;
      // Whether the bytes read go over at once depends on the buffer that takes them: the
      // input side is asked before this thread takes its lock again.
      MidiBytesSink sink = inputOpen_ ? sink_ : nullptr;
      lock.unlock();
      const int ready = ::poll(fds, static_cast<nfds_t>(nfds), hungUp ? kHangUpRetryMs : -1);
      std::uint64_t drained;
      if (ready > 0 && (fds[0].revents & POLLIN)) {
        [[maybe_unused]] ssize_t n = ::read(wakeFd_, &drained, sizeof drained);
      }
      const std::size_t sysexRoom = sink && ready > 0 && nfds == 2 && (fds[1].revents & POLLIN) ? sink.SysexRoom() : 0;
      lock.lock();
      if (stop_) break;
      hungUp = false;
      if (ready <= 0 || nfds < 2) continue;
      // The bytes read wait in the batch until a message is complete or fills its buffer (see
      // MidiInputBatch); a hang-up hands over what it holds.
      std::vector<std::uint8_t> input;
      bool handOver = false;
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::read(fd_, readBuffer_.data(), readBuffer_.size());
        const int error = errno;
        if (n > 0) {
          readError_.clear();
          handOver = batch_.Add({readBuffer_.data(), static_cast<std::size_t>(n)}, sysexRoom);
        }
        if (n == 0 || (n < 0 && error != EAGAIN && error != EINTR)) hungUp = true;
        if (n < 0 && error != EAGAIN && error != EINTR)
          readError_ = "cannot read from " + path_ + ": " + std::strerror(error);
      } else if (fds[1].revents & (POLLHUP | POLLERR)) {
        hungUp = true;
      }
      if (handOver || (hungUp && !batch_.Empty())) input = batch_.Take();
      std::vector<std::function<void()>> done;
      if (fds[1].revents & POLLOUT) done = WriteLocked();
      sink = inputOpen_ ? sink_ : nullptr;
      lock.unlock();
      if (sink && !input.empty()) sink(input);
      for (auto& d : done) d();
      lock.lock();
    }
  }

  const std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable drained_;  // the output queue became empty
  int fd_ = -1;
  int wakeFd_ = -1;
  bool inputOpen_ = false;
  bool outputOpen_ = false;
  bool stop_ = false;
  std::string lastError_;   // why the last open failed
  std::string writeError_;  // why the last write failed, until one succeeds
  std::string readError_;   // why the last read failed, until one succeeds
  MidiBytesSink sink_;
  MidiInputBatch batch_;                         // read, not yet handed to sink_
  std::vector<std::uint8_t> readBuffer_ = std::vector<std::uint8_t>(kReadChunk);
  std::deque<Pending> output_;
  std::thread io_;
};

}  // namespace

std::shared_ptr<MidiDevice> MakeRawMidiDevice(std::string path) {
  return std::make_shared<RawMidiDevice>(std::move(path));
}

MidiDeviceIds RegisterRawMidiDevice(const std::string& path, std::string name) {
  if (::access(path.c_str(), R_OK | W_OK) != 0) {
    throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  }
  // A serial line is set up now, so a device that refuses MIDI's rate is named before any
  // transfer starts (the settings stay with the line; each open sets them again).
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    std::string why;
    const bool set = KindOfTerminal(fd) != TerminalKind::kSerialLine || SetUpMidiLine(fd, &why);
    ::close(fd);
    if (!set) throw std::runtime_error("cannot open " + path + ": " + why);
  }
  if (name.empty()) name = path;
  try {
    return RegisterMidiDevice(std::move(name), MakeRawMidiDevice(path));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error("cannot open " + path + ": " + e.what());
  }
}

}  // namespace platform
