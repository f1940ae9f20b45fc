// A host's whole session with the driver, for the programs that prove it under load and
// faults (the fault matrix, the soak, the benchmarks, the fuzz targets): the settings file
// beside the driver module, a request block in the host's global memory, the scripted
// dialog frontend, and a virtual FZ-1 at the far end of a loopback cable that meters what
// crosses it.
//
//   proof::DriverRig rig(directory, {.longTimeOut = 500});
//   auto fz1 = std::make_shared<proof::MeteredFz1Peer>(options);
//   rig.Connect(platform::RegisterLoopbackDevice(fz1, platform::kMidiBaud));
//   rig.frontend().Answer(answers);
//   std::uint16_t result = rig.Receive(slot);
//
// The driver is the static one linked into the program, called through CALLSAMPDLL as a
// host calls it. Header only, so each program compiles it with its own flags.
#pragma once

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/entry.h"
#include "driver/state.h"
#include "emulator/virtual_fz1.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/scripted.h"
#include "platform/backends/device_table.h"
#include "platform/backends/loopback.h"
#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"
#include "platform/user.h"

#if defined(__SANITIZE_ADDRESS__)
#define FZ1_PROOF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FZ1_PROOF_ASAN 1
#endif
#endif
#if defined(FZ1_PROOF_ASAN)
// The sanitizer runtime's count of bytes handed out and not yet freed (its malloc replaces
// the C library's, whose statistics then stay empty).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace proof {

using Bytes = std::vector<std::uint8_t>;

// What crossed the cable, as the instrument's end saw it.
struct Traffic {
  std::uint64_t bytesFromDriver = 0;
  std::uint64_t bytesToDriver = 0;     // what the instrument put on the wire
  std::vector<std::uint8_t> driverTypes;  // byte 5 of each whole message from the driver
  // Live global blocks summed over the moments each driver message had fully arrived (the
  // exchange that sent it holds its blocks then), and the number of such moments.
  std::uint64_t liveBlocksAtMessages = 0;
  std::uint64_t messages = 0;
  // When the first driver message had arrived, and the time the instrument spent answering.
  std::chrono::steady_clock::time_point firstMessageAt;
  std::chrono::nanoseconds instrumentTime{0};

  std::size_t CountOf(std::uint8_t type) const {
    std::size_t n = 0;
    for (std::uint8_t t : driverTypes) n += t == type;
    return n;
  }
};

// The virtual FZ-1 behind a meter. The real clock's delivery thread calls in, so the
// instrument and the meter sit behind one lock; the wire is fed after it is released.
class MeteredFz1Peer : public platform::LoopbackPeer {
 public:
  explicit MeteredFz1Peer(emulator::Options options = {}) : fz1_(std::move(options)) {}

  void OnBytesFromDriver(std::span<const std::uint8_t> bytes,
                         platform::LoopbackLink& link) override {
    std::vector<emulator::Outgoing> out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      traffic_.bytesFromDriver += bytes.size();
      for (std::uint8_t b : bytes) {
        if (b == 0xF0) partial_.clear();
        partial_.push_back(b);
        if (b != 0xF7) continue;
        if (traffic_.messages == 0) traffic_.firstMessageAt = std::chrono::steady_clock::now();
        traffic_.driverTypes.push_back(partial_.size() > 5 ? partial_[5] : 0);
        traffic_.liveBlocksAtMessages += static_cast<std::uint64_t>(platform::LiveGlobalBlocks());
        ++traffic_.messages;
        partial_.clear();
      }
      const auto start = std::chrono::steady_clock::now();
      out = fz1_.Receive(bytes);
      traffic_.instrumentTime += std::chrono::steady_clock::now() - start;
      for (const emulator::Outgoing& o : out) traffic_.bytesToDriver += o.bytes.size();
    }
    std::uint64_t at = 0;  // each message's delay counts from the one before it
    for (emulator::Outgoing& o : out) {
      at += o.delayMs;
      link.SendToDriver(std::move(o.bytes), static_cast<std::uint32_t>(at));
    }
  }

  template <typename F>
  decltype(auto) WithInstrument(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(fz1_);
  }
  Traffic traffic() {
    std::lock_guard<std::mutex> lock(mutex_);
    return traffic_;
  }
  void ClearTraffic() {
    std::lock_guard<std::mutex> lock(mutex_);
    traffic_ = {};
  }

 private:
  std::mutex mutex_;
  emulator::VirtualFz1 fz1_;
  Bytes partial_;
  Traffic traffic_;
};

// A block of the host's global memory that the host hands the driver.
class HostBlock {
 public:
  explicit HostBlock(std::uint32_t size)
      : handle_(platform::GlobalAlloc(platform::GHND, size)), block_(platform::GlobalLock(handle_)) {}
  ~HostBlock() {
    platform::GlobalUnlock(handle_);
    platform::GlobalFree(handle_);
  }
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
  platform::FarPtr block() const { return block_; }

 private:
  platform::HGLOBAL handle_;
  platform::FarPtr block_;
};

struct Settings {
  std::uint32_t longTimeOut = 500;  // tens of milliseconds
  std::uint32_t shortTimeOut = 50;
};

