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

inline uint16_t ImgLoad16 (const uint8_t * p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

inline void ImgStore16 (uint8_t * p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Big-endian fields (PSD files).
inline uint16_t ImgLoad16Be (const uint8_t * p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}

inline uint32_t ImgLoad32Be (const uint8_t * p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void ImgStore16Be (uint8_t * p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

inline void ImgStore32Be (uint8_t * p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
