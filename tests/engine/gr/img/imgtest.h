// Shared by the image tests: a pixel's channels, an image block freed at the end of its
// scope, the sizes of its levels, little-endian words read from file bytes, and one level
// converted through ImgBlt.
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"

namespace imgtest {

// Channel i of an ARGB 8888 pixel: 0 blue .. 3 alpha.
inline uint32_t Chan (uint32_t c, unsigned i) { return (c >> (8 * i)) & 0xFF; }

// An image in one block (ImgAlloc) freed at the end of the scope.
struct Image {
    void ** bits;
    Image (EGrFormat format, Coord2u dims, unsigned levels) : bits(ImgAlloc(format, dims, levels, nullptr)) {}
    ~Image () { operator delete(bits); }
    Image (const Image &) = delete;
    Image & operator= (const Image &) = delete;
};

// The size of level n: each side halved n times, but never below one pixel.
inline Coord2u LevelDims (Coord2u dims, unsigned n) {
    return Coord2u { dims.x >> n ? dims.x >> n : 1, dims.y >> n ? dims.y >> n : 1 };
}

inline uint32_t Get32 (const uint8_t * p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// One level of dims pixels, converted by ImgBlt; returns the result code.
inline unsigned Blt (EGrFormat destFormat, void * dest, const uint32_t * destPalette,
                     EGrFormat sourceFormat, const void * source, const uint32_t * sourcePalette,
                     Coord2u dims, uint32_t flags = 0, const uint32_t * destPitch = nullptr,
                     const uint32_t * sourcePitch = nullptr) {
    void * const destBits[]         = { dest };
    const void * const sourceBits[] = { source };
    unsigned result = 0;
    ImgBlt(destBits, destPalette, destFormat, destPitch, sourceBits, sourcePalette, sourceFormat, sourcePitch,
        dims, 1, flags, &result);
    return result;
}

} // namespace imgtest
