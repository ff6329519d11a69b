#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "base/rtl/array.h"

TEST(ArrayCalcAlloc, GrowthPolicyCases) {
    struct Case { unsigned request, alloc, growth, expect, growthAfter; };
    const Case cases[] = {
        {    1,    0, 64,    1,  64 },   // nothing allocated yet
        {    2,    1, 64,    2,  64 },   // small arrays double
        {   65,   64, 64,  128,  64 },
        {  200,  150, 64,  214,  64 },   // alloc + growth
        {  250,  150, 64,  256,  64 },   // rounded up to a multiple of the step
        { 1025, 1024, 64, 1152, 128 },   // the step doubles past 16 steps
        {  300,   10, 64,  300,  64 },   // request beyond twice the allocation
        {   10,    8, 64,   16,  64 },
    };
    for (const Case & c : cases) {
        unsigned growth = c.growth;
        EXPECT_EQ(c.expect, ArrayCalcAlloc(c.request, c.alloc, &growth))
            << "request " << c.request << " alloc " << c.alloc;
        EXPECT_EQ(c.growthAfter, growth) << "request " << c.request;
    }
}

TEST(TArray, AddGrowAndCopy) {
    TArray<uint32_t> a;
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_EQ(i, a.Add(i * 3));
    ASSERT_EQ(1000u, a.Count());
    EXPECT_GE(a.Alloc(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(i * 3, a[i]);

    TArray<uint32_t> b(a);
    EXPECT_EQ(1000u, b.Alloc());              // exact allocation of the source's count
    EXPECT_EQ(a.Growth(), b.Growth());
    EXPECT_EQ(0, memcmp(a.Ptr(), b.Ptr(), a.Bytes()));

    a.Add(a[5]);                              // an element of the array itself
    EXPECT_EQ(15u, a.Last());
}

TEST(TArray, SetAllocCountFreesAndKeepsGrowth) {
    TArray<uint32_t> a(128);
    a.SetCount(10);
    a.SetAllocCount(0, 0);
    EXPECT_EQ(nullptr, a.Ptr());
    EXPECT_EQ(0u, a.Alloc());
    EXPECT_EQ(0u, a.Count());
    a.Add(7);
    a.Clear();
    EXPECT_EQ(128u, a.Growth());
    EXPECT_EQ(nullptr, a.Ptr());
}

TEST(TArray, InsertRemoveAndPop) {
    TArray<uint32_t> a;
    const uint32_t init[] = { 1, 2, 4, 5 };
    a.AddRange(init, 4);
    a.Insert(3, 2);
    a.Insert(0, 0);
    a.Insert(6, a.Count());
    ASSERT_EQ(7u, a.Count());
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(i, a[i]);
    uint32_t * before = a.Ptr();
    a.RemoveAt(6);                            // the last: only the count changes
    EXPECT_EQ(6u, a.Count());
    EXPECT_EQ(before, a.Ptr());
    a.RemoveAt(0);
    EXPECT_EQ(1u, a[0]);
    a.Pop();
    EXPECT_EQ(4u, a.Last());
}

TEST(TArray, FindSorted) {
    TArray<uint32_t> a;
    unsigned index = 99;
    EXPECT_EQ(nullptr, a.FindSorted(4, &index));
    EXPECT_EQ(0u, index);

    const uint32_t values[] = { 3, 5, 9 };
    a.AddRange(values, 3);
    struct Case { unsigned key; bool found; unsigned index; };
    const Case cases[] = { { 4, false, 1 }, { 9, true, 2 }, { 10, false, 3 }, { 3, true, 0 }, { 0, false, 0 } };
    for (const Case & c : cases) {
        uint32_t * e = a.FindSorted(c.key, &index);
        EXPECT_EQ(c.found, e != nullptr) << "key " << c.key;
        if (e) {
            EXPECT_EQ(c.key, *e);
        }
        EXPECT_EQ(c.index, index) << "key " << c.key;
    }

    struct Pair { uint32_t key; uint32_t value; };
    TArray<Pair> pairs;
    for (uint32_t k : { 10u, 20u, 30u })
        pairs.Add(Pair{ k, k * 2 });
    Pair * p = pairs.FindSorted(20, &index);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(40u, p->value);
}

TEST(TArray, ArraysOfArraysCopyTheirElements) {
    TArray<TArray<uint32_t>> outer;
    outer.SetCount(3);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j <= i * 100; ++j)
            outer[i].Add(j);
    for (unsigned n = 0; n < 200; ++n)        // force the outer storage to move
        outer.SetCount(outer.Count() + 1);
    for (unsigned i = 0; i < 3; ++i) {
        ASSERT_EQ(i * 100 + 1, outer[i].Count());
        EXPECT_EQ(i * 100, outer[i].Last());
    }
    TArray<TArray<uint32_t>> copy(outer);
    EXPECT_EQ(201u, copy[2].Count());
    EXPECT_NE(copy[2].Ptr(), outer[2].Ptr());
    outer.SetCount(1);
    EXPECT_EQ(1u, outer.Count());
}

TEST(TArrayDeathTest, IndexAndOverlapAssert) {
    TArray<uint32_t> a;
    a.Add(1);
    EXPECT_EXIT(a[1], ::testing::ExitedWithCode(1), "index < m_count");
    EXPECT_EXIT(a.RemoveAt(3), ::testing::ExitedWithCode(1), "index < this->m_count");
    TArray<uint32_t> empty;
    EXPECT_EXIT(empty.Last(), ::testing::ExitedWithCode(1), "m_count");
    EXPECT_EXIT(empty.Pop(), ::testing::ExitedWithCode(1), "this->m_count");
    a.SetCount(64);
    a.SetCount(8);                            // storage stays: the range lands on its source
    EXPECT_EXIT(a.AddRange(a.Ptr() + 8, 4), ::testing::ExitedWithCode(1), "source");
    // A count that would wrap the element count never sizes the storage.
    EXPECT_EXIT(a.AddCount(~0u - 4), ::testing::ExitedWithCode(1), "n <= ~0u - m_count");
}

TEST(CBitArrayDeathTest, TrimBeyondTheWords) {
    CBitArray bits;
    bits.Set(40);
    EXPECT_EXIT(bits.Trim(3), ::testing::ExitedWithCode(1), "count <= this->m_count");
}

TEST(CBitArray, SetClearAndTrailingWords) {
    CBitArray bits;
    bits.Set(40);
    EXPECT_EQ(2u, bits.WordCount());
    EXPECT_TRUE(bits.Test(40));
    EXPECT_FALSE(bits.Test(39));
    EXPECT_FALSE(bits.Test(5000));
    bits.ClearBit(40);
    EXPECT_EQ(0u, bits.WordCount());
    bits.ClearBit(9000);                      // beyond the words: nothing happens
    EXPECT_EQ(0u, bits.WordCount());
}

TEST(CBitArray, SetBitsAcrossWords) {
    CBitArray bits;
    bits.SetBits(28, 8, 0xA5);
    ASSERT_EQ(2u, bits.WordCount());
    EXPECT_EQ(0x50000000u, bits.Words()[0]);
    EXPECT_EQ(0x0000000Au, bits.Words()[1]);
    bits.SetBits(32, 4, 0);                   // clears the last word: it is dropped
    EXPECT_EQ(1u, bits.WordCount());
    bits.SetBits(0, 32, 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, bits.Words()[0]);
}

TEST(CBitArray, FindFirstSetAndClear) {
    CBitArray bits;
    const uint8_t bytes[] = { 0x0F, 0, 0, 0, 0x00, 0x01, 0, 0 };
    bits.SetBytes(bytes, sizeof(bytes));
    ASSERT_EQ(2u, bits.WordCount());
    EXPECT_EQ(0x0000000Fu, bits.Words()[0]);
    EXPECT_EQ(0x00000100u, bits.Words()[1]);
    EXPECT_EQ(40, bits.FindFirstSet(0, 0xFFFFFFF0));
    EXPECT_EQ(0, bits.FindFirstSet(0, 0xFFFFFFFF));
    EXPECT_EQ(4, bits.FindFirstClear(0, 0xFFFFFFFF));
    EXPECT_EQ(-1, bits.FindFirstSet(1, 0xFFFFFEFF));

    CBitArray other;
    other.Set(100);
    bits.Or(other);
    EXPECT_EQ(4u, bits.WordCount());
    EXPECT_TRUE(bits.Test(100));
    EXPECT_TRUE(bits.Test(40));

    const uint8_t zeros[8] = {};
    bits.SetBytes(zeros, sizeof(zeros));      // words past the copied bytes are discarded
    EXPECT_EQ(0u, bits.WordCount());
}

TEST(TiledImageIter, SeekRunsToTheTileEdgeOrWidth) {
    uint32_t tiles[4][TILED_IMAGE_TILE * TILED_IMAGE_TILE];
    uint32_t * pointers[4] = { tiles[0], tiles[1], tiles[2], tiles[3] };
    TiledImage image = { pointers, 4, 2 };
    TiledImageIter it = {};
    it.image = &image;
    it.width = 50;

    TiledImageIterSeek(&it, 3, 2);
    EXPECT_EQ(tiles[0], it.tile);
    EXPECT_EQ(29u, it.runLength);
    EXPECT_EQ(&tiles[0][2 * 32 + 3], it.first);
    EXPECT_EQ(it.first + 28, it.last);

    TiledImageIterSeek(&it, 40, 33);
    EXPECT_EQ(tiles[3], it.tile);
    EXPECT_EQ(10u, it.runLength);             // the array's width ends first
    EXPECT_EQ(&tiles[3][1 * 32 + 8], it.first);

    TiledImageIterSeek(&it, 10, 100);         // past the last tile: back to the origin
    EXPECT_EQ(0u, it.x);
    EXPECT_EQ(0u, it.y);
    EXPECT_EQ(tiles[0], it.tile);
}

TEST(TArray, AddRangeOfOwnElementsSurvivesGrowth) {
    // Every append of the array's own first half forces a move of its storage.
    TArray<uint32_t> a;
    a.SetAllocCount(2, 0);
    a.Add(1);
    a.Add(2);
    for (int round = 0; round < 6; ++round)
        a.AddRange(a.Ptr(), a.Count());
    ASSERT_EQ(128u, a.Count());
    for (unsigned i = 0; i < a.Count(); ++i)
        ASSERT_EQ(i % 2 + 1, a[i]) << i;
}

TEST(TArray, AddRangeFromTheBlockAfterTheStorage) {
    // Full arrays whose storage must grow for an append, one of them appending another
    // whose storage the heap placed just after its own: where the new elements will go
    // before the growth overlaps that source, though the two blocks are unrelated.
    // Blocks of one size taken in a row give such a pair.
    const unsigned BYTES = 1000;
    const unsigned ARRAYS = 64;
    static CByteArray s_arrays[ARRAYS];
    for (unsigned i = 0; i < ARRAYS; ++i) {
        s_arrays[i].SetAllocCount(BYTES, BYTES);
        memset(s_arrays[i].Ptr(), (int)i, BYTES);
    }
    CByteArray * array = nullptr;
    const CByteArray * source = nullptr;
    for (unsigned i = 0; i < ARRAYS && !source; ++i) {
        const uintptr_t end = (uintptr_t)s_arrays[i].Ptr() + BYTES;
        for (unsigned j = 0; j < ARRAYS && !source; ++j) {
            const uintptr_t at = (uintptr_t)s_arrays[j].Ptr();
            if (at >= end && at < end + BYTES) {
                array = &s_arrays[i];
                source = &s_arrays[j];
            }
        }
    }
    ASSERT_NE(nullptr, source) << "the heap placed no storage just after another's";
    const uint8_t fill = source->Ptr()[0];

    EXPECT_EQ(BYTES, array->AddArray(*source));
    ASSERT_EQ(2 * BYTES, array->Count());
    EXPECT_NE((*array)[0], fill);
    for (unsigned i = BYTES; i < 2 * BYTES; ++i)
        ASSERT_EQ(fill, (*array)[i]) << i;
    for (CByteArray & a : s_arrays)
        a.Clear();
}
