// How long the rest of a run over many voices takes, from what its voices done took. A voice
// that held samples and one that held none cost very differently (an empty voice ends as soon
// as the FZ-1 has said so, a full one moves its frames and then the driver waits for more),
// so the two are counted apart:
//
//   a voice to come           is taken to take
//   of known length N > 0     a full voice's time outside its data phase, and N frames at
//                             the pace of the data phases seen
//   known to be empty         an empty voice's time (none while no empty voice is seen)
//   of unknown length         as full or as empty in the share of the voices seen last
//                             (kRecentVoices): banks are mostly filled from voice 1 up, so
//                             the voices just seen tell most of those to come
//
// A full voice's frames, when its length is unknown, are as many as the full voices seen held
// on average. Nothing is estimated before a voice is done.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace jobs {

inline constexpr std::size_t kRecentVoices = 8;

// What the voices done took.
class VoicesSeen {
 public:
  // A voice done that held samples: its time outside the data phase and in it, and its frames.
  void Full(std::uint64_t fixedMs, std::uint64_t dataMs, std::uint64_t frames);
  // A voice done that held none, and its time.
  void Empty(std::uint64_t ms);

  int Count() const { return full_ + empty_; }
  // The time a full voice takes outside its data phase; an empty voice's time; a frame's
  // time in a data phase; a full voice's frames (each 0 while none is seen).
  double FullFixedMs() const;
  double EmptyMs() const;
  double FrameMs() const;
  double FullFrames() const;
  // The share of full voices among the voices seen last (1 while none is seen).
  double RecentFullShare() const;

 private:
  int full_ = 0, empty_ = 0;
  std::uint64_t fullFixedMs_ = 0, dataMs_ = 0, dataFrames_ = 0, emptyMs_ = 0;
  std::deque<bool> recent_;  // full or not, the latest last
};

// The voice under way: its length once known, its frames moved, and how long it has taken
// outside its data phase so far.
struct VoiceUnderWay {
  std::optional<std::uint64_t> frames;
  std::uint64_t framesMoved = 0;
  std::uint64_t fixedMsSoFar = 0;
};

// The time the run has left: the voice under way, if any, then the voices not begun (their
// lengths as known beforehand, else nothing). Nothing before any voice is done.
std::optional<std::uint32_t> RemainingMs(const VoicesSeen& seen, const std::optional<VoiceUnderWay>& underWay,
                                         const std::vector<std::optional<std::uint64_t>>& toCome);

}  // namespace jobs
