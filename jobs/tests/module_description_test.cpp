// The driver module's description as fz1 --version reads it from the module's file.
#include "jobs/module_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "driver/module_description.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// The directory is fixed at compile time by FZ1_BIN_DIR, and both libraries read below must
// already be built there.
const fs::path kBin = FZ1_BIN_DIR;

TEST(ModuleDescription, TheBuiltModuleCarriesIt) {
  EXPECT_EQ(jobs::ReadModuleDescription((kBin / "libFZ1.so").string()), driver::kModuleDescription);
}

// Every file here must be refused with a JobError of kind kUnusable that names the path and then
// the reason.
TEST(ModuleDescription, AFileThatIsNotTheModuleSaysWhy) {
  tests::ScratchDirectory dir("fz1-description");
  std::string elf;
  {
    // The real module is read whole so that the cut cases start with a genuine ELF header; 64
    // bytes is exactly the length of a 64-bit one, so that case gets past the header and fails on
    // what should follow.
    std::ifstream in(kBin / "libFZ1.so", std::ios::binary);
    elf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Case {
    const char* what;
    std::string bytes;  // "-": no file at all
    const char* says;
  };
  const Case cases[] = {
      {"no file", "-", "No such file"},
      {"an empty file", "", "no ELF file"},
      {"a text", "[Wavoria]\nFZ1_LongTimeOut=500\n", "no ELF file"},
      {"the module cut after its header", elf.substr(0, 64), "damaged"},
      {"the module cut in half", elf.substr(0, elf.size() / 2), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path() / "libFZ1.so";
    // The cases share one path, so the last case's file has to go first, or "-" would find it
    // there.
    fs::remove(path);
    if (c.bytes != "-") std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      jobs::ReadModuleDescription(path.string());
      // Reached only when nothing was thrown; without it a wrongly accepted file would pass
      // unnoticed.
      ADD_FAILURE() << "read a description";
    } catch (const jobs::JobError& e) {
      EXPECT_EQ(e.kind(), jobs::JobError::Kind::kUnusable);
      const std::string text = e.what();
      // rfind from position 0 matches only at the start, so this checks the prefix.
      EXPECT_EQ(text.rfind("cannot read " + path.string() + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
  }
  // Another ELF library: whole, but not the driver module.
  try {
    jobs::ReadModuleDescription((kBin / "libfz1platform.so").string());
    ADD_FAILURE() << "read a description";
  } catch (const jobs::JobError& e) {
    EXPECT_NE(std::string(e.what()).find("no section .fz1.description"), std::string::npos) << e.what();
  }
}

}  // namespace
