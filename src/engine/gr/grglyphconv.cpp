// Glyph colour ramps (cached by key, aged out per frame), the effect converters that
// turn band coverage into texture pixels through a ramp, and the built-in font data.
#include "engine/gr/grglyph.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

//===========================================================================
// Ramps
//===========================================================================
namespace {

struct RampKey {
    EGrFormat format;
    uint32_t  color;
    // Coverage up to alpha[0] is transparent, coverage from alpha[1] on has the full alpha of the
    // colour, and values between are interpolated.
    uint8_t   alpha[2];
    // The colour reaches its base value at coverage level[0] and its brightened value at level[1].
    uint8_t   level[2];
};

// Each ramp sits in two singly linked lists, its hash slot's chain and the list of all ramps, and
// must leave both before it is deleted.
struct FontRamp {
    RampKey    key;
    uint32_t   m_ramp[FONT_RAMP_ENTRIES];
    // Number of FontRampAge calls since FontRampGet last returned this ramp.
    unsigned   age;
    FontRamp * hashNext;
    FontRamp * listNext;
};

const unsigned RAMP_SLOTS = 8;

struct RampCache {
    FontRamp *       slots[RAMP_SLOTS];
    FontRamp *       all;
    unsigned         count;
    // Null until FontRampSetConvert sets it or the first cache miss installs PlainArgb.
    FontPixelConvert convert;
};
RampCache s_ramps;

// A plain sum, so keys with swapped bytes share a slot. That only lengthens a chain, since SameKey
// decides the match.
uint32_t RampHash (const RampKey & key) {
    const uint32_t sum = (key.color & 0xFF) + ((key.color >> 8) & 0xFF) + ((key.color >> 16) & 0xFF) + (key.color >> 24)
        + key.alpha[0] + key.alpha[1] + key.level[0] + key.level[1];
    return (uint32_t)key.format + sum;
}

bool SameKey (const RampKey & a, const RampKey & b) {
    return a.format == b.format && a.color == b.color && a.alpha[0] == b.alpha[0] && a.alpha[1] == b.alpha[1]
        && a.level[0] == b.level[0] && a.level[1] == b.level[1];
}

uint32_t Argb (uint32_t a, const uint32_t c[3]) {
    return (a << 24) | (c[2] << 16) | (c[1] << 8) | c[0];
}

// Fills the normal entries first, then 16 rows of 256 entries for the glyph over shadows of rising
// strength. The key must be set before the call.
void BuildRamp (FontRamp * ramp) {
    const RampKey & key = ramp->key;
    const uint32_t base[3] = { key.color & 0xFF, (key.color >> 8) & 0xFF, (key.color >> 16) & 0xFF };   // B, G, R
    const uint32_t A = key.color >> 24;
    const uint32_t a0 = key.alpha[0], a1 = key.alpha[1];
    const uint32_t c0 = key.level[0], c1 = key.level[1];

    uint32_t alpha[256];
    // With a0 = 0, a1 = 128 and A = 255, coverage 64 gives 127. Testing a0 first turns thresholds
    // with a0 >= a1 into a hard step and keeps the division away from zero.
    for (uint32_t i = 0; i < 256; ++i)
        alpha[i] = i <= a0 ? 0 : i >= a1 ? A : A * (i - a0) / (a1 - a0);

    // Soft edges darken towards the low colour; the core brightens towards the bright one.
    uint32_t low[3], bright[3];
    // A base of 200 with a1 = 64 and c0 = 128 gives a low colour of 100. When c0 is 0 the base is
    // used unscaled, which avoids dividing by zero.
    for (unsigned ch = 0; ch < 3; ++ch)
        low[ch] = c0 ? base[ch] * (a1 < c0 ? a1 : c0) / c0 : base[ch];
    const uint32_t maxGR = base[1] > base[2] ? base[1] : base[2];
    const uint32_t maxRB = base[2] > base[0] ? base[2] : base[0];
    const uint32_t maxGB = base[1] > base[0] ? base[1] : base[0];
    // Each channel takes five thirds of itself plus a third of the larger of the other two. B, G,
    // R of 60, 90, 30 become 130, 170, 80. The result is never below the base, even after the cap
    // at 255, so the unsigned difference further down cannot wrap.
    const uint32_t b0 = (maxGR + 5 * base[0]) / 3, b1 = (maxRB + 5 * base[1]) / 3, b2 = (maxGB + 5 * base[2]) / 3;
    bright[0] = b0 < 255 ? b0 : 255;
    bright[1] = b1 < 255 ? b1 : 255;
    bright[2] = b2 < 255 ? b2 : 255;

    uint32_t col[256][3];
    for (uint32_t j = 0; j < 256; ++j)
        for (unsigned ch = 0; ch < 3; ++ch) {
            uint32_t v;
            if (j <= a1)
                v = low[ch];
            else if (j <= c0) {
                // Here a1 < j <= c0, so the divisor is positive. With low 100, base 200, a1 = 64
                // and c0 = 128, j = 96 gives 150.
                const uint32_t denom = c0 - a1;
                ASSERT(denom);
                v = (uint32_t)((int32_t)low[ch] + ((int32_t)base[ch] - (int32_t)low[ch]) * (int32_t)(j - a1) / (int32_t)denom);
            }
            else if (j < c1) {
                // Here c0 < j < c1, so this divisor is positive too.
                const uint32_t denom = c1 - c0;
                ASSERT(denom);
                v = base[ch] + (bright[ch] - base[ch]) * (j - c0) / denom;
            }
            else
                v = bright[ch];
            col[j][ch] = v;
        }

    FontPixelConvert convert = s_ramps.convert;
    for (uint32_t j = 0; j < 256; ++j)
        ramp->m_ramp[FONT_RAMP_NORMAL + j] = convert(key.format, Argb(alpha[j], col[j]));
    for (uint32_t k = 0; k < 16; ++k) {
        // Row k stands for shadow coverage 16 * k, passed through the same alpha curve as the
        // glyph. The converters pick a row by dividing coverage accordingly.
        const uint32_t s = alpha[16 * k];
        for (uint32_t j = 0; j < 256; ++j) {
            // The glyph over a black shadow of alpha s.
            const uint32_t C = 255 - (255 - s) * (255 - alpha[j]) / 255;
            uint32_t c[3];
            for (unsigned ch = 0; ch < 3; ++ch)
                c[ch] = C ? col[j][ch] * alpha[j] / C : col[j][ch];
            const unsigned index = 256 * k + j;
            ASSERT(index + FONT_RAMP_NORMAL < FONT_RAMP_ENTRIES);
            ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] = convert(key.format, Argb(C, c));
            // Coverage 0 always has alpha 0, so row 0 has no shadow and must equal the normal
            // ramp. The converters use the two interchangeably for faint neighbours.
            ASSERT(k || ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] == ramp->m_ramp[index + FONT_RAMP_NORMAL]);
        }
    }
}

