/*
 * Converts images between formats, a whole mip chain or a rectangle of one, with blitters that
 * enter themselves in a hash table as they are constructed. ImgFindBlitter picks one direct
 * blitter or a pair that goes through ARGB 8888, and that choice serves every level of a call.
 * ImgBlt runs it over whole levels. ImgBltRect follows its rectangle down the chain, converts the
 * part that is whole blocks in both images, and has ImgBltRebuildRect derive the rest from the
 * destination level above, so levels must be finished from the largest down. Blitters must be
 * registered before a conversion looks for them.
 */
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"

namespace {

// Zero-initialised before any static initialiser runs, so blitters of every file may
// register in any order.
const unsigned BLT_SLOTS = 127;
// Heads of chains linked through m_next, newest entry first. The table holds plain pointers, so a
// registered blitter must outlive every lookup.
CImgBlitter *  s_slots[BLT_SLOTS];

// The two-pass route converts a level in strips of rows through a buffer of about this
// size, which stays in cache and avoids a full-image allocation per conversion.
const uint32_t STRIP_BYTES = 64 * 1024;

unsigned SlotOf (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags) {
    // The value before the modulo is different for each triple in range (formats below GR_FORMATS,
    // flags below 8). The modulo can put several triples in one slot, which is why a lookup
    // compares all three fields.
    return ((destFormat * GR_FORMATS + sourceFormat) * 8 + bltFlags) % BLT_SLOTS;
}

// Rows per strip: a whole number of blocks of every format (4 rows).
uint32_t StripRows (uint32_t width) {
    // A row takes width * 4 bytes as ARGB 8888: width 256 gives 65536 / 1024 = 64 rows. The mask
    // rounds down to a multiple of 4, so width 10000 gives 1, then 0, and the minimum below takes
    // over. The width must not be zero.
    const uint32_t rows = (STRIP_BYTES / (width * 4)) & ~3u;
    return rows < DXT_BLOCK_CY ? DXT_BLOCK_CY : rows;
}

// Source to ARGB 8888 to destination, one strip of rows at a time.
void BltTwoPass (const CImgBlitter * passOne, const CImgBlitter * passTwo, uint32_t * buffer, uint32_t stripRows,
                 uint8_t * dest, const uint32_t * destPalette, const uint8_t * inverse, uint32_t destPitch,
                 uint32_t destBlockY, const uint8_t * source, const uint32_t * sourcePalette,
                 uint32_t sourcePitch, uint32_t sourceBlockY, Coord2u extent) {
    // Each strip starts at a multiple of stripRows, itself a multiple of 4, so the divisions by
    // block height below are exact and no block is split between strips. Only the last strip may
    // be shorter.
    for (uint32_t y = 0; y < extent.y; y += stripRows) {
        const Coord2u strip = { extent.x, extent.y - y < stripRows ? extent.y - y : stripRows };
        // The buffer is packed to the width of this level, not to that of level 0, and is
        // overwritten by each strip.
        passOne->Blt(buffer, nullptr, nullptr, extent.x * 4,
            source + (size_t)(y / sourceBlockY) * sourcePitch, sourcePalette, sourcePitch, strip);
        // Only this pass sees the destination, so it alone takes the destination palette and its
        // inverse table.
        passTwo->Blt(dest + (size_t)(y / destBlockY) * destPitch, destPalette, inverse, destPitch,
            buffer, nullptr, extent.x * 4, strip);
    }
}

// One axis of the exact near edge of a rectangle, in blocks of its image: whole plus
// num / den of a block. Halving a level can leave an edge inside a block (or pixel).
struct Edge {
    // Rounded down, this is the block that contains the edge. The fraction stays below one because
    // Halve adds at most the old den to num while doubling den.
    uint32_t whole;
    uint32_t num;
    uint32_t den;                        // a power of two, at most 2^12

