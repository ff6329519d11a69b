/*
 * Table-driven Google Test cases that pin down the exact numbers the image format, level size and
 * precision helpers must return. Most tests list inputs beside literal expected results, then loop
 * over the rows and call the function under test, streaming the inputs into the failure message.
 * The tests share no fixture and can run in any order. The last one differs: it feeds in arguments
 * that break preconditions and expects the process to exit with a diagnostic.
 */
#include <gtest/gtest.h>
#include <cwchar>
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgprec.h"

TEST(ImgFmt, PerFormatTable) {
    // Bits, block, flags and name of every format, plus the level-0 size and pitch of
    // a 5 x 3 image, which exercise bits and block size together.
    struct Case { EGrFormat format; const wchar_t * name; uint32_t bits, block, flags, alphaBits, size, pitch; };
    // Sizes count whole blocks and rows carry no padding. For RGB 888, 5 pixels of 3 bytes give a
    // pitch of 15, and 3 rows give 45. For DXT1, 5 x 3 pixels cover 2 x 1 blocks of 4 x 4 at 4
    // bits per pixel, 8 bytes each, so pitch and size are both 16. A block pitch thus spans a row
    // of blocks, not a row of pixels.
    const Case cases[] = {
        { GR_FORMAT_ARGB8888, L"ARGB 8888", 32, 1, 0x0B2, 8, 60, 20 },
        { GR_FORMAT_XRGB8888, L"XRGB 8888", 32, 1, 0x012, 8, 60, 20 },
        { GR_FORMAT_ARGB4444, L"ARGB 4444", 16, 1, 0x0B2, 4, 30, 10 },
        { GR_FORMAT_ARGB1555, L"ARGB 1555", 16, 1, 0x072, 1, 30, 10 },
        { GR_FORMAT_RGB888,   L"RGB 888",   24, 1, 0x012, 0, 45, 15 },
        { GR_FORMAT_RGB565,   L"RGB 565",   16, 1, 0x012, 0, 30, 10 },
        { GR_FORMAT_RGB555,   L"RGB 555",   16, 1, 0x012, 0, 30, 10 },
        { GR_FORMAT_R32F,     L"R 32F",     32, 1, 0x100, 0, 60, 20 },
        { GR_FORMAT_AL88,     L"AL 88",     16, 1, 0x1A4, 8, 30, 10 },
        { GR_FORMAT_AL44,     L"AL 44",      8, 1, 0x1A4, 4, 15, 5 },
        { GR_FORMAT_AL8,      L"AL 8",       8, 1, 0x1A4, 8, 15, 5 },
        { GR_FORMAT_L8,       L"L 8",        8, 1, 0x104, 0, 15, 5 },
        { GR_FORMAT_A8,       L"A 8",        8, 1, 0x0A2, 8, 15, 5 },
        { GR_FORMAT_P8,       L"P 8",        8, 1, 0x078, 1, 15, 5 },
        { GR_FORMAT_VU88,     L"VU 88",     16, 1, 0x400, 0, 30, 10 },
        { GR_FORMAT_DXT1,     L"DXT1",       4, 4, 0x071, 1, 16, 16 },
        { GR_FORMAT_DXT2,     L"DXT2",       8, 4, 0x0B1, 4, 32, 32 },
        { GR_FORMAT_DXT3,     L"DXT3",       8, 4, 0x0B1, 4, 32, 32 },
        { GR_FORMAT_DXT4,     L"DXT4",       8, 4, 0x0B1, 4, 32, 32 },
        { GR_FORMAT_DXT5,     L"DXT5",       8, 4, 0x0B1, 4, 32, 32 },
        { GR_FORMAT_DXTA,     L"DXTA",       4, 4, 0x0A1, 4, 16, 16 },
        { GR_FORMAT_DXTL,     L"DXTL",       8, 4, 0x011, 0, 32, 32 },
        { GR_FORMAT_DXTN,     L"DXTN",       8, 4, 0x201, 0, 32, 32 },
    };
    // Adding a format without adding a row here stops the build, because GR_FORMATS serves as the
    // number of formats.
    static_assert(sizeof(cases) / sizeof(cases[0]) == GR_FORMATS, "one row per format");
    for (const Case & c : cases) {
        EXPECT_STREQ(c.name, ImgFmtGetName(c.format));
        EXPECT_EQ(c.bits, ImgFmtGetBitCount(c.format)) << c.format;
        EXPECT_EQ(c.flags, ImgFmtClassify(c.format)) << c.format;
        EXPECT_EQ(c.alphaBits, ImgFmtGetAlphaBits(c.format)) << c.format;
        Coord2u block;
        ImgFmtGetBlockSize(&block, c.format);
        EXPECT_EQ(c.block, block.x) << c.format;
        EXPECT_EQ(c.block, block.y) << c.format;
        EXPECT_EQ(c.size, ImgCalcLevelSizeFmt(c.format, { 5, 3 }, 0)) << c.format;
        // One level is requested, so a single integer is enough room for the output array.
        uint32_t pitch;
        ImgCalcLevelPitches(c.format, 5, 1, &pitch);
        EXPECT_EQ(c.pitch, pitch) << c.format;
    }
}

