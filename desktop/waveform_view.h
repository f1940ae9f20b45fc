// Drawing a slot's wave with cairo: one lane per channel, each pixel column drawn as the
// extent of the frames under it (waveform.h), the loops shaded and outlined, the sustain and
// the release loop with lines at their ends and labelled "S sustain" and "R release" in a
// strip above the wave. An editor
// adds the part shown (zoom and scroll), a time ruler, the selection, the cursor and the
// place a play has reached.
#pragma once

#include <cairo.h>

#include "desktop/wave_view.h"
#include "desktop/waveform.h"
#include "wave/wave.h"

namespace desktop {

// The height of the ruler strip at the top when EditorMarks::ruler is set.
inline constexpr int kRulerHeight = 16;

// Draws into the rectangle 0, 0, width, height of `cr`; an empty wave draws `emptyText`.
void DrawWaveform(cairo_t* cr, const hostapp::Wave* wave, const hostapp::LoopMarks& marks, int width, int height,
                  const char* emptyText, const EditorMarks& editor = {});

}  // namespace desktop
