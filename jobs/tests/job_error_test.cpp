// A job's refusal: what the layers below throw is taken up into a JobError of the job's kind
// with the same words, and a JobError passes as it was thrown.
#include "jobs/job_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "jobs/tests/refusal_words.h"
#include "wave/sound_file.h"

namespace jobs {
namespace {

TEST(JobError, TakenUpKeepsTheWordsAndAJobsOwnKind) {
  EXPECT_EQ(TakenUp(JobError::Kind::kFailed, [] { return 7; }), 7) << "what the call gives, when it throws nothing";

  const std::optional<JobError> file = jobs_test::Thrown([] {
    TakenUp(JobError::Kind::kUnusable, [] { throw hostapp::WaveFileError("cannot read A.WAV: it is a FIFO"); });
  });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind(), JobError::Kind::kUnusable);
  EXPECT_STREQ(file->what(), "cannot read A.WAV: it is a FIFO");

  const std::optional<JobError> own = jobs_test::Thrown([] {
    TakenUp(JobError::Kind::kFailed, [] { throw JobError(JobError::Kind::kBadRequest, "--voices 0: no voice 0"); });
  });
  ASSERT_TRUE(own);
  EXPECT_EQ(own->kind(), JobError::Kind::kBadRequest) << "a job's own refusal keeps its kind";
  EXPECT_STREQ(own->what(), "--voices 0: no voice 0");
}

}  // namespace
}  // namespace jobs
