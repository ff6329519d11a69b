#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "base/rtl/prop.h"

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

// Multiply-with-carry values worked out independently for the seed pairs.
TEST(Rand, DefaultAndSeededSequences) {
    static const struct Case { unsigned low, high; unsigned values[4]; } s_cases[] = {
        { 0x1F123BB5, 0x159A55E5, { 0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885 } },
        { 0,          0,          { 0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885 } },
        { 12345,      67890,      { 0xF2C1A7D0, 0x06015E3E, 0xCA539577, 0x91325912 } },
    };
    for (const Case & c : s_cases) {
        RandSeed(c.low, c.high);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(c.values[i], RandGet()) << c.low << "/" << c.high << " draw " << i;
    }
}

TEST(Rand, RangesAndFloats) {
    RandSeed(7, 8);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(5u, RandRange(5, 6));
        unsigned r = RandRange(10, 20);
        ASSERT_TRUE(r >= 10 && r < 20) << r;
        float f = RandFloat();
        ASSERT_TRUE(f >= 0.0f && f < 1.0f) << f;
        float g = RandFloatRange(-2.0f, 2.0f);
        ASSERT_TRUE(g >= -2.0f && g < 2.0f) << g;
    }
}

// The draw is rounded to a float before the multiplication, and the product again:
// worked out exactly from the default sequence. Draws 4, 8, 10 and 11 come out one unit
// higher when the product of the unrounded draw is rounded only once.
TEST(Rand, FloatBitsFollowTwoRoundings) {
    static const uint32_t s_bits[] = {
        0x3E43B516, 0x3F0AF31E, 0x3F706968, 0x3F3CF1D8, 0x3F195A23, 0x3CC04FEA,
        0x3ECA53CA, 0x3F72E194, 0x3E08AFA6, 0x3F5A5C4B, 0x3F799011, 0x3E3B18DB,
    };
    RandSeed(0, 0);
    for (unsigned i = 0; i < ARRSIZE(s_bits); ++i) {
        float value = RandFloat();
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        EXPECT_EQ(s_bits[i], bits) << "draw " << i;
    }
}

TEST(Rand, EachContextHasItsOwnGenerator) {
    RandSeed(12345, 67890);
    RandGet();
    PropContext * context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_EQ(0x30ED45A2u, RandGet());              // a new context starts at the default seeds
    PropContextSet(nullptr);
    EXPECT_EQ(0x06015E3Eu, RandGet());              // the default context went on undisturbed
    PropContextDestroy(context);

    // A thread without a context shares the default context's record.
    RandSeed(0, 0);
    HANDLE thread = CreateThread(nullptr, 0, [](void *) -> DWORD { return RandGet(); }, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    DWORD first;
    GetExitCodeThread(thread, &first);
    CloseHandle(thread);
    EXPECT_EQ(0x30ED45A2u, first);
    EXPECT_EQ(0x8AF31F06u, RandGet());
}

TEST(RandDeathTest, BareContextHasNoGenerator) {
    EXPECT_EXIT({ PropContextSet(PropContextCreate(PROP_CONTEXT_BARE)); RandGet(); },
        ::testing::ExitedWithCode(1), "context");
}
