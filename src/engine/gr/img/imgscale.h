// Resampling of one ARGB 8888 level to other dimensions with a cubic convolution filter
// of chosen sharpness (0.5 is the Catmull-Rom spline, 0 a smooth curve without negative
// lobes). Pure function on caller-owned memory; any thread.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgfmt.h"

// Writes destDims.x x destDims.y pixels from sourceDims.x x sourceDims.y pixels, both
// unpadded. Exactly half of a power-of-two size in both directions takes a fixed 4 x 4
// filter; every other ratio the general resampler. Edges wrap around. Colours are
// weighted by alpha, so transparent pixels do not darken edges. Dimensions non-zero.
void ImgScale (uint32_t * dest, Coord2u destDims, const uint32_t * source, Coord2u sourceDims, float sharpness);
