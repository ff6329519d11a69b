// The built-in tables of colours, guild services and the store's display kinds: the
// values the interface draws with, the clamps at their ends, and the guild colour byte.
#include <gtest/gtest.h>
#include "base/rtl/err.h"
#include "vd/const/constcolor.h"
#include "vd/const/constguild.h"
#include "vd/const/conststore.h"

namespace {

// Compares the five values one at a time with a non-fatal, rounding-tolerant check, so one bad
// colour reports each wrong value with its index. The array parameters are plain pointers, so the
// caller must pass five floats.
void ExpectShift (const float expected[5], const float got[5], const char what[]) {
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(expected[i], got[i]) << what << " value " << i;
}

TEST(ConstColorTest, TeamColorsClampPastSeven) {
    static const struct { uint32_t argb, light; float shift[5]; uint32_t text; } s_rows[] = {
        { 0xFF0000FF, 0xFF99CCFF, { 0, 1, 3.89f, 0.59f, 1 }, 2174 },
        { 0xFFFF0000, 0xFFFF9999, { 0, 1, 0, 1.01f, 1 }, 2175 },
        { 0xFFFFFF00, 0xFFFFFF99, { 0, 1, 1.05f, 1.18f, 1.08f }, 2176 },
        { 0xFF00FFFF, 0xFF99FFFF, { 0, 1, 3.0f, 0.73f, 1 }, 2177 },
        { 0xFFFF00FF, 0xFFFF99FF, { 0, 1, 4.68f, 0.66f, 1.09f }, 2178 },
        { 0xFF00FF00, 0xFF99FF99, { 0, 1, 1.89f, 0.73f, 1 }, 2179 },
        { 0xFF606060, 0xFFCCCCCC, { 0, 1, 0, 0, 1 }, 2180 },
    };
    for (uint32_t id = 1; id <= 12; ++id) {
        SCOPED_TRACE(id);
        // Ids start at 1 and the rows at 0. Id 9, for instance, clamps to 7 and reads row 6, the
        // grey 0xFF606060.
        const auto & row = s_rows[(id > 7 ? 7 : id) - 1];
        EXPECT_EQ(row.argb, ConstColorGetTeamColor(id));
        EXPECT_EQ(row.light, ConstColorGetTeamColorLight(id));
        EXPECT_EQ(row.text, ConstColorGetTeamColorText(id));
        float shift[5];
        ConstColorGetTeamColorShift(id, shift);
        ExpectShift(row.shift, shift, "team");
    }
    // The largest id must clamp as well, which would fail if the id were treated as signed.
    EXPECT_EQ(ConstColorGetTeamColor(7), ConstColorGetTeamColor(0xFFFFFFFF));
}

// Zero lies below the first id and is not clamped upwards: the call must end the process with
// "colorId" in its message.
TEST(ConstColorTest, TeamColorZeroIsRefused) {
    EXPECT_DEATH(ConstColorGetTeamColor(0), "colorId");
}

// The high four bits choose the colour and the low four the step, which moves only the first value
// in a straight line between that colour's bounds. 0x48 is colour 4, step 8: -1.0 + 8/15 * 1.1 =
// -0.4133.
TEST(ConstColorTest, GuildColorsPlaceTheBrightnessByFifteenths) {
    // 0x3F: colour 3 at step 15, its upper bound; 0x30 its lower; 0x48 colour 4 at 8/15.
    static const struct { uint8_t packed; float shift[5]; } s_cases[] = {
        { 0x3F, { 0.7f, 1, 0.96f, 1, 0.5f } },
        { 0x30, { -0.1f, 1, 0.96f, 1, 0.5f } },
        { 0x48, { -1.0f + 8.0f / 15 * 1.1f, 1, 1.41f, 1, 0.2f } },
        { 0x00, { -0.4f, 1, 0, 1, 1 } },
        { 0xFF, { 0.6f, 1, 0, 0, 1 } },
        { 0x9F, { 0, 1, 3.84f, 0.9f, 0.8f } },
    };
    for (const auto & c : s_cases) {
        float shift[5];
        ConstColorGetGuildColor(c.packed, shift);
        ExpectShift(c.shift, shift, "guild");
    }
    // Only the low byte is the colour.
    float a[5], b[5];
    ConstColorGetGuildColor(0x1233F, a);
    ConstColorGetGuildColor(0x3F, b);
    ExpectShift(b, a, "low byte");
    for (uint32_t color = 0; color < COLOR_COUNT_GUILD; ++color)
        for (uint32_t step = 0; step < COLOR_COUNT_GUILD_BRIGHTNESS; ++step) {
            // No four-bit half can hold 99, so an output left unwritten cannot match.
            uint32_t c = 99, s = 99;
            ConstColorUnpackGuild(ConstColorPackGuild(color, step), &c, &s);
            ASSERT_EQ(color, c);
            ASSERT_EQ(step, s);
            ConstColorGuildToShift(color, step, a);
            ConstColorGetGuildColor(ConstColorPackGuild(color, step), b);
            ExpectShift(a, b, "pair and byte");
        }
}

TEST(ConstGuildTest, CountsAndServiceCosts) {
    EXPECT_EQ(174u, ConstGuildGetEmblemCount());
    EXPECT_EQ(172u, ConstGuildGetValidEmblemCount());
    EXPECT_EQ(9u, ConstGuildGetCapeShapeCount());
    EXPECT_EQ(32u, ConstGuildGetCapePatternCount());
    static const uint64_t s_costs[] = { 1000, 10000, 100000, 50000, 100000, 100000, 25000, 50000, 100000, 10000,
                                        25000, 10000, 10000, 10000, 10000 };
    // A service added without a cost here stops the build instead of reading past the array.
    static_assert(ARRSIZE(s_costs) == GUILD_SERVICES, "one cost a service");
    for (uint32_t s = 0; s < GUILD_SERVICES; ++s) {
        // Each expected cost is above zero, so a call that leaves the output alone fails.
        uint64_t cost = 0;
        ConstGuildGetServiceCost(s, &cost);
        EXPECT_EQ(s_costs[s], cost) << s;
    }
}

// The type matters only when the first number is 2: types 2, 3, 4 and 5 give 3, 5, 4 and 6, and
// the other types tried give 2.
TEST(ConstStoreTest, DisplayKinds) {
    static const struct { uint32_t a, type, kind; } s_cases[] = {
        { 0, 2, 1 }, { 1, 3, 1 }, { 3, 4, 1 }, { 2, 2, 3 }, { 2, 3, 5 }, { 2, 4, 4 }, { 2, 5, 6 }, { 2, 0, 2 },
        { 2, 1, 2 }, { 2, 6, 2 }, { 2, 0xFFFFFFFF, 2 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.kind, ConstStoreGetDisplayKind(c.a, c.type)) << c.a << ", " << c.type;
}

} // namespace
