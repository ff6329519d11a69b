// The vendor window against the realm's merchant (tests/realm/servers/merchant.py): the
// game view opens the window for each service the merchant opens; a purchase, a
// scripted refusal, a collection of trophies and a craft go out as the server reads them
// ("game merchant sent") and come back as gold taken and items moved, which the window
// shows. Then a seeded storm of the merchant's dialog messages with the window open.
#include "../gmviewtest.h"
#include <map>
#include <string>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/uinamecreator.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "vd/ui/game/vendor/vnlist.h"

namespace vnrealmtest {

using namespace gmviewtest;

// merchant.py's merchant, goods, trophies, materials and first new item.
const uint32_t MERCHANT_AGENT = 26;
const uint32_t RATION = 9601, HORN = 9603, TROPHY_SAMPLE = 9610, REWARD = 9620, BLADE = 9630;
const uint32_t TROPHY_ONE = 9611, TROPHY_TWO = 9612, TROPHY_FOUR = 9613;
const uint32_t DUST_25 = 9641, DUST_15 = 9642;
const uint32_t NEW_FIRST = 9700;
const uint32_t GOLD = 1234;                                 // items.GOLD
const uint32_t CHILD_VENDOR = GM_VIEW_DIALOG_CHILD_BASE + DLG_VENDOR;
// Children of the pages.
const uint32_t BUY_BUTTON = 0, BUY_DETAIL = 4, BUY_QUANTITY = 5, BUY_BOX = 7;
const uint32_t COLLECT_MISSING = 1, COLLECT_BUTTON = 6;
const uint32_t CRAFT_BUTTON = 0, CRAFT_DETAIL = 4, CRAFT_QUANTITY = 6;

// A frame's place in its parent (y up) and size.
struct Box {
    float x, y, w, h;
};
Box BoxOf (FrameId frame) {
    FramePointF at = {};
    FrameSizeF size = {};
    FrameGetRects(frame, &at, &size, nullptr, nullptr);
    return { at.x, at.y, size.w, size.h };
}

class VendorRealmTest : public GmViewUiTest {
protected:
    void Start () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory() && ItemCliGetGold() == GOLD; }));
        ASSERT_EQ("", Realm("game merchant place"));
        ASSERT_TRUE(UntilPosted([] { return AgentIsValid(MERCHANT_AGENT); }));
    }
    // Service 6 opens in the row of its own.
    FrameId Window () const {
        return FrameGetChild(View(), m_npcRow ? GM_VIEW_DIALOG_CHILD_BASE + DLG_NPC_INTERACT_MERCHANT : CHILD_VENDOR);
    }
    FrameId Page (int32_t code) const {
        FrameId page = 0;
        if (const FrameId window = Window())
            FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(intptr_t)code, &page);
        return page;
    }
    // The merchant opens a service as a new interaction: its window's first page.
    FrameId Open (uint32_t kind) {
        m_npcRow = kind == CHAR_TRANSACTION_GUILD_ADJUST_FACTION;
        const FrameId before = Window();
        EXPECT_EQ("", Realm("game merchant open " + std::to_string(kind)));
        EXPECT_TRUE(UntilPosted([&] { return Window() && Window() != before && Page(0); }));
        return Page(0);
    }
    static void Click (FrameId page, uint32_t code) {
        FrameNotifyMsg notify = { FrameGetChild(page, code), code, CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
        MsgConnFlush(NetCliGetGameConn());
    }
    static void Select (FrameId page, uint32_t listCode, uint32_t item) {
        FrameSendMsg(CtlViewGetPage(FrameGetChild(page, listCode)), CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)item,
            nullptr);
    }
    static bool Enabled (FrameId page, uint32_t code) {
        return FrameIsEnabled(FrameGetChild(page, code));
    }
    static bool InBackpack (uint32_t item, uint32_t quantity) {
        return ItemCliValidate(item) && ItemCliGetBagSlot(item) == 0 && ItemCliGetQuantity(item) == quantity;
    }

    bool m_npcRow = false;
};

