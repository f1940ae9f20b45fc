/*
 * Edits a wave's loop table, its marks and, for a crossfade, its samples, all in place. Loop
 * numbers go through LoopOf and frames through CheckFrame, and the first write comes after the
 * last check, so a refusal leaves the wave untouched. A loop's number is its place in the table
 * plus one, which is why deleting a loop in the middle leaves an unused entry instead of closing
 * the gap. The marks hold the same numbers, with 0 for no loop.
 */
#include "editing/loop_edits.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "editing/samples.h"

namespace editing {

namespace {

using hostapp::LoopMarks;
using hostapp::Wave;

bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

const hostapp::Loop& LoopOf(const Wave& w, std::uint16_t fz1Loop) {
  // Number 0 has to be caught before the table is read, as its index would fall before the first
  // entry. An entry in no use counts as no loop.
  if (fz1Loop < 1 || fz1Loop > w.loops.size() || !InUse(w.loops[fz1Loop - 1]))
    throw std::invalid_argument("the wave has no loop " + std::to_string(fz1Loop));
  return w.loops[fz1Loop - 1];
}
hostapp::Loop& LoopOf(Wave& w, std::uint16_t fz1Loop) {
  // The cast takes off only the const added on this line; the wave came in writable, so its loop
  // may be written.
  return const_cast<hostapp::Loop&>(LoopOf(static_cast<const Wave&>(w), fz1Loop));
}

void CheckFrame(const Wave& w, std::size_t frame) {
  if (frame >= w.Frames())
    throw std::invalid_argument("frame " + std::to_string(frame) + " is past the wave's end (" +
                                std::to_string(w.Frames()) + " frames)");
}

LoopMarks& MarksOf(Wave& w) {
  if (!w.marks) w.marks = hostapp::LoopMarks{};
  return *w.marks;
}

}  // namespace

std::uint16_t MakeLoop(Wave& w, FrameRange range) {
  if (range.Empty()) throw std::invalid_argument("no frames are selected");
  CheckFrame(w, range.end - 1);
  std::size_t entry = 0;
  while (entry < w.loops.size() && InUse(w.loops[entry])) ++entry;
  // The limit is tested on the entry found, not on the table's size, so a table of 8 entries with
  // one in no use still takes a loop.
  if (entry >= kMaxLoops) throw std::invalid_argument("the FZ-1 holds at most 8 loops a voice");
  hostapp::Loop loop{host::loop::kFirstIdentifier + static_cast<std::uint32_t>(entry), host::loop::kTypeForward,
                     static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.end - 1), 0, 0};
  if (entry == w.loops.size()) {
    w.loops.push_back(loop);
  } else {
    w.loops[entry] = loop;
  }
  return static_cast<std::uint16_t>(entry + 1);
}

void MoveLoopStart(Wave& w, std::uint16_t fz1Loop, std::size_t frame) {
  hostapp::Loop& l = LoopOf(w, fz1Loop);
  CheckFrame(w, frame);
  if (frame > l.end) throw std::invalid_argument("a loop's start cannot pass its end");
  l.start = static_cast<std::uint32_t>(frame);
}

void MoveLoopEnd(Wave& w, std::uint16_t fz1Loop, std::size_t frame) {
  hostapp::Loop& l = LoopOf(w, fz1Loop);
  CheckFrame(w, frame);
  if (frame < l.start) throw std::invalid_argument("a loop's end cannot come before its start");
  l.end = static_cast<std::uint32_t>(frame);
}

void SetLoopFrames(Wave& w, std::uint16_t fz1Loop, std::size_t start, std::size_t end) {
  hostapp::Loop& l = LoopOf(w, fz1Loop);
  CheckFrame(w, start);
  CheckFrame(w, end);
  if (start > end) throw std::invalid_argument("a loop's start cannot come after its end");
  l.start = static_cast<std::uint32_t>(start);
  l.end = static_cast<std::uint32_t>(end);
}

std::size_t CrossfadeRoom(const Wave& w, std::uint16_t fz1Loop) {
  const hostapp::Loop& l = LoopOf(w, fz1Loop);
  // A loop over 4 to 8 is 5 frames long but has 4 before it, so its room is 4; a loop starting at
  // frame 0 has none.
  return std::min<std::size_t>(l.end - l.start + std::size_t{1}, l.start);
}

void CrossfadeLoop(Wave& w, std::uint16_t fz1Loop, std::size_t length) {
  const hostapp::Loop l = LoopOf(w, fz1Loop);
  CheckFrame(w, l.end);
  const std::size_t room = CrossfadeRoom(w, fz1Loop);
  if (room == 0)
    throw std::invalid_argument("loop " + std::to_string(fz1Loop) + " starts at frame 0: no frames before it to fade into");
  if (length == 0 || length > room)
    throw std::invalid_argument("a crossfade of loop " + std::to_string(fz1Loop) + " is 1 to " + std::to_string(room) +
                                " frames long (the loop's length, or the frames before its start)");
  const std::size_t first = l.end + 1 - length;  // the first frame faded
  // The frames faded in from, before the start, never reach those faded (the length is at
  // most the loop's), so each is read as it was.
  const std::size_t from = l.start - length;
  for (std::size_t i = 0; i < length; ++i) {
    // Counting from i + 1 makes the last frame a full copy. For a loop over 4 to 8 and a length of
    // 3, frames 6, 7 and 8 take 1/3, 2/3 and all of frames 1, 2 and 3.
    const double t = static_cast<double>(i + 1) / static_cast<double>(length);
    for (int c = 0; c < w.channels; ++c) {
      const double mixed = SampleAt(w, first + i, c) * (1 - t) + SampleAt(w, from + i, c) * t;
      SetSampleAt(w, first + i, c, std::lround(mixed));
    }
  }
}

void DeleteLoop(Wave& w, std::uint16_t fz1Loop) {
  LoopOf(w, fz1Loop) = hostapp::UnusedLoop(fz1Loop - 1u);
  while (!w.loops.empty() && !InUse(w.loops.back())) w.loops.pop_back();
  if (w.marks && w.marks->sustain == fz1Loop) w.marks->sustain = 0;
  if (w.marks && w.marks->release == fz1Loop) w.marks->release = 0;
}

void SetSustainLoop(Wave& w, std::uint16_t fz1Loop) {
  // Looked up only for its throw, which must come before MarksOf can add a marks record to a wave
  // without one.
  if (fz1Loop != 0) LoopOf(w, fz1Loop);
  MarksOf(w).sustain = fz1Loop;
}

void SetReleaseLoop(Wave& w, std::uint16_t fz1Loop) {
  if (fz1Loop != 0) LoopOf(w, fz1Loop);
  MarksOf(w).release = fz1Loop;
}

}  // namespace editing
