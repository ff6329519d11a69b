// Block-compressed levels for image-file tests: runs of the kinds of block that the
// texture file coder treats apart (uniform alphas, solid colours, transparent blocks,
// and blocks with nothing in common), and pixel comparison of levels. Header only, for
// test programs.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"

namespace dxtblocks {

const EGrFormat FORMATS[] = {
    GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
    GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN,
};

// An RGB 565 colour (whose colour shows exactly in a solid block) in the blocks' pattern.
const uint16_t COMMON_COLOR  = 0x7BEF;
const uint8_t  COMMON_ALPHA4 = 9;
const uint8_t  COMMON_ALPHA8 = 77;

inline unsigned BlockBytes (EGrFormat format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}
inline bool HasAlphaHalf (EGrFormat format) { return format != GR_FORMAT_DXT1; }
inline bool HasColorHalf (EGrFormat format) { return format != GR_FORMAT_DXTA; }

inline uint32_t Blocks (Coord2u dims) {
    return ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

inline void Put32 (uint8_t * p, uint32_t v) { memcpy(p, &v, 4); }

// Fills `count` blocks with runs (1 to 40 blocks) of one alpha kind and one colour
// kind each, so that runs of every length and every change of kind occur.
inline void Fill (EGrFormat format, uint8_t * level, uint32_t count, std::mt19937 & rng) {
    const unsigned blockBytes = BlockBytes(format);
    const bool explicitAlpha  = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
    const unsigned colorAt    = HasAlphaHalf(format) ? 8 : 0;
    uint32_t i = 0;
    while (i < count) {
        const unsigned alphaKind = rng() % 4, colorKind = rng() % 4;
        for (uint32_t run = 1 + rng() % 40; run && i < count; --run, ++i) {
            uint8_t * block = level + i * blockBytes;
            for (unsigned w = 0; w < blockBytes / 4; ++w)
                Put32(block + 4 * w, (uint32_t)rng());
            if (HasAlphaHalf(format) && alphaKind) {
                if (explicitAlpha) {
                    const uint32_t v = alphaKind == 1 ? 0 : alphaKind == 2 ? COMMON_ALPHA4 : 1 + rng() % 15;
                    Put32(block, v * 0x11111111u);
                    Put32(block + 4, v * 0x11111111u);
                }
                else {
                    // Index 0 shows alpha 0, or the common alpha; the third kind shows
                    // ((6 x 200) + 100 + 3) / 7 = 186 through index 2 everywhere.
                    const uint64_t half = alphaKind == 1 ? (rng() & 0xFF00)
                                        : alphaKind == 2 ? (COMMON_ALPHA8 | (rng() & 0xFF00))
                                        : (200 | 100 << 8 | 0x2 * 0x249249249249ull << 16);
                    Put32(block, (uint32_t)half);
                    Put32(block + 4, (uint32_t)(half >> 32));
                }
            }
            if (HasColorHalf(format) && colorKind) {
                uint32_t endpoints, indices;
                if (colorKind == 1) {
                    endpoints = COMMON_COLOR | (rng() & 0xFFFF0000);
                    indices = 0;
                }
                else if (colorKind == 2) {
                    endpoints = (rng() & 0xFFFF) | ((rng() & 0xFFFF) << 16);
                    indices = 0x55555555;
                }
                else {
                    // Transparent in DXT1; a black block in formats with an alpha half.
                    const uint32_t a = rng() & 0xFFFF, b = rng() & 0xFFFF;
                    endpoints = a <= b ? a | b << 16 : b | a << 16;
                    indices = 0xFFFFFFFF;
                }
                Put32(block + colorAt, endpoints);
                Put32(block + colorAt + 4, indices);
            }
        }
    }
}

// Whether two levels of `count` blocks show the same pixels (a transparent DXT1 pixel
// is transparent whatever colour its block's ends make).
inline bool SamePixels (EGrFormat format, const void * a, const void * b, uint32_t count, uint32_t * firstBad = nullptr) {
    unsigned alphaEnc, colorEnc;
    ImgDxtGetCoding(format, &alphaEnc, &colorEnc);
    const unsigned blockBytes = BlockBytes(format);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t wa[4], wb[4], pa[16], pb[16];
        memcpy(wa, (const uint8_t *)a + i * blockBytes, blockBytes);
        memcpy(wb, (const uint8_t *)b + i * blockBytes, blockBytes);
        ImgDxtDecodeBlock(pa, wa, alphaEnc, colorEnc);
        ImgDxtDecodeBlock(pb, wb, alphaEnc, colorEnc);
        if (format == GR_FORMAT_DXT1) {
            for (unsigned k = 0; k < 16; ++k) {
                pa[k] = pa[k] >> 24 ? pa[k] : 0;
                pb[k] = pb[k] >> 24 ? pb[k] : 0;
            }
        }
        if (memcmp(pa, pb, sizeof(pa))) {
            if (firstBad)
                *firstBad = i;
            return false;
        }
    }
    return true;
}

} // namespace dxtblocks
