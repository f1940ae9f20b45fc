// Plays a Playback through the machine's sound system: JACK, PulseAudio or ALSA, the one
// named or the first of them reachable, through RtAudio. Without RtAudio in the build, or
// with no sound system reachable, opening a player fails with the reason, and the rest of
// the program works on.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "audio/playback.h"

namespace audio {

enum class SoundSystem { kFirstReachable, kJack, kPulse, kAlsa };

// "jack", "pulse", "alsa" (the --audio names); none for another word.
std::optional<SoundSystem> SoundSystemNamed(std::string_view name);

// Why no sound can be played, said to the user as it is.
class SoundUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SoundPlayer {
 public:
  // Finds the sound system (trying each in turn for kFirstReachable: JACK, then PulseAudio,
  // then ALSA). Throws SoundUnavailable saying what was tried and why each failed.
  static std::unique_ptr<SoundPlayer> Open(SoundSystem which);
  virtual ~SoundPlayer() = default;

  // "JACK", "PulseAudio", "ALSA".
  virtual std::string SystemName() const = 0;
  // Stops what plays and starts `playback` (converted to the system's rate where it has one
  // of its own). Throws SoundUnavailable when the system refuses the stream.
  virtual void Play(Playback playback) = 0;
  virtual void Stop() = 0;
  // Whether a play is under way (false once a play without a loop has sent its last frame).
  virtual bool Playing() const = 0;
  // The wave's frame now playing; none when nothing plays.
  virtual std::optional<std::size_t> WaveFrame() const = 0;
  // The rate the stream runs at (the play's own, or the system's when it has one).
  virtual std::uint32_t StreamRate() const = 0;
};

}  // namespace audio
