// Character data rules: the appearance word, attribute point costs, skill-point brackets
// (up to the top of the 32-bit range), prices and character pools.
#include <gtest/gtest.h>
#include "vd/char/chardata.h"
#include "vd/char/charpool.h"

namespace {

// Pins the character data functions and CharPool to tables of hand-worked inputs and results. The
// data functions are plain lookups and arithmetic, so their tests call them directly and sweep
// slots, ranks or experience values. A CharPool holds a value, a maximum, a rate and the time of
// its last update, and its value at a later moment is computed from those four. The pool tests
// therefore pass explicit millisecond times and check both what a call returns and what it leaves
// stored.
TEST(CharData, AppearanceWord) {
    // Encode masks a value to its slot's width and does not saturate: 31 << 15 is 0xF8000, while
    // 40 in the one-bit slot 6 keeps only its lowest bit, 0.
    EXPECT_EQ(0xF8000u, CharDataAppearanceEncode(0, 31));
    EXPECT_EQ(3u, CharDataAppearanceDecode(4, 0xC0000000));
    EXPECT_EQ(0u, CharDataAppearanceEncode(6, 40));
    // The widths add up to 32 and no two slots share a bit, so the full values of all eight
    // together fill the word exactly.
    static const struct { uint32_t slot, shift, width; } s_slots[] = {
        { 0, 15, 5 }, { 1, 10, 5 }, { 2, 24, 6 }, { 3, 20, 4 }, { 4, 30, 2 }, { 5, 1, 4 }, { 6, 0, 1 }, { 7, 5, 5 },
    };
    uint32_t all = 0;
    for (const auto & s : s_slots) {
        const uint32_t full = (1u << s.width) - 1;
        EXPECT_EQ(full << s.shift, CharDataAppearanceEncode(s.slot, 0xFFFFFFFF)) << s.slot;
        EXPECT_EQ(full, CharDataAppearanceDecode(s.slot, 0xFFFFFFFF)) << s.slot;
        EXPECT_EQ(0u, all & CharDataAppearanceEncode(s.slot, full)) << "slots overlap at " << s.slot;
        all |= CharDataAppearanceEncode(s.slot, full);
    }
    EXPECT_EQ(0xFFFFFFFFu, all);
}

TEST(CharData, AttributeCostsAndPrices) {
    // Indexed by the current rank; rank 12 has no further raise, hence the all-ones cost. Lowering
    // from r gives back what the raise from r - 1 cost, so rank 12 refunds 20.
    static const uint32_t s_costs[] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 0xFFFFFFFF };
    for (uint32_t r = 0; r < CHAR_ATTRIB_RANKS; ++r) {
        EXPECT_EQ(s_costs[r], CharDataAttribGetRaiseCost(r));
        EXPECT_EQ(r ? s_costs[r - 1] : 0u, CharDataAttribGetLowerRefund(r));
    }
    EXPECT_EQ(20u, CharDataAttribGetLowerRefund(12));
    EXPECT_EQ(50u, CharDataGetPrice(0));
    EXPECT_EQ(475u, CharDataGetPrice(14));
    EXPECT_EQ(1000u, CharDataGetPrice(20));
    EXPECT_EQ(1000u, CharDataGetPrice(21));
    EXPECT_EQ(1000u, CharDataGetPrice(0xFFFFFFFF));
}

