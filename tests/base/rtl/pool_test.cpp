#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>
#include "base/rtl/pool.h"

// The sizes of successive chunks, read after each allocation that took a new chunk.
static std::vector<unsigned> ChunkSizes (CPool & pool, unsigned blockSize, unsigned chunks) {
    std::vector<unsigned> sizes;
    unsigned available = 0;
    while (sizes.size() < chunks) {
        pool.Alloc(blockSize, "Test");
        if (!available) {
            available = pool.ItemsPerChunk();
            sizes.push_back(available);
        }
        --available;
    }
    return sizes;
}

TEST(CPool, ChunkGrowthCases) {
    struct Case { unsigned blockSize; std::vector<unsigned> sizes; };
    const Case cases[] = {
        {   16, { 16, 32, 64, 128, 256, 512, 1024, 2048, 2048, 2048 } },   // capped at 32768 / 16
        { 1000, { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512 } },          // capped at 512
        {  300, { 1, 2, 4 } },                                              // 256 / 300 raised to 1
        {    8, { 32, 64, 128, 256, 512, 1024, 2048, 4096, 4096 } },
    };
    for (const Case & c : cases) {
        CPool pool;
        EXPECT_EQ(c.sizes, ChunkSizes(pool, c.blockSize, (unsigned)c.sizes.size())) << "block size " << c.blockSize;
        // After Destroy the next allocation starts again with the smallest chunk.
        pool.Destroy();
        EXPECT_EQ(0u, pool.ItemsPerChunk());
        pool.Alloc(c.blockSize, "Test");
        EXPECT_EQ(c.sizes[0], pool.ItemsPerChunk());
    }
}

TEST(CPool, BlocksAreDistinctAndReused) {
    CPool pool;
    const unsigned size = 24;
    std::set<char *> blocks;
    for (unsigned i = 0; i < 500; ++i) {
        char * block = (char *)pool.Alloc(size, "Test");
        ASSERT_TRUE(blocks.insert(block).second);
        for (char * other : blocks)
            ASSERT_TRUE(other == block || other + size <= block || block + size <= other);
        memset(block, 0xAB, size);
    }
    // A freed block is the next one handed out.
    char * some = *std::next(blocks.begin(), 123);
    pool.Free(some);
    EXPECT_EQ(some, pool.Alloc(size, "Test"));
    unsigned perChunk = pool.ItemsPerChunk();
    for (char * block : blocks)
        pool.Free(block);
    for (unsigned i = 0; i < 500; ++i)
        EXPECT_EQ(1u, blocks.count((char *)pool.Alloc(size, "Test")));
    EXPECT_EQ(perChunk, pool.ItemsPerChunk());   // no new chunk while freed blocks remain
}

TEST(CPool, ChunkHandsOutLastBlockFirst) {
    CPool pool;
    char * first = (char *)pool.Alloc(16, "Test");
    char * second = (char *)pool.Alloc(16, "Test");
    EXPECT_EQ(first - 16, second);
}