    // First whole block at or after the edge: 2 + 1/2 gives 3, while exactly 3 stays 3.
    uint32_t Inner () const { return whole + (num ? 1 : 0); }
    // Position in pixels times `scale` (a multiple of den).
    uint64_t Scaled (uint32_t blockSize, uint64_t scale) const {
        return ((uint64_t)whole * den + num) * blockSize * (scale / den);
    }
    // Moves the edge to the next smaller level without rounding. An odd whole leaves half a block
    // in the fraction: 5 becomes 2 + 1/2, then 1 + 1/4. With an even whole the fraction is just
    // halved, and a zero fraction goes back to den 1.
    void Halve () {
        if (whole & 1) {
            num += den;
            den *= 2;
        }
        else if (num)
            den *= 2;
        else
            den = 1;
        whole >>= 1;
    }
};

// The near edges (in blocks of each image) from which both images are whole blocks:
// the image with the larger blocks moves to its next block edge and the other follows.
void NearEdges (const Edge & dest, uint32_t destBlock, const Edge & source, uint32_t sourceBlock,
                uint32_t * x, uint32_t * sx) {
    // Both denominators are powers of two, so the larger is a multiple of the other and both edges
    // become integers in one unit.
    const uint64_t scale = dest.den > source.den ? dest.den : source.den;
    if (sourceBlock < destBlock) {
        *x = dest.Inner();
        // The source moves by as many pixels as the destination did. With destination blocks of 4
        // at 2 + 1/2 (pixel 10) and source pixels at 3, scale is 2 and x is 3: 6 + 24 - 20 = 10,
        // and 10 / 2 puts the source at 5, two pixels on like the destination (10 to 12). The
        // division is exact only when SamePhase holds.
        const uint64_t pixels = source.Scaled(sourceBlock, scale) + (uint64_t)*x * destBlock * scale
            - dest.Scaled(destBlock, scale);
        *sx = (uint32_t)(pixels / (scale * sourceBlock));
    }
    else if (destBlock < sourceBlock) {
        *sx = source.Inner();
        const uint64_t pixels = dest.Scaled(destBlock, scale) + (uint64_t)*sx * sourceBlock * scale
            - source.Scaled(sourceBlock, scale);
        *x = (uint32_t)(pixels / (scale * destBlock));
    }
    else {
        *x  = dest.Inner();
        *sx = source.Inner();
    }
}

// Whether both edges sit at the same place within the smaller of the two blocks (within
// one pixel when either block is a pixel), so that a level can be converted directly.
bool SamePhase (const Edge & dest, uint32_t destBlock, const Edge & source, uint32_t sourceBlock) {
    const uint64_t scale = dest.den > source.den ? dest.den : source.den;
    // With blocks of 4 in both images, edges at 2 + 1/2 and 3 blocks are pixels 10 and 12. At
    // scale 2 the period is 8 and the remainders are 4 and 0, so no shift by whole blocks lines
    // them up.
    const uint64_t period = (uint64_t)(destBlock < sourceBlock ? destBlock : sourceBlock) * scale;
    return dest.Scaled(destBlock, scale) % period == source.Scaled(sourceBlock, scale) % period;
}

// Rounds up so that a far edge still covers a partly touched block: 5 becomes 3.
uint32_t HalveUp (uint32_t v) { return (v + 1) / 2; }

// Palettes take part only for paletted formats, which must have one (the assertion
// names the argument).
#define SELECT_PALETTE(format, palette) do {            \
        if (ImgFmtClassify(format) & IMG_FMT_PALETTED)  \
            ASSERT(palette);                            \
        else                                            \
            palette = nullptr;                          \
    } while (0)

} // namespace

CImgBlitter::CImgBlitter (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_bltFlags(bltFlags), m_next(nullptr) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(bltFlags < 8);
    // The new entry goes to the head of its chain, so a second blitter for the same triple would
    // hide the first.
    ASSERT(!ImgBltLookup(destFormat, sourceFormat, bltFlags));
    CImgBlitter ** slot = &s_slots[SlotOf(destFormat, sourceFormat, bltFlags)];
    m_next = *slot;
    *slot  = this;
}

// Returns null both for arguments out of range and for a triple that nobody registered, so callers
// can probe for a direct route without an assertion.
const CImgBlitter * ImgBltLookup (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags) {
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS || bltFlags >= 8)
        return nullptr;
    for (const CImgBlitter * b = s_slots[SlotOf(destFormat, sourceFormat, bltFlags)]; b; b = b->m_next)
        if (b->m_destFormat == destFormat && b->m_sourceFormat == sourceFormat && b->m_bltFlags == bltFlags)
            return b;
    return nullptr;
}

// Prefers a direct blitter and otherwise returns the pair through ARGB 8888; passTwo is null
// exactly when the direct route was found. The flags go to the second pass, the one that writes
// the destination, while the first fills scratch memory and uses flags 0. Both halves of the pair
// must be registered, even when one side is already ARGB 8888.
void ImgFindBlitter (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags, bool palettesEqual,
                     const CImgBlitter ** passOne, const CImgBlitter ** passTwo) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // A paletted image copies to another palette only by decoding and re-quantising.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || palettesEqual) {
        if ((*passOne = ImgBltLookup(destFormat, sourceFormat, bltFlags)) != nullptr) {
            *passTwo = nullptr;
            return;
        }
    }
    *passOne = ImgBltLookup(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltLookup(destFormat, GR_FORMAT_ARGB8888, bltFlags);
    ASSERT(*passOne);
    ASSERT(*passTwo);
}

