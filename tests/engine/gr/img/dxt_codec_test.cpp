/*
 * Checks the DXT block codec on 4 x 4 blocks of ARGB pixels, both as exact words and as round
 * trips. The encoder tests pin the ends, modes and indices chosen for simple input, then bound the
 * error over seeded random blocks. The decoder tests use hand-built blocks with known palettes, so
 * they do not depend on the encoder being right. A block is an optional two-word alpha half
 * followed by an optional two-word colour half, and the two helpers at the top read single pixel
 * codes out of those halves.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <random>
#include "engine/gr/img/imgdxt.h"
#include "support/pixel.h"

namespace {

using pixel::Argb;

void Fill (uint32_t pixels[16], uint32_t value) {
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = value;
}

// Reads one 3-bit alpha code. The 48 code bits start above the two end bytes, so the upper half of
// word 0 is joined with word 1 before shifting. Pixel 5 shows why: its bits 15 to 17 lie partly in
// each word.
unsigned Code (const uint32_t block[2], unsigned pixel) {
    const uint64_t codes = ((uint64_t)block[1] << 16) | (block[0] >> 16);
    return (unsigned)(codes >> (3 * pixel)) & 7;
}

// Pixel 0 owns the lowest two bits, so the byte 0xE4 (binary 11 10 01 00) gives pixels 0 to 3 the
// indices 0, 1, 2, 3.
unsigned Index (uint32_t indices, unsigned pixel) { return (indices >> (2 * pixel)) & 3; }

} // namespace

//===========================================================================
// Colour blocks from the encoder: the fixed results of the codec's own rules.
TEST(DxtEncode, ColorBlockVectors) {
    uint32_t pixels[16], block[4];
    unsigned count;

    // Opaque white: equal ends separated, four-colour mode, every index 0.
    Fill(pixels, 0xFFFFFFFF);
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    // The count is in 32-bit words: 2 for a colour or an alpha half alone, 4 for both. The
    // four-word buffer fits either result.
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0xFFFEFFFFu, block[0]);
    EXPECT_EQ(0u, block[1]);

    // Transparent black: colour 0 = 0, colour 1 = 1, every index 3.
    Fill(pixels, 0);
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    // The low half of the word is colour 0. Colour 0 below colour 1 selects three-colour mode, the
    // only one in which index 3 means transparent.
    EXPECT_EQ(0x00010000u, block[0]);
    EXPECT_EQ(0xFFFFFFFFu, block[1]);

    // Transparent of another colour: the colour's 565 value and one below it.
    Fill(pixels, Argb(0, 255, 0, 0));
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
    // 0xF800 is pure red in 565. It goes into colour 1, with the value below it in colour 0,
    // because the order of the ends is what selects the mode.
    EXPECT_EQ(0xF7FFu | (0xF800u << 16), block[0]);
    EXPECT_EQ(0xFFFFFFFFu, block[1]);

    // 15 opaque pixels and one transparent: three-colour mode, index 3 only there.
    for (unsigned hole = 0; hole < 16; hole += 5) {
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = Argb(255, 16 * i, 200 - 8 * i, 40);
        // Alpha 127 is the highest value that still counts as transparent. The loop above rewrites
        // all 16 pixels first, so the hole of the previous pass is gone.
        pixels[hole] = Argb(127, 255, 255, 255);
        ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        EXPECT_LT(block[0] & 0xFFFF, block[0] >> 16) << "hole " << hole;
        // Comparing the two conditions for equality tests both directions: the hole must have
        // index 3 and no other pixel may.
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(i == hole, Index(block[1], i) == 3) << "hole " << hole << " pixel " << i;
    }

    // Without binary alpha the same pixels are all opaque: four-colour mode.
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_NONE, DXT_COLOR_PLAIN);
    EXPECT_GT(block[0] & 0xFFFF, block[0] >> 16);
}

//===========================================================================
// Encoded then decoded: DXT1 keeps the transparency mask exactly and the colours
// closely; the alpha codings round as their rules say.
TEST(DxtEncode, RandomBlocksRoundTrip) {
    // The fixed seed makes every run see the same blocks, so a step number in a failure message
    // can be reproduced.
    std::mt19937 rng(1234);
    uint32_t pixels[16], work[16], decoded[16], block[4];
    unsigned count;
    double sqError = 0;
    unsigned samples = 0;
    for (unsigned step = 0; step < 2000; ++step) {
        // A gradient between two random colours with noise and random alphas.
        const unsigned c0[3] = { rng() & 255, rng() & 255, rng() & 255 };
        const unsigned c1[3] = { rng() & 255, rng() & 255, rng() & 255 };
        for (unsigned i = 0; i < 16; ++i) {
            unsigned c[3];
            for (unsigned k = 0; k < 3; ++k) {
                int v = (int)(c0[k] + (c1[k] - (int)c0[k]) * (int)i / 15) + (int)(rng() % 9) - 4;
                c[k] = v < 0 ? 0 : v > 255 ? 255 : (unsigned)v;
            }
            // Every third step is fully opaque, and the others draw a random alpha for each pixel,
            // so both kinds of block are covered.
            pixels[i] = Argb(step % 3 ? rng() & 255 : 255, c[0], c[1], c[2]);
        }

        // Each encode gets a fresh copy, so the comparisons against pixels hold even if the
        // encoder changes its input.
        memcpy(work, pixels, sizeof(work));
        ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        ASSERT_EQ(2u, count);
        ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i) {
            const bool opaque = pixels[i] >> 24 >= 128;
            ASSERT_EQ(opaque ? 255u : 0u, decoded[i] >> 24) << "step " << step << " pixel " << i;
            // DXT1 has no room for the colour of a transparent pixel, which decodes to whatever
            // index 3 holds, so it is left out of the error sum.
            if (!opaque)
                continue;
            // Shifts 0, 8 and 16 visit blue, green and red; stopping below 24 leaves alpha out.
            for (unsigned shift = 0; shift < 24; shift += 8) {
                const double d = (double)((pixels[i] >> shift) & 255) - (double)((decoded[i] >> shift) & 255);
                sqError += d * d;
                ++samples;
            }
        }

        memcpy(work, pixels, sizeof(work));
        ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        ASSERT_EQ(4u, count);
        ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        // Explicit alpha is rounded to the nearest of 16 levels and widened by 17. Alpha 100 gives
        // (1500 + 128) / 255 = 6, which decodes to 6 * 17 = 102.
        for (unsigned i = 0; i < 16; ++i)
            ASSERT_EQ(((pixels[i] >> 24) * 15 + 128) / 255 * 17, decoded[i] >> 24) << "step " << step;

        memcpy(work, pixels, sizeof(work));
        ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
        ASSERT_EQ(4u, count);
        ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i) {
            const int a = (int)(pixels[i] >> 24), d = (int)(decoded[i] >> 24);
            // Eight values spread over 0 to 255 are about 36 apart, so the nearest is at most
            // about 18 away. The limit of 20 leaves a little room for rounding.
            ASSERT_LE(std::abs(a - d), 20) << "step " << step << " pixel " << i;
            // The extremes get no tolerance: fully transparent and fully opaque pixels must come
            // back unchanged.
            if (a == 0 || a == 255) {
                EXPECT_EQ(a, d) << "step " << step;
            }
        }
    }
    // A random gradient in 16 steps is beyond four colours: this only catches a broken fit.
    const double psnr = 10 * std::log10(255.0 * 255.0 * samples / sqError);
    EXPECT_GT(psnr, 24.0);
}

//===========================================================================
// Blocks made of one block's four palette colours: the encoder should find ends close
// to the ones that made them.
TEST(DxtEncode, RecoversDecodableBlocks) {
    std::mt19937 rng(99);
    double sqError = 0;
    unsigned samples = 0, worst = 0;
    for (unsigned step = 0; step < 2000; ++step) {
        uint32_t c0 = rng() & 0xFFFF, c1 = rng() & 0xFFFF;
        // Equal ends would decode in three-colour mode, where index 3 is transparent, and this
        // test is about four opaque colours.
        if (c0 == c1)
            continue;
        // The larger end goes first to get four-colour mode. All source pixels are then opaque,
        // which is why comparing the colour channels alone is enough below.
        if (c0 < c1)
            std::swap(c0, c1);
        const uint32_t source[2] = { c0 | c1 << 16, (uint32_t)rng() };
        uint32_t pixels[16], work[16], decoded[16], block[2];
        unsigned count;
        ImgDxtDecodeBlock(pixels, source, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        memcpy(work, pixels, sizeof(work));
        ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i) {
            for (unsigned shift = 0; shift < 24; shift += 8) {
                const int d = (int)((pixels[i] >> shift) & 255) - (int)((decoded[i] >> shift) & 255);
                sqError += d * d;
                ++samples;
                // The worst single channel error is kept beside the sum because an average over so
                // many samples could hide one badly fitted block.
                worst = std::max(worst, (unsigned)std::abs(d));
            }
        }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 * samples / sqError);
    // 35 dB is a root mean square error of about 4.5 levels, much stricter than for the noisy
    // blocks, since here an exact answer is known to exist.
    EXPECT_GT(psnr, 35.0);
    EXPECT_LE(worst, 40u);
}

//===========================================================================
// Which interpolated-alpha mode the encoder chooses, and its ends.
TEST(DxtEncode, AlphaModeChoices) {
    struct Case {
        const char * name;
        uint8_t alphas[16];
        unsigned a0, a1;
    };
    // The order of the ends gives the mode. Only the 10 .. 160 case has a0 > a1, which means eight
    // values; the others use six values plus fixed codes for 0 and 255. In the second case the
    // ends are 100 and 200, as 0 and 255 need no end of their own. A block of all 128 gets 129 as
    // its second end.
    const Case cases[] = {
        { "0 and 255 only", { 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255 }, 254, 255 },
        { "0, 100, 200, 255", { 0, 100, 200, 255, 0, 100, 200, 255, 0, 100, 200, 255, 0, 100, 200, 255 }, 100, 200 },
        { "10 .. 160", { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160 }, 160, 10 },
        { "all 128", { 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128 }, 128, 129 },
        { "all 255", { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 }, 254, 255 },
        { "all 0", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 254, 255 },
    };
    for (const Case & c : cases) {
        uint32_t pixels[16], block[2], decoded[16];
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = Argb(c.alphas[i], 1, 2, 3);
        ImgDxtEncodeAlpha8(block, pixels);
        EXPECT_EQ(c.a0, block[0] & 0xFF) << c.name;
        EXPECT_EQ(c.a1, (block[0] >> 8) & 0xFF) << c.name;
        // The decoder writes only the alpha byte, so the buffer starts with the source colours and
        // the loop checks that they survive.
        memcpy(decoded, pixels, sizeof(decoded));
        ImgDxtDecodeAlpha8(decoded, block);
        for (unsigned i = 0; i < 16; ++i) {
            EXPECT_EQ(pixels[i] & 0xFFFFFF, decoded[i] & 0xFFFFFF) << c.name;
            // Code 6 is the fixed 0 of six-value mode. No mode check is needed, because the one
            // eight-value case contains no alpha of 0.
            if (c.alphas[i] == 0) {
                EXPECT_EQ(6u, Code(block, i)) << c.name;
            }
            // With ends 254 and 255, code 1 would also decode to 255. The test pins the choice of
            // the fixed code 7.
            if (c.alphas[i] == 255 && c.a0 == 254) {
                EXPECT_EQ(7u, Code(block, i)) << c.name;
            }
        }
    }

    // Eight-value mode over 10 .. 160 reproduces its ends exactly and the rest within
    // half a step.
    uint32_t pixels[16], block[2];
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = Argb(10 * (i + 1), 0, 0, 0);
    ImgDxtEncodeAlpha8(block, pixels);
    // Code 0 is a0 = 160 and code 1 is a1 = 10, so the first pixel, with the smallest alpha, has
    // code 1 and the last has code 0.
    EXPECT_EQ(1u, Code(block, 0));
    EXPECT_EQ(0u, Code(block, 15));
    // Decoding overwrites the source alphas, so the expected values are computed again from i. The
    // eight levels are 150 / 7 = 21.4 apart, and half of that gives the limit of 11.
    ImgDxtDecodeAlpha8(pixels, block);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_LE(std::abs((int)(pixels[i] >> 24) - (int)(10 * (i + 1))), 11) << i;

    // 77 is 0x4D, stored in both ends, with code 0 for every pixel.
    ImgDxtSolidAlphaBlock(block, 77);
    EXPECT_EQ(0x4D4Du, block[0]);
    EXPECT_EQ(0u, block[1]);
}

//===========================================================================
TEST(DxtEncode, SolidColors) {
    struct Case { uint32_t color; bool three; uint32_t word0; uint32_t indices; };
    // Without three-colour mode colour 0 must be strictly greater, so an exact colour is paired
    // with a neighbouring value. White stays in colour 0 above 0xFFFE, while black has to be
    // colour 1 below 0x0001. Each index word repeats one index: 0x55555555 is index 1 and
    // 0xAAAAAAAA is index 2. Red 132 is exact because the 5-bit value 16 widens to 16 << 3 | 16 >>
    // 2 = 132.
    const Case cases[] = {
        { 0xFFFFFFFF, false, 0xFFFF | 0xFFFEu << 16, 0x00000000 },       // white
        { 0xFFFFFFFF, true,  0xFFFF | 0xFFFFu << 16, 0xAAAAAAAA },       // white, three-colour allowed
        { 0xFF000000, false, 0x0001 | 0x0000u << 16, 0x55555555 },       // black: exact 565
        { 0xFF840000, false, 0x8001 | 0x8000u << 16, 0x55555555 },       // red 132 is exact
        { 0xFF808080, false, 0x8410 | 0x7BEFu << 16, 0xFFFFFFFF },       // mid grey
        { 0xFF808080, true,  0x7BEF | 0x8410u << 16, 0xAAAAAAAA },
    };
    for (const Case & c : cases) {
        uint32_t block[2];
        ImgDxtEncodeSolidColor(block, c.color, c.three);
        EXPECT_EQ(c.word0, block[0]) << std::hex << c.color << " three " << c.three;
        EXPECT_EQ(c.indices, block[1]) << std::hex << c.color << " three " << c.three;
    }

    // Every grey decodes within the precision a 565 pair allows and stays opaque in
    // DXT1 unless three-colour mode was allowed.
    for (unsigned v = 0; v < 256; ++v) {
        for (bool three : { false, true }) {
            uint32_t block[2], pixels[16];
            ImgDxtEncodeSolidColor(block, Argb(255, v, v, v), three);
            ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
            // This must hold for both values of three: a three-colour result is fine as long as it
            // stays away from index 3.
            EXPECT_EQ(255u, pixels[0] >> 24) << v;
            for (unsigned shift = 0; shift < 24; shift += 8)
                EXPECT_LE(std::abs((int)((pixels[0] >> shift) & 255) - (int)v), 3) << v << " three " << three;
        }
    }
}

//===========================================================================
// Hand-built blocks with known ends and indices, decoded pixel by pixel.
TEST(DxtDecode, ColorBlockFixtures) {
    struct Case {
        const char * name;
        uint32_t word0, indices;
        uint32_t palette[4];       // expected ARGB of indices 0 .. 3 in DXT1
    };
    // Four-colour blocks place index 2 a third of the way from colour 0 to colour 1 and index 3
    // two thirds: red to blue gives red 170 (0xAA), then 85 (0x55). Three-colour blocks put the
    // rounded average at index 2, so 255 and 0 give 0x80, and repeat that colour with alpha 0 at
    // index 3. Equal ends also count as three-colour. The index bytes differ in order, so a
    // decoder reading pixels backwards would fail.
    const Case cases[] = {
        { "red to blue, four colours", 0xF800 | 0x001Fu << 16, 0xE4E4E4E4,
          { 0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA } },
        { "blue to red, three colours", 0x001F | 0xF800u << 16, 0xE4E4E4E4,
          { 0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00800080 } },
        { "green to black, four colours", 0x07E0 | 0x0000u << 16, 0x1B1B1B1B,
          { 0xFF00FF00, 0xFF000000, 0xFF00AA00, 0xFF005500 } },
        { "greys 0x8410 and 0x7BEF", 0x8410 | 0x7BEFu << 16, 0x93939393,
          { 0xFF848284, 0xFF7B7D7B, 0xFF818081, 0xFF7E7F7E } },
        { "equal ends, three colours", 0x1234 | 0x1234u << 16, 0xFFFFFF00,
          { 0xFF1045A5, 0xFF1045A5, 0xFF1045A5, 0x001045A5 } },
    };
    for (const Case & c : cases) {
        const uint32_t block[2] = { c.word0, c.indices };
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(c.palette[Index(c.indices, i)], pixels[i]) << std::hex << c.name << " pixel " << i;

        // With an alpha block the same colours carry the alpha block's values, and
        // index 3 of a three-colour block is a colour.
        const uint32_t dxt3[4] = { 0x76543210, 0xFEDCBA98, c.word0, c.indices };
        // The alpha nibbles count up from the lowest bits, so pixel i has nibble i and alpha i *
        // 17, as pixel 5 has 85. The palette is the same as in DXT1: the order of the ends still
        // selects three colours here, and only the alpha of index 3 changes.
        ImgDxtDecodeBlock(pixels, dxt3, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ((c.palette[Index(c.indices, i)] & 0xFFFFFF) | (i * 17) << 24, pixels[i]) << c.name << " pixel " << i;
    }
}

// Tests the decoder against both alpha modes, using one code pattern that reaches all eight codes
// twice.
TEST(DxtDecode, InterpolatedAlphaFixtures) {
    // Pixel i uses code i % 8.
    const uint64_t codes = 0xFAC688FAC688ull;   // 0, 1, ..., 7, 0, 1, ..., 7 in 3-bit fields
    // Checks the literal first, so that a wrong pattern is not mistaken for a decoder failure.
    for (unsigned i = 0; i < 16; ++i)
        ASSERT_EQ(i % 8, (unsigned)(codes >> (3 * i)) & 7);
    struct Case { unsigned a0, a1; uint8_t values[8]; };
    // Interpolated values round to the nearest integer. Code 2 of 200 and 100 is (6 * 200 + 100) /
    // 7 = 185.7, giving 186; code 2 of 100 and 200 is (4 * 100 + 200) / 5 = 120. Equal ends fall
    // into six-value mode, so codes 6 and 7 are still 0 and 255.
    const Case cases[] = {
        { 200, 100, { 200, 100, 186, 171, 157, 143, 129, 114 } },   // eight values
        { 100, 200, { 100, 200, 120, 140, 160, 180, 0, 255 } },     // six values plus 0 and 255
        {   7,   7, {   7,   7,  7,   7,   7,   7,  0, 255 } },
    };
    for (const Case & c : cases) {
        // The ends take the low 16 bits and the codes the remaining 48. The codes are 64 bits
        // wide, so the shift loses nothing.
        const uint64_t alpha = c.a0 | (c.a1 << 8) | (codes << 16);
        // The colour half is solid red through index 0, so any difference in a pixel comes from
        // its alpha.
        const uint32_t block[4] = { (uint32_t)alpha, (uint32_t)(alpha >> 32), 0xF800 | 0x001Fu << 16, 0 };
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(0xFF0000u | (uint32_t)c.values[i % 8] << 24, pixels[i]) << c.a0 << "/" << c.a1 << " pixel " << i;
    }
}

//===========================================================================
// The codings other than plain: premultiplied, scaled and alpha only.
TEST(DxtDecode, CodingVariants) {
    uint32_t pixels[16];

    // Premultiplied: nibble 8 (alpha 136) with red 66 gives red 124; alpha 0 keeps its colour.
    // Colour 0 = 0x4000 widens red 8 to 66.
    const uint32_t dxt2[4] = { 0x00000008, 0, 0x4000 | 0x0000u << 16, 0 };
    ImgDxtDecodeBlock(pixels, dxt2, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    // The stored colour is divided by alpha: 66 * 255 / 136 = 123.75, rounded to 124. Pixel 1 has
    // nibble 0, for which no such division is possible.
    EXPECT_EQ(Argb(136, 124, 0, 0), pixels[0]);
    EXPECT_EQ(Argb(0, 66, 0, 0), pixels[1]);

    // Scaled with a scale of 0: opaque black whatever the colour block holds.
    const uint32_t dxtlZero[4] = { 0, 0, 0xFFFF | 0xFFFEu << 16, 0 };
    // The alpha half carries the scale in this coding. Zero ends and zero codes give every pixel a
    // scale of 0, and the resulting alpha is 255 instead of the block's value.
    ImgDxtDecodeBlock(pixels, dxtlZero, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(0xFF000000u, pixels[i]);

    // Alpha only: black with the block's alphas.
    uint32_t dxta[2];
    ImgDxtSolidAlphaBlock(dxta, 99);
    // Only two words exist here, so the decoder must not read a colour half for DXT_COLOR_NONE.
    ImgDxtDecodeBlock(pixels, dxta, DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(Argb(99, 0, 0, 0), pixels[i]);
}

// Round trips of the same three codings through the encoder, each with tolerances that follow from
// how its colours are stored.
TEST(DxtEncode, CodingVariantsRoundTrip) {
    uint32_t pixels[16], work[16], decoded[16], block[4];
    unsigned count;

    // Scaled: dark colours keep their hue; the result is opaque.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = Argb(255, 40, 20, 10);
    memcpy(work, pixels, sizeof(work));
    ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    ASSERT_EQ(4u, count);
    EXPECT_EQ(40u, block[0] & 0xFF);          // the scale is max(R, G, B)
    ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(255u, decoded[i] >> 24);
        // The decoder multiplies by 40 / 255, which also shrinks the 565 rounding error: 4 levels
        // in the stored colour become about 0.6. That is why a tolerance of 1 is enough for a dark
        // colour.
        EXPECT_NEAR(40, (int)(decoded[i] >> 16 & 255), 1);
        EXPECT_NEAR(20, (int)(decoded[i] >> 8 & 255), 1);
        EXPECT_NEAR(10, (int)(decoded[i] & 255), 1);
    }

    // Premultiplied: the colour comes back divided by the quantised alpha.
    for (unsigned i = 0; i < 16; ++i)
        pixels[i] = Argb(i < 8 ? 68 : 255, 200, 100, 50);
    memcpy(work, pixels, sizeof(work));
    ImgDxtEncodeBlock(block, &count, work, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    ImgDxtDecodeBlock(decoded, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    for (unsigned i = 0; i < 16; ++i) {
        // 68 is 4 * 17 and 255 is 15 * 17, so both alphas fit a nibble exactly and must return
        // unchanged.
        EXPECT_EQ(pixels[i] >> 24, decoded[i] >> 24);
        // At alpha 68 the red of 200 is stored as about 53, and dividing by alpha again enlarges
        // any storage error 255 / 68 = 3.75 times. The first eight pixels therefore get the wider
        // tolerance.
        EXPECT_NEAR(200, (int)(decoded[i] >> 16 & 255), i < 8 ? 20 : 8) << i;
        EXPECT_NEAR(100, (int)(decoded[i] >> 8 & 255), i < 8 ? 20 : 8) << i;
    }

    // Alpha only: two words, the alpha block.
    ImgDxtEncodeBlock(block, &count, pixels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE);
    EXPECT_EQ(2u, count);
}

//===========================================================================
TEST(DxtCodec, YccToRgbInvertsTheEncoderSpace) {
    // Steps of 5 include both 0 and 255, so greys, primaries and mixed colours are tested at the
    // limits of the range.
    for (unsigned v = 0; v < 256; v += 5) {
        const unsigned rgbs[][3] = { { v, v, v }, { v, 0, 0 }, { 0, v, 0 }, { 0, 0, v }, { v, 255 - v, v / 2 } };
        for (const auto & c : rgbs) {
            const int r = (int)c[0], g = (int)c[1], b = (int)c[2];
            // The weights add up to 65793, and 65793 * 255 = 0xFFFFFF, so white fills exactly 24
            // bits.
            const uint32_t y = (uint32_t)(13992 * r + 47053 * g + 4748 * b);
            // The offset keeps both chroma sums from going negative before the cast. The negative
            // weights total 32896, and 32896 * 255 = 0x7FFF80, so the minimum is 0; the maximum,
            // 32897 * 255 plus the offset, is 0xFFFFFF.
            const uint32_t cb = (uint32_t)(32897 * b - 7540 * r - 25356 * g + 0x7FFF80);
            const uint32_t cr = (uint32_t)(32897 * r - 29881 * g - 3015 * b + 0x7FFF80);
            unsigned out[3];
            ImgDxtYccToRgb(out, y, cb, cr);
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_NEAR((int)c[k], (int)out[k], 1) << r << "," << g << "," << b << " channel " << k;
        }
    }
    unsigned out[3];
    ImgDxtYccToRgb(out, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);   // far outside: clamped
    EXPECT_EQ(255u, out[0]);
    EXPECT_EQ(255u, out[2]);
}

// The encoder accepts DXT_ALPHA_NONE, but the decoder must be told how index 3 or the alpha half
// is to be read, and stops the program otherwise. EXPECT_EXIT runs the call in a child process and
// checks both its exit code and its message.
TEST(DxtCodecDeathTest, DecodingWithoutAlphaCodingAsserts) {
    uint32_t pixels[16];
    const uint32_t block[2] = { 0, 0 };
    EXPECT_EXIT(ImgDxtDecodeBlock(pixels, block, DXT_ALPHA_NONE, DXT_COLOR_PLAIN),
                ::testing::ExitedWithCode(1), "No valid case for switch variable 'alphaEnc'");
}
