/*
 * Checks the rounding, bit, approximation, vector, segment, plane, rectangle and spring helpers of
 * mathutil.h. Most tests walk a local table of inputs with answers worked out beforehand, while
 * others compare against the C library or a compiler builtin over many generated inputs. Exact
 * results use EXPECT_EQ, computed ones a float tolerance, and the table-based approximations a
 * relative error bound. Arguments outside a helper's range must end the process with code 1 and
 * print the failed condition, so those calls run under EXPECT_EXIT in a process of their own. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "base/rtl/mathutil.h"

TEST(MathRound, Cases) {
    // Each row gives one input and its three integer results. Ties go to the even neighbour, so
    // 1048575.5 rounds up to 1048576 while 2.5 rounds down to 2. The rows with 0x1FFFFF are the
    // largest magnitudes the signed helpers accept.
    static const struct Case { float x; int round, ceil, floor; } s_cases[] = {
        {  0.0f,   0,  0,  0 },
        { -0.0f,   0,  0,  0 },
        {  2.5f,   2,  3,  2 },     // ties to even
        {  3.5f,   4,  4,  3 },
        { -1.5f,  -2, -1, -2 },
        { -2.5f,  -2, -2, -3 },
        { -0.5f,   0,  0, -1 },
        {  0.49f,  0,  1,  0 },
        {  7.0f,   7,  7,  7 },
        { -7.0f,  -7, -7, -7 },
        { 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF },
        { -0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF },
        { 1048575.5f, 1048576, 1048576, 1048575 },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.round, MathRoundToInt(c.x)) << c.x;
        EXPECT_EQ(c.ceil, MathCeilToInt(c.x)) << c.x;
        EXPECT_EQ(c.floor, MathFloorToInt(c.x)) << c.x;
        // The float versions must give the same numbers as the integer ones. Since -0.0f equals
        // 0.0f, a result of negative zero for -0.5 also passes.
        EXPECT_EQ((float)c.round, MathRound(c.x)) << c.x;
        EXPECT_EQ((float)c.ceil, MathCeil(c.x)) << c.x;
        EXPECT_EQ((float)c.floor, MathFloor(c.x)) << c.x;
    }
}

TEST(MathRound, AgreesWithLibraryOverRange) {
    // Every quarter step across a wide band, and the extremes, against the C library.
    for (float x = -3000.0f; x <= 3000.0f; x += 0.25f) {
        ASSERT_EQ((int)std::nearbyint(x), MathRoundToInt(x)) << x;
        ASSERT_EQ((int)std::ceil(x), MathCeilToInt(x)) << x;
        ASSERT_EQ((int)std::floor(x), MathFloorToInt(x)) << x;
    }
}

TEST(MathRound, Unsigned) {
    // The unsigned helpers reach one bit further, to 0x3FFFFF. At 3000000.5 a float still holds
    // the half exactly, so the tie is real and goes to the even 3000000.
    static const struct Case { float x; unsigned round, ceil, floor; } s_cases[] = {
        { 0.0f,      0, 0, 0 },
        { 0.5f,      0, 1, 0 },
        { 1.5f,      2, 2, 1 },
        { 2.5f,      2, 3, 2 },
        { 2.75f,     3, 3, 2 },
        { 0x3FFFFF, 0x3FFFFF, 0x3FFFFF, 0x3FFFFF },
        { 3000000.5f, 3000000, 3000001, 3000000 },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.round, MathRoundToUnsigned(c.x)) << c.x;
        EXPECT_EQ(c.ceil, MathCeilToUnsigned(c.x)) << c.x;
        EXPECT_EQ(c.floor, MathFloorToUnsigned(c.x)) << c.x;
    }
    // Slightly negative input is legal where the answer is still 0: -0.5 is a tie that goes to the
    // even 0, and its ceiling is 0 too.
    EXPECT_EQ(0u, MathRoundToUnsigned(-0.5f));
    EXPECT_EQ(0u, MathCeilToUnsigned(-0.5f));
}

TEST(MathRoundDeath, OutOfRangeAsserts) {
    // Each input lies just beyond a limit: 0x200000 is one more than the largest value allowed.
    // The last argument is a pattern searched for in the error output, so it tells which of the
    // two bounds was reported.
    EXPECT_EXIT(MathRoundToInt(0x200000), ::testing::ExitedWithCode(1), "val <= 0x001FFFFF");
    EXPECT_EXIT(MathFloorToInt(-0x200000), ::testing::ExitedWithCode(1), "val >= -0x001FFFFF");
    // Every ordered comparison with NaN is false, so the range check fails on it as well, and the
    // lower bound is the one reported.
    EXPECT_EXIT(MathRoundToInt(NAN), ::testing::ExitedWithCode(1), "val >= -0x001FFFFF");
    // -0.75 would round to -1, which an unsigned result cannot hold. Floor is stricter than
    // rounding, because anything below 0 already has a negative floor.
    EXPECT_EXIT(MathRoundToUnsigned(-0.75f), ::testing::ExitedWithCode(1), "val >= -0.5f");
    EXPECT_EXIT(MathFloorToUnsigned(-0.25f), ::testing::ExitedWithCode(1), "val >= 0");
    EXPECT_EXIT(MathCeilToUnsigned(0x400000), ::testing::ExitedWithCode(1), "val <= 0x003FFFFF");
}

TEST(MathBits, Cases) {
    // In 0x00F0F000 bits 12 to 15 and 20 to 23 are set, which gives highest position 23, lowest
    // position 12, a count of 8 and a lowest bit value of 1 << 12 = 0x1000.
    static const struct Case { uint32_t v; unsigned high, low, count, lowValue; bool pow2; } s_cases[] = {
        { 1,          0,  0,  1, 1,          true },
        { 0x80000000, 31, 31, 1, 0x80000000, true },
        { 0xFFFFFFFF, 31, 0,  32, 1,         false },
        { 0x00F0F000, 23, 12, 8, 0x1000,     false },
        { 6,          2,  1,  2, 2,          false },
        { 0x40,       6,  6,  1, 0x40,       true },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.high, MathHighBitPos(c.v)) << std::hex << c.v;
        EXPECT_EQ(c.low, MathLowBitPos(c.v)) << std::hex << c.v;
        EXPECT_EQ(c.count, MathBitCount(c.v)) << std::hex << c.v;
        EXPECT_EQ(c.lowValue, MathLowBitValue(c.v)) << std::hex << c.v;
        EXPECT_EQ(c.pow2, MathIsPow2(c.v)) << std::hex << c.v;
    }
    // Zero has no highest or lowest bit position, so it stays out of the table, and only the
    // helpers with a definite answer for it are called here.
    EXPECT_EQ(0u, MathBitCount(0));
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_EQ(0u, MathLowBitValue(0));

    // The group-counting formula against a plain loop over scattered words.
    uint32_t v = 0x12345678;
    for (int i = 0; i < 10000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so this yields the same scattered sequence on
        // each run and a failure can be repeated.
        v = v * 1664525 + 1013904223;
        ASSERT_EQ((unsigned)__builtin_popcount(v), MathBitCount(v)) << std::hex << v;
    }

    // The mask has the given number of low bits set. A count of 32 is the edge case, because
    // shifting a 32-bit value by 32 is undefined in C++ and a plain (1 << count) - 1 cannot be
    // relied on there.
    EXPECT_EQ(0u, MathBitMaskCreate(0));
    EXPECT_EQ(1u, MathBitMaskCreate(1));
    EXPECT_EQ(0x7FFFFFFFu, MathBitMaskCreate(31));
    EXPECT_EQ(0xFFFFFFFFu, MathBitMaskCreate(32));

    // Values are rounded up and exact multiples stay put: 16 gives 16 but 17 gives 32. A multiple
    // of 1 leaves everything unchanged.
    EXPECT_EQ(0u, MathNextMultiplePow2(0, 16));
    EXPECT_EQ(16u, MathNextMultiplePow2(1, 16));
    EXPECT_EQ(16u, MathNextMultiplePow2(16, 16));
    EXPECT_EQ(32u, MathNextMultiplePow2(17, 16));
    EXPECT_EQ(5u, MathNextMultiplePow2(5, 1));

    float a = 1, b = 2, nan = NAN;
    EXPECT_EQ(1, MathMinFloat(a, b));
    EXPECT_EQ(2, MathMaxFloat(a, b));
    EXPECT_EQ(2, MathMinFloat(nan, b));         // b unless a is strictly smaller
    EXPECT_EQ(2, MathMaxFloat(nan, b));
}

TEST(MathBitsDeath, BadArguments) {
    EXPECT_EXIT(MathBitMaskCreate(33), ::testing::ExitedWithCode(1), "count <= 8");
    // Zero must be caught by the check on the multiple itself, and 12 by the power of two check.
    EXPECT_EXIT(MathNextMultiplePow2(5, 0), ::testing::ExitedWithCode(1), "multiple");
    EXPECT_EXIT(MathNextMultiplePow2(5, 12), ::testing::ExitedWithCode(1), "MathIsPow2");
}

TEST(MathApprox, WithinStatedError) {
    EXPECT_NEAR(0.5f, MathRecip(2.0f), 0.5f * 0.002f);
    EXPECT_NEAR(-0.25f, MathRecip(-4.0f), 0.25f * 0.002f);   // the sign is kept

    // Every table entry at several exponents, at both ends of each interval.
    double worstRecip = 0, worstRsq = 0, worstSqrt = 0;
    for (int exponent = -40; exponent <= 40; exponent += 7) {
        // The step is one less than 2^14, so successive samples slide back against any power of
        // two boundary instead of hitting the same offset each time. That makes 513 mantissas for
        // each exponent.
        for (uint32_t m = 0; m < (1u << 23); m += 0x3FFF) {
            // Assembles a positive float from its IEEE fields: the exponent biased by 127 above 23
            // mantissa bits. With exponent 2 and m = 0 this gives 0x40800000, which is 4.0.
            uint32_t bits = (uint32_t)(127 + exponent) << 23 | m;
            float x;
            memcpy(&x, &bits, sizeof(x));
            // Each error is relative, since the product or quotient with the exact value would be
            // 1. One bound therefore serves for tiny and huge x alike.
            double r = std::fabs(MathRecip(x) * (double)x - 1);
            double q = std::fabs(MathRecipSqrt(x) * std::sqrt((double)x) - 1);
            double s = std::fabs(MathSqrt(x) / std::sqrt((double)x) - 1);
            worstRecip = r > worstRecip ? r : worstRecip;
            worstRsq = q > worstRsq ? q : worstRsq;
            worstSqrt = s > worstSqrt ? s : worstSqrt;
        }
    }
    EXPECT_LT(worstRecip, 0.002);
    EXPECT_LT(worstRsq, 0.004);
    EXPECT_LT(worstSqrt, 0.004);
    // An exact square root would leave an error near float precision, far below 0.001, so this
    // lower bound fails if the approximation is replaced by a precise computation.
    EXPECT_GT(worstRsq, 0.001);    // the tables are really in use
}

TEST(MathVec, NormalizeAndLerp) {
    MathVec2 v = { 3, 4 };
    MathVec2Normalize(&v);
    EXPECT_FLOAT_EQ(0.6f, v.x);
    EXPECT_FLOAT_EQ(0.8f, v.y);

    // A zero vector must stay zero, as dividing by its length would give NaN.
    MathVec2 zero = { 0, 0 };
    MathVec2Normalize(&zero);
    EXPECT_EQ(0, zero.x);
    EXPECT_EQ(0, zero.y);
    MathVec3 zero3 = { 0, -0.0f, 0 };
    MathVec3Normalize(&zero3);
    EXPECT_FALSE(std::isnan(zero3.y));
    MathVec3 out3;
    // The square of 1e-30 is 1e-60, below the smallest float, so the squared length becomes 0 and
    // the vector is treated like a zero one.
    MathVec3NormalizeTo(&out3, MathVec3{ 1e-30f, 0, 0 });   // too short to square
    EXPECT_EQ(0, out3.x);

    MathVec3NormalizeTo(&out3, MathVec3{ 0, 0, -2 });
    EXPECT_FLOAT_EQ(-1, out3.z);

    MathVec2 fast;
    // The length is 50, so x is 30 / 50 = 0.6. The tolerance is the 0.4 percent allowed for the
    // reciprocal square root above.
    MathVec2NormalizeFastTo(&fast, MathVec2{ 30, 40 });
    EXPECT_NEAR(0.6f, fast.x, 0.6f * 0.004f);

    MathVec2 l;
    MathVec2Lerp(&l, MathVec2{ 1, 2 }, MathVec2{ 3, 6 }, 0.25f);
    EXPECT_FLOAT_EQ(1.5f, l.x);
    EXPECT_FLOAT_EQ(3, l.y);

    MathVec4 s;
    MathVec4Add(&s, MathVec4{ 1, 2, 3, 4 }, MathVec4{ 10, 20, 30, 40 });
    EXPECT_EQ(44, s.w);
    MathVec2 d;
    MathVec2Sub(&d, MathVec2{ 1, 2 }, MathVec2{ 3, 5 });
    EXPECT_EQ(-2, d.x);
    EXPECT_EQ(-3, d.y);
}

TEST(MathSegment, ClosestPointAndDistance) {
    const MathVec3 a = { 0, 0, 0 }, b = { 10, 0, 0 };
    // The segment lies on the x axis, so the closest point is p's x limited to 0..10, with y equal
    // to 0.
    static const struct Case { MathVec3 p; float x; } s_cases[] = {
        { { -5, 3, 0 }, 0 },      // before a
        { { 15, 3, 0 }, 10 },     // beyond b
        { { 4, 3, 1 },  4 },
    };
    for (const Case & c : s_cases) {
        MathVec3 out;
        MathClosestPointOnSegment(&out, c.p, a, b);
        EXPECT_FLOAT_EQ(c.x, out.x);
        EXPECT_EQ(0, out.y);
    }

    float t = -1;
    // t is the position along the segment, limited to 0..1. For (5, 3) it is 50 / 100 = 0.5,
    // leaving a squared distance of 3 * 3 = 9.
    EXPECT_FLOAT_EQ(9, MathDistSqPointSegment2T(MathVec2{ 5, 3 }, MathVec2{ 0, 0 }, MathVec2{ 10, 0 }, &t));
    EXPECT_FLOAT_EQ(0.5f, t);
    // Unlimited, t would be -0.3. It becomes 0, and the distance is taken to the first end: 9 + 16
    // = 25.
    EXPECT_FLOAT_EQ(25, MathDistSqPointSegment2T(MathVec2{ -3, 4 }, MathVec2{ 0, 0 }, MathVec2{ 10, 0 }, &t));
    EXPECT_EQ(0, t);
    EXPECT_FLOAT_EQ(2, MathDistSqPointSegment2(MathVec2{ 11, 1 }, MathVec2{ 0, 0 }, MathVec2{ 10, 0 }));
    // A segment of zero length measures to its point.
    EXPECT_FLOAT_EQ(25, MathDistSqPointSegment2T(MathVec2{ 3, 4 }, MathVec2{ 0, 0 }, MathVec2{ 0, 0 }, &t));
    EXPECT_EQ(0, t);
}

TEST(MathSegment, LinesIntersect) {
    float ta = 99, tb = 99;
    // Parallel: 0 and the outputs untouched.
    EXPECT_EQ(0, MathLineIntersect2(MathVec2{ 0, 0 }, MathVec2{ 1, 1 }, MathVec2{ 0, 1 }, MathVec2{ 2, 2 }, &ta, &tb));
    EXPECT_EQ(99, ta);
    EXPECT_EQ(99, tb);

    // x axis from the origin and a vertical line through x = 2 starting at y = -1.
    EXPECT_EQ(1, MathLineIntersect2(MathVec2{ 0, 0 }, MathVec2{ 4, 0 }, MathVec2{ 2, -1 }, MathVec2{ 0, 2 }, &ta, &tb));
    EXPECT_FLOAT_EQ(0.5f, ta);
    EXPECT_FLOAT_EQ(0.5f, tb);

    // u and v are directions, not end points. In the fourth row the crossing is at 5 / 4 = 1.25 of
    // the first segment, so it misses. The last row overlaps on the same line and still counts as
    // no hit, because parallel input gives 0.
    static const struct Case { MathVec2 a, u, b, v; int hit; } s_cases[] = {
        { { 0, 0 }, { 4, 0 }, { 2, -1 }, { 0, 2 },   1 },
        { { 0, 0 }, { 4, 0 }, { 2, 1 },  { 0, 2 },   0 },   // the second segment starts above
        { { 0, 0 }, { 4, 0 }, { 4, -1 }, { 0, 1 },   1 },   // touching at both ends counts
        { { 0, 0 }, { 4, 0 }, { 5, -1 }, { 0, 2 },   0 },
        { { 0, 0 }, { 4, 0 }, { 1, 0 },  { 1, 0 },   0 },   // parallel
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.hit, MathSegmentsIntersect2(c.a, c.u, c.b, c.v)) << "case " << (&c - s_cases);
}

TEST(MathSegment, Circle) {
    const MathCircle circle = { 5, 0, 1 };
    float t1 = 0, t2 = 0;
    // The line enters the circle at x = 4 and leaves at x = 6, and the smaller parameter comes
    // first. A zero direction, tried below, gives no hit.
    EXPECT_EQ(1, MathLineCircle2(circle, MathVec2{ 0, 0 }, MathVec2{ 1, 0 }, &t1, &t2));
    EXPECT_FLOAT_EQ(4, t1);
    EXPECT_FLOAT_EQ(6, t2);
    EXPECT_EQ(0, MathLineCircle2(circle, MathVec2{ 0, 2 }, MathVec2{ 1, 0 }, &t1, &t2));
    EXPECT_EQ(0, MathLineCircle2(circle, MathVec2{ 0, 0 }, MathVec2{ 0, 0 }, &t1, &t2));

    // d is the whole extent of the segment. In the second row the circle would be entered at 4 / 3
    // of d, past its end. A segment wholly inside crosses no edge yet is a hit, so testing the two
    // crossings for 0..1 is not enough.
    static const struct Case { MathVec2 p, d; int hit; } s_cases[] = {
        { { 0, 0 },    { 10, 0 },  1 },    // passes through
        { { 0, 0 },    { 3, 0 },   0 },    // stops short
        { { 4.9f, 0 }, { 0.2f, 0 }, 1 },   // wholly inside
        { { 5, 0 },    { 3, 0 },   1 },    // starts inside
        { { 0, 1 },    { 10, 0 },  1 },    // grazes
        { { 0, 3 },    { 10, 0 },  0 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.hit, MathSegmentCircle2(circle, c.p, c.d, &t1, &t2)) << "case " << (&c - s_cases);
}

TEST(MathPlane, FromTriangle) {
    MathPlane plane;
    // Counter-clockwise seen from above in the plane z = 2: the normal points up.
    MathPlaneFromTriangle(&plane, MathVec3{ 0, 0, 2 }, MathVec3{ 1, 0, 2 }, MathVec3{ 0, 1, 2 });
    EXPECT_FLOAT_EQ(0, plane.nx);
    EXPECT_FLOAT_EQ(0, plane.ny);
    EXPECT_FLOAT_EQ(1, plane.nz);
    // Points on the plane satisfy n . p + d = 0, so with the normal pointing up at z = 2, d is -2.
    // Flipping the normal flips d as well.
    EXPECT_FLOAT_EQ(-2, plane.d);
    // Reversed winding flips the normal.
    MathPlaneFromTriangle(&plane, MathVec3{ 0, 1, 2 }, MathVec3{ 1, 0, 2 }, MathVec3{ 0, 0, 2 });
    EXPECT_FLOAT_EQ(-1, plane.nz);
    EXPECT_FLOAT_EQ(2, plane.d);
}

TEST(MathRect, PosSize) {
    MathRect r;
    MathRectFromPosSize(&r, MathVec2{ 10, 20 }, MathVec2{ 5, 6 });
    EXPECT_EQ(15, r.right);
    EXPECT_EQ(26, r.bottom);
    MathVec2 size;
    MathRectGetSize(&size, r);
    EXPECT_EQ(5, size.x);
    EXPECT_EQ(6, size.y);
    // The left edge 5 lies beyond the right edge 4. The backslashes make the parentheses literal
    // in the pattern.
    EXPECT_EXIT(MathRectGetSize(&size, MathRect{ 5, 0, 4, 0 }), ::testing::ExitedWithCode(1), "MathRectIsValid\\(rect\\)");
}

TEST(MathSpring, SettlesWithoutOvershoot) {
    // The fields are smoothing time, position, target and velocity. 300 frames of 1/60 second make
    // 5 seconds, ten times the smoothing time, which is enough to settle within 0.01.
    MathSpring3 spring = { 0.5f, { 0, 0, 0 }, { 10, -5, 0 }, { 0, 0, 0 } };
    float last = 0;
    for (int frame = 0; frame < 300; ++frame) {
        MathSmoothDamp3(&spring, 1 / 60.0f);
        ASSERT_LE(spring.position.x, 10.0f) << "frame " << frame;
        // Position may not fall back from one frame to the next, so an oscillation fails even if
        // it stays below the target.
        ASSERT_GE(spring.position.x, last) << "frame " << frame;
        last = spring.position.x;
    }
    EXPECT_NEAR(10, spring.position.x, 0.01f);
    EXPECT_NEAR(-5, spring.position.y, 0.01f);
    EXPECT_NEAR(0, spring.velocity.x, 0.01f);

    // One step by hand: T = 1, dt = 0.5: omega 2, x 1, k = 1 / (1 + 1 + 1/2 + 1/6).
    MathSpring3 one = { 1, { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };
    MathSmoothDamp3(&one, 0.5f);
    float k = 1 / (1 + 1 + 0.5f + 1 / 6.0f);
    // k is 0.375, so the position becomes 0.75 and the velocity -0.75, both on the way to the
    // target at 0.
    EXPECT_FLOAT_EQ((1 + 1) * k, one.position.x);     // m = (0 + 2 * 1) * 0.5 = 1
    EXPECT_FLOAT_EQ((0 - 2) * k, one.velocity.x);
}
