// Undo and redo for one slot's wave. Each edit is recorded as the bytes it changed: the
// sample data between the longest unchanged head and tail, and the wave's records (format,
// name, sampler record, loops, marks). Undo and redo swap those with the wave's, so a step
// undone gives back the wave byte for byte, and a step costs no more memory than what it
// changed (an edit of a selection keeps only the selection's bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "wave/wave.h"

namespace editing {

class EditHistory {
 public:
  // The cap: at most `maxSteps` steps holding at most `maxBytes`. Past it the oldest undo
  // steps go, then the redo steps furthest from the wave as it is; the step nearest to it
  // each way stays, so the last edit can always be undone (and the last undo redone) even
  // when it alone holds more than the cap (a slot's wave, and so a step, is at most 64 MiB).
  static constexpr std::size_t kDefaultSteps = 100;
  static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;
  explicit EditHistory(std::size_t maxSteps = kDefaultSteps, std::size_t maxBytes = kDefaultBytes);

  // Runs `edit` on the wave and records it as `what` ("Trim", "Fade in"), followed by what
  // `tell` says of the wave before and after it (": loop 1 removed"); the redo steps go.
  // An edit that throws leaves the wave as it was and records nothing (the exception goes
  // on); one that changes nothing records nothing. Returns whether a step was recorded.
  using Teller = std::function<std::string(const hostapp::Wave& before, const hostapp::Wave& after)>;
  bool Apply(hostapp::Wave& wave, std::string what, const std::function<void(hostapp::Wave&)>& edit,
             const Teller& tell = {});

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // What the next undo or redo does ("" when there is none).
  std::string UndoName() const { return undo_.empty() ? "" : undo_.back().what; }
  std::string RedoName() const { return redo_.empty() ? "" : redo_.back().what; }
  std::size_t UndoSteps() const { return undo_.size(); }
  // The bytes the steps hold, and the cap.
  std::size_t Bytes() const { return bytes_; }
  std::size_t MaxSteps() const { return maxSteps_; }
  std::size_t MaxBytes() const { return maxBytes_; }
  // The steps that the last Apply pushed out past the cap.
  std::size_t StepsDropped() const { return dropped_; }

  // Each returns false, leaving the wave alone, when there is no step to take.
  bool Undo(hostapp::Wave& wave);
  bool Redo(hostapp::Wave& wave);

  // Forgets every step (a new file in the slot).
  void Clear();

  // Which state the wave is in: the same number after undoing or redoing back to a state,
  // another after each new edit and after Clear; so a slot can tell it is as last saved.
  std::uint64_t State() const { return state_; }

 private:
  struct Step {
    std::string what;
    std::size_t head = 0;           // bytes at the data's start the edit kept
    std::size_t tail = 0;           // bytes at its end the edit kept
    std::vector<std::uint8_t> bytes;  // the other state's bytes between them
    hostapp::Wave records;            // the other state's records, with no data
    std::uint64_t state = 0;          // the other state's number
    std::size_t Size() const { return bytes.size() + sizeof(Step); }
  };
  static void Swap(hostapp::Wave& wave, Step& step);
  // Drops steps past the cap; returns how many.
  std::size_t Trim();

  std::size_t maxSteps_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;  // held by undo_ and redo_
  std::size_t dropped_ = 0;
  std::uint64_t state_ = 0;
  std::uint64_t states_ = 0;  // numbers given so far
  std::deque<Step> undo_;
  std::deque<Step> redo_;
};

}  // namespace editing
