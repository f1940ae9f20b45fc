/*
 * Turns a wave and the choices made about it into a block of float samples that a sound thread can
 * read without touching the wave again. MakePlayback settles the selection and the loop as one
 * range of frames, copies that range, and restates the loop and the start relative to it. AtRate
 * moves such a block to another rate, scaling those positions along with the samples. PlayHead
 * then hands it out buffer by buffer. The head keeps a pointer to the Playback and takes its start
 * when made, so any conversion comes first and the Playback must outlive the head.
 */
#include "audio/playback.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "editing/samples.h"
#include "wave/resample.h"

namespace audio {

namespace {

// The end is the loop's last frame, itself included, so a loop of one frame (end equal to start)
// does not count.
bool LoopsSomething(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty && l.end > l.start; }

// Full scale comes out alike for both widths: 64 in 8 bits and 16384 in 16 bits both give 0.5.
float ToFloat(int sample, int bits) { return static_cast<float>(sample) / (bits == 8 ? 128.0f : 32768.0f); }

// The sample of one frame that a send gives the FZ-1, as a float (fz1/ does the same in 16 bits).
float SentSample(const hostapp::Wave& w, std::size_t frame, SendChannel channel) {
  auto value = [&](int c) {
    const int s = editing::SampleAt(w, frame, c);
    return w.bitsPerSample == 8 ? s * 256 : s;
  };
  int v = value(0);
  if (w.channels > 1) {
    if (channel == SendChannel::kRight) v = value(1);
    // Each side is halved before the addition, so the sum stays within 16 bits; each half drops
    // its fraction, so 3 and 5 give 1 + 2 = 3.
    if (channel == SendChannel::kSum) v = static_cast<std::int16_t>(value(1) / 2 + value(0) / 2);
  }
  return static_cast<float>(v) / 32768.0f;
}

}  // namespace

std::optional<std::uint16_t> PlayedLoop(const hostapp::Wave& w) {
  // The mark counts loops from 1. A mark of 0, one past the list, or one on a loop that loops
  // nothing falls through to the search below.
  if (w.marks && w.marks->sustain >= 1 && w.marks->sustain <= w.loops.size() &&
      LoopsSomething(w.loops[w.marks->sustain - 1u]))
    return w.marks->sustain;
  for (std::size_t i = 0; i < w.loops.size(); ++i)
    if (LoopsSomething(w.loops[i])) return static_cast<std::uint16_t>(i + 1);
  return std::nullopt;
}

Playback MakePlayback(const hostapp::Wave& original, const PlayChoice& choice) {
  const hostapp::Wave resampled =
      choice.asFz1 && choice.resample ? hostapp::ResampleToNearestFz1Rate(original) : hostapp::Wave{};
  const hostapp::Wave& w = choice.asFz1 && choice.resample ? resampled : original;
  // A selection is of the wave in the slot; a resampled play takes the same stretch of time.
  const double scale = static_cast<double>(w.Frames()) / std::max<std::size_t>(original.Frames(), 1);

  editing::FrameRange range{0, w.Frames()};
  if (choice.selection) {
    const editing::FrameRange& s = *choice.selection;
    if (s.Empty() || s.end > original.Frames())
      throw std::invalid_argument("the selection is not within the wave's " + std::to_string(original.Frames()) +
                                  " frames");
    range = {static_cast<std::size_t>(std::lround(s.first * scale)),
             std::min(w.Frames(), static_cast<std::size_t>(std::lround(s.end * scale)))};
  }
  if (w.Frames() == 0) throw std::invalid_argument("the wave has no frames to play");

  Playback p;
  p.rate = choice.asFz1 ? hostapp::NearestFz1Rate(w.samplesPerSec) : w.samplesPerSec;
  p.channels = choice.asFz1 ? 1 : w.channels;
  if (choice.loop) {
    const std::optional<std::uint16_t> k = choice.loopAlone ? choice.loopAlone : PlayedLoop(w);
    if (!k) throw std::invalid_argument("the wave has no loop to play");
    if (*k < 1 || *k > w.loops.size() || !LoopsSomething(w.loops[*k - 1u]))
      throw std::invalid_argument("the wave has no loop " + std::to_string(*k));
    const hostapp::Loop& l = w.loops[*k - 1u];
    // The end frame is itself played, so it must be a frame of the wave, not one past it.
    if (l.end >= w.Frames()) throw std::invalid_argument("loop " + std::to_string(*k) + " goes past the wave's end");
    // The play starts at the selection's start when that is before the loop's end; the
    // samples begin at the loop's start if that lies before. A loop alone starts at its start.
    if (range.first > l.end) range.first = 0;
    if (choice.loopAlone) range.first = l.start;
    const std::size_t playFrom = range.first;
    range.first = std::min<std::size_t>(range.first, l.start);
    // A loop play runs to the loop's end whatever the selection's end was. With a loop of frames 1
    // to 2 and a selection from 2, the samples cover 1 to 3, the loop becomes {0, 2} and the start
    // 1.
    range.end = l.end + std::size_t{1};
    p.loop = editing::FrameRange{l.start - range.first, range.end - range.first};
    p.start = playFrom - range.first;
  }
  p.firstWaveFrame = static_cast<std::size_t>(std::lround(range.first / scale));
  p.waveFramesPerFrame = 1.0 / scale;
  p.samples.reserve(range.Length() * static_cast<std::size_t>(p.channels));
  for (std::size_t f = range.first; f < range.end; ++f) {
    if (choice.asFz1) {
      p.samples.push_back(SentSample(w, f, choice.channel));
    } else {
      for (int c = 0; c < w.channels; ++c) p.samples.push_back(ToFloat(editing::SampleAt(w, f, c), w.bitsPerSample));
    }
  }
  return p;
}

Playback AtRate(Playback p, std::uint32_t rate) {
  if (rate == p.rate || p.Frames() == 0) return p;
  const double ratio = static_cast<double>(rate) / p.rate;
  const auto frames = static_cast<std::size_t>(std::llround(p.Frames() * ratio));
  try {
    p.samples = hostapp::ConvertRate(p.samples, p.channels, ratio, SRC_SINC_MEDIUM_QUALITY);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("cannot convert the play to the sound system's rate: ") + e.what());
  }
  if (p.loop) {
    // Rounding could carry a position past the last frame, hence the bound.
    auto scaled = [&](std::size_t f) { return std::min(frames, static_cast<std::size_t>(std::llround(f * ratio))); };
    p.loop = editing::FrameRange{scaled(p.loop->first), scaled(p.loop->end)};
    p.start = scaled(p.start);
    // A loop that shrinks to nothing gets the frame before its end: 10 to 12 at a ratio of 0.1
    // becomes 1 to 1, then 0 to 1.
    if (p.loop->Empty()) p.loop->first = p.loop->end > 0 ? p.loop->end - 1 : 0;
  }
  p.rate = rate;
  p.waveFramesPerFrame /= ratio;
  return p;
}

