#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imglocal.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

// Zero-initialised before any static initialiser runs, so blitters of every file may
// register in any order.
const unsigned BLT_SLOTS = 127;
CImgBlitter *  s_slots[BLT_SLOTS];

// The two-pass route converts a level in strips of rows through a buffer of about this
// size, which stays in cache and avoids a full-image allocation per conversion.
const uint32_t STRIP_BYTES = 64 * 1024;

unsigned SlotOf (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags) {
    return ((destFormat * GR_FORMATS + sourceFormat) * 8 + bltFlags) % BLT_SLOTS;
}

// Rows per strip: a whole number of blocks of every format (4 rows).
uint32_t StripRows (uint32_t width) {
    const uint32_t rows = (STRIP_BYTES / (width * 4)) & ~3u;
    return rows < DXT_BLOCK_CY ? DXT_BLOCK_CY : rows;
}

// Source to ARGB 8888 to destination, one strip of rows at a time.
void BltTwoPass (const CImgBlitter * passOne, const CImgBlitter * passTwo, uint32_t * buffer, uint32_t stripRows,
                 uint8_t * dest, const uint32_t * destPalette, const uint8_t * inverse, uint32_t destPitch,
                 uint32_t destBlockY, const uint8_t * source, const uint32_t * sourcePalette,
                 uint32_t sourcePitch, uint32_t sourceBlockY, Coord2u extent) {
    for (uint32_t y = 0; y < extent.y; y += stripRows) {
        const Coord2u strip = { extent.x, extent.y - y < stripRows ? extent.y - y : stripRows };
        passOne->Blt(buffer, nullptr, nullptr, extent.x * 4,
            source + (size_t)(y / sourceBlockY) * sourcePitch, sourcePalette, sourcePitch, strip);
        passTwo->Blt(dest + (size_t)(y / destBlockY) * destPitch, destPalette, inverse, destPitch,
            buffer, nullptr, extent.x * 4, strip);
    }
}

} // namespace

CImgBlitter::CImgBlitter (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags)
    : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_bltFlags(bltFlags), m_next(nullptr) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(bltFlags < 8);
    ASSERT(!ImgBltLookup(destFormat, sourceFormat, bltFlags));
    CImgBlitter ** slot = &s_slots[SlotOf(destFormat, sourceFormat, bltFlags)];
    m_next = *slot;
    *slot  = this;
}

const CImgBlitter * ImgBltLookup (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags) {
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS || bltFlags >= 8)
        return nullptr;
    for (const CImgBlitter * b = s_slots[SlotOf(destFormat, sourceFormat, bltFlags)]; b; b = b->m_next)
        if (b->m_destFormat == destFormat && b->m_sourceFormat == sourceFormat && b->m_bltFlags == bltFlags)
            return b;
    return nullptr;
}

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

void ImgBlt (void * const destBits[], const uint32_t * destPalette, EGrFormat destFormat, const uint32_t destPitches[],
             const void * const sourceBits[], const uint32_t * sourcePalette, EGrFormat sourceFormat,
             const uint32_t sourcePitches[], Coord2u dims, unsigned levels, uint32_t bltFlags, unsigned * result) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    // Palettes take part only for paletted formats, which must have one.
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)
        ASSERT(destPalette);
    else
        destPalette = nullptr;
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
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
    ImgFindBlitter(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo);

    uint32_t * buffer    = nullptr;
    uint32_t   stripRows = 0;
    if (passTwo) {
        stripRows = StripRows(dims.x);
        const uint64_t bytes = (uint64_t)dims.x * (dims.y < stripRows ? dims.y : stripRows) * 4;
        ASSERT(bytes < MAX_ALLOC);
        buffer = (uint32_t *)MEMREALLOC(nullptr, (size_t)bytes, 0);
    }
    Coord2u destBlock, sourceBlock;
    ImgFmtGetBlockSize(&destBlock, destFormat);
    ImgFmtGetBlockSize(&sourceBlock, sourceFormat);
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
