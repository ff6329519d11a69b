#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

namespace {

struct MipChain {
    EGrFormat format;
    Coord2u   dims;
    unsigned  levels;
    void **   bits;
    MipChain (EGrFormat f, Coord2u d, unsigned l)
        : format(f), dims(d), levels(l ? l : ImgCalcLevelCount(d)), bits(ImgAlloc(f, d, l, nullptr)) {}
    ~MipChain () { operator delete(bits); }
    uint64_t Bytes (unsigned level) const { return ImgCalcLevelSizeFmt(format, dims, level); }
    uint32_t * Pixels (unsigned level) const { return (uint32_t *)bits[level]; }
};

// A full chain of distinct pixels, each level filled independently.
void Fill (const MipChain & image, uint32_t seed) {
    for (unsigned n = 0; n < image.levels; ++n) {
        uint8_t * bytes = (uint8_t *)image.bits[n];
        for (uint64_t i = 0; i < image.Bytes(n); ++i)
            bytes[i] = (uint8_t)(i * 31 + seed + n * 7);
        if (image.format == GR_FORMAT_ARGB8888)
            for (uint64_t i = 0; i < image.Bytes(n) / 4; ++i)
                image.Pixels(n)[i] |= 0xFF000000;     // opaque: mip means are plain means
    }
}

unsigned Rect (const MipChain & dest, Coord2u pos, const MipChain & source, Rect2u rect, unsigned levels) {
    unsigned result = 0;
    ImgBltRect(dest.bits, nullptr, dest.format, pos, dest.dims, nullptr, (const void * const *)source.bits, nullptr,
        source.format, rect, source.dims, nullptr, levels, 0, &result);
    return result;
}

} // namespace

TEST(ImgBltRect, WholeImageMatchesImgBlt) {
    const Coord2u dims = { 16, 16 };
    MipChain source(GR_FORMAT_ARGB8888, dims, 0), a(GR_FORMAT_RGB565, dims, 0), b(GR_FORMAT_RGB565, dims, 0);
    Fill(source, 1);
    EXPECT_EQ(IMG_BLT_DIRECT, Rect(a, Coord2u { 0, 0 }, source, Rect2u { 0, 0, 16, 16 }, a.levels));
    ImgBlt(b.bits, nullptr, b.format, nullptr, (const void * const *)source.bits, nullptr, source.format, nullptr,
        dims, b.levels, 0, nullptr);
    for (unsigned n = 0; n < a.levels; ++n)
        EXPECT_EQ(0, memcmp(a.bits[n], b.bits[n], (size_t)a.Bytes(n))) << "level " << n;

    // Through ARGB 8888 for a pair without a direct blitter; clipped at the far edges.
    MipChain from(GR_FORMAT_RGB565, dims, 0), to(GR_FORMAT_ARGB4444, dims, 0), whole(GR_FORMAT_ARGB4444, dims, 0);
    Fill(from, 5);
    EXPECT_EQ(IMG_BLT_TWO_PASS, Rect(to, Coord2u { 0, 0 }, from, Rect2u { 0, 0, 100, 100 }, to.levels));
    ImgBlt(whole.bits, nullptr, whole.format, nullptr, (const void * const *)from.bits, nullptr, from.format, nullptr,
        dims, whole.levels, 0, nullptr);
    for (unsigned n = 0; n < to.levels; ++n)
        EXPECT_EQ(0, memcmp(to.bits[n], whole.bits[n], (size_t)to.Bytes(n))) << "level " << n;
}

TEST(ImgBltRect, OddCornerRebuildsHalfPixelEdges) {
    // Pixels (1, 1) .. (7, 7) of both images: level 0 converts directly; at level 1 the
    // edges lie half a pixel into pixels 0 and 3, so row 0, column 0 and the far ones are
    // rebuilt from the destination's level 0 and pixels 1 .. 2 come from the source.
    const Coord2u dims = { 8, 8 };
    MipChain source(GR_FORMAT_ARGB8888, dims, 4), dest(GR_FORMAT_ARGB8888, dims, 4);
    Fill(source, 3);
    Fill(dest, 9);
    Rect(dest, Coord2u { 1, 1 }, source, Rect2u { 1, 1, 7, 7 }, 4);

    for (unsigned y = 1; y < 7; ++y)
        for (unsigned x = 1; x < 7; ++x)
            ASSERT_EQ(source.Pixels(0)[y * 8 + x], dest.Pixels(0)[y * 8 + x]) << x << ", " << y;
    const uint32_t * d0 = dest.Pixels(0);
    const uint32_t * d1 = dest.Pixels(1);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            const bool inner = x >= 1 && x < 3 && y >= 1 && y < 3;
            const uint32_t expect = inner ? source.Pixels(1)[y * 4 + x]
                : ImgMipAverage4(d0[2 * y * 8 + 2 * x], d0[2 * y * 8 + 2 * x + 1], d0[(2 * y + 1) * 8 + 2 * x],
                    d0[(2 * y + 1) * 8 + 2 * x + 1]);
            EXPECT_EQ(expect, d1[y * 4 + x]) << "level 1 pixel " << x << ", " << y;
        }
    }
    // Level 2 has no whole pixel left inside: rebuilt whole, and level 3 after it.
    const uint32_t * d2 = dest.Pixels(2);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 2; ++x)
            EXPECT_EQ(ImgMipAverage4(d1[2 * y * 4 + 2 * x], d1[2 * y * 4 + 2 * x + 1], d1[(2 * y + 1) * 4 + 2 * x],
                d1[(2 * y + 1) * 4 + 2 * x + 1]), d2[y * 2 + x]);
    EXPECT_EQ(ImgMipAverage4(d2[0], d2[1], d2[2], d2[3]), dest.Pixels(3)[0]);
}

