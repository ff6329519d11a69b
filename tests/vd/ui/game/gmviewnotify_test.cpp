// The game view's child notifications and item prompts: an item dropped on the world
// (at once, split first, or confirmed near a trade), the merchant window's size, a trade
// started twice, what a drag over the world would do, the salvage offer's answers, the
// party tags over players in outposts and the promotion dialog; and, against the realm,
// what the game server reads of the view's drops, requests and answers.
#include "gmviewtest.h"
#include <cstring>
#include <string>
#include "base/rtl/str.h"
#include "engine/frame/frame_local.h"
#include "vd/item/itemfeed.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/agenttext/agenttext.h"
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/party/partytest.h"
#include "vd/ui/game/inventory/inv.h"
#include "vd/ui/game/party/party.h"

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
    // A kind without a page, even as a new interaction, leaves the window alone.
    const FrameId open = FrameGetChild(View(), CHILD_VENDOR);
    for (const uint32_t kind : { 7u, 17u, 255u }) {
        const CharCliDialogHeader request = { kind, 0, 0, 1 };
        GmViewOpenVendor(View(), &request);
        EXPECT_EQ(open, FrameGetChild(View(), CHILD_VENDOR)) << kind;
    }
}

// A merchant's layout is the game view's form (the form places the window among the
// other dialogs, big for kinds 8 and 9); the window keeps its own name, and its page
// control fills it.
TEST_F(GmViewUiNotifyTest, AMerchantLayoutIsTheViewsForm) {
    Enter(GameMap("flat.map"));
    const struct { uint32_t kind; const wchar_t * form; } s_cases[] = {
        { 1, L"GmView-Vendor" }, { 8, L"GmView-Vendor-Big" },
    };
    for (const auto & c : s_cases) {
        const CharCliDialogHeader request = { c.kind, 0, 0, 1 };
        GmViewOpenVendor(View(), &request);
        const FrameId vendor = FrameGetChild(View(), CHILD_VENDOR);
        ASSERT_TRUE(vendor) << c.kind;
        EXPECT_EQ(StrHashI(c.form), FrameFromPublicId(View())->form.m_formHash) << c.kind;
        EXPECT_NE(StrHashI(c.form), FrameFromPublicId(vendor)->form.m_formHash) << c.kind;
        Turn();
        FramePointF at;
        FrameSizeF window = {}, pages = {};
        FrameGetRects(vendor, &at, &window, nullptr, nullptr);
        FrameGetRects(FrameGetChild(vendor, 0), &at, &pages, nullptr, nullptr);
        EXPECT_GT(pages.w, 0.0f) << c.kind;
        EXPECT_GT(pages.h, 0.0f) << c.kind;
        EXPECT_LE(pages.w, window.w) << c.kind;
        EXPECT_LE(pages.h, window.h) << c.kind;
        if (c.kind == 8) {
            EXPECT_EQ(640.0f, window.w) << "the big form's width";
        }
    }
}

