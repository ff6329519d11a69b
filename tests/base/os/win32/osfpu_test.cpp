/*
 * Checks that setting the floating-point precision returns the value it replaced, even when
 * nothing changes, and puts the original precision back so later tests on this thread are
 * unaffected.
 */
#include <gtest/gtest.h>
#include "base/os/win32/osfpu.h"

TEST(OsFpuSetPrecision, SetsTheFieldAndAnswersThePreviousOne) {
    const uint32_t original = OsFpuGetPrecision();
    for (uint32_t precision : { OS_FPU_PRECISION_SINGLE, OS_FPU_PRECISION_DOUBLE, OS_FPU_PRECISION_EXTENDED }) {
        const uint32_t before = OsFpuGetPrecision();
        EXPECT_EQ(before, OsFpuSetPrecision(precision));
        EXPECT_EQ(precision, OsFpuGetPrecision());
        EXPECT_EQ(precision, OsFpuSetPrecision(precision));     // unchanged
    }
    OsFpuSetPrecision(original);
    EXPECT_EQ(original, OsFpuGetPrecision());
}
