#include <gtest/gtest.h>
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgprec.h"

namespace {

uint32_t Widened (unsigned c) {   // an RGB 565 value as an opaque ARGB 8888 colour
    return 0xFF000000 | (ImgUp5(c >> 11) << 16) | (ImgUp6((c >> 5) & 0x3F) << 8) | ImgUp5(c & 0x1F);
}

} // namespace

TEST(ImgPal, GreyPaletteWithTransparentEntry) {
    uint32_t palette[256];
    palette[0] = 0;                                  // transparent black
    for (uint32_t i = 1; i < 256; ++i)
        palette[i] = 0xFF000000 | (i << 16) | (i << 8) | i;
    uint8_t * inverse = ImgPalBuildInverse(palette);
    ASSERT_TRUE(inverse);
    EXPECT_EQ(0, inverse[IMG_INVERSE_TRANSPARENT]);
    // Every grey 565 colour (5-bit red and blue equal, green twice them or one more)
    // takes the nearest grey entry; entry 0 takes no part in matching.
    for (unsigned v5 = 0; v5 < 32; ++v5) {
        for (unsigned g6 = 2 * v5; g6 <= 2 * v5 + 1; ++g6) {
            const unsigned c = (v5 << 11) | (g6 << 5) | v5;
            const int r = (int)ImgUp5(v5), g = (int)ImgUp6(g6);
            unsigned best = 1;
            for (int i = 1; i < 256; ++i)
                if (2 * (r - i) * (r - i) + (g - i) * (g - i) < 2 * (r - (int)best) * (r - (int)best) + (g - (int)best) * (g - (int)best))
                    best = (unsigned)i;
            EXPECT_EQ(best, inverse[c]) << "565 colour " << std::hex << c;
        }
    }
    EXPECT_TRUE(ImgPalHasAlpha(palette));
    ImgPalFreeInverse(inverse);
}

TEST(ImgPal, TiesTransparencyAndEmptyPalettes) {
    // Distinct opaque colours map to themselves; a duplicate loses to the lower index.
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = Widened(i * 257);               // spread over the 565 cube
    palette[200] = palette[40];
    uint8_t * inverse = ImgPalBuildInverse(palette);
    for (unsigned i = 0; i < 256; ++i) {
        if (i != 200) {
            EXPECT_EQ(i, inverse[i * 257]) << i;
        }
    }
    EXPECT_EQ(0, inverse[IMG_INVERSE_TRANSPARENT]);  // all alphas equal: the first entry
    EXPECT_FALSE(ImgPalHasAlpha(palette));
    ImgPalFreeInverse(inverse);

    // Entries below alpha 128 are never matched; the smallest alpha (first on a tie)
    // is the transparent entry.
    palette[7]  = 0x7FFF0000;
    palette[9]  = 0x10000000;
    palette[12] = 0x10FFFFFF;
    inverse = ImgPalBuildInverse(palette);
    EXPECT_EQ(9, inverse[IMG_INVERSE_TRANSPARENT]);
    EXPECT_NE(7, inverse[0xF800]);
    EXPECT_NE(9, inverse[0x0000]);
    ImgPalFreeInverse(inverse);

    // No entry to match against: every colour takes the transparent entry.
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0x40000000 | i;
    palette[33] = 0x00123456;
    inverse = ImgPalBuildInverse(palette);
    for (unsigned c = 0; c < IMG_INVERSE_BYTES; c += 97)
        ASSERT_EQ(33, inverse[c]) << c;
    EXPECT_EQ(33, inverse[65535]);
    ImgPalFreeInverse(inverse);
}

TEST(ImgPalDeath, FreeNull) {
    EXPECT_EXIT(ImgPalFreeInverse(nullptr), ::testing::ExitedWithCode(1), "inverse");
}