TEST_F(VendorRealmTest, APurchaseARefusalACollectionAndACraft) {
    ASSERT_NO_FATAL_FAILURE(Start());

    // The merchant's goods, titled with its name; the first is selected: two rations at 30.
    FrameId page = Open(CHAR_TRANSACTION_BUY);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::wstring(L"Trader Osk"), std::wstring(FrameGetTitleText(Window())));
    const FrameId detail = FrameGetChild(page, BUY_DETAIL);
    ASSERT_EQ(RATION, CtlGetMsg74(detail));
    FrameSendMsg(FrameGetChild(detail, BUY_QUANTITY), VN_QTY_MSG_SET, (void *)2, nullptr);
    ASSERT_TRUE(Enabled(page, BUY_BUTTON));
    Click(page, BUY_BUTTON);
    EXPECT_FALSE(Enabled(page, BUY_BUTTON)) << "pending";
    // Gold down by 60 and the new stack in the backpack; the answer ends the wait.
    ASSERT_TRUE(UntilPosted([] { return ItemCliGetGold() == GOLD - 60 && InBackpack(NEW_FIRST, 2); }));
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, BUY_BUTTON); }));
    EXPECT_EQ("83 1 60 - - 0 9601 02", Realm("game merchant sent"));
    EXPECT_FALSE(FrameGetChild(page, BUY_BOX));

    // The horn costs 1400 of the 1174 left: not affordable, Buy disabled.
    Select(page, 2, HORN);
    EXPECT_EQ(HORN, CtlGetMsg74(detail));
    EXPECT_FALSE(Enabled(page, BUY_BUTTON));

    // A scripted refusal: its reason's box, nothing moved, the page usable again.
    Select(page, 2, RATION);
    ASSERT_EQ("", Realm("game merchant refuse 5"));
    Click(page, BUY_BUTTON);
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(page, BUY_BOX) != 0; }));
    EXPECT_TRUE(Enabled(page, BUY_BUTTON));
    EXPECT_EQ(GOLD - 60, ItemCliGetGold());
    EXPECT_EQ("opened=1 done=1 refused=1 gold=1174 items=9700:2", Realm("game merchant info"));

    // A collection: five trophies wanted of stacks 1, 2 and 4; the 4-stack keeps 2.
    ASSERT_EQ("", Realm("game merchant trophies"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(TROPHY_FOUR) && ItemCliGetBagSlot(TROPHY_FOUR) == 0; }));
    page = Open(CHAR_TRANSACTION_COLLECT);
    ASSERT_TRUE(page);
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, COLLECT_BUTTON); }));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, COLLECT_MISSING)));
    Click(page, COLLECT_BUTTON);
    ASSERT_TRUE(UntilPosted([] { return InBackpack(NEW_FIRST + 1, 1) && !ItemCliValidate(TROPHY_ONE); }));
    EXPECT_FALSE(ItemCliValidate(TROPHY_TWO));
    EXPECT_EQ(2u, ItemCliGetQuantity(TROPHY_FOUR));
    // Two left of five: the missing line shows and collecting is off.
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(FrameGetChild(page, COLLECT_MISSING)); }));
    EXPECT_FALSE(Enabled(page, COLLECT_BUTTON));

    // A craft: 10 gold and 15 units of element 38 a blade; stacks 25 and 15 make two,
    // the 15 used up first and 15 of the 25.
    ASSERT_EQ("", Realm("game merchant materials"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(DUST_15) && ItemCliGetBagSlot(DUST_15) == 0; }));
    page = Open(CHAR_TRANSACTION_CRAFT);
    ASSERT_TRUE(page);
    Select(page, 2, BLADE);
    const FrameId quantity = FrameGetChild(FrameGetChild(page, CRAFT_DETAIL), CRAFT_QUANTITY);
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)9, nullptr);
    ASSERT_EQ(2u, CtlGetMsg70(quantity));
    ASSERT_TRUE(Enabled(page, CRAFT_BUTTON));
    Click(page, CRAFT_BUTTON);
    ASSERT_TRUE(UntilPosted([] { return InBackpack(NEW_FIRST + 2, 2) && !ItemCliValidate(DUST_15); }));
    EXPECT_EQ(GOLD - 60 - 20, ItemCliGetGold());
    EXPECT_EQ(10u, ItemCliGetQuantity(DUST_25));
    // Ten units make no blade: crafting is off.
    ASSERT_TRUE(UntilPosted([&] { return !Enabled(page, CRAFT_BUTTON); }));

    const std::string sent = Realm("game merchant sent");
    EXPECT_NE(std::string::npos, sent.find("|83 2 0 9611,9612,9613 010202 0 9620 01|")) << sent;
    EXPECT_NE(std::string::npos, sent.find("|83 3 20 9642,9641 0101 0 9630 02")) << sent;
    EXPECT_EQ("0", Realm("game count faults"));
}

