// Settings texts that the fuzzer found mishandled, each kept as a case once fixed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/profile.h"

namespace platform {
namespace {

// A file cut between the CR and the LF of its last line: setting a key in that line's section
// adds the LF, which must not make the section a different one.
TEST(ProfileFuzzCasesTest, ALastLineCutAfterItsCarriageReturnKeepsItsSection) {
  const std::string text = "[Wavoria]\r";
  const std::string written = SetProfileValue(text, "Wavoria", "FZ1_LongTimeOut", "120");
  EXPECT_EQ(written, "[Wavoria]\r\nFZ1_LongTimeOut=120\n");
  EXPECT_EQ(FindProfileValue(written, "wavoria", "FZ1_LongTimeOut"), std::optional<std::string>("120"));
  EXPECT_EQ(FindProfileValue("[Wavoria]\nFZ1_LongTimeOut=7\r", "Wavoria", "FZ1_LongTimeOut"),
            std::optional<std::string>("7"));
}

}  // namespace
}  // namespace platform
