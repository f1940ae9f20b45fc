// How a transfer ended, for every face: the driver's result and what the watch saw of a
// Cancel or a stop decide it, as a table of the cases the faces meet.
#include "jobs/transfer_end.h"

#include <gtest/gtest.h>

#include "host/records.h"

namespace jobs {
namespace {

using Kind = TransferEnd::Kind;

struct Case {
  const char* what;
  bool sending;
  std::uint16_t result;
  TransferSeen seen;  // cancelled, stopped, data phase began, frames moved, frames total
  Kind kind;
  bool partial;
  bool stoppedInData;
};

TEST(TransferEnd, TheResultAndWhatWasSeenDecideItOnce) {
  const Case cases[] = {
      {"a receive whole", false, host::kResultDone, {false, false, true, 21600, 21600}, Kind::kDone, false, false},
      {"the voice dialog cancelled", false, host::kResultListCancelled, {}, Kind::kListCancelled, false, false},
      {"a receive that failed", false, host::kResultFailed, {false, false, true, 300, 21600}, Kind::kFailed, false, false},
      {"a receive stopped before its data", false, host::kResultFailed, {false, true, false, 0, 0},
       Kind::kStoppedBeforeData, false, false},
      {"a receive stopped in its data: its failure is the stop's", false, host::kResultFailed,
       {false, true, true, 5152, 21600}, Kind::kDone, true, false},
      {"a receive stopped in its last wait has every frame", false, host::kResultFailed,
       {false, true, true, 21600, 21600}, Kind::kDone, false, false},
      {"a receive cancelled", false, host::kResultDone, {true, false, true, 3000, 21600}, Kind::kDone, true, false},
      {"a send whole", true, host::kResultDone, {false, false, true, 200, 200}, Kind::kDone, false, false},
      {"a send stopped in its data lacks the end message", true, host::kResultFailed, {false, true, true, 100, 200},
       Kind::kDone, true, true},
      {"a send stopped before its data", true, host::kResultFailed, {false, true, false, 0, 200},
       Kind::kStoppedBeforeData, false, false},
      {"a send cancelled", true, host::kResultDone, {true, false, true, 64, 200}, Kind::kDone, true, false},
      {"a send that failed, its dialogs not watching", true, host::kResultFailed, {}, Kind::kFailed, false, false},
      {"a result word no host expects", true, host::kResultNoHandler, {}, Kind::kUnknownResult, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TransferEnd end = DecideTransferEnd(c.sending, TransferResult{c.result, "summary", "detail", {}}, c.seen);
    EXPECT_EQ(end.kind, c.kind);
    EXPECT_EQ(end.partial, c.partial);
    EXPECT_EQ(end.stoppedInData, c.stoppedInData);
    EXPECT_EQ(end.seen.framesMoved, c.seen.framesMoved);
  }
}

}  // namespace
}  // namespace jobs
