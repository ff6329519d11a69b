// Map visibility: so far without visibility grids, nothing to reset or release.
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"

void MapVisReset () {
}

void MapVisDebugRelease () {
}

const uint32_t * MapVisGetLevel (uint32_t, uint32_t level, const uint32_t ** end) {
    // The least form: every cell visible (level L has 400 >> L rows of ((400 >> L) + 31) >> 5 words).
    static uint32_t s_allVisible[400 * 13];
    if (!s_allVisible[0]) {
        for (uint32_t & word : s_allVisible)
            word = 0xFFFFFFFF;
    }
    const uint32_t rows = 400u >> level, words = (rows + 31) >> 5;
    if (end)
        *end = s_allVisible + rows * words;
    return s_allVisible;
}
