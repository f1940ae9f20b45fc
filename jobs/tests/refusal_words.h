// What a job refused, in words, for the jobs' tests: a check's answer, and what a call throws.
#pragma once

#include <optional>
#include <string>

#include "jobs/job_error.h"

namespace jobs_test {

// The words of a check's answer; empty when it refuses nothing.
inline std::string Words(const std::optional<jobs::JobError>& refusal) { return refusal ? refusal->what() : ""; }

// The JobError that `call` throws; nothing when it throws none.
template <class Call>
std::optional<jobs::JobError> Thrown(Call&& call) {
  try {
    call();
  } catch (const jobs::JobError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace jobs_test
