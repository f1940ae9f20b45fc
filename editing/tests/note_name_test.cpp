// Note names both ways, in the numbering where MIDI note 60 is C4.
#include "editing/note_name.h"

#include <gtest/gtest.h>

namespace editing {
namespace {

TEST(NoteName, EachNoteHasItsNameAndTheNameGivesItBack) {
  EXPECT_EQ(NoteName(60), "C4");
  EXPECT_EQ(NoteName(58), "A#3");
  EXPECT_EQ(NoteName(0), "C-1");
  EXPECT_EQ(NoteName(127), "G9");
  EXPECT_EQ(NoteName(128), "");
  EXPECT_EQ(NoteName(-1), "");
  for (int note = 0; note <= 127; ++note) EXPECT_EQ(ParseNote(NoteName(note)), note) << NoteName(note);
}

TEST(NoteName, ANoteFieldTakesNamesFlatsAndNumbers) {
  struct Case {
    const char* typed;
    std::optional<int> note;
  };
  const Case cases[] = {
      {"C4", 60},  {"c4", 60},  {" C4 ", 60}, {"A#3", 58}, {"Bb2", 46}, {"bb2", 46}, {"B#3", 60},
      {"Cb4", 59}, {"E#4", 65}, {"C-1", 0},   {"G9", 127}, {"60", 60},  {"0", 0},    {"127", 127},
      // "C4" is never note 4, and what is no note is refused.
      {"4", 4},    {"128", std::nullopt}, {"G#9", std::nullopt}, {"Cb-1", std::nullopt},
      {"H4", std::nullopt}, {"C", std::nullopt}, {"C10", std::nullopt}, {"C4x", std::nullopt},
      {"", std::nullopt}, {"-5", std::nullopt}, {"6O", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNote(c.typed), c.note) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace editing
