// The game view's child notifications and item prompts: an item dropped on the world
// (at once, split first, or confirmed near a trade), the merchant window's size, a trade
// started twice, what a drag over the world would do, and the salvage offer's answers.
#include "gmviewtest.h"
#include <cstring>
#include "vd/item/itemfeed.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/inventory/gmitem.h"

namespace gmviewtest {
namespace {

const uint32_t SINGLE = 701, STACK = 702, NO_DROP = 703;
const uint32_t CHILD_DROP_CONFIRM = 91, CHILD_DROP_SPLIT = 106, CHILD_ITEM_PROMPT_OTHER = 99;
const uint32_t CHILD_VENDOR = GM_VIEW_DIALOG_CHILD_BASE + DLG_VENDOR;

typedef std::vector<std::vector<uint32_t>> Sent;
inline Sent s_charSent, s_itemSent;

void OnCharSend (const void * record, unsigned bytes) {
    std::vector<uint32_t> words(bytes / 4);
    memcpy(words.data(), record, words.size() * 4);
    s_charSent.push_back(words);
}

void OnItemSend (unsigned bytes, const void * msg) {
    uint32_t id = 0;
    memcpy(&id, msg, bytes < 4 ? bytes : 4);
    s_itemSent.push_back({ id });
}

class GmViewUiNotifyTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        CharMsgSetSendTrace(OnCharSend);
        ItemMsgSetSendTrace(OnItemSend);
        s_charSent.clear();
        s_itemSent.clear();
    }
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        ItemMsgSetSendTrace(nullptr);
        GmViewUiTest::TearDown();
    }
    void Notify (uint32_t childCode, uint32_t notifyId, uintptr_t value1 = 0) {
        const FrameNotifyMsg notify = { FrameGetChild(View(), childCode), childCode, notifyId, value1, 0, 0 };
        GmViewOnChildNotify(View(), notify);
    }
    // The message-50 drops the character client sent.
    static Sent Drops () {
        Sent drops;
        for (const auto & words : s_charSent)
            if (!words.empty() && words[0] == 50)
                drops.push_back(words);
        return drops;
    }
};

// Dropped on the world: a single item drops at once unless a trade ended less than 60 s
// ago (then confirmation 91 asks, and its first button drops it); a stack asks how many
// first (106), whatever the trade.
TEST_F(GmViewUiNotifyTest, ADroppedItemGoesAtOnceAfterASplitOrAfterAConfirmation) {
    Enter(GameMap("flat.map"));
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    itemfeed::Item(SINGLE, 1, 0, 0, 1);
    itemfeed::Item(STACK, 1, 0, 0, 3);
    const struct { uint32_t item; uint32_t tradeAgoMs; uint32_t prompt; bool droppedAtOnce; } s_cases[] = {
        { SINGLE, 600000, 0, true },
        { SINGLE, 60000, 0, true },
        { SINGLE, 59000, CHILD_DROP_CONFIRM, false },
        { SINGLE, 1000, CHILD_DROP_CONFIRM, false },
        { STACK, 600000, CHILD_DROP_SPLIT, false },
        { STACK, 1000, CHILD_DROP_SPLIT, false },
    };
    for (const auto & c : s_cases) {
        s_charSent.clear();
        GmViewGetState().lastTradeTime = TimeGetMs() - c.tradeAgoMs;
        GmViewDropItemPrompt(View(), c.item);
        const FrameId confirm = FrameGetChild(View(), CHILD_DROP_CONFIRM);
        const FrameId split = FrameGetChild(View(), CHILD_DROP_SPLIT);
        EXPECT_EQ(c.prompt == CHILD_DROP_CONFIRM, confirm != 0) << c.item << " " << c.tradeAgoMs;
        EXPECT_EQ(c.prompt == CHILD_DROP_SPLIT, split != 0) << c.item << " " << c.tradeAgoMs;
        const Sent atOnce = c.droppedAtOnce ? Sent({ { 50, c.item, 1 } }) : Sent();
        EXPECT_EQ(atOnce, Drops()) << c.item << " " << c.tradeAgoMs;
        if (confirm) {
            EXPECT_EQ(c.item, FrameGetUserData(confirm));
            Notify(CHILD_DROP_CONFIRM, 11);
            EXPECT_EQ(Sent({ { 50, c.item, 1 } }), Drops()) << "the first button drops it";
            FrameDestroy(confirm);
        }
        if (split) {
            GmItemSplitResult two = { c.item, 2 };
            Notify(CHILD_DROP_SPLIT, 6, (uintptr_t)&two);
            EXPECT_EQ(Sent({ { 50, c.item, 2 } }), Drops()) << "the split's quantity";
            FrameDestroy(split);
        }
    }
    // Outside a game map nothing drops; an item that is gone gets no prompt.
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    s_charSent.clear();
    GmViewGetState().lastTradeTime = TimeGetMs() - 600000;
    GmViewDropItemPrompt(View(), SINGLE);
    GmViewDropItemPrompt(View(), 999);
    EXPECT_EQ(Sent(), Drops());
    EXPECT_FALSE(FrameGetChild(View(), CHILD_DROP_CONFIRM));
}

