// Small helpers private to the image library.
#pragma once
#include <cstdint>
#include <cstring>
#include "base/rtl/mathutil.h"
#include "engine/gr/img/imgfmt.h"

// Position of the highest set bit; 0 for 0 and 1.
inline unsigned ImgHighBitPos (uint32_t value) {
    return value ? 31u - (unsigned)__builtin_clz(value) : 0u;
}

inline Coord2u ImgLevelDims (Coord2u dims, unsigned level) {
    Coord2u result = { dims.x >> level, dims.y >> level };
    if (!result.x) result.x = 1;
    if (!result.y) result.y = 1;
    return result;
}

// Little-endian 32-bit fields of files at any alignment.
inline uint32_t ImgLoad32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline void ImgStore32 (uint8_t * p, uint32_t v) {
    memcpy(p, &v, 4);
}
