#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include <vector>
#include "engine/gr/img/imgscale.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

using pixel::Argb;
using imgtest::Chan;

std::vector<uint32_t> Scale (const std::vector<uint32_t> & source, Coord2u sourceDims, Coord2u destDims, float a) {
    std::vector<uint32_t> dest((size_t)destDims.x * destDims.y, 0xDEADBEEF);
    ImgScale(dest.data(), destDims, source.data(), sourceDims, a);
    return dest;
}

// Halving by the closed-form weights in double precision, with the same rounding rules.
uint32_t HalfReference (const std::vector<uint32_t> & s, Coord2u sd, uint32_t x, uint32_t y, double a) {
    const double w[4] = { -a / 8, (4 + a) / 8, (4 + a) / 8, -a / 8 };
    double sumA = 0, plain[3] = {}, weighted[3] = {};
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            const uint32_t p = s[((2 * y - 1 + i) & (sd.y - 1)) * sd.x + ((2 * x - 1 + j) & (sd.x - 1))];
            const double wt = w[i] * w[j];
            sumA += wt * Chan(p, 3);
            for (unsigned c = 0; c < 3; ++c) {
                plain[c]    += wt * Chan(p, c);
                weighted[c] += wt * Chan(p, 3) * Chan(p, c);
            }
        }
    }
    auto round = [] (double v) { return v <= 0 ? 0u : v >= 255 ? 255u : (uint32_t)(v + 0.5); };
    const double alpha = sumA < 0 ? 0 : sumA > 255 ? 255 : sumA;
    const uint32_t ra = round(alpha);
    uint32_t out = ra << 24;
    for (unsigned c = 0; c < 3; ++c)
        out |= round(ra != 0 && ra != 255 ? weighted[c] / alpha : plain[c]) << (8 * c);
    return out;
}

} // namespace

TEST(ImgScale, SameSizeReproduces) {
    std::mt19937 rng(1);
    const Coord2u dims = { 5, 3 };
    std::vector<uint32_t> image(15);
    for (uint32_t & p : image)
        p = rng();
    for (float a : { 0.0f, 0.5f, 1.0f, 2.0f })
        EXPECT_EQ(image, Scale(image, dims, dims, a)) << "sharpness " << a;
}

TEST(ImgScale, HalvingWithoutSharpnessIsABoxFilter) {
    const std::vector<uint32_t> image = {
        Argb(200, 10, 20, 31), Argb(200, 11, 40, 0), Argb(200, 13, 60, 0), Argb(200, 15, 80, 0),
    };
    const std::vector<uint32_t> out = Scale(image, Coord2u { 2, 2 }, Coord2u { 1, 1 }, 0.0f);
    EXPECT_EQ(Argb(200, 12, 50, 8), out[0]);          // 12.25 and 7.75 rounded
}

TEST(ImgScale, SharpHalvingRingsAndClamps) {
    // A white row on black: 9/16 of it in the row that covers it, -1/16 (clamped to 0)
    // in the row beside it.
    std::vector<uint32_t> image(64, Argb(255, 0, 0, 0));
    for (unsigned x = 0; x < 8; ++x)
        image[3 * 8 + x] = Argb(255, 255, 255, 255);
    const std::vector<uint32_t> out = Scale(image, Coord2u { 8, 8 }, Coord2u { 4, 4 }, 0.5f);
    for (unsigned x = 0; x < 4; ++x) {
        EXPECT_EQ(Argb(255, 143, 143, 143), out[1 * 4 + x]);
        EXPECT_EQ(Argb(255, 0, 0, 0), out[2 * 4 + x]);
        EXPECT_EQ(Argb(255, 0, 0, 0), out[0 * 4 + x]);
    }
}

TEST(ImgScale, TransparentTapsDoNotDarken) {
    // Opaque red beside transparent black: the colour comes from the opaque taps only.
    std::vector<uint32_t> image(16, 0);
    for (unsigned y = 0; y < 4; ++y)
        image[y * 4 + 1] = image[y * 4 + 2] = Argb(255, 255, 0, 0);
    for (float a : { 0.0f, 0.5f }) {
        const std::vector<uint32_t> out = Scale(image, Coord2u { 4, 4 }, Coord2u { 3, 3 }, a);
        for (uint32_t p : out) {
            if (Chan(p, 3) != 0 && Chan(p, 3) != 255) {
                EXPECT_EQ(255u, Chan(p, 2)) << std::hex << p;
                EXPECT_EQ(0u, Chan(p, 1));
                EXPECT_EQ(0u, Chan(p, 0));
            }
        }
    }
}

TEST(ImgScale, EnlargementWrapsToTheLastRow) {
    // Row 0 of an enlargement from 4 to 8 rows sits at -0.25: its taps are rows -2, -1, 0
    // and 1, that is 2, 3, 0 and 1. A white last row shows at B1(0.75) = 0.15625.
    std::vector<uint32_t> image(16, Argb(255, 0, 0, 0));
    for (unsigned x = 0; x < 4; ++x)
        image[12 + x] = Argb(255, 255, 255, 255);
    const std::vector<uint32_t> out = Scale(image, Coord2u { 4, 4 }, Coord2u { 4, 8 }, 0.0f);
    EXPECT_EQ(Argb(255, 40, 40, 40), out[0]);
}

TEST(ImgScale, HalfWeightsHoldForEverySharpness) {
    // The half-scale weights agree with the closed forms -a / 8 and (4 + a) / 8 up to
    // rounding for every sharpness: no value may stop the process, and the result must
    // stay within one step of a double-precision reference.
    std::mt19937 rng(5);
    const Coord2u sd = { 8, 4 }, dd = { 4, 2 };
    std::vector<uint32_t> image(32);
    for (uint32_t & p : image)
        p = rng() | (rng() & 1 ? 0xFF000000 : 0);
    for (unsigned step = 0; step <= 1000; ++step) {
        const float a = (float)step * 0.001f;
        const std::vector<uint32_t> out = Scale(image, sd, dd, a);
        for (uint32_t y = 0; y < dd.y; ++y) {
            for (uint32_t x = 0; x < dd.x; ++x) {
                const uint32_t expect = HalfReference(image, sd, x, y, a), got = out[y * dd.x + x];
                for (unsigned c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs((int)Chan(got, c) - (int)Chan(expect, c)), 1)
                        << "sharpness " << a << " pixel " << x << ", " << y << std::hex << " got " << got
                        << " expected " << expect;
            }
        }
    }
}

TEST(ImgScale, GeneralRatiosKeepFlatImagesFlat) {
    const std::vector<uint32_t> flat(6 * 10, Argb(128, 30, 60, 90));
    for (Coord2u dd : { Coord2u { 3, 5 }, Coord2u { 11, 7 }, Coord2u { 1, 1 }, Coord2u { 12, 20 } }) {
        const std::vector<uint32_t> out = Scale(flat, Coord2u { 6, 10 }, dd, 0.5f);
        for (uint32_t p : out)
            ASSERT_EQ(flat[0], p) << dd.x << " x " << dd.y;
    }
}
