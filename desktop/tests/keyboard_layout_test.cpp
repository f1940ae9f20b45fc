// The bank panel's keyboard with no display: the 88 keys across the width, the zones of a
// bank's splits in their lanes, what lies under a point, and a zone's edge dragged.
#include "desktop/keyboard_layout.h"

#include <gtest/gtest.h>

#include <set>

namespace desktop {
namespace {

constexpr double kWidth = 1040;  // 20 pixels a white key
constexpr double kHeight = 140;
// The 88 keys hold 52 white ones, which share the width equally; black keys take none of it.
// Expected positions below are counted in this unit.
constexpr double kWhite = kWidth / 52;

// Velocities default to the full range, so a split made without them meets its neighbours at every
// velocity. Fields not set here keep KeySplit's own defaults, and the texts expected of SplitText
// depend on those.
disk::KeySplit Split(int lowest, int highest, int voice, int lowVelocity = 1, int highVelocity = 127) {
  disk::KeySplit s;
  s.lowestKey = static_cast<std::uint8_t>(lowest);
  s.highestKey = static_cast<std::uint8_t>(highest);
  s.voice = static_cast<std::uint16_t>(voice);
  s.lowestVelocity = static_cast<std::uint8_t>(lowVelocity);
  s.highestVelocity = static_cast<std::uint8_t>(highVelocity);
  return s;
}

// The splits a folder of seven piano notes gives: the lowest down to C-1, the highest up to G9.
const std::vector<disk::KeySplit> kPiano{Split(0, 39, 0),  Split(40, 45, 5),  Split(46, 51, 1), Split(52, 57, 6),
                                         Split(58, 62, 2), Split(63, 68, 4),  Split(69, 127, 3)};

// A key has two extents: its box, as drawn, where a black key lies over white ones, and its slot,
// a strip of the width that overlaps no other. Zones and KeyAtX go by slots, so slots must meet
// without gaps.
TEST(KeyboardLayout, TheEightyEightKeysShareTheWidthAndEveryXIsOneKeys) {
  const KeyboardLayout k(kWidth, kHeight, {});
  EXPECT_EQ(k.KeyBox(21).x, 0);                       // A0, the first white key
  EXPECT_DOUBLE_EQ(k.KeyBox(60).x, 23 * kWhite);      // C4: A0, B0 and three octaves before it
  EXPECT_DOUBLE_EQ(k.KeyBox(108).x + k.KeyBox(108).width, kWidth);  // C8 ends the keyboard
  int white = 0;
  for (int key = kFirstPianoKey; key <= kLastPianoKey; ++key) {
    white += IsBlackKey(key) ? 0 : 1;
    EXPECT_LT(k.SlotLeft(key), k.SlotRight(key)) << key;
    // The last key has no right-hand neighbour to meet; its slot's end is checked against the
    // width after the loop.
    if (key < kLastPianoKey) {
      EXPECT_DOUBLE_EQ(k.SlotRight(key), k.SlotLeft(key + 1)) << key;
    }
    const Box b = k.KeyBox(key);
    if (IsBlackKey(key)) {
      EXPECT_LT(b.width, kWhite) << key;
      EXPECT_LT(b.height, k.LabelsTop() - k.KeysTop()) << key;
      // Over the meeting of the white keys on each side.
      EXPECT_DOUBLE_EQ(b.x + b.width / 2, k.KeyBox(key + 1).x) << key;
    }
  }
  EXPECT_EQ(white, kPianoWhiteKeys);
  EXPECT_EQ(k.SlotLeft(21), 0);
  EXPECT_EQ(k.SlotRight(108), kWidth);
  // Splits may use keys 0 to 127 but only 21 to 108 are drawn. Keys outside are held to the nearer
  // end, so a zone never leaves the panel.
  EXPECT_EQ(k.SlotLeft(5), 0) << "keys below A0 at the keyboard's start";
  EXPECT_EQ(k.SlotLeft(120), kWidth);
  EXPECT_GE(k.LabelsTop() - k.KeysTop(), 40) << "keys tall enough to see";
}

// KeyAt needs the height as well as the x, since the same x can be a black key high up and a white
// key lower down. KeyAtX has no height to go by.
TEST(KeyboardLayout, APointNamesTheKeyDrawnThere) {
  const KeyboardLayout k(kWidth, kHeight, {});
  const double low = k.LabelsTop() - 4;   // below the black keys
  const double high = k.KeysTop() + 4;    // where the black keys are
  struct Case {
    double x, y;
    std::optional<int> key;
  };
  // C4 is the 24th white key, from 23 to 24 widths. One pixel left of its right edge is C4 low
  // down but C#4, key 61, where the black keys are.
  const std::vector<Case> cases{
      {1, low, 21},                           // A0
      {23 * kWhite + 1, low, 60},             // C4's left edge
      {24 * kWhite - 1, low, 60},             // its right edge, below C#4
      {24 * kWhite - 1, high, 61},            // C#4 over it
      {24 * kWhite + 1, high, 61},
      {26 * kWhite - 1, high, 64},            // E4: no black key between E and F
      {kWidth - 1, low, 108},                 // C8
      {kWidth + 1, low, std::nullopt},
      {100, k.KeysTop() - 1, std::nullopt},   // above the keys
      {100, k.LabelsTop() + 1, std::nullopt}, // on the labels
  };
  for (const Case& c : cases) EXPECT_EQ(k.KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
  // KeyAtX always gives a key: an x off either side is held to the first or last one, where KeyAt
  // gives none. A drag can then leave the panel and still have a key.
  EXPECT_EQ(k.KeyAtX(-5), 21);
  // Goes by slots, so a place near the meeting of C4 and D4 is C#4 whatever the height.
  EXPECT_EQ(k.KeyAtX(24 * kWhite + 1), 61);
  EXPECT_EQ(k.KeyAtX(kWidth + 5), 108);
}

TEST(KeyboardLayout, SplitsOfTheirOwnKeysShareALaneEdgeToEdge) {
  const KeyboardLayout k(kWidth, kHeight, kPiano);
  // No two of these splits have a key in common, so one lane holds them all.
  ASSERT_EQ(k.Lanes(), 1);
  ASSERT_EQ(k.Zones().size(), kPiano.size());
  // Zones come in the order of the splits, so neighbours in the list are neighbours on the keys.
  // The bound s + 1 < size keeps the pair inside the list.
  for (std::size_t s = 0; s + 1 < kPiano.size(); ++s) {
    const Box a = k.Zones()[s].box, b = k.Zones()[s + 1].box;
    EXPECT_DOUBLE_EQ(a.x + a.width, b.x) << s;
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_DOUBLE_EQ(a.y + a.height, k.KeysTop()) << "the lane sits on the keys";
  }
  EXPECT_EQ(k.Zones().front().box.x, 0);
  // The first split begins at key 0, below the first drawn key 21, and the last ends at 127, above
  // 108. The flags report the part that cannot be drawn; the edge between two zones is no such
  // part.
  EXPECT_TRUE(k.Zones().front().goesOnBelow);
  EXPECT_FALSE(k.Zones().front().goesOnAbove);
  EXPECT_DOUBLE_EQ(k.Zones().back().box.x + k.Zones().back().box.width, kWidth);
  EXPECT_TRUE(k.Zones().back().goesOnAbove);
  // E2-A2 (40-45) starts at E2's slot.
  EXPECT_DOUBLE_EQ(k.Zones()[1].box.x, k.SlotLeft(40));
}

TEST(KeyboardLayout, SplitsOverTheSameKeysStandInLanesOfTheirOwn) {
  // Two velocity layers over C3-B3, a split over C4 alone, and one wholly beyond the 88.
  const std::vector<disk::KeySplit> splits{Split(48, 59, 0, 1, 63), Split(48, 59, 1, 64, 127), Split(55, 60, 2),
                                           Split(0, 10, 3)};
  const KeyboardLayout k(kWidth, kHeight, splits);
  // Splits 0 and 1 cover the same keys and split 2 shares 55 to 59 with both, so three lanes are
  // needed. Keys 0 to 10 meet none of them, so split 3 adds no lane.
  EXPECT_EQ(k.Lanes(), 3);
  std::set<int> lanes;
  for (int s : {0, 1, 2}) lanes.insert(k.Zones()[static_cast<std::size_t>(s)].lane);
  EXPECT_EQ(lanes.size(), 3u) << "each of the three shares keys with the others";
  // Lanes are numbered from the top down: the smaller number is the higher lane.
  EXPECT_LT(k.Zones()[1].lane, k.Zones()[0].lane) << "the loud layer above the soft";
  const Zone& stub = k.Zones()[3];
  // Keys 0 to 10 all fall on the left end of the keyboard, where their slots leave no width. The
  // fixed stub keeps such a split visible and possible to click.
  EXPECT_EQ(stub.box.x, 0);
  EXPECT_EQ(stub.box.width, KeyboardLayout::kStubWidth);
  EXPECT_TRUE(stub.goesOnBelow);
  // Few lanes do not stretch to fill the space, and three still fit: a top below 0 would be drawn
  // outside the panel.
  EXPECT_LE(k.LaneHeight(), KeyboardLayout::kMostLaneHeight);
  EXPECT_GE(k.Zones()[0].box.y, 0);

  // Under the point: a zone's split; on a key, the split of the top lane that plays it.
  const Zone& layer = k.Zones()[1];
  EXPECT_EQ(k.SplitAt(layer.box.x + 2, layer.box.y + 2), 1);
  const double onKey = k.LabelsTop() - 4;
  std::optional<int> top;
  for (const Zone& z : k.Zones())
    if (z.split != 3 && (!top || z.lane < k.Zones()[static_cast<std::size_t>(*top)].lane)) top = z.split;
  EXPECT_EQ(k.SplitAt(k.KeyBox(52).x + 2, onKey), top) << "E3 is played by the three";
  // Key 72 lies above every split here, the highest of which ends at 60.
  EXPECT_EQ(k.SplitAt(k.KeyBox(72).x + 2, onKey), std::nullopt) << "C5 by none";
}

TEST(KeyboardLayout, TheEdgeNearThePointIsTheZoneItIsIn) {
  const KeyboardLayout k(kWidth, kHeight, kPiano);
  const Box first = k.Zones()[0].box;  // C-1-D#2, then E2-A2
  // One x is both the end of zone 0 and the start of zone 1, so distance cannot choose between
  // them. The side the point is on does: 2 pixels left takes split 0's highest key, 2 pixels right
  // split 1's lowest.
  const double edge = first.x + first.width, y = first.y + 3;
  EXPECT_EQ(k.EdgeAt(edge - 2, y)->split, 0);
  EXPECT_TRUE(k.EdgeAt(edge - 2, y)->high);
  EXPECT_EQ(k.EdgeAt(edge + 2, y)->split, 1);
  EXPECT_FALSE(k.EdgeAt(edge + 2, y)->high);
  EXPECT_FALSE(k.EdgeAt(edge + 20, y)) << "far from any edge";
  EXPECT_FALSE(k.EdgeAt(edge, k.KeysTop() + 5)) << "on the keys, no zone's";
}

TEST(KeyboardLayout, AnEdgeDraggedMovesTheNeighbourItMeets) {
  struct Case {
    const char* what;
    int index;
    bool high;
    int key;
    std::vector<std::pair<int, int>> keys;  // each split's lowest and highest after
  };
  const std::vector<disk::KeySplit> three{Split(36, 47, 0), Split(48, 59, 1), Split(60, 71, 2)};
  // The moved edge pushes its neighbour but never empties it. Asked for 70, split 0 stops at 58,
  // because split 1 ends at 59 and must keep that key. A lowest key asked to go to 65 stops at its
  // own split's highest key, 59, and key 200 is held to 127.
  const std::vector<Case> cases{
      {"the highest key up: the next split starts after it", 0, true, 50, {{36, 50}, {51, 59}, {60, 71}}},
      {"the lowest key down: the split before ends before it", 2, false, 55, {{36, 47}, {48, 54}, {55, 71}}},
      {"the neighbour keeps one key", 0, true, 70, {{36, 58}, {59, 59}, {60, 71}}},
      {"an edge stays on its side of the other", 1, false, 65, {{36, 58}, {59, 59}, {60, 71}}},
      {"to the FZ-1's last key", 2, true, 200, {{36, 47}, {48, 59}, {60, 127}}},
  };
  for (const Case& c : cases) {
    std::vector<disk::KeySplit> start = three;
    // This case starts from the result of the one before it, where split 1 is down to key 59
    // alone. It is picked out by its text, so the two strings must be changed together.
    if (std::string(c.what) == "an edge stays on its side of the other") start = MoveSplitEdge(three, 0, true, 70);
    const std::vector<disk::KeySplit> after = MoveSplitEdge(start, c.index, c.high, c.key);
    for (std::size_t s = 0; s < after.size(); ++s) {
      EXPECT_EQ(after[s].lowestKey, c.keys[s].first) << c.what << ", split " << s;
      EXPECT_EQ(after[s].highestKey, c.keys[s].second) << c.what << ", split " << s;
    }
  }
  // A neighbour of other velocities stays where it was.
  const std::vector<disk::KeySplit> layered{Split(36, 47, 0, 1, 63), Split(48, 59, 1, 64, 127)};
  // The two splits answer to different velocities, so they may overlap: split 0 now reaches 50
  // while split 1 still starts at 48.
  const std::vector<disk::KeySplit> moved = MoveSplitEdge(layered, 0, true, 50);
  EXPECT_EQ(moved[0].highestKey, 50);
  EXPECT_EQ(moved[1].lowestKey, 48);
}

TEST(KeyboardLayout, ASplitIsCutInTwoAtAKeyAndARemovedOnesKeysGoToItsNeighbour) {
  using Keys = std::vector<std::pair<int, int>>;
  // Reduces splits to their key ranges so that a whole bank can be compared at once; voices are
  // checked separately below.
  const auto keysOf = [](const std::vector<disk::KeySplit>& splits) {
    Keys keys;
    for (const disk::KeySplit& s : splits) keys.push_back({s.lowestKey, s.highestKey});
    return keys;
  };
  const std::vector<disk::KeySplit> three{Split(36, 47, 0), Split(48, 59, 1), Split(60, 71, 2)};
  struct Case {
    const char* what;
    std::vector<disk::KeySplit> after;
    Keys keys;
  };
  // The key given becomes the first key of the upper part: 52 cuts 48-59 into 48-51 and 52-59.
  // Cutting at 48 would leave the lower part without a key, so nothing happens. A removed split's
  // range goes to the one below it, or to the one above if it was the lowest.
  const std::vector<Case> cases{
      {"cut at a key within: the copy after it", SplitAtKey(three, 1, 52), {{36, 47}, {48, 51}, {52, 59}, {60, 71}}},
      {"cut at its lowest key: nothing to cut", SplitAtKey(three, 1, 48), keysOf(three)},
      {"cut at a key of another split", SplitAtKey(three, 1, 60), keysOf(three)},
      {"removed: the split below takes its keys", RemoveSplit(three, 1), {{36, 59}, {60, 71}}},
      {"the lowest removed: the one above takes them", RemoveSplit(three, 0), {{36, 59}, {60, 71}}},
      {"the only split stays", RemoveSplit({Split(0, 127, 0)}, 0), {{0, 127}}},
      {"a velocity layer's keys go to none of the other layer",
       RemoveSplit({Split(36, 59, 0, 1, 63), Split(36, 59, 1, 64, 127)}, 1), {{36, 59}}},
  };
  for (const Case& c : cases) EXPECT_EQ(keysOf(c.after), c.keys) << c.what;
  const std::vector<disk::KeySplit> cut = SplitAtKey(three, 1, 52);
  EXPECT_EQ(cut[2].voice, 1) << "the copy plays the split's voice";
  // The neighbour takes over the keys only; the splits that remain keep their own voices.
  EXPECT_EQ(RemoveSplit(three, 1)[1].voice, 2);
  // A full bank comes back as it was, although 60 lies within the split and could otherwise be
  // cut.
  EXPECT_EQ(SplitAtKey(std::vector<disk::KeySplit>(64, Split(0, 127, 0)), 0, 60).size(), 64u) << "a bank holds 64";
}

TEST(KeyboardLayout, KeysChooseASplitAndInADraftMoveItsEdges) {
  const std::vector<disk::KeySplit> three{Split(36, 47, 0), Split(48, 59, 1), Split(60, 71, 2)};
  using Keys = std::vector<std::pair<int, int>>;
  const Keys asTheyWere{{36, 47}, {48, 59}, {60, 71}};
  struct Case {
    const char* what;
    int focused;
    KeyboardKey key;
    bool shift, control, editable;
    int after;
    Keys keys;
  };
  // Plain arrows, Home and End only move the focus and work outside a draft too. Shift moves the
  // focused split's highest key and Ctrl its lowest, one key a press, and the neighbour follows:
  // 47 to 48 pushes the next start from 48 to 49.
  const std::vector<Case> cases{
      {"Right: the next split", 0, KeyboardKey::kRight, false, false, false, 1, asTheyWere},
      {"Right on the last stays", 2, KeyboardKey::kRight, false, false, true, 2, asTheyWere},
      {"Left on the first stays", 0, KeyboardKey::kLeft, false, false, true, 0, asTheyWere},
      {"End: the last", 0, KeyboardKey::kEnd, false, false, false, 2, asTheyWere},
      {"Home: the first", 2, KeyboardKey::kHome, false, false, false, 0, asTheyWere},
      {"Shift+Right: its highest key up, the next split's lowest with it", 0, KeyboardKey::kRight, true, false, true, 0,
       {{36, 48}, {49, 59}, {60, 71}}},
      {"Ctrl+Left: its lowest key down, the split before ends before it", 1, KeyboardKey::kLeft, false, true, true, 1,
       {{36, 46}, {47, 59}, {60, 71}}},
      {"Shift+Right outside a draft moves nothing", 0, KeyboardKey::kRight, true, false, false, 0, asTheyWere},
  };
  for (const Case& c : cases) {
    // The splits come back in the step and the list passed in is left alone, so every case starts
    // from the same three.
    const KeyboardStep step = StepOnKeyboard(three, c.focused, c.key, c.shift, c.control, c.editable);
    EXPECT_EQ(step.focused, c.after) << c.what;
    Keys keys;
    for (const disk::KeySplit& s : step.splits) keys.push_back({s.lowestKey, s.highestKey});
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  // With no splits, focus 0 points at nothing, so the step must not look it up.
  EXPECT_TRUE(StepOnKeyboard({}, 0, KeyboardKey::kRight, false, false, true).splits.empty());
}

TEST(KeyboardLayout, ASplitIsSaidWithItsKeysAndVelocities) {
  // Voices are stored from 0 and said from 1: voice 5 in the split is "voice 6" in the text. Root,
  // channel, outputs and level were not set by Split() and are KeySplit's defaults.
  EXPECT_EQ(SplitText(Split(40, 45, 5, 64, 127), 2, 7, 6, "PNO G2"),
            "Split 2 of 7: keys E2-A2 (40-45), velocities 64-127, root C4, channel 1, outputs all, level 127 · voice 6 "
            "\"PNO G2\"");
  // A single key is still written as a range in numbers, and full velocities are spelled out. A
  // voice that cannot be read keeps its number, so the split can still be traced to it.
  EXPECT_EQ(SplitText(Split(60, 60, 3), 1, 1, 0, ""),
            "Split 1 of 1: keys C4 (60-60), velocities 1-127, root C4, channel 1, outputs all, level 127 · voice 4 of the "
            "dump, which cannot be read");
}

TEST(KeyboardLayout, NeighbouringVoicesHaveColoursApart) {
  // The bound stops at 62 so that v + 1 ends at 63, the last of 64 voices.
  for (int v = 0; v < 63; ++v) {
    const Colour a = VoiceColour(v), b = VoiceColour(v + 1);
    // The distance is the sum of the differences in the three channels. Each channel lies within 0
    // to 1, so the sum could reach 3 at most.
    const double apart = std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
    EXPECT_GT(apart, 0.15) << v;
    for (double c : {a.red, a.green, a.blue}) EXPECT_TRUE(c >= 0 && c <= 1) << v;
  }
}

}  // namespace
}  // namespace desktop
