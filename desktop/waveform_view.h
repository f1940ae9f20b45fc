// Drawing a slot's wave with cairo: one lane per channel, each pixel column drawn as the
// extent of the frames under it (waveform.h), the loops shaded, the sustain loop marked "S"
// and the release loop "R" with lines at their ends and small triangles on top.
#pragma once

#include <cairo.h>

#include "desktop/waveform.h"
#include "hostapp/wave.h"

namespace desktop {

// Draws into the rectangle 0, 0, width, height of `cr`; an empty wave draws `emptyText`.
void DrawWaveform(cairo_t* cr, const hostapp::Wave* wave, const hostapp::LoopMarks& marks, int width, int height,
                  const char* emptyText);

}  // namespace desktop
