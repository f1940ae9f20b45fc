/*
 * Registers modules by an address inside them and checks the names they report, then checks the
 * mapping between DOS and Unix paths in both directions. Anchors anywhere in the test program lead
 * to the same handle, so the module tests share one entry. A test that changes that module's file
 * name or shown folder must put it back for the next.
 */
#include "platform/kernel.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

int AnchorInTheTestProgram() { return 1; }

TEST(Modules, TheLoaderNamesEachModuleAndTheSameModuleKeepsItsHandle) {
  HINSTANCE program = RegisterModule(reinterpret_cast<const void*>(&AnchorInTheTestProgram));
  ASSERT_NE(program, 0);
  // Static, so that its address lies in the program's image; a plain local would be on the stack,
  // which belongs to no module.
  static int objectInTheProgram = 0;
  EXPECT_EQ(RegisterModule(&objectInTheProgram), program) << "another anchor in the same module";
  std::string name = ModuleFileName(program);
  EXPECT_EQ(name.rfind("Z:\\", 0), 0u) << name;
  // Compares the files themselves and not the texts of their paths, so a link on the way to the
  // program makes no difference.
  EXPECT_TRUE(std::filesystem::equivalent(DosToUnixPath(name), "/proc/self/exe")) << name;

  // A shared object the program links is a module of its own, found by the loader.
  void* inLibc = dlsym(RTLD_DEFAULT, "getpid");
  ASSERT_NE(inLibc, nullptr);
  HINSTANCE libc = RegisterModule(inLibc);
  ASSERT_NE(libc, 0);
  EXPECT_NE(libc, program);
  name = ModuleFileName(libc);
  EXPECT_EQ(name.rfind("Z:\\", 0), 0u) << name;
  EXPECT_NE(name.find("libc.so"), std::string::npos) << name;
  EXPECT_TRUE(std::filesystem::exists(DosToUnixPath(name))) << name;
}

TEST(Modules, LongFileNamesAreKeptWholeAndCutOnlyIntoASmallBuffer) {
  static int anchor = 0;
  HINSTANCE module = RegisterModule(&anchor);
  // Turned back into a Unix path, because that is the form the setter takes while ModuleFileName
  // answers in DOS form.
  std::string restore = DosToUnixPath(ModuleFileName(module));
  std::string longPath = "/" + std::string(100, 'd') + "/libFZ1.so";
  SetModuleFileNameForTesting(module, longPath);

  std::string dos = "Z:\\" + std::string(100, 'd') + "\\libFZ1.so";
  EXPECT_EQ(ModuleFileName(module), dos);
  char buffer[80];
  // The name has 3 + 100 + 10 = 113 characters. An 80-byte buffer keeps 79 of them and the NUL,
  // and the count returned leaves the NUL out.
  EXPECT_EQ(GetModuleFileName(module, buffer, sizeof buffer), 79);
  EXPECT_EQ(std::string(buffer), dos.substr(0, 79));
  char big[300];
  EXPECT_EQ(GetModuleFileName(module, big, sizeof big), static_cast<int>(dos.size()));
  EXPECT_EQ(std::string(big), dos);
  EXPECT_EQ(GetModuleFileName(module, buffer, 0), 0);
  SetModuleFileNameForTesting(module, restore);
}

TEST(Modules, AModuleShownInAnotherFolderSeesItsFileNameThere) {
  static int anchor = 0;
  HINSTANCE module = RegisterModule(&anchor);
  std::string restore = DosToUnixPath(ModuleFileName(module));
  SetModuleFileNameForTesting(module, "/usr/lib/fz1/libFZ1.so");

  ShowModuleInFolder(module, "/home/a/.config/./fz1/");
  // The name is the shown folder, with "." and the trailing slash removed, followed by just the
  // last part of the module's own path.
  EXPECT_EQ(ModuleFileName(module), "Z:\\home\\a\\.config\\fz1\\libFZ1.so");
  EXPECT_TRUE(IsShownModuleFolder("/home/a/.config/fz1"));
  EXPECT_TRUE(IsShownModuleFolder("/home/a/x/../.config/fz1/"));
  EXPECT_FALSE(IsShownModuleFolder("/usr/lib/fz1")) << "its own folder is not the one shown";
  EXPECT_FALSE(IsShownModuleFolder("/home/a/.config"));
  EXPECT_FALSE(IsShownModuleFolder(""));

  // An empty folder ends the showing. It has to come before the file name is restored, or the
  // folder would still apply to the real name in later tests.
  ShowModuleInFolder(module, "");
  EXPECT_EQ(ModuleFileName(module), "Z:\\usr\\lib\\fz1\\libFZ1.so");
  EXPECT_FALSE(IsShownModuleFolder("/home/a/.config/fz1"));
  SetModuleFileNameForTesting(module, restore);
}

