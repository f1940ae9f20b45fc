/*
 * Checks the folder a file chooser starts in and the folder and name a save proposes. The first
 * test leads one state file through successive ChooserPlaces objects, so its steps depend on their
 * order; the second runs a table of ProposeSave inputs that share nothing.
 */
#include "desktop/chooser_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_directory.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

TEST(ChooserPlaces, EachKindStartsWhereItsLastChoiceLayAndIsKeptBetweenRuns) {
  tests::ScratchDirectory scratch("fz1-places");
  const fs::path music = scratch.path() / "music", banks = scratch.path() / "banks" / "mine";
  fs::create_directories(music);
  fs::create_directories(banks);
  // Nothing here creates the "state" folder, so keeping the first choice has to create it.
  const fs::path file = scratch.path() / "state" / "chooser-places";
  {
    ChooserPlaces places(file);
    EXPECT_EQ(places.StartFolder(ChooserPlaces::kWaves), fs::current_path().string()) << "before any: the working folder";
    places.Chosen(ChooserPlaces::kWaves, (music / "a.wav").string());
    places.Chosen(ChooserPlaces::kBanks, banks.string());
    EXPECT_EQ(places.StartFolder(ChooserPlaces::kWaves), music.string());
    // A bank is itself a folder: choosing banks/mine starts the next chooser in banks, with mine
    // there to pick.
    EXPECT_EQ(places.StartFolder(ChooserPlaces::kBanks), banks.parent_path().string()) << "the folder holding it";
  }
  // The next run starts there too.
  ChooserPlaces again(file);
  EXPECT_EQ(again.StartFolder(ChooserPlaces::kWaves), music.string());
  EXPECT_EQ(again.LastChosen(ChooserPlaces::kBanks), banks.string());
  // A folder that has gone: the nearest one above it that is there.
  again.Chosen(ChooserPlaces::kWaves, (music / "gone" / "deeper" / "b.wav").string());
  EXPECT_EQ(again.StartFolder(ChooserPlaces::kWaves), music.string());
  // A file that is no such file keeps nothing from it.
  std::ofstream(file) << "waves=relative/path\nbanks\n";
  // The temporary stream has closed by now, so a new object reads the whole text: a relative path
  // counts as no choice.
  EXPECT_EQ(ChooserPlaces(file).LastChosen(ChooserPlaces::kWaves), "");
}

TEST(ProposeSave, TheSlotsOwnFileInItsOwnFolder) {
  // A relative file resolves against the working folder: sub/../b.aiff gives this folder and
  // b.aiff.
  const fs::path here = fs::current_path();
  struct Case {
    std::string file, name;
    int slot;
    std::string folder, proposed;
  } cases[] = {
      {"/music/loops/a.wav", "A", 0, "/music/loops", "a.wav"},
      {"sub/../b.aiff", "", 1, here.string(), "b.aiff"},
      {"", "SINE 440", 2, "/last", "SINE 440.wav"},
      {"", "", 3, "/last", "slot4.wav"},
      {"", "PAD 1/2", 0, "/last", "PAD 1_2.wav"},
  };
  // Slots count from 0 here, so slot 3 without file or name proposes slot4.wav.
  for (const Case& c : cases) {
    const SaveProposal p = ProposeSave(c.file, c.name, c.slot, "/last");
    EXPECT_EQ(p.folder, c.folder) << c.file << c.name;
    EXPECT_EQ(p.name, c.proposed) << c.file << c.name;
  }
}

}  // namespace
}  // namespace desktop
