#include <gtest/gtest.h>
#include <cstring>
#include "base/rtl/mem.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem.h"

namespace {

const size_t P = sizeof(void *);   // table entries are addresses

size_t Offset (void ** table, unsigned level) {
    return (size_t)((uint8_t *)table[level] - (uint8_t *)table);
}

// Fills each level with bytes derived from its size, so a moved level is recognisable.
void FillLevels (void ** table, EGrFormat format, Coord2u dims, unsigned levels) {
    for (unsigned n = 0; n < levels; ++n)
        memset(table[n], (int)(0x40 + ImgCalcLevelSizeFmt(format, dims, n) % 191), (size_t)ImgCalcLevelSizeFmt(format, dims, n));
}

bool LevelHolds (void ** table, unsigned level, uint64_t bytes, int value) {
    const uint8_t * p = (const uint8_t *)table[level];
    for (uint64_t i = 0; i < bytes; ++i)
        if (p[i] != (uint8_t)value)
            return false;
    return true;
}

} // namespace

TEST(ImgMem, Layouts) {
    // 1 x 1 ARGB 8888: one level, 12 slots, 4 bytes of bits.
    uint32_t * palette = (uint32_t *)1;
    void ** one = ImgAlloc(GR_FORMAT_ARGB8888, { 1, 1 }, 0, &palette);
    ASSERT_TRUE(one);
    EXPECT_EQ(nullptr, palette);                 // not a paletted format
    EXPECT_EQ(12 * P, Offset(one, 0));
    EXPECT_EQ(nullptr, one[1]);
    EXPECT_EQ(12 * P + 4, MemSize(one));
    EXPECT_TRUE(ImgIsAllocBlock(one, GR_FORMAT_ARGB8888, { 1, 1 }, 0, nullptr));
    delete one;

    // 256 x 256 P 8 with a palette: 9 levels, 14 slots, palette after the table, then
    // the levels smallest first.
    void ** p8 = ImgAlloc(GR_FORMAT_P8, { 256, 256 }, 0, &palette);
    ASSERT_TRUE(p8);
    EXPECT_EQ((uint8_t *)p8 + 14 * P, (uint8_t *)palette);
    EXPECT_EQ(14 * P + 1024, Offset(p8, 8));
    size_t expect = 14 * P + 1024;
    for (unsigned n = 9; n--; ) {
        EXPECT_EQ(expect, Offset(p8, n)) << "level " << n;
        expect += ((256 >> n) * (256 >> n) + 3) & ~3u;
    }
    EXPECT_EQ(expect, MemSize(p8));
    for (unsigned n = 9; n < 14; ++n)
        EXPECT_EQ(nullptr, p8[n]);
    EXPECT_TRUE(ImgIsAllocBlock(p8, GR_FORMAT_P8, { 256, 256 }, 0, palette));
    memset(palette, 0xFF, IMG_PALETTE_BYTES);   // without a palette these bytes would be table slots
    EXPECT_FALSE(ImgIsAllocBlock(p8, GR_FORMAT_P8, { 256, 256 }, 0, nullptr));
    delete p8;

    // DXT1 levels below 4 x 4 still take a block each; a level count is capped.
    void ** dxt = ImgAlloc(GR_FORMAT_DXT1, { 4, 4 }, 20, nullptr);
    ASSERT_TRUE(dxt);
    EXPECT_EQ(12 * P, Offset(dxt, 2));
    EXPECT_EQ(12 * P + 8, Offset(dxt, 1));
    EXPECT_EQ(12 * P + 16, Offset(dxt, 0));
    EXPECT_EQ(nullptr, dxt[3]);
    EXPECT_EQ(12 * P + 24, MemSize(dxt));
    delete dxt;

    // Explicit bits: the palette area is reserved whenever asked for; levels padded to 4.
    void ** bits = ImgAllocBits(8, { 1, 1 }, { 3, 3 }, 0, &palette);
    ASSERT_TRUE(bits);
    EXPECT_EQ((uint8_t *)bits + 12 * P, (uint8_t *)palette);
    EXPECT_EQ(12 * P + 1024, Offset(bits, 2));   // 1 x 1
    EXPECT_EQ(12 * P + 1028, Offset(bits, 1));   // 1 x 1
    EXPECT_EQ(12 * P + 1032, Offset(bits, 0));   // 3 x 3, 9 bytes padded to 12
    EXPECT_EQ(12 * P + 1044, MemSize(bits));
    delete bits;
}

