// Horizon culling: which cells of a regular grid on the ground plane (x, y) lie under
// the current view frustum. Per row one conservative span of cells [x0, x1] covering
// the frustum's footprint; the map marks those spans visible every frame.
//
// Threads: the thread that drives the graphics device (it reads the current frustum).
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct GrCullRange {
    int32_t min;
    int32_t max;            // rows min <= r < max
};

struct GrCullSpan {
    int32_t x0;
    int32_t x1;
};

struct GrCullBounds {
    int32_t x0, y0, x1, y1; // in cells
};

// gridStep: cell size, both above 0. rows: one span per row of the range (rows the
// footprint misses get {0, 0}); null only for an empty range, and then bounds must be
// given. bounds, when given, receives the footprint's box in cells.
void GrCullHorzLines (const MathVec2 & gridStep, const GrCullRange & range, GrCullSpan rows[], GrCullBounds * bounds);