// The bracket holds the experience everywhere: each requirement and its neighbours, and
// the top of the range, where the next requirement passes 32 bits (clamped).
TEST(CharData, SkillPointBrackets) {
    // Low is inclusive and high exclusive: 182599 is still in the bracket from 168000, and 182600
    // opens the next one.
    static const struct { uint32_t xp, low, high; } s_cases[] = {
        { 0, 0, 2000 }, { 1999, 0, 2000 }, { 2000, 2000, 4600 }, { 182599, 168000, 182600 },
        { 182600, 182600, 197600 }, { 167999, 154000, 168000 }, { 168000, 168000, 182600 },
        { 0xFFFFFFFF, 0, 0xFFFFFFFF },     // low below
    };
    for (const auto & c : s_cases) {
        uint32_t low = 1, high = 1;
        CharDataExperienceGetSkillRange(c.xp, &low, &high);
        if (c.xp == 0xFFFFFFFF) {
            // n = (2^32 - 1 + 147400) / 15000 = 286340; requirement(n) = 15000 n - 147400.
            EXPECT_EQ(15000u * 286340u - 147400u, low);
            // 15000 * 286340 wraps in 32 bits, but subtracting 147400 wraps back to the true
            // 4294952600. The next requirement, 4294967600, is 305 past the largest value, so high
            // is clamped.
            EXPECT_EQ(0xFFFFFFFFu, high);
            continue;
        }
        EXPECT_EQ(c.low, low) << c.xp;
        EXPECT_EQ(c.high, high) << c.xp;
    }
    for (uint32_t n = 1; n < 400; ++n) {
        const uint64_t r = CharDataExperienceGetSkillRequirement(n);
        for (uint64_t xp : { r - 1, r, r + 1 }) {
            uint32_t low, high;
            CharDataExperienceGetSkillRange((uint32_t)xp, &low, &high);
            ASSERT_LE(low, xp) << n;
            ASSERT_LT(xp, high) << n;
        }
    }
    // The counter is 64-bit because a 32-bit one could not pass 0xFFFFFFFF to end the loop. High
    // may equal xp here, since the clamped top is itself a valid experience.
    for (uint64_t xp = 0xFFFFFFFFull - 200000; xp <= 0xFFFFFFFFull; xp += 997) {
        uint32_t low, high;
        CharDataExperienceGetSkillRange((uint32_t)xp, &low, &high);
        ASSERT_LE(low, xp);
        ASSERT_LE(xp, high);
    }
}

TEST(CharPool, RegenerationCapsAndFloors) {
    // Rates are per second and times in milliseconds: 0.5 + 0.01 * 10 s gives 0.6, and 0.5 + 0.1 *
    // 10 s would be 1.5 but stops at the default maximum of 1.
    static const struct { float value, rate; uint32_t later; float expected; } s_cases[] = {
        { 0.5f, 0.1f, 10000, 1.0f },        // capped at max
        { 0.5f, -0.1f, 10000, 0.0f },       // floored at 0
        { -0.2f, -0.1f, 10000, -0.2f },     // at or below 0 it falls no further
        { 0.5f, 0.01f, 10000, 0.6f },
        { 0.0f, -0.1f, 1000, 0.0f },
    };
    for (const auto & c : s_cases) {
        CharPool pool;
        pool.value = c.value;
        pool.rate = c.rate;
        pool.timeMs = 5000;
        EXPECT_FLOAT_EQ(c.expected, pool.GetValue(5000 + c.later)) << c.value << " " << c.rate;
        EXPECT_FLOAT_EQ(c.value, pool.value) << "GetValue stores nothing";
        EXPECT_FLOAT_EQ(c.expected, pool.Advance(5000 + c.later));
        EXPECT_EQ(5000u + c.later, pool.timeMs);
    }
    // The clock wraps: 10 s after a time just before the wrap.
    CharPool wrapped;
    wrapped.value = 0.2f;
    wrapped.rate = 0.01f;
    // 4096 ms before the wrap, so the later time comes out as 5904; the elapsed time must be an
    // unsigned difference to give 10000 ms and a gain of 0.1.
    wrapped.timeMs = 0xFFFFF000;
    EXPECT_NEAR(0.3f, wrapped.GetValue(0xFFFFF000 + 10000), 1e-5f);
}

