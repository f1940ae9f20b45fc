#include "midi/exchange.h"

#include <algorithm>
#include <atomic>

#include "driver/state.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "resources/strings.h"

namespace midi {

using namespace platform;

HMIDIIN midiInHandle = 0;
HMIDIOUT midiOutHandle = 0;
std::array<std::uint16_t, kMaxReplies> replySizeTable{};

namespace {

// The reply set: a record of the current exchange in the driver's local heap.
//   off  width  field
//    0    16    reply count
//    2    16    input handle
//    4   10x32  the reply headers in queue order (offset word, segment word)
namespace reply_set {
constexpr std::uint32_t kReplyCount = 0;
constexpr std::uint32_t kInputHandle = 2;
constexpr std::uint32_t kHeaders = 4;
constexpr std::uint16_t kSize = kHeaders + 4 * kMaxReplies;
constexpr std::uint32_t HeaderAt(int i) { return kHeaders + 4 * static_cast<std::uint32_t>(i); }
}  // namespace reply_set

bool outputOpen = false;
bool inputOpen = false;

// Input buffers handed back since the counter was cleared. The callback runs on the
// device's delivery thread, so the counter is atomic. The headers of the exchange under way
// are published beside it, so that a buffer of an earlier exchange handed back late (its
// callback delivered after this exchange cleared the counter) is never counted as a reply.
std::atomic<std::int16_t> replyCounter{0};
std::array<std::atomic<std::uint32_t>, kMaxReplies> countedHeaders{};

struct Exchange {
  std::uint16_t messageLength = 0;
  std::uint16_t replyCount = 0;  // N
  bool allocationFailed = false;
  FarPtr messageBuffer;
  FarPtr messageHeader;
  std::array<FarPtr, kMaxReplies> replyBuffers{};
  std::array<FarPtr, kMaxReplies> replyHeaders{};
  std::array<std::uint16_t, kMaxReplies> replySizes{};
  FarPtr replySet;  // null when N is 0
};
Exchange current;

platform::DataSegment& DriverHeap() { return *driver::State().dataSegment; }

// A buffer and the MIDIHDR that describes it; false (nothing left behind) when either
// allocation fails.
bool AllocateBuffer(std::uint16_t size, FarPtr& buffer, FarPtr& header) {
  buffer = GlobalAllocLocked(kExchangeBlockFlags, size);
  header = GlobalAllocLocked(kExchangeBlockFlags, midihdr::kSize);
  if (buffer.IsNull() || header.IsNull()) {
    GlobalFreeLocked(buffer);
    GlobalFreeLocked(header);
    buffer = header = FarPtr();
    return false;
  }
  WriteFarPtr(header, midihdr::kData, buffer);
  WriteU32(header, midihdr::kBufferLength, size);
  return true;
}

void FreeExchangeBlocks() {
  for (int i = 0; i < kMaxReplies; ++i) {
    GlobalFreeLocked(current.replyBuffers[i]);
    GlobalFreeLocked(current.replyHeaders[i]);
    current.replyBuffers[i] = current.replyHeaders[i] = FarPtr();
    current.replySizes[i] = 0;
  }
  if (!current.replySet.IsNull()) DriverHeap().LocalFree(current.replySet.offset);
  current.replySet = FarPtr();
  GlobalFreeLocked(current.messageBuffer);
  GlobalFreeLocked(current.messageHeader);
  current.messageBuffer = current.messageHeader = FarPtr();
}

bool HeaderInQueue(FarPtr header) { return (ReadU32(header, midihdr::kFlags) & MHDR_INQUEUE) != 0; }

// Unprepares an input header. A header the device still holds is taken back with a reset
// first, so that no buffer is ever freed while the device can write into it; the refusal
// is still reported.
MMRESULT UnprepareInput(HMIDIIN in, FarPtr header) {
  MMRESULT result = midiInUnprepareHeader(in, header, midihdr::kSize);
  if (result == MIDIERR_STILLPLAYING) {
    midiInReset(in);
    midiInUnprepareHeader(in, header, midihdr::kSize);
  }
  return result;
}

MMRESULT UnprepareOutput(HMIDIOUT out, FarPtr header) {
  MMRESULT result = midiOutUnprepareHeader(out, header, midihdr::kSize);
  if (result == MIDIERR_STILLPLAYING) {
    midiOutReset(out);
    midiOutUnprepareHeader(out, header, midihdr::kSize);
  }
  return result;
}

// Takes back the first `prepared` reply headers: input stopped (and reset when `reset`),
// each header unprepared. Returns the last error, reported when `report` is set.
MMRESULT TakeBackReplyBuffers(HMIDIIN in, int prepared, bool reset, bool report) {
  MMRESULT inputResult = MMSYSERR_NOERROR;
  for (int i = 0; i < prepared; ++i) {
    midiInStop(in);
    if (reset) midiInReset(in);
    MMRESULT r = UnprepareInput(in, current.replyHeaders[i]);
    if (r != MMSYSERR_NOERROR) {
      if (report) ReportMidiError(r, true);
      inputResult = r;
    }
  }
  return inputResult;
}

// The output device finishes the message in its own time where it paces the wire. Waits
// until it has, or the deadline has passed; then cuts it off. Returns whether it was done.
bool AwaitMessageSent(HMIDIOUT out, std::uint32_t deadline) {
  while (HeaderInQueue(current.messageHeader) && !TickPassed(GetTickCount(), deadline)) {
    SleepUntilEvent(deadline);
  }
  if (!HeaderInQueue(current.messageHeader)) return true;
  midiOutReset(out);
  return false;
}

}  // namespace

// ---- Ports ---------------------------------------------------------------------------

void OpenMidiPorts(HMIDIIN& inHandle, HMIDIOUT& outHandle) {
  // A handle from an earlier transfer is closed and may be reused by another user: start
  // from 0, so a device that does not open gives "Invalid MIDI Handle." at its first use.
  outHandle = 0;
  inHandle = 0;
  const driver::DriverState& s = driver::State();
  if (midiOutGetNumDevs() > 0) {
    midiOutOpen(&outHandle, s.midiOutDevice, &MidiOutCallback, 0, CALLBACK_FUNCTION);
    outputOpen = true;
  }
  if (midiInGetNumDevs() > 0) {
    replyCounter = 0;
    midiInOpen(&inHandle, s.midiInDevice, &MidiInCallback, 0, CALLBACK_FUNCTION);
    inputOpen = true;
  }
}

void CloseMidiPorts() {
  if (midiOutGetNumDevs() > 0 && outputOpen) midiOutClose(midiOutHandle);
  outputOpen = false;
  if (midiInGetNumDevs() > 0 && inputOpen) midiInClose(midiInHandle);
  inputOpen = false;
  midiOutHandle = 0;
  midiInHandle = 0;
}

// ---- One exchange --------------------------------------------------------------------

void PrepareExchange(HMIDIIN inHandle, std::uint16_t length, std::uint8_t replyCount) {
  FreeExchangeBlocks();  // nothing is left from a released exchange; this is a safeguard
  current.messageLength = length;
  current.replyCount = replyCount;
  current.allocationFailed = false;

  bool made = replyCount <= kMaxReplies;  // no room for more buffers than ten
  if (made && length > 0) {
    made = AllocateBuffer(length, current.messageBuffer, current.messageHeader);
  }
  if (made && replyCount > 0) {
    const std::uint16_t at = DriverHeap().LocalAlloc(LMEM_ZEROINIT, reply_set::kSize);
    made = at != 0;
    if (made) {
      current.replySet = DriverHeap().At(at);
      WriteU16(current.replySet, reply_set::kReplyCount, replyCount);
      WriteU16(current.replySet, reply_set::kInputHandle, inHandle);
    }
    for (int i = 0; made && i < replyCount; ++i) {
      current.replySizes[i] = replySizeTable[i];
      made = AllocateBuffer(replySizeTable[i], current.replyBuffers[i], current.replyHeaders[i]);
      if (made) WriteFarPtr(current.replySet, reply_set::HeaderAt(i), current.replyHeaders[i]);
    }
  }
  if (!made) {
    FreeExchangeBlocks();
    current.allocationFailed = true;
  }
}

bool RunExchange(HMIDIOUT outHandle, std::uint16_t timeout) {
  if (current.allocationFailed) {
    // No device was involved: the text alone, with no device prefix.
    driver::SetDetailText(resources::kNoMemory);
    return false;
  }
  const int n = current.replyCount;
  const HMIDIIN in = n > 0 ? ReadU16(current.replySet, reply_set::kInputHandle) : HMIDIIN{0};

  // 1. The counter is cleared before any buffer is queued.
  for (int i = 0; i < kMaxReplies; ++i) {
    countedHeaders[i] = i < n ? current.replyHeaders[i].SegPtr() : 0;
  }
  replyCounter = 0;

  // 2. Queue the reply buffers; input starts with the first.
  int prepared = 0;
  for (int i = 0; i < n; ++i) {
    const FarPtr header = ReadFarPtr(current.replySet, reply_set::HeaderAt(i));
    MMRESULT r = midiInPrepareHeader(in, header, midihdr::kSize);
    if (r == MMSYSERR_NOERROR) {
      ++prepared;
      r = midiInAddBuffer(in, header, midihdr::kSize);
    }
    if (r == MMSYSERR_NOERROR) r = midiInStart(in);
    if (r != MMSYSERR_NOERROR) {
      ReportMidiError(r, true);
      TakeBackReplyBuffers(in, prepared, true, false);
      return false;
    }
  }

  // 3. Send the message.
  if (current.messageLength > 0) {
    MMRESULT r = midiOutPrepareHeader(outHandle, current.messageHeader, midihdr::kSize);
    const bool headerPrepared = r == MMSYSERR_NOERROR;
    if (headerPrepared) r = midiOutLongMsg(outHandle, current.messageHeader, midihdr::kSize);
    if (r != MMSYSERR_NOERROR) {
      ReportMidiError(r, false);
      if (headerPrepared) UnprepareOutput(outHandle, current.messageHeader);
      // The detail text keeps the output device's error.
      TakeBackReplyBuffers(in, prepared, true, false);
      return false;
    }
  }

  // 4., 5. The deadline, and the wait cursor for waits of 12 s or more.
  const std::uint32_t deadline = GetTickCount() + static_cast<std::uint16_t>(timeout * 10);
  const bool showTimeCursor = timeout >= kTimeCursorTimeout;
  if (showTimeCursor) SetCursor(LoadCursor(driver::State().module, resources::kTimeCursorName));

  // 6. Wait. The order of checks is kept: a deadline seen passed on one pass ends the wait
  // as a time-out even if the last reply is counted just after. The comparison is
  // wrap-safe (the tick count wraps after 49.7 days).
  bool timedOut = false;
  for (;;) {
    if (replyCounter.load() >= n) break;
    if (timedOut) break;
    timedOut = TickPassed(GetTickCount(), deadline);
    if (!timedOut) SleepUntilEvent(deadline);
  }
  // The message must be off the device before its header is unprepared and freed.
  bool messageCutOff = false;
  if (current.messageLength > 0 && !timedOut) {
    messageCutOff = !AwaitMessageSent(outHandle, deadline);
  }

  // 7., 8.
  if (showTimeCursor) SetCursor(LoadCursor(0, IDC_ARROW));
  if (timedOut) ReportMidiError(kTimeoutCode, false);

  // 9. Take the message header back.
  MMRESULT outputResult = MMSYSERR_NOERROR;
  if (current.messageLength > 0) {
    if (timedOut) midiOutReset(outHandle);
    outputResult = UnprepareOutput(outHandle, current.messageHeader);
    if (outputResult != MMSYSERR_NOERROR) {
      ReportMidiError(outputResult, false);
    } else if (messageCutOff) {
      // The device still held the message at the deadline: it was not sent whole.
      outputResult = MIDIERR_STILLPLAYING;
      ReportMidiError(outputResult, false);
    }
  }

  // 10. Take the reply buffers back.
  const MMRESULT inputResult = TakeBackReplyBuffers(in, n, timedOut, true);

  // 11.
  return !timedOut && outputResult == MMSYSERR_NOERROR && inputResult == MMSYSERR_NOERROR;
}

void ReleaseExchange() {
  for (auto& h : countedHeaders) h = 0;
  FreeExchangeBlocks();
  replySizeTable.fill(0);
}

// ---- Errors and pauses ---------------------------------------------------------------

void ReportMidiError(std::uint16_t code, bool inputSide) {
  driver::SetDetailText(inputSide ? resources::kMidiInPrefix : resources::kMidiOutPrefix);
  switch (code) {
    case kTimeoutCode: driver::SetDetailText(resources::kSysexTimeout); break;  // no prefix
    case MMSYSERR_INVALHANDLE: driver::AppendDetailText(resources::kInvalidHandle); break;
    case MMSYSERR_NOMEM: driver::AppendDetailText(resources::kNoMemory); break;
    case MIDIERR_UNPREPARED: driver::AppendDetailText(resources::kUnpreparedHeader); break;
    default: driver::AppendDetailText(resources::kDeviceNotReady); break;
  }
}

void DelayMs(std::int16_t ms) {
  const std::uint32_t start = GetTickCount();
  // Elapsed time as a signed 32-bit difference against ms sign-extended: 0 or less ends at
  // once, and the wrap of the tick count does no harm.
  while (static_cast<std::int32_t>(GetTickCount() - start) < std::int32_t{ms}) {
    SleepUntilEvent(start + static_cast<std::uint32_t>(ms) - 1);  // ends once start + ms is reached
  }
}

// ---- Memory --------------------------------------------------------------------------

FarPtr GlobalAllocLocked(std::uint16_t flags, std::uint32_t size) {
  const HGLOBAL h = GlobalAlloc(flags, size);
  if (h == 0) return FarPtr(); /* error */
  const FarPtr p = GlobalLock(h);
  if (p.IsNull()) GlobalFree(h); /* error */
  return p;
}

void GlobalFreeLocked(FarPtr block) {
  if (block.IsNull()) return;
  const HGLOBAL h = GlobalHandle(block.selector);
  GlobalUnlock(h);
  GlobalFree(h);
}

// ---- Callbacks -----------------------------------------------------------------------

void MidiInCallback(HMIDIIN, std::uint16_t message, std::uint32_t, std::uint32_t param1,
                    std::uint32_t) {
  if (message != MIM_LONGDATA && message != MIM_LONGERROR) return;
  // param1 is the header handed back; only the exchange's own headers count.
  if (param1 == 0) return;
  for (const auto& h : countedHeaders) {
    if (h.load() == param1) {
      ++replyCounter;
      return;
    }
  }
}

void MidiOutCallback(HMIDIOUT, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) {}

// ---- The buffers of the exchange -----------------------------------------------------

FarPtr MessageBuffer() { return current.messageBuffer; }

FarPtr ReplyBuffer(int i) {
  return (i >= 0 && i < kMaxReplies) ? current.replyBuffers[i] : FarPtr();
}

FarPtr ReplyHeader(int i) {
  return (i >= 0 && i < kMaxReplies) ? current.replyHeaders[i] : FarPtr();
}

std::int16_t ReplyCounter() { return replyCounter.load(); }

void WriteMessage(std::uint16_t at, std::span<const std::uint8_t> bytes) {
  if (current.messageBuffer.IsNull()) return;
  WriteBytes(current.messageBuffer, at, bytes);
}

void ReadReply(int i, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  const FarPtr buffer = ReplyBuffer(i);
  if (buffer.IsNull()) return;
  const std::size_t n = std::min<std::size_t>(out.size(), current.replySizes[i]);
  ReadBytes(buffer, 0, out.first(n));
}

std::uint16_t ReplyLength(int i) {
  const FarPtr header = ReplyHeader(i);
  if (header.IsNull()) return 0;
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(ReadU32(header, midihdr::kBytesRecorded), current.replySizes[i]));
}

std::uint8_t ReplyByte(int i, std::uint16_t at) {
  const FarPtr buffer = ReplyBuffer(i);
  if (buffer.IsNull() || at >= current.replySizes[i]) return 0;
  return ReadU8(buffer, at);
}

}  // namespace midi