// Converts the first `levels` levels of an image whose two chains have the same dimensions. Null
// pitches are replaced by ones calculated from the level-0 width, and `result` may be null.
void ImgBlt (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat, const uint32_t destPitches[],
             const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat,
             const uint32_t sourcePitches[], Coord2u dims, unsigned levels, uint32_t bltFlags, unsigned * result) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    SELECT_PALETTE(destFormat, destPalette);
    SELECT_PALETTE(sourceFormat, sourcePalette);
    // Keeps the level count within the local pitch arrays.
    ASSERT(levels < MAX_LEVEL_COUNT);
    ASSERT(dims.x && dims.y);

    uint32_t destOwn[MAX_LEVEL_COUNT], sourceOwn[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcLevelPitches(destFormat, dims.x, levels, destOwn);
        destPitches = destOwn;
    }
    if (!sourcePitches) {
        ImgCalcLevelPitches(sourceFormat, dims.x, levels, sourceOwn);
        sourcePitches = sourceOwn;
    }

    const CImgBlitter * passOne;
    const CImgBlitter * passTwo;
    // Palettes are compared by address, so two copies with the same colours count as different.
    // For two formats without palettes both pointers were set to null above and compare equal,
    // which leaves the direct copy available.
    ImgFindBlitter(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);

    uint32_t * buffer    = nullptr;
    uint32_t   stripRows = 0;
    if (passTwo) {
        stripRows = StripRows(dims.x);
        // Sized for level 0 and reused for the smaller levels. A 1024 x 1024 image has strips of
        // 16 rows, 65536 bytes; a 64 x 8 image needs only its 8 rows, 2048 bytes, although a strip
        // could hold 256.
        const uint64_t bytes = (uint64_t)dims.x * (dims.y < stripRows ? dims.y : stripRows) * 4;
        ASSERT(bytes < MAX_ALLOC);
        buffer = (uint32_t *)MEMREALLOC(nullptr, (size_t)bytes, 0);
    }
    Coord2u destBlock, sourceBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    ImgFmtGetBlockSize(&sourceBlock, sourceFormat);
    // Built once per call and shared by all levels; freed after the loop.
    uint8_t * inverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    for (unsigned level = 0; level < levels; ++level) {
        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        const Coord2u ld = ImgLevelDims(dims, level);
        if (!passTwo) {
            passOne->Blt(destBits[level], destPalette, inverse, destPitches[level],
                sourceBits[level], sourcePalette, sourcePitches[level], ld);
        }
        else {
            BltTwoPass(passOne, passTwo, buffer, stripRows, (uint8_t *)destBits[level], destPalette, inverse,
                destPitches[level], destBlock.y, (const uint8_t *)sourceBits[level], sourcePalette,
                sourcePitches[level], sourceBlock.y, ld);
        }
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    MemFree(buffer);
    if (result)
        *result = passTwo ? IMG_BLT_TWO_PASS : IMG_BLT_DIRECT;
}

// Regenerates one rectangle of a level, given in blocks of that level, from the area of twice the
// size in the level above. That area must already hold its final pixels, and level 0 is not
// allowed because nothing lies above it.
void ImgBltRebuildRect (void * const destBits[], EGrFormat destFormat, Coord2u destDims, const uint32_t destPitches[],
                        Coord2u blockSize, uint32_t bytesPerBlock, Rect2u rect, unsigned level) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(rect.x1 > rect.x0);
    ASSERT(rect.y1 > rect.y0);
    ASSERT(level);
    ASSERT(destPitches);
    // A two-entry chain cut out of the image: block (3, 2) of this level starts at block (6, 4) of
    // the level above, hence the doubled offset.
    void * const levelBits[] = {
        (uint8_t *)destBits[level - 1] + 2 * ((size_t)rect.x0 * bytesPerBlock + (size_t)rect.y0 * destPitches[level - 1]),
        (uint8_t *)destBits[level] + (size_t)rect.x0 * bytesPerBlock + (size_t)rect.y0 * destPitches[level],
    };
    const uint32_t pitches[] = { destPitches[level - 1], destPitches[level] };
    const Coord2u above = ImgLevelDims(destDims, level - 1);
    Coord2u extent = { 2 * (rect.x1 - rect.x0) * blockSize.x, 2 * (rect.y1 - rect.y0) * blockSize.y };
    // Near the end of the chain the level above can be smaller than two blocks. One block of 4 x 4
    // pixels asks for 8 x 8, which is cut to 4 x 4 if that is all the level has.
    if (extent.x > above.x)
        extent.x = above.x;
    if (extent.y > above.y)
        extent.y = above.y;
    ImgMipGenerate(levelBits, destFormat, extent, pitches, 1, 2);
}

