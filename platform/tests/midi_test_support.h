// Helpers of the MIDI tests: MIDIHDRs with their buffers in global blocks, a recorder of
// callbacks, and a device whose two sides the test drives by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/backends/device_table.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"

namespace platform::testing {

// A MIDIHDR and its buffer, each a global block as the driver makes them.
class MidiBuffer {
 public:
  explicit MidiBuffer(std::uint32_t length, std::span<const std::uint8_t> content = {})
      : dataBlock_(GlobalAlloc(0x2042, length)), headerBlock_(GlobalAlloc(0x2042, midihdr::kSize)) {
    data_ = GlobalLock(dataBlock_);
    header_ = GlobalLock(headerBlock_);
    if (!content.empty()) WriteBytes(data_, 0, content);
    WriteFarPtr(header_, midihdr::kData, data_);
    WriteU32(header_, midihdr::kBufferLength, length);
  }
  ~MidiBuffer() {
    GlobalUnlock(dataBlock_);
    GlobalFree(dataBlock_);
    GlobalUnlock(headerBlock_);
    GlobalFree(headerBlock_);
  }
  MidiBuffer(const MidiBuffer&) = delete;
  MidiBuffer& operator=(const MidiBuffer&) = delete;

  FarPtr header() const { return header_; }
  std::uint32_t flags() const { return ReadU32(header_, midihdr::kFlags); }
  std::uint32_t recorded() const { return ReadU32(header_, midihdr::kBytesRecorded); }
  // The bytes the device recorded.
  std::vector<std::uint8_t> Recorded() const {
    std::vector<std::uint8_t> bytes(recorded());
    ReadBytes(data_, 0, bytes);
    return bytes;
  }

 private:
  HGLOBAL dataBlock_;
  HGLOBAL headerBlock_;
  FarPtr data_;
  FarPtr header_;
};

struct CallbackRecord {
  std::uint16_t handle;
  std::uint16_t message;
  std::uint32_t instance;
  std::uint32_t param1;
  std::uint32_t param2;
  std::uint64_t atMicroseconds;  // the clock's time base when it was called
};

// Records every callback made to Record (a plain function, as the driver's are).
class CallbackLog {
 public:
  static void Record(std::uint16_t handle, std::uint16_t message, std::uint32_t instance,
                     std::uint32_t param1, std::uint32_t param2) {
    const CallbackRecord record{handle, message, instance, param1, param2, NowMicroseconds()};
    std::function<void(const CallbackRecord&)> hook;
    {
      std::lock_guard lock(mutex());
      records().push_back(record);
      hook = Hook();
    }
    if (hook) hook(record);
  }
  static void Clear() {
    std::lock_guard lock(mutex());
    records().clear();
    Hook() = nullptr;
  }
  static std::vector<CallbackRecord> All() {
    std::lock_guard lock(mutex());
    return records();
  }
  // The records of one message, in order.
  static std::vector<CallbackRecord> Of(std::uint16_t message) {
    std::vector<CallbackRecord> out;
    for (const CallbackRecord& r : All()) {
      if (r.message == message) out.push_back(r);
    }
    return out;
  }
  // Called after each record, outside the log's lock.
  static void SetHook(std::function<void(const CallbackRecord&)> hook) {
    std::lock_guard lock(mutex());
    Hook() = std::move(hook);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<CallbackRecord>& records() {
    static std::vector<CallbackRecord> r;
    return r;
  }
  static std::function<void(const CallbackRecord&)>& Hook() {
    static std::function<void(const CallbackRecord&)> h;
    return h;
  }
};

// A device the test drives: Feed() puts bytes on the input as if they had arrived; written
// messages are kept, and `sent` is called at once unless HoldOutput(true).
class ManualDevice : public MidiDevice {
 public:
  explicit ManualDevice(bool hasInput = true, bool hasOutput = true)
      : hasInput_(hasInput), hasOutput_(hasOutput) {}

  std::string Describe() const override { return "manual"; }
  bool HasInput() const override { return hasInput_; }
  bool HasOutput() const override { return hasOutput_; }
  MMRESULT OpenOutput() override { return openResult; }
  void CloseOutput() override {}
  void Write(std::vector<std::uint8_t> bytes, std::function<void()> sent) override {
    bool hold;
    {
      std::lock_guard lock(mutex_);
      written.push_back(bytes);
      hold = hold_;
      if (hold) held_.push_back(std::move(sent));
    }
    if (!hold && sent) sent();
  }
  void ResetOutput() override { ++resets; }
  MMRESULT OpenInput(MidiBytesSink s) override {
    std::lock_guard lock(mutex_);
    sink_ = std::move(s);
    return openResult;
  }
  void CloseInput() override {}

  void Feed(std::vector<std::uint8_t> bytes) {
    MidiBytesSink s;
    {
      std::lock_guard lock(mutex_);
      s = sink_;
    }
    if (s) s(bytes);
  }
  void HoldOutput(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  // Finishes the oldest held write.
  void FinishOne() {
    std::function<void()> sent;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return;
      sent = std::move(held_.front());
      held_.erase(held_.begin());
    }
    if (sent) sent();
  }

  MMRESULT openResult = MMSYSERR_NOERROR;
  std::vector<std::vector<std::uint8_t>> written;
  int resets = 0;

 private:
  const bool hasInput_;
  const bool hasOutput_;
  std::mutex mutex_;
  MidiBytesSink sink_;
  bool hold_ = false;
  std::vector<std::function<void()>> held_;
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace platform::testing
