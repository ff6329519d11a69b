/*
 * Checks how ImgMipGenerate fills the missing levels of an image, each one from the level above
 * it, and how its averaging helpers round and weight. Small cases compare against values worked
 * out by hand. Larger ones rebuild the expected level from ImgMipAverage4 and ImgMipAverage2, or,
 * for block formats, decode the source, reduce it and encode it again. The helpers move whole
 * levels between a format and ARGB 8888 through ImgBlt, with a second path that codes DXTL blocks
 * directly. Unwritten memory is prefilled with marker bytes in several tests, so a stray or
 * missing write shows up.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

using pixel::Argb;
using imgtest::Chan;

// DXTN is left out because no filter is registered for it, as the first test below asserts. DXTL
// is the one entry compared by its stored colours instead of its blitted ones.
const EGrFormat s_blockFilters[] = {
    GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4, GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL,
};

using imgtest::Image;

// Resizes the output to exactly dims.x * dims.y pixels and drops its old contents, so a caller can
// reuse one vector for levels of different sizes. Rows come out without padding, so pixel (x, y)
// is at y * dims.x + x.
void DecodeLevel (std::vector<uint32_t> * out, EGrFormat format, const void * bits, Coord2u dims) {
    out->assign((size_t)dims.x * dims.y, 0);
    void * const destBits[]         = { out->data() };
    const void * const sourceBits[] = { bits };
    ImgBlt(destBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, format, nullptr, dims, 1, 0, nullptr);
}

// Counterpart of DecodeLevel. The vector must hold dims.x * dims.y pixels in packed rows, and bits
// must have room for the whole encoded level, including complete blocks for sides that are not
// multiples of 4.
void EncodeLevel (void * bits, EGrFormat format, const std::vector<uint32_t> & pixels, Coord2u dims) {
    void * const destBits[]         = { bits };
    const void * const sourceBits[] = { pixels.data() };
    ImgBlt(destBits, nullptr, format, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);
}

// Decodes a level through the blitters, or (raw) each block as plain interpolated-alpha
// colour blocks: DXTL's stored colours with their scales.
void Decode (std::vector<uint32_t> * out, EGrFormat format, const void * bits, Coord2u dims, bool raw) {
    if (!raw)
        return DecodeLevel(out, format, bits, dims);
    // The raw path steps 16 bytes per block, so it suits only formats with blocks of that size; a
    // DXT1 level would be read at the wrong offsets.
    out->assign((size_t)dims.x * dims.y, 0);
    // Rounded up, so a side of 1 to 4 pixels still reads one block. Pixels of an edge block that
    // fall outside dims are dropped below.
    const unsigned columns = (dims.x + 3) / 4;
    for (unsigned by = 0; by < (dims.y + 3) / 4; ++by) {
        for (unsigned bx = 0; bx < columns; ++bx) {
            uint32_t block[4], pixels[16];
            memcpy(block, (const uint8_t *)bits + (by * columns + bx) * 16, 16);
            ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
            for (unsigned i = 0; i < 16; ++i)
                if (bx * 4 + i % 4 < dims.x && by * 4 + i / 4 < dims.y)
                    (*out)[(by * 4 + i / 4) * dims.x + bx * 4 + i % 4] = pixels[i];
        }
    }
}

// Inverse of the raw path in Decode. The divisions truncate, so both sides must be multiples of 4
// or the edge pixels are lost; the 8 x 4 level used here makes two blocks, 32 bytes.
void EncodeRaw (void * bits, const std::vector<uint32_t> & pixels, Coord2u dims) {
    const unsigned columns = dims.x / 4;
    for (unsigned by = 0; by < dims.y / 4; ++by) {
        for (unsigned bx = 0; bx < columns; ++bx) {
            uint32_t block[4], in[16];
            unsigned count;
            for (unsigned i = 0; i < 16; ++i)
                in[i] = pixels[(by * 4 + i / 4) * dims.x + bx * 4 + i % 4];
            ImgDxtEncodeBlock(block, &count, in, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
            memcpy((uint8_t *)bits + (by * columns + bx) * 16, block, 16);
        }
    }
}

// Plain mean of each channel, rounded to nearest with halves up and with no weighting by alpha: 1,
// 2, 2, 2 gives (7 + 2) >> 2 = 2. The largest sum is 4 * 255 + 2 = 1022, which shifts down to 255,
// so no channel spills into the next.
uint32_t Mean4 (uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (unsigned i = 0; i < 4; ++i)
        out |= ((Chan(a, i) + Chan(b, i) + Chan(c, i) + Chan(d, i) + 2) >> 2) << (8 * i);
    return out;
}

} // namespace

// The fixed total catches a format added to the enum as well as a filter that goes missing: a new
// format must either gain a filter and raise the count or join the exceptions. Format() is checked
// so that a filter found under the wrong index also fails.
TEST(ImgMip, RegistersOneFilterPerFormat) {
    unsigned count = 0;
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        const CImgMipShrink * shrink = ImgMipFindShrink((EGrFormat)f);
        const bool none = f == GR_FORMAT_R32F || f == GR_FORMAT_P8 || f == GR_FORMAT_VU88 || f == GR_FORMAT_DXTN;
        EXPECT_EQ(none, shrink == nullptr) << f;
        if (shrink) {
            EXPECT_EQ((EGrFormat)f, shrink->Format());
            ++count;
        }
    }
    EXPECT_EQ(19u, count);
}

TEST(ImgMip, Averages) {
    // With equal alphas the mean is rounded: (1 + 2 + 2 + 2 + 2) >> 2 = 2, where truncation would
    // give 1.
    EXPECT_EQ(Argb(128, 2, 0, 0), ImgMipAverage4(Argb(128, 1, 0, 0), Argb(128, 2, 0, 0), Argb(128, 2, 0, 0),
        Argb(128, 2, 0, 0)));
    // Transparent pixels carry no colour weight, so red stays 200 instead of falling to 50, while
    // alpha is truncated: 255 / 4 = 63.
    EXPECT_EQ(Argb(63, 200, 0, 0), ImgMipAverage4(Argb(255, 200, 0, 0), 0, 0, 0));
    EXPECT_EQ(Argb(100, 5, 7, 9), ImgMipAverage2(Argb(100, 4, 6, 8), Argb(100, 5, 7, 9)));   // rounded up
    // Weighted: (10 * 30 + 250 * 90) / 120 = 190; alpha truncated (120 / 2).
    EXPECT_EQ(Argb(60, 190, 0, 0), ImgMipAverage2(Argb(30, 10, 0, 0), Argb(90, 250, 0, 0)));
    // Red 32 at alpha 64 divides to 32 * 255 / 64 = 127, truncated. Alpha 0 returns the pixel
    // unchanged, as there is nothing to divide by, and 200 * 255 / 10 = 5100 is clamped to 255.
    EXPECT_EQ(Argb(64, 127, 0, 0), ImgMipUnpremultiply(Argb(64, 32, 0, 0)));
    EXPECT_EQ(Argb(0, 32, 1, 2), ImgMipUnpremultiply(Argb(0, 32, 1, 2)));
    EXPECT_EQ(Argb(10, 255, 0, 0), ImgMipUnpremultiply(Argb(10, 200, 0, 0)));
}

TEST(ImgMip, PixelFormatRules) {
    // A 2 x 2 level of each format reduced to 1 x 1.
    struct Case {
        EGrFormat format;
        uint32_t  in[4];
        uint32_t  out;
    };
    // Formats with alpha truncate it and weight colour by it, while single-channel and opaque
    // formats round a plain mean. So AL88 turns alpha 255, 0, 0, 0 into 63 (0x3F), but A8 turns
    // the same values into (255 + 2) >> 2 = 64. In the first ARGB 4444 case the pixel with alpha 0
    // adds nothing, so blue stays 15.
    const Case cases[] = {
        { GR_FORMAT_XRGB8888, { 0x10203040, 0x10203041, 0x10203041, 0x10203041 }, 0x10203041 },
        { GR_FORMAT_ARGB4444, { 0xF00F, 0x0FF0, 0xF00F, 0xF00F }, 0xB00F },    // 4-bit weights: alpha 45 / 4
        { GR_FORMAT_ARGB4444, { 0x8123, 0x8124, 0x8124, 0x8124 }, 0x8124 },
        { GR_FORMAT_ARGB1555, { 0x801F, 0x8000, 0x7C00, 0x0000 }, 0x800F },    // two set: their mean, set
        { GR_FORMAT_ARGB1555, { 0x801F, 0x0000, 0x7C00, 0x0000 }, 0x001F },    // one set: its colour, clear
        { GR_FORMAT_ARGB1555, { 0x0001, 0x0002, 0x0002, 0x0002 }, 0x0002 },    // all clear: plain mean
        { GR_FORMAT_RGB565,   { 0xF800, 0x0000, 0x07E0, 0x001F }, 0x4208 },    // (31 + 2) >> 2 = 8 ...
        { GR_FORMAT_RGB555,   { 0x8001, 0x8001, 0x0001, 0x0002 }, 0x0001 },    // top bit written as 0
        { GR_FORMAT_AL88,     { 0xFF64, 0x0000, 0x0000, 0x0000 }, 0x3F64 },
        { GR_FORMAT_AL44,     { 0x4F, 0xC1, 0x41, 0x41 }, 0x63 },             // (60 + 12 + 4 + 4) / 24 = 3
        { GR_FORMAT_AL8,      { 1, 2, 2, 2 }, 2 },
        { GR_FORMAT_L8,       { 0, 0, 0, 2 }, 1 },
        { GR_FORMAT_A8,       { 255, 0, 0, 0 }, 64 },
    };
    for (const Case & c : cases) {
        const unsigned bytes = ImgFmtGetBitCount(c.format) / 8;
        // The marker bytes in level 1 make a pixel that was never written fail the comparison.
        uint8_t level0[16] = {}, level1[4] = { 0xCD, 0xCD, 0xCD, 0xCD };
        // Copies the low bytes of each 32-bit value, which relies on a little-endian machine.
        // Reading back into a zeroed word lets narrow formats compare against the whole of c.out.
        for (unsigned i = 0; i < 4; ++i)
            memcpy(level0 + i * bytes, &c.in[i], bytes);
        void * const bits[] = { level0, level1 };
        ImgMipGenerate(bits, c.format, Coord2u { 2, 2 }, nullptr, 1, 2);
        uint32_t out = 0;
        memcpy(&out, level1, bytes);
        EXPECT_EQ(c.out, out) << "format " << c.format << std::hex << " in " << c.in[0];
    }

    // RGB 888: plain mean per byte.
    uint8_t rgb[12] = { 0, 10, 255, 1, 10, 255, 1, 11, 255, 1, 11, 254 }, out[3] = {};
    // The byte sums are 3, 42 and 1019; adding 2 and shifting right by 2 gives 1, 11 and 255.
    void * const bits[] = { rgb, out };
    ImgMipGenerate(bits, GR_FORMAT_RGB888, Coord2u { 2, 2 }, nullptr, 1, 2);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(11, out[1]);
    EXPECT_EQ(255, out[2]);
}

TEST(ImgMip, ChainShapes) {
    // 8 x 1 shrinks in x only, 1 x 4 in y only; nothing is written when no level is missing.
    std::vector<uint32_t> row = { 0, 2, 4, 6, 8, 10, 12, 14 };
    // Full alpha everywhere makes the weights equal, so the expected values are simple rounded
    // means.
    for (uint32_t & p : row)
        p |= 0xFF000000;
    Image wide(GR_FORMAT_ARGB8888, Coord2u { 8, 1 }, 4);
    memcpy(wide.bits[0], row.data(), 32);
    memset(wide.bits[1], 0xCD, 16);
    // One level provided and one requested leaves nothing to do, so the marker bytes in level 1
    // must survive even though the memory exists.
    ImgMipGenerate(wide.bits, GR_FORMAT_ARGB8888, Coord2u { 8, 1 }, nullptr, 1, 1);
    EXPECT_EQ(0xCDCDCDCDu, ((uint32_t *)wide.bits[1])[0]);
    ImgMipGenerate(wide.bits, GR_FORMAT_ARGB8888, Coord2u { 8, 1 }, nullptr, 1, 4);
    // Level 1 holds 1, 5, 9, 13; for example (12 + 14 + 1) >> 1 = 13. The next levels start from
    // these rounded values, not from level 0.
    const uint32_t * l1 = (const uint32_t *)wide.bits[1];
    EXPECT_EQ(0xFF000001u, l1[0]);
    EXPECT_EQ(0xFF00000Du, l1[3]);
    EXPECT_EQ(0xFF000003u, ((uint32_t *)wide.bits[2])[0]);   // (1 + 5 + 1) >> 1
    EXPECT_EQ(0xFF000007u, ((uint32_t *)wide.bits[3])[0]);   // (3 + 11 + 1) >> 1

    Image tall(GR_FORMAT_L8, Coord2u { 1, 4 }, 3);
    const uint8_t column[] = { 10, 20, 30, 41 };
    memcpy(tall.bits[0], column, 4);
    ImgMipGenerate(tall.bits, GR_FORMAT_L8, Coord2u { 1, 4 }, nullptr, 1, 3);
    // Rounding builds up along the chain: (10 + 20 + 1) >> 1 = 15, (30 + 41 + 1) >> 1 = 36, then
    // (15 + 36 + 1) >> 1 = 26, although the mean of the four source values is 25.25.
    EXPECT_EQ(15, ((uint8_t *)tall.bits[1])[0]);
    EXPECT_EQ(36, ((uint8_t *)tall.bits[1])[1]);
    EXPECT_EQ(26, ((uint8_t *)tall.bits[2])[0]);

    // A full chain of 16 x 4: every level the quad (pair) means of the one above, at the
    // packed layout or at padded pitches alike.
    const Coord2u dims = { 16, 4 };
    // The sizes are 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1. Only the height runs out early, so the
    // loops below guard y against zero but not x.
    const unsigned levels = ImgCalcLevelCount(dims);
    ASSERT_EQ(5u, levels);
    Image packed(GR_FORMAT_ARGB8888, dims, levels);
    for (unsigned i = 0; i < 64; ++i)
        ((uint32_t *)packed.bits[0])[i] = Argb(255, i * 4, 255 - i, (i * 29) & 255);
    ImgMipGenerate(packed.bits, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels);
    for (unsigned n = 1; n < levels; ++n) {
        const Coord2u above = { dims.x >> (n - 1), dims.y >> (n - 1) ? dims.y >> (n - 1) : 1 };
        const Coord2u here  = { dims.x >> n, dims.y >> n ? dims.y >> n : 1 };
        const uint32_t * a = (const uint32_t *)packed.bits[n - 1];
        const uint32_t * h = (const uint32_t *)packed.bits[n];
        for (unsigned y = 0; y < here.y; ++y) {
            for (unsigned x = 0; x < here.x; ++x) {
                // Levels 1 and 2 come from two rows and use quads; levels 3 and 4 come from a
                // single row and use pairs.
                const uint32_t expect = above.y > 1
                    ? ImgMipAverage4(a[2 * y * above.x + 2 * x], a[2 * y * above.x + 2 * x + 1],
                        a[(2 * y + 1) * above.x + 2 * x], a[(2 * y + 1) * above.x + 2 * x + 1])
                    : ImgMipAverage2(a[2 * x], a[2 * x + 1]);
                ASSERT_EQ(expect, h[y * here.x + x]) << "level " << n << " pixel " << x << ", " << y;
            }
        }
    }
    std::vector<std::vector<uint32_t>> padded(levels);
    std::vector<void *> paddedBits(levels);
    std::vector<uint32_t> pitches(levels);
    for (unsigned n = 0; n < levels; ++n) {
        const Coord2u ld = { dims.x >> n, dims.y >> n ? dims.y >> n : 1 };
        // Each row gets three spare pixels filled with a marker. Pitches count bytes, not pixels:
        // level 0 has 19 pixels a row, so its pitch is 76.
        padded[n].assign((ld.x + 3) * ld.y, 0xEEEEEEEE);
        pitches[n]    = (ld.x + 3) * 4;
        paddedBits[n] = padded[n].data();
        if (!n)
            for (unsigned y = 0; y < ld.y; ++y)
                memcpy(&padded[0][y * (ld.x + 3)], (uint32_t *)packed.bits[0] + y * ld.x, ld.x * 4);
    }
    ImgMipGenerate(paddedBits.data(), GR_FORMAT_ARGB8888, dims, pitches.data(), 1, levels);
    for (unsigned n = 1; n < levels; ++n) {
        const Coord2u ld = { dims.x >> n, dims.y >> n ? dims.y >> n : 1 };
        for (unsigned y = 0; y < ld.y; ++y) {
            // Rows are compared one at a time because the two layouts differ in pitch; the packed
            // chain was already checked against the averages above.
            EXPECT_EQ(0, memcmp(&padded[n][y * (ld.x + 3)], (uint32_t *)packed.bits[n] + y * ld.x, ld.x * 4));
            for (unsigned x = ld.x; x < ld.x + 3; ++x)
                EXPECT_EQ(0xEEEEEEEEu, padded[n][y * (ld.x + 3) + x]) << "padding written at level " << n;
        }
    }
}

TEST(ImgMip, SmallBlockLevelsRepeatTheirPixels) {
    // 4 x 4 to 2 x 2: one source block is read, and the 2 x 2 result fills the block four times.
    std::vector<uint32_t> pixels(16);
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = (i % 4 < 2) ? Argb(255, 255, 0, 0) : Argb(255, 0, 0, 255);
    // Pixel 5 is at column 1, row 1, inside the quad of pixels 0, 1, 4 and 5 that becomes out[0].
    pixels[5] = 0;                                    // one transparent pixel in the first quad
    Image image(GR_FORMAT_DXT1, Coord2u { 4, 4 }, 3);
    EncodeLevel(image.bits[0], GR_FORMAT_DXT1, pixels, Coord2u { 4, 4 });
    ImgMipGenerate(image.bits, GR_FORMAT_DXT1, Coord2u { 4, 4 }, nullptr, 1, 3);
    std::vector<uint32_t> out;
    // Decoding the 2 x 2 level as 4 x 4 exposes the pixels of the block beyond the level's own
    // size, which a decode at the true size would drop.
    DecodeLevel(&out, GR_FORMAT_DXT1, image.bits[1], Coord2u { 4, 4 });   // the whole block
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(out[(y % 2) * 4 + x % 2], out[y * 4 + x]) << x << ", " << y;
    EXPECT_EQ(0xFFFF0000u, out[0]);                   // three set of four: their colour, opaque
    EXPECT_EQ(0xFF0000FFu, out[1]);

    // 4 x 16 DXT5: level 1 (2 x 8) takes the block rows of level 0 in order.
    const uint32_t colours[4] = { Argb(255, 255, 0, 0), Argb(128, 0, 255, 0), Argb(255, 0, 0, 255), Argb(0, 0, 0, 0) };
    // Each run of 16 pixels is one 4 x 4 block of a single colour. A block shrinks to two rows, so
    // row y of level 1 must show colour y / 2, and a swapped or skipped block row would show the
    // wrong one.
    std::vector<uint32_t> strip(64);
    for (unsigned i = 0; i < 64; ++i)
        strip[i] = colours[i / 16];
    Image tall(GR_FORMAT_DXT5, Coord2u { 4, 16 }, 2);
    EncodeLevel(tall.bits[0], GR_FORMAT_DXT5, strip, Coord2u { 4, 16 });
    ImgMipGenerate(tall.bits, GR_FORMAT_DXT5, Coord2u { 4, 16 }, nullptr, 1, 2);
    DecodeLevel(&out, GR_FORMAT_DXT5, tall.bits[1], Coord2u { 2, 8 });
    for (unsigned y = 0; y < 8; ++y)
        EXPECT_EQ(colours[y / 2], out[y * 2]) << "row " << y;
}

TEST(ImgMip, BlockFiltersFollowTheirFormats) {
    // Every block filter against the ARGB 8888 reduction of the decoded level, re-encoded:
    // the walk over blocks, the parts and the codings must all agree.
    const Coord2u dims = { 16, 8 };
    // The left half is opaque and the right half's alpha climbs from 64 to 176 by row, so both
    // constant and varying alpha blocks are covered. No channel exceeds 255: red peaks at 240 and
    // green at 224.
    std::vector<uint32_t> pixels(128);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 16; ++x)
            pixels[y * 16 + x] = Argb(x < 8 ? 255 : 64 + 16 * y, 16 * x, 32 * y, 255 - 16 * x);
    for (EGrFormat format : s_blockFilters) {
        Image image(format, dims, 2);
        EncodeLevel(image.bits[0], format, pixels, dims);
        ImgMipGenerate(image.bits, format, dims, nullptr, 1, 2);

        // DXTL averages its stored colours and scales as they are: compare those.
        const bool raw = format == GR_FORMAT_DXTL;
        std::vector<uint32_t> decoded, got;
        Decode(&decoded, format, image.bits[0], dims, raw);
        Decode(&got, format, image.bits[1], Coord2u { 8, 4 }, raw);
        std::vector<uint32_t> reduced(32);
        for (unsigned y = 0; y < 4; ++y) {
            for (unsigned x = 0; x < 8; ++x) {
                // Points at the top left of a 2 x 2 quad in the 16-pixel-wide source; p[16] and
                // p[17] are the pixels directly below.
                const uint32_t * p = &decoded[2 * y * 16 + 2 * x];
                reduced[y * 8 + x] = raw ? Mean4(p[0], p[1], p[16], p[17]) : ImgMipAverage4(p[0], p[1], p[16], p[17]);
            }
        }
        std::vector<uint8_t> block(ImgCalcLevelSizeFmt(format, Coord2u { 8, 4 }, 0));
        if (raw)
            EncodeRaw(block.data(), reduced, Coord2u { 8, 4 });
        else
            EncodeLevel(block.data(), format, reduced, Coord2u { 8, 4 });
        std::vector<uint32_t> expect;
        // The reference goes through the same encoder and decoder as the generated level, so
        // coding loss falls on both sides and the tolerance below only has to absorb what differs
        // between the two routes.
        Decode(&expect, format, block.data(), Coord2u { 8, 4 }, raw);
        // Premultiplied formats store colour x alpha: compare what they can hold.
        const bool premultiplied = format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT4;
        // At low alpha a small stored difference grows large once divided out, so colour is
        // multiplied back first: red 200 at alpha 64 compares as 50. The casts to int matter
        // because Chan is unsigned and the difference may be negative.
        auto stored = [premultiplied] (uint32_t p, unsigned c) {
            return premultiplied && c < 3 ? (int)(Chan(p, c) * Chan(p, 3) / 255) : (int)Chan(p, c);
        };
        for (unsigned i = 0; i < 32; ++i)
            for (unsigned c = 0; c < 4; ++c)
                ASSERT_LE(std::abs(stored(got[i], c) - stored(expect[i], c)), 24)
                    << "format " << format << " pixel " << i << std::hex << " got " << got[i] << " expected " << expect[i];
    }
}

// Averaging the stored red without dividing first would decode to about 32 instead of 120, so the
// result tells the two orders apart.
TEST(ImgMip, Dxt2DividesBeforeAveraging) {
    // A premultiplied pixel of alpha 64 and stored red 32 counts as red 127 (truncated).
    uint32_t block[4];
    uint32_t pixels[16];
    for (uint32_t & p : pixels)
        p = Argb(68, 32, 0, 0);                       // nibble 4: alpha 68
    unsigned count;
    // Plain coding plants an already multiplied red in the block, while the final decode uses the
    // premultiplied mode to divide it out again.
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);   // store red 32 as is
    uint8_t level1[16];
    void * const bits[] = { block, level1 };
    ImgMipGenerate(bits, GR_FORMAT_DXT2, Coord2u { 4, 4 }, nullptr, 1, 2);
    uint32_t out[16];
    // All source pixels are equal, so averaging changes neither channel and alpha must return
    // exactly. Red gets some tolerance because the block stores it in five bits and the division
    // by alpha 68 magnifies that error 3.75 times.
    ImgDxtDecodeBlock(out, (const uint32_t *)level1, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    // 32 * 255 / 68 = 120; stored again premultiplied and decoded back.
    EXPECT_NEAR(120, (int)Chan(out[0], 2), 6);
    EXPECT_EQ(68u, Chan(out[0], 3));
}

// Each call runs in a child process that must exit with code 1 and print text matching the
// pattern, so the patterns tie these cases to the wording of the checks in the generator.
TEST(ImgMipDeath, CallerErrors) {
    uint8_t bytes[64] = {};
    void * const bits[] = { bytes, bytes + 32 };
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_P8, Coord2u { 2, 2 }, nullptr, 1, 2), ::testing::ExitedWithCode(1),
        "IMG_FMT_PALETTED");
    // R32F is not paletted, so it gets past the check that stops P8 and fails on the missing
    // filter instead.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_R32F, Coord2u { 2, 2 }, nullptr, 1, 2), ::testing::ExitedWithCode(1),
        "shrink");
    // A width of 3 cannot be halved evenly; an odd side is accepted only when it is 1, as in the 8
    // x 1 and 1 x 4 chains above.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_L8, Coord2u { 3, 2 }, nullptr, 1, 2), ::testing::ExitedWithCode(1),
        "prevDims.x == 1");
    // A 1 x 1 level has no smaller level to produce, so asking for a second one is an error and
    // not a silent no-op.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_L8, Coord2u { 1, 1 }, nullptr, 1, 2), ::testing::ExitedWithCode(1),
        "prevDims.y > nextDims.y");
    // Providing more levels than requested is refused, whereas equal counts are allowed and do
    // nothing, as ChainShapes shows.
    EXPECT_EXIT(ImgMipGenerate(bits, GR_FORMAT_L8, Coord2u { 2, 2 }, nullptr, 2, 1), ::testing::ExitedWithCode(1),
        "levelsProvided <= levelsRequested");
}
