/*
 * Puts into words what an edit did to a wave's loops and marks, for instance to follow the edit's
 * name in the undo history. LoopChanges compares the two waves loop by loop at the same list
 * position, sorts the loops into removed and moved, and then builds phrases joined by semicolons.
 * It returns an empty text when no loop was removed or moved and no mark was cleared; loops and
 * marks that were added are not mentioned.
 */
#include "editing/loop_changes.h"

#include <cstdint>
#include <vector>

namespace editing {

namespace {

// A position past the end of the list counts as unused, so the two waves may have lists of
// different lengths.
bool InUse(const hostapp::Wave& w, std::size_t i) {
  return i < w.loops.size() && w.loops[i].type != host::loop::kTypeEmpty;
}

hostapp::LoopMarks MarksOf(const hostapp::Wave& w) { return w.marks.value_or(hostapp::LoopMarks{}); }

// "sustain mark", "sustain and release marks", "" for neither.
std::string Marks(bool sustain, bool release) {
  if (sustain && release) return "sustain and release marks";
  if (sustain) return "sustain mark";
  if (release) return "release mark";
  return {};
}

std::string Loops(const std::vector<std::uint16_t>& loops) {
  return (loops.size() == 1 ? "loop " : "loops ") + NumberList(loops);
}

}  // namespace

// Gives "3", "1 and 3" or "1, 2 and 4", and an empty text for no numbers.
std::string NumberList(const std::vector<std::uint16_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += i + 1 == numbers.size() ? " and " : ", ";
    out += std::to_string(numbers[i]);
  }
  return out;
}

std::string LoopChanges(const hostapp::Wave& before, const hostapp::Wave& after) {
  std::vector<std::uint16_t> removed, moved;
  long long shift = 0;
  bool oneShift = true;
  for (std::size_t i = 0; i < before.loops.size(); ++i) {
    if (!InUse(before, i)) continue;
    const auto k = static_cast<std::uint16_t>(i + 1);
    if (!InUse(after, i)) {
      removed.push_back(k);
      continue;
    }
    const hostapp::Loop& a = before.loops[i];
    const hostapp::Loop& b = after.loops[i];
    if (a.start == b.start && a.end == b.end) continue;
    // Widened to signed before subtracting: a loop moved from 300 to 250 must give -50, not a
    // wrapped unsigned number.
    const long long by = static_cast<long long>(b.start) - a.start;
    const bool same = by == static_cast<long long>(b.end) - a.end;
    if (moved.empty()) shift = by;
    // Stays true only while each moved loop has kept its length and gone the same distance as the
    // first one.
    oneShift = oneShift && same && by == shift;
    moved.push_back(k);
  }
  const hostapp::LoopMarks was = MarksOf(before), is = MarksOf(after);
  // A mark holds a loop number, and 0 means that it is not set.
  const bool sustainGone = was.sustain != 0 && is.sustain == 0;
  const bool releaseGone = was.release != 0 && is.release == 0;

  std::vector<std::string> parts;
  if (!removed.empty()) {
    auto removedOne = [&](std::uint16_t k) {
      for (std::uint16_t r : removed)
        if (r == k) return true;
      return false;
    };
    // The marks that went with the loops removed, and those that went alone.
    const bool sustainWith = sustainGone && removedOne(was.sustain);
    // A mark counts as gone with a loop only if it pointed at a removed one. If loop 2 goes with
    // its sustain mark while the release mark on loop 3 is cleared, the text is "loop 2 and its
    // sustain mark removed; the release mark removed".
    const bool releaseWith = releaseGone && removedOne(was.release);
    const std::string marks = Marks(sustainWith, releaseWith);
    std::string with;
    if (!marks.empty()) with = (removed.size() == 1 ? " and its " : " and the ") + marks;
    parts.push_back(Loops(removed) + with + " removed");
    const std::string alone = Marks(sustainGone && !sustainWith, releaseGone && !releaseWith);
    if (!alone.empty()) parts.push_back("the " + alone + " removed");
  } else if (const std::string alone = Marks(sustainGone, releaseGone); !alone.empty()) {
    parts.push_back("the " + alone + " removed");
  }
  // A common distance is stated once for two or more loops. Without one, three or more share a
  // general phrase to keep the text short, and one or two are described singly.
  if (moved.size() > 1 && oneShift) {
    parts.push_back(Loops(moved) + " moved " + std::to_string(shift < 0 ? -shift : shift) +
                    (shift < 0 ? " frames earlier" : " frames later"));
  } else if (moved.size() > 2) {
    parts.push_back(Loops(moved) + " moved with the frames");
  } else {
    // Each: moved whole, or grown or shrunk by frames put in or taken out within it.
    for (const std::uint16_t k : moved) {
      const hostapp::Loop& a = before.loops[k - 1u];
      const hostapp::Loop& b = after.loops[k - 1u];
      // Equal lengths mean that the loop only moved. From 10 to 20 it may become "moved to frames
      // 15 to 25", or, when it grew, "now over frames 10 to 25".
      const bool whole = b.end - b.start == a.end - a.start;
      parts.push_back("loop " + std::to_string(k) + (whole ? " moved to frames " : " now over frames ") +
                      std::to_string(b.start) + " to " + std::to_string(b.end));
    }
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace editing
