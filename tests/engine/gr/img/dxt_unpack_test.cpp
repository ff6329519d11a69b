#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"
#include "support/pixel.h"

namespace {

using pixel::Argb;

// A DXT5 block whose pixel i has alpha code i % 8 over the ends a0, a1.
void AlphaBlock (uint8_t block[16], unsigned a0, unsigned a1) {
    const uint64_t v = a0 | (a1 << 8) | (0xFAC688FAC688ull << 16);
    memcpy(block, &v, 8);
    memset(block + 8, 0x5A, 8);
}

} // namespace

//===========================================================================
TEST(ImgUnpackAlpha, Argb8888BothMasks) {
    const unsigned alphas[] = { 0, 1, 64, 127, 128, 129, 200, 255 };
    const unsigned first[]  = { 0, 2, 128, 254, 255, 255, 255, 255 };
    const unsigned second[] = { 0, 0, 0, 0, 0, 2, 144, 254 };
    for (bool keepFirst : { true, false }) {
        uint32_t pixels[8];
        for (unsigned i = 0; i < 8; ++i)
            pixels[i] = Argb(alphas[i], i, 2 * i, 3 * i);
        void * const bits[] = { pixels };
        ImgUnpackAlpha(bits, GR_FORMAT_ARGB8888, { 8, 1 }, 1, keepFirst);
        for (unsigned i = 0; i < 8; ++i)
            EXPECT_EQ(Argb(keepFirst ? first[i] : second[i], i, 2 * i, 3 * i), pixels[i]) << "alpha " << alphas[i];
    }
}

TEST(ImgUnpackAlpha, EveryLevelOfAChain) {
    const Coord2u dims = { 4, 2 };
    void ** image = ImgAlloc(GR_FORMAT_ARGB8888, dims, 0, nullptr);
    ASSERT_TRUE(image);
    const unsigned sizes[] = { 8, 2, 1 };   // 4 x 2, 2 x 1, 1 x 1
    for (unsigned level = 0; level < 3; ++level)
        for (unsigned i = 0; i < sizes[level]; ++i)
            ((uint32_t *)image[level])[i] = Argb(100 + level, 7, 7, 7);
    ImgUnpackAlpha(image, GR_FORMAT_ARGB8888, dims, 3, true);
    for (unsigned level = 0; level < 3; ++level)
        for (unsigned i = 0; i < sizes[level]; ++i)
            EXPECT_EQ(Argb(200 + 2 * level, 7, 7, 7), ((uint32_t *)image[level])[i]) << "level " << level;
    operator delete(image);
}

TEST(ImgUnpackAlpha, Dxt5Blocks) {
    // Two blocks: an empty one (first four bytes zero, later codes set) and a mixed one.
    uint8_t blocks[32];
    AlphaBlock(blocks, 0, 0);
    blocks[2] = blocks[3] = 0;
    AlphaBlock(blocks + 16, 60, 190);                      // six-value mode: 60, 190, 86, 112, 138, 164, 0, 255
    uint8_t before[32];
    memcpy(before, blocks, sizeof(blocks));

    void * const bits[] = { blocks };
    ImgUnpackAlpha(bits, GR_FORMAT_DXT5, { 8, 4 }, 1, false);
    EXPECT_EQ(0, memcmp(before, blocks, 16));              // the empty block is left alone
    EXPECT_EQ(0, memcmp(before + 24, blocks + 24, 8));     // colour half untouched

    const unsigned packed[8] = { 60, 190, 86, 112, 138, 164, 0, 255 };
    uint32_t alpha[2], pixels[16] = {};
    memcpy(alpha, blocks + 16, 8);
    ImgDxtDecodeAlpha8(pixels, alpha);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned a = packed[i % 8];
        const int expect = a >= 128 ? (int)(a - 128) * 2 : 0;
        EXPECT_NEAR(expect, (int)(pixels[i] >> 24), 18) << "packed " << a;   // 8 levels over 0 .. 254
        if (expect == 0 || expect == 254) {
            EXPECT_NEAR(expect, (int)(pixels[i] >> 24), 1) << "packed " << a;
        }
    }
}

