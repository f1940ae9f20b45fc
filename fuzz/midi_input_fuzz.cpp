// The SysEx input side of the MIDI functions, fed arbitrary bytes. The input also chooses
// what the driver side does between the bytes: queue a buffer of some size, start, stop,
// reset, take done buffers back. Every buffer handed back must be the front of the queue,
// marked done, with no more bytes than it holds; what it holds must be SysEx as the input
// rules keep it (F0 only first, F7 only last, no other status byte, no real-time byte); a
// buffer comes back short of F7 only when it was cut by a status byte, or by a stop or a
// reset; nothing comes back while input is stopped; and a reset hands back every buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <memory>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/backends/device_table.h"
#include "platform/backends/midi_device.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/mmsystem.h"

namespace {

using platform::FarPtr;

// A device with an input only, whose bytes come from the fuzzer.
class FuzzInputDevice : public platform::MidiDevice {
 public:
  std::string Describe() const override { return "fuzz input"; }
  bool HasInput() const override { return true; }
  bool HasOutput() const override { return false; }
  platform::MMRESULT OpenOutput() override { return platform::MMSYSERR_NODRIVER; }
  void CloseOutput() override {}
  void Write(std::vector<std::uint8_t>, std::function<void()>) override {}
  void ResetOutput() override {}
  platform::MMRESULT OpenInput(platform::MidiBytesSink sink) override {
    sink_ = std::move(sink);
    return platform::MMSYSERR_NOERROR;
  }
  void CloseInput() override { sink_ = nullptr; }
  void Feed(const std::vector<std::uint8_t>& bytes) {
    if (sink_) sink_(bytes);
  }