// The faction service opens in its own row and names its partner each time, even in a
// window that exists; other services title only a window they create.
TEST_F(GmViewUiNotifyTest, TheFactionServiceRetitlesItsWindow) {
    const TextId TEXT_STALE = 964;
    Enter(GameMap("flat.map"));
    const struct { uint32_t kind; uint32_t child; bool retitled; } s_cases[] = {
        { 6, GM_VIEW_DIALOG_CHILD_BASE + DLG_NPC_INTERACT_MERCHANT, true },
        { 1, CHILD_VENDOR, false },
    };
    for (const auto & c : s_cases) {
        const CharCliDialogHeader request = { c.kind, 0, 0, 1 };
        GmViewOpenVendor(View(), &request);
        const FrameId window = FrameGetChild(View(), c.child);
        ASSERT_TRUE(window) << c.kind;
        // Titles decode in the background: each is read once it has decoded.
        ASSERT_TRUE(Until([window] { return *FrameGetTitleText(window) != 0; })) << c.kind;
        const std::wstring named = FrameGetTitleText(window);
        FrameSetTitle(window, TextFromId(TEXT_STALE));
        ASSERT_TRUE(Until([window, &named] { return *FrameGetTitleText(window) && named != FrameGetTitleText(window); }));
        const std::wstring stale = FrameGetTitleText(window);
        const CharCliDialogHeader again = { c.kind, 0, 0, 0 };
        GmViewOpenVendor(View(), &again);
        ASSERT_EQ(window, FrameGetChild(View(), c.child)) << c.kind;
        const std::wstring want = c.retitled ? named : stale;
        EXPECT_TRUE(Until([window, &want] { return want == FrameGetTitleText(window); }))
            << c.kind << ": " << FrameGetTitleText(window);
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
// at once (128), an unusual one asks first (99), one worth keeping opens the window with
// the remembered target and tool. The kit's kind is the remembered tool's: an expert kit
// salvages at once or asks about a part worth keeping (98). Without a remembered tool the
// window could not follow it: declined.
TEST_F(GmViewUiNotifyTest, ASalvageOfferIsAnsweredByTheItemsKind) {
    Enter(GameMap("flat.map"));
    const uint32_t KIT = 730, EXPERT_KIT = 731, CHILD_ITEM_PROMPT = 98;
    const uint32_t MOD_TOOL = 606;
    for (uint32_t kit : { KIT, EXPERT_KIT }) {
        itemfeed::Summary s;
        s.type = 29;
        itemfeed::DescribeDetail(kit, s, 1, L"", { MOD_TOOL << 20 | (kit == KIT ? 2u : 3u) << 8 });
    }
    const struct { uint32_t formulaPlusOne; uint32_t flags; uint32_t tool; uint32_t sent; uint32_t prompt; bool window; }
    s_cases[] = {
        { 0, 0, KIT, 126, 0, false },
        { 5, 0, KIT, 128, 0, false },
        { 5, 0x800000, KIT, 0, CHILD_ITEM_PROMPT_OTHER, false },
        { 5, 0x20000, KIT, 0, 0, true },
        { 5, 0x20000, 0, 126, 0, false },
        { 5, 0x20000, EXPERT_KIT, 0, CHILD_ITEM_PROMPT, false },
        { 5, 0, EXPERT_KIT, 128, 0, false },
    };
    uint32_t item = 710;
    for (const auto & c : s_cases) {
        itemfeed::Summary s;
        s.formulaPlusOne = c.formulaPlusOne;
        s.flags = c.flags;
        itemfeed::DescribeDetail(++item, s, 1);
        const uint32_t context[2] = { c.tool ? item : 0, c.tool };
        Broadcast(INV_UI_MSG_SALVAGE, context);
        s_itemSent.clear();
        const uint32_t offer[5] = { 0, item, 0, 0, 0 };
        GmViewItemPrompt(View(), offer);
        const Sent expected = c.sent ? Sent({ { c.sent } }) : Sent();
        EXPECT_EQ(expected, s_itemSent) << "flags " << c.flags << " tool " << c.tool;
        EXPECT_EQ(c.prompt == CHILD_ITEM_PROMPT_OTHER, FrameGetChild(View(), CHILD_ITEM_PROMPT_OTHER) != 0)
            << "flags " << c.flags;
        EXPECT_EQ(c.prompt == CHILD_ITEM_PROMPT, FrameGetChild(View(), CHILD_ITEM_PROMPT) != 0)
            << "flags " << c.flags << " tool " << c.tool;
        EXPECT_EQ(c.window, DialogGetFrame(View(), DLG_SALVAGE) != 0) << "flags " << c.flags << " tool " << c.tool;
        if (const FrameId prompt = FrameGetChild(View(), CHILD_ITEM_PROMPT_OTHER)) {
            Notify(CHILD_ITEM_PROMPT_OTHER, 11);
            ASSERT_FALSE(s_itemSent.empty());
            EXPECT_EQ(std::vector<uint32_t>({ 127 }), s_itemSent.back()) << "the first button salvages";
            FrameDestroy(prompt);
        }
        if (const FrameId prompt = FrameGetChild(View(), CHILD_ITEM_PROMPT))
            FrameDestroy(prompt);
        GmViewShowDialog(View(), DLG_SALVAGE, false, nullptr);
    }
}

// A player's tag over its character (0x4000000 + agent, style 0x100, layer -7) comes
// with a link of the player (0x10000048) in an outpost outside region 1, map types 19
// and 13 and map flags 0x80000 and 0x10, when the player's relation record names the
// player. Every refresh replaces the old tag.
TEST_F(GmViewUiNotifyTest, PartyTagsMarkLinkedPlayersInOutposts) {
    Enter(GameMap("flat.map"));
    const uint32_t OWN = 1, OTHER = 2, LEADER = 3, AGENT = 22, NO_VIEW_PLAYER = 4;
    const uint32_t TAG = 0x4000000 + AGENT, LINK = 0x10000048;
    missiontest::Context().playerId = OWN;
    AgentMsgRegister();
    CharMsgRegister();
    agenttest::Create create;
    create.agent = AGENT;
    create.dataWord = CHAR_CLASS_PLAYER_BASE + OTHER;
    agenttest::Dispatch(create.Record());
    ASSERT_TRUE(AvValidate(AGENT));
    CharCliPlayerRow(OTHER)->agent = AGENT;
    CharCliPlayerRow(NO_VIEW_PLAYER)->agent = 23;
    CharCliPlayerRow(LEADER)->followers.player = LEADER;
    enum { NONE, WHITE, CYAN };     // by the relation's kind: 1 white, else cyan
    const struct {
        uint32_t map, region, type, flags;
        uint32_t player, leader, kind;
        int tag;
    } s_cases[] = {
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0, OTHER, OTHER, 1, WHITE },
        { MISSION_CLI_MAP_OUTPOST, 2, 3, 0x4, OTHER, OTHER, 0, CYAN },
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0, OTHER, OTHER, 2, CYAN },
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0, OTHER, LEADER, 1, NONE },       // names its leader
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0, OTHER, 0, 1, NONE },            // no relation
        { MISSION_CLI_MAP_GAME, 0, 0, 0, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 1, 0, 0, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 0, 19, 0, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 0, 13, 0, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0x80000, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0x10, OTHER, OTHER, 1, NONE },
        { MISSION_CLI_MAP_OUTPOST, 0, 0, 0, NO_VIEW_PLAYER, NO_VIEW_PLAYER, 1, NONE },
    };
    for (const auto & c : s_cases) {
        // An earlier tag stays until the next refresh in a map that has tags.
        if (const FrameId old = FrameGetChild(View(), TAG))
            FrameDestroy(old);
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.region = c.region;
        row.mapType = c.type;
        row.flags = c.flags;
        ConstMissionStandIn(GM_TEST_MAP, row);
        missiontest::Context().map = c.map;
        CharCliPlayerRow(c.player)->leader = c.leader;
        CharCliPlayerRow(c.player)->followers.player = c.player;
        CharCliPlayerRow(c.player)->followers.state = c.kind;
        FrameBroadcastMsg(LINK, (void *)(uintptr_t)c.player, nullptr);
        const FrameId tag = FrameGetChild(View(), TAG);
        const std::string where = "map " + std::to_string(c.map) + " region " + std::to_string(c.region) + " type "
            + std::to_string(c.type) + " flags " + std::to_string(c.flags) + " player " + std::to_string(c.player)
            + " leader " + std::to_string(c.leader);
        ASSERT_EQ(c.tag != NONE, tag != 0) << where;
        if (!tag)
            continue;
        EXPECT_TRUE(FrameHasClass(tag, AtPartyProc));
        EXPECT_TRUE(FrameTestStyles(tag, 0x100));
    }
    // A link that no longer qualifies takes the old tag away; the own player has none.
    ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    CharCliPlayerRow(OTHER)->leader = OTHER;
    FrameBroadcastMsg(LINK, (void *)(uintptr_t)OTHER, nullptr);
    ASSERT_TRUE(FrameGetChild(View(), TAG));
    CharCliPlayerRow(OTHER)->leader = LEADER;
    FrameBroadcastMsg(LINK, (void *)(uintptr_t)OTHER, nullptr);
    EXPECT_FALSE(FrameGetChild(View(), TAG));
    CharCliPlayerRow(OWN)->agent = AGENT;
    CharCliPlayerRow(OWN)->leader = OWN;
    CharCliPlayerRow(OWN)->followers.player = OWN;
    FrameBroadcastMsg(LINK, (void *)(uintptr_t)OWN, nullptr);
    EXPECT_FALSE(FrameGetChild(View(), TAG));
}