TEST(ImgBltRect, DifferentPhaseRebuildsFromTheLevelAbove) {
    // Source near edge at 2, destination at 1: level 1 no longer lines up, so it and every
    // level after it are rebuilt from the destination.
    const Coord2u dims = { 8, 8 };
    MipChain source(GR_FORMAT_ARGB8888, dims, 3), dest(GR_FORMAT_ARGB8888, dims, 3);
    Fill(source, 3);
    Fill(dest, 9);
    Rect(dest, Coord2u { 1, 0 }, source, Rect2u { 2, 0, 8, 8 }, 3);
    const uint32_t * d0 = dest.Pixels(0);
    EXPECT_EQ(source.Pixels(0)[2], d0[1]);
    EXPECT_EQ(source.Pixels(0)[7], d0[6]);
    for (unsigned n = 1; n < 3; ++n) {
        const uint32_t * above = dest.Pixels(n - 1);
        const uint32_t * here  = dest.Pixels(n);
        const unsigned w = 8 >> n;
        for (unsigned y = 0; y < w; ++y)
            for (unsigned x = 0; x < w; ++x)
                EXPECT_EQ(ImgMipAverage4(above[2 * y * 2 * w + 2 * x], above[2 * y * 2 * w + 2 * x + 1],
                    above[(2 * y + 1) * 2 * w + 2 * x], above[(2 * y + 1) * 2 * w + 2 * x + 1]), here[y * w + x])
                    << "level " << n << " pixel " << x << ", " << y;
    }
}

TEST(ImgBltRect, BlockDestinationRebuildsCutBlocks) {
    // ARGB 8888 into DXT1 at (4, 4): the block rectangle 1 .. 3 converts at level 0; at
    // level 1 its edge falls inside a block, so that level and the next are rebuilt
    // block by block from the level above, exactly as the mip filter builds them.
    const Coord2u dims = { 16, 16 };
    MipChain source(GR_FORMAT_ARGB8888, Coord2u { 8, 8 }, 4), dest(GR_FORMAT_DXT1, dims, 3);
    Fill(source, 2);
    Fill(dest, 4);
    Rect(dest, Coord2u { 4, 4 }, source, Rect2u { 0, 0, 8, 8 }, 3);

    MipChain converted(GR_FORMAT_DXT1, Coord2u { 8, 8 }, 1);
    ImgBlt(converted.bits, nullptr, GR_FORMAT_DXT1, nullptr, (const void * const *)source.bits, nullptr,
        GR_FORMAT_ARGB8888, nullptr, Coord2u { 8, 8 }, 1, 0, nullptr);
    const uint8_t * d0 = (const uint8_t *)dest.bits[0];
    for (unsigned by = 0; by < 2; ++by)
        EXPECT_EQ(0, memcmp(d0 + (by + 1) * 32 + 8, (const uint8_t *)converted.bits[0] + by * 16, 16));

    // Regenerating the chain from level 0 gives the same blocks (the mip filter of a
    // block reads only the four blocks above it).
    MipChain regenerated(GR_FORMAT_DXT1, dims, 3);
    for (unsigned n = 0; n < 3; ++n)
        memcpy(regenerated.bits[n], dest.bits[n], (size_t)dest.Bytes(n));
    ImgMipGenerate(regenerated.bits, GR_FORMAT_DXT1, dims, nullptr, 1, 3);
    EXPECT_EQ(0, memcmp(regenerated.bits[1], dest.bits[1], (size_t)dest.Bytes(1)));
    EXPECT_EQ(0, memcmp(regenerated.bits[2], dest.bits[2], (size_t)dest.Bytes(2)));
}

TEST(ImgBltRectDeath, NothingLeftAfterClipping) {
    const Coord2u dims = { 8, 8 };
    MipChain source(GR_FORMAT_ARGB8888, dims, 1), dest(GR_FORMAT_ARGB8888, dims, 1);
    EXPECT_EXIT(Rect(dest, Coord2u { 8, 0 }, source, Rect2u { 0, 0, 8, 8 }, 1), ::testing::ExitedWithCode(1), "level");
    EXPECT_EXIT(Rect(dest, Coord2u { 0, 0 }, source, Rect2u { 0, 0, 8, 8 }, 0), ::testing::ExitedWithCode(1), "levels");
}

TEST(ImgBltRectDeath, DimensionsArePowersOfTwo) {
    MipChain source(GR_FORMAT_ARGB8888, { 8, 8 }, 1), dest(GR_FORMAT_ARGB8888, { 6, 8 }, 1);
    EXPECT_EXIT(Rect(dest, Coord2u { 0, 0 }, source, Rect2u { 0, 0, 4, 4 }, 1), ::testing::ExitedWithCode(1),
        "MathIsPow2\\(destDims.x\\)");
    const Coord2u dims = { 8, 8 };
    MipChain square(GR_FORMAT_ARGB8888, dims, 1);
    EXPECT_EXIT(ImgBltRect(square.bits, nullptr, square.format, Coord2u { 0, 0 }, square.dims, nullptr,
                    (const void * const *)source.bits, nullptr, source.format, Rect2u { 0, 0, 6, 8 },
                    Coord2u { 6, 8 }, nullptr, 1, 0, nullptr),
        ::testing::ExitedWithCode(1), "MathIsPow2\\(sourceDims.x\\)");
    const uint32_t pitches[] = { 32, 16 };
    EXPECT_EXIT(ImgBltRebuildRect(square.bits, square.format, Coord2u { 8, 6 }, pitches, Coord2u { 1, 1 }, 4,
                    Rect2u { 0, 0, 1, 1 }, 1),
        ::testing::ExitedWithCode(1), "MathIsPow2\\(destDims.y\\)");
}
