// What a play of a slot's wave sends to the sound system, worked out before the sound
// system is touched: the samples as floats, their rate, and the loop the play goes round.
// A play is the wave or a selection of it; a loop play is the start up to the sustain
// loop's end once, then the loop over and over, so that the seam is heard; a play "as the
// FZ-1" is what a send puts in the instrument: one channel (as a send takes a stereo
// wave), at the FZ-1 rate the send's rate code gives (so a wave of another rate is heard at
// the wrong pitch, as the FZ-1 would play it) or converted to that rate first when the send
// resamples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "editing/frame_range.h"
#include "wave/wave.h"

namespace audio {

// What a send takes of a stereo wave.
enum class SendChannel { kLeft, kRight, kSum };

struct PlayChoice {
  std::optional<editing::FrameRange> selection;  // none: the whole wave
  bool loop = false;
  // With `loop`: this loop alone (its FZ-1 loop number), from its start and round it, so its
  // seam is heard over and over; none: the start up to the loop played, then the loop.
  std::optional<std::uint16_t> loopAlone;
  bool asFz1 = false;
  bool resample = false;  // with asFz1: the wave converted to its FZ-1 rate first
  SendChannel channel = SendChannel::kSum;
};

struct Playback {
  int channels = 1;
  std::uint32_t rate = 36000;
  std::vector<float> samples;  // interleaved, -1.0 to 1.0
  // The loop, in frames of `samples` (end one past its last frame); a play without one ends
  // at the last frame.
  std::optional<editing::FrameRange> loop;
  // The frame of `samples` the play starts at (a loop play from a selection inside the
  // loop starts there, and the loop's start lies before it).
  std::size_t start = 0;
  // The wave's frame at frame 0 of `samples`, and the wave's frames a played frame stands
  // for (not 1 when the play was converted), so a cursor can follow the play on the wave.
  std::size_t firstWaveFrame = 0;
  double waveFramesPerFrame = 1.0;

  std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The loop a loop play goes round: the one with the sustain mark, else the first loop that
// loops something (as a send chooses); its FZ-1 loop number, none when the wave has none.
std::optional<std::uint16_t> PlayedLoop(const hostapp::Wave& wave);

// Throws std::invalid_argument for a loop play of a wave with no loop (or without the loop
// asked for), a selection past the wave's end or an empty one, and as
// ResampleToNearestFz1Rate throws.
Playback MakePlayback(const hostapp::Wave& wave, const PlayChoice& choice);

// The play converted to `rate` (a sound system that runs at a rate of its own, as a JACK
// server does), with the loop scaled to it. Throws std::runtime_error when the converter fails.
Playback AtRate(Playback playback, std::uint32_t rate);

// Where a play is: the frames it sends, in order, round the loop for ever if it has one.
// Fill is called from the sound system's thread; Position may be read from any other.
class PlayHead {
 public:
  explicit PlayHead(const Playback& playback) : playback_(&playback), next_(playback.start) {}
  // Writes `frames` frames of `outChannels` channels (a mono play goes to every channel,
  // a stereo one's channels to the first two, the rest silent); past the end, silence.
  // Returns the frames of the play written.
  std::size_t Fill(float* out, std::size_t frames, int outChannels);
  bool Done() const { return !playback_->loop && next_.load() >= playback_->Frames(); }
  // The wave's frame now playing.
  std::size_t WaveFrame() const;

 private:
  const Playback* playback_;
  std::atomic<std::size_t> next_;  // the frame of samples to send next
};

}  // namespace audio