// The promotion dialog of kind 0..2 (0x10000144..0x10000146) is child 270 with its
// hint class: kind 0 centred on the interface (its styles keep it there whatever its
// size), the others 25 from the left and 198 below the top; a new one replaces the old
// at once, the first fades in over 0.5 s.
TEST_F(GmViewUiNotifyTest, ThePromotionDialogIsPlacedByItsKindAndReplacesTheLast) {
    Enter(GameMap("flat.map"));
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    const struct { uint32_t kind; uint32_t styles; bool centred; float x, y; } s_cases[] = {
        { 0, 0x330, true, 0, 0 },
        { 1, 0x320, false, 25, screen.h - 198 },
        { 2, 0x320, false, 25, screen.h - 198 },
    };
    FrameId last = 0;
    uint32_t words[4] = { 7, 0, 0, 0 };     // the longest record, type 1's
    for (const auto & c : s_cases) {
        FrameBroadcastMsg(0x10000144 + c.kind, words, nullptr);
        const FrameId dialog = FrameGetChild(View(), 270);
        ASSERT_TRUE(dialog) << c.kind;
        EXPECT_FALSE(FrameIsValid(last)) << "replaced";
        EXPECT_TRUE(FrameHasClass(dialog, GmPromotionProc));
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlHintProc));
        EXPECT_EQ(c.styles, FrameTestStyles(dialog, 0xFFF)) << c.kind;
        EXPECT_TRUE(FrameGetChild(dialog, GM_PROMOTION_CHILD_TEXT)) << c.kind;
        if (!last) {
            EXPECT_FLOAT_EQ(0, FrameGetOpacity(dialog)) << "the first fades in";
            Turn(250);
            EXPECT_NEAR(0.5f, FrameGetOpacity(dialog), 0.1f);
            Turn(300);
        }
        else
            Turn();
        EXPECT_FLOAT_EQ(1, FrameGetOpacity(dialog)) << c.kind;
        FramePointF at;
        FrameSizeF size;
        FrameGetRects(dialog, &at, &size, nullptr, nullptr);
        const FramePointF expected = c.centred ? FramePointF{ (screen.w - size.w) / 2, (screen.h - size.h) / 2 }
                                               : FramePointF{ c.x, c.y };
        EXPECT_NEAR(expected.x, at.x, 1) << c.kind;
        EXPECT_NEAR(expected.y, at.y, 1) << c.kind;
        last = dialog;
    }
}