uint32_t PlainArgb (EGrFormat, uint32_t argb) {
    return argb;
}

// Unlinks the ramp from its hash chain only. The caller must already have taken it out of the list
// of all ramps, and its key must be unchanged, or the search would follow the wrong chain.
void FreeRamp (FontRamp * ramp) {
    FontRamp ** link = &s_ramps.slots[RampHash(ramp->key) % RAMP_SLOTS];
    while (*link != ramp)
        link = &(*link)->hashNext;
    *link = ramp->hashNext;
    --s_ramps.count;
    delete ramp;
}

} // namespace

// Affects only ramps built afterwards. Cached ramps keep the pixels they were built with until
// they are flushed or aged out.
void FontRampSetConvert (FontPixelConvert convert) {
    s_ramps.convert = convert;
}

// The returned table belongs to the cache and stays valid until FontRampAge frees the ramp. Every
// call resets the age, so a ramp in regular use survives.
const uint32_t * FontRampGet (EGrFormat format, uint32_t color, const uint8_t alphaLevels[2],
    const uint8_t colorLevels[2]) {
    RampKey key;
    memset(&key, 0, sizeof(key));
    key.format = format;
    key.color = color;
    key.alpha[0] = alphaLevels[0];
    key.alpha[1] = alphaLevels[1];
    key.level[0] = colorLevels[0];
    key.level[1] = colorLevels[1];
    FontRamp ** slot = &s_ramps.slots[RampHash(key) % RAMP_SLOTS];
    FontRamp * ramp = *slot;
    while (ramp && !SameKey(ramp->key, key))
        ramp = ramp->hashNext;
    if (!ramp) {
        ramp = new FontRamp;
        ramp->key = key;
        // Must come before BuildRamp, which calls the function without a check.
        if (!s_ramps.convert)
            s_ramps.convert = PlainArgb;
        BuildRamp(ramp);
        ramp->hashNext = *slot;
        *slot = ramp;
        ramp->listNext = s_ramps.all;
        s_ramps.all = ramp;
        ++s_ramps.count;
    }
    ramp->age = 0;
    return ramp->m_ramp;
}

void FontRampAge (unsigned flush) {
    FontRamp ** link = &s_ramps.all;
    while (FontRamp * ramp = *link) {
        // A nonzero flush frees every ramp. Otherwise a ramp survives FONT_RAMP_MAX_AGE calls
        // without use and goes on the next one.
        if (flush || ++ramp->age > FONT_RAMP_MAX_AGE) {
            *link = ramp->listNext;
            // The list link already points past the ramp here, so the walk continues from the same
            // link after the delete.
            FreeRamp(ramp);
        }
        else
            link = &ramp->listNext;
    }
}

