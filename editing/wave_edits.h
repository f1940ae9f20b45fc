// The edits an editor makes to a slot's wave. Each changes the wave in place and throws
// std::invalid_argument, leaving the wave as it was, for a range that is empty or goes past
// the wave's end, or an edit that the wave cannot take (a mono mix of a mono wave).
//
// Loops follow the frames they loop: an edit that removes frames moves the loops after the
// cut back by the frames cut and drops the loops that the cut touches (their entries become
// entries in no use, so the others keep their FZ-1 loop numbers, and a sustain or release
// mark on a dropped loop becomes 0). Edits of the sample values keep every loop as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "editing/frame_range.h"
#include "wave/wave.h"

namespace editing {

// Keeps the frames of `keep` alone. Returns the FZ-1 loop numbers dropped.
std::vector<std::uint16_t> TrimToRange(hostapp::Wave& wave, FrameRange keep);

// Removes the frames of `cut` (not all of them: a wave keeps at least one frame). Returns
// the FZ-1 loop numbers dropped.
std::vector<std::uint16_t> DeleteRange(hostapp::Wave& wave, FrameRange cut);

// Sets the frames of `range` to the zero line.
void Silence(hostapp::Wave& wave, FrameRange range);

// Scales the frames of `range` so that the largest sample (of any channel) reaches full
// scale, 32767 (127 for 8-bit); a silent range is left as it is. Returns the factor used.
double Normalise(hostapp::Wave& wave, FrameRange range);

// Multiplies the frames of `range` by 10^(dB / 20), clipping at full scale.
void ChangeGain(hostapp::Wave& wave, FrameRange range, double decibels);

// A straight-line fade over `range`: frame k of n is multiplied by k / (n - 1) fading in
// (the first frame silent, the last as it was), (n - 1 - k) / (n - 1) fading out. A range
// of one frame is left as it is.
void FadeIn(hostapp::Wave& wave, FrameRange range);
void FadeOut(hostapp::Wave& wave, FrameRange range);

// The frames of `range` in reverse order. A loop that lies within the range is mirrored with
// its frames; one that reaches past either end of the range stays where it is.
void Reverse(hostapp::Wave& wave, FrameRange range);

// Takes away each channel's mean over `range` (rounded to a sample) from its samples there, so
// that they centre on the zero line. Returns the largest offset taken, in samples (0: none).
int RemoveDcOffset(hostapp::Wave& wave, FrameRange range);

// A stereo wave becomes mono: each frame L / 2 + R / 2, each halved toward zero, as a send's
// "sum" gives the FZ-1.
void MixToMono(hostapp::Wave& wave);

// Converts the wave to one of the FZ-1's rates (36000, 18000, 9000 Hz) with the converter of
// a send's resampling; loops scale with it. std::invalid_argument for another rate.
void ResampleToFz1Rate(hostapp::Wave& wave, std::uint32_t rate);

// The name as the FZ-1 shows it in its header: at most 12 characters.
inline constexpr std::size_t kNameLength = 12;
// Sets the name, cut to kNameLength characters; an empty name leaves the wave without one.
void SetName(hostapp::Wave& wave, const std::string& name);
// Sets the unity note (MIDI note 0..127), making a sampler record when there is none.
void SetUnityNote(hostapp::Wave& wave, int note);

}  // namespace editing
