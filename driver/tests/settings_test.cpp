#include "driver/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/state.h"
#include "platform/kernel.h"

namespace driver {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryOf, TheFourShapesOfAPath) {
  EXPECT_EQ(DirectoryOf("C:\\WIN\\DRV\\FZ1.DLL"), "C:\\WIN\\DRV");
  EXPECT_EQ(DirectoryOf("C:\\FZ1.DLL"), "C:\\");
  EXPECT_EQ(DirectoryOf("C:FZ1.DLL"), "C:");
  EXPECT_EQ(DirectoryOf("FZ1.DLL"), "");
  EXPECT_EQ(DirectoryOf("\\FZ1.DLL"), "\\");
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryStartup();
    dir_ = fs::temp_directory_path() /
           ("fz1-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    platform::SetModuleFileNameForTesting(State().module, (dir_ / "libFZ1.so").string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Ini() const {
    std::ifstream in(dir_ / "QZ.INI");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(SettingsTest, SettingsFileLiesBesideTheModuleHoweverLongItsPath) {
  fs::path deep = dir_ / std::string(120, 'd');
  fs::create_directories(deep);
  platform::SetModuleFileNameForTesting(State().module, (deep / "libFZ1.so").string());
  EXPECT_EQ(SettingsPath(), platform::UnixToDosPath((deep / "QZ.INI").string()));
  EXPECT_GT(SettingsPath().size(), 80u);
}

TEST_F(SettingsTest, MissingFileGivesDefaultsAndSavingWritesThem) {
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