// Copies a rectangle of one chain into another at destPos, on all levels. Positions and sizes are
// level-0 pixels on block boundaries of their image, and the sides of both images are powers of
// two. After clipping at least one block must remain.
void ImgBltRect (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat, Coord2u destPos,
                 Coord2u destDims, const uint32_t destPitches[], const void * const sourceBits[],
                 const uint32_t * sourcePalette, EGrFormat sourceFormat, Rect2u sourceRect, Coord2u sourceDims,
                 const uint32_t sourcePitches[], unsigned levels, uint32_t bltFlags, unsigned * result) {
    SELECT_PALETTE(destFormat, destPalette);
    SELECT_PALETTE(sourceFormat, sourcePalette);
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));

    Coord2u destBlock, sourceBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    ImgFmtGetBlockSize(&sourceBlock, sourceFormat);
    const uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    const uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    // Bytes of one block: 4 bits per pixel in 4 x 4 blocks make 8 bytes, and for 1 x 1 blocks this
    // is the size of a pixel.
    const uint32_t destBlockBytes   = ImgFmtGetBitCount(destFormat) * destBlock.x * destBlock.y / 8;
    const uint32_t sourceBlockBytes = ImgFmtGetBitCount(sourceFormat) * sourceBlock.x * sourceBlock.y / 8;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));

    // Clip to the destination, and to the source as well: a rectangle reaching past the
    // source's far edge would otherwise be read beyond the level.
    uint32_t width  = sourceRect.x1 - sourceRect.x0;
    uint32_t height = sourceRect.y1 - sourceRect.y0;
    // The position assertions above keep these unsigned subtractions from wrapping. All four
    // limits act on one shared size, so both rectangles stay equally large.
    if (width > destDims.x - destPos.x)
        width = destDims.x - destPos.x;
    if (height > destDims.y - destPos.y)
        height = destDims.y - destPos.y;
    if (width > sourceDims.x - sourceRect.x0)
        width = sourceDims.x - sourceRect.x0;
    if (height > sourceDims.y - sourceRect.y0)
        height = sourceDims.y - sourceRect.y0;
    const Rect2u destRect = { destPos.x, destPos.y, destPos.x + width, destPos.y + height };
    sourceRect.x1 = sourceRect.x0 + width;
    sourceRect.y1 = sourceRect.y0 + height;
    ASSERT(levels);
    // Checked after clipping, because the far edges may have moved to the image sides.
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
    ASSERT(levels < MAX_LEVEL_COUNT);

    const CImgBlitter * passOne;
    const CImgBlitter * passTwo;
    ImgFindBlitter(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);
    uint32_t * buffer    = nullptr;
    uint32_t   stripRows = 0;
    // An empty rectangle must not reach StripRows, which divides by the width.
    if (passTwo && width && height) {
        stripRows = StripRows(width);
        const uint64_t bytes = (uint64_t)width * (height < stripRows ? height : stripRows) * 4;
        ASSERT(bytes < MAX_ALLOC);
        buffer = (uint32_t *)MEMREALLOC(nullptr, (size_t)bytes, 0);
    }

    uint32_t destOwn[MAX_LEVEL_COUNT], sourceOwn[MAX_LEVEL_COUNT];
    if (!destPitches) {
        ImgCalcLevelPitches(destFormat, destDims.x, levels, destOwn);
        destPitches = destOwn;
    }
    if (!sourcePitches) {
        ImgCalcLevelPitches(sourceFormat, sourceDims.x, levels, sourceOwn);
        sourcePitches = sourceOwn;
    }
    uint8_t * inverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    // Edges in blocks: exact near edges, outer (rounded outward) and inner (inward) far edges.
    Edge dx = { destRect.x0 / destBlock.x, 0, 1 }, dy = { destRect.y0 / destBlock.y, 0, 1 };
    Edge sx = { sourceRect.x0 / sourceBlock.x, 0, 1 }, sy = { sourceRect.y0 / sourceBlock.y, 0, 1 };
    uint32_t outerX = destRect.x1 / destBlock.x, outerY = destRect.y1 / destBlock.y;
    // Level-0 far edges lie on block boundaries, so inner and outer start equal and part only when
    // an odd value is halved.
    uint32_t innerX = outerX, innerY = outerY;

    unsigned level = 0;
    for (;;) {
        uint32_t x, y, fromX, fromY;
        NearEdges(dx, destBlock.x, sx, sourceBlock.x, &x, &fromX);
        NearEdges(dy, destBlock.y, sy, sourceBlock.y, &y, &fromY);
        // No whole block is left between the near and inner far edges, so this level and those
        // below it are left to the rebuild loop.
        if (x >= innerX || y >= innerY) {
            ASSERT(level);                   // nothing to convert at level 0
            break;
        }

        ASSERT(destBits[level]);
        ASSERT(sourceBits[level]);
        uint8_t * dest = (uint8_t *)destBits[level] + (size_t)x * destBlockBytes + (size_t)y * destPitches[level];
        const uint8_t * source = (const uint8_t *)sourceBits[level] + (size_t)fromX * sourceBlockBytes
            + (size_t)fromY * sourcePitches[level];
        const Coord2u extent = { (innerX - x) * destBlock.x, (innerY - y) * destBlock.y };
        if (!passTwo) {
            passOne->Blt(dest, destPalette, inverse, destPitches[level], source, sourcePalette,
                sourcePitches[level], extent);
        }
        else {
            BltTwoPass(passOne, passTwo, buffer, stripRows, dest, destPalette, inverse, destPitches[level],
                destBlock.y, source, sourcePalette, sourcePitches[level], sourceBlock.y, extent);
        }

        // The parts of the outer rectangle that were not converted come from the level above.
        const Rect2u strips[] = {
            { dx.whole, dy.whole, outerX, y },          // top
            { dx.whole, innerY, outerX, outerY },       // bottom
            { dx.whole, y, x, innerY },                 // left
            { innerX, y, outerX, innerY },              // right
        };
        // Runs after the conversion, on a level above that is already complete. Top and bottom
        // take the full width and left and right only the rows between, so no block is built
        // twice. At level 0 all four are empty, which keeps ImgBltRebuildRect from being called
        // there. Example: columns 1 to 6 become 0 + 1/2 to 3 on level 1; columns 1 and 2 are
        // converted and column 0 is rebuilt.
        for (const Rect2u & strip : strips)
            if (strip.x1 > strip.x0 && strip.y1 > strip.y0)
                ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, strip, level);

        if (level + 1 == levels) {
            // Marks the chain as complete, so the rebuild loop below does not run.
            level = levels;
            break;
        }
        dx.Halve();
        dy.Halve();
        sx.Halve();
        sy.Halve();
        // A far edge at 7 becomes outer 4 and inner 3, then 2 and 1: outer keeps every block the
        // rectangle touches, inner only those it fills.
        outerX = HalveUp(outerX);
        outerY = HalveUp(outerY);
        innerX /= 2;
        innerY /= 2;
        ++level;
        // Tested after the increment, so `level` is the first one not yet written and the edges
        // already belong to it.
        if (innerX <= dx.whole || innerY <= dy.whole)
            break;
        // Once the images are out of step, source blocks no longer match destination blocks, and
        // the remaining levels come from the destination itself.
        if (!SamePhase(dx, destBlock.x, sx, sourceBlock.x) || !SamePhase(dy, destBlock.y, sy, sourceBlock.y))
            break;
    }

    // The remaining levels are rebuilt whole.
    Rect2u outer = { dx.whole, dy.whole, outerX, outerY };
    // Must go upward in level, since each one reads the one just rebuilt. Rounding near edges down
    // and far edges up keeps the rectangle at least one block wide: 2 to 3 becomes 1 to 2, then 0
    // to 1, and stays there.
    for (; level < levels; ++level) {
        ImgBltRebuildRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, outer, level);
        outer.x0 /= 2;
        outer.y0 /= 2;
        outer.x1 = HalveUp(outer.x1);
        outer.y1 = HalveUp(outer.y1);
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    MemFree(buffer);
    // Reports the route of the converted levels; rebuilding levels does not change it.
    if (result)
        *result = passTwo ? IMG_BLT_TWO_PASS : IMG_BLT_DIRECT;
}