// Kinds 8 and 9 make the merchant window big; a later small merchant leaves it big until
// a fresh request rebuilds it.
TEST_F(GmViewUiNotifyTest, AMerchantWindowGrowsForBigMerchantsAndStaysBig) {
    Enter(GameMap("flat.map"));
    const struct { uint32_t kind; uint32_t fresh; uint32_t big; } s_cases[] = {
        { 1, 0, 0 }, { 8, 0, 1 }, { 1, 0, 1 }, { 9, 0, 1 }, { 1, 1, 0 }, { 9, 1, 1 },
    };
    for (const auto & c : s_cases) {
        const CharCliDialogHeader request = { c.kind, 0, 0, c.fresh };
        GmViewOpenVendor(View(), &request);
        const FrameId vendor = FrameGetChild(View(), CHILD_VENDOR);
        ASSERT_TRUE(vendor) << c.kind;
        EXPECT_EQ(c.big, FrameGetUserData(vendor)) << "kind " << c.kind << " fresh " << c.fresh;
    }
}

// A trade that begins while one is open replaces it (the server may do so).
TEST_F(GmViewUiNotifyTest, ASecondTradeStartReplacesTheOpenTrade) {
    Enter(GameMap("flat.map"));
    const uint32_t own[2] = { 0, 5 };
    GmViewTradeBegin(View(), own);
    const FrameId first = DialogGetFrame(View(), DLG_TRADE);
    ASSERT_TRUE(first);
    EXPECT_TRUE(DialogGetFrame(View(), DLG_INVENTORY)) << "mode 0 opens the inventory";
    const uint32_t asked[2] = { 1, 5 };
    GmViewTradeBegin(View(), asked);
    const FrameId second = DialogGetFrame(View(), DLG_TRADE);
    EXPECT_TRUE(second);
    EXPECT_FALSE(FrameIsValid(first));
}

// What a drop on the world would do, by the dragged thing's kind.
TEST_F(GmViewUiNotifyTest, ADragOverTheWorldIsAnsweredByItsKind) {
    Enter(GameMap("flat.map"));
    itemfeed::Item(SINGLE, 1, 0, 0, 1);
    itemfeed::Item(NO_DROP, 1, 0x100, 0, 1);
    const uint32_t UNCHANGED = 77;
    const uint32_t windowData[3] = { 0, 0, 3 };
    const struct { uint32_t map; uint32_t kind; const void * data; uint32_t answer; } s_cases[] = {
        { MISSION_CLI_MAP_GAME, 0, nullptr, 1 },
        { MISSION_CLI_MAP_GAME, 3, nullptr, 5 },
        { MISSION_CLI_MAP_OUTPOST, 3, nullptr, 0 },
        { MISSION_CLI_MAP_GAME, 5, &SINGLE, 5 },
        { MISSION_CLI_MAP_GAME, 5, &NO_DROP, 0 },
        { MISSION_CLI_MAP_OUTPOST, 5, &SINGLE, 0 },
        { MISSION_CLI_MAP_GAME, 7, nullptr, 5 },
        { MISSION_CLI_MAP_OUTPOST, 8, windowData, 5 },
        { MISSION_CLI_MAP_GAME, 8, windowData, UNCHANGED },
        { MISSION_CLI_MAP_GAME, 9, nullptr, 9 },
        { MISSION_CLI_MAP_GAME, 10, nullptr, 10 },
        { MISSION_CLI_MAP_GAME, 2, nullptr, UNCHANGED },
        { MISSION_CLI_MAP_GAME, 15, nullptr, UNCHANGED },
    };
    for (const auto & c : s_cases) {
        missiontest::Context().map = c.map;
        uint32_t answer = UNCHANGED;
        FrameDragMsg drag = { 0, 0, c.kind, (void *)c.data, (uintptr_t)&answer, 0, 0 };
        GmViewOnDragOver(View(), drag);
        EXPECT_EQ(c.answer, answer) << "kind " << c.kind << " map " << c.map;
    }
}

// The salvage offer: an item without a formula is refused (126), a plain one is salvaged
// at once (128), an unusual one asks first (99), one worth keeping opens the window.
TEST_F(GmViewUiNotifyTest, ASalvageOfferIsAnsweredByTheItemsKind) {
    Enter(GameMap("flat.map"));
    const struct { uint32_t formulaPlusOne; uint32_t flags; uint32_t sent; uint32_t prompt; bool window; } s_cases[] = {
        { 0, 0, 126, 0, false },
        { 5, 0, 128, 0, false },
        { 5, 0x800000, 0, CHILD_ITEM_PROMPT_OTHER, false },
        { 5, 0x20000, 0, 0, true },
    };
    uint32_t item = 710;
    for (const auto & c : s_cases) {
        itemfeed::Summary s;
        s.formulaPlusOne = c.formulaPlusOne;
        s.flags = c.flags;
        itemfeed::DescribeDetail(++item, s, 1);
        s_itemSent.clear();
        const uint32_t offer[5] = { 0, item, 0, 0, 0 };
        GmViewItemPrompt(View(), offer);
        const Sent expected = c.sent ? Sent({ { c.sent } }) : Sent();
        EXPECT_EQ(expected, s_itemSent) << "flags " << c.flags;
        EXPECT_EQ(c.prompt != 0, FrameGetChild(View(), CHILD_ITEM_PROMPT_OTHER) != 0) << "flags " << c.flags;
        EXPECT_EQ(c.window, DialogGetFrame(View(), DLG_SALVAGE) != 0) << "flags " << c.flags;
        if (const FrameId prompt = FrameGetChild(View(), CHILD_ITEM_PROMPT_OTHER)) {
            Notify(CHILD_ITEM_PROMPT_OTHER, 11);
            ASSERT_FALSE(s_itemSent.empty());
            EXPECT_EQ(std::vector<uint32_t>({ 127 }), s_itemSent.back()) << "the first button salvages";
            FrameDestroy(prompt);
        }
        GmViewShowDialog(View(), DLG_SALVAGE, false, nullptr);
    }
}

} // namespace
} // namespace gmviewtest