TEST(Modules, AnUnknownHandleHasNoName) {
  char buffer[80] = "untouched";
  EXPECT_EQ(GetModuleFileName(0, buffer, sizeof buffer), 0);
  EXPECT_EQ(ModuleFileName(0), "");
  EXPECT_EQ(ModuleFileName(0xFFFF), "");
}

struct PathCase {
  const char* dos;
  const char* unix;
};

// The drive is dropped whatever its letter, both slashes separate, and a run of them counts as
// one. In "Z:\a\.\b\..\c" the "." vanishes and ".." takes "b" away, which leaves "/a/c".
TEST(DrivePaths, DosPathsMapIntoTheUnixFileSystemAndNowhereElse) {
  const PathCase cases[] = {
      {"Z:\\home\\a\\FZ1.so", "/home/a/FZ1.so"},
      {"z:\\home\\a", "/home/a"},
      {"Z:\\\\QZ.INI", "/QZ.INI"},             // a module in the root: "Z:\" + "\QZ.INI"
      {"Z:\\a\\\\b\\", "/a/b"},
      {"C:\\WIN\\QZ.INI", "/WIN/QZ.INI"},      // another drive: the root of Z:
      {"C:QZ.INI", "/QZ.INI"},
      {"QZ.INI", "/QZ.INI"},                   // no drive
      {"Z:", "/"},
      {"Z:\\", "/"},
      {"Z:\\a\\.\\b\\..\\c", "/a/c"},
      {"Z:\\..\\..\\etc\\passwd", "/etc/passwd"},  // ".." stops at the root
      {"Z:\\a\\..\\..\\..\\b", "/b"},
      {"Z:\\a*b\\$(x)\\~;c", "/a*b/$(x)/~;c"},   // taken literally: no patterns, no shell
      {"Z:/mixed\\seps", "/mixed/seps"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(DosToUnixPath(c.dos), c.unix) << c.dos;
  // The explicit length runs past the NUL. Were the rest read too, its ".." would take the "a"
  // away.
  EXPECT_EQ(DosToUnixPath(std::string_view("Z:\\a\0\\..\\etc", 11)), "/a") << "a text ends at its NUL";
}

TEST(DrivePaths, UnixPathsShowOnDriveZAndComeBackUnchanged) {
  EXPECT_EQ(UnixToDosPath("/home/a/FZ1.so"), "Z:\\home\\a\\FZ1.so");
  EXPECT_EQ(UnixToDosPath("/"), "Z:\\");
  EXPECT_EQ(UnixToDosPath("//a//b/"), "Z:\\a\\b");
  std::string cwd = std::filesystem::current_path().string();
  // A relative path is first resolved against the current directory, so it comes back absolute.
  EXPECT_EQ(DosToUnixPath(UnixToDosPath("rel/x.ini")), cwd + "/rel/x.ini");
  // A backslash inside a Unix name becomes "|b", and a "|" is doubled to keep the two apart. The
  // name "a|b" turns into "a||b", which reads back as "|" and "b" and not as a backslash.
  EXPECT_EQ(UnixToDosPath("/cfg\\x/a|b/fz1"), "Z:\\cfg|bx\\a||b\\fz1") << "no separator where a name has none";
  for (const std::string& p : {std::string("/home/a/FZ1.so"), std::string("/tmp/with space/QZ.INI"), "/" + std::string(200, 'x'),
                               std::string("/cfg\\x/fz1/QZ.INI"), std::string("/a|b/|/||b/\\|/x|")}) {
    EXPECT_EQ(DosToUnixPath(UnixToDosPath(p)), p);
  }
}

}  // namespace
}  // namespace platform
