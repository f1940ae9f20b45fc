// The window's table of commands against the editor's keys: a shortcut a menu shows is the
// key that does it, every action of the editor is in the menus, and the labels say what a
// command acts on.
#include "desktop/commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "editing/tests/wave_fixture.h"

namespace desktop {
namespace {

using A = EditorAction;

TEST(Commands, EachShortcutShownIsTheKeyThatDoesIt) {
  int checked = 0;
  for (const Command& c : Commands()) {
    if (c.action == A::kNone || *c.accelerator == '\0') continue;
    const std::optional<KeyPress> key = KeyOfAccelerator(c.accelerator);
    ASSERT_TRUE(key) << c.label << ": " << c.accelerator;
    EXPECT_EQ(ActionOf(*key), c.action) << c.label << ": " << c.accelerator;
    ++checked;
  }
  EXPECT_GT(checked, 30);
  EXPECT_EQ(KeyOfAccelerator("<Control><Shift>z")->shift, true);
  EXPECT_FALSE(KeyOfAccelerator("<Control>question")) << "not an editor key";
}

TEST(Commands, EveryActionOfTheEditorIsListedOnce) {
  std::set<A> listed;
  for (const Command& c : Commands()) {
    if (c.action == A::kNone) continue;
    EXPECT_TRUE(listed.insert(c.action).second) << c.label << " is listed twice";
  }
  for (int a = static_cast<int>(A::kUndo); a <= static_cast<int>(A::kResampleTo9000); ++a)
    EXPECT_TRUE(listed.count(static_cast<A>(a))) << "action " << a << " has no command";
  // And every key of the editor's table does one of them.
  for (const std::string_view name : {"space", "plus", "equal", "minus", "0", "Left", "Delete", "bracketleft", "a", "b",
                                      "c", "d", "e", "f", "i", "k", "l", "m", "n", "o", "r", "s", "t", "v", "x", "y", "z"}) {
    for (const bool ctrl : {false, true}) {
      for (const bool shift : {false, true}) {
        const A a = ActionOf(KeyPress{EditorKeyNamed(name), ctrl, shift, false});
        if (a != A::kNone) {
          EXPECT_TRUE(listed.count(a)) << name;
        }
      }
    }
  }
}

TEST(Commands, LabelsSayWhatTheCommandTakesAndUndoSaysWhatItUndoes) {
  hostapp::Wave w = editing_test::WaveOf(std::vector<int>(100, 5));
  w.loops = {editing_test::LoopAt(0, 10, 19), editing_test::LoopAt(1, 40, 49)};
  EditorState s;
  s.Show(std::make_shared<const hostapp::Wave>(w), {2, 0});
  EXPECT_EQ(LabelFor(*CommandOf(A::kFadeIn), s), "Fade in (the whole wave)");
  EXPECT_EQ(LabelFor(*CommandOf(A::kSustainMark), s), "Sustain mark on loop 2");
  EXPECT_EQ(LabelFor(*CommandOf(A::kCrossfadeLoop), s), "Crossfade loop 2…");
  s.Apply(A::kSelectAll, false, 100);
  EXPECT_EQ(LabelFor(*CommandOf(A::kReverse), s), "Reverse (the selection)");
  EXPECT_EQ(LabelFor(*CommandOf(A::kTrim), s), "Trim to the selection");
  EXPECT_EQ(HistoryLabel(true, "Trim: loop 1 and its sustain mark removed"), "Undo Trim: loop 1 and its sustain mark removed");
  EXPECT_EQ(HistoryLabel(false, ""), "Nothing to redo");
}

}  // namespace
}  // namespace desktop
