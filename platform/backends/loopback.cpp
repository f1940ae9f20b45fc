#include "platform/backends/loopback.h"

#include <deque>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace {

// One direction of the cable. Bytes are queued in chunks; on a paced wire byte k of a chunk
// arrives (has fully left the line) at start + (k + 1) * usPerByte, where a chunk starts at
// the later of its ready time and the end of the bytes before it. One clock event at a time
// is pending per wire, at the arrival of the next byte (on the real clock: no sooner than
// kBurstUs from now, but never after the chunk's last byte); when it runs it hands over every
// byte due by then and, at the end of a chunk, calls the chunk's `sent`.
class Wire : public std::enable_shared_from_this<Wire> {
 public:
  static constexpr std::uint64_t kBurstUs = 1000;
  using Receiver = std::function<void(std::span<const std::uint8_t>)>;

  Wire(std::uint64_t usPerByte, Receiver receiver)
      : usPerByte_(usPerByte), receiver_(std::move(receiver)) {}

  void Put(std::vector<std::uint8_t> bytes, std::uint64_t readyAt, std::function<void()> sent) {
    if (bytes.empty()) {
      if (sent) sent();
      return;
    }
    std::lock_guard lock(mutex_);
    const std::uint64_t start = std::max(readyAt, lineFreeAt_);
    lineFreeAt_ = start + usPerByte_ * bytes.size();
    chunks_.push_back(Chunk{std::move(bytes), 0, start, std::move(sent)});
    if (pending_ == 0) ScheduleLocked();
  }

  // Drops every byte not yet arrived, without calling `sent`.
  void Cut() {
    std::lock_guard lock(mutex_);
    chunks_.clear();
    if (pending_ != 0) CancelEvent(pending_);
    pending_ = 0;
    lineFreeAt_ = NowMicroseconds();
  }

 private:
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t next;  // bytes before this one have arrived
    std::uint64_t start;
    std::function<void()> sent;
    std::uint64_t ArrivalOf(std::size_t k, std::uint64_t usPerByte) const {
      return start + (k + 1) * usPerByte;
    }
  };

  void ScheduleLocked() {
    const Chunk& c = chunks_.front();
    std::uint64_t at = c.ArrivalOf(c.next, usPerByte_);
    if (!IsSimulatedClock()) {
      // Bytes inside a chunk come in bursts (none before its arrival), the last one exactly
      // at its arrival: a wake-up a byte would cost more processor time than the wire takes.
      at = std::min(std::max(at, NowMicroseconds() + kBurstUs), c.ArrivalOf(c.bytes.size() - 1, usPerByte_));
    }
    std::weak_ptr<Wire> weak = weak_from_this();
    pending_ = ScheduleAt(at, [weak] {
      if (auto wire = weak.lock()) wire->Deliver();
    });
  }

  void Deliver() {
    struct Piece {
      std::vector<std::uint8_t> bytes;
      std::function<void()> sent;
    };
    std::vector<Piece> pieces;
    {
      std::lock_guard lock(mutex_);
      pending_ = 0;
      const std::uint64_t now = NowMicroseconds();
      while (!chunks_.empty()) {
        Chunk& c = chunks_.front();
        std::size_t end = c.next;
        while (end < c.bytes.size() && c.ArrivalOf(end, usPerByte_) <= now) ++end;
        if (end == c.next) break;
        Piece piece{{c.bytes.begin() + static_cast<std::ptrdiff_t>(c.next),
                     c.bytes.begin() + static_cast<std::ptrdiff_t>(end)},
                    nullptr};
        c.next = end;
        if (end < c.bytes.size()) {
          pieces.push_back(std::move(piece));
          break;
        }
        piece.sent = std::move(c.sent);
        pieces.push_back(std::move(piece));
        chunks_.pop_front();
      }
      if (!chunks_.empty()) ScheduleLocked();
    }
    for (Piece& p : pieces) {
      receiver_(p.bytes);
      if (p.sent) p.sent();
    }
  }

  const std::uint64_t usPerByte_;
  const Receiver receiver_;
  std::mutex mutex_;
  std::deque<Chunk> chunks_;
  std::uint64_t lineFreeAt_ = 0;
  EventId pending_ = 0;
};

class LoopbackDevice : public MidiDevice,
                       public LoopbackLink,
                       public std::enable_shared_from_this<LoopbackDevice> {
 public:
  LoopbackDevice(std::shared_ptr<LoopbackPeer> peer, std::uint32_t baud)
      : peer_(std::move(peer)), baud_(baud) {}

  // The wires hold the device weakly: a removed device stops receiving, and bytes still on
  // the line are dropped.
  void Connect() {
    std::weak_ptr<LoopbackDevice> weak = weak_from_this();
    const std::uint64_t usPerByte = MicrosecondsPerByte(baud_);
    toPeer_ = std::make_shared<Wire>(usPerByte, [weak](std::span<const std::uint8_t> bytes) {
      if (auto device = weak.lock()) device->peer_->OnBytesFromDriver(bytes, *device);
    });
    toDriver_ = std::make_shared<Wire>(usPerByte, [weak](std::span<const std::uint8_t> bytes) {
      if (auto device = weak.lock()) device->ToDriverInput(bytes);
    });
  }

  std::string Describe() const override {
    return baud_ == 0 ? "loopback, unpaced" : "loopback, " + std::to_string(baud_) + " baud";
  }
  bool HasInput() const override { return true; }
  bool HasOutput() const override { return true; }

  MMRESULT OpenOutput() override { return MMSYSERR_NOERROR; }
  void CloseOutput() override {}

  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    const std::uint64_t now = NowMicroseconds();
    if (baud_ == 0) {
      // An unpaced cable takes the bytes at once; the peer sees them at the next delivery.
      toPeer_->Put(std::move(bytes), now, nullptr);
      if (sent) sent();
      return;
    }
    toPeer_->Put(std::move(bytes), now, std::move(sent));
  }

  void ResetOutput() override { toPeer_->Cut(); }

  MMRESULT OpenInput(MidiBytesSink sink) override {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    return MMSYSERR_NOERROR;
  }
  void CloseInput() override {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
  }

  void SendToDriver(std::vector<std::uint8_t> bytes, std::uint32_t delayMs) override {
    toDriver_->Put(std::move(bytes), NowMicroseconds() + std::uint64_t{delayMs} * 1000, nullptr);
  }

 private:
  void ToDriverInput(std::span<const std::uint8_t> bytes) {
    MidiBytesSink sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    if (sink) sink(bytes);
  }

  const std::shared_ptr<LoopbackPeer> peer_;
  const std::uint32_t baud_;
  std::shared_ptr<Wire> toPeer_;
  std::shared_ptr<Wire> toDriver_;
  std::mutex mutex_;
  MidiBytesSink sink_;
};

}  // namespace

MidiDeviceIds RegisterLoopbackDevice(std::shared_ptr<LoopbackPeer> peer, std::uint32_t baud,
                                     std::string name) {
  if (!peer) throw std::invalid_argument("no loopback peer given for " + name);
  auto device = std::make_shared<LoopbackDevice>(std::move(peer), baud);
  device->Connect();
  return RegisterMidiDevice(std::move(name), std::move(device));
}

}  // namespace platform
