// Where an installed fz1 finds its driver module and where the driver keeps QZ.INI (and
// fz1 --version says it is): in the user's config folder for the installed module, beside
// the module for --driver and for a build folder's, whatever the prefix was moved to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/command_line.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using cli_test::kBin;
using tests::Outcome;
using tests::Read;

// A short time-out, so that the drain at the end of a receive takes 0.2 s, not 5.
constexpr const char* kSeed = "[Wavoria]\nFZ1_LongTimeOut=20\n";

// An installed tree (PREFIX/bin/fz1, PREFIX/lib/fz1/libFZ1.so), a build-folder tree (fz1 with
// libFZ1.so beside it), and the places where QZ.INI could go, each seeded with the same
// settings: the one the driver uses gains the keys it writes, the others stay as they were.
class InstalledSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Prefix() / "bin");
    fs::create_directories(Prefix() / "lib" / "fz1");
    fs::copy_file(kBin / "fz1", Prefix() / "bin" / "fz1");
    fs::copy_file(kBin / "libFZ1.so", Prefix() / "lib" / "fz1" / "libFZ1.so");
    fs::create_directories(BuildTree());
    fs::copy_file(kBin / "fz1", BuildTree() / "fz1");
    fs::copy_file(kBin / "libFZ1.so", BuildTree() / "libFZ1.so");
  }
  fs::path Prefix() const { return dir_.path() / "prefix"; }
  fs::path BuildTree() const { return dir_.path() / "build" / "bin"; }
  fs::path Home() const { return dir_.path() / "home"; }
  fs::path Config() const { return dir_.path() / "config"; }
  std::vector<fs::path> Candidates() const {
    return {Home() / ".config" / "fz1" / "QZ.INI", Config() / "fz1" / "QZ.INI",
            Prefix() / "lib" / "fz1" / "QZ.INI", Prefix() / "bin" / "QZ.INI", BuildTree() / "QZ.INI"};
  }
  void Seed() const {
    for (const fs::path& p : Candidates()) {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << kSeed;
    }
  }
  // fz1 receive of a factory voice, with this environment and these further arguments.
  Outcome Receive(const fs::path& program, const std::string& environment,
                                const std::string& arguments = "") const {
    std::string line = "env -u XDG_CONFIG_HOME HOME=" + Home().string() + " " + environment + " " + program.string() +
                       " receive " + (dir_.path() / "out.wav").string() + " --voice 1 --bank " +
                       (dir_.path() / "bank").string() + " " + arguments;
    return tests::RunLine(line);
  }

  // fz1 --version with this environment: what it says of the settings file.
  Outcome Version(const fs::path& program, const std::string& environment) const {
    return tests::RunLine("env -u XDG_CONFIG_HOME HOME=" + Home().string() + " " + environment + " " +
                             program.string() + " --version");
  }

  tests::ScratchDirectory dir_{"fz1-installed"};
};

TEST_F(InstalledSettings, EachLayoutKeepsQzIniWhereItsUserExpects) {
  struct Case {
    const char* what;
    bool installed;           // else the build-folder tree
    std::string environment;  // besides HOME
    std::string arguments;
    fs::path expected;
  };
  const Case cases[] = {
      {"installed, HOME alone", true, "", "", Home() / ".config" / "fz1" / "QZ.INI"},
      {"installed, XDG_CONFIG_HOME", true, "XDG_CONFIG_HOME=" + Config().string(), "", Config() / "fz1" / "QZ.INI"},
      {"installed, a relative XDG_CONFIG_HOME is ignored", true, "XDG_CONFIG_HOME=config", "",
       Home() / ".config" / "fz1" / "QZ.INI"},
      {"installed, --driver", true, "XDG_CONFIG_HOME=" + Config().string(),
       "--driver " + (Prefix() / "lib" / "fz1" / "libFZ1.so").string(), Prefix() / "lib" / "fz1" / "QZ.INI"},
      {"build folder", false, "XDG_CONFIG_HOME=" + Config().string(), "", BuildTree() / "QZ.INI"},
  };
  for (const Case& c : cases) {
    Seed();
    fs::path program = c.installed ? Prefix() / "bin" / "fz1" : BuildTree() / "fz1";
    Outcome run = Receive(program, c.environment, c.arguments);
    EXPECT_EQ(run.status, 0) << c.what << ":\n" << run.out;
    if (c.arguments.empty()) {  // --version names the file that the driver wrote
      Outcome version = Version(program, c.environment);
      EXPECT_NE(version.out.find("\nsettings file: " + c.expected.string() + "\n"), std::string::npos)
          << c.what << ":\n" << version.out;
    }
    for (const fs::path& p : Candidates()) {
      if (p == c.expected) {
        EXPECT_EQ(Read(p), std::string(kSeed) + "ChannelSelected=0\nFZ1_ShortTimeOut=50\n") << c.what << ": " << p;
      } else {
        EXPECT_EQ(Read(p), kSeed) << c.what << ": " << p << " is not the driver's";
      }
    }
  }
}

TEST_F(InstalledSettings, AFreshUserGetsTheConfigFolderMadeAndAMovedPrefixStillWorks) {
  fs::rename(Prefix(), dir_.path() / "moved");
  Outcome run = Receive(dir_.path() / "moved" / "bin" / "fz1", "");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(Read(Home() / ".config" / "fz1" / "QZ.INI"),
            "[Wavoria]\nChannelSelected=0\nFZ1_ShortTimeOut=50\nFZ1_LongTimeOut=500\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "moved" / "lib" / "fz1" / "QZ.INI"));
}

}  // namespace
