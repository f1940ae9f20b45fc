// The SysEx exchange engine: the driver's one MIDI primitive. An exchange hands one SysEx
// message to the output device and waits until N replies (0..10) have come back into input
// buffers of given sizes, or until a deadline passes. The engine knows no message format.
//
// One exchange, as every caller performs it:
//   1. replySizeTable[0..N-1] := the reply buffer sizes
//   2. PrepareExchange(midiInHandle, message length, N)
//   3. write the message into MessageBuffer() (WriteMessage)
//   4. RunExchange(midiOutHandle, time-out in tens of milliseconds)
//   5. if it returned true, read the replies from ReplyBuffer(0..N-1), filled in queue order
//   6. ReleaseExchange(), whatever step 4 returned
//
// Every buffer and every MIDIHDR is a global block of its own (moveable, zeroed, shared),
// locked from PrepareExchange to ReleaseExchange, so a reply shorter than its buffer leaves
// zeros behind it. A failed exchange sets the detail text (ReportMidiError); the engine
// never touches the summary text and never retries.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/memory.h"
#include "platform/mmsystem.h"

namespace midi {

using platform::FarPtr;
using platform::HMIDIIN;
using platform::HMIDIOUT;

inline constexpr int kMaxReplies = 10;
// The engine's own error code: replies did not all arrive before the deadline.
inline constexpr std::uint16_t kTimeoutCode = 241;
// Time-outs from this one up (a wait of 12 s or more) show the TIMECURS cursor.
inline constexpr std::uint16_t kTimeCursorTimeout = 1200;
// GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE.
inline constexpr std::uint16_t kExchangeBlockFlags =
    platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT | platform::GMEM_DDESHARE;

// The driver's two handle variables, written by OpenMidiPorts.
extern HMIDIIN midiInHandle;
extern HMIDIOUT midiOutHandle;

// Entry i is the size of reply buffer i of the next exchange; ReleaseExchange zeroes all.
extern std::array<std::uint16_t, kMaxReplies> replySizeTable;

// Opens driver::State().midiOutDevice and midiInDevice with the engine's callbacks. The
// open results are not examined: a device that did not open shows as the MIDI error of
// the first exchange that uses its handle (the handle is 0 then, never a stale one).
void OpenMidiPorts(HMIDIIN& inHandle, HMIDIOUT& outHandle);
// Closes what OpenMidiPorts opened; every exchange has already taken its buffers back.
void CloseMidiPorts();

// Allocates the message buffer and its header, and the N reply buffers (sizes from
// replySizeTable) with their headers. If an allocation fails, what was made is freed and
// the next RunExchange fails with "Cannot Allocate Memory." without touching a device.
void PrepareExchange(HMIDIIN inHandle, std::uint16_t length, std::uint8_t replyCount);
// Queues the reply buffers, sends the message and waits; true when every reply arrived in
// time and every header came back. `timeout` counts tens of milliseconds (16-bit product).
bool RunExchange(HMIDIOUT outHandle, std::uint16_t timeout);
// Frees every block of the exchange and zeroes replySizeTable.
void ReleaseExchange();

// The detail text for a MIDI error code (MMSYSTEM codes and kTimeoutCode), prefixed with
// "MIDI In Device: " or "MIDI Out Device: " except for the time-out.
void ReportMidiError(std::uint16_t code, bool inputSide);

// A pause of `ms` milliseconds on the tick count; 0 or less returns at once.
void DelayMs(std::int16_t ms);

// GlobalAlloc then GlobalLock; a null pointer when either fails.
FarPtr GlobalAllocLocked(std::uint16_t flags, std::uint32_t size);
// GlobalUnlock and GlobalFree of the block a GlobalAllocLocked pointer names; null: nothing.
void GlobalFreeLocked(FarPtr block);

// The MIDI callbacks. The input callback counts every buffer the device hands back,
// complete (MIM_LONGDATA) or in error (MIM_LONGERROR); it may run on another thread.
void MidiInCallback(HMIDIIN handle, std::uint16_t message, std::uint32_t instance,
                    std::uint32_t param1, std::uint32_t param2);
void MidiOutCallback(HMIDIOUT handle, std::uint16_t message, std::uint32_t instance,
                     std::uint32_t param1, std::uint32_t param2);

// The buffers of the current exchange, valid between PrepareExchange and
// ReleaseExchange; null when there is no such buffer (or its allocation failed).
FarPtr MessageBuffer();
FarPtr ReplyBuffer(int i);
// The MIDIHDR of reply buffer i, which the device hands back in param1 of the callback.
FarPtr ReplyHeader(int i);

// Writes bytes into the message buffer at `at`; nothing when the exchange has no message
// buffer (its allocation failed: RunExchange then reports it). Bytes past the message
// length are an error (BadPointer), as they would overrun the buffer.
void WriteMessage(std::uint16_t at, std::span<const std::uint8_t> bytes);
// Copies reply buffer i into `out`; bytes beyond the buffer, or of a buffer that does not
// exist, read as 0 (the zeros of a fresh buffer).
void ReadReply(int i, std::span<std::uint8_t> out);
std::uint8_t ReplyByte(int i, std::uint16_t at);
// The bytes the device put into reply buffer i (its header's dwBytesRecorded): fewer than
// the buffer holds when a status byte cut the message short; 0 when there is no such buffer.
std::uint16_t ReplyLength(int i);

// The number of input buffers handed back since the counter was last cleared.
std::int16_t ReplyCounter();

}  // namespace midi
