/*
 * Changes a wave's loop table and marks in place, making each check before the first write so that
 * a refused call alters nothing. LoopOf turns a loop number into its entry for moving, deleting
 * and marking alike, so these reach only loops in use. A loop's end is its last frame, whereas a
 * FrameRange's end is one past it.
 */
#include "editing/loop_edits.h"

#include <stdexcept>
#include <string>

namespace editing {

namespace {

using hostapp::LoopMarks;
using hostapp::Wave;

bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

hostapp::Loop& LoopOf(Wave& w, std::uint16_t fz1Loop) {
  // The test for 0 comes first, as it keeps fz1Loop - 1 from indexing before the table.
  if (fz1Loop < 1 || fz1Loop > w.loops.size() || !InUse(w.loops[fz1Loop - 1]))
    throw std::invalid_argument("the wave has no loop " + std::to_string(fz1Loop));
  return w.loops[fz1Loop - 1];
}

void CheckFrame(const Wave& w, std::size_t frame) {
  if (frame >= w.Frames())
    throw std::invalid_argument("frame " + std::to_string(frame) + " is past the wave's end (" +
                                std::to_string(w.Frames()) + " frames)");
}

// Creates the marks on first use, so even clearing a mark with 0 gives the wave a marks record.
LoopMarks& MarksOf(Wave& w) {
  if (!w.marks) w.marks = hostapp::LoopMarks{};
  return *w.marks;
}

}  // namespace

std::uint16_t MakeLoop(Wave& w, FrameRange range) {
  if (range.Empty()) throw std::invalid_argument("no frames are selected");
  // Checking the last frame is enough, as first lies below it; the empty test above also keeps end
  // - 1 from wrapping at 0.
  CheckFrame(w, range.end - 1);
  // Finds the first gap: with loops 1 and 3 in use, entry stops at 1 and the new loop becomes
  // number 2.
  std::size_t entry = 0;
  while (entry < w.loops.size() && InUse(w.loops[entry])) ++entry;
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
  // Start and end may be equal, which makes a loop of one frame.
  if (frame > l.end) throw std::invalid_argument("a loop's start cannot pass its end");
  l.start = static_cast<std::uint32_t>(frame);
}

void MoveLoopEnd(Wave& w, std::uint16_t fz1Loop, std::size_t frame) {
  hostapp::Loop& l = LoopOf(w, fz1Loop);
  CheckFrame(w, frame);
  if (frame < l.start) throw std::invalid_argument("a loop's end cannot come before its start");
  l.end = static_cast<std::uint32_t>(frame);
}

// Blanks the entry instead of erasing it, so later loops keep their numbers. Of three loops,
// deleting 2 leaves a gap; deleting 3 after that removes both entries.
void DeleteLoop(Wave& w, std::uint16_t fz1Loop) {
  LoopOf(w, fz1Loop) = hostapp::UnusedLoop(fz1Loop - 1u);
  while (!w.loops.empty() && !InUse(w.loops.back())) w.loops.pop_back();
  if (w.marks && w.marks->sustain == fz1Loop) w.marks->sustain = 0;
  if (w.marks && w.marks->release == fz1Loop) w.marks->release = 0;
}

void SetSustainLoop(Wave& w, std::uint16_t fz1Loop) {
  // Called for its check alone: it throws before MarksOf can create a record.
  if (fz1Loop != 0) LoopOf(w, fz1Loop);
  MarksOf(w).sustain = fz1Loop;
}

void SetReleaseLoop(Wave& w, std::uint16_t fz1Loop) {
  // The two marks are independent, so both may name the same loop.
  if (fz1Loop != 0) LoopOf(w, fz1Loop);
  MarksOf(w).release = fz1Loop;
}

}  // namespace editing
