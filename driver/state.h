// The driver's module-level state: one set per loaded library, one transfer at a time.
//
// The driver's data segment holds its static data (DriverInfo, the version text, the
// scratch text buffer) at fixed offsets and a local heap above them, from which the two
// error text buffers come. Every value here is made at library start-up (startup.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/real48.h"

namespace driver {

using platform::FarPtr;

inline constexpr int kSlots = 4;
inline constexpr int kTextSize = 80;  // the summary, detail and scratch texts

// Offsets in the driver's data segment.
namespace ds {
inline constexpr std::uint16_t kSize = 0x4000;
inline constexpr std::uint16_t kDriverInfo = 0x0010;   // 32 bytes
inline constexpr std::uint16_t kVersionText = 0x0030;  // 128 bytes, length-prefixed
inline constexpr std::uint16_t kScratchText = 0x00B0;  // 80 bytes
inline constexpr std::uint16_t kHeapStart = 0x0100;
}  // namespace ds

// DriverInfo: the 32-byte capability block, filled at load and handed out by 0x82.
//   0 versionText (offset word, segment word)  4 u8 8     5 u16 2    7 u16 0
//   9 u32 0     13 u16 0     15 u16 16     17 u32 44100     21 u8 2     22 u16 1
//  24 u16 1     26 u8 2      27 u8 0       28..31 u8 1 each
namespace driver_info {
inline constexpr std::uint32_t kSize = 32;
inline constexpr std::uint32_t kVersionText = 0;
}  // namespace driver_info

struct SlotState {
  std::uint16_t lastReceiveVoice = 0;
  std::uint16_t lastSendVoice = 0;
  std::uint16_t sustainLoopChoice = 0;
  std::uint16_t releaseLoopChoice = 0;
};

struct DriverState {
  platform::HINSTANCE module = 0;
  std::unique_ptr<platform::DataSegment> dataSegment;

  // Set by Open, cleared by Close; a transfer is refused while it is false. The texts do
  // not depend on it.
  bool open = false;
  std::uint16_t hostWindow = 0;
  // The two error texts, in the local heap; made once and kept while the library is
  // loaded, so a host that still holds their addresses after Close reads valid memory.
  FarPtr summaryText;
  FarPtr detailText;

  std::uint16_t midiOutDevice = 0;
  std::uint16_t midiInDevice = 0;
  std::uint8_t midiOutChannel = 0;  // 0..15

  std::array<SlotState, kSlots> slots{};
  std::uint8_t currentSlot = 0;

  std::uint16_t statusMessage = 0;  // "Halvern Status Message"
  platform::Real48 dialogFactorX;
  platform::Real48 dialogFactorY;

  FarPtr DriverInfo() const { return dataSegment->At(ds::kDriverInfo); }
  FarPtr VersionText() const { return dataSegment->At(ds::kVersionText); }
  FarPtr ScratchText() const { return dataSegment->At(ds::kScratchText); }
  SlotState& CurrentSlot() { return slots[currentSlot]; }
  // Puts what a transfer changes here back as it is when the library has just been loaded:
  // closed, no host window, MIDI device 0 and channel 1, every slot's choices blank, both
  // texts empty.
  void ForgetTransfers();
};

// The one instance, made by LibraryStartup before the first call.
DriverState& State();

// Runs the library start-up once (idempotent): the loader calls it through the shared
// object's constructor; a static test program calls it itself.
void LibraryStartup();

// The summary and the detail text, loaded from the string table with a buffer size of
// 80 bytes, or set to a text of the driver's own.
void SetSummaryText(std::uint16_t stringId);
void SetDetailText(std::uint16_t stringId);
void SetDetailText(std::string_view text);
// Appends string `stringId` to the detail text, within its 80 bytes.
void AppendDetailText(std::uint16_t stringId);

// Ends a command: writes `result` into the request and, for a failure (0xFF), the address
// of the summary text into pointerB and of the detail text into pointerA.
void ReturnResult(FarPtr request, std::uint16_t result);

}  // namespace driver