TEST(ImgMem, Cube) {
    void *** faces = ImgAllocCube(GR_FORMAT_ARGB4444, { 8, 8 }, 0);
    ASSERT_TRUE(faces);
    const size_t faceBytes = 12 * P + 4 + 8 + 32 + 128;   // the 1 x 1 level padded to 4
    EXPECT_EQ(6 * (faceBytes + P), MemSize(faces));
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ((uint8_t *)faces + 6 * P + k * faceBytes, (uint8_t *)faces[k]) << k;
        EXPECT_EQ(12 * P, Offset(faces[k], 3));
        EXPECT_EQ(12 * P + 4, Offset(faces[k], 2));
        EXPECT_EQ(nullptr, faces[k][4]);
    }
    EXPECT_TRUE(ImgIsCubeAllocBlock(faces, GR_FORMAT_ARGB4444, { 8, 8 }, 0));
    EXPECT_FALSE(ImgIsCubeAllocBlock(faces, GR_FORMAT_ARGB4444, { 8, 8 }, 3));
    EXPECT_FALSE(ImgIsCubeAllocBlock(faces, GR_FORMAT_ARGB8888, { 8, 8 }, 0));
    EXPECT_FALSE(ImgIsCubeAllocBlock(nullptr, GR_FORMAT_ARGB4444, { 8, 8 }, 0));
    faces[5][1] = faces[5][2];                   // a face table that points elsewhere
    EXPECT_FALSE(ImgIsCubeAllocBlock(faces, GR_FORMAT_ARGB4444, { 8, 8 }, 0));
    delete faces;
}

TEST(ImgMem, AllocBlockCheck) {
    const Coord2u dims = { 16, 8 };
    void ** table = ImgAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
    ASSERT_TRUE(table);
    const size_t total = MemSize(table);
    EXPECT_TRUE(ImgIsAllocBlock(table, GR_FORMAT_RGB565, dims, 0, nullptr));
    EXPECT_FALSE(ImgIsAllocBlock(table, GR_FORMAT_RGB565, dims, 2, nullptr));    // other level count
    EXPECT_FALSE(ImgIsAllocBlock(table, GR_FORMAT_ARGB8888, dims, 0, nullptr));  // other sizes
    EXPECT_FALSE(ImgIsAllocBlock(nullptr, GR_FORMAT_RGB565, dims, 0, nullptr));

    delete table;

    // Slack at the end of the block: 4096 bytes pass, 4097 fail; short blocks fail.
    struct Case { int64_t slack; bool ok; };
    const Case cases[] = { { 0, true }, { 4096, true }, { 4097, false }, { -1, false } };
    for (const Case & c : cases) {
        void ** fresh = ImgAlloc(GR_FORMAT_RGB565, dims, 0, nullptr);
        void ** block = (void **)MEMALLOC((size_t)((int64_t)total + c.slack), 0);
        memcpy(block, fresh, 12 * P);
        for (unsigned n = 0; n < 5; ++n)         // rebase the level pointers onto the copy
            block[n] = (uint8_t *)block + ((uint8_t *)fresh[n] - (uint8_t *)fresh);
        EXPECT_EQ(c.ok, ImgIsAllocBlock(block, GR_FORMAT_RGB565, dims, 0, nullptr)) << "slack " << c.slack;
        // A stray pointer in an unused slot, or a level out of place, fails the check.
        block[7] = block[0];
        EXPECT_FALSE(ImgIsAllocBlock(block, GR_FORMAT_RGB565, dims, 0, nullptr));
        block[7] = nullptr;
        block[2] = (uint8_t *)block[2] + 4;
        EXPECT_FALSE(ImgIsAllocBlock(block, GR_FORMAT_RGB565, dims, 0, nullptr));
        MemFree(block);
        delete fresh;
    }

    // A block far too small for its table is rejected without reading beyond it.
    void ** tiny = (void **)MEMALLOC(2 * P, MEM_ZERO);
    EXPECT_FALSE(ImgIsAllocBlock(tiny, GR_FORMAT_RGB565, dims, 0, nullptr));
    MemFree(tiny);
}

