// Text bands: the visible part of a line of text in text pixels, cut into bands of at
// most 256 columns that overlap by one, stacked into pages, and the quads that show them.
#include "engine/gr/grglyph.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"

namespace {

// Returns 1 for 0 and leaves powers of two as they are. The value must not exceed 0x80000000,
// because p would then shift out to 0 and the loop would not end.
uint32_t Pow2AtLeast (uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

unsigned Log2 (uint32_t pow2) {
    return MathHighBitPos(pow2);
}

// A ratio of the clip, clamped to the pixel size first: text far outside the clip
// gives an empty rectangle without leaving the range the rounding takes.
float ClampRatio (float value, uint32_t limit) {
    // Written as a negated test so that a NaN ratio also ends up as 0.
    if (!(value > 0))
        return 0;
    return value < (float)limit ? value : (float)limit;
}

} // namespace

// Derives the width sw from sh and the pixel aspect, then trims the pixel rectangle on each side
// that crosses the clip. FontBandAlloc reallocates m_block, so on entry it must be null or a block
// from an earlier call.
void FontBandInit (FontBand * band, float sh, const float origin[2], const float clip[4], Coord2u pixels) {
    band->m_bandDims = { 4, 4 };
    band->m_levelCount = 0;
    band->m_rect = { 0, 0, 0, 0 };
    const uint32_t pw = pixels.x, ph = pixels.y;
    // The height is tested here because this division comes before the check for an empty size.
    const float sw = ph ? sh * (float)pw / (float)ph : 0;
    if (pw && ph && sh != 0 && sw != 0) {
        const float x = origin[0], y = origin[1];
        Rect2u r = { 0, 0, pw, ph };
        // The start is rounded down and the end up, so a partly visible column is kept. With sw =
        // pw = 100, x = -10.5 and clip[0] = 0, the ratio 10.5 gives x0 = 10.
        if (x < clip[0])
            r.x0 = MathFloorToUnsigned(ClampRatio((clip[0] - x) * (float)pw / sw, pw));
        if (x + sw > clip[2])
            r.x1 = MathCeilToUnsigned(ClampRatio((float)pw * (clip[2] - x > 0 ? clip[2] - x : 0) / sw, pw));
        // Rows count downwards while y grows upwards, so the low clip edge trims r.y1 and the high
        // one trims r.y0. Subtracting a floor rounds the end outwards: with sh = ph = 20 and 5.5
        // below the clip, y1 is 20 - 5 = 15.
        if (y < clip[1])
            r.y1 = ph - MathFloorToUnsigned(ClampRatio((clip[1] - y) * (float)ph / sh, ph));
        if (clip[3] < y + sh)
            r.y0 = MathFloorToUnsigned(ClampRatio((y + sh - clip[3]) * (float)ph / sh, ph));
        if (r.x0 < r.x1 && r.y0 < r.y1)
            band->m_rect = r;
    }
    // Runs for an empty rectangle too: width 2 and height 1 are raised to 4 x 4, which gives three
    // levels.
    FontBandAlloc(band, true);
}

// Lays out one block as a table of level pointers followed by the pixels of each level, largest
// first. With mipmapped set, the sides become powers of two within the band limits and the levels
// run down to 1 x 1.
void FontBandAlloc (FontBand * band, bool mipmapped) {
    const Rect2u & r = band->m_rect;
    // The two extra columns match FontBandGetClip, which starts one column left of m_rect and may
    // end one column right of it.
    uint32_t w = r.x1 - r.x0 + 2, h = r.y1 - r.y0 + 1;
    unsigned levels = 1;
    if (mipmapped) {
        w = Pow2AtLeast(w > FONT_BAND_MAX_CX ? FONT_BAND_MAX_CX : w);
        h = Pow2AtLeast(h > FONT_MAX_CY ? FONT_MAX_CY : h);
        if (w < 4)
            w = 4;
        if (h < 4)
            h = 4;
        // The longer side sets the count: 256 x 32 gives 1 + 8 = 9 levels, the last three being
        // one row high.
        levels = 1 + (Log2(w) > Log2(h) ? Log2(w) : Log2(h));
    }
    else {
        if (w < 4)
            w = 4;
        if (h < 4)
            h = 4;
    }
    band->m_bandDims = { w, h };
    band->m_levelCount = levels;
    size_t pixels = 0;
    for (unsigned l = 0; l < levels; ++l) {
        const uint32_t lw = w >> l ? w >> l : 1, lh = h >> l ? h >> l : 1;
        pixels += (size_t)lw * lh;
    }
    const size_t bytes = levels * sizeof(uint8_t *) + pixels;
    band->m_block = MemRealloc(band->m_block, bytes, 0, __FILE__, __LINE__);
    band->m_blockBytes = (uint32_t)bytes;
    // The block may have moved, so the whole table is rebuilt. Pointers fetched earlier through
    // FontBandGetLevels are stale after this call.
    uint8_t ** table = (uint8_t **)band->m_block;
    uint8_t * level = (uint8_t *)(table + levels);
    for (unsigned l = 0; l < levels; ++l) {
        table[l] = level;
        const uint32_t lw = w >> l ? w >> l : 1, lh = h >> l ? h >> l : 1;
        level += (size_t)lw * lh;
    }
}

void FontBandFree (FontBand * band) {
    MemFree(band->m_block);
    band->m_block = nullptr;
    band->m_blockBytes = 0;
    band->m_levelCount = 0;
}

uint8_t ** FontBandGetLevels (FontBand * band) {
    return (uint8_t **)band->m_block;
}

// Clears dims.x * dims.y packed bytes, so a narrowed last band has its own width as row pitch, not
// m_bandDims.x. Only level 0 is cleared.
uint8_t * FontBandClear (FontBand * band, Coord2u dims) {
    ASSERT(dims.x <= band->m_bandDims.x && dims.y <= band->m_bandDims.y);
    uint8_t * level = FontBandGetLevels(band)[0];
    memset(level, 0, (size_t)dims.x * dims.y);
    return level;
}

bool FontBandGetClip (const FontBand & band, unsigned index, Coord2u * bandDims, FontBandClip * bandClip,
    int32_t * nextClipLeft) {
    ASSERT(bandDims || bandClip || nextClipLeft);
    const Rect2u & r = band.m_rect;
    const uint32_t width = band.m_bandDims.x;
    // Bands advance by width - 1, which gives the shared column. For x0 = 0, x1 = 300 and width
    // 256, band 0 clips -1 to 255 and band 1 starts at s = 255.
    const uint64_t s = (uint64_t)r.x0 + (uint64_t)index * (width - 1);
    // A start equal to r.x1 still yields a band, which carries the extra column right of the
    // rectangle. The band count in FontBandLayoutPages relies on this.
    if (s > r.x1)
        return false;
    Coord2u dims = band.m_bandDims;
    uint64_t e = s + width - 1;
    // The last band ends one column past the rectangle and shrinks to fit. In the example above,
    // 300 - 255 + 2 = 47 columns give a width of 64.
    if (e > (uint64_t)r.x1 + 1) {
        e = (uint64_t)r.x1 + 1;
        dims.x = Pow2AtLeast((uint32_t)(r.x1 - s + 2));
        if (dims.x < 4)
            dims.x = 4;
    }
    if (bandDims)
        *bandDims = dims;
    if (bandClip)
        *bandClip = { (int32_t)s - 1, (int32_t)r.y0, (int32_t)e, (int32_t)r.y1 };
    if (nextClipLeft)
        *nextClipLeft = (int32_t)e - 1;
    return true;
}

void FontBandGetPagePos (const FontBand & band, unsigned index, unsigned * page, Coord2u * pos) {
    uint32_t perPage = FONT_MAX_CY / band.m_bandDims.y;
    if (!perPage)
        perPage = 1;
    *page = index / perPage;
    *pos = { 0, (index % perPage) * band.m_bandDims.y };
}

unsigned FontBandLayoutPages (const FontBand & band, unsigned * pageCount, Coord2u * fullDims, Coord2u * lastDims,
    unsigned * fullLevels) {
    const uint32_t bandH = band.m_bandDims.y;
    uint32_t bandsPerPage = FONT_MAX_CY / bandH;
    if (!bandsPerPage)
        bandsPerPage = 1;
    ASSERT(bandsPerPage * band.m_bandDims.y == FONT_MAX_CY);
    const uint32_t perPage = bandsPerPage;
    const Rect2u & r = band.m_rect;
    const uint32_t span = r.x1 - r.x0;
    // Rounds (span + 1) / 255 up, matching the number of indices FontBandGetClip accepts: a span
    // of 300 gives 2 bands and 510 gives 3. A band narrower than 256 holds the whole span, so the
    // count is 1 there as well.
    const uint32_t bands = (span + 1 + 254) / 255;
    const uint32_t pages = (bands + perPage - 1) / perPage;
    // Yields 1 to perPage and never 0, so a last page that is exactly full counts all its bands.
    const uint32_t onLast = (bands - 1) % perPage + 1;

    Coord2u last;
    // With two or more bands on the page, at least one is full width, so only a lone band can use
    // a narrower page.
    if (onLast >= 2) {
        last.x = FONT_BAND_MAX_CX;
        last.y = Pow2AtLeast(onLast * bandH);
    }
    else {
        uint32_t needed = span + 2;
        if (needed > FONT_BAND_MAX_CX)
            needed = span % 255 + 2;
        // For a span of 300 the remainder gives 45 + 2 = 47, the column count of that band's clip.
        // The page is still made at least as wide as the band is high.
        if (needed < bandH)
            needed = bandH;
        last.x = Pow2AtLeast(needed);
        last.y = bandH;
    }
    if (last.x < 4)
        last.x = 4;
    if (last.y < 4)
        last.y = 4;
    // Keep the page within an aspect of 8 : 1.
    while (Log2(last.x) > Log2(last.y) + 3)
        last.y <<= 1;
    const unsigned logMax = Log2(last.x) > Log2(last.y) ? Log2(last.x) : Log2(last.y);
    // A page cannot have more levels than the band supplies, nor more than its own longer side
    // allows.
    const unsigned lastLevels = band.m_levelCount < 1 + logMax ? band.m_levelCount : 1 + logMax;

    *pageCount = pages;
    *lastDims = last;
    if (pages >= 2) {
        *fullDims = { FONT_BAND_MAX_CX, FONT_MAX_CY };
        *fullLevels = band.m_levelCount;
    }
    else {
        *fullDims = last;
        *fullLevels = lastLevels;
    }
    return lastLevels;
}

// Places one quad per band from left to right. bandCount should be the number of bands
// FontBandGetClip accepts for this band, or the loop asserts and stops early.
void FontBuildQuads (float sh, const float origin[3], const float clipMin[2], Coord2u pixels, const FontBand & band,
    unsigned bandCount, TArray<FontQuadVertex> * vertices, TArray<uint16_t> * indices,
    TArray<uint32_t> * pageVertexCounts) {
    unsigned pages;
    Coord2u fullDims, lastDims;
    unsigned fullLevels;
    FontBandLayoutPages(band, &pages, &fullDims, &lastDims, &fullLevels);
    vertices->SetCount(4 * bandCount);
    indices->SetCount(6 * bandCount);
    pageVertexCounts->SetCount(pages + 1);
    for (unsigned p = 0; p <= pages; ++p)
        (*pageVertexCounts)[p] = 0;

    const float scale = pixels.y ? sh / (float)pixels.y : 0;
    float left = origin[0] > clipMin[0] ? origin[0] : clipMin[0];
    const float bottom = origin[1] > clipMin[1] ? origin[1] : clipMin[1];
    const float z = origin[2];
    unsigned lastPage = 0;
    uint32_t m = 0;
    for (unsigned i = 0; i < bandCount; ++i) {
        FontBandClip clip;
        if (!FontBandGetClip(band, i, nullptr, &clip, nullptr)) {
            ASSERTMSG("band");
            break;
        }
        const uint32_t w = (uint32_t)(clip.x1 - clip.x0), h = (uint32_t)(clip.y1 - clip.y0);
        unsigned page;
        Coord2u pos;
        FontBandGetPagePos(band, i, &page, &pos);
        ASSERT(page >= lastPage);
        if (page != lastPage) {
            // Indices are relative to the first vertex of their page, so numbering restarts here.
            // pageVertexCounts holds running totals: page p owns the vertices from entry p up to
            // entry p + 1.
            m = 0;
            lastPage = page;
        }
        const Coord2u dims = page + 1 == pages ? lastDims : fullDims;
        // Neighbouring bands share a column, so a band of 256 columns moves the next quad on by
        // 255 pixels.
        const float right = left + (float)(w - 1) * scale;
        const float top = bottom + (float)h * scale;
        const float uL = (float)pos.x / (float)dims.x, uR = (float)(pos.x + w) / (float)dims.x;
        const float vT = (float)pos.y / (float)dims.y, vB = (float)(pos.y + h) / (float)dims.y;
        FontQuadVertex * v = vertices->At(4 * i);
        v[0] = { left, top, z, uL, vT };
        v[1] = { right, top, z, uR, vT };
        v[2] = { left, bottom, z, uL, vB };
        v[3] = { right, bottom, z, uR, vB };
        uint16_t * ix = indices->At(6 * i);
        // Two triangles, 0-1-2 and 2-1-3, share the diagonal and have the same winding.
        ix[0] = (uint16_t)m;
        ix[1] = (uint16_t)(m + 1);
        ix[2] = (uint16_t)(m + 2);
        ix[3] = (uint16_t)(m + 2);
        ix[4] = (uint16_t)(m + 1);
        ix[5] = (uint16_t)(m + 3);
        m += 4;
        (*pageVertexCounts)[page + 1] = 4 * (i + 1);
        left = right;
    }
}