TEST(ImgUnpackAlphaDeathTest, NoUnpackerForOtherFormats) {
    uint16_t pixel = 0;
    void * const bits[] = { &pixel };
    EXPECT_EXIT(ImgUnpackAlpha(bits, GR_FORMAT_ARGB4444, { 1, 1 }, 1, true), ::testing::ExitedWithCode(1), "unpack");
}

//===========================================================================
TEST(ImgSampleAlphaDxt5, TexelAddressing) {
    // An 8 x 8 level: block b has ends (10 b + 10, 5) so that codes 0 and 1 name the block.
    uint8_t blocks[4 * 16];
    for (unsigned b = 0; b < 4; ++b)
        AlphaBlock(blocks + 16 * b, 10 * b + 20, 5);
    const Coord2u dims = { 8, 8 };
    const struct { float u, v; unsigned expect; } cases[] = {
        { 0.0f, 0.0f, 20 },                 // texel (0, 0): block 0, code 0
        { 1.0f, 1.0f, 255 },                // texel (7, 7): block 3, pixel 15, code 7 (eight-value: a1 side)
        { 0.25f, 0.0f, 5 },                 // texel (1, 0): block 0, code 1
        { 0.6f, 0.0f, 30 },                 // texel (4, 0): block 1, code 0
        { 0.0f, 0.6f, 40 },                 // texel (0, 4): block 2, code 0
    };
    for (const auto & c : cases) {
        unsigned expect = c.expect;
        if (c.expect == 255) {
            uint8_t values[8];
            ImgDxtAlphaValues(values, 50, 5);
            expect = values[7];
        }
        EXPECT_EQ(expect, ImgSampleAlphaDxt5(blocks, GR_FORMAT_DXT5, dims, { c.u, c.v })) << c.u << "," << c.v;
    }

    // uv (0.5, 0.5) of a 4 x 4 level is texel (1, 1): pixel 5, code 5.
    uint8_t values[8];
    ImgDxtAlphaValues(values, 20, 5);
    EXPECT_EQ(values[5], ImgSampleAlphaDxt5(blocks, GR_FORMAT_DXT5, { 4, 4 }, { 0.5f, 0.5f }));

    // A level narrower than a block still has one block per row: texel (1, 7) of 2 x 8
    // lies in the second block, pixel 13, code 5.
    ImgDxtAlphaValues(values, 30, 5);
    EXPECT_EQ(values[5], ImgSampleAlphaDxt5(blocks, GR_FORMAT_DXT5, { 2, 8 }, { 1.0f, 1.0f }));
}

TEST(ImgSampleAlphaDxt5DeathTest, Preconditions) {
    uint8_t block[16] = {};
    EXPECT_EXIT(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, { 4, 4 }, { 1.5f, 0 }), ::testing::ExitedWithCode(1), "uv.x >= 0");
    EXPECT_EXIT(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT3, { 4, 4 }, { 0, 0 }), ::testing::ExitedWithCode(1),
                "format == GR_FORMAT_DXT5");
}

// Widths above 2^24 are not exact in single precision: the last texel's coordinate can
// round up past the edge, and must still read the last block, not the one after it.
TEST(ImgSampleAlphaDxt5, LastTexelOfAVeryWideLevel) {
    const Coord2u dims = { (1u << 24) + 4, 4 };
    const size_t blocks = (dims.x + 3) / 4;
    std::vector<uint8_t> bits((blocks + 1) * 16, 0);   // one guard block past the level
    AlphaBlock(&bits[(blocks - 1) * 16], 77, 77);
    AlphaBlock(&bits[blocks * 16], 99, 99);
    EXPECT_EQ(77u, ImgSampleAlphaDxt5(bits.data(), GR_FORMAT_DXT5, dims, { 1.0f, 0.0f }));
}
