// Cursors: resource cursors registered per module by name, the system arrow, and the cursor
// being shown. There is no pointer on a terminal, so "shown" is recorded: the history of the
// cursors set lets tests and frontends see that the wait cursor was up during a long wait.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace platform {

using HCURSOR = std::uint16_t;

// A 32 x 32 monochrome cursor: two planes of 32 rows of 4 bytes, leftmost pixel in the top
// bit. A pixel shows   AND 1, XOR 0: screen   AND 0, XOR 0: black
//                      AND 1, XOR 1: inverted AND 0, XOR 1: white
struct CursorImage {
  static constexpr int kSize = 32;
  static constexpr int kBytesPerRow = kSize / 8;
  std::array<std::uint8_t, kSize * kBytesPerRow> andMask{};
  std::array<std::uint8_t, kSize * kBytesPerRow> xorMask{};
  int hotSpotX = 0;
  int hotSpotY = 0;
};

// The system arrow: an integer resource id in the pointer, as the 16-bit system wrote it.
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t{32512});
// The fixed handle that LoadCursor(0, IDC_ARROW) returns.
inline constexpr HCURSOR kArrowCursor = 0x7F00;

// Registers a module's cursor resource under `name` (matched without regard to case, as
// resource names are). Registering a name again replaces the image, keeping the handle.
void RegisterCursor(HINSTANCE module, std::string name, CursorImage image);

// A module's cursor by name (or integer id in the pointer), or the system cursor for module
// 0; returns 0 when there is none. The same cursor gives the same handle every time.
HCURSOR LoadCursor(HINSTANCE module, const char* name);

// Shows `cursor` (0 hides it) and returns the cursor shown before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The image of a cursor handle, or null for 0 and unknown handles.
const CursorImage* CursorImageOf(HCURSOR cursor);
// The resource name of a cursor handle ("TIMECURS", "IDC_ARROW"), empty for unknown ones.
std::string CursorName(HCURSOR cursor);

// Tells a host each time a cursor is set, so that it can show what the pointer would: a
// desktop host sets its window's pointer, a terminal says that the driver waits while the
// wait cursor is up. Called on the thread that called SetCursor, after the change, with the
// cursor now shown (also when it is the one shown before); no lock of this module is held,
// but the observer must not call SetCursor itself. One observer at a time; an empty one
// removes it. Returns the observer it replaces.
using CursorObserver = std::function<void(HCURSOR shown)>;
CursorObserver SetCursorObserver(CursorObserver observer);
// Whether the cursor is the system arrow or none, as opposed to a module's own (the wait
// cursor TIMECURS of the driver).
bool IsArrowOrNone(HCURSOR cursor);

// The cursors set with SetCursor since the last clear, in order (repeats included): the last
// 256 of them.
std::vector<HCURSOR> CursorHistory();
void ClearCursorHistory();

}  // namespace platform
