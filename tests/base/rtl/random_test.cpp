#include <gtest/gtest.h>
#include "base/rtl/random.h"

// Sequences worked out independently from 48271 * (s mod 44488) - 3399 * (s / 44488),
// with 2^31 added to a negative result.
TEST(CRandom, FirstOutputsForSeveralSeeds) {
    static const struct Case { unsigned seed; unsigned values[5]; } s_cases[] = {
        { 1,          { 48271, 182605794, 1291394886, 1914720637, 2078669042 } },
        { 42,         { 2027382, 1226992407, 551494037, 961371815, 1404753842 } },
        { 0,          { 264553971, 1346969079, 182032190, 1520243613, 2015741486 } },
        { 123459876,  { 264553971, 1346969079, 182032190, 1520243613, 2015741486 } },
        { 0x7FFFFFFE, { 2147435377, 1964926124, 1038694555, 1524157896, 1983535243 } },
        { 0xFFFFFFFF, { 48271, 182605794, 1291394886, 1914720637, 2078669042 } },
        // 2^31 - 1 maps to 0, which restarts from the default seed.
        { 0x7FFFFFFF, { 123459876, 264553971, 1346969079, 182032190, 1520243613 } },
        // Negative intermediate: 2^31 is added, one more than true Park-Miller's 2113493647.
        { 44488u * 10000, { 2113493648, 2093748227, 297786756, 1356449505, 397658825 } },
    };
    for (const Case & c : s_cases) {
        CRandom rng(c.seed);
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(c.values[i], rng.Get()) << "seed " << c.seed << " draw " << i;
    }
}

TEST(CRandom, ReseedRestartsAndDefaultSeedMatchesZero) {
    CRandom a, b(123459876);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Get(), b.Get()) << "draw " << i;
    a.Seed(7);
    unsigned first = a.Get();
    a.Get();
    a.Seed(7);
    EXPECT_EQ(first, a.Get());
}

TEST(CRandom, RangeAndFloatBounds) {
    CRandom rng(99);
    bool seen[2] = {};
    for (int i = 0; i < 1000; ++i) {
        unsigned v = rng.GetRange(5, 6);
        ASSERT_TRUE(v == 5 || v == 6) << v;
        seen[v - 5] = true;
        float f = rng.GetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    CRandom one(1);
    EXPECT_EQ(10u + 48271u % 11u, one.GetRange(10, 20));
}