std::size_t PlayHead::Fill(float* out, std::size_t frames, int outChannels) {
  const Playback& p = *playback_;
  const std::size_t total = p.Frames();
  const auto channels = static_cast<std::size_t>(p.channels);
  std::size_t next = next_.load(std::memory_order_relaxed);
  std::size_t played = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    // The wrap is made before a frame is read, not after, so between two calls the position may
    // rest on the loop's end.
    if (p.loop && next >= p.loop->end) next = p.loop->first;
    float* frame = out + i * static_cast<std::size_t>(outChannels);
    if (next >= total) {
      std::fill(frame, frame + outChannels, 0.0f);
      continue;
    }
    const float* in = p.samples.data() + next * channels;
    for (int c = 0; c < outChannels; ++c)
      frame[c] = channels == 1 ? in[0] : static_cast<std::size_t>(c) < channels ? in[c] : 0.0f;
    ++next;
    ++played;
  }
  // Stored once a buffer, so readers on other threads see the position move in steps of a buffer.
  // Relaxed order is enough, as the samples do not change during the play.
  next_.store(next, std::memory_order_relaxed);
  return played;
}

std::size_t PlayHead::WaveFrame() const {
  return playback_->firstWaveFrame +
         static_cast<std::size_t>(static_cast<double>(next_.load(std::memory_order_relaxed)) * playback_->waveFramesPerFrame);
}

}  // namespace audio
