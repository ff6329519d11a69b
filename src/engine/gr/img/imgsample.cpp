#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgdxtlocal.h"
#include "base/rtl/err.h"

unsigned ImgSampleAlphaDxt5 (const void * bits, EGrFormat format, Coord2u dims, ImgTexCoord uv) {
    ASSERT(bits);
    ASSERT(format == GR_FORMAT_DXT5);
    ASSERT(dims.x && dims.y);
    ASSERT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);

    // In single precision, as the texture code computes its coordinates.
    // Sides above 2^24 are not exact in single precision and can round past the edge.
    unsigned x = (unsigned)(uv.x * (float)(dims.x - 1));
    unsigned y = (unsigned)(uv.y * (float)(dims.y - 1));
    if (x > dims.x - 1)
        x = dims.x - 1;
    if (y > dims.y - 1)
        y = dims.y - 1;
    // Rows of blocks are rounded up: a level narrower than a block still has one.
    const unsigned blocksPerRow = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
    const uint8_t * block = (const uint8_t *)bits + ((y / DXT_BLOCK_CY) * blocksPerRow + x / DXT_BLOCK_CX) * 16;

    uint32_t alpha[2];
    ImgDxtRead(alpha, block, 2);
    const uint64_t codes = ((uint64_t)alpha[1] << 16) | (alpha[0] >> 16);
    const unsigned code = (unsigned)(codes >> (3 * ((y % DXT_BLOCK_CY) * DXT_BLOCK_CX + x % DXT_BLOCK_CX))) & 7;
    uint8_t values[8];
    ImgDxtAlphaValues(values, alpha[0] & 0xFF, (alpha[0] >> 8) & 0xFF);
    return values[code];
}