// The merchant's dialog messages with random kinds, counts, values and goods, while the
// window holds all three services: the client logs and drops what it cannot show and
// lives on.
TEST_F(VendorRealmTest, AStormOfMerchantMessagesLeavesTheClientStanding) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Open(CHAR_TRANSACTION_BUY));
    ASSERT_EQ("", Realm("game merchant materials"));
    ASSERT_EQ("", Realm("game merchant trophies"));
    ASSERT_EQ("", Realm("game merchant open 2"));
    ASSERT_EQ("", Realm("game merchant open 3"));
    for (const uint32_t seed : { 1u, 2u, 3u }) {
        ASSERT_EQ("", Realm("game merchant fuzz " + std::to_string(seed) + " 300"));
        // The gold the server sends after the storm arrives behind it.
        const uint32_t gold = ItemCliGetGold();
        ASSERT_EQ("", Realm("game items send 323 1 1"));
        ASSERT_TRUE(UntilPosted([gold] { return ItemCliGetGold() == gold + 1; })) << seed;
    }
    // Still a merchant's window for a new interaction.
    EXPECT_TRUE(Open(CHAR_TRANSACTION_BUY));
}

// The same with the trader pages open: quotes (248), price lists (134) and trader
// services (206) at random over the player's scrolls.
TEST_F(VendorRealmTest, AStormOfTraderMessagesLeavesTheClientStanding) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game merchant scrolls 2"));
    for (const char * open : { "game merchant open 12", "game merchant open 13 2" }) {
        ASSERT_EQ("", Realm(open));
        ASSERT_TRUE(UntilPosted([&] { return Page(0) != 0; }));
        for (const uint32_t seed : { 4u, 5u }) {
            ASSERT_EQ("", Realm("game merchant fuzz " + std::to_string(seed) + " 300"));
            const uint32_t gold = ItemCliGetGold();
            ASSERT_EQ("", Realm("game items send 323 1 1"));
            ASSERT_TRUE(UntilPosted([gold] { return ItemCliGetGold() == gold + 1; })) << open << " " << seed;
        }
    }
    EXPECT_TRUE(Open(CHAR_TRANSACTION_BUY));
}

// A sale of part of a stack: 3 of the four-trophy stack (value 1 a unit) for 3 gold; the
// stack keeps 1 and the page takes the next sale.
TEST_F(VendorRealmTest, ASaleOfPartOfAStack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game merchant trophies"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(TROPHY_FOUR) && ItemCliGetBagSlot(TROPHY_FOUR) == 0; }));
    const FrameId page = Open(CHAR_TRANSACTION_SELL);
    ASSERT_TRUE(page);
    const FrameId pane = FrameGetChild(page, 3);
    const FrameId row = (FrameId)FrameSendMsg(pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)TROPHY_FOUR, nullptr);
    ASSERT_TRUE(row);
    FrameMouseMsg click = {};
    click.buttonState = 1;
    FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    const FrameId detail = FrameGetChild(page, 2);
    ASSERT_EQ(TROPHY_FOUR, CtlGetMsg74(detail));
    const FrameId quantity = FrameGetChild(detail, 6);
    EXPECT_EQ(4u, CtlGetMsg70(quantity)) << "the whole stack by default";
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)3, nullptr);
    ASSERT_TRUE(Enabled(page, 1));
    Click(page, 1);
    EXPECT_FALSE(Enabled(page, 1)) << "pending";
    ASSERT_TRUE(UntilPosted([] { return ItemCliGetGold() == GOLD + 3 && InBackpack(TROPHY_FOUR, 1); }));
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 1); }));
    // The realm keeps what earlier tests sent: the sale is the last.
    const std::string sent = Realm("game merchant sent");
    const std::string sale = "83 11 0 9613 03 3 - -";
    ASSERT_GE(sent.size(), sale.size());
    EXPECT_EQ(sale, sent.substr(sent.size() - sale.size())) << sent;
}

