/*
 * Records each edit of a wave as the difference between its two states and replays it in either
 * direction. Apply compares the wave before and after the edit and stores the old side; Undo and
 * Redo exchange the stored side with the wave's and move the step to the other list, so one step
 * serves both ways. This works only if the wave is changed through the history alone. The byte
 * count has to follow each step that is added, dropped or resized.
 */
#include "editing/edit_history.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace editing {

namespace {

// The wave without its sample data.
hostapp::Wave RecordsOf(const hostapp::Wave& w) {
  hostapp::Wave r;
  r.channels = w.channels;
  r.bitsPerSample = w.bitsPerSample;
  r.samplesPerSec = w.samplesPerSec;
  r.name = w.name;
  r.sampler = w.sampler;
  r.loops = w.loops;
  r.marks = w.marks;
  return r;
}

// Exchanges the same fields that RecordsOf copies; a field added to one must be added to the
// other, or undo will not restore it.
void SwapRecords(hostapp::Wave& a, hostapp::Wave& b) {
  std::swap(a.channels, b.channels);
  std::swap(a.bitsPerSample, b.bitsPerSample);
  std::swap(a.samplesPerSec, b.samplesPerSec);
  std::swap(a.name, b.name);
  std::swap(a.sampler, b.sampler);
  std::swap(a.loops, b.loops);
  std::swap(a.marks, b.marks);
}

}  // namespace

EditHistory::EditHistory(std::size_t maxSteps, std::size_t maxBytes)
    : maxSteps_(std::max<std::size_t>(maxSteps, 1)), maxBytes_(maxBytes) {}

bool EditHistory::Apply(hostapp::Wave& wave, std::string what, const std::function<void(hostapp::Wave&)>& edit,
                        const Teller& tell) {
  hostapp::Wave before = wave;
  try {
    edit(wave);
  } catch (...) {
    wave = std::move(before);
    throw;
  }
  if (wave == before) return false;
  if (tell) what += tell(before, wave);

  const std::vector<std::uint8_t>& a = before.data;
  const std::vector<std::uint8_t>& b = wave.data;
  const std::size_t shorter = std::min(a.size(), b.size());
  const std::size_t head =
      static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(shorter), b.begin()).first -
                               a.begin());
  // The tail may not reach into the head. From 1 2 2 3 to 1 2 3 the head is 2, which leaves one
  // byte to compare, so the tail is 1 and the step keeps the single byte 2. Unlimited, the tail
  // would be 2, and head and tail together would exceed the new data.
  const std::size_t tail = static_cast<std::size_t>(
      std::mismatch(a.rbegin(), a.rbegin() + static_cast<std::ptrdiff_t>(shorter - head), b.rbegin()).first -
      a.rbegin());

  Step step{std::move(what), head, tail,
            std::vector<std::uint8_t>(a.begin() + static_cast<std::ptrdiff_t>(head),
                                      a.end() - static_cast<std::ptrdiff_t>(tail)),
            RecordsOf(before), state_};
  // states_ only counts up, so a state that was undone and then replaced never shares its number
  // with the new one.
  state_ = ++states_;
  for (const Step& s : redo_) bytes_ -= s.Size();
  redo_.clear();
  bytes_ += step.Size();
  undo_.push_back(std::move(step));
  dropped_ = Trim();
  return true;
}

void EditHistory::Swap(hostapp::Wave& wave, Step& step) {
  std::vector<std::uint8_t>& data = wave.data;
  // A wave changed behind the history's back cannot take the step.
  if (step.head + step.tail > data.size())
    throw std::logic_error("the wave is not the one the undo history recorded");
  const auto first = data.begin() + static_cast<std::ptrdiff_t>(step.head);
  const auto last = data.end() - static_cast<std::ptrdiff_t>(step.tail);
  std::vector<std::uint8_t> mine(first, last);
  // Equal lengths are overwritten in place, which spares moving the tail.
  if (mine.size() == step.bytes.size()) {
    std::copy(step.bytes.begin(), step.bytes.end(), first);
  } else {
    data.insert(data.erase(first, last), step.bytes.begin(), step.bytes.end());
  }
  step.bytes = std::move(mine);
  SwapRecords(wave, step.records);
}

bool EditHistory::Undo(hostapp::Wave& wave) {
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  // The size is taken off before Swap and added again after it, because the swap can change how
  // many bytes the step holds.
  bytes_ -= step.Size();
  Swap(wave, step);
  // After a first edit the wave is in state 1 and the step holds 0; undo makes that 0 and 1, and
  // redo turns it back.
  std::swap(state_, step.state);
  bytes_ += step.Size();
  redo_.push_back(std::move(step));
  Trim();  // the step undone may hold more than it did
  return true;
}

bool EditHistory::Redo(hostapp::Wave& wave) {
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  bytes_ -= step.Size();
  Swap(wave, step);
  std::swap(state_, step.state);
  bytes_ += step.Size();
  undo_.push_back(std::move(step));
  Trim();
  return true;
}

void EditHistory::Clear() {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
  state_ = ++states_;
}

std::size_t EditHistory::Trim() {
  const auto over = [this] { return undo_.size() + redo_.size() > maxSteps_ || bytes_ > maxBytes_; };
  std::size_t dropped = 0;
  // The last step of each list is never dropped, so with a cap of one step, one undo and one redo
  // step can both remain.
  for (std::deque<Step>* steps : {&undo_, &redo_}) {
    // The front of each is the step furthest from the wave as it is.
    while (over() && steps->size() > 1) {
      bytes_ -= steps->front().Size();
      steps->pop_front();
      ++dropped;
    }
  }
  return dropped;
}

}  // namespace editing
