/*
 * Checks pixel conversion between formats: which route a conversion takes, and which values come
 * out. Expected results come from three sources: a small model of each format's losses, the same
 * conversion done in two explicit steps through ARGB 8888, and tables of single pixels. Further
 * tests cover blending, palettes as source and destination, row pitches, whole level chains and
 * the copying of compressed blocks. The reported result matters as much as the pixels, since it
 * tells a direct conversion from one made in two passes. The death tests at the end pin the checks
 * that stop a wrong call.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgprec.h"
#include "support/pixel.h"
#include "imgtest.h"

namespace {

// Drives both the round trip and the all-pairs test. R 32F is in the list as a source only, and
// both tests skip it as a destination.
const EGrFormat s_uncompressed[] = {
    GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
    GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_R32F, GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_AL8,
    GR_FORMAT_L8, GR_FORMAT_A8, GR_FORMAT_P8, GR_FORMAT_VU88,
};

using pixel::Argb;
using imgtest::Blt;
using imgtest::Chan;

// A palette of 256 distinct opaque colours that are exact RGB 565 values, so that each
// maps back to its own index, except entry 0 which is transparent.
void MakePalette (uint32_t palette[256]) {
    for (unsigned i = 0; i < 256; ++i) {
        // Multiplying by 257 repeats the byte, so 255 gives 0xFFFF and the result always fits RGB
        // 565. Entry 1 is 0x0101: red 0, green 8, blue 1. Different indices give different 16-bit
        // values, hence different colours.
        const unsigned c = i * 257;
        palette[i] = Argb(255, ImgUp5(c >> 11), ImgUp6((c >> 5) & 0x3F), ImgUp5(c & 0x1F));
    }
    // The loop made entry 0 opaque black; clearing it gives the palette its one transparent entry.
    palette[0] = 0;
}

// ARGB 8888 test pixels: every value of every channel appears.
std::vector<uint32_t> TestPixels () {
    std::vector<uint32_t> pixels(256);
    // The factors 7 and 13 are odd, so modulo 256 each runs through all the byte values once.
    // Pixel 1 is alpha 1, red 254, green 7, blue 18.
    for (uint32_t i = 0; i < 256; ++i)
        pixels[i] = Argb(i, 255 - i, (i * 7) & 255, (i * 13 + 5) & 255);
    return pixels;
}

uint32_t Luminance (uint32_t c) {
    // The weights add up to 65793, a little over 65536, so that the truncating shift still gives
    // 255 for white: 255 * 65793 >> 16 is 255. Pure red gives 56, green 181 and blue 18, the
    // values PixelRules expects.
    return (14443 * Chan(c, 2) + 46649 * Chan(c, 1) + 4701 * Chan(c, 0)) >> 16;
}

// What ARGB 8888 -> format -> ARGB 8888 must give, with the largest error per channel
// (blue, green, red, alpha) that the format's precision allows: narrowing rounds so that
// widening gives values back, which costs up to 9 at 4 bits, 5 at 5 bits, 3 at 6 bits.
void Expected (EGrFormat format, uint32_t in, uint32_t * out, unsigned tolerance[4]) {
    const uint32_t a = Chan(in, 3), l = Luminance(in);
    *out = 0;
    // A tolerance left at 0 means that the channel must come back exactly.
    for (unsigned i = 0; i < 4; ++i)
        tolerance[i] = 0;
    switch (format) {
        case GR_FORMAT_ARGB8888: *out = in; break;
        // The fourth byte of XRGB is not read back as alpha, so both formats return opaque pixels.
        case GR_FORMAT_XRGB8888:
        case GR_FORMAT_RGB888:   *out = in | 0xFF000000; break;
        case GR_FORMAT_ARGB4444: *out = in; tolerance[0] = tolerance[1] = tolerance[2] = tolerance[3] = 9; break;
        // One bit of alpha: 127 comes back as 0 and 128 as 255, with no tolerance on that channel.
        case GR_FORMAT_ARGB1555: *out = (in & 0xFFFFFF) | (a >= 128 ? 0xFF000000 : 0); tolerance[0] = tolerance[1] = tolerance[2] = 5; break;
        case GR_FORMAT_RGB565:   *out = in | 0xFF000000; tolerance[0] = tolerance[2] = 5; tolerance[1] = 3; break;
        case GR_FORMAT_RGB555:   *out = in | 0xFF000000; tolerance[0] = tolerance[1] = tolerance[2] = 5; break;
        case GR_FORMAT_AL88:     *out = Argb(a, l, l, l); break;
        // Colour collapses to luminance before it is narrowed, so the tolerance is counted from l
        // and not from the input's channels.
        case GR_FORMAT_AL44:     *out = Argb(a, l, l, l); tolerance[0] = tolerance[1] = tolerance[2] = tolerance[3] = 9; break;
        // The single stored value is read back as grey and as alpha, and the input's own alpha is
        // lost.
        case GR_FORMAT_AL8:      *out = Argb(l, l, l, l); break;
        case GR_FORMAT_L8:       *out = Argb(255, l, l, l); break;
        case GR_FORMAT_A8:       *out = Argb(a, 255, 255, 255); break;
        // Only red and green survive. Blue and alpha have no place in the format and read back as
        // 255.
        case GR_FORMAT_VU88:     *out = (in & 0x00FFFF00) | 0xFF0000FF; break;
        // Alpha below 128 selects the transparent entry 0, whose colour bits are 0 as well.
        case GR_FORMAT_P8:       *out = a >= 128 ? in : 0; break;   // palette holds the colours
        // FAIL returns from the function and so needs one that returns void, which is why the
        // results go out through pointers.
        default: FAIL() << "format " << format;
    }
}

} // namespace

TEST(ImgBlt, RoundTripThroughEveryFormat) {
    uint32_t palette[256];
    MakePalette(palette);
    std::vector<uint32_t> pixels = TestPixels();
    for (EGrFormat format : s_uncompressed) {
        if (format == GR_FORMAT_R32F)
            continue;                                // no reduction into R 32F exists
        std::vector<uint32_t> in = pixels;
        // Odd entries keep alpha 255 and must find their own index. Even ones get alpha 127 (i =
        // 2) or 0 (i = 4), both under the limit of 128, so they must come back as transparent
        // entry 0.
        if (format == GR_FORMAT_P8)
            for (uint32_t i = 0; i < 256; ++i)       // paletted: the palette's own colours
                in[i] = (i & 1) ? palette[i] : (palette[i] & 0xFFFFFF) | ((i & 2) ? 0x7F000000 : 0);
        // Sized for the widest format in the list, 4 bytes per pixel.
        std::vector<uint8_t> middle(256 * 4);
        std::vector<uint32_t> out(256);
        const Coord2u dims = { 16, 16 };
        // Both legs must be direct: each of these formats has its own converter to and from ARGB
        // 8888, on which the two-pass route is built.
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(format, middle.data(), palette, GR_FORMAT_ARGB8888, in.data(), nullptr, dims));
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_ARGB8888, out.data(), nullptr, format, middle.data(), palette, dims));
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t expect;
            unsigned tolerance[4];
            Expected(format, in[i], &expect, tolerance);
            for (unsigned c = 0; c < 4; ++c)
                ASSERT_LE((unsigned)std::abs((int)Chan(out[i], c) - (int)Chan(expect, c)), tolerance[c])
                    << ImgFmtGetBitCount(format) << "-bit format " << format << ": pixel " << std::hex << in[i]
                    << " gave " << out[i] << " expected " << expect << " (channel " << c << ")";
        }
    }
}

TEST(ImgBlt, EveryPairConvertsThroughTheRegistry) {
    // Each conversion between uncompressed formats must give what its two steps through
    // ARGB 8888 give (direct pairs included), and report how it was done.
    uint32_t palette[256], otherPalette[256];
    MakePalette(palette);
    // Reversed, so a paletted destination needs other indices than the source and its transparent
    // entry is 255 instead of 0.
    for (unsigned i = 0; i < 256; ++i)
        otherPalette[i] = palette[255 - i];
    const Coord2u dims = { 8, 4 };
    std::vector<uint8_t> source(8 * 4 * 4);
    for (EGrFormat s : s_uncompressed) {
        // Arbitrary bytes serve as pixels for any integer format; 128 bytes are enough for 32
        // pixels of 4 bytes.
        for (unsigned i = 0; i < source.size(); ++i)
            source[i] = (uint8_t)(i * 37 + 11);
        // Arbitrary bits would make mostly useless floats, so R 32F gets an even ramp from 0 to 1
        // instead.
        if (s == GR_FORMAT_R32F)
            for (unsigned i = 0; i < 32; ++i)
                ((float *)source.data())[i] = (float)i / 31.0f;
        std::vector<uint32_t> argb(32);
        Blt(GR_FORMAT_ARGB8888, argb.data(), nullptr, s, source.data(), palette, dims);
        for (EGrFormat d : s_uncompressed) {
            // R 32F is skipped because no conversion leads into it, and calling for one ends the
            // process (see CallerErrors).
            if (d == s || d == GR_FORMAT_R32F)
                continue;
            // Both buffers start with the same filler and are compared in full. L 8 fills only 32
            // of the 128 bytes, so a route that wrote further would show up in the other 96.
            std::vector<uint8_t> direct(8 * 4 * 4, 0xCD), twoSteps(8 * 4 * 4, 0xCD);
            const unsigned result = Blt(d, direct.data(), otherPalette, s, source.data(), palette, dims);
            Blt(d, twoSteps.data(), otherPalette, GR_FORMAT_ARGB8888, argb.data(), nullptr, dims);
            // The registry decides what must be reported: a pair with an entry is done directly,
            // any other through ARGB 8888.
            const bool registered = ImgBltLookup(d, s, 0) != nullptr;
            EXPECT_EQ(registered ? IMG_BLT_DIRECT : IMG_BLT_TWO_PASS, result) << d << " <- " << s;
            EXPECT_EQ(0, memcmp(direct.data(), twoSteps.data(), direct.size())) << d << " <- " << s;
        }
    }
    // Direct pairs beyond ARGB 8888 and the slow path named by the dispatch.
    EXPECT_TRUE(ImgBltLookup(GR_FORMAT_RGB888, GR_FORMAT_P8, 0));
    EXPECT_TRUE(ImgBltLookup(GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0));
    EXPECT_TRUE(ImgBltLookup(GR_FORMAT_RGB565, GR_FORMAT_L8, 0));
    // With no entry for this pair it takes the two-pass route, which PitchesLevelsAndCopies relies
    // on.
    EXPECT_FALSE(ImgBltLookup(GR_FORMAT_ARGB4444, GR_FORMAT_RGB565, 0));
    EXPECT_FALSE(ImgBltLookup(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0));
}

TEST(ImgBlt, PixelRules) {
    // Values narrower than 32 bits sit in the low bytes of in and out, which on a little-endian
    // machine are the bytes the conversion reads and writes.
    struct Case { EGrFormat dest, source; uint32_t in, out; };
    // Four-bit channels widen by repeating the digit, so 0xF0A5 becomes FF, 00, AA, 55. L 8 to RGB
    // 565 keeps the top bits of the grey: 0x80 gives red 16, green 32 and blue 16, which packs to
    // 0x8410.
    const Case cases[] = {
        { GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0xF0A5, 0xFF00AA55 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xFF00AA55, 0xF0A5 },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF },
        { GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xFFFF, 0xFFFFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x0000, 0xFF000000 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0x8000, 0xFF000000 },   // bit 15 ignored
        { GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0x7FFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x7F80, 0xFF00FFFF },       // U -128, V 127
        { GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0xFF00FFFF, 0x7F80 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFF0000, 56 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF00FF00, 181 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0000FF, 18 },
        { GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x00FFFFFF, 255 },
        { GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0x00808080, 128 },           // alpha dropped
        { GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0x88FFFFFF, 0x8F },
        { GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x12345678 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x12345678, 0xFF345678 },
        { GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x40, 0x40FFFFFF },
        { GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0x8040, 0x80404040 },
        { GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0x88, 0x8FFF },
        { GR_FORMAT_RGB565, GR_FORMAT_L8, 0x80, 0x8410 },
    };
    for (const Case & c : cases) {
        // Cleared because a narrow destination writes only some of the four bytes, while the
        // comparison covers them all.
        uint32_t out = 0;
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(c.dest, &out, nullptr, c.source, &c.in, nullptr, { 1, 1 }));
        EXPECT_EQ(c.out, out) << std::hex << c.in << " from " << std::dec << c.source << " to " << c.dest;
    }

    // R 32F is clamped to 0..1 before scaling, NaN reading as 0.
    struct Float { float in; uint32_t grey; };
    // The scaled value is truncated: 0.5 * 255 = 127.5 gives 127. The value 1.004 is there for the
    // clamp, as it would scale to 256 and no longer fit a byte.
    const Float floats[] = {
        { 0.0f, 0 }, { 0.5f, 127 }, { 1.0f, 255 }, { 1.004f, 255 }, { 7.5f, 255 }, { -0.25f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { std::numeric_limits<float>::infinity(), 255 },
        { -std::numeric_limits<float>::infinity(), 0 },
    };
    for (const Float & f : floats) {
        uint32_t out = 0;
        Blt(GR_FORMAT_ARGB8888, &out, nullptr, GR_FORMAT_R32F, &f.in, nullptr, { 1, 1 });
        EXPECT_EQ(Argb(255, f.grey, f.grey, f.grey), out) << f.in;
    }
}

TEST(ImgBlt, Blending) {
    struct Case { EGrFormat format; uint32_t dest, source, out; };
    // The source alpha is first reduced to one of 16 levels. Alpha 0x80 is level 8, so white over
    // black gives 255 * 8 / 15 = 136, or 0x88. The resulting alpha is the larger of the two, as
    // with 0x40 and 0x00, which keep 0x40.
    const Case cases[] = {
        { GR_FORMAT_ARGB8888, 0x40102030, 0x00FFFFFF, 0x40102030 },   // alpha 0: colour kept, alpha max
        { GR_FORMAT_ARGB8888, 0x40102030, 0xFF506070, 0xFF506070 },   // alpha 255: replaced
        { GR_FORMAT_ARGB8888, 0x80000000, 0x80FFFFFF, 0x80888888 },   // level 8: 136
        { GR_FORMAT_ARGB8888, 0x20FF00FF, 0x08FFFFFF, 0x20FF00FF },   // alpha 8 is level 0
        { GR_FORMAT_XRGB8888, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF },
        { GR_FORMAT_ARGB4444, 0x2000, 0x8FFF, 0x8888 },
        { GR_FORMAT_ARGB1555, 0x1234, 0x7FFF, 0x1234 },               // clear bit: kept
        { GR_FORMAT_ARGB1555, 0x1234, 0x8421, 0x8421 },               // set bit: selected
        { GR_FORMAT_AL88, 0x4010, 0xFFF0, 0xFFF0 },
        { GR_FORMAT_AL88, 0x4010, 0x00F0, 0x4010 },
        { GR_FORMAT_AL44, 0x40, 0x8F, 0x88 },
        { GR_FORMAT_AL8, 0x20, 0xFF, 0xFF },
        { GR_FORMAT_AL8, 0x20, 0x08, 0x20 },
        { GR_FORMAT_A8, 0x20, 0x10, 0x20 },
        { GR_FORMAT_A8, 0x20, 0x30, 0x30 },
        { GR_FORMAT_RGB565, 0x1234, 0x4321, 0x4321 },                 // no alpha: replaced
        { GR_FORMAT_L8, 0x12, 0x34, 0x34 },
    };
    for (const Case & c : cases) {
        // Blending writes over its destination, so it works on a copy and c.dest stays intact for
        // the message.
        uint32_t dest = c.dest;
        EXPECT_EQ(IMG_BLT_DIRECT, Blt(c.format, &dest, nullptr, c.format, &c.source, nullptr, { 1, 1 }, GR_BLT_BLEND));
        EXPECT_EQ(c.out, dest) << "format " << c.format << std::hex << " dest " << c.dest << " source " << c.source;
    }
    // A pixel blended over itself is unchanged, at every alpha.
    for (uint32_t a = 0; a < 256; ++a) {
        // Guards the rounding: mixing 200 with 200 must give 200 at each blend level, or repeated
        // blits would drift.
        uint32_t dest = Argb(a, 200, 100, 7);
        const uint32_t source = dest;
        Blt(GR_FORMAT_ARGB8888, &dest, nullptr, GR_FORMAT_ARGB8888, &source, nullptr, { 1, 1 }, GR_BLT_BLEND);
        ASSERT_EQ(source, dest) << a;
    }
}

TEST(ImgBlt, PalettedDestinations) {
    uint32_t palette[256], other[256];
    MakePalette(palette);
    // A colour at index k of palette is found at k - 1 in other, and the transparent entry 0 wraps
    // round to 255.
    for (unsigned i = 0; i < 256; ++i)
        other[i] = palette[(i + 1) & 255];           // the same colours one index later
    uint8_t source[4] = { 1, 2, 3, 0 };

    // Same palette memory: indices copied. Another palette: decoded and re-quantised.
    uint8_t dest[4] = {};
    // The two palette arguments are the same pointer, so no colour lookup is needed and the route
    // is direct.
    EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_P8, dest, palette, GR_FORMAT_P8, source, palette, { 4, 1 }));
    EXPECT_EQ(0, memcmp(source, dest, 4));
    // Source indices 1, 2, 3, 0 must become 0, 1, 2, 255.
    EXPECT_EQ(IMG_BLT_TWO_PASS, Blt(GR_FORMAT_P8, dest, other, GR_FORMAT_P8, source, palette, { 4, 1 }));
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ(1, dest[1]);
    EXPECT_EQ(2, dest[2]);
    EXPECT_EQ(255, dest[3]);                         // the transparent entry of `other`
    // Alpha 127 takes the transparent entry, alpha 128 the colour lookup.
    uint32_t argb[2] = { palette[9] & 0x7FFFFFFF, (palette[9] & 0xFFFFFF) | 0x80000000 };
    // Both pixels have the colour of entry 9 and differ only in alpha, so only the limit between
    // 127 and 128 separates the results.
    EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_P8, dest, palette, GR_FORMAT_ARGB8888, argb, nullptr, { 2, 1 }));
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ(9, dest[1]);

    // Blending paletted images picks the source colour where it is opaque.
    uint8_t blendDest[2] = { 5, 6 };
    uint8_t blendSource[2] = { 0, 7 };               // entry 0 is transparent
    // Index 0 is transparent and leaves the 5 in place; index 7 is opaque and replaces the 6.
    EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_P8, blendDest, palette, GR_FORMAT_P8, blendSource, palette, { 2, 1 }, GR_BLT_BLEND));
    EXPECT_EQ(5, blendDest[0]);
    EXPECT_EQ(7, blendDest[1]);

    uint8_t rgb[3];
    EXPECT_EQ(IMG_BLT_DIRECT, Blt(GR_FORMAT_RGB888, rgb, nullptr, GR_FORMAT_P8, &source[2], palette, { 1, 1 }));
    // RGB 888 is stored blue first, so red is the third byte.
    EXPECT_EQ(palette[3] & 0xFF, rgb[0]);
    EXPECT_EQ((palette[3] >> 16) & 0xFF, rgb[2]);
}

TEST(ImgBlt, PitchesLevelsAndCopies) {
    // A pitch wider than the row leaves the bytes between rows untouched.
    const uint16_t source[4] = { 0xF000, 0x0F00, 0x00F0, 0x000F };
    uint32_t dest[6];
    for (uint32_t & d : dest)
        d = 0xDEADBEEF;
    // Pitches are in bytes. The destination's 12 hold three pixels of which two are used, so
    // dest[2] and dest[5] must keep their filler; the source's 4 are exactly two pixels.
    const uint32_t destPitch = 12, sourcePitch = 4;
    Blt(GR_FORMAT_ARGB8888, dest, nullptr, GR_FORMAT_ARGB4444, source, nullptr, { 2, 2 }, 0, &destPitch, &sourcePitch);
    EXPECT_EQ(0xFF000000u, dest[0]);
    EXPECT_EQ(0x00FF0000u, dest[1]);
    EXPECT_EQ(0xDEADBEEFu, dest[2]);
    EXPECT_EQ(0x0000FF00u, dest[3]);
    EXPECT_EQ(0x000000FFu, dest[4]);
    EXPECT_EQ(0xDEADBEEFu, dest[5]);

    // Whole images, 12 levels, through the two-pass route and through a copy of blocks.
    const Coord2u dims = { 2048, 4 };
    void ** src565  = ImgAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
    void ** dst4444 = ImgAlloc(GR_FORMAT_ARGB4444, dims, 0, nullptr);
    // 2048 is 2 to the power 11, which makes 12 levels. That is the longest chain ImgBlt takes, as
    // CallerErrors shows that 13 are refused.
    ASSERT_EQ(12u, ImgCalcLevelCount(dims));
    // All bits set is white in RGB 565 and becomes opaque white, 0xFFFF, in ARGB 4444, so one
    // constant serves for each pixel of each level.
    for (unsigned n = 0; n < 12; ++n)
        memset(src565[n], 0xFF, (size_t)ImgCalcLevelSizeFmt(GR_FORMAT_RGB565, dims, n));
    unsigned result = 0;
    ImgBlt(dst4444, nullptr, GR_FORMAT_ARGB4444, nullptr, src565, nullptr, GR_FORMAT_RGB565, nullptr, dims, 12, 0, &result);
    EXPECT_EQ(IMG_BLT_TWO_PASS, result);
    for (unsigned n = 0; n < 12; ++n) {
        const uint64_t pixels = ImgCalcLevelSizeFmt(GR_FORMAT_ARGB4444, dims, n) / 2;
        for (uint64_t i = 0; i < pixels; ++i)
            ASSERT_EQ(0xFFFF, ((uint16_t *)dst4444[n])[i]) << "level " << n;
    }
    delete src565;
    delete dst4444;

    // A level taller than one strip of the two-pass route, with a short last strip.
    const Coord2u tall = { 1024, 70 };
    std::vector<uint16_t> rgb(1024 * 70), out(1024 * 70), expect(1024 * 70);
    std::vector<uint32_t> argb(1024 * 70);
    // The product is taken first, then shifted and cut to 16 bits. This scatters neighbouring
    // values, so a strip put at the wrong row would not match by chance.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (uint16_t)(i * 2654435761u >> 7);
    EXPECT_EQ(IMG_BLT_TWO_PASS, Blt(GR_FORMAT_ARGB4444, out.data(), nullptr, GR_FORMAT_RGB565, rgb.data(), nullptr, tall));
    // The reference makes the same two steps by hand, each over the whole level, so it does not
    // depend on how the two-pass route cuts strips.
    Blt(GR_FORMAT_ARGB8888, argb.data(), nullptr, GR_FORMAT_RGB565, rgb.data(), nullptr, tall);
    Blt(GR_FORMAT_ARGB4444, expect.data(), nullptr, GR_FORMAT_ARGB8888, argb.data(), nullptr, tall);
    EXPECT_TRUE(out == expect);

    const Coord2u blocks = { 16, 8 };
    void ** a = ImgAlloc(GR_FORMAT_DXT5, blocks, 0, nullptr);
    void ** b = ImgAlloc(GR_FORMAT_DXT5, blocks, 0, nullptr);
    const unsigned levels = ImgCalcLevelCount(blocks);
    // Adding n makes the levels differ, so copying the wrong one would be noticed.
    for (unsigned n = 0; n < levels; ++n)
        for (uint64_t i = 0; i < ImgCalcLevelSizeFmt(GR_FORMAT_DXT5, blocks, n); ++i)
            ((uint8_t *)a[n])[i] = (uint8_t)(i * 3 + n);
    // The variable still holds the two-pass value from the earlier call, so the check below also
    // proves that this call sets it.
    ImgBlt(b, nullptr, GR_FORMAT_DXT5, nullptr, a, nullptr, GR_FORMAT_DXT5, nullptr, blocks, levels, 0, &result);
    EXPECT_EQ(IMG_BLT_DIRECT, result);
    for (unsigned n = 0; n < levels; ++n)
        EXPECT_EQ(0, memcmp(a[n], b[n], (size_t)ImgCalcLevelSizeFmt(GR_FORMAT_DXT5, blocks, n))) << n;
    delete a;
    delete b;
}

TEST(ImgBltDeath, CallerErrors) {
    // EXPECT_EXIT runs each call in a child process and matches the text against its error output,
    // so the test goes on after the exit. The pixels do not matter.
    uint32_t pixels[16] = {};
    void * const bits[] = { pixels };
    const void * const sourceBits[] = { pixels };
    EXPECT_EXIT(ImgBlt(bits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
        { 1, 1 }, 13, 0, nullptr), ::testing::ExitedWithCode(1), "levels < MAX_LEVEL_COUNT");
    EXPECT_EXIT(ImgBlt(bits, nullptr, GR_FORMAT_R32F, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
        { 1, 1 }, 1, 0, nullptr), ::testing::ExitedWithCode(1), "passTwo");
    // The formats alone would convert; it is the flag that leaves ImgBlt without a second step, so
    // the same check stops the call.
    EXPECT_EXIT(ImgBlt(bits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
        { 1, 1 }, 1, GR_BLT_PRESERVE_DEST_ALPHA, nullptr), ::testing::ExitedWithCode(1), "passTwo");
    // A paletted destination needs colours to match against, so a call without its palette is
    // stopped.
    EXPECT_EXIT(ImgBlt(bits, nullptr, GR_FORMAT_P8, nullptr, sourceBits, nullptr, GR_FORMAT_ARGB8888, nullptr,
        { 1, 1 }, 1, 0, nullptr), ::testing::ExitedWithCode(1), "destPalette");
}