// Trading by quotes: the trader prices the scrolls as the sell page opens, quotes a
// stack of 5 in batches of 2 at 2 x 7, takes it for 14 gold; sells its stock item at its
// quote of 40; a quote given up by a tab switch reaches it as 81.
TEST_F(VendorRealmTest, TradingByQuotes) {
    const uint32_t SCROLL = 9810, STOCK = 9801;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game merchant scrolls 2"));
    ASSERT_TRUE(UntilPosted([&] { return ItemCliValidate(SCROLL + 1) && ItemCliGetBagSlot(SCROLL + 1) == 0; }));
    const uint32_t gold = ItemCliGetGold();
    const FrameId before = Window();
    ASSERT_EQ("", Realm("game merchant open 13 2"));
    ASSERT_TRUE(UntilPosted([&] { return Window() && Window() != before && Page(0); }));
    FrameId page = Page(0);
    const FrameId pane = FrameGetChild(page, 6);
    const FrameId row = (FrameId)FrameSendMsg(pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)SCROLL, nullptr);
    ASSERT_TRUE(row);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(FrameGetChild(row, 4)); })) << "priced by the trader";
    FrameMouseMsg click = {};
    click.buttonState = 1;
    FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    ASSERT_TRUE(Enabled(page, 2));
    Click(page, 2);
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 3); }));
    Click(page, 3);
    ASSERT_TRUE(UntilPosted([&] { return ItemCliGetGold() == gold + 14 && !ItemCliValidate(SCROLL); }));

    ASSERT_EQ("", Realm("game merchant open 12"));
    ASSERT_TRUE(UntilPosted([&] {
        return Page(0) && Page(0) != page && CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(Page(0), 18)), STOCK);
    }));
    page = Page(0);
    Select(page, 18, STOCK);
    ASSERT_TRUE(Enabled(page, 14));
    Click(page, 14);
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 1); }));
    Click(page, 1);
    ASSERT_TRUE(UntilPosted([&] { return ItemCliGetGold() == gold + 14 - 40; }));
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 14); }));
    // A quote asked for, then another tab: given up with the trader.
    Click(page, 14);
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 1); }));
    FrameSendMsg(page, VN_PAGE_MSG_TAB_CHANGED, nullptr, nullptr);
    MsgConnFlush(NetCliGetGameConn());
    ASSERT_TRUE(UntilPosted([&] {
        const std::string sent = Realm("game merchant sent");
        return sent.size() >= 5 && sent.substr(sent.size() - 5) == "81 12";
    }));
}

// The account name: the own character's name, retyped, goes out as 84; the realm's record
// comes back with its answer and the window closes; a refusal first shows its reason.
TEST_F(VendorRealmTest, AnAccountName) {
    ASSERT_NO_FATAL_FAILURE(Start());
    FrameId page = Open(CHAR_TRANSACTION_ACCOUNT_NAME);
    ASSERT_TRUE(page);
    // The page lays itself out: the prompt at the top, the names under it, the set and
    // exit buttons side by side along the bottom, exit at the right.
    Turn();
    const Box intro = BoxOf(FrameGetChild(page, 0)), names = BoxOf(FrameGetChild(page, 1));
    const Box exit = BoxOf(FrameGetChild(page, 2)), set = BoxOf(FrameGetChild(page, 3));
    for (const Box & box : { intro, names, exit, set }) {
        EXPECT_GT(box.w, 0);
        EXPECT_GT(box.h, 0);
    }
    EXPECT_GE(intro.y, names.y + names.h) << "the prompt above the names";
    EXPECT_GE(names.y, set.y + set.h) << "the names above the buttons";
    EXPECT_EQ(set.y, exit.y);
    EXPECT_LT(set.x + set.w, exit.x + 1) << "set, then exit at the right";
    const FrameId list = CtlViewGetPage(FrameGetChild(page, 1));
    uint32_t item = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &item);
    ASSERT_TRUE(item) << "the own name at least";
    TArray<wchar_t> name;
    FrameSendMsg(CtlFrameListGetItemFrameId(list, item), VN_ITEM_MSG_GET_TEXT, &name, nullptr);
    const std::wstring chosen = name.Ptr();
    auto setAndConfirm = [&] {
        ASSERT_TRUE(Enabled(page, 3));
        Click(page, 3);
        const FrameId confirm = FrameGetChild(page, 4);
        ASSERT_TRUE(confirm);
        // The question at the top, the name box under it, the buttons at the bottom.
        Turn();
        const Box text = BoxOf(FrameGetChild(confirm, 0)), box = BoxOf(FrameGetChild(confirm, 1));
        const Box okBox = BoxOf(FrameGetChild(confirm, 2)), cancelBox = BoxOf(FrameGetChild(confirm, 3));
        EXPECT_GT(text.h, 0);
        EXPECT_GE(text.y, box.y + box.h) << "the question above the name box";
        EXPECT_GE(box.y, okBox.y + okBox.h) << "the name box above the buttons";
        EXPECT_EQ(okBox.y, cancelBox.y);
        const FrameId edit = FrameGetChild(confirm, 1);
        CtlEditSetText(edit, chosen.c_str());
        FrameNotifyMsg changed = { edit, 1, CTL_EDIT_NOTIFY_CHANGED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(confirm), FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
        ASSERT_TRUE(Enabled(confirm, 2));
        FrameNotifyMsg ok = { confirm, 4, VN_ACCT_CONFIRM_NOTIFY_OK, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &ok, nullptr);
        MsgConnFlush(NetCliGetGameConn());
    };
    ASSERT_EQ("", Realm("game merchant refuse 2"));
    setAndConfirm();
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(page, 5) != 0; })) << "the refusal's box";
    setAndConfirm();
    ASSERT_TRUE(UntilPosted([&] { return !Window(); }));
    const CharCliAcctNameData * record = CharCliGetAcctNameData();
    ASSERT_TRUE(record);
    EXPECT_EQ(chosen, std::wstring(record->name));
}

