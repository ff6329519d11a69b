#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include "base/rtl/mem.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/exeheapcli.h"
#include "support/death.h"

TEST(Mem, AllocZeroFillsAndDup) {
    EXPECT_NO_FATAL_FAILURE(MemFree(nullptr));
    uint8_t * p = (uint8_t *)MemRealloc(nullptr, 300, MEM_ZERO, __FILE__, __LINE__);
    ASSERT_NE(nullptr, p);
    EXPECT_GE(MemSize(p), 300u);
    for (unsigned i = 0; i < 300; ++i)
        ASSERT_EQ(0, p[i]);
    memset(p, 0x5A, 300);
    uint8_t * q = (uint8_t *)MemDup(p, 300, 0, __FILE__, __LINE__);
    EXPECT_EQ(0, memcmp(p, q, 300));
    MemFree(q);
    p = (uint8_t *)MemRealloc(p, 100000, 0, __FILE__, __LINE__);
    EXPECT_EQ(0x5A, p[299]);
    MemFree(p);
}

TEST(Mem, InPlaceResizeNeverMoves) {
    // Grow a block in place as far as the heap allows; a failure leaves it unchanged.
    void * p = MEMALLOC(64, 0);
    memset(p, 0x11, 64);
    void * same = MemRealloc(p, 32, MEM_IN_PLACE, __FILE__, __LINE__);
    EXPECT_EQ(p, same);                           // shrinking always stays in place
    void * big = MemRealloc(p, 256 * 1024 * 1024, MEM_IN_PLACE, __FILE__, __LINE__);
    EXPECT_TRUE(big == nullptr || big == p);
    EXPECT_EQ(0x11, ((uint8_t *)p)[31]);
    MemFree(p);
}

TEST(Mem, GlobalNewUsesTheFront) {
    int * values = new int[100];
    EXPECT_GE(MemSize(values), 100 * sizeof(int));
    delete[] values;
}

TEST(Mem, AllocCountCountsEveryRequestButFrees) {
    const unsigned start = MemGetAllocCount();
    void * block = MEMALLOC(16, 0);
    block = MEMREALLOC(block, 32, 0);
    void * copy = MEMDUP(block, 32);
    int * value = new int(1);
    EXPECT_EQ(start + 4, MemGetAllocCount());
    delete value;
    MemFree(copy);
    MemFree(block);
    EXPECT_EQ(start + 4, MemGetAllocCount());
}

TEST(Mem, StatusInMiB) {
    MemStatus status = {};
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhys, 0u);
    EXPECT_LE(status.availPhys, status.totalPhys);
    EXPECT_LE(status.memoryLoad, 100u);
}

TEST(MemDeathTest, LimitAndExhaustion) {
    // The limit is reported under the heap client's own name and line.
    EXPECT_EXIT(MemAlloc(0x7FFFFFFF, 0, __FILE__, __LINE__), ::testing::ExitedWithCode(1),
        death::Prints("bytes < MAX_ALLOC", "File: base/os/win32/exe/exeheapclirelease", "Line: 93"));
    EXPECT_EXIT(MemRealloc(nullptr, 0xFFFFFFFF, 0, __FILE__, __LINE__), ::testing::ExitedWithCode(1), "bytes < MAX_ALLOC");
    void * block = MEMALLOC(16, 0);
    EXPECT_EXIT(MemRealloc(block, 0x80000000u, 0, __FILE__, __LINE__), ::testing::ExitedWithCode(1), "Line: 121");
    // The largest legal request, where the heap cannot serve it (a 32-bit process):
    // reported as out of memory at the caller's place, from either call.
    EXPECT_EXIT({
        HeapClientLimitForTest(1 << 20);
        MemAlloc(0x7FFFFFFE, 0, "caller/file", 77);
    }, ::testing::ExitedWithCode(1), death::Prints("Out of memory", "File: caller/file", "Line: 77"));
    EXPECT_EXIT({
        HeapClientLimitForTest(1 << 20);
        MemRealloc(block, 0x7FFFFFFE, 0, "caller/file", 78);
    }, ::testing::ExitedWithCode(1), death::Prints("Out of memory", "File: caller/file", "Line: 78"));
    MemFree(block);
}
