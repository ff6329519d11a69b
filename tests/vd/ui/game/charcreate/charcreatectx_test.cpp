// The character creation context on a clock the test moves: what it asks the server for
// and when (profession changes at most one per 50 ms, the latest winning; dyes one per
// 500 ms, lowest slot first, each after the previous answer; nothing once created), the
// chapter's keep rule, the can-create rule and its broadcasts, the random words, and
// the mapping of pick choices to stored values.
#include "vd/ui/uitest.h"
#include <algorithm>
#include <vector>
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/charcreate/charcreate.h"
#include "vd/ui/game/charcreate/charcreatectx.h"

using namespace uitest;

namespace {

std::vector<uint32_t> s_creationBroadcasts;    // in order

uint32_t CreationListener (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE)
        s_creationBroadcasts.push_back(hdr.msgId);
    return FrameDefProc(hdr, data, result);
}

unsigned Count (uint32_t msg) {
    unsigned n = 0;
    for (uint32_t heard : s_creationBroadcasts)
        n += heard == msg;
    return n;
}

class CharCreateContextTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        s_creationBroadcasts.clear();
        m_listener = FrameCreate(Root(), 0, 941, CreationListener, nullptr, nullptr);
        for (uint32_t msg = CR_MSG_APPEARANCE; msg <= CR_MSG_STATE; ++msg)
            FrameSubscribeMsg(m_listener, msg);
    }
    void TearDown () override {
        ItemCliReset();
        UiTest::TearDown();
    }
    // The test clock: the context's time moves only here.
    static void Advance (unsigned ms) {
        TimeAdvance(ms);
    }
    // A context in role-playing mode whose first profession request (chapter 1) was
    // answered.
    static void Settle (CharCreateContext & context) {
        context.SetRolePlayMode();
        context.SetChapter(1);
        ASSERT_TRUE(context.IsNetRequestPending());
        context.OnProfessionChanged(1);
        ASSERT_FALSE(context.IsNetRequestPending());
        Advance(1000);
    }

    FrameId m_listener = 0;
};

TEST_F(CharCreateContextTest, StartsWithoutStateAndSetsTheCreationPreferences) {
    PrefSetFlag(15, 1);
    CharCreateContext context(0);
    EXPECT_EQ(CREATE_STATES, context.GetState());
    EXPECT_EQ(1u, PrefGetFlag(13));
    EXPECT_EQ(0u, PrefGetFlag(15));
    EXPECT_EQ(0u, PrefGetFlag(16));
    EXPECT_EQ(1u, context.GetProfession());
    EXPECT_EQ(CHAR_CREATE_PROFESSION_NONE, context.GetPendingProfession());
    EXPECT_FALSE(context.CanCreate());
    // One dye for every slot, from the offered list.
    uint32_t dyes[CHAR_CREATE_DYES_MAX];
    const unsigned count = CharCreateGetDyes(dyes);
    ASSERT_GT(count, 0u);
    const uint32_t color = context.GetSlotColor(0).color;
    EXPECT_NE(std::find(dyes, dyes + count, color), dyes + count);
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        EXPECT_EQ(color, context.GetSlotColor(slot).color) << "slot " << slot;
    // Each word is of its own chapter, sex and profession, or 0 when a list is empty.
    for (uint32_t c = 0; c < CHAR_CREATE_CHAPTERS; ++c)
        for (uint32_t s = 0; s < CHAR_CREATE_SEXES; ++s)
            for (uint32_t p = 0; p < CHAR_CREATE_PROFESSIONS; ++p) {
                const uint32_t word = context.GetStoredAppearance(c, s, p);
                if (!word)
                    continue;
                EXPECT_EQ(c, CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, word)) << c << s << p;
                EXPECT_EQ(s, CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, word)) << c << s << p;
                EXPECT_EQ(p, CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, word)) << c << s << p;
            }
    context.SetPvpMode();
    EXPECT_EQ(CREATE_STATE_CHAPTER, context.GetState());
    EXPECT_TRUE(context.IsPvp());
    EXPECT_EQ(1u, PrefGetFlag(14));
    EXPECT_EQ(1u, Count(CR_MSG_STATE));
}

