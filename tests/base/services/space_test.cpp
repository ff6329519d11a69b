#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "base/rtl/mem.h"
#include "base/services/space.h"

// The pool is process-wide: every test gives back all it takes, so each starts with
// whatever released blocks the earlier ones left.
namespace {

// Takes released blocks, largest first, until a small one comes back: whatever is
// left in the queue is then smaller than 64 bytes. The caller frees the blocks.
std::vector<void *> DrainReleased () {
    std::vector<void *> drained;
    for (;;) {
        void * b = SpaceAlloc(1, false);
        drained.push_back(b);
        if (MemSize(b) < 64)
            return drained;
    }
}

void FreeAll (const std::vector<void *> & blocks) {
    for (void * b : blocks)
        SpaceFree(b);
}

} // namespace

TEST(Space, SmallRequestTakesLargestReleasedBlock) {
    std::vector<void *> drained = DrainReleased();
    void * big = SpaceAlloc(SPACE_POOL_MAX_BYTES, false);
    SpaceFree(big);
    void * small = SpaceAlloc(100, false);
    EXPECT_EQ(big, small);
    SpaceFree(small);
    // Still recorded at its full size: a full-size request takes it without growing.
    void * again = SpaceAlloc(SPACE_POOL_MAX_BYTES, true);
    EXPECT_EQ(big, again);
    const uint8_t * bytes = (const uint8_t *)again;
    for (unsigned i = 0; i < SPACE_POOL_MAX_BYTES; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    SpaceFree(again);
    FreeAll(drained);
}

TEST(Space, LargeBlocksAreNotKept) {
    std::vector<void *> drained = DrainReleased();
    void * kept = SpaceAlloc(SPACE_POOL_MAX_BYTES + 4096, false);
    void * huge = SpaceAlloc(SPACE_POOL_MAX_BYTES + 1, false);
    EXPECT_NE(kept, huge);
    SpaceFree(huge);                          // freed, not queued
    SpaceFree(kept);
    // Were either queued, the largest released block would now be one of them.
    void * block = SpaceAlloc(SPACE_POOL_MAX_BYTES, false);
    EXPECT_EQ((size_t)SPACE_POOL_MAX_BYTES, MemSize(block));   // a small block grown, not either of those
    SpaceFree(block);
    FreeAll(drained);
}

TEST(Space, ReleasedBlockGrowsToRequest) {
    void * mine = SpaceAlloc(100, false);
    std::vector<void *> drained = DrainReleased();
    SpaceFree(mine);
    // Largest released is mine (100 bytes); 1000 bytes grows or replaces it.
    void * grown = SpaceAlloc(1000, true);
    EXPECT_GE(MemSize(grown), 1000u);
    const uint8_t * bytes = (const uint8_t *)grown;
    for (unsigned i = 0; i < 1000; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    memset(grown, 0x5A, 1000);
    SpaceFree(grown);
    void * back = SpaceAlloc(1000, false);    // now the largest released: recorded as 1000
    EXPECT_EQ(grown, back);
    SpaceFree(back);
    FreeAll(drained);
}

TEST(Space, ThreadsShareThePool) {
    // Each thread writes its own pattern into every block it holds and checks it
    // before giving it back: a block handed to two owners shows up as a mismatch.
    const int THREADS = 4;
    const int STEPS = 3000;
    int failures[THREADS] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &failures] {
            uint32_t x = 977u * (t + 1);
            std::vector<std::pair<uint8_t *, unsigned>> held;
            for (int step = 0; step < STEPS; ++step) {
                x = x * 1664525u + 1013904223u;
                if (held.size() < 8 && (x >> 28) < 10) {
                    unsigned bytes = 1 + (x >> 8) % (SPACE_POOL_MAX_BYTES + 2000);
                    uint8_t * block = (uint8_t *)SpaceAlloc(bytes, false);
                    memset(block, (uint8_t)(t + 1), bytes);
                    held.push_back({ block, bytes });
                }
                else if (!held.empty()) {
                    auto item = held.back();
                    held.pop_back();
                    for (unsigned i = 0; i < item.second; i += 97) {
                        if (item.first[i] != (uint8_t)(t + 1)) {
                            ++failures[t];
                            break;
                        }
                    }
                    SpaceFree(item.first);
                }
            }
            for (auto & item : held)
                SpaceFree(item.first);
        });
    }
    for (std::thread & th : threads)
        th.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
}

TEST(SpaceDeathTest, Misuse) {
    int local = 0;
    EXPECT_EXIT(SpaceFree(&local), ::testing::ExitedWithCode(1), "space");
    EXPECT_EXIT(SpaceAlloc(0, false), ::testing::ExitedWithCode(1), "bytes > 0");
    EXPECT_EXIT({ void * b = SpaceAlloc(10, false); SpaceFree(b); SpaceFree(b); },
                ::testing::ExitedWithCode(1), "IsLinked");
    // Exit with a block still out: the pool's destructor reports it.
    EXPECT_EXIT({ SpaceAlloc(10, false); exit(0); }, ::testing::ExitedWithCode(1), "spaceReleased");
}