// The third colour each name text is given, by frame.
std::map<FrameId, uint32_t> s_nameColors;
uint32_t NameColorSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_TEXTML_MSG_TEXT_COLOR && data)
        s_nameColors[hdr.frameId] = *(const uint32_t *)data;
    return FrameDefProc(hdr, data, result);
}

// A customization: the customizable item selected, 50 gold paid, the item named for the
// character; its name turns grey in the list and the detail once it is customized.
TEST_F(VendorRealmTest, ACustomization) {
    const uint32_t ITEM = 9820;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game merchant customizable"));
    ASSERT_TRUE(UntilPosted([&] { return ItemCliValidate(ITEM) && ItemCliGetBagSlot(ITEM) == 0; }));
    const uint32_t gold = ItemCliGetGold();
    const FrameId page = Open(CHAR_TRANSACTION_CUSTOMIZE);
    ASSERT_TRUE(page);
    const FrameId row = (FrameId)FrameSendMsg(FrameGetChild(page, 3), VN_INV_MSG_ENTRY, (void *)(uintptr_t)ITEM,
        nullptr);
    ASSERT_TRUE(row);
    const FrameId rowName = FrameGetChild(row, VN_ITEM_CHILD_NAME);
    const FrameId detailName = FrameGetChild(FrameGetChild(page, 2), VN_ITEM_CHILD_NAME);
    ASSERT_TRUE(rowName && detailName);
    s_nameColors.clear();
    for (FrameId name : { rowName, detailName })
        FrameAddClass(name, NameColorSpy, 0);
    FrameMouseMsg click = {};
    click.buttonState = 1;
    FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    EXPECT_EQ(0xFFF0F0F0u, s_nameColors[detailName]) << "not customized yet";
    ASSERT_TRUE(Enabled(page, 1));
    Click(page, 1);
    ASSERT_TRUE(UntilPosted([&] { return ItemCliGetGold() == gold - 50 && ItemCliHasCustomName(ITEM); }));
    EXPECT_FALSE(Enabled(page, 1)) << "a customized item is customized once";
    EXPECT_TRUE(UntilPosted([&] { return s_nameColors[rowName] == 0xFFA0A0A0u && s_nameColors[detailName] == 0xFFA0A0A0u; }))
        << std::hex << s_nameColors[rowName] << " " << s_nameColors[detailName];
}