TEST(ImgCalc, LevelCounts) {
    struct Case { uint32_t x, y; unsigned levels; };
    // The count follows the larger side, rounded to the nearest power of two with ties going up. 5
    // rounds down to 4 and gives levels 4, 2, 1, so 3 levels; 6 lies midway between 4 and 8, goes
    // to 8 and gives 4. In the same way 1536 becomes 2048 and gives 12.
    const Case cases[] = {
        { 1, 1, 1 }, { 3, 1, 3 }, { 5, 1, 3 }, { 6, 1, 4 }, { 1, 1024, 11 }, { 1536, 2, 12 },
        { 2048, 2048, 12 }, { 4096, 4096, 13 }, { 256, 64, 9 }, { 7, 7, 4 },
        { 0xFFFFFFFF, 1, 33 },   // rounds to 2^32
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.levels, ImgCalcLevelCount({ c.x, c.y })) << c.x << " x " << c.y;
}

TEST(ImgCalc, LevelSizesAndPitches) {
    struct Case { EGrFormat format; uint32_t x, y; unsigned level; uint64_t size; };
    // Level sides are halved rounding down and held at 1 or more, unlike the nearest rounding used
    // for the level count: 7 x 3 in A 8 at level 1 is 3 x 1, so 3 bytes. The 65535 x 65535 DXT5
    // row is 16384 x 16384 blocks of 16 bytes, exactly 2^32, which a 32-bit result would turn into
    // 0.
    const Case cases[] = {
        { GR_FORMAT_DXT1, 1, 1, 0, 8 },
        { GR_FORMAT_DXT5, 1, 1, 0, 16 },
        { GR_FORMAT_RGB888, 3, 1, 0, 9 },
        { GR_FORMAT_DXT1, 4, 4, 1, 8 },          // never below one block
        { GR_FORMAT_DXT1, 4, 4, 2, 8 },
        { GR_FORMAT_DXT5, 8, 4, 0, 32 },
        { GR_FORMAT_ARGB8888, 256, 256, 0, 262144 },
        { GR_FORMAT_ARGB8888, 256, 256, 8, 4 },
        { GR_FORMAT_ARGB8888, 256, 256, 12, 4 },  // beyond the chain: 1 x 1
        { GR_FORMAT_A8, 7, 3, 1, 3 },
        // Sizes beyond 32 bits are kept whole, never wrapped to their low bits.
        { GR_FORMAT_DXT5, 65535, 65535, 0, 0x100000000ull },
        { GR_FORMAT_ARGB8888, 65536, 65536, 0, 0x400000000ull },
        { GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFFFFFF, 0, UINT64_MAX },   // beyond 64 bits: saturated
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.size, ImgCalcLevelSizeFmt(c.format, { c.x, c.y }, c.level))
            << ImgFmtGetBitCount(c.format) << " bits, " << c.x << " x " << c.y << " level " << c.level;

    struct Pitches { EGrFormat format; uint32_t width; unsigned levels; uint32_t pitch[5]; };
    // Width is halved first and then rounded up to whole blocks. DXT1 at width 8 starts with 2
    // blocks, 16 bytes, then stays at one 8-byte block for widths 4, 2 and 1. RGB 888 at width 5
    // goes through widths 5, 2, 1, 1.
    const Pitches pitches[] = {
        { GR_FORMAT_ARGB8888, 256, 3, { 1024, 512, 256 } },
        { GR_FORMAT_RGB888, 5, 4, { 15, 6, 3, 3 } },
        { GR_FORMAT_DXT1, 8, 4, { 16, 8, 8, 8 } },
        { GR_FORMAT_DXT5, 16, 5, { 64, 32, 16, 16, 16 } },
    };
    for (const Pitches & p : pitches) {
        // Five entries hold the longest chain in the table; a row with more levels needs both this
        // array and Pitches::pitch enlarged.
        uint32_t got[5] = {};
        ImgCalcLevelPitches(p.format, p.width, p.levels, got);
        for (unsigned n = 0; n < p.levels; ++n)
            EXPECT_EQ(p.pitch[n], got[n]) << ImgFmtGetBitCount(p.format) << " bits, level " << n;
    }
}

