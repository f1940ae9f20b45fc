// Instruments planned without files: the key layout around unity notes (midpoints, ties,
// one wave, any order), one key each from C2, notes in names; and a plan of waves in memory
// (as the window's slots give them), its key splits changed as a face would change them,
// built into a full dump read back by hand (tests/fz1_files_by_hand.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "jobs/instrument_build.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

// The fields of a key split that these tests compare, copied out so a whole layout can be written
// as one table row. The braces below rely on this member order: {0, 54, 1, 127, 48, 1} is keys 0
// to 54, velocities 1 to 127, root 48, voice 1.
struct Keys {
  int low, high, lowVelocity, highVelocity, root, voice;
};
std::vector<Keys> KeysOf(const std::vector<disk::KeySplit>& splits) {
  std::vector<Keys> keys;
  for (const disk::KeySplit& s : splits)
    keys.push_back({s.lowestKey, s.highestKey, s.lowestVelocity, s.highestVelocity, s.rootKey, s.voice});
  return keys;
}
// EXPECT_EQ on vectors of Keys needs this, and the operator<< below lets a failed comparison print
// readable splits.
bool operator==(const Keys& a, const Keys& b) {
  return a.low == b.low && a.high == b.high && a.lowVelocity == b.lowVelocity && a.highVelocity == b.highVelocity &&
         a.root == b.root && a.voice == b.voice;
}
std::ostream& operator<<(std::ostream& out, const Keys& k) {
  return out << k.low << "-" << k.high << " v" << k.lowVelocity << "-" << k.highVelocity << " root " << k.root << " voice "
             << k.voice;
}

