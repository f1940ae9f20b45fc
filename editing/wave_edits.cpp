/*
 * Changes a wave's frames, sample values, loops and header fields in place. The edits that take a
 * range check it before their first write, which is what leaves a refused wave untouched. Value
 * edits go through SampleAt and SetSampleAt, while cuts and reversal move whole frames of bytes.
 * Cuts settle the loops against the old frame numbers first and erase the data afterwards. Ranges
 * are half-open but loop ends are inclusive, and the loop comparisons below depend on that
 * difference.
 */
#include "editing/wave_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "editing/samples.h"
#include "wave/resample.h"

namespace editing {

namespace {

using hostapp::Wave;

// The empty check comes first, so r.end - 1 in the second message names a real last frame.
void CheckRange(const Wave& w, FrameRange r) {
  if (r.Empty()) throw std::invalid_argument("no frames are selected");
  if (r.end > w.Frames())
    throw std::invalid_argument("frames " + std::to_string(r.first) + " to " + std::to_string(r.end - 1) +
                                " go past the wave's end (" + std::to_string(w.Frames()) + " frames)");
}

bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

// Drops loop entry i: an entry in no use in its place, and no mark on it.
void DropLoop(Wave& w, std::size_t i, std::vector<std::uint16_t>& dropped) {
  // The entry is overwritten rather than erased, because erasing it would renumber the loops
  // behind it. Entry 0 is loop 1, hence the + 1 below; 0 in a mark means no loop.
  w.loops[i] = hostapp::UnusedLoop(static_cast<std::uint32_t>(i));
  const auto fz1Loop = static_cast<std::uint16_t>(i + 1);
  dropped.push_back(fz1Loop);
  if (w.marks && w.marks->sustain == fz1Loop) w.marks->sustain = 0;
  if (w.marks && w.marks->release == fz1Loop) w.marks->release = 0;
}

// Each sample of `range` through `f(sample, frameIndexInRange)`.
template <typename F>
void MapSamples(Wave& w, FrameRange range, F f) {
  // The callback gets the frame's index within the range, counted from 0, which the fades use as
  // their position. Both channels of a frame get the same index.
  for (std::size_t frame = range.first; frame < range.end; ++frame)
    for (int c = 0; c < w.channels; ++c) SetSampleAt(w, frame, c, f(SampleAt(w, frame, c), frame - range.first));
}

void EraseFrames(Wave& w, FrameRange cut) {
  const auto bpf = static_cast<std::size_t>(w.BytesPerFrame());
  w.data.erase(w.data.begin() + static_cast<std::ptrdiff_t>(cut.first * bpf),
               w.data.begin() + static_cast<std::ptrdiff_t>(cut.end * bpf));
}

}  // namespace

std::vector<std::uint16_t> TrimToRange(Wave& w, FrameRange keep) {
  CheckRange(w, keep);
  std::vector<std::uint16_t> dropped;
  for (std::size_t i = 0; i < w.loops.size(); ++i) {
    hostapp::Loop& l = w.loops[i];
    if (!InUse(l)) continue;
    // The loop's last frame must itself be kept, so its inclusive end is compared with < against
    // the exclusive keep.end. A loop cut at either side is dropped, not shortened.
    if (l.start >= keep.first && l.end < keep.end) {
      l.start -= static_cast<std::uint32_t>(keep.first);
      l.end -= static_cast<std::uint32_t>(keep.first);
    } else {
      DropLoop(w, i, dropped);
    }
  }
  // The tail goes first: erasing the head first would shift the data and make keep.end point at
  // the wrong frame.
  EraseFrames(w, {keep.end, w.Frames()});
  EraseFrames(w, {0, keep.first});
  return dropped;
}

std::vector<std::uint16_t> DeleteRange(Wave& w, FrameRange cut) {
  CheckRange(w, cut);
  if (cut.Length() == w.Frames()) throw std::invalid_argument("a wave cannot lose all its frames");
  std::vector<std::uint16_t> dropped;
  const auto length = static_cast<std::uint32_t>(cut.Length());
  for (std::size_t i = 0; i < w.loops.size(); ++i) {
    hostapp::Loop& l = w.loops[i];
    // A loop that ends before the cut keeps its numbers. One that starts at or after cut.end moves
    // back by the length, so deleting frame 3 turns 4-6 into 3-5. What remains overlaps the cut
    // and is dropped.
    if (!InUse(l) || l.end < cut.first) continue;
    if (l.start >= cut.end) {
      l.start -= length;
      l.end -= length;
    } else {
      DropLoop(w, i, dropped);
    }
  }
  EraseFrames(w, cut);
  return dropped;
}

void Silence(Wave& w, FrameRange range) {
  CheckRange(w, range);
  MapSamples(w, range, [](int, std::size_t) { return 0L; });
}

// One peak and one factor serve all channels, which keeps their balance.
double Normalise(Wave& w, FrameRange range) {
  CheckRange(w, range);
  int peak = 0;
  for (std::size_t frame = range.first; frame < range.end; ++frame)
    for (int c = 0; c < w.channels; ++c) peak = std::max(peak, std::abs(SampleAt(w, frame, c)));
  // A silent range has no peak to divide by; 1.0 reports that nothing was scaled.
  if (peak == 0) return 1.0;
  const double factor = static_cast<double>(FullScale(w)) / peak;
  MapSamples(w, range, [factor](int s, std::size_t) { return Scaled(s, factor); });
  return factor;
}

void ChangeGain(Wave& w, FrameRange range, double decibels) {
  CheckRange(w, range);
  // Refuses NaN and infinities before pow can turn them into a useless factor.
  if (!std::isfinite(decibels)) throw std::invalid_argument("the gain is not a number of decibels");
  const double factor = std::pow(10.0, decibels / 20.0);
  MapSamples(w, range, [factor](int s, std::size_t) { return Scaled(s, factor); });
}

void FadeIn(Wave& w, FrameRange range) {
  CheckRange(w, range);
  // With one frame, last would be 0 and the fade would divide by it.
  if (range.Length() < 2) return;
  const double last = static_cast<double>(range.Length() - 1);
  MapSamples(w, range, [last](int s, std::size_t k) { return Scaled(s, k / last); });
}

void FadeOut(Wave& w, FrameRange range) {
  CheckRange(w, range);
  if (range.Length() < 2) return;
  const double last = static_cast<double>(range.Length() - 1);
  MapSamples(w, range, [last](int s, std::size_t k) { return Scaled(s, (last - k) / last); });
}

void Reverse(Wave& w, FrameRange range) {
  CheckRange(w, range);
  const auto bpf = static_cast<std::size_t>(w.BytesPerFrame());
  // Swaps frames from both ends towards the middle. Whole frames of bpf bytes move, so left and
  // right stay in order; an odd middle frame stays put.
  for (std::size_t a = range.first, b = range.end - 1; a < b; ++a, --b)
    std::swap_ranges(w.data.begin() + static_cast<std::ptrdiff_t>(a * bpf),
                     w.data.begin() + static_cast<std::ptrdiff_t>((a + 1) * bpf),
                     w.data.begin() + static_cast<std::ptrdiff_t>(b * bpf));
  // Frame f lands on mirror - f. For the range {1, 8} mirror is 8, so a loop on 1-2 becomes 6-7:
  // its old end gives the new start, and the old start is saved before it is overwritten.
  const auto mirror = static_cast<std::uint32_t>(range.first + range.end - 1);
  for (hostapp::Loop& l : w.loops) {
    if (!InUse(l) || l.start < range.first || l.end >= range.end) continue;
    const std::uint32_t start = l.start;
    l.start = mirror - l.end;
    l.end = mirror - start;
  }
}

int RemoveDcOffset(Wave& w, FrameRange range) {
  CheckRange(w, range);
  int largest = 0;
  for (int c = 0; c < w.channels; ++c) {
    double sum = 0;
    for (std::size_t frame = range.first; frame < range.end; ++frame) sum += SampleAt(w, frame, c);
    // The mean is rounded to a whole sample, so a channel whose mean is under half a sample from
    // zero is skipped.
    const long offset = std::lround(sum / static_cast<double>(range.Length()));
    if (offset == 0) continue;
    largest = std::max(largest, static_cast<int>(std::labs(offset)));
    for (std::size_t frame = range.first; frame < range.end; ++frame) SetSampleAt(w, frame, c, SampleAt(w, frame, c) - offset);
  }
  return largest;
}

void MixToMono(Wave& w) {
  if (w.channels != 2) throw std::invalid_argument("only a stereo wave is mixed to mono");
  // The copy carries over loops, name and the other fields. The mix is built beside the original
  // because both channels are still being read from it.
  Wave mono = w;
  mono.channels = 1;
  mono.data.assign(w.data.size() / 2, 0);
  for (std::size_t frame = 0; frame < w.Frames(); ++frame)
    SetSampleAt(mono, frame, 0, SampleAt(w, frame, 1) / 2 + SampleAt(w, frame, 0) / 2);
  w = std::move(mono);
}

void ResampleToFz1Rate(Wave& w, std::uint32_t rate) {
  if (!hostapp::IsFz1Rate(rate))
    throw std::invalid_argument(std::to_string(rate) + " Hz is not an FZ-1 rate (36000, 18000 or 9000)");
  // The wave is replaced only once the converter has returned its result.
  w = hostapp::ResampleToRate(w, rate);
}

void SetName(Wave& w, const std::string& name) {
  if (name.empty()) {
    w.name.reset();
  } else {
    w.name = name.substr(0, kNameLength);
  }
}

void SetUnityNote(Wave& w, int note) {
  if (note < 0 || note > 127) throw std::invalid_argument("a unity note is a MIDI note, 0 to 127");
  // A new record gets its sample period from the wave's rate, 27778 ns at 36000 Hz. An existing
  // record keeps its period and only its note changes.
  if (!w.sampler) {
    w.sampler = hostapp::Sampler{};
    if (w.samplesPerSec > 0) w.sampler->samplePeriod = static_cast<std::uint32_t>(std::lround(1e9 / w.samplesPerSec));
  }
  w.sampler->unityNote = static_cast<std::uint32_t>(note);
}

}  // namespace editing