// The random word draws face, hair style, hair colour, skin colour and height in that
// order; the same seed gives the same word.
TEST_F(CharCreateContextTest, RandomWordsRepeatForASeedAndKeepHeightInRange) {
    for (uint32_t profession = 1; profession < CHAR_CREATE_PROFESSIONS; ++profession) {
        RandSeed(1234, 5678);
        const uint32_t first = CharCreateRandomAppearance(0, profession, 1);
        RandSeed(1234, 5678);
        EXPECT_EQ(first, CharCreateRandomAppearance(0, profession, 1)) << profession;
    }
    RandSeed(99, 7);
    for (int i = 0; i < 200; ++i) {
        const uint32_t word = CharCreateRandomAppearance(0, 1, (uint32_t)i & 1);
        if (!word)
            continue;
        const int32_t height = (int32_t)(CharCliAppearanceDecode(CHAR_APPEARANCE_HEIGHT, word) << 28) >> 28;
        EXPECT_GE(height, -8);
        EXPECT_LE(height, 7);
    }
    // An empty list (profession 0 has no choices) gives 0.
    EXPECT_EQ(0u, CharCreateRandomAppearance(0, 0, 0));
}

TEST_F(CharCreateContextTest, TwoProfessionsWithin50MsSendOnlyTheLast) {
    CharCreateContext context(0);
    Settle(context);
    context.RequestProfession(2);
    EXPECT_TRUE(context.IsNetRequestPending());             // sent at once
    context.OnProfessionChanged(2);
    Advance(10);
    context.RequestProfession(3);                            // 10 ms after the last: held
    Advance(10);
    context.RequestProfession(4);                            // the latest choice wins
    EXPECT_FALSE(context.IsNetRequestPending());
    EXPECT_EQ(4u, context.GetPendingProfession());
    EXPECT_FALSE(context.CanCreate());
    Advance(49);
    context.Tick();
    EXPECT_EQ(4u, context.GetPendingProfession());           // 49 ms since the last choice
    Advance(1);
    context.Tick();
    EXPECT_EQ(CHAR_CREATE_PROFESSION_NONE, context.GetPendingProfession());
    EXPECT_TRUE(context.IsNetRequestPending());
    // The pages show the confirmed profession only.
    EXPECT_EQ(2u, context.GetProfession());
    context.OnProfessionChanged(4);
    EXPECT_EQ(4u, context.GetProfession());
}

TEST_F(CharCreateContextTest, ThreeDyesLeave500MsApartLowestSlotFirst) {
    CharCreateContext context(0);
    Settle(context);
    const uint32_t items[] = { 501, 502, 503 };
    for (unsigned slot = 0; slot < 3; ++slot) {
        itemfeed::Item(items[slot], 0, 0, 0);
        itemfeed::Equip(items[slot], CharCreateSlotGetEquipSlot(slot));
    }
    const uint32_t color = context.GetSlotColor(0).color == 2 ? 3 : 2;
    context.SetSlotColor(2, color);                         // at once
    EXPECT_EQ(1u << 2, context.GetAwaitingMask());
    context.SetSlotColor(1, color);
    context.SetSlotColor(0, color);
    EXPECT_EQ(0x3u, context.GetQueuedMask());
    EXPECT_TRUE(context.IsSlotColorBusy(0));
    EXPECT_FALSE(context.CanCreate());
    context.OnItemAdded(items[2]);                          // slot 2's answer
    EXPECT_EQ(0u, context.GetAwaitingMask());
    Advance(499);
    context.Tick();
    EXPECT_EQ(0x3u, context.GetQueuedMask());
    Advance(1);
    context.Tick();                                          // the lowest queued slot
    EXPECT_EQ(0x2u, context.GetQueuedMask());
    EXPECT_EQ(1u << 0, context.GetAwaitingMask());
    Advance(600);
    context.Tick();                                          // no answer yet: nothing
    EXPECT_EQ(0x2u, context.GetQueuedMask());
    context.OnItemAdded(items[0]);
    Advance(499);
    context.Tick();                                          // long past 500 ms: at once
    EXPECT_EQ(0x0u, context.GetQueuedMask());
    EXPECT_EQ(1u << 1, context.GetAwaitingMask());
    context.OnItemRemoved(items[1]);
    EXPECT_EQ(0u, context.GetSlotItem(1));
    EXPECT_FALSE(context.IsNetRequestPending());
}

