/*
 * Copies a selection out of a wave as a clip, converts a clip to another wave's format, and pastes
 * its frames into a wave. Sample data and loops have to change together, so each edit adjusts
 * both. ConvertedLike comes before Paste when the formats differ, because Paste refuses a clip
 * with other channels or bits instead of converting it.
 */
#include "editing/clip_edits.h"

#include <cmath>
#include <stdexcept>

#include "editing/samples.h"
#include "editing/wave_edits.h"
#include "wave/resample.h"

namespace editing {

namespace {

using hostapp::Wave;

bool InUse(const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; }

bool SameFormat(const Wave& a, const Wave& b) {
  return a.channels == b.channels && a.bitsPerSample == b.bitsPerSample && a.samplesPerSec == b.samplesPerSec;
}

std::string Format(const Wave& w) {
  return std::to_string(w.samplesPerSec) + " Hz " + std::to_string(w.bitsPerSample) + "-bit " +
         (w.channels == 1 ? "mono" : "stereo");
}

}  // namespace

Wave CopyRange(const Wave& w, FrameRange range) {
  if (range.Empty()) throw std::invalid_argument("no frames are selected");
  if (range.end > w.Frames())
    throw std::invalid_argument("frames " + std::to_string(range.first) + " to " + std::to_string(range.end - 1) +
                                " go past the wave's end (" + std::to_string(w.Frames()) + " frames)");
  Wave clip = w;
  clip.parameterBlock.reset();
  // A loop's number is its place in the list, so only unused entries at the end can go. If loop 2
  // alone is left, the list shrinks to two entries and the unused first one stays to keep the
  // number.
  TrimToRange(clip, range);
  while (!clip.loops.empty() && !InUse(clip.loops.back())) clip.loops.pop_back();
  return clip;
}

std::string FormatDifference(const Wave& clip, const Wave& like) {
  return SameFormat(clip, like) ? std::string() : Format(clip);
}

Wave ConvertedLike(const Wave& clip, const Wave& like) {
  if (SameFormat(clip, like)) return clip;
  Wave w = clip;
  // Mixing comes first, so the loop below has to add a channel or scale samples but never has to
  // merge channels.
  if (w.channels == 2 && like.channels == 1) MixToMono(w);
  if (w.bitsPerSample != like.bitsPerSample || w.channels != like.channels) {
    Wave out = w;
    out.channels = like.channels;
    out.bitsPerSample = like.bitsPerSample;
    out.data.assign(w.Frames() * static_cast<std::size_t>(out.BytesPerFrame()), 0);
    for (std::size_t f = 0; f < w.Frames(); ++f) {
      for (int c = 0; c < out.channels; ++c) {
        // A mono source gives min(c, 0) = 0, so both output channels read its one channel.
        const int s = SampleAt(w, f, std::min(c, w.channels - 1));
        long v = s;
        // The scale between the two widths is 256: an 8-bit 100 becomes 25600, and 25600 comes
        // back as 100.
        if (w.bitsPerSample == 8 && out.bitsPerSample == 16) v = s * 256L;
        if (w.bitsPerSample == 16 && out.bitsPerSample == 8) v = std::lround(s / 256.0);
        SetSampleAt(out, f, c, v);
      }
    }
    w = std::move(out);
  }
  if (w.samplesPerSec != like.samplesPerSec) w = hostapp::ResampleToRate(w, like.samplesPerSec);
  return w;
}

// The checks all come before the first change, so a refused paste leaves the wave as it was.
std::vector<std::uint16_t> Paste(Wave& w, FrameRange replaced, const Wave& clip) {
  if (clip.Frames() == 0) throw std::invalid_argument("the clip holds no frames");
  if (clip.channels != w.channels || clip.bitsPerSample != w.bitsPerSample)
    throw std::invalid_argument("the clip is " + Format(clip) + ", the wave " + Format(w));
  if (replaced.first > w.Frames() || replaced.end > w.Frames() || replaced.end < replaced.first)
    throw std::invalid_argument("frame " + std::to_string(replaced.first) + " is past the wave's end (" +
                                std::to_string(w.Frames()) + " frames)");
  // The range is known to lie within the wave here, so the subtraction cannot wrap. Replacing 10
  // of 100 frames with a clip of 25 gives 115.
  const std::size_t frames = w.Frames() - replaced.Length() + clip.Frames();
  if (frames * static_cast<std::size_t>(w.BytesPerFrame()) > hostapp::kMaxWaveBytes)
    throw std::invalid_argument("the wave would hold more than " + std::to_string(hostapp::kMaxWaveBytes >> 20) +
                                " MiB");
  std::vector<std::uint16_t> dropped;
  const std::size_t at = replaced.first;
  if (!replaced.Empty() && replaced.Length() < w.Frames()) {
    // The selection goes as a cut takes it.
    dropped = DeleteRange(w, replaced);
  } else if (!replaced.Empty()) {
    // All of it: no frame of the wave is left for its loops.
    for (std::size_t i = 0; i < w.loops.size(); ++i) {
      if (!InUse(w.loops[i])) continue;
      // The entry is blanked, not erased, so the list keeps its length and the places that number
      // the loops.
      w.loops[i] = hostapp::UnusedLoop(static_cast<std::uint32_t>(i));
      dropped.push_back(static_cast<std::uint16_t>(i + 1));
    }
    if (w.marks) *w.marks = hostapp::LoopMarks{};
    w.data.clear();
  }
  const auto added = static_cast<std::uint32_t>(clip.Frames());
  for (hostapp::Loop& l : w.loops) {
    if (!InUse(l)) continue;
    // A loop's end is its last frame, hence >= for both. Five frames pasted at 15 turn loop 10 to
    // 20 into 10 to 25; pasted at 10 they move it to 15 to 25; pasted at 21 they leave it alone.
    if (l.start >= at) l.start += added;
    if (l.end >= at) l.end += added;
  }
  const auto bpf = static_cast<std::ptrdiff_t>(w.BytesPerFrame());
  w.data.insert(w.data.begin() + static_cast<std::ptrdiff_t>(at) * bpf, clip.data.begin(), clip.data.end());
  return dropped;
}

}  // namespace editing