TEST(CharPool, ChangesAdvanceFirst) {
    CharPool fresh;
    EXPECT_FLOAT_EQ(1.0f, fresh.value);
    EXPECT_FLOAT_EQ(1.0f, fresh.max);
    EXPECT_FLOAT_EQ(0.0f, fresh.rate);
    EXPECT_EQ(0u, fresh.timeMs);

    // With keepGap the distance below the maximum survives: 90 of 100 is 10 short, so it becomes
    // 140 of 150.
    static const struct { float from, to; bool keepGap; float value, expected; uint32_t result; } s_ranges[] = {
        { 100, 150, true, 90, 140, 1 },
        { 100, 50, true, 90, 40, 1 },
        { 100, 150, false, 90, 90, 1 },
        { 100, 150, true, 100, 150, 1 },
        { 100, 100, true, 90, 90, 0 },      // unchanged
    };
    for (const auto & c : s_ranges) {
        CharPool pool;
        pool.max = c.from;
        pool.value = c.value;
        EXPECT_EQ(c.result, pool.SetRange(100, c.to, c.keepGap));
        EXPECT_FLOAT_EQ(c.expected, pool.value) << c.from << " -> " << c.to;
        EXPECT_FLOAT_EQ(c.to, pool.max);
    }

    // A rate change applies from the moment it is made.
    CharPool pool;
    pool.max = 100;
    pool.value = 50;
    pool.rate = 1;
    // Ten seconds at the old rate are banked first, 50 + 10 = 60, and only then does -1 take over.
    // Setting the same rate again returns 0.
    EXPECT_EQ(1u, pool.SetRate(10000, -1));
    EXPECT_FLOAT_EQ(60.0f, pool.value);
    EXPECT_EQ(10000u, pool.timeMs);
    EXPECT_EQ(0u, pool.SetRate(20000, -1));
    EXPECT_FLOAT_EQ(50.0f, pool.GetValue(20000));

    // AddAt: capped at max; the floor only with clamp.
    static const struct { float base, change; bool clamp; float result, stored; } s_adds[] = {
        { 50, 80, false, 100, 100 },
        { 50, -80, false, -30, -30 },
        { 50, -80, true, 0, 0 },
        { -10, -5, true, -10, -10 },        // a base at or below 0 is its own floor
        { 50, 10, true, 60, 60 },
    };
    // The change is added to the base passed in, not to the pool's stored value, which starts at 1
    // here.
    for (const auto & c : s_adds) {
        CharPool add;
        add.max = 100;
        EXPECT_FLOAT_EQ(c.result, add.AddAt(700, c.base, c.change, c.clamp)) << c.base << " " << c.change;
        EXPECT_FLOAT_EQ(c.stored, add.value);
        EXPECT_EQ(700u, add.timeMs);
    }

    CharPool fraction;
    fraction.max = 80;
    fraction.SetFraction(5, 0.25f);
    EXPECT_FLOAT_EQ(20.0f, fraction.value);
    fraction.SetValue(6, 200);
    EXPECT_FLOAT_EQ(80.0f, fraction.value);
}

TEST(CharDataDeathTest, BoundsAssert) {
    // Both attribute lookups check the same array, so they share a pattern; it is a regular
    // expression, hence the escaped parentheses.
    const char * const levelText = "level < arrsize\\(s_attribPoints\\)";
    EXPECT_EXIT(CharDataAppearanceEncode(8, 0), ::testing::ExitedWithCode(1), "slot < arrsize\\(s_appearanceSlot\\)");
    EXPECT_EXIT(CharDataAttribGetRaiseCost(13), ::testing::ExitedWithCode(1), levelText);
    EXPECT_EXIT(CharDataAttribGetLowerRefund(13), ::testing::ExitedWithCode(1), levelText);
    CharPool pool;
    EXPECT_EXIT(pool.SetRange(0, 0, false), ::testing::ExitedWithCode(1), "range > 0");
    EXPECT_EXIT(pool.SetFraction(0, 1.5f), ::testing::ExitedWithCode(1), "fraction <= 1.0f");
}

} // namespace
