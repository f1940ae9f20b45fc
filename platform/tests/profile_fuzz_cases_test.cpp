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

// The same cut in a file whose lines end in CRLF: the cut line gets its LF alone, not a whole
// CRLF after its CR, which would leave the CR inside the line ("[Other\r" is no section
// "Other", "K=v\r" no value "v").
TEST(ProfileFuzzCasesTest, ACutLastLineInACrlfFileKeepsWhatItSays) {
  const std::string header = SetProfileValue("x\r\n[Other\r", "Other", "Key", "v");
  EXPECT_EQ(header, "x\r\n[Other\r\nKey=v\r\n");
  EXPECT_EQ(FindProfileValue(header, "Other", "Key"), std::optional<std::string>("v"));

  const std::string key = SetProfileValue("[A]\r\nK=v\r", "B", "L", "w");
  EXPECT_EQ(key, "[A]\r\nK=v\r\n\r\n[B]\r\nL=w\r\n");
  EXPECT_EQ(FindProfileValue(key, "A", "K"), std::optional<std::string>("v"));
  EXPECT_EQ(FindProfileValue(key, "B", "L"), std::optional<std::string>("w"));
}

}  // namespace
}  // namespace platform
