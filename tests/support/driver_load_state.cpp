// Every test of a program linked with the static driver starts from the driver's load state,
// whatever the tests before it in the same process left behind (a slot's loop choices, a
// voice image, the time-outs, ports left open), as each does when it runs in a process of
// its own.
#include <gtest/gtest.h>

#include "fz1/load_state.h"

namespace {

class FromTheLoadState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { fz1::ReturnToLoadState(); }
};

[[maybe_unused]] const bool kListening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FromTheLoadState);
  return true;
}();

}  // namespace
