/*
 * Checks how the settings path is derived and how the two time-outs are read, defaulted and
 * written back, using real files in a scratch directory. The fixture gives the driver module a
 * file name inside that directory, which is enough to move QZ.INI there because the path is
 * derived on every access. The time-outs are globals that outlive a test, so the tests that check
 * them call LoadTimeouts first.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/state.h"
#include "platform/kernel.h"
#include "tests/support/scratch_directory.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryOf, TheFourShapesOfAPath) {
  EXPECT_EQ(DirectoryOf("C:\\WIN\\DRV\\FZ1.DLL"), "C:\\WIN\\DRV");
  // The backslash stays for a file in the root: "C:" alone would mean the current directory of the
  // drive.
  EXPECT_EQ(DirectoryOf("C:\\FZ1.DLL"), "C:\\");
  EXPECT_EQ(DirectoryOf("C:FZ1.DLL"), "C:");
  EXPECT_EQ(DirectoryOf("FZ1.DLL"), "");
  EXPECT_EQ(DirectoryOf("\\FZ1.DLL"), "\\");
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryStartup();
    platform::SetModuleFileNameForTesting(State().module, (dir_ / "libFZ1.so").string());
  }
  std::string Ini() const {
    std::ifstream in(dir_ / "QZ.INI");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Must stay declared before dir_, which is initialised from it; members are initialised in the
  // order of their declaration.
  tests::ScratchDirectory scratch_{"fz1-settings"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(SettingsTest, SettingsFileLiesBesideTheModuleHoweverLongItsPath) {
  for (int levels : {1, 3}) {  // past 80 characters, and past 255
    fs::path deep = dir_;
    // Each level adds 121 characters with its separator, so three add 363, while each single name
    // stays short enough for common file systems.
    for (int i = 0; i < levels; ++i) deep /= std::string(120, static_cast<char>('a' + i));
    fs::create_directories(deep);
    platform::SetModuleFileNameForTesting(State().module, (deep / "libFZ1.so").string());
    EXPECT_EQ(SettingsPath(), platform::UnixToDosPath((deep / "QZ.INI").string()));
    EXPECT_GT(SettingsPath().size(), levels == 1 ? 80u : 255u);
    SaveTimeouts();
    EXPECT_TRUE(fs::exists(deep / "QZ.INI")) << levels;
  }
  // The second pass goes through the first one's directory of a's, so there are three directories,
  // not four. The exact count also catches a settings file written elsewhere under dir_, as a
  // shortened path would cause.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir_), fs::recursive_directory_iterator()), 3 + 2)
      << "three directories and a QZ.INI in the first and the last, none anywhere else";
}

// A time-out is the number its value starts with; one that starts with no digit, or whose
// number is outside 1..6553, reads as its default.
TEST_F(SettingsTest, ATimeOutIsTheNumberItsValueStartsWithFromOneTo6553) {
  struct Case {
    const char* text;
    std::uint32_t expected;  // of the long time-out; the short one reads the same text
    std::uint32_t expectedShort;
  };
  // 6554 is the first value whose 16-bit product wraps: 65 540 ms would become 4. 65537 would pass
  // as 1 if it were cut to 16 bits before the range check, and "0x30" starts with the number 0,
  // which is out of range.
  const Case cases[] = {
      {"1", 1, 1},         {"6553", 6553, 6553}, {"0042", 42, 42},     {" 20 ", 20, 20},
      {"30abc", 30, 30},   {"30 ; comment", 30, 30}, {" 30", 30, 30},  {"1.5", 1, 1},
      {"\t7\tx", 7, 7},
      {"abc", 500, 50},    {"-5", 500, 50},      {"", 500, 50},        {"0", 500, 50},
      {"6554", 500, 50},   {"70000", 500, 50},   {"65537", 500, 50},   {"6554abc", 500, 50},
      {"0x30", 500, 50},   {"+5", 500, 50},      {"; 30", 500, 50},    {"99999999999999999999", 500, 50},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the stream, so the text is in the file before LoadTimeouts reads
      // it.
      std::ofstream out(dir_ / "QZ.INI");
      out << "[Wavoria]\nFZ1_LongTimeOut=" << c.text << "\nFZ1_ShortTimeOut=" << c.text << "\n";
    }
    LoadTimeouts();
    EXPECT_EQ(longTimeOut, c.expected) << "\"" << c.text << "\"";
    EXPECT_EQ(shortTimeOut, c.expectedShort) << "\"" << c.text << "\"";
    SaveTimeouts();  // what a confirmed dialog does: the value in force goes back
    EXPECT_EQ(Ini(), "[Wavoria]\nFZ1_LongTimeOut=" + std::to_string(c.expected) +
                         "\nFZ1_ShortTimeOut=" + std::to_string(c.expectedShort) + "\n");
  }
}

TEST_F(SettingsTest, AReadOnlySettingsFileIsLeftAsItIs) {
  const std::string text = "[Wavoria]\nFZ1_LongTimeOut=abc\n";
  // The temporary stream closes at the end of this statement, before the file becomes read-only.
  // The stored "abc" differs from the 500 in force, so a save that did get through would show in
  // the text.
  std::ofstream(dir_ / "QZ.INI") << text;
  fs::permissions(dir_ / "QZ.INI", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  LoadTimeouts();
  SaveTimeouts();  // fails quietly
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(fs::status(dir_ / "QZ.INI").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(longTimeOut, 500u) << "the values in force are the defaults all the same";
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndSavingWritesThem) {
  // Neither value is a default, so the checks below pass only if the load really sets both.
  shortTimeOut = 1;
  longTimeOut = 2;
  LoadTimeouts();
  EXPECT_EQ(shortTimeOut, 50u);
  EXPECT_EQ(longTimeOut, 500u);
  SaveTimeouts();
  std::string ini = Ini();
  EXPECT_NE(ini.find("[Wavoria]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FZ1_ShortTimeOut=50"), std::string::npos) << ini;
  EXPECT_NE(ini.find("FZ1_LongTimeOut=500"), std::string::npos) << ini;
}

TEST_F(SettingsTest, SavedValuesAreReadBackAndOtherLinesKept) {
  {
    std::ofstream out(dir_ / "QZ.INI");
    // The section and key are in lower case to show that matching ignores case; the short time-out
    // is absent and so takes its default.
    out << "[Other]\nKey=1\n[wavoria]\nfz1_longtimeout=1200\n";
  }
  LoadTimeouts();
  EXPECT_EQ(shortTimeOut, 50u);
  EXPECT_EQ(longTimeOut, 1200u);
  SaveTimeouts();
  LoadTimeouts();
  EXPECT_EQ(longTimeOut, 1200u);
  EXPECT_NE(Ini().find("[Other]\nKey=1\n"), std::string::npos) << Ini();
}

}  // namespace
}  // namespace driver
