// The comment line that keeps the FZ-1's marks and the places of the loops: what is read
// from the comments people and programs leave, and the line a wave gives.
#include "wave/loop_marks.h"

#include <gtest/gtest.h>

#include "host/records.h"

namespace hostapp {
namespace {

// The end is the last frame of the loop, not one past it, so a loop over the whole of 100 frames
// is InUse(0, 99).
Loop InUse(std::uint32_t start, std::uint32_t end) { return {0, host::loop::kTypeForward, start, end, 0, 0}; }
// `i` is the entry's own index in the table, counted from 0; the comment line counts loops from 1,
// so entry 1 is written as 2.
Loop NotInUse(std::uint32_t i) { return UnusedLoop(i); }

TEST(MarksComment, WhatALineSaysAndWhatIsIgnored) {
  struct Case {
    const char* comment;
    std::size_t fileLoops;
    std::optional<LoopMarks> marks;
    std::vector<std::uint16_t> places;
    const char* problem;  // words of the problem; "" none
  };
  // Marks and places stand or fall apart: a bad mark drops both marks, a bad `loops=` list leaves
  // the marks and empties the places. An unnamed mark reads as 0, and {0, 0} is not the same as no
  // marks at all. 0 may be a mark but never a place, and the list must name as many places as the
  // file has loops.
  const std::vector<Case> cases = {
      {"", 2, {}, {}, ""},
      {"recorded in the garage", 2, {}, {}, ""},
      {"fz1: sustain=3 release=5", 5, LoopMarks{3, 5}, {}, ""},
      {"fz1: release=2", 2, LoopMarks{0, 2}, {}, ""},
      {"fz1: sustain=0 release=0", 0, LoopMarks{0, 0}, {}, ""},
      {"fz1: sustain=8 release=7 loops=1,3", 2, LoopMarks{8, 7}, {1, 3}, ""},
      {"fz1: loops=2,4,8", 3, {}, {2, 4, 8}, ""},
      {"a take from Tuesday\r\n  fz1: sustain=1 release=0 tempo=90\nmore words", 1, LoopMarks{1, 0}, {}, ""},
      {"fz1: sustain=9 release=1", 1, {}, {}, "sustain=9 is no FZ-1 loop"},
      {"fz1: sustain=-1", 1, {}, {}, "sustain=-1"},
      {"fz1: sustain=x release=1", 1, {}, {}, "the marks are ignored"},
      {"fz1: sustain=1 release=0 loops=1,3", 3, LoopMarks{1, 0}, {}, "places 2 loops, the file has 3"},
      {"fz1: sustain=1 release=0 loops=3,1", 2, LoopMarks{1, 0}, {}, "increasing"},
      {"fz1: sustain=1 release=0 loops=0,1", 2, LoopMarks{1, 0}, {}, "\"0\" is no FZ-1 loop"},
      {"fz1: sustain=1 release=0 loops=1,9", 2, LoopMarks{1, 0}, {}, "\"9\""},
      {"fz1: loops=1,,2", 2, {}, {}, "\"\" is no FZ-1 loop"},
  };
  for (const Case& c : cases) {
    const CommentMarks read = ReadMarksComment(c.comment, c.fileLoops);
    EXPECT_EQ(read.marks, c.marks) << c.comment;
    EXPECT_EQ(read.places, c.places) << c.comment;
    // An empty string is found in any text, so the search below would let an unexpected problem
    // pass; hence the exact comparison.
    if (*c.problem == '\0') {
      EXPECT_EQ(read.problem, "") << c.comment;
    } else {
      EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.comment << " -> " << read.problem;
    }
  }
}

TEST(MarksComment, TheLineOfAWaveAndTheLoopsPutBackInTheirPlaces) {
  Wave plain;
  plain.loops = {InUse(10, 20), InUse(30, 40)};
  EXPECT_EQ(MarksComment(plain), "") << "nothing to keep: no marks, the loops in their places";
  plain.loops.push_back(NotInUse(2));
  EXPECT_EQ(MarksComment(plain), "") << "an entry in no use at the end moves nothing";

  Wave received;
  // Entries 1 and 3 are in use, which gives loops=2,4. The marks name places in this table, so
  // sustain=4 is good although the file will hold only two loops.
  received.loops = {NotInUse(0), InUse(10, 20), NotInUse(2), InUse(30, 40), NotInUse(4)};
  received.marks = LoopMarks{4, 3};
  const std::string line = MarksComment(received);
  EXPECT_EQ(line, "fz1: sustain=4 release=3 loops=2,4");

  // What a file with that comment and its two loops gives back: the same table.
  const CommentMarks read = ReadMarksComment(line, 2);
  EXPECT_EQ(read.marks, received.marks);
  std::vector<Loop> table = PlaceLoops({InUse(10, 20), InUse(30, 40)}, read.places);
  // The table ends at the last place named, 4, so the unused fifth entry does not come back.
  // Stopping here on a wrong size keeps the indexing below within the table.
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], NotInUse(0));
  EXPECT_EQ(table[1], InUse(10, 20));
  EXPECT_EQ(table[2], NotInUse(2));
  EXPECT_EQ(table[3], InUse(30, 40));

  // Places that do not fit the loops change nothing.
  EXPECT_EQ(PlaceLoops({InUse(1, 2)}, {3, 4}), std::vector<Loop>{InUse(1, 2)});
}

TEST(MarksComment, APartOfAVoiceKeepsTheLoopsThatLieInIt) {
  // 100 frames of a voice whose loop table reaches past them.
  Wave part;
  part.bitsPerSample = 16;
  part.data.resize(100 * 2);
  part.loops = {InUse(10, 20), NotInUse(1), InUse(50, 100), InUse(120, 150), InUse(0, 99)};
  part.marks = LoopMarks{3, 4};
  // The result numbers from 1 the loops this call left out: ends 100 and 150 lie past the last
  // frame, 99. Entry 1 was unused already and is not reported.
  EXPECT_EQ(KeepLoopsWithinWave(part), (std::vector<std::uint16_t>{3, 4}));
  EXPECT_EQ(part.loops, (std::vector<Loop>{InUse(10, 20), NotInUse(1), NotInUse(2), NotInUse(3), InUse(0, 99)}));
  EXPECT_EQ(part.marks, (LoopMarks{0, 0})) << "a mark on a loop left out marks none";
  EXPECT_EQ(MarksComment(part), "fz1: sustain=0 release=0 loops=1,5") << "the loops kept stay in their places";

  part.marks = LoopMarks{5, 1};
  EXPECT_EQ(KeepLoopsWithinWave(part), std::vector<std::uint16_t>{}) << "nothing more to leave out";
  EXPECT_EQ(part.marks, (LoopMarks{5, 1}));
}

}  // namespace
}  // namespace hostapp
