// The game interface's context (its clear on creation and reset, storage kept) and the
// interface's stateless helpers: reading time and the upgrade texts.
#include <gtest/gtest.h>
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmsocial.h"

namespace gmcontexttest {

// Fills the shared context with values unlike its defaults, resets it and reads them back, so that
// a field the reset forgets shows up. The context must be created before it is fetched and is
// destroyed at the end. The helper tests further down use no context.
TEST(GmContext, ResetClearsEveryFieldAndKeepsTheStorage) {
    GmContextCreate();
    GmContext * context = GmContextGet();
    // These two defaults are not zero, so a reset that merely zeroed the memory would fail the
    // same checks below.
    EXPECT_EQ(1.0f, context->mapZoom);
    EXPECT_EQ(11u, context->partyBattleKind);
    context->deckState = 5;
    context->heroDeckState[6] = 7;
    context->heroCommanders.Add({ 1, 2, 3 });
    context->heroCommanderSlot[3] = 44;
    context->mapZoom = 3.5f;
    context->partyBattleKind = 2;
    // An empty name still holds its terminator. It is dropped first, then four letters and a new
    // terminator are added.
    context->battleName[0].SetCount(0);
    context->battleName[0].AddRange(L"Team", 5);
    context->partySearchTab = 2;
    // Taken after the Add, when there is storage to keep.
    const GmHeroCommander * storage = context->heroCommanders.Ptr();
    // The tournament context is keyed by id: the server's largest id is one entry.
    AtnContextSetInstance(0xFFFFFFF0u, 3);
    AtnContextSetInstance(2, 1);
    EXPECT_EQ(3u, AtnContextGetInstance(0xFFFFFFF0u));
    // The neighbouring id was never set and reads 0, the same as a forgotten one.
    EXPECT_EQ(0u, AtnContextGetInstance(0xFFFFFFF1u));
    EXPECT_EQ(2u, AtnContextGetCount());
    // One entry stays behind, so the reset below has something to clear.
    AtnContextSetInstance(2, 0);
    EXPECT_EQ(1u, AtnContextGetCount()) << "0 forgets";

    GmContextReset();
    EXPECT_EQ(0u, AtnContextGetInstance(0xFFFFFFF0u));
    EXPECT_EQ(0u, AtnContextGetCount());
    EXPECT_EQ(context, GmContextGet());
    EXPECT_EQ(0u, context->deckState);
    EXPECT_EQ(0u, context->heroDeckState[6]);
    EXPECT_EQ(0u, context->heroCommanders.Count());
    EXPECT_EQ(storage, context->heroCommanders.Ptr()) << "the storage stays";
    EXPECT_EQ(0u, context->heroCommanderSlot[3]);
    EXPECT_EQ(1.0f, context->mapZoom);
    EXPECT_EQ(11u, context->partyBattleKind);
    for (const TArray<wchar_t> & name : context->battleName) {
        // A cleared name is a lone terminator, not an empty array; the assert guards the read of
        // its first element.
        ASSERT_EQ(1u, name.Count());
        EXPECT_EQ(0, name[0]);
    }
    EXPECT_EQ(0u, context->partySearchTab);
    GmContextDestroy();
    // Without a context only the social contexts go.
    GmContextDestroy();
}

TEST(GmApi, ReadingTimeGrowsWithTheText) {
    EXPECT_FLOAT_EQ(1.0f, GmCalcTextReadSeconds(L""));
    // Forty characters add three seconds to the one second that an empty text gets.
    EXPECT_FLOAT_EQ(4.0f, GmCalcTextReadSeconds(L"0123456789012345678901234567890123456789"));
}

TEST(GmApi, UpgradeTextsByTypeAndForm) {
    // The flags combine. For type 4 the prefix wins when both are set, and no flag gives the
    // suffix's text; type 2 without a flag has no text. ANY overrides type and form alike, even
    // for the unknown type 99.
    const uint32_t PREFIX = 0x10000, SUFFIX = 0x100000, ANY = 0x4000000;
    static const struct { uint32_t type, flags; TextId text; } s_cases[] = {
        { 0, PREFIX, 53717 }, { 19, SUFFIX, 8629 }, { 4, 0, 8629 }, { 4, PREFIX | SUFFIX, 53717 },
        { 2, PREFIX, 8624 }, { 2, SUFFIX, 8636 }, { 2, 0, TEXT_ID_NONE },
        { 36, PREFIX | SUFFIX, 39536 }, { 32, SUFFIX, 21697 },
        { 12, PREFIX, TEXT_ID_NONE }, { 12, SUFFIX, 39659 }, { 24, PREFIX | SUFFIX, 39661 },
        { 1, PREFIX, TEXT_ID_NONE }, { 12, ANY, 39906 }, { 99, ANY | PREFIX, 39906 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.text, GmApiGetItemTypeUpgradeText(c.type, c.flags)) << "type " << c.type << " flags " << std::hex << c.flags;
}

} // namespace gmcontexttest
