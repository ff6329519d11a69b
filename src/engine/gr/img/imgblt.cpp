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

unsigned SlotOf (EGrFormat destFormat, EGrFormat sourceFormat, uint32_t bltFlags) {
    return ((destFormat * GR_FORMATS + sourceFormat) * 8 + bltFlags) % BLT_SLOTS;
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

    uint32_t * buffer = nullptr;
    if (passTwo) {
        const uint64_t bytes = (uint64_t)dims.x * dims.y * 4;
        ASSERT(bytes < MAX_ALLOC);
        buffer = (uint32_t *)MEMREALLOC(nullptr, (size_t)bytes, 0);
    }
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
            passOne->Blt(buffer, nullptr, nullptr, ld.x * 4, sourceBits[level], sourcePalette, sourcePitches[level], ld);
            passTwo->Blt(destBits[level], destPalette, inverse, destPitches[level], buffer, nullptr, ld.x * 4, ld);
        }
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    MemFree(buffer);
    if (result)
        *result = passTwo ? IMG_BLT_TWO_PASS : IMG_BLT_DIRECT;
}
