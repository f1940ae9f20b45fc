// The clipboard's edits: a selection copied out of a wave (the clip), and a clip pasted into
// a wave at a frame or over a selection. A clip is a wave of its own: its frames, its format,
// and the loops that lie within it (so that a selection kept as a new slot keeps them); a
// paste takes its frames alone, converted first when its format is not the wave's.
//
// Loops follow the frames they loop, as the cuts' do (wave_edits.h): a paste over a selection
// drops the loops that the selection touches; the frames pasted move the loops after them
// later, and a loop that holds the frame pasted at grows by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/frame_range.h"
#include "wave/wave.h"

namespace editing {

// The frames of `range` as a wave: the wave's format, name and sampler record, the loops
// that lie within the range (moved by its start, keeping their FZ-1 loop numbers) and their
// marks. Throws std::invalid_argument for a range that is empty or goes past the wave's end.
hostapp::Wave CopyRange(const hostapp::Wave& wave, FrameRange range);

// `clip` in the format of `like` (channels, bits, rate): a stereo clip mixed to mono as a
// send sums it, a mono one put on both channels, 8 and 16 bits scaled, the rate converted with
// the resampler. Returns it as it is when the formats match.
hostapp::Wave ConvertedLike(const hostapp::Wave& clip, const hostapp::Wave& like);
// What ConvertedLike changes of the clip's format, in words ("44100 Hz stereo"), or empty.
std::string FormatDifference(const hostapp::Wave& clip, const hostapp::Wave& like);

// Puts the frames of `clip` (in the wave's format, see ConvertedLike) in place of the frames
// of `replaced`: at frame `replaced.first` when it is empty (up to the wave's end). Throws
// std::invalid_argument for a clip of no frames, of another format, a range past the end, or
// a wave that would grow beyond hostapp::kMaxWaveBytes. Returns the FZ-1 loop numbers dropped.
std::vector<std::uint16_t> Paste(hostapp::Wave& wave, FrameRange replaced, const hostapp::Wave& clip);

}  // namespace editing
