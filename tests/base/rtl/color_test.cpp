/*
 * Checks the conversions between RGB and HSL and the averaging of byte colours. The conversions
 * use floats from 0 to 1, hue included, so green lies at a third of the circle. Known values are
 * tested in each direction, then a grid of colours is sent there and back.
 */
#include <gtest/gtest.h>
#include "base/rtl/color.h"

TEST(Color, HslKnownValues) {
    // In the last row green is largest at 0.4 and red smallest at 0.2. Lightness is their mean
    // 0.3, saturation 0.2 / 0.6 = 1/3, and hue (2 + (0.3 - 0.2) / 0.2) / 6 = 5/12.
    static const struct Case { float r, g, b, h, s, l; } s_cases[] = {
        { 0,    0,    0,    0,          0,    0    },
        { 1,    1,    1,    0,          0,    1    },
        { 0.5f, 0.5f, 0.5f, 0,          0,    0.5f },
        { 1,    0,    0,    0,          1,    0.5f },
        { 0,    1,    0,    1.0f / 3,   1,    0.5f },
        { 0,    0,    1,    2.0f / 3,   1,    0.5f },
        { 1,    1,    0,    1.0f / 6,   1,    0.5f },
        { 1,    0,    1,    5.0f / 6,   1,    0.5f },   // wrapped from below 0
        { 0.75f, 0.25f, 0.25f, 0,       0.5f, 0.5f },
        { 0.2f, 0.4f, 0.3f, 5.0f / 12,  1.0f / 3, 0.3f },
    };
    for (const Case & c : s_cases) {
        float h, s, l;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(c.h, h, 1e-5f) << "case " << (&c - s_cases);
        EXPECT_NEAR(c.s, s, 1e-5f) << "case " << (&c - s_cases);
        EXPECT_NEAR(c.l, l, 1e-5f) << "case " << (&c - s_cases);
        float r, g, b;
        // This starts from the table's values, not from the results above, so an error in one
        // direction cannot cancel one in the other.
        ColorHslToRgb(c.h, c.s, c.l, &r, &g, &b);
        EXPECT_NEAR(c.r, r, 1e-5f) << "case " << (&c - s_cases);
        EXPECT_NEAR(c.g, g, 1e-5f) << "case " << (&c - s_cases);
        EXPECT_NEAR(c.b, b, 1e-5f) << "case " << (&c - s_cases);
    }
}

TEST(Color, RoundTripAndClamp) {
    for (int r = 0; r <= 10; ++r) {
        for (int g = 0; g <= 10; ++g) {
            for (int b = 0; b <= 10; ++b) {
                float h, s, l, r2, g2, b2;
                ColorRgbToHsl(r / 10.0f, g / 10.0f, b / 10.0f, &h, &s, &l);
                ASSERT_TRUE(h >= 0 && h <= 1 && s >= 0 && s <= 1 && l >= 0 && l <= 1);
                ColorHslToRgb(h, s, l, &r2, &g2, &b2);
                ASSERT_NEAR(r / 10.0f, r2, 1e-4f) << r << " " << g << " " << b;
                ASSERT_NEAR(g / 10.0f, g2, 1e-4f) << r << " " << g << " " << b;
                ASSERT_NEAR(b / 10.0f, b2, 1e-4f) << r << " " << g << " " << b;
            }
        }
    }
    // Out-of-range input comes back clamped.
    float r, g, b;
    ColorHslToRgb(0, 0, 1.5f, &r, &g, &b);
    EXPECT_EQ(1, r);
    // Red works out at exactly 0.9 + 0.1 = 1, where float rounding could land just above the
    // limit.
    ColorHslToRgb(0, 1, 0.9f, &r, &g, &b);
    EXPECT_LE(r, 1);
}

TEST(Color, AverageRoundsUp) {
    // Any fraction rounds up, not just a half: (10 + 10 + 11) / 3 = 10.33 gives 11, while 510 / 3
    // stays 170. The input has room for three colours, and count says how many are used.
    static const struct Case { unsigned count; uint8_t in[9]; uint8_t out[3]; } s_cases[] = {
        { 2, { 0, 0, 0,  255, 255, 255 },            { 128, 128, 128 } },
        { 1, { 1, 2, 3 },                             { 1, 2, 3 } },
        { 3, { 0, 10, 255,  1, 10, 255,  1, 11, 0 }, { 1, 11, 170 } },
    };
    for (const Case & c : s_cases) {
        uint8_t out[3];
        ColorAverage(c.count, c.in, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.out[i], out[i]) << "case " << (&c - s_cases) << " component " << i;
    }
}