 private:
  platform::MidiBytesSink sink_;
};

struct Buffer {
  platform::HGLOBAL headerHandle = 0;
  platform::HGLOBAL dataHandle = 0;
  FarPtr header;
  FarPtr data;
  std::uint32_t length = 0;
  bool queued = false;
};

// What the driver side knows while the input runs.
struct Session {
  std::vector<Buffer> buffers;
  std::deque<std::uint32_t> queue;  // SegPtr of each queued header, in queue order
  bool started = false;
  bool inStopOrReset = false;
};
Session* session = nullptr;

Buffer* Find(std::uint32_t header) {
  for (Buffer& b : session->buffers) {
    if (b.header.SegPtr() == header) return &b;
  }
  return nullptr;
}

void CheckContents(const Buffer& b, std::uint32_t recorded, bool longError) {
  std::vector<std::uint8_t> bytes(recorded);
  platform::ReadBytes(b.data, 0, bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t x = bytes[i];
    FUZZ_CHECK(x < 0xF8);                                  // real-time bytes are not stored
    if (x == 0xF0) FUZZ_CHECK(i == 0);                      // a SysEx starts a buffer
    if (x == 0xF7) FUZZ_CHECK(i + 1 == bytes.size());       // and its end ends one
    if (x >= 0x80 && x != 0xF0 && x != 0xF7) FUZZ_CHECK(false);  // no other status byte
  }
  const bool endsWithF7 = !bytes.empty() && bytes.back() == 0xF7;
  if (longError) FUZZ_CHECK(!endsWithF7);
  if (!longError && !endsWithF7 && recorded < b.length) FUZZ_CHECK(session->inStopOrReset);
}

void Callback(std::uint16_t, std::uint16_t message, std::uint32_t, std::uint32_t param1, std::uint32_t) {
  if (message != platform::MIM_LONGDATA && message != platform::MIM_LONGERROR) return;
  FUZZ_CHECK(session->started || session->inStopOrReset);
  FUZZ_CHECK(!session->queue.empty());
  FUZZ_CHECK(session->queue.front() == param1);  // handed back in queue order
  session->queue.pop_front();
  Buffer* b = Find(param1);
  FUZZ_CHECK(b != nullptr);
  b->queued = false;
  const std::uint32_t flags = platform::ReadU32(b->header, platform::midihdr::kFlags);
  FUZZ_CHECK((flags & platform::MHDR_DONE) != 0);
  FUZZ_CHECK((flags & platform::MHDR_INQUEUE) == 0);
  const std::uint32_t recorded = platform::ReadU32(b->header, platform::midihdr::kBytesRecorded);
  FUZZ_CHECK(recorded <= b->length);
  CheckContents(*b, recorded, message == platform::MIM_LONGERROR);
}

void Free(Buffer& b) {
  platform::GlobalUnlock(b.headerHandle);
  platform::GlobalFree(b.headerHandle);
  platform::GlobalUnlock(b.dataHandle);
  platform::GlobalFree(b.dataHandle);
}

std::shared_ptr<FuzzInputDevice> TheDevice(std::uint16_t* id) {
  static std::shared_ptr<FuzzInputDevice> device;
  static std::uint16_t input = 0;
  if (!device) {
    platform::UseSimulatedClock();
    device = std::make_shared<FuzzInputDevice>();
    input = platform::RegisterMidiDevice("fuzz input", device).input;
  }
  *id = input;
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint16_t id = 0;
  std::shared_ptr<FuzzInputDevice> device = TheDevice(&id);
  FuzzedDataProvider input(data, size);
  Session s;
  session = &s;
  const int blocksBefore = platform::LiveGlobalBlocks();

  platform::HMIDIIN in = 0;
  FUZZ_CHECK(platform::midiInOpen(&in, id, &Callback, 0, platform::CALLBACK_FUNCTION) == platform::MMSYSERR_NOERROR);
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0: {  // queue a buffer
        if (s.buffers.size() >= 12) break;
        Buffer b;
        b.length = input.ConsumeIntegralInRange<std::uint32_t>(1, 300);
        const std::uint16_t flags = platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT | platform::GMEM_DDESHARE;
        b.headerHandle = platform::GlobalAlloc(flags, platform::midihdr::kSize);
        b.dataHandle = platform::GlobalAlloc(flags, b.length);
        b.header = platform::GlobalLock(b.headerHandle);
        b.data = platform::GlobalLock(b.dataHandle);
        platform::WriteFarPtr(b.header, platform::midihdr::kData, b.data);
        platform::WriteU32(b.header, platform::midihdr::kBufferLength, b.length);
        FUZZ_CHECK(platform::midiInPrepareHeader(in, b.header, platform::midihdr::kSize) == platform::MMSYSERR_NOERROR);
        b.queued = true;
        s.queue.push_back(b.header.SegPtr());
        s.buffers.push_back(b);
        FUZZ_CHECK(platform::midiInAddBuffer(in, b.header, platform::midihdr::kSize) == platform::MMSYSERR_NOERROR);
        break;
      }
      case 1:  // bytes arrive
        device->Feed(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 200)));
        break;
      case 2:
        s.started = true;
        FUZZ_CHECK(platform::midiInStart(in) == platform::MMSYSERR_NOERROR);
        break;
      case 3:
        s.inStopOrReset = true;
        FUZZ_CHECK(platform::midiInStop(in) == platform::MMSYSERR_NOERROR);
        s.inStopOrReset = false;
        s.started = false;
        break;
      case 4:
        s.inStopOrReset = true;
        FUZZ_CHECK(platform::midiInReset(in) == platform::MMSYSERR_NOERROR);
        s.inStopOrReset = false;
        s.started = false;
        FUZZ_CHECK(s.queue.empty());  // every buffer came back
        break;
      case 5:  // take back the buffers that are done
        for (auto it = s.buffers.begin(); it != s.buffers.end();) {
          const platform::MMRESULT r = platform::midiInUnprepareHeader(in, it->header, platform::midihdr::kSize);
          if (it->queued) {
            FUZZ_CHECK(r == platform::MIDIERR_STILLPLAYING);
            ++it;
            continue;
          }
          FUZZ_CHECK(r == platform::MMSYSERR_NOERROR);
          Free(*it);
          it = s.buffers.erase(it);
        }
        break;
    }
  }
  s.inStopOrReset = true;
  FUZZ_CHECK(platform::midiInReset(in) == platform::MMSYSERR_NOERROR);
  FUZZ_CHECK(s.queue.empty());
  for (Buffer& b : s.buffers) {
    FUZZ_CHECK(platform::midiInUnprepareHeader(in, b.header, platform::midihdr::kSize) == platform::MMSYSERR_NOERROR);
    Free(b);
  }
  FUZZ_CHECK(platform::midiInClose(in) == platform::MMSYSERR_NOERROR);
  FUZZ_CHECK(platform::OpenMidiHandles() == 0);
  FUZZ_CHECK(platform::LiveGlobalBlocks() == blocksBefore);
  session = nullptr;
  return 0;
}
