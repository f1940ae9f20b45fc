// The files fz1 gui is given, each where a double-click expects it: by its head, else by its
// name; the slots filled in order from the free ones, the bank panel given one source, and
// what is not opened named once with why.
#include "jobs/given_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostapp/host.h"
#include "jobs/tests/recording_face.h"
#include "jobs/tests/wav_bytes.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

namespace fs = std::filesystem;

using jobs_test::RecordingFace;

class GivenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { hostapp::TheHost().Reset(); }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  std::string Wav(const std::string& name) {
    jobs_test::WavContents contents;
    contents.samples.assign(200, 1000);
    jobs_test::WriteWav(Path(name), contents);
    return Path(name);
  }
  // A file of `size` bytes whose first sector carries the 16-byte head of `type` at byte 1000
  // (laid out by hand: mark 0x1C679068, version 1, the type, no bank, no voice), or no head at all.
  std::string Fz1File(const std::string& name, std::optional<std::uint8_t> type, std::size_t size = 2048) {
    std::vector<char> bytes(size, 0);
    if (type) {
      const unsigned char head[] = {0x68, 0x90, 0x67, 0x1C, 1, 0, *type, 0, 0, 0, 2, 0, 0, 0, 0, 0};
      std::copy(std::begin(head), std::end(head), bytes.begin() + 1000);
    }
    std::ofstream(Path(name), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Folder(const std::string& name) {
    fs::create_directories(dir_.path() / name);
    return Path(name);
  }

  tests::ScratchDirectory dir_{"fz1-given-files"};
  RecordingFace face_;
  WaveSlots slots_{face_};
  ShownBank bank_{face_};
};

TEST_F(GivenFilesTest, AFileOpensWhereItsHeadElseItsNameSays) {
  struct Case {
    std::string file;
    GivenPlace place;
  };
  const std::vector<Case> cases{
      {Wav("kick.wav"), GivenPlace::kSlot},
      {Wav("KICK.WAV"), GivenPlace::kSlot},
      {Fz1File("pad.aiff", std::nullopt), GivenPlace::kSlot},
      {Fz1File("lead.fzv", std::nullopt), GivenPlace::kSlot},
      {Fz1File("strings.fzf", std::nullopt), GivenPlace::kBankPanel},
      {Fz1File("disk.IMG", std::nullopt), GivenPlace::kBankPanel},
      {Folder("backup"), GivenPlace::kBankPanel},
      // The head wins over the name: a full dump named .fzv, a voice named .fzf, library
      // files with no extension at all.
      {Fz1File("dump-named.fzv", 0), GivenPlace::kBankPanel},
      {Fz1File("voice-named.fzf", 1), GivenPlace::kSlot},
      {Fz1File("LIBRARY DUMP", 0), GivenPlace::kBankPanel},
      {Fz1File("LIBRARY VOICE", 1), GivenPlace::kSlot},
      {Fz1File("banks.fzb", std::nullopt), GivenPlace::kNowhere},
      {Fz1File("effects", 3), GivenPlace::kNowhere},
      // A floppy emulator's image under a name of its own, by its size.
      {Fz1File("disk.ima", std::nullopt, 1310720), GivenPlace::kBankPanel},
      {Fz1File("short.ima", std::nullopt, 1310719), GivenPlace::kSlot},
      // What cannot be looked into goes to a slot, whose open says why.
      {Path("missing.wav"), GivenPlace::kSlot},
  };
  for (const Case& c : cases) {
    const GivenKind kind = WhereItOpens(c.file);
    EXPECT_EQ(static_cast<int>(kind.place), static_cast<int>(c.place)) << c.file;
    EXPECT_EQ(kind.why.empty(), c.place != GivenPlace::kNowhere) << c.file << ": " << kind.why;
  }
}

// Six sound files, one of them unreadable, a bank file, two backup folders: the four slots
// take the first four readable files (the unreadable one's slot goes to the next), the panel
// the first folder, and one message names the rest with why.
TEST_F(GivenFilesTest, TheSlotsFillFromTheFreeOnesAndTheRestIsNamedOnce) {
  const std::vector<std::string> files{Wav("1.wav"),        Path("gone.wav"), Wav("2.wav"),         Folder("first"),
                                       Wav("3.wav"),        Folder("second"), Fz1File("b.fzb", 2),  Wav("4.wav"),
                                       Wav("5.wav")};
  const std::vector<NotOpened> left = OpenGivenFiles(files, std::nullopt, slots_, bank_, face_);
  for (int s = 0; s < kSlotCount; ++s) EXPECT_TRUE(slots_.Filled(s)) << s;
  const std::vector<std::string> opened{"1.wav", "2.wav", "3.wav", "4.wav"};
  for (std::size_t s = 0; s < opened.size(); ++s) {
    const std::string line = "Opened " + Path(opened[s]) + " into slot " + std::to_string(s + 1) + " (";
    EXPECT_TRUE(face_.Said(line)) << line;
  }
  EXPECT_EQ(face_.banksShown, std::vector<std::string>{Path("first")});

  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0].file, Path("gone.wav"));
  EXPECT_TRUE(left[0].told) << "its open said why, in a failure of its own";
  EXPECT_EQ(left[1].file, Path("second"));
  EXPECT_NE(left[1].why.find("shows " + Path("first")), std::string::npos) << left[1].why;
  EXPECT_EQ(left[2].file, Path("b.fzb"));
  EXPECT_NE(left[2].why.find("bank file"), std::string::npos) << left[2].why;
  EXPECT_EQ(left[3].file, Path("5.wav"));
  EXPECT_EQ(left[3].why, "the 4 slots are taken");

  // The open of gone.wav failed on its own; then one message for the three untold.
  ASSERT_EQ(face_.failures.size(), 2u);
  EXPECT_NE(face_.failures[0].find("Cannot open " + Path("gone.wav")), std::string::npos) << face_.failures[0];
  EXPECT_EQ(face_.failures[1], "Not opened: " + Path("second") + ", " + Path("b.fzb") + ", " + Path("5.wav") +
                                   ".|3 of the 9 files given were not opened|" + Path("second") + ": " + left[1].why +
                                   ".\n" + Path("b.fzb") + ": " + left[2].why + ".\n" + Path("5.wav") +
                                   ": the 4 slots are taken.");
}

// --backup-folder comes first in the panel; a source the panel cannot read gives its place
// to the next one given, and is named with what was wrong.
TEST_F(GivenFilesTest, ThePanelTakesTheFirstSourceItCanRead) {
  const std::vector<NotOpened> left = OpenGivenFiles({Fz1File("blank.img", std::nullopt, 100), Folder("given"), Folder("later")},
                                                     Fz1File("empty.fzf", 0), slots_, bank_, face_);
  EXPECT_EQ(face_.banksShown, std::vector<std::string>{Path("given")});
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].file, Path("empty.fzf"));
  EXPECT_EQ(left[1].file, Path("blank.img"));
  EXPECT_EQ(left[2].file, Path("later"));
  for (const NotOpened& n : left) EXPECT_FALSE(n.why.empty() || n.told) << n.file;
  ASSERT_EQ(face_.failures.size(), 1u);
  EXPECT_NE(face_.failures[0].find("3 of the 4 files given were not opened"), std::string::npos) << face_.failures[0];

  // Everything opened: no message.
  RecordingFace quiet;
  WaveSlots slots{quiet};
  ShownBank bank{quiet};
  EXPECT_TRUE(OpenGivenFiles({Wav("one.wav")}, Folder("folder"), slots, bank, quiet).empty());
  EXPECT_TRUE(quiet.failures.empty());
}

}  // namespace
}  // namespace jobs
