// How a job refuses: one exception type for all of jobs/, with a kind, as a MIDI library has
// one error type that says which sort of error it is. Its what() is the sentence a face shows
// as it is ("cannot back up into DIR: it is no folder"); its kind says what sort of refusal it
// is, for a face that answers the sorts differently (fz1's exit statuses).
//
// A job that is asked to do something throws it. A check that only asks whether a job would
// refuse (a send of a wave, a loop chosen for a mark, port options that do not go together)
// gives back the JobError it would throw, or nothing. What the layers below throw (a file's
// hostapp::WaveFileError, an image's disk::DiskError, the platform's errors) a job takes up
// into a JobError of the kind it is for the job (TakenUp), so that a face knows of one type.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace jobs {

class JobError : public std::runtime_error {
 public:
  enum class Kind {
    kBadRequest,  // what was asked cannot be done as asked: options that do not go together,
                  // a voice list that is none, a loop the wave lacks, a folder that is the
                  // wrong one
    kUnusable,    // what was given cannot be read or used as what it should be: a file, a
                  // folder, a table, an image, a wave that an FZ-1 voice cannot take
    kFailed,      // work that began did not end as asked: a file or table not written, the
                  // port or the driver module not opened
  };

  JobError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Calls `call`, a job's call of the layers below, and takes what it throws up into a
// JobError of `kind` with the same words; a JobError passes as it is.
template <class Call>
decltype(auto) TakenUp(JobError::Kind kind, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const JobError&) {
    throw;
  } catch (const std::exception& e) {
    throw JobError(kind, e.what());
  }
}

}  // namespace jobs
