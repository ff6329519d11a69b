// Block walking shared by the blitters of block formats.
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/err.h"

// Calls proc(dest, source, block column, block row) for every 4 x 4 block that the
// extent (in pixels) touches, row by row. Each side advances by its step per block and
// by its block-row pitch per row of blocks (4 pixel rows for an uncompressed side).
template <class Proc>
void ImgDxtWalkBlocks (void * destBits, uint32_t destRowPitch, unsigned destStep,
                       const void * sourceBits, uint32_t sourceRowPitch, unsigned sourceStep,
                       Coord2u extent, Proc proc) {
    const unsigned cols = (extent.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
    const unsigned rows = (extent.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
    uint8_t * destRow = (uint8_t *)destBits;
    const uint8_t * sourceRow = (const uint8_t *)sourceBits;
    for (unsigned by = 0; by < rows; ++by, destRow += destRowPitch, sourceRow += sourceRowPitch) {
        uint8_t * dest = destRow;
        const uint8_t * source = sourceRow;
        for (unsigned bx = 0; bx < cols; ++bx, dest += destStep, source += sourceStep)
            proc(dest, source, bx, by);
    }
}

// Block words at any alignment.
inline void ImgDxtRead (uint32_t words[], const void * block, unsigned count) { memcpy(words, block, count * 4); }
inline void ImgDxtWrite (void * block, const uint32_t words[], unsigned count) { memcpy(block, words, count * 4); }

// Re-codes an interpolated alpha block as an explicit one (nibbles of the decoded alphas).
inline void ImgDxtAlpha8ToAlpha4 (uint32_t out[2], const uint32_t alpha[2]) {
    uint32_t pixels[DXT_BLOCK_PIXELS] = {};
    ImgDxtDecodeAlpha8(pixels, alpha);
    ImgDxtEncodeAlpha4(out, pixels);
}

// Encodes pixels into a colour block alone (codings without an alpha block).
inline void ImgDxtEncodeColorOnly (uint32_t out[2], uint32_t pixels[], unsigned alphaEnc, unsigned colorEnc) {
    uint32_t words[4];
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, pixels, alphaEnc, colorEnc);
    ASSERT(resultCount == 2);
    out[0] = words[0];
    out[1] = words[1];
}

// A blitter between block formats that handles each block on its own.
class CImgDxtBlockBlitter : public CImgBlitter {
public:
    typedef void (* BlockProc) (uint8_t * dest, const uint8_t * source);

    CImgDxtBlockBlitter (EGrFormat dest, EGrFormat source, uint32_t flags, BlockProc proc)
        : CImgBlitter(dest, source, flags), m_proc(proc) {}

    void Blt (void * destBits, const uint32_t *, const uint8_t *, uint32_t destPitch,
              const void * sourceBits, const uint32_t *, uint32_t sourcePitch, Coord2u extent) const override {
        const BlockProc proc = m_proc;
        ImgDxtWalkBlocks(destBits, destPitch, ImgFmtGetBitCount(DestFormat()) * 2,
            sourceBits, sourcePitch, ImgFmtGetBitCount(SourceFormat()) * 2, extent,
            [proc] (uint8_t * dest, const uint8_t * source, unsigned, unsigned) { proc(dest, source); });
    }

private:
    BlockProc m_proc;
};