TEST(ImgFmt, MasksAndFindByMasks) {
    struct Case { EGrFormat format; uint32_t masks[4]; };
    // The slots run blue, green, red, alpha. Luminance is reported in the red slot, and AL 8 gives
    // the same byte for both luminance and alpha. Palette, float and block-compressed formats have
    // no channel masks and report zeros.
    const Case cases[] = {
        { GR_FORMAT_ARGB8888, { 0xFF, 0xFF00, 0xFF0000, 0xFF000000 } },
        { GR_FORMAT_ARGB4444, { 0xF, 0xF0, 0xF00, 0xF000 } },
        { GR_FORMAT_ARGB1555, { 0x1F, 0x3E0, 0x7C00, 0x8000 } },
        { GR_FORMAT_RGB565,   { 0x1F, 0x7E0, 0xF800, 0 } },
        { GR_FORMAT_AL88,     { 0, 0, 0xFF, 0xFF00 } },
        { GR_FORMAT_AL8,      { 0, 0, 0xFF, 0xFF } },
        { GR_FORMAT_VU88,     { 0, 0xFF00, 0xFF, 0 } },
        { GR_FORMAT_P8,       { 0, 0, 0, 0 } },
        { GR_FORMAT_R32F,     { 0, 0, 0, 0 } },
        { GR_FORMAT_DXT1,     { 0, 0, 0, 0 } },
    };
    for (const Case & c : cases) {
        // Left uninitialised, so the call has to write all four slots, including the zero ones.
        uint32_t masks[4];
        ImgFmtGetMasks(masks, c.format);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(c.masks[i], masks[i]) << "format " << c.format << " channel " << i;
    }

    struct Find { uint32_t masks[4]; bool luminance; EGrFormat format; };
    // Masks alone do not identify a format, so the luminance argument selects which class is
    // searched. GR_FORMATS is the result when nothing matches.
    const Find finds[] = {
        { { 0, 0, 0xFF, 0 }, true, GR_FORMAT_L8 },
        { { 0, 0, 0xFF, 0xFF }, true, GR_FORMAT_AL8 },
        { { 0, 0, 0xFF, 0xFF00 }, true, GR_FORMAT_AL88 },
        { { 0x1F, 0x7E0, 0xF800, 0 }, false, GR_FORMAT_RGB565 },
        { { 0xFF, 0xFF00, 0xFF0000, 0 }, false, GR_FORMAT_XRGB8888 },   // before RGB 888
        { { 0x1F, 0x7E0, 0xF800, 0 }, true, GR_FORMATS },               // wrong class
        { { 0, 0xFF00, 0xFF, 0 }, false, GR_FORMATS },                  // VU 88 is not packed
        { { 1, 2, 4, 8 }, false, GR_FORMATS },
    };
    for (const Find & f : finds)
        EXPECT_EQ(f.format, ImgFmtFindByMasks(f.masks, f.luminance)) << f.masks[0] << " " << f.masks[1];
}

