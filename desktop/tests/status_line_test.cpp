/*
 * Checks that a status line shows a hint over the last message said, that ending the hint brings
 * that message back, and that a message said while a hint is up replaces it at once.
 */
#include "desktop/status_line.h"

#include <gtest/gtest.h>

namespace desktop {
namespace {

TEST(StatusLine, AHintGoesAndLeavesTheLineAsItWasOrAsItWasSaidMeanwhile) {
  StatusLine status;
  status.Say("Opened a.wav into slot 1.");
  status.Hint("Drop here to send slot 1 to FZ-1 voice 5.");
  EXPECT_EQ(status.Shown(), "Drop here to send slot 1 to FZ-1 voice 5.");
  status.Hint("Drop here to send slot 1 to FZ-1 voice 6.");
  status.EndHint();
  EXPECT_EQ(status.Shown(), "Opened a.wav into slot 1.") << "no stale hint";
  status.Hint("Drop here to send slot 1 to FZ-1 voice 6.");
  status.Say("Sending slot 1");
  EXPECT_EQ(status.Shown(), "Sending slot 1");
  status.EndHint();
  EXPECT_EQ(status.Shown(), "Sending slot 1");
}

}  // namespace
}  // namespace desktop
