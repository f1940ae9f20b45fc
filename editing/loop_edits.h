// The loops of a slot's wave as an editor changes them: made from a selection, their ends
// moved, deleted, and the FZ-1's sustain and release marks set on them. Loops are named by
// their FZ-1 loop number (1..8: entry k - 1 of the wave's loop table), as the send dialog's
// loop boxes and the marks name them. Each throws std::invalid_argument, leaving the wave as
// it was, for a loop number that names no loop or frames past the wave's end.
#pragma once

#include <cstdint>

#include "editing/frame_range.h"
#include "wave/wave.h"

namespace editing {

// The most loops the FZ-1 holds for a voice.
inline constexpr std::uint16_t kMaxLoops = 8;

// A forward loop over the frames of `range` (its end the range's last frame) in the first
// entry in no use, else a new entry; returns its FZ-1 loop number. Refused when the wave
// already has 8 loops.
std::uint16_t MakeLoop(hostapp::Wave& wave, FrameRange range);

// Moves the start or the end of loop `fz1Loop` to `frame`; the start stays at or before
// the end.
void MoveLoopStart(hostapp::Wave& wave, std::uint16_t fz1Loop, std::size_t frame);
void MoveLoopEnd(hostapp::Wave& wave, std::uint16_t fz1Loop, std::size_t frame);

// Puts loop `fz1Loop` over the frames `start` to `end` (its last frame), as typed.
void SetLoopFrames(hostapp::Wave& wave, std::uint16_t fz1Loop, std::size_t start, std::size_t end);

// A crossfade loop: the last `length` frames of loop `fz1Loop` fade from themselves into the
// `length` frames before the loop's start, a straight line from 1/length of the way to all
// of it, so that the loop's last frame is the frame before its start and the jump from the
// end back to the start is as smooth as the wave there. Frames outside those are left as
// they are. The most it takes is CrossfadeRoom; refused for a longer length or none.
void CrossfadeLoop(hostapp::Wave& wave, std::uint16_t fz1Loop, std::size_t length);
// The longest crossfade loop `fz1Loop` can take: its length, or the frames before its start
// when fewer.
std::size_t CrossfadeRoom(const hostapp::Wave& wave, std::uint16_t fz1Loop);

// Deletes loop `fz1Loop`: its entry is no longer in use (the others keep their numbers),
// entries in no use at the table's end go, and a mark on it becomes 0.
void DeleteLoop(hostapp::Wave& wave, std::uint16_t fz1Loop);

// Puts the sustain or the release mark on loop `fz1Loop`, or clears it with 0.
void SetSustainLoop(hostapp::Wave& wave, std::uint16_t fz1Loop);
void SetReleaseLoop(hostapp::Wave& wave, std::uint16_t fz1Loop);

}  // namespace editing
