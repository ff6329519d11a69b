// Observable games: categories by type and event with their collapse preferences and
// headers, and the automatic pick over expanded categories.
#include <gtest/gtest.h>
#include <set>
#include "support/loglines.h"
#include "vd/ui/game/observe/obpicker.h"

namespace obpickertest {

// Generator state shared by the picker tests. They set it before creating a picker, so a failing
// sequence of picks can be replayed from its seed.
unsigned s_seed = 1;
unsigned Random () {
    // The product wraps modulo 2^32, which is well defined for unsigned. The low 8 bits are
    // dropped because they repeat after short cycles: seed 1 becomes 1103527590 and returns
    // 4310654.
    s_seed = s_seed * 1103515245u + 12345u;
    return s_seed >> 8;
}

TEST(ObCategoryTest, TypesAndEventsFallIntoTheirCategories) {
    // Only type 0 is split further by its event. A pref of 0 is expected for categories 9, 10, 12
    // and 13.
    const struct { uint32_t type, event, category, pref, header; } cases[] = {
        { 0, 1, 0, 27, 2663 }, { 0, 24, 0, 27, 2663 },
        { 9, 0, 1, 28, 69104 }, { 8, 0, 2, 29, 69103 }, { 2, 5, 3, 30, 2665 }, { 3, 0, 4, 31, 2666 },
        { 4, 0, 5, 32, 2667 }, { 7, 0, 6, 33, 65454 }, { 1, 0, 7, 34, 2664 }, { 5, 0, 8, 35, 2668 },
        { 6, 0, 9, 0, 2669 },
        { 0, 0, 10, 0, 2670 },             // no event: text 2670 with the event's number
        { 0, 100, 12, 0, 2697 }, { 0, 102, 12, 0, 31743 }, { 0, 50, 12, 0, 2670 },
        { 10, 0, 13, 0, 100298 }, { 0xFFFFFFFF, 3, 13, 0, 100298 },
    };
    for (const auto & c : cases) {
        const uint32_t category = ObCategoryOf(c.type, c.event);
        EXPECT_EQ(c.category, category) << "type " << c.type << " event " << c.event;
        EXPECT_EQ(c.pref, ObCategoryCollapsePref(category)) << category;
        // The category alone does not settle the header: category 12 expects 2697 for event 100
        // but 31743 for event 102.
        EXPECT_EQ(c.header, ObCategoryHeaderText(category, c.type, c.event)) << category;
    }
    EXPECT_EQ(2696u, ObEventNameText(13));
    EXPECT_EQ(34457u, ObEventNameText(14));
    EXPECT_EQ(59962u, ObEventNameText(24));
    EXPECT_EQ(100298u, ObEventNameText(25));
    // A type the game data cannot name is told, not asserted.
    CLogLines log;
    // The returned text is ignored here; the call is made for the line it logs, so the log
    // collector has to exist first.
    ObCategoryHeaderText(13, 12, 0);
    EXPECT_TRUE(log.Saw(L"game type 12 has no name"));
}

TEST(ObAutoPickerTest, TwoGamesAlternateAndOneIsPickedOnce) {
    for (unsigned seed = 1; seed < 20; ++seed) {
        s_seed = seed;
        CObAutoPicker picker(Random);
        picker.Update({ 7, 3 });
        // No game has key 0, so the first pick passes the comparison with last.
        uint32_t last = 0, key = 0;
        std::set<uint32_t> seen;
        for (unsigned i = 0; i < 12; ++i) {
            ASSERT_TRUE(picker.Pick(&key)) << "pick " << i;
            EXPECT_NE(last, key) << "the same game twice in a row, seed " << seed;
            seen.insert(key);
            last = key;
        }
        EXPECT_EQ((std::set<uint32_t> { 3, 7 }), seen);
    }
    CObAutoPicker one(Random);
    one.Update({ 5 });
    uint32_t key = 0;
    ASSERT_TRUE(one.Pick(&key));
    EXPECT_EQ(5u, key);
    EXPECT_FALSE(one.Pick(&key)) << "one game is picked once, then nothing";
    EXPECT_FALSE(one.Pick(&key));
    CObAutoPicker none(Random);
    none.Update({});
    EXPECT_FALSE(none.Pick(&key));
}

// Games of collapsed categories are never picked; games that leave the list leave the
// candidates and the history; new ones join.
TEST(ObAutoPickerTest, ExcludedAndGoneGamesAreNotPicked) {
    s_seed = 3;
    CObAutoPicker picker(Random);
    picker.Update({ 1, 2, 3, 4 });
    // Exclusion is by game key, which leaves 1 and 3 as candidates.
    picker.SetExcluded({ 4, 2 });
    uint32_t key = 0;
    for (unsigned i = 0; i < 10; ++i) {
        ASSERT_TRUE(picker.Pick(&key));
        EXPECT_TRUE(key == 1 || key == 3) << key;
    }
    // Ten picks have put both 1 and 3 in the history. Dropping 1 from the list leaves just 3
    // there, and 9 joins as not yet picked.
    picker.Update({ 3, 9 });
    picker.SetExcluded({});
    EXPECT_EQ(1u, picker.History().size()) << "key 1 left the history";
    std::set<uint32_t> seen;
    // With two candidates and no immediate repeat, six picks are enough to meet both.
    for (unsigned i = 0; i < 6; ++i) {
        ASSERT_TRUE(picker.Pick(&key));
        seen.insert(key);
    }
    EXPECT_EQ((std::set<uint32_t> { 3, 9 }), seen);
}

} // namespace obpickertest