unsigned FontRampGetCount () {
    return s_ramps.count;
}

//===========================================================================
// Converters
//===========================================================================
namespace {

// destPitch counts pixels, not bytes, while band rows are packed at dims.x bytes. The ramp must
// come from FontRampGet, as the routines index its shadow rows.
typedef void (* ConvertRoutine) (void * dest, uint32_t destPitch, const uint8_t * band, Coord2u dims,
    const uint32_t * ramp);

const uint32_t * Blended (const uint32_t * ramp, unsigned row) {
    return ramp + FONT_RAMP_BLENDED_BLACK + 256 * row;
}

// Every pixel through the plain ramp; the inverse reads it from the other end.
template <class T, bool INVERSE>
void ConvertMapped (void * dest, uint32_t pitch, const uint8_t * band, Coord2u dims, const uint32_t * ramp) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        T * out = (T *)dest + (size_t)y * pitch;
        const uint8_t * in = band + (size_t)y * dims.x;
        for (uint32_t x = 0; x < dims.x; ++x)
            out[x] = (T)ramp[INVERSE ? 255 - in[x] : in[x]];
    }
}

// Thickens strokes by one pixel to the right by taking the larger of each pixel and its left
// neighbour: 0, 200, 50 becomes 0, 200, 200. The first column has no left neighbour.
void ConvertBold (void * dest, uint32_t pitch, const uint8_t * band, Coord2u dims, const uint32_t * ramp) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        uint16_t * out = (uint16_t *)dest + (size_t)y * pitch;
        const uint8_t * in = band + (size_t)y * dims.x;
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint8_t v = in[x];
            const uint8_t l = x ? in[x - 1] : 0;
            out[x] = (uint16_t)ramp[l && l >= v ? l : v];
        }
    }
}

// Shadow from the pixel at (dx, dy) relative to each pixel; none past the band.
template <class T, int D>
void ConvertShadow (void * dest, uint32_t pitch, const uint8_t * band, Coord2u dims, const uint32_t * ramp) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        T * out = (T *)dest + (size_t)y * pitch;
        const uint8_t * in = band + (size_t)y * dims.x;
        // Signed 64-bit, so that row 0 with D = -1 gives -1 and fails the range test instead of
        // wrapping. D = -1 reads up and left, which makes the shadow fall down and right.
        const int64_t sy = (int64_t)y + D;
        const bool rowIn = sy >= 0 && sy < (int64_t)dims.y;
        for (uint32_t x = 0; x < dims.x; ++x) {
            const int64_t sx = (int64_t)x + D;
            const uint8_t b = rowIn && sx >= 0 && sx < (int64_t)dims.x ? band[(size_t)sy * dims.x + (size_t)sx] : 0;
            const uint8_t v = in[x];
            // Coverage 200 picks row 12. Neighbours from 1 to 15 pick row 0, which looks the same
            // as no shadow.
            out[x] = (T)(b ? Blended(ramp, b / 16)[v] : ramp[v]);
        }
    }
}

// Sums the square of radius r around the pixel, cut off at the band edges, so border pixels add up
// fewer values. Both dims must be at least 1, or the upper bounds would wrap.
uint32_t NeighbourSum (const uint8_t * band, Coord2u dims, uint32_t x, uint32_t y, uint32_t r) {
    const uint32_t x0 = x > r ? x - r : 0, y0 = y > r ? y - r : 0;
    const uint32_t x1 = x + r < dims.x ? x + r : dims.x - 1, y1 = y + r < dims.y ? y + r : dims.y - 1;
    uint32_t s = 0;
    for (uint32_t yy = y0; yy <= y1; ++yy)
        for (uint32_t xx = x0; xx <= x1; ++xx)
            s += band[(size_t)yy * dims.x + xx];
    return s;
}

// Outline: the 3 x 3 sum s picks the shadow row (s / 32, at most 15).
const uint32_t * OutlineRow (const uint32_t * ramp, uint32_t s) {
    // One fully covered pixel in the window gives 255 / 32 = row 7, and two give 510 / 32 = row
    // 15.
    return s >= 512 ? Blended(ramp, 15) : s >= 2 ? Blended(ramp, s / 32) : ramp;
}

// Glow: the 5 x 5 sum s, by its twelfth, picks the shadow row (s / 192, at most 15).
const uint32_t * GlowRow (const uint32_t * ramp, uint32_t s) {
    // One fully covered pixel gives 255 / 192 = row 1. The top row needs a sum of 3072, just over
    // twelve full pixels.
    const uint32_t t = s / 12;
    return t >= 256 ? Blended(ramp, 15) : t >= 1 ? Blended(ramp, s / 192) : ramp;
}