TEST_F(CharCreateContextTest, NothingLeavesAfterCreationAndPvpEmptySlotsStayLocal) {
    {
        CharCreateContext context(0);
        Settle(context);
        context.MarkCreated();
        context.RequestProfession(3);
        context.SetSlotColor(4, context.GetSlotColor(4).color == 5 ? 6 : 5);
        Advance(5000);
        context.Tick();
        EXPECT_FALSE(context.IsNetRequestPending());
        EXPECT_EQ(3u, context.GetPendingProfession());
        EXPECT_EQ(1u << 4, context.GetQueuedMask());
    }
    {
        CharCreateContext context(0);
        context.SetPvpMode();
        const uint32_t color = context.GetSlotColor(3).color == 7 ? 8 : 7;
        context.SetSlotColor(3, color);
        EXPECT_EQ(color, context.GetSlotColor(3).color);
        EXPECT_EQ(CHAR_CREATE_SLOT_COLOR_CHANGED, context.GetSlotColor(3).flags);
        EXPECT_EQ(0u, context.GetQueuedMask());
        EXPECT_FALSE(context.IsNetRequestPending());
    }
    // Slots without an equip slot never send a dye, in either mode: no answer would come
    // and Create would stay disabled.
    {
        CharCreateContext context(0);
        Settle(context);
        context.SetNameValid(true);
        for (unsigned slot = 7; slot < EQUIPMENT_SLOTS; ++slot) {
            const uint32_t color = context.GetSlotColor(slot).color == 7 ? 8 : 7;
            context.SetSlotColor(slot, color);
            EXPECT_EQ(color, context.GetSlotColor(slot).color) << slot;
        }
        Advance(1000);
        context.Tick();
        EXPECT_EQ(0u, context.GetQueuedMask() | context.GetAwaitingMask());
        EXPECT_FALSE(context.IsNetRequestPending());
        EXPECT_TRUE(context.CanCreate());
    }
}

// A chapter keeps a profession whose chapter reads 1 or the new chapter; the core
// professions (chapter 0 in the table) fall back to profession 1.
TEST_F(CharCreateContextTest, ChapterKeepsOnlyItsOwnProfessions) {
    static const struct Case { uint32_t profession, chapter, requested; } s_cases[] = {
        { 7, 2, 7 }, { 7, 3, 1 }, { 9, 3, 9 }, { 10, 2, 1 }, { 3, 2, 1 }, { 1, 3, 1 }, { 4, 1, 1 },
    };
    for (const Case & c : s_cases) {
        CharCreateContext context(0);
        Settle(context);
        context.OnProfessionChanged(c.profession);
        context.SetSlotColor(0, context.GetSlotColor(0).color == 2 ? 3 : 2);   // a request out
        ASSERT_TRUE(context.IsNetRequestPending());
        context.SetChapter(c.chapter);
        EXPECT_EQ(c.requested, context.GetPendingProfession()) << c.profession << " in chapter " << c.chapter;
        EXPECT_EQ(c.chapter - 1, context.GetChapterIndex());
        EXPECT_EQ(c.chapter - 1, CharCliAppearanceDecode(CHAR_APPEARANCE_RACE,
            context.GetStoredAppearance(c.chapter - 1, context.GetSex(), c.profession)));
    }
    CharCreateContext context(0);
    Settle(context);
    context.SetSlotColor(0, context.GetSlotColor(0).color == 2 ? 3 : 2);
    context.RequestProfession(5);
    EXPECT_EQ(5u, context.GetPendingProfession());
    context.SetChapter(0);
    EXPECT_EQ(CHAR_CREATE_PROFESSION_NONE, context.GetPendingProfession());
}