TEST(ImgMem, ResizeLevels) {
    // Removing the largest level keeps every other level in place.
    const Coord2u big = { 256, 256 }, half = { 128, 128 };
    void ** table = ImgAlloc(GR_FORMAT_ARGB8888, big, 0, nullptr);
    ASSERT_TRUE(table);
    FillLevels(table, GR_FORMAT_ARGB8888, big, 9);
    void * level1 = table[1];
    void ** shrunk = ImgResizeLevels(table, GR_FORMAT_ARGB8888, half, 0);
    ASSERT_EQ(table, shrunk);                    // shrinking a heap block in place succeeds
    EXPECT_EQ(level1, shrunk[0]);
    EXPECT_EQ(nullptr, shrunk[8]);
    for (unsigned n = 0; n < 8; ++n) {
        const uint64_t bytes = ImgCalcLevelSizeFmt(GR_FORMAT_ARGB8888, half, n);
        EXPECT_TRUE(LevelHolds(shrunk, n, bytes, (int)(0x40 + bytes % 191))) << n;
    }
    // Same count: unchanged.
    EXPECT_EQ(shrunk, ImgResizeLevels(shrunk, GR_FORMAT_ARGB8888, half, 8));

    // Growing past the table's slots copies into a new block: old level j becomes j + n - d.
    const Coord2u small = { 64, 64 }, large = { 2048, 2048 };
    void ** l8 = ImgAlloc(GR_FORMAT_L8, small, 0, nullptr);
    ASSERT_TRUE(l8);
    FillLevels(l8, GR_FORMAT_L8, small, 7);
    void ** grown = ImgResizeLevels(l8, GR_FORMAT_L8, large, 0);
    ASSERT_TRUE(grown);
    EXPECT_NE(l8, grown);
    EXPECT_TRUE(ImgIsAllocBlock(grown, GR_FORMAT_L8, large, 0, nullptr));
    for (unsigned j = 0; j < 7; ++j) {
        const uint64_t bytes = ImgCalcLevelSizeFmt(GR_FORMAT_L8, small, j);
        EXPECT_TRUE(LevelHolds(grown, j + 5, bytes, (int)(0x40 + bytes % 191))) << j;
    }

    // Removing several large levels from a block that cannot stay: new level i is old i + d - n.
    void ** cut = ImgResizeLevels(grown, GR_FORMAT_L8, { 16, 16 }, 0);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(ImgIsAllocBlock(cut, GR_FORMAT_L8, { 16, 16 }, 0, nullptr));
    EXPECT_TRUE(LevelHolds(cut, 0, 256, (int)(0x40 + 256 % 191)));
    delete cut;
    delete shrunk;
}

TEST(ImgMem, OversizedImagesAreRefused) {
    // 65535 x 65535 DXT5 needs 2^32 bytes: refused, never allocated as 0 bytes.
    uint32_t * palette = (uint32_t *)1;
    EXPECT_EQ(nullptr, ImgAlloc(GR_FORMAT_DXT5, { 65535, 65535 }, 0, nullptr));
    EXPECT_EQ(nullptr, ImgAlloc(GR_FORMAT_P8, { 65536, 65536 }, 1, &palette));
    EXPECT_EQ(nullptr, palette);
    EXPECT_EQ(nullptr, ImgAlloc(GR_FORMAT_ARGB8888, { 0xFFFFFFFF, 0xFFFFFFFF }, 0, nullptr));
    EXPECT_EQ(nullptr, ImgAllocCube(GR_FORMAT_ARGB8888, { 16384, 16384 }, 1));   // 1 GiB x 6

    void ** table = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 0, nullptr);
    ASSERT_TRUE(table);
    FillLevels(table, GR_FORMAT_ARGB8888, { 4, 4 }, 3);
    EXPECT_EQ(nullptr, ImgResizeLevels(table, GR_FORMAT_ARGB8888, { 65536, 65536 }, 0));
    EXPECT_TRUE(ImgIsAllocBlock(table, GR_FORMAT_ARGB8888, { 4, 4 }, 0, nullptr));   // untouched
    EXPECT_TRUE(LevelHolds(table, 0, 64, 0x40 + 64));
    delete table;
}

TEST(ImgMemDeath, CallerErrors) {
    EXPECT_EXIT(ImgAllocCube(GR_FORMAT_P8, { 4, 4 }, 0), ::testing::ExitedWithCode(1), "IMG_FMT_PALETTED");
    EXPECT_EXIT(ImgAllocBits(8, { 3, 1 }, { 4, 4 }, 0, nullptr), ::testing::ExitedWithCode(1), "MathIsPow2\\(blockSize.x\\)");
    EXPECT_EXIT(ImgAlloc(GR_FORMATS, { 4, 4 }, 0, nullptr), ::testing::ExitedWithCode(1), "format < GR_FORMATS");
}