// The guild services through the realm (merchant.py's guild services, guild.py's guild):
// a guild registered, one of its services, a faction contribution and a cape bought,
// each seen in the realm's guild and come back as the guild client's state; and a
// refused cape's box.
TEST_F(VendorRealmTest, AGuildRegisteredItsServiceFactionAndCapeBought) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game merchant wealth 60000"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliGetGold() == GOLD + 60000; }));
    const auto type = [](FrameId edit, const wchar_t text[]) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    };

    // Registration: the name and tag typed, Register; the realm's guild 4 is joined and
    // the window closes.
    FrameId page = Open(CHAR_TRANSACTION_GUILD_REGISTER);
    ASSERT_TRUE(page);
    const FrameId form = CtlViewGetPage(FrameGetChild(page, 2));
    type(FrameGetChild(FrameGetChild(form, 0), UI_NAME_CREATOR_CHILD_EDIT), L"Iron Wardens");
    type(FrameGetChild(FrameGetChild(form, 1), UI_NAME_CREATOR_CHILD_EDIT), L"IRW");
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 0); }));
    Click(page, 0);
    ASSERT_TRUE(UntilPosted([&] { return !Window() && GuildCliGetPlayerGuildId() == 4; }));
    EXPECT_EQ(std::wstring(L"Iron Wardens"), std::wstring(GuildCliGetName(0)));
    EXPECT_EQ(GOLD + 60000 - 100, ItemCliGetGold());
    const std::string sent = Realm("game merchant sent");
    EXPECT_EQ("60 100 Iron~Wardens IRW", sent.substr(sent.rfind('|') + 1)) << "the realm's requests are the run's";

    // Services 1, 6 and 12 offered; 6 bought for 25000: owned once the realm answers.
    page = Open(CHAR_TRANSACTION_GUILD_ADD_SERVICE);
    ASSERT_TRUE(page);
    const FrameId list = CtlViewGetPage(FrameGetChild(page, 3));
    CtlFrameListSelect(list, 6);
    ASSERT_TRUE(Enabled(page, 1));
    Click(page, 1);
    const FrameId entry = CtlFrameListGetItemFrameId(list, 6);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(FrameGetChild(entry, 1)); })) << "shown owned";
    EXPECT_FALSE(Enabled(page, 1));
    EXPECT_EQ(GOLD + 60000 - 100 - 25000, ItemCliGetGold());

    // Faction 1: the realm's 6000 points let the player give 5000 once the name is typed.
    page = Open(CHAR_TRANSACTION_GUILD_ADJUST_FACTION);
    ASSERT_TRUE(page);
    ASSERT_TRUE(UntilPosted([&] { return FrameIsShown(FrameGetChild(page, 4)); }));
    wchar_t name[21] = {};
    ChatCopyName(name, CharCliPlayerGetCharName(MissionCliGetPlayerId()), 21);
    ASSERT_TRUE(name[0]);
    type(FrameGetChild(FrameGetChild(page, 4), 2), name);
    ASSERT_TRUE(UntilPosted([&] { return Enabled(page, 2); }));
    Click(page, 2);
    ASSERT_TRUE(UntilPosted([] {
        uint32_t faction = 0, points = 0;
        GuildCliGetAllianceFaction(&faction, &points);
        return faction == 1 && points == 5000;
    }));
    ASSERT_TRUE(UntilPosted([&] { return !FrameIsShown(FrameGetChild(page, 4)); })) << "1000 points left";

    // The tabard: a refusal first (its box), then the design bought becomes the guild's.
    page = Open(CHAR_TRANSACTION_GUILD_TABARD);
    ASSERT_TRUE(page);
    ASSERT_TRUE(Enabled(page, 6));
    ASSERT_EQ("", Realm("game merchant refuse 12"));
    Click(page, 6);
    ASSERT_TRUE(UntilPosted([&] { return FrameGetChild(page, 10) != 0; }));
    EXPECT_TRUE(FrameGetChild(page, 0)) << "the help text stays";
    ASSERT_TRUE(Enabled(page, 6));
    Click(page, 6);
    ASSERT_TRUE(UntilPosted([&] { return !Window(); }));
    GuildCape cape = {};
    ASSERT_TRUE(UntilPosted([&] { return GuildCliGetCape(0, &cape); }));
    std::string words;
    for (uint32_t word : cape.words)
        words += (words.empty() ? "" : ",") + std::to_string(word);
    EXPECT_EQ("guild=4 name=Iron~Wardens tag=IRW services=6 points=5000 cape=" + words, Realm("game guild info"));
    EXPECT_EQ(GOLD + 60000 - 100 - 25000 - 500, ItemCliGetGold());
}

// The merchant's dialog messages at random with each guild page open, the tabard's full
// form among them (the realm's guild joined): the client logs and drops what it cannot
// show and lives on.
TEST_F(VendorRealmTest, AStormOfMerchantMessagesOverTheGuildPages) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game guild setup"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetPlayerGuildId() != 0; }));
    uint32_t seed = 20;
    for (const uint32_t kind : { CHAR_TRANSACTION_GUILD_TABARD, CHAR_TRANSACTION_GUILD_ADD_SERVICE,
                                 CHAR_TRANSACTION_GUILD_ADJUST_FACTION, CHAR_TRANSACTION_GUILD_REGISTER }) {
        ASSERT_TRUE(Open(kind)) << kind;
        ASSERT_EQ("", Realm("game merchant fuzz " + std::to_string(seed++) + " 300"));
        const uint32_t gold = ItemCliGetGold();
        ASSERT_EQ("", Realm("game items send 323 1 1"));
        ASSERT_TRUE(UntilPosted([gold] { return ItemCliGetGold() == gold + 1; })) << kind;
    }
    EXPECT_TRUE(Open(CHAR_TRANSACTION_BUY));
}

}   // namespace vnrealmtest