TEST_F(CharCreateContextTest, CanCreateIsBroadcastOnlyWhenItChanges) {
    CharCreateContext context(0);
    Settle(context);
    s_creationBroadcasts.clear();
    context.SetNameValid(true);
    EXPECT_TRUE(context.CanCreate());
    context.SetNameValid(true);
    EXPECT_EQ(1u, Count(CR_MSG_CAN_CREATE));
    context.RequestProfession(2);                            // a request out
    EXPECT_FALSE(context.CanCreate());
    EXPECT_EQ(2u, Count(CR_MSG_CAN_CREATE));
    context.OnProfessionChanged(2);
    EXPECT_TRUE(context.CanCreate());
    EXPECT_EQ(3u, Count(CR_MSG_CAN_CREATE));
    // The profession answer tells the pages the profession, then the appearance.
    const auto profession = std::find(s_creationBroadcasts.begin(), s_creationBroadcasts.end(), CR_MSG_PROFESSION);
    ASSERT_NE(s_creationBroadcasts.end(), profession);
    EXPECT_NE(std::find(profession, s_creationBroadcasts.end(), CR_MSG_APPEARANCE), s_creationBroadcasts.end());
    context.SetSex(context.GetSex());
    EXPECT_EQ(0u, Count(CR_MSG_SEX));
    context.SetSex(1 - context.GetSex());
    EXPECT_EQ(1u, Count(CR_MSG_SEX));
    // The sex goes out on 0x20000001; 0x20000007 is the store's and never sent here.
    EXPECT_EQ(1u, Count(0x20000001));
    EXPECT_EQ(0u, Count(0x20000007));
}

TEST_F(CharCreateContextTest, AppearanceChoicesMapToStoredValuesAndBack) {
    static const unsigned s_properties[] = {
        CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_SKIN_COLOR,
    };
    for (uint32_t profession = 1; profession < CHAR_CREATE_PROFESSIONS; ++profession)
        for (uint32_t sex = 0; sex < CHAR_CREATE_SEXES; ++sex)
            for (uint32_t chapter = 0; chapter < CHAR_CREATE_CHAPTERS; ++chapter)
                for (unsigned property : s_properties) {
                    const uint32_t count = ConstCharGetAppearanceCount(property, chapter, profession, sex);
                    for (uint32_t choice = 0; choice < count; ++choice) {
                        const uint32_t value = CharCreateAppearanceValueOf(property, choice, chapter, sex, profession);
                        EXPECT_EQ(choice, CharCreateAppearanceChoiceOf(property, value, chapter, sex, profession))
                            << "property " << property << " choice " << choice << " chapter " << chapter
                            << " profession " << profession << " sex " << sex;
                    }
                }
    // Faces run on across the chapters.
    const uint32_t faces0 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, 1, 0);
    const uint32_t faces1 = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, 1, 0);
    EXPECT_EQ(faces0 + 2, CharCreateAppearanceValueOf(CHAR_APPEARANCE_FACE, 2, 1, 0, 1));
    EXPECT_EQ(faces0 + faces1 + 1, CharCreateAppearanceValueOf(CHAR_APPEARANCE_FACE, 1, 2, 0, 1));
    // Component lists may offer more faces than the built-in count: those read back too.
    for (uint32_t chapter = 0; chapter < CHAR_CREATE_CHAPTERS; ++chapter) {
        const uint32_t past = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, chapter, 1, 0) + 7;
        EXPECT_EQ(past, CharCreateAppearanceChoiceOf(CHAR_APPEARANCE_FACE,
            CharCreateAppearanceValueOf(CHAR_APPEARANCE_FACE, past, chapter, 0, 1), chapter, 0, 1)) << chapter;
    }
    // Height takes -8..7 in four bits.
    CharCreateContext context(0);
    Settle(context);
    context.SetAppearance(CHAR_APPEARANCE_HEIGHT, (uint32_t)-8);
    EXPECT_EQ(8u, context.GetAppearanceValue(CHAR_APPEARANCE_HEIGHT));
    context.SetAppearance(CHAR_APPEARANCE_HEIGHT, 7);
    EXPECT_EQ(7u, context.GetAppearanceValue(CHAR_APPEARANCE_HEIGHT));
}

TEST_F(CharCreateContextTest, SlotsMapToEquipSlots) {
    static const uint32_t s_equip[EQUIPMENT_SLOTS] = { 4, 2, 3, 6, 5, 0, 1, 9, 9 };
    for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        EXPECT_EQ(s_equip[slot], CharCreateSlotGetEquipSlot(slot)) << slot;
    EXPECT_EQ(0u, CharCreateSlotGetItem(0));                 // no inventory
    itemfeed::Item(77, 0, 0, 0);
    itemfeed::Equip(77, 4);
    EXPECT_EQ(77u, CharCreateSlotGetItem(0));
    EXPECT_EQ(0u, CharCreateSlotGetItem(7));
}

} // namespace