// The pixel's own coverage selects the entry within the row that ROW picks. At coverage 0 that
// entry is the bare shadow, which is how the effect shows outside the glyph.
template <uint32_t RADIUS, const uint32_t * (* ROW) (const uint32_t *, uint32_t)>
void ConvertNeighbours (void * dest, uint32_t pitch, const uint8_t * band, Coord2u dims, const uint32_t * ramp) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        uint16_t * out = (uint16_t *)dest + (size_t)y * pitch;
        for (uint32_t x = 0; x < dims.x; ++x) {
            const uint8_t v = band[(size_t)y * dims.x + x];
            out[x] = (uint16_t)ROW(ramp, NeighbourSum(band, dims, x, y, RADIUS))[v];
        }
    }
}

struct Converter {
    unsigned       bytes;
    uint32_t       effects;
    ConvertRoutine routine;
};

// In registration order; the doubled 4-byte pairs find the same routine either way.
const Converter s_converters[] = {
    { 1, 0x00, ConvertMapped<uint8_t, false> },
    { 2, 0x00, ConvertMapped<uint16_t, false> },
    { 4, 0x00, ConvertMapped<uint32_t, false> },
    { 4, 0x00, ConvertMapped<uint32_t, false> },
    { 2, 0x01, ConvertBold },
    { 1, 0x04, ConvertMapped<uint8_t, true> },
    { 2, 0x04, ConvertMapped<uint16_t, true> },
    { 4, 0x04, ConvertMapped<uint32_t, true> },
    { 4, 0x04, ConvertMapped<uint32_t, true> },
    { 2, 0x08, ConvertNeighbours<1, OutlineRow> },
    { 1, 0x10, ConvertShadow<uint8_t, -1> },
    { 2, 0x10, ConvertShadow<uint16_t, -1> },
    { 4, 0x10, ConvertShadow<uint32_t, -1> },
    { 4, 0x10, ConvertShadow<uint32_t, -1> },
    { 2, 0x20, ConvertShadow<uint16_t, 1> },
    { 2, 0x40, ConvertNeighbours<2, GlowRow> },
};

// Effects must match exactly, so a combination of two bits finds nothing even when each has its
// own routine.
ConvertRoutine FindConverter (unsigned bytes, uint32_t effects) {
    for (const Converter & c : s_converters)
        if (c.bytes == bytes && c.effects == effects)
            return c.routine;
    return nullptr;
}

} // namespace

// Converts one band into its place on a page, level by level. Both level arrays must hold at least
// levelCount entries, and destWidth is the page width at level 0.
void FontConvert (void * const destLevels[], Coord2u destPos, uint32_t destWidth, uint8_t * const bandLevels[],
    Coord2u bandDims, unsigned levelCount, uint32_t effects, const uint32_t * ramp, unsigned bytesPerPixel) {
    ASSERT(destWidth >= bandDims.x);
    ConvertRoutine conv = FindConverter(bytesPerPixel, effects & FONT_EFFECT_MASK);
    // An unsupported combination of effects and pixel size, such as a masked value of 0x08 at 4
    // bytes, is logged and drawn plain rather than dropped.
    if (!conv) {
        LogMsgW(2, L"FontConvert(): No converter available for effects 0x%x", effects);
        conv = FindConverter(bytesPerPixel, 0);
        ASSERT(conv);
        if (!conv)
            return;
    }
    for (unsigned i = 0; i < levelCount; ++i) {
        uint32_t width = destWidth >> i;
        if (!width)
            width = 1;
        Coord2u dims = { bandDims.x >> i, bandDims.y >> i };
        if (!dims.x)
            dims.x = 1;
        if (!dims.y)
            dims.y = 1;
        // Position and pitch shrink with the level: y = 64 on a page 256 wide starts at level 2 on
        // row 16 of 64 pixels, that is 1024 pixels in.
        uint8_t * dest = (uint8_t *)destLevels[i] + bytesPerPixel * ((size_t)(destPos.y >> i) * width + (destPos.x >> i));
        conv(dest, width, bandLevels[i], dims, ramp);
    }
}

//===========================================================================
// The built-in font
//===========================================================================
namespace {
const uint8_t s_builtInGlyphs[] = {
#include "engine/gr/grfontdata.inc"
};
}

// The data pointer refers to static storage, so the caller must not free it.
void FontGetBuiltIn (uint16_t * first, const uint8_t ** data, uint32_t * bytes, Coord2u * cell) {
    *first = 33;
    *data = s_builtInGlyphs;
    *bytes = sizeof(s_builtInGlyphs);
    *cell = { 18, 21 };
}
