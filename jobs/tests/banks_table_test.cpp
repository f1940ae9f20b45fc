// A folder's banks.tsv as people may find it: read into the banks it says, and every line
// that breaks it refused with the line and what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jobs/bank_table.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

constexpr const char* kHead = "bank\tname\tkeys\tvelocities\troot\tchannel\toutputs\tlevel\tvoice\n";

TEST(BanksTable, ItsLinesAreTheBanksAndSplitsTheySay) {
  tests::ScratchDirectory dir("fz1-banks-table");
  // A folder without the file gives an empty optional and no throw; a JobError is kept for a table
  // that is there and breaks the rules.
  EXPECT_FALSE(ReadBanksTable(dir.path())) << "no banks.tsv: none";
  // The file holds the characters \x21, which the reader turns into "!", so the first two rows
  // name bank 1 alike although they spell it differently. The temporary stream closes at the end
  // of the statement, which puts the rows on disk before they are read.
  std::ofstream(dir.path() / "banks.tsv") << kHead << "1\tLOW\\x21\t0-59\t1-127\t48\t1\t255\t127\t2\n"
                                           << "1\tLOW!\t60-127\t1-127\t72\t3\t8\t90\t1\n"
                                           << "2\tHIGH\t36-96\t64-127\t60\t16\t0\t0\t0\n";
  const std::optional<std::vector<FolderBank>> banks = ReadBanksTable(dir.path());
  ASSERT_TRUE(banks);
  ASSERT_EQ(banks->size(), 2u);
  EXPECT_EQ((*banks)[0].name, "LOW!") << "a name is unescaped";
  ASSERT_EQ((*banks)[0].splits.size(), 2u);
  // The table counts channels from 1 and KeySplit from 0: channel 3 is read as 2 here, and 16 as
  // 15 in the next bank. The other numbers, the voice among them, are taken as written.
  EXPECT_EQ((*banks)[0].splits[1], (disk::KeySplit{60, 127, 1, 127, 72, 2, 8, 90, 1}));
  EXPECT_EQ((*banks)[1].splits[0], (disk::KeySplit{36, 96, 64, 127, 60, 15, 0, 0, 0}));

  // Written and read again, the same banks.
  tests::ScratchDirectory again("fz1-banks-table");
  WriteBanksTable(again.path(), *banks);
  // Compares whole optionals, so a missing table fails as well as a changed split; the writer has
  // to add back the 1 that the reader takes off a channel.
  EXPECT_EQ(ReadBanksTable(again.path()), banks);
}

// Each row breaks one rule and is the table's only row, so a first row of bank 2 is already
// refused: banks start at 1.
TEST(BanksTable, ALineThatBreaksItIsRefusedWithWhatIsWrong) {
  const struct {
    const char* line;
    const char* said;
  } cases[] = {
      {"2\tA\t0-127\t1-127\t60\t1\t255\t127\t1", "line 2: bank \"2\" is not the bank of the line before or the next"},
      {"9\tA\t0-127\t1-127\t60\t1\t255\t127\t1", "line 2: bank \"9\""},
      {"1\tA\t60-40\t1-127\t60\t1\t255\t127\t1", "keys \"60-40\" is not one range LOW-HIGH of 0 to 127"},
      {"1\tA\t0-127\t1-128\t60\t1\t255\t127\t1", "velocities \"1-128\" is not one range LOW-HIGH of 0 to 127"},
      {"1\tA\t0-127\t1-127\t60\t17\t255\t127\t1", "channel \"17\" is not a whole number from 1 to 16"},
      {"1\tA\t0-127\t1-127\t60\t1\t256\t127\t1", "outputs \"256\""},
      {"1\tA\t0-127\t1-127\t60\t1\t255\t127\t65", "voice \"65\" is not a whole number from 0 to 64"},
      {"1\tA\\q\t0-127\t1-127\t60\t1\t255\t127\t1", "has a broken \\ escape"},
      {"1\tA\t0-127", "line 2: 3 columns, not 9"},
  };
  for (const auto& c : cases) {
    tests::ScratchDirectory dir("fz1-banks-table");
    std::ofstream(dir.path() / "banks.tsv") << kHead << c.line << "\n";
    try {
      ReadBanksTable(dir.path());
      // Reached only when nothing was thrown, so a bad row that is accepted fails the test instead
      // of passing silently.
      ADD_FAILURE() << c.line << ": read";
    } catch (const JobError& e) {
      EXPECT_EQ(e.kind(), JobError::Kind::kUnusable);
      // The text is looked for anywhere in the message, so a case may give just the part that
      // matters to it.
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << c.line << ": " << e.what();
    }
  }
  // Another table's head, and 65 splits in a bank.
  tests::ScratchDirectory dir("fz1-banks-table");
  std::ofstream(dir.path() / "banks.tsv") << "voice\tfile\n";
  EXPECT_THROW(ReadBanksTable(dir.path()), JobError);
  // Opening the same path again truncates it, so the table with the wrong head is gone before the
  // rows are written.
  std::ofstream many(dir.path() / "banks.tsv");
  many << kHead;
  for (int k = 0; k < 65; ++k) many << "1\tA\t" << k << "-" << k << "\t1-127\t60\t1\t255\t127\t1\n";
  // A named stream stays open until the test ends, so without this close the last rows could still
  // be in its buffer when the table is read.
  many.close();
  try {
    ReadBanksTable(dir.path());
    ADD_FAILURE() << "65 splits read";
  } catch (const JobError& e) {
    EXPECT_NE(std::string(e.what()).find("line 66: more than 64 key splits in bank 1"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace jobs