// A party window made while the map choice is open (the player opened it again) is told
// it waits for that choice: its enter button stays off until the choice closes.
TEST_F(GmViewUiNotifyTest, APartyWindowMadeWhileTheMapChoiceIsOpenWaitsForIt) {
    Enter(GameMap("flat.map"));
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    partytest::SetOwnParty(7, { 1 });
    partytest::SetServerState(false, false, true);
    const uint32_t maps[] = { GM_TEST_MAP };
    const uint32_t foes[] = { 1, 2, 3 };
    const PartyUiFormation formation = { maps, 1, foes, 1 };
    ASSERT_TRUE(GmViewShowDialog(View(), DLG_SELECT_MISSION, true, (void *)&formation));
    GmViewShowPartyWindow(View(), true);
    const FrameId party = FrameGetChild(View(), GM_VIEW_CHILD_PARTY);
    ASSERT_TRUE(party);
    const FrameId enter = FrameGetChild(FrameGetChild(party, PT_FRAME_CHILD_FORMATION), PT_FORM_CHILD_ENTER);
    ASSERT_TRUE(enter);
    EXPECT_FALSE(FrameIsEnabled(enter));
    GmViewShowDialog(View(), DLG_SELECT_MISSION, false, nullptr);
    EXPECT_TRUE(FrameIsEnabled(enter)) << "the choice closed";
}