// The host's side of the calling order: open, MIDI set-up, transfers, close.
class DriverRig {
 public:
  // Starts the driver, puts its module (and so QZ.INI) into `directory`, and installs the
  // scripted frontend. The caller picks the clock first.
  DriverRig(const std::filesystem::path& directory, Settings settings)
      : request_(host::samp::kSize), fileName_(256) {
    driver::LibraryStartup();
    std::filesystem::create_directories(directory);
    platform::SetModuleFileNameForTesting(driver::State().module, (directory / "libFZ1.so").string());
    std::ofstream(directory / "QZ.INI") << "[Wavoria]\nFZ1_LongTimeOut=" << settings.longTimeOut
                                        << "\nFZ1_ShortTimeOut=" << settings.shortTimeOut << "\n";
    previousFrontend_ = platform::SetFrontend(frontend_.get());
  }
  ~DriverRig() { platform::SetFrontend(previousFrontend_); }
  DriverRig(const DriverRig&) = delete;
  DriverRig& operator=(const DriverRig&) = delete;

  platform::FarPtr request() const { return request_.block(); }

  std::uint16_t Call(std::uint8_t command) {
    platform::WriteU8(request(), host::samp::kCommand, command);
    CALLSAMPDLL(request().SegPtr());
    return host::Result(request());
  }

  void Open() {
    Clear();
    platform::WriteU16(request(), host::samp::kHostWindow, hostapp::TheHost().Window().Handle());
    Call(driver::kOpen);
  }
  // Chooses the devices and the FZ-1's channel (1..16), as command 2 does.
  void Connect(platform::MidiDeviceIds ids, std::uint8_t channel = 1) {
    Clear();
    platform::WriteU16(request(), host::samp::kMidiOutDevice, ids.output);
    platform::WriteU16(request(), host::samp::kMidiInDevice, ids.input);
    platform::WriteU8(request(), host::samp::kMidiOutChannel, channel);
    platform::WriteU8(request(), host::samp::kMidiInChannel, channel);
    Call(driver::kSetMidi);
  }
  std::uint16_t Receive(std::uint8_t slot) {
    Clear();
    host::SetSlot(request(), slot);
    return Call(driver::kReceive);
  }
  // `fileName` is the host wave's DOS file name, handed over length-prefixed.
  std::uint16_t Send(std::uint8_t slot, const std::string& fileName) {
    const std::size_t n = std::min<std::size_t>(fileName.size(), 255);
    platform::WriteU8(fileName_.block(), 0, static_cast<std::uint8_t>(n));
    platform::WriteBytes(fileName_.block(), 1, {reinterpret_cast<const std::uint8_t*>(fileName.data()), n});
    Clear();
    host::SetSlot(request(), slot);
    host::SetPointerB(request(), fileName_.block());
    return Call(driver::kSend);
  }
  void Close() {
    Clear();
    Call(driver::kClose);
  }

  // The two texts a failed transfer hands the host.
  std::string Summary() const { return platform::ReadCString(host::PointerB(request()), 0, 80); }
  std::string Detail() const { return platform::ReadCString(host::PointerA(request()), 0, 80); }

  jobs::ScriptedFrontend& frontend() { return *frontend_; }
  // A fresh frontend: the scripted one keeps a picture of every dialog it answered.
  void ResetFrontend() {
    auto fresh = std::make_unique<jobs::ScriptedFrontend>();
    platform::SetFrontend(fresh.get());
    frontend_ = std::move(fresh);
  }

 private:
  void Clear() { platform::FillBytes(request(), 0, host::samp::kSize, 0); }

  HostBlock request_;
  HostBlock fileName_;
  std::unique_ptr<jobs::ScriptedFrontend> frontend_ = std::make_unique<jobs::ScriptedFrontend>();
  platform::Frontend* previousFrontend_ = nullptr;
};

// What a process holds that a transfer could leak.
struct Resources {
  int globalBlocks = 0;
  int localBlocks = 0;  // the driver's local heap
  int midiHandles = 0;
  int openFiles = 0;
  int threads = 0;
  std::size_t heapBytes = 0;  // bytes the allocator has handed out and not had back
  bool operator==(const Resources&) const = default;
};

inline int EntriesIn(const char* directory) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(directory, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

inline std::size_t HeapBytesInUse() {
#if defined(FZ1_PROOF_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  // The allocator counts the chunks in its per-thread caches as in use, and how many a cache
  // holds follows the last few frees, so two measures of the same live blocks could differ
  // by hundreds of bytes. Filling every cache bin first (one chunk more than its 7 of each
  // small size taken and given back, requests of 24 to 1032 bytes) makes that part the same
  // at each measure.
  constexpr int kCacheBins = 64;
  constexpr int kChunksPerBin = 7;
  for (int bin = 0; bin < kCacheBins; ++bin) {
    void* chunks[kChunksPerBin + 1];
    for (void*& c : chunks) c = std::malloc(24 + 16 * static_cast<std::size_t>(bin));
    for (void* c : chunks) std::free(c);
  }
  return mallinfo2().uordblks;
#endif
}

inline Resources MeasureResources() {
  Resources r;
  r.globalBlocks = platform::LiveGlobalBlocks();
  r.localBlocks = driver::State().dataSegment ? driver::State().dataSegment->LiveLocalBlocks() : 0;
  r.midiHandles = platform::OpenMidiHandles();
  r.openFiles = EntriesIn("/proc/self/fd");
  r.threads = EntriesIn("/proc/self/task");
  r.heapBytes = HeapBytesInUse();
  return r;
}

}  // namespace proof
