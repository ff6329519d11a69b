// Map visibility: which parts of the terrain around the camera can be seen, as bit
// grids of cells at five resolutions, per visibility type (0 direct, 1 reflection).
// Game thread.
#pragma once
#include <cstdint>

// The first word of a level's bit grid (rows from the window's top, cell x at bit x & 31
// of word x >> 5) and, when end is given, the word after its last.
const uint32_t * MapVisGetLevel (uint32_t visType, uint32_t level, const uint32_t ** end);
