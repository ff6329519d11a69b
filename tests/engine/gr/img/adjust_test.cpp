/*
 * Checks in-place colour adjustment of images by a matrix, mostly by comparing it with a slower
 * route to the same answer. Matrix builds the transform, Adjust runs it over a one-level image,
 * and Convert moves pixels between formats, so a direct adjustment can be held against decoding to
 * ARGB 8888, adjusting there and encoding again. Since the adjustment overwrites its input, the
 * tests take their reference copy first. Compressed colour blocks are checked on their end colours
 * and indices instead, and calls with bad arguments must end the process.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

using pixel::Argb;
using imgtest::Chan;

const EGrFormat s_pixelFormats[] = {
    GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
    GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_AL8, GR_FORMAT_L8,
};

// Wraps one pointer as a single-level image. The pixels are overwritten, so a caller that still
// needs the old ones must copy them before the call.
void Adjust (void * bits, EGrFormat format, Coord2u dims, const ImgColorMatrix & m) {
    void * const levels[] = { bits };
    ImgAdjustColor(levels, format, dims, 1, &m);
}

void Convert (EGrFormat destFormat, void * dest, EGrFormat sourceFormat, const void * source, Coord2u dims) {
    void * const d[]       = { dest };
    const void * const s[] = { source };
    ImgBlt(d, nullptr, destFormat, nullptr, s, nullptr, sourceFormat, nullptr, dims, 1, 0, nullptr);
}

// The neutral arguments are 0, 1, 0, 1, 1; with these neither builder runs and the result is the
// plain identity.
ImgColorMatrix Matrix (float brightness, float contrast, float hue, float saturation, float value) {
    ImgColorMatrix m;
    ImgColorMatrixIdentity(&m);
    // As the texture code builds it: each step only when it is not neutral.
    if (brightness != 0 || contrast != 1)
        ImgColorMatrixBrightnessContrast(&m, brightness, contrast);
    if (hue != 0 || saturation != 1 || value != 1)
        ImgColorMatrixHsv(&m, hue, saturation, value);
    return m;
}

} // namespace

TEST(ImgAdjust, RegistersEveryColourFormat) {
    unsigned count = 0;
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        const bool none = f == GR_FORMAT_R32F || f == GR_FORMAT_A8 || f == GR_FORMAT_P8 || f == GR_FORMAT_VU88
            || f == GR_FORMAT_DXTA || f == GR_FORMAT_DXTN;
        // Checked in both directions: a listed format that gains an adjuster fails just as an
        // unlisted one without an adjuster does. With 6 exceptions and 17 adjusters, both checks
        // hold only while GR_FORMATS is 23.
        EXPECT_EQ(none, ImgFindColorAdjuster((EGrFormat)f) == nullptr) << f;
        count += ImgFindColorAdjuster((EGrFormat)f) != nullptr;
    }
    EXPECT_EQ(17u, count);
}

TEST(ImgAdjust, Matrices) {
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 rng(2);
    const Coord2u dims = { 16, 4 };
    std::vector<uint32_t> pixels(64);
    for (uint32_t & p : pixels)
        p = rng();
    std::vector<uint32_t> image = pixels;
    ImgColorMatrix identity;
    ImgColorMatrixIdentity(&identity);
    // Identity must be exact, not merely close: one changed bit in any of the 64 random words,
    // alpha included, fails the comparison.
    Adjust(image.data(), GR_FORMAT_ARGB8888, dims, identity);
    EXPECT_EQ(pixels, image);

    struct Case {
        float    brightness, contrast;
        uint32_t colour;                              // every colour channel, for any input
    };
    // Contrast 0 flattens every input to mid-grey, and brightness 1 or -1 pushes every input to
    // the end of the range, where it must clamp and not wrap.
    for (const Case & c : { Case { 0, 0, 128 }, Case { 1, 1, 255 }, Case { -1, 1, 0 } }) {
        image = pixels;
        Adjust(image.data(), GR_FORMAT_ARGB8888, dims, Matrix(c.brightness, c.contrast, 0, 1, 1));
        // The multiplication copies the value into the three colour bytes, 128 giving 0x808080,
        // while the top byte must still be the pixel's own alpha.
        for (unsigned i = 0; i < 64; ++i)
            ASSERT_EQ((pixels[i] & 0xFF000000) | c.colour * 0x010101, image[i])
                << "brightness " << c.brightness << " contrast " << c.contrast;
    }

    // Saturation 0 leaves the grey (B + G + R) / 3, up to the fixed-point rounding.
    image = pixels;
    Adjust(image.data(), GR_FORMAT_ARGB8888, dims, Matrix(0, 1, 0, 0, 1));
    for (unsigned i = 0; i < 64; ++i) {
        // The division truncates: channels 10, 20 and 31 sum to 61 and give 20, so results from 18
        // to 22 pass. The casts to int keep the difference signed for abs.
        const int grey = (int)(Chan(pixels[i], 0) + Chan(pixels[i], 1) + Chan(pixels[i], 2)) / 3;
        for (unsigned c = 0; c < 3; ++c)
            ASSERT_LE(std::abs((int)Chan(image[i], c) - grey), 2) << std::hex << pixels[i];
        ASSERT_EQ(Chan(pixels[i], 3), Chan(image[i], 3));
    }

    // Builders compose from the left: scaling then contrast is not contrast then scaling.
    ImgColorMatrix a, b;
    ImgColorMatrixIdentity(&a);
    ImgColorMatrixScale(&a, 0.5f, 0.5f, 0.5f);
    // The offset is 0.25 * 256 = 64 and is added after the scaling, so it stays whole; in the
    // other order the scaling would halve it to 32.
    ImgColorMatrixContrastRgb(&a, 0.25f, 0, 0, 1);    // then + 64 on blue
    EXPECT_FLOAT_EQ(0.5f, a.m[0][0]);
    EXPECT_FLOAT_EQ(64.0f, a.m[0][3]);
    EXPECT_FLOAT_EQ(0.0f, a.m[1][3]);
    ImgColorMatrixIdentity(&b);
    // Concatenating onto the identity must reproduce the matrix bit for bit, as memcmp allows no
    // rounding difference.
    ImgColorMatrixConcat(a, &b);
    EXPECT_EQ(0, memcmp(&a, &b, sizeof(a)));
}

TEST(ImgAdjust, PixelFormatsMatchTheAdjustmentInArgb) {
    // Each member must give what expanding to ARGB 8888, adjusting there and reducing
    // again gives. XRGB 8888 keeps its unused byte, so it is compared as a raw word.
    std::mt19937 rng(4);
    const Coord2u dims = { 16, 16 };
    const ImgColorMatrix m = Matrix(0.1f, 1.3f, 0.7f, 0.8f, 1.1f);
    for (EGrFormat format : s_pixelFormats) {
        // 256 is the pixel count of the 16 x 16 image; at 16 bits a pixel this makes 512 bytes.
        const size_t bytes = 256 * ImgFmtGetBitCount(format) / 8;
        std::vector<uint8_t> image(bytes);
        for (uint8_t & b : image)
            b = (uint8_t)rng();
        std::vector<uint32_t> wide(256);
        if (format == GR_FORMAT_XRGB8888)
            memcpy(wide.data(), image.data(), bytes);
        else
            Convert(GR_FORMAT_ARGB8888, wide.data(), format, image.data(), dims);
        Adjust(wide.data(), GR_FORMAT_ARGB8888, dims, m);
        std::vector<uint8_t> expect(bytes);
        if (format == GR_FORMAT_XRGB8888)
            memcpy(expect.data(), wide.data(), bytes);
        else
            Convert(format, expect.data(), GR_FORMAT_ARGB8888, wide.data(), dims);
        // The direct adjustment comes last because it overwrites image, from which the wide copy
        // was made.
        Adjust(image.data(), format, dims, m);
        EXPECT_EQ(expect, image) << "format " << format;
    }
}

TEST(ImgAdjust, BlockEndColoursKeepTheirMeaning) {
    // DXT1 keeps its mode: a three-colour block stays three-colour and its transparent
    // pixels stay transparent; the pixels that named an end colour name its adjusted
    // value. DXT5 always ends in four-colour mode, its alpha block untouched.
    std::mt19937 rng(6);
    // The last two are the hard cases: contrast 0 brings both end colours to one value, and
    // contrast -1 reverses their order, so the ends have to be swapped and the indices with them.
    const ImgColorMatrix matrices[] = {
        Matrix(0.2f, 1, 0, 1, 1), Matrix(-0.3f, 1.5f, 0, 1, 1), Matrix(0, 1, 3.0f, 1, 1), Matrix(0, 0, 0, 1, 1),
        Matrix(0, -1, 0, 1, 1),
    };
    for (unsigned trial = 0; trial < 200; ++trial) {
        for (EGrFormat format : { GR_FORMAT_DXT1, GR_FORMAT_DXT5 }) {
            const bool dxt1 = format == GR_FORMAT_DXT1;
            uint8_t block[16];
            for (uint8_t & b : block)
                b = (uint8_t)rng();
            // A DXT1 block is just these 8 colour bytes; a DXT5 block has 8 bytes of alpha in
            // front of them.
            uint8_t * colour = dxt1 ? block : block + 8;
            uint16_t c[2];
            memcpy(c, colour, 4);
            // In DXT1 the order of the end colours selects the mode: first <= second means three
            // colours, with index 3 transparent. DXT5 has no such mode, so the flag is used only
            // together with dxt1.
            const bool three = c[0] <= c[1];
            uint32_t indices;
            memcpy(&indices, colour + 4, 4);
            const ImgColorMatrix & m = matrices[trial % (sizeof(matrices) / sizeof(matrices[0]))];

            uint8_t adjusted[16];
            memcpy(adjusted, block, sizeof(block));
            Adjust(adjusted, format, Coord2u { 4, 4 }, m);
            const uint8_t * newColour = dxt1 ? adjusted : adjusted + 8;
            uint16_t n[2];
            uint32_t newIndices;
            memcpy(n, newColour, 4);
            memcpy(&newIndices, newColour + 4, 4);
            if (!dxt1) {
                EXPECT_EQ(0, memcmp(block, adjusted, 8));
            }
            if (dxt1 && three) {
                EXPECT_LE(n[0], n[1]) << "three-colour block left its mode";
            }
            else {
                // Equality is allowed because different ends can become the same RGB 565 value.
                EXPECT_GE(n[0], n[1]);
            }

            // What each end colour becomes, as an RGB 565 pixel through the matrix.
            uint16_t expect[2];
            for (unsigned e = 0; e < 2; ++e) {
                uint16_t p = c[e];
                Adjust(&p, GR_FORMAT_RGB565, Coord2u { 1, 1 }, m);
                expect[e] = p;
            }
            for (unsigned i = 0; i < 16; ++i) {
                // Pixel i has its index in bits 2i and 2i + 1, so pixel 5 uses bits 10 and 11.
                const unsigned before = (indices >> (2 * i)) & 3, after = (newIndices >> (2 * i)) & 3;
                if (dxt1 && three && before == 3) {
                    EXPECT_EQ(3u, after) << "transparent pixel " << i;
                }
                if (dxt1 && !three) {
                    // Equal ends make DXT1 decode in three-colour mode, where index 3 would be
                    // transparent. With different ends all indices are opaque, and comparing with
                    // 4, which two bits cannot hold, lets them all pass.
                    EXPECT_NE(n[0] == n[1] ? 3u : 4u, after) << "opaque pixel turned transparent";
                }
                // If the ends adjust to a < b in a four-colour block, they must be stored as b, a,
                // and a pixel of index 0 must now have index 1. A four-colour block whose ends
                // became equal is skipped, as its indices no longer tell the ends apart.
                if (before < 2 && (n[0] != n[1] || (dxt1 && three))) {
                    EXPECT_EQ(expect[before], n[after]) << "end colour " << before << " of pixel " << i;
                }
            }
        }
    }
}

TEST(ImgAdjust, DxtlAdjustsDecodedPixels) {
    // Decoded, adjusted per pixel (alpha kept) and encoded again with the DXTL codings:
    // what the DXTL blitters give for the same steps through ARGB 8888.
    std::vector<uint32_t> pixels(32);
    for (unsigned i = 0; i < 32; ++i)
        pixels[i] = Argb(255, 8 * i, 100 + i, 40);
    const Coord2u dims = { 8, 4 };
    const ImgColorMatrix m = Matrix(0.1f, 1.2f, 0.5f, 1, 1);
    uint8_t blocks[32], expect[32];
    Convert(GR_FORMAT_DXTL, blocks, GR_FORMAT_ARGB8888, pixels.data(), dims);
    std::vector<uint32_t> wide(32);
    // The reference starts from the decoded blocks, not from pixels, because the first encoding
    // may already have changed the colours.
    Convert(GR_FORMAT_ARGB8888, wide.data(), GR_FORMAT_DXTL, blocks, dims);
    Adjust(wide.data(), GR_FORMAT_ARGB8888, dims, m);
    Convert(GR_FORMAT_DXTL, expect, GR_FORMAT_ARGB8888, wide.data(), dims);
    Adjust(blocks, GR_FORMAT_DXTL, dims, m);
    EXPECT_EQ(0, memcmp(expect, blocks, sizeof(blocks)));
}

TEST(ImgAdjustDeath, CallerErrors) {
    uint32_t pixel = 0;
    void * const bits[] = { &pixel };
    ImgColorMatrix m;
    ImgColorMatrixIdentity(&m);
    // EXPECT_EXIT runs the call in a child process and matches the text against its error output,
    // so the exit does not stop the other checks.
    EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_R32F, Coord2u { 1, 1 }, 1, &m), ::testing::ExitedWithCode(1), "adj");
    EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_P8, Coord2u { 1, 1 }, 1, &m), ::testing::ExitedWithCode(1),
        "IMG_FMT_PALETTED");
    // The format is an accepted one here, which leaves the level count of 0 as the only error.
    EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_L8, Coord2u { 1, 1 }, 0, &m), ::testing::ExitedWithCode(1), "levels");
}