//===========================================================================
// Against the realm
//===========================================================================
// The game server reads what the view sends: a single item dropped on the world (50
// {item, 1}) at once, and after a trade only once its prompt's first button is pressed;
// gold split off (53), a trade request (79), the salvage prompts' answers (128, 126,
// 127) and the upgrade's requests (134 {inventory, item}, then 133).
TEST_F(GmViewUiNotifyTest, TheGameServerReadsTheViewsDropsRequestsAndAnswers) {
    Enter(GameMap("flat.map"));
    ConnectRealm();
    EnterAgents();
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    itemfeed::Item(SINGLE, 1, 0, 0, 1);
    const std::string single = std::to_string(SINGLE);
    const auto Read = [this] { return RealmRequests({ "50 ", "53 ", "79 " }); };
    RealmRequests({});
    const std::string itemsBefore = Realm("game items sent");

    GmViewGetState().lastTradeTime = TimeGetMs() - 600000;
    GmViewDropItemPrompt(View(), SINGLE);
    EXPECT_EQ(std::vector<std::string>({ "50 " + single + " 1" }), Read()) << "dropped at once";
    GmViewGetState().lastTradeTime = TimeGetMs();
    GmViewDropItemPrompt(View(), SINGLE);
    EXPECT_EQ(std::vector<std::string>(), Read()) << "after a trade the prompt comes first";
    ASSERT_TRUE(FrameGetChild(View(), CHILD_DROP_CONFIRM));
    Notify(CHILD_DROP_CONFIRM, 11);
    Notify(105, 6, 250);
    FrameBroadcastMsg(GM_UI_MSG_TRADE_REQUEST, (void *)(uintptr_t)OWN_AGENT, nullptr);
    EXPECT_EQ(std::vector<std::string>({ "50 " + single + " 1", "53 250", "79 " + std::to_string(OWN_AGENT) }), Read());

    const uint32_t UPGRADE = 704;
    itemfeed::Item(UPGRADE, 1, 0, 0, 1);
    itemfeed::Equip(UPGRADE, 0);
    Notify(98, 11);
    Notify(98, 9);
    Notify(99, 11);
    const uint32_t target[4] = { 0, 5, UPGRADE, UPGRADE };
    FrameBroadcastMsg(0x100001A1, (void *)target, nullptr);
    const uint32_t value[2] = { 0, 9 };
    FrameBroadcastMsg(0x10000106, (void *)value, nullptr);
    RealmRequests({});
    const std::string items = Realm("game items sent");
    const std::string expected = "128|126|127|134 " + std::to_string(itemfeed::INVENTORY) + " " + std::to_string(UPGRADE)
        + "|133 5 " + std::to_string(UPGRADE);
    ASSERT_GE(items.size(), expected.size());
    EXPECT_EQ(expected, items.substr(items.size() - expected.size())) << "before: " << itemsBefore;
}

} // namespace
} // namespace gmviewtest