TEST(KeyLayout, EachNotePlaysFromTheMidpointBelowToTheMidpointAboveAndTiesSplitTheVelocities) {
  // A split's voice is the index of its note in the list as given, while the splits come out
  // ordered by key: in {72, 48, 60} note 48 is voice 1 and comes first. Midpoints round down and
  // belong to the lower note, so 48 and 59 meet at 53.5 and the lower split ends at 53. Three
  // waves on one note share the key range and divide 127 velocities at 42 and 84.
  const struct {
    const char* what;
    std::vector<int> notes;
    std::vector<Keys> splits;
  } cases[] = {
      {"one wave plays every key", {57}, {{0, 127, 1, 127, 57, 0}}},
      {"in any order, split at the midpoints, a key halfway to the lower note",
       {72, 48, 60},
       {{0, 54, 1, 127, 48, 1}, {55, 66, 1, 127, 60, 2}, {67, 127, 1, 127, 72, 0}}},
      {"an odd gap", {48, 59}, {{0, 53, 1, 127, 48, 0}, {54, 127, 1, 127, 59, 1}}},
      {"neighbours", {60, 61}, {{0, 60, 1, 127, 60, 0}, {61, 127, 1, 127, 61, 1}}},
      {"three on one note and one above",
       {60, 60, 72, 60},
       {{0, 66, 1, 42, 60, 0}, {0, 66, 43, 84, 60, 1}, {0, 66, 85, 127, 60, 3}, {67, 127, 1, 127, 72, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(KeysOf(SplitsAroundNotes(c.notes)), c.splits) << c.what;
  EXPECT_EQ(KeysOf(ChromaticSplits(3)), (std::vector<Keys>{{36, 36, 1, 127, 36, 0}, {37, 37, 1, 127, 37, 1}, {38, 38, 1, 127, 38, 2}}));
  // Keys run from 36 to 127, which is 92, so the last 8 of the 100 voices get no split.
  EXPECT_EQ(ChromaticSplits(100).size(), 92u) << "up to G9";
}

TEST(KeyLayout, TheNoteOfANameIsItsLastWordThatIsANoteName) {
  // With C4 as 60, F#1 is 12 * (1 + 1) + 6 = 30. A letter without an octave, or a number alone, is
  // no note. In "Lead-C-1" the first hyphen parts words and the second is the octave's minus sign.
  const struct {
    const char* stem;
    std::optional<int> note;
  } names[] = {{"Piano C4", 60}, {"Bass_F#1", 30}, {"Str Bb2 soft", 46}, {"Kick 2", std::nullopt}, {"b", std::nullopt},
               {"Pad C4 1", 60}, {"Lead-C-1", 0}, {"E3 then A3", 57}, {"Bd1", std::nullopt}, {"take.A2", 45}};
  for (const auto& n : names) EXPECT_EQ(NoteInName(n.stem), n.note) << n.stem;
}

TEST(InstrumentOfWaves, WavesInMemoryWithSplitsChangedAsAFaceChangesThemBuildTheDumpOfThePlan) {
  tests::ScratchDirectory scratch{"fz1-plan"};
  std::vector<NamedWave> waves;
  for (int k = 0; k < 2; ++k) {
    hostapp::Wave w;
    w.samplesPerSec = 18000;
    w.name = k == 0 ? "LOW C3" : "HIGH C5";
    // Two bytes a frame: 600 frames of 16-bit mono.
    w.data.resize(2 * 600);
    for (std::size_t i = 0; i < w.data.size(); ++i) w.data[i] = static_cast<std::uint8_t>(i * (k + 3));
    waves.push_back({"slot " + std::to_string(k), w});
  }
  std::vector<std::string> told;
  const DiskLines lines = [&](const std::string& line, bool) { told.push_back(line); };
  InstrumentPlan plan = PlanWaves(waves, KeyLayout::kAroundNotes, "SLOTS", lines);
  ASSERT_EQ(plan.banks.size(), 1u);
  // The notes come from the waves' own names, C3 = 48 and C5 = 72, not from "slot 0" and "slot 1";
  // their midpoint is 60.
  EXPECT_EQ(KeysOf(plan.banks[0].splits), (std::vector<Keys>{{0, 60, 1, 127, 48, 0}, {61, 127, 1, 127, 72, 1}}));
  // Both sides of the boundary move together, 60/61 to 52/53, so that no key is left silent or
  // doubled.
  plan.banks[0].splits[0].highestKey = 52;  // dragged down
  plan.banks[0].splits[1].lowestKey = 53;
  plan.banks[0].splits[1].channel = 3;

  InstrumentChoices choices;
  choices.out = (scratch.path() / "slots.fzf").string();
  // The plan is moved into the build, so it must not be read after this call.
  const BuiltInstrument built = BuildInstrument(std::move(plan), choices, lines);
  EXPECT_EQ(built.voices, 2);
  EXPECT_EQ(built.written, std::vector<std::string>{choices.out});
  std::ifstream in(choices.out, std::ios::binary);
  const by_hand::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const by_hand::ReadDump d = by_hand::DumpOf(bytes);
  ASSERT_EQ(d.bankList.size(), 1u);
  EXPECT_EQ(d.bankList[0].name, "SLOTS       ");
  // Each by-hand split lists the high key before the low and the high velocity before the low,
  // unlike Keys; the sixth number is the channel, 3 for the second split as set above.
  EXPECT_EQ(d.bankList[0].splits,
            (std::vector<by_hand::Split>{{52, 0, 127, 1, 48, 0, 0xFF, 127, 0}, {127, 53, 127, 1, 72, 3, 0xFF, 127, 1}}));
  ASSERT_EQ(d.voiceList.size(), 2u);
  EXPECT_EQ(d.voiceList[1].name, "HIGH C5     ");
  EXPECT_EQ(d.voiceList[1].block[177], 1) << "18000 Hz";
  EXPECT_EQ(d.voiceList[1].samples.size(), 600u);
  // 53 is the changed lowest key, not the planned 61, so the voice's block is written from the
  // edited splits.
  EXPECT_EQ(d.voiceList[1].block[175], 53) << "its key range follows its split";
}

}  // namespace
}  // namespace jobs
