/*
 * Carries a wave's sustain and release marks, and the places of its loops, through one "fz1:" line
 * of a text comment. Writing produces the line only when there is something to say; reading parses
 * it back and collects problems as text instead of failing. The places read are then used to
 * spread the file's loops over the table again. Loop numbers count from 1 throughout, and a mark
 * of 0 names no loop.
 */
#include "wave/loop_marks.h"

#include <charconv>
#include <sstream>

#include "host/records.h"

namespace hostapp {

namespace {

constexpr std::string_view kLineStart = "fz1:";
constexpr std::uint16_t kMostLoops = host::loop::kEntries;

bool IsInUse(const Loop& l) { return l.type != host::loop::kTypeEmpty; }

// A whole number 0..kMostLoops, nothing else.
std::optional<std::uint16_t> LoopNumber(std::string_view text) {
  std::uint16_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops quietly at the first odd character, so "3x" is caught only by comparing the
  // end. "70000" overflows the type and is caught by ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n > kMostLoops) return std::nullopt;
  return n;
}

// The line of the comment that starts with "fz1:", without that start.
std::optional<std::string_view> MarksLine(std::string_view comment) {
  while (!comment.empty()) {
    const std::size_t eol = comment.find_first_of("\r\n");
    std::string_view line = comment.substr(0, eol);
    // For a blank line find_first_not_of gives npos, and the clamp turns that into removing the
    // whole line. A CR LF pair merely yields one empty line in between.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.substr(0, kLineStart.size()) == kLineStart) return line.substr(kLineStart.size());
    if (eol == std::string_view::npos) break;
    comment.remove_prefix(eol + 1);
  }
  return std::nullopt;
}

// The words are views into the given text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (true) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

void Add(std::string& problem, const std::string& text) {
  problem += (problem.empty() ? "" : "; ") + text;
}

// loops=P1,P2,...: as many places as the file has loops, increasing, each 1..8.
std::optional<std::vector<std::uint16_t>> Places(std::string_view list, std::size_t fileLoops, std::string& why) {
  std::vector<std::uint16_t> places;
  while (true) {
    const std::size_t comma = list.find(',');
    std::optional<std::uint16_t> p = LoopNumber(list.substr(0, comma));
    // 0 is a valid mark but not a place, so it is refused here. An empty item is refused as well,
    // which covers an empty list and a trailing comma.
    if (!p || *p == 0) {
      why = "\"" + std::string(list.substr(0, comma)) + "\" is no FZ-1 loop (1 to 8)";
      return std::nullopt;
    }
    if (!places.empty() && *p <= places.back()) {
      why = "the FZ-1 loops are not in increasing order";
      return std::nullopt;
    }
    places.push_back(*p);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // With two loops in the file "2,5" passes, while "2" or "2,5,6" ends here.
  if (places.size() != fileLoops) {
    why = "it places " + std::to_string(places.size()) + (places.size() == 1 ? " loop" : " loops") + ", the file has " +
          std::to_string(fileLoops);
    return std::nullopt;
  }
  return places;
}

}  // namespace

CommentMarks ReadMarksComment(std::string_view comment, std::size_t fileLoops) {
  CommentMarks read;
  std::optional<std::string_view> line = MarksLine(comment);
  if (!line) return read;
  LoopMarks marks;
  bool named = false, markFault = false;
  for (std::string_view word : Words(*line)) {
    const std::size_t eq = word.find('=');
    const std::string_view key = word.substr(0, eq);
    // A word without "=" is all key and has an empty value, so a bare "sustain" counts as a faulty
    // mark. Words with other keys are skipped.
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : word.substr(eq + 1);
    if (key == "sustain" || key == "release") {
      named = true;
      std::optional<std::uint16_t> n = LoopNumber(value);
      if (!n) {
        markFault = true;
        Add(read.problem, std::string(key) + "=" + std::string(value) + " is no FZ-1 loop (0 to 8)");
        continue;
      }
      (key == "sustain" ? marks.sustain : marks.release) = *n;
    } else if (key == "loops") {
      std::string why;
      if (std::optional<std::vector<std::uint16_t>> places = Places(value, fileLoops, why)) {
        read.places = std::move(*places);
      } else {
        Add(read.problem, "loops=" + std::string(value) + ": " + why + "; the loops are taken in their order");
      }
    }
  }
  // The marks are taken together or not at all: in "sustain=2 release=9" the 9 is out of range, so
  // the 2 is dropped too. A faulty loops= leaves the marks alone.
  if (named && !markFault) read.marks = marks;
  if (markFault) read.problem += "; the marks are ignored";
  return read;
}

std::string MarksWithoutLoop(const std::vector<Loop>& loops, const LoopMarks& marks) {
  std::size_t inUse = 0;
  for (const Loop& l : loops) inUse += IsInUse(l) ? 1 : 0;
  std::string problem;
  for (auto [name, k] : {std::pair{"sustain", marks.sustain}, std::pair{"release", marks.release}}) {
    // The size test must come before the lookup, as k may be larger than the table.
    if (k == 0 || (k <= loops.size() && IsInUse(loops[k - 1]))) continue;
    Add(problem, std::string(name) + "=" + std::to_string(k) + " names loop " + std::to_string(k) + ", which the file " +
                     (k <= loops.size() ? "holds in no use" : "does not have") + " (it has " + std::to_string(inUse) +
                     (inUse == 1 ? " loop)" : " loops)"));
  }
  return problem;
}

std::string MarksComment(const Wave& wave) {
  std::vector<std::uint16_t> places;
  bool inOrder = true;
  for (std::size_t i = 0; i < wave.loops.size(); ++i) {
    if (!IsInUse(wave.loops[i])) continue;
    places.push_back(static_cast<std::uint16_t>(i + 1));
    // True while the loops in use fill the table from its start without a gap. With loops 1 and 3
    // in use, the second place is 3 but the count is 2, so " loops=1,3" is written. Unused entries
    // at the end do not matter.
    inOrder = inOrder && places.back() == places.size();
  }
  if (!wave.marks && inOrder) return "";
  std::ostringstream line;
  line << kLineStart;
  if (wave.marks) line << " sustain=" << wave.marks->sustain << " release=" << wave.marks->release;
  if (!inOrder) {
    line << " loops=";
    for (std::size_t k = 0; k < places.size(); ++k) line << (k ? "," : "") << places[k];
  }
  return line.str();
}

std::vector<Loop> PlaceLoops(std::vector<Loop> fileLoops, const std::vector<std::uint16_t>& places) {
  if (places.empty() || places.size() != fileLoops.size()) return fileLoops;
  std::vector<Loop> table;
  for (std::size_t k = 0; k < fileLoops.size(); ++k) {
    // A place must lie beyond what is already filled, which rules out 0, repeats and decreasing
    // numbers. Places 2 and 5 give unused, first, unused, unused, second. On a bad place the
    // file's own order is returned; it is still intact because loops are copied into the table,
    // not moved.
    if (places[k] <= table.size() || places[k] > kMostLoops) return fileLoops;
    while (table.size() + 1 < places[k]) table.push_back(UnusedLoop(static_cast<std::uint32_t>(table.size())));
    table.push_back(fileLoops[k]);
  }
  return table;
}

std::vector<std::uint16_t> KeepLoopsWithinWave(Wave& wave) {
  const std::size_t frames = wave.Frames();
  std::vector<std::uint16_t> dropped;
  for (std::size_t i = 0; i < wave.loops.size(); ++i) {
    Loop& l = wave.loops[i];
    // A loop's end is its last frame, so in a wave of 100 frames an end of 99 stays and 100 is
    // dropped.
    if (!IsInUse(l) || (l.start < frames && l.end < frames)) continue;
    // Replaced rather than erased: removing the entry would renumber the later loops and make the
    // marks name the wrong ones.
    l = UnusedLoop(static_cast<std::uint32_t>(i));
    const auto fz1Loop = static_cast<std::uint16_t>(i + 1);
    dropped.push_back(fz1Loop);
    if (wave.marks && wave.marks->sustain == fz1Loop) wave.marks->sustain = 0;
    if (wave.marks && wave.marks->release == fz1Loop) wave.marks->release = 0;
  }
  return dropped;
}

}  // namespace hostapp
