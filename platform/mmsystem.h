// The multimedia system's MIDI functions, with its names, 16-bit types, error codes and
// return rules, over the devices of the device table (platform/backends/device_table.h).
// The driver opens devices only by number; the host program registers them.
//
// Every call has one shape: check the arguments, look up the handle (an unknown or closed
// handle gives MMSYSERR_INVALHANDLE), forward to the device. Memory is reached through
// memory.h only; a header or buffer that does not lie in a live block gives
// MMSYSERR_INVALPARAM. Callbacks (CALLBACK_FUNCTION) are never called while a lock of this
// module is held; after a callback has been delivered, SleepUntilEvent (clock.h) wakes.
// Open and close callbacks run on the caller's thread; data callbacks run on the device's
// delivery thread (on the simulated clock: the thread waiting in SleepUntilEvent). Once
// midiInClose / midiOutClose has returned, no callback of that handle runs any more.
//
// MIDIHDR state machine (dwFlags):
//   prepare:   sets MHDR_PREPARED (preparing a prepared header is no error).
//   queue:     midiInAddBuffer / midiOutLongMsg need MHDR_PREPARED (else MIDIERR_UNPREPARED)
//              and refuse a header already queued (MIDIERR_STILLPLAYING); they clear
//              MHDR_DONE, set MHDR_INQUEUE (input also zeroes dwBytesRecorded).
//   done:      the device clears MHDR_INQUEUE, sets MHDR_DONE, then calls back
//              (MIM_LONGDATA / MIM_LONGERROR / MOM_DONE with param1 = the header's SegPtr).
//   unprepare: MIDIERR_STILLPLAYING while MHDR_INQUEUE; clears MHDR_PREPARED (unpreparing
//              an unprepared header is no error).
// dwUser, lpNext and reserved are never touched.
//
// Input turns the byte stream into SysEx buffers:
//   - queued buffers fill in queue order, F0 to F7 inclusive; F7 hands the buffer back
//     (MIM_LONGDATA, dwBytesRecorded = the bytes kept);
//   - a buffer that fills before F7 is handed back full (MIM_LONGDATA) and the rest of the
//     message goes to the next queued buffer, or is lost when there is none;
//   - a status byte other than real-time (80-F6) inside a SysEx ends it: the buffer holding
//     its bytes comes back as MIM_LONGERROR; the status byte then starts its own message;
//   - real-time bytes (F8-FF) inside a SysEx are passed on as MIM_DATA and not stored;
//   - SysEx bytes that arrive with no buffer queued are dropped, as is everything that
//     arrives while input is stopped; short messages come as MIM_DATA (running status
//     kept); a stray data byte or F7 outside a SysEx is dropped;
//   - midiInStop hands back the buffer being filled, if it holds bytes (MIM_LONGDATA), and
//     keeps the empty ones queued; midiInReset stops input and hands back every queued
//     buffer marked done (MIM_LONGDATA, each with the bytes it got);
//   - param2 of input callbacks is the time in ms since midiInStart.
// Output: midiOutLongMsg copies the message and hands it to the device, which sends long
// messages one after another. On a device that paces the wire it returns at once and
// MOM_DONE follows when the last byte has gone; on an unpaced one the header is done (and
// MOM_DONE called) before midiOutLongMsg returns. midiOutReset cuts off every message not
// yet sent and hands its header back done (MOM_DONE).
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace platform {

using HMIDIIN = std::uint16_t;
using HMIDIOUT = std::uint16_t;
using MMRESULT = std::uint16_t;

// ---- Result codes --------------------------------------------------------------------
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;

// The code's name ("MMSYSERR_INVALHANDLE"), or "MMRESULT <n>" for a code not listed.
const char* MmResultName(MMRESULT code);

// ---- Callback messages and flags -----------------------------------------------------
inline constexpr std::uint16_t MIM_OPEN = 0x3C1;
inline constexpr std::uint16_t MIM_CLOSE = 0x3C2;
inline constexpr std::uint16_t MIM_DATA = 0x3C3;
inline constexpr std::uint16_t MIM_LONGDATA = 0x3C4;
inline constexpr std::uint16_t MIM_ERROR = 0x3C5;
inline constexpr std::uint16_t MIM_LONGERROR = 0x3C6;
inline constexpr std::uint16_t MOM_OPEN = 0x3C7;
inline constexpr std::uint16_t MOM_CLOSE = 0x3C8;
inline constexpr std::uint16_t MOM_DONE = 0x3C9;

inline constexpr std::uint32_t CALLBACK_NULL = 0x00000;
inline constexpr std::uint32_t CALLBACK_FUNCTION = 0x30000;
inline constexpr std::uint32_t CALLBACK_TYPEMASK = 0x70000;

// handle, message, instance data, param1, param2.
using MidiCallback = void (*)(std::uint16_t handle, std::uint16_t message, std::uint32_t instance,
                              std::uint32_t param1, std::uint32_t param2);

// ---- MIDIHDR: 28 bytes in a global block ---------------------------------------------
//   off  width  field
//    0    32    lpData           far pointer to the buffer (offset word, segment word)
//    4    32    dwBufferLength   bytes in the buffer (at most 64 KiB)
//    8    32    dwBytesRecorded  input: bytes written by the device
//   12    32    dwUser           the application's own
//   16    32    dwFlags          MHDR_DONE | MHDR_PREPARED | MHDR_INQUEUE
//   20    32    lpNext           reserved
//   24    32    reserved
namespace midihdr {
inline constexpr std::uint32_t kData = 0;
inline constexpr std::uint32_t kBufferLength = 4;
inline constexpr std::uint32_t kBytesRecorded = 8;
inline constexpr std::uint32_t kUser = 12;
inline constexpr std::uint32_t kFlags = 16;
inline constexpr std::uint32_t kNext = 20;
inline constexpr std::uint32_t kReserved = 24;
inline constexpr std::uint16_t kSize = 28;
inline constexpr std::uint32_t kMaxBufferLength = 0x10000;
}  // namespace midihdr

inline constexpr std::uint32_t MHDR_DONE = 0x1;
inline constexpr std::uint32_t MHDR_PREPARED = 0x2;
inline constexpr std::uint32_t MHDR_INQUEUE = 0x4;

// ---- Functions -----------------------------------------------------------------------
// Device numbers count from 0 in the device table's order.
std::uint16_t midiOutGetNumDevs();
std::uint16_t midiInGetNumDevs();

// flags: CALLBACK_NULL (cb ignored) or CALLBACK_FUNCTION; anything else MMSYSERR_INVALFLAG.
// out/in null: MMSYSERR_INVALPARAM. Unknown device: MMSYSERR_BADDEVICEID. A device already
// open: MMSYSERR_ALLOCATED. A device that cannot be opened: the device's code
// (MMSYSERR_ERROR, MMSYSERR_NODRIVER, MMSYSERR_ALLOCATED). On failure *out is set to 0.
MMRESULT midiOutOpen(HMIDIOUT* out, std::uint16_t deviceId, MidiCallback cb,
                     std::uint32_t instance, std::uint32_t flags);
MMRESULT midiInOpen(HMIDIIN* in, std::uint16_t deviceId, MidiCallback cb, std::uint32_t instance,
                    std::uint32_t flags);
// MIDIERR_STILLPLAYING while a header is queued (reset first).
MMRESULT midiOutClose(HMIDIOUT out);
MMRESULT midiInClose(HMIDIIN in);

// size below 28 or a header/buffer not in a live block: MMSYSERR_INVALPARAM.
MMRESULT midiOutPrepareHeader(HMIDIOUT out, FarPtr hdr, std::uint16_t size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT out, FarPtr hdr, std::uint16_t size);
MMRESULT midiOutLongMsg(HMIDIOUT out, FarPtr hdr, std::uint16_t size);
MMRESULT midiOutReset(HMIDIOUT out);

MMRESULT midiInPrepareHeader(HMIDIIN in, FarPtr hdr, std::uint16_t size);
MMRESULT midiInUnprepareHeader(HMIDIIN in, FarPtr hdr, std::uint16_t size);
MMRESULT midiInAddBuffer(HMIDIIN in, FarPtr hdr, std::uint16_t size);
MMRESULT midiInStart(HMIDIIN in);  // starting a started device is no error
MMRESULT midiInStop(HMIDIIN in);
MMRESULT midiInReset(HMIDIIN in);

// The number of open MIDI handles (tests check that a transfer closes what it opened).
int OpenMidiHandles();

// ---- For the host program (not part of the multimedia system) ------------------------

// The traffic since the program started, for a host that shows how a transfer goes.
struct MidiTraffic {
  std::uint64_t longMessagesOut = 0;  // handed to an output device by midiOutLongMsg
  std::uint64_t sysexIn = 0;          // SysEx buffers that input filled (MIM_LONGDATA, MIM_LONGERROR)
  std::size_t buffersQueued = 0;      // input buffers queued now: a reply is awaited
  std::uint64_t bytesOut = 0;         // the bytes of those long messages
  std::uint64_t bytesIn = 0;          // bytes that reached an open input device from its wire
};
MidiTraffic GetMidiTraffic();

// Takes the devices away from whoever has them open, as when a cable is pulled: every
// message still being sent is cut off (MOM_DONE), every queued input buffer is handed back
// with the bytes it got (MIM_LONGDATA, as midiInReset does), so a wait for a reply ends
// now; then the handles are closed (MIM_CLOSE, MOM_CLOSE) and every later call on them
// answers MMSYSERR_INVALHANDLE. kNoMidiDevice (device_table.h) for a side to leave alone.
// Returns the number of handles closed.
int DisconnectMidiDevices(std::uint16_t inputDevice, std::uint16_t outputDevice);

}  // namespace platform
