// A loop's seam drawn: the frames up to the loop's end followed by the frames from its start,
// joined as the FZ-1 plays them going round (seam_layout.h), so that a jump at the join (a
// click) is seen before it is heard. Each frame a point on a line, one lane per channel, both
// sides at one scale, said in the corner when it enlarges them.
#pragma once

#include <cairo.h>

#include "wave/wave.h"

namespace desktop {

// Draws the seam of `loop` (or, for none, a line saying there is no loop) into the
// rectangle 0, 0, width, height.
void DrawSeam(cairo_t* cr, const hostapp::Wave* wave, const hostapp::Loop* loop, int width, int height);

}  // namespace desktop
