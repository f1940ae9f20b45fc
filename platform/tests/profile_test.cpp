/*
 * Checks reading and writing of INI-style settings, first through the private profile calls on a
 * real file, then through FindProfileValue and SetProfileValue on plain text. The fixture gives
 * each test a directory of its own. Put and Get reach the file directly, while the calls under
 * test get the same path in DOS form. Most checks compare the whole text, so a changed line ending
 * or a lost comment shows as well.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/kernel.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the path unique, so that tests run side by side in
    // several processes don't share a file.
    dir_ = fs::temp_directory_path() /
           ("fz1-profile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run that had the same process id would spoil the tests that
    // expect no file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    dos_ = UnixToDosPath((dir_ / "QZ.INI").string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& text) const {
    // Binary mode keeps CR LF as written. The temporary stream is closed at the end of the
    // statement, so the text is in the file before the next call reads it.
    std::ofstream(dir_ / "QZ.INI", std::ios::binary) << text;
  }
  std::string Get() const {
    std::ifstream in(dir_ / "QZ.INI", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts the entries of the directory itself, without going into subfolders; a forgotten
  // temporary file would raise it.
  std::size_t FilesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
  std::string dos_;
};

// A key that is present but has no leading digits gives 0; the default, 777, comes back only when
// the key or its section is absent. So "abc", "-5" and an empty value give 0, "12abc" gives 12,
// and 65537 gives 65537 - 65536 = 1.
TEST_F(ProfileFile, IntegersAreTheLeadingDigitsModulo65536) {
  // Short stands in the sections before and after this one but not in it, which shows that a
  // search stays inside its section. The header's inner spaces and lower case must not matter.
  Put("; settings\r\n[Other]\r\nShort=7\r\n[ wavoria ]\r\n"
      "Plain=50\r\nSpaced  =  1200  \r\nWrapped=65537\r\nChannel=258\r\n"
      "Trailing=12abc\r\nLetters=abc\r\nNegative=-5\r\nEmpty=\r\nHuge=99999999999999999999\r\n"
      ";Commented=9\r\n[Later]\r\nShort=8\r\n");
  struct Case {
    const char* section;
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {"Wavoria", "plain", 50},   {"WAVORIA", "Spaced", 1200}, {"Wavoria", "Wrapped", 1},
      {"Wavoria", "Channel", 258}, {"Wavoria", "Trailing", 12}, {"Wavoria", "Letters", 0},
      {"Wavoria", "Negative", 0},  {"Wavoria", "Empty", 0},
      {"Wavoria", "Commented", 777}, {"Wavoria", "Short", 777}, {"Other", "Short", 7},
      {"Missing", "Plain", 777},   {"Later", "short", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, 777, dos_), c.expected) << c.section << "/" << c.key;
  }
  // 99999999999999999999 = 1525878906249999 * 65536 + 65535
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "Huge", 777, dos_), 65535);
}

TEST_F(ProfileFile, AMissingFileGivesTheDefault) {
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "FZ1_LongTimeOut", 500, dos_), 500);
  // The default is reduced like a value read from the file: 70000 - 65536 = 4464.
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "FZ1_LongTimeOut", 70000, dos_), 70000 % 65536);
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "X", 3, "Z:\\no\\such\\dir\\QZ.INI"), 3);
}

TEST_F(ProfileFile, WritingCreatesTheFileAndSectionThenReplacesTheKeyInPlace) {
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "FZ1_ShortTimeOut", "50", dos_));
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "FZ1_LongTimeOut", "500", dos_));
  EXPECT_EQ(Get(), "[Wavoria]\nFZ1_ShortTimeOut=50\nFZ1_LongTimeOut=500\n");
  // Section and key are matched without regard to case, and the line keeps the spelling it had:
  // only the value changes.
  ASSERT_TRUE(WritePrivateProfileString("WAVORIA", "fz1_shorttimeout", "60", dos_));
  EXPECT_EQ(Get(), "[Wavoria]\nFZ1_ShortTimeOut=60\nFZ1_LongTimeOut=500\n");
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "FZ1_ShortTimeOut", 0, dos_), 60);
  EXPECT_EQ(FilesInDir(), 1u) << "no temporary file left beside it";
  struct stat before {}, after {};
  // The inode tells whether the file was replaced: a new file moved over the old name would have
  // another number.
  ASSERT_EQ(::stat((dir_ / "QZ.INI").c_str(), &before), 0);
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "FZ1_LongTimeOut", "500", dos_));
  ASSERT_EQ(::stat((dir_ / "QZ.INI").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the value it holds already: the file is not written again";
}

TEST_F(ProfileFile, EveryOtherLineIsKeptByteForByteWithTheFilesOwnLineEnding) {
  // The last line has no ending, so adding New to [Editor] must first complete it with CR LF.
  // FZ1_LongTimeOut goes right after the section's last key, ahead of the blank line and the
  // comment that lead to [Editor]. A new section is set off by a blank line.
  const std::string crlf =
      "; QZ settings\r\n\r\n[Wavoria]\r\n  Other = x ; note\r\nChannelSelected=1\r\n\r\n"
      "; next\r\n[Editor]\r\nChannelSelected=9";
  Put(crlf);
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "ChannelSelected", "2", dos_));
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "FZ1_LongTimeOut", "500", dos_));
  ASSERT_TRUE(WritePrivateProfileString("Editor", "New", "3", dos_));
  ASSERT_TRUE(WritePrivateProfileString("Added", "K", "v", dos_));
  EXPECT_EQ(Get(),
            "; QZ settings\r\n\r\n[Wavoria]\r\n  Other = x ; note\r\nChannelSelected=2\r\n"
            "FZ1_LongTimeOut=500\r\n\r\n; next\r\n[Editor]\r\nChannelSelected=9\r\nNew=3\r\n"
            "\r\n[Added]\r\nK=v\r\n");
  EXPECT_EQ(GetPrivateProfileInt("Editor", "ChannelSelected", 0, dos_), 9);

  Put("[A]\nk=1\n");
  ASSERT_TRUE(WritePrivateProfileString("B", "k", "2", dos_));
  EXPECT_EQ(Get(), "[A]\nk=1\n\n[B]\nk=2\n");
}

TEST_F(ProfileFile, AWriteThatWouldBreakTheFormatOrCannotReadTheFileChangesNothing) {
  Put("[Wavoria]\nA=1\n");
  // Written as it stands, this value would end its line and start a section of its own. The names
  // below would likewise be read back differently: "A=B" as key A, "Wav]oria" cut at the bracket,
  // ";A" as a comment.
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "A", "1\n[Evil]\nB=2", dos_));
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "A=B", "1", dos_));
  EXPECT_FALSE(WritePrivateProfileString("Wav]oria", "A", "1", dos_));
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "", "1", dos_));
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", ";A", "1", dos_));
  // The length is given because a plain C string would stop at the NUL and pass as "1".
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "A", std::string_view("1\0x", 3), dos_));
  EXPECT_EQ(Get(), "[Wavoria]\nA=1\n");
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "A", "1", "Z:\\no\\such\\dir\\QZ.INI"));

  // A read-only file (no write bit: root too may not write it) is not replaced either.
  ::chmod((dir_ / "QZ.INI").c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "B", "2", dos_));
  ::chmod((dir_ / "QZ.INI").c_str(), 0644);
  EXPECT_EQ(Get(), "[Wavoria]\nA=1\n");

  if (::geteuid() != 0) {  // root reads any file
    ::chmod((dir_ / "QZ.INI").c_str(), 0200);
    // The file may be written but not read, so its other lines can't be carried over; replacing it
    // would lose them. The mode is widened again before Get, which has to read it.
    EXPECT_FALSE(WritePrivateProfileString("Wavoria", "B", "2", dos_)) << "an unreadable file is not replaced";
    ::chmod((dir_ / "QZ.INI").c_str(), 0600);
    EXPECT_EQ(Get(), "[Wavoria]\nA=1\n");
  }
}

TEST_F(ProfileFile, OnlyAFolderThatAModuleIsShownInIsMadeByAWrite) {
  // Static, so that the address given to RegisterModule stays valid after the test returns.
  static int anchor = 0;
  HINSTANCE module = RegisterModule(&anchor);
  const fs::path shown = dir_ / "home" / ".config" / "fz1";
  ShowModuleInFolder(module, shown.string());
  // The parent directory exists, but this folder is not one a module is shown in, so the write
  // fails and leaves nothing behind.
  EXPECT_FALSE(WritePrivateProfileString("Wavoria", "A", "1", UnixToDosPath((dir_ / "other" / "QZ.INI").string())));
  EXPECT_FALSE(fs::exists(dir_ / "other"));

  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "A", "1", UnixToDosPath((shown / "QZ.INI").string())));
  EXPECT_EQ(GetPrivateProfileInt("Wavoria", "A", 0, UnixToDosPath((shown / "QZ.INI").string())), 1);
  // All three levels were absent before the write, so each was made by it and each is checked, not
  // only the innermost.
  for (const fs::path& made : {dir_ / "home", dir_ / "home" / ".config", shown}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made << ": private to the user";
  }
  ShowModuleInFolder(module, "");
}

TEST_F(ProfileFile, AReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
  Put("[Wavoria]\nA=1\n");
  ::chmod((dir_ / "QZ.INI").c_str(), 0640);
  fs::create_symlink(dir_ / "QZ.INI", dir_ / "LINK.INI");
  // The write goes through the link: the target gets the new text and keeps its mode 0640, and
  // LINK.INI must not become a file of its own.
  ASSERT_TRUE(WritePrivateProfileString("Wavoria", "A", "2", UnixToDosPath((dir_ / "LINK.INI").string())));
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.INI"));
  EXPECT_EQ(Get(), "[Wavoria]\nA=2\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "QZ.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ProfileText, OnlyTheFirstSectionOfANameCountsAndKeysOutsideSectionsAreNone) {
  // The second [s] repeats the first under another case and is ignored: B=4 is not found, and
  // setting B adds a line to the first section instead of changing that one.
  const std::string text = "Loose=1\n[S]\nA=1\n[T]\nA=2\n[s]\nA=3\nB=4\n";
  EXPECT_EQ(FindProfileValue(text, "S", "A"), "1");
  EXPECT_EQ(FindProfileValue(text, "S", "B"), std::nullopt);
  EXPECT_EQ(FindProfileValue(text, "S", "Loose"), std::nullopt);
  EXPECT_EQ(SetProfileValue(text, "s", "B", "5"), "Loose=1\n[S]\nA=1\nB=5\n[T]\nA=2\n[s]\nA=3\nB=4\n");
  // The header has to get its line ending before the key is added, or both would run together on
  // one line.
  EXPECT_EQ(SetProfileValue("[S]", "S", "A", "1"), "[S]\nA=1\n") << "a last line without its ending";
  EXPECT_EQ(SetProfileValue("", "S", "A", "1"), "[S]\nA=1\n");
}

}  // namespace
}  // namespace platform
