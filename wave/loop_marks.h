// How a WAV or AIFF file keeps the FZ-1's sustain and release marks and the places of its
// loops: one line of the file's comment (a WAV's LIST INFO ICMT, an AIFF's comment), which
// libsndfile reads and writes and other editors carry along as they do any comment:
//
//   fz1: sustain=S release=R loops=P1,P2,...
//
//   sustain=S, release=R  the FZ-1 loop that carries the mark, 1..8; 0 none
//   loops=P1,P2,...       the FZ-1 loop of the file's loop k is Pk (increasing, 1..8); the
//                         FZ-1 loops between them are not in use. Left out when the file's
//                         loops are the FZ-1's loops 1, 2, ... in order.
//
// The file's loops themselves stay in its 'smpl' chunk (an AIFF's instrument chunk and
// markers), as every editor reads them; the line only adds what such files cannot say. Other
// lines of a comment are left alone, and unknown words on the line are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wave/wave.h"

namespace hostapp {

// What a comment says, for a file with `fileLoops` loops.
struct CommentMarks {
  std::optional<LoopMarks> marks;      // absent: the comment names no mark
  std::vector<std::uint16_t> places;   // the FZ-1 loop of each file loop; empty: 1, 2, ...
  // What was wrong with the line, for a warning ("" when nothing was); the part at fault
  // is ignored, the rest is used.
  std::string problem;
};
CommentMarks ReadMarksComment(std::string_view comment, std::size_t fileLoops);

// What is wrong with marks on a loop table: a mark on a loop that the table does not have or
// holds in no use ("sustain=5 names loop 5, which the file does not have (it has 1 loop)");
// empty when each mark is 0 or on a loop in use.
std::string MarksWithoutLoop(const std::vector<Loop>& loops, const LoopMarks& marks);

// The line that keeps the wave's marks and the places of its loops (entries in no use left
// out); empty when there is nothing to keep: no marks known and no loop out of its place.
std::string MarksComment(const Wave& wave);

// The loop table of a file's loops (in file order) at their places: entries in no use in
// between. Places that do not fit the loops leave them as they are.
std::vector<Loop> PlaceLoops(std::vector<Loop> fileLoops, const std::vector<std::uint16_t>& places);

// A part of a voice (a receive cancelled or stopped) keeps the loop table of the whole
// voice. The loops that do not lie wholly in the wave's frames become entries in no use,
// keeping the places of the others, and a mark on one of them becomes 0, so the part is a
// wave that a send takes. Returns the FZ-1 loop numbers taken out.
std::vector<std::uint16_t> KeepLoopsWithinWave(Wave& wave);

}  // namespace hostapp