TEST(ImgFmt, ConvertPixel) {
    struct Case { EGrFormat dest, source; uint32_t value, expect; };
    // Pixel values sit in the low bits of a 32-bit integer. For RGB 565 to ARGB 8888, 0x8410
    // splits into 16, 32, 16, which widen to 0x84, 0x82, 0x84, and the absent alpha becomes 0xFF.
    // Narrowing is not plain truncation: in the ARGB 4444 row green 0x7F becomes 8, where dropping
    // the low four bits would give 7. A source with alpha alone, such as A 8, reads as white.
    const Case cases[] = {
        { GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF808080, 0x8410 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x8410, 0xFF848284 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF102030, 32 },            // plain average
        { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x88FF7F00, 0x8F80 },
        { GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0x80FF0000, 0x8055 },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF },  // alpha bit from bit 7
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000 },
        { GR_FORMAT_ARGB1555, GR_FORMAT_RGB565, 0x0000, 0x8000 },        // no alpha reads as full
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x5A, 0x5A5A5A5A },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0x3C, 0x33CCCCCC },
        { GR_FORMAT_XRGB8888, GR_FORMAT_A8, 0x40, 0xFFFFFF },            // X byte written as nothing
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expect, ImgFmtConvertPixel(c.dest, c.source, c.value))
            << std::hex << c.value << " from " << std::dec << c.source << " to " << c.dest;
}

TEST(ImgPrec, TablesAndRules) {
    ImgPrecCheck();
    ImgAlphaCheck();
    EXPECT_EQ(31u, EQ_DN(5, 8, 255));
    EXPECT_EQ(16u, EQ_DN(5, 8, 132));
    // Widening repeats the top bits in the low ones, so the full range is reached: 31 gives 248 +
    // 7 = 255.
    for (uint32_t a = 0; a < 32; ++a)
        EXPECT_EQ(a * 8 + a / 4, EQ_UP(8, 5, a));
    for (uint32_t a = 0; a < 16; ++a)
        EXPECT_EQ(a * 17, EQ_UP(8, 4, a));
    // Narrowing a widened value gives it back, for every width.
    for (uint32_t v = 0; v < 16; ++v) EXPECT_EQ(v, ImgDn4(ImgUp4(v)));
    for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(v, ImgDn5(ImgUp5(v)));
    for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(v, ImgDn6(ImgUp6(v)));

    // Together with the sum check below, this fixes how the odd unit is split: level 8 of value 1
    // gives 0, so level 7 must give 1.
    EXPECT_EQ(0u, g_alphaBlendTable[8][1]);
    EXPECT_EQ(0x11000000u * 15, g_alphaExpandTable[15]);
    for (uint32_t v = 0; v < 256; ++v) {
        EXPECT_EQ(v, g_alphaBlendTable[15][v]);
        // Weights k and 15 - k must add back to exactly v, so blending two equal values leaves
        // them unchanged. With level 15 returning v itself, level 0 is forced to 0. ASSERT ends
        // the test at the first mismatch instead of reporting up to 4096 of them.
        for (uint32_t k = 0; k < 16; ++k)
            ASSERT_EQ(v, g_alphaBlendTable[k][v] + g_alphaBlendTable[15 - k][v]) << k << " " << v;
    }
    // The blend level is not EQ_DN(4, 8, a).
    EXPECT_EQ(0u, ImgBlendLevel(8));
    EXPECT_EQ(1u, EQ_DN(4, 8, 8));
}

TEST(ImgFmtDeath, CallerErrors) {
    // EXPECT_EXIT runs the call in a child process and matches the pattern against its stderr, so
    // these rows depend on the text of the failed condition as well as on exit code 1. Rewording a
    // check in the library means updating the pattern here. GR_FORMATS is the first value past the
    // valid range.
    EXPECT_EXIT(ImgFmtClassify(GR_FORMATS), ::testing::ExitedWithCode(1), "format < GR_FORMATS");
    EXPECT_EXIT(ImgFmtConvertPixel(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0), ::testing::ExitedWithCode(1),
        "IMG_FMT_PACKED_COLOR");
    EXPECT_EXIT(ImgCalcLevelCount({ 0, 4 }), ::testing::ExitedWithCode(1), "dims.x");
    // The block multiple 3 is not a power of two. The pattern is a regular expression, so the
    // parentheses are escaped to match literally.
    EXPECT_EXIT(ImgCalcLevelSize(8, { 3, 1 }, { 4, 4 }, 0), ::testing::ExitedWithCode(1), "MathIsPow2\\(multiple\\)");
}
