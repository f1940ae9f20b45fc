/*
 * Keeps sums of what finished voices cost and prices the rest of a run from their averages. Full
 * and Empty add to separate sums and to one short history of which kind came last; RemainingMs
 * reads these only through the averages and adds up the voice under way and those to come.
 */
#include "jobs/run_estimate.h"

#include <algorithm>

namespace jobs {

namespace {

double Mean(std::uint64_t total, int count) { return count > 0 ? static_cast<double>(total) / count : 0.0; }

}  // namespace

void VoicesSeen::Full(std::uint64_t fixedMs, std::uint64_t dataMs, std::uint64_t frames) {
  ++full_;
  fullFixedMs_ += fixedMs;
  dataMs_ += dataMs;
  dataFrames_ += frames;
  recent_.push_back(true);
  // The oldest entry leaves once there are more than kRecentVoices, so six full voices among the
  // last eight give a share of 0.75.
  if (recent_.size() > kRecentVoices) recent_.pop_front();
}

void VoicesSeen::Empty(std::uint64_t ms) {
  ++empty_;
  emptyMs_ += ms;
  recent_.push_back(false);
  if (recent_.size() > kRecentVoices) recent_.pop_front();
}

double VoicesSeen::FullFixedMs() const { return Mean(fullFixedMs_, full_); }
double VoicesSeen::EmptyMs() const { return Mean(emptyMs_, empty_); }
// Weighted by frames, not by voice: 100 frames in 10 ms and 900 in 190 ms give 0.2 ms a frame.
double VoicesSeen::FrameMs() const { return dataFrames_ > 0 ? static_cast<double>(dataMs_) / static_cast<double>(dataFrames_) : 0.0; }
double VoicesSeen::FullFrames() const { return Mean(dataFrames_, full_); }
double VoicesSeen::RecentFullShare() const {
  if (recent_.empty()) return 1.0;
  return static_cast<double>(std::ranges::count(recent_, true)) / static_cast<double>(recent_.size());
}

std::optional<std::uint32_t> RemainingMs(const VoicesSeen& seen, const std::optional<VoiceUnderWay>& underWay,
                                         const std::vector<std::optional<std::uint64_t>>& toCome) {
  if (seen.Count() == 0) return std::nullopt;
  const double fullFixed = seen.FullFixedMs(), frameMs = seen.FrameMs();
  const double fullVoice = fullFixed + seen.FullFrames() * frameMs;
  // With a full voice at 700 ms, an empty one at 100 ms and a share of 0.75, an unknown voice
  // counts as 525 + 25 = 550 ms.
  const double unknownVoice = seen.RecentFullShare() * fullVoice + (1.0 - seen.RecentFullShare()) * seen.EmptyMs();
  double left = 0;
  if (underWay) {
    if (underWay->frames) {
      // The min keeps the unsigned difference at 0 when more frames have moved than the length
      // says.
      const std::uint64_t framesLeft = *underWay->frames - std::min(*underWay->frames, underWay->framesMoved);
      // Fixed time beyond the average counts as 0, so it does not eat into the time of the frames
      // left.
      left += static_cast<double>(framesLeft) * frameMs +
              std::max(0.0, fullFixed - static_cast<double>(underWay->fixedMsSoFar));
    } else {
      left += std::max(0.0, unknownVoice - static_cast<double>(underWay->fixedMsSoFar));
    }
  }
  for (const std::optional<std::uint64_t>& frames : toCome) {
    if (!frames) left += unknownVoice;
    else if (*frames == 0) left += seen.EmptyMs();
    else left += fullFixed + static_cast<double>(*frames) * frameMs;
  }
  // The cap lies just under the largest 32-bit value, so the cast stays in range.
  return static_cast<std::uint32_t>(std::min(left, 4e9));
}

}  // namespace jobs
