// PvP item creation's rules: the pages, what a list offers, the order of its entries and
// what a creation asks for.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "vd/item/itemcli.h"
#include "vd/ui/game/pvpitem/pvpitem.h"

namespace pvpitemtest {

TEST(PvpItemRules, PagesSlotsAndTheOpeningPage) {
    EXPECT_TRUE(PvpItemTypeIsOnPage(26, 0));
    EXPECT_TRUE(PvpItemTypeIsOnPage(28, 1));
    EXPECT_TRUE(PvpItemTypeIsOnPage(39, 2));
    EXPECT_FALSE(PvpItemTypeIsOnPage(26, 1));
    const uint32_t slots[PVP_ITEM_PAGES] = { 0, 0, 1, 4, 2, 6, 3, 5 };
    for (uint32_t page = 0; page < PVP_ITEM_PAGES; ++page)
        EXPECT_EQ(slots[page], PvpItemPageSlot(page)) << page;
    // An armour slot's own type stands in for an item of upgrades only.
    EXPECT_EQ(16u, PvpItemSlotType(4));
    EXPECT_EQ(PVP_ITEM_TYPE_NONE, PvpItemSlotType(0));
    struct Case { uint32_t slot0, slot1, page; };
    const Case cases[] = {
        { 22, 12, 1 },                                      // the main hand decides
        { PVP_ITEM_TYPE_NONE, 24, 2 },                      // else the off hand
        { PVP_ITEM_TYPE_NONE, PVP_ITEM_TYPE_NONE, 3 },      // no weapon: the helm
        { 7, PVP_ITEM_TYPE_NONE, 3 },                       // a type on no weapon page
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.page, PvpItemWeaponPage(c.slot0, c.slot1)) << c.slot0 << " " << c.slot1;
}

TEST(PvpItemRules, UnlockListsAcceptTheirTypesAndTheTablesOthers) {
    struct Case { uint32_t list, unlock; bool accepted; };
    const Case cases[] = {
        { 26, 26, true }, { 2, 38, true }, { 36, 40, true }, { 2, 39, false },
        { 16, 0, true }, { 19, 0, true }, { 16, 19, false },     // armour takes type 0 whatever its own
        { 12, 39, true }, { 24, 40, true }, { 12, 37, false },
        { 22, 41, true }, { 26, 37, true }, { 22, 38, false },
        { PVP_ITEM_TYPE_NONE, 41, true }, { PVP_ITEM_TYPE_NONE, 0, true },   // 46: every type
        { 8, 40, false },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.accepted, PvpItemUnlockTypeAccepted(c.list, c.unlock)) << c.list << " takes " << c.unlock;
}

TEST(PvpItemRules, ListsOfferRowsOfTheirProfessionPageCampaignAndMask) {
    ConstItemPvp item = {};
    item.fileId = 1;
    item.itemType = 26;
    item.profession = 3;
    item.campaign = 2;
    item.itemFlags = 0x10000;
    PvpItemListFacts facts = { 0xFFFFFFFF, 3, 0, 0, PVP_ITEM_TYPE_NONE, 1u << 2, false };
    EXPECT_TRUE(PvpItemItemOffered(item, 0, facts));
    EXPECT_FALSE(PvpItemItemOffered(item, 1, facts)) << "its type is worn in another slot";
    ConstItemPvp any = item;
    any.profession = ITEM_PROFESSION_ANY;
    facts.profession = 5;
    EXPECT_FALSE(PvpItemItemOffered(item, 0, facts)) << "another profession";
    EXPECT_TRUE(PvpItemItemOffered(any, 0, facts)) << "any profession";
    facts.pvpCampaignMask = 1u << 1;
    EXPECT_FALSE(PvpItemItemOffered(any, 0, facts)) << "a campaign not owned for PvP";
    facts.pvpCampaignMask = 1u << 2;
    ConstItemPvp unused = any;
    unused.fileId = 0;
    EXPECT_FALSE(PvpItemItemOffered(unused, 0, facts)) << "a row not in use";
    facts.hero = true;
    EXPECT_TRUE(PvpItemItemOffered(any, 0, facts)) << "a hero chooses weapons";
    ConstItemPvp helm = any;
    helm.itemType = 16;
    PvpItemListFacts heroHelm = facts;
    heroHelm.page = 3;
    heroHelm.equipSlot = 4;
    EXPECT_FALSE(PvpItemItemOffered(helm, 4, heroHelm)) << "a hero keeps its armour";
    heroHelm.hero = false;
    EXPECT_TRUE(PvpItemItemOffered(helm, 4, heroHelm));

    ConstItemUnlock unlock = {};
    unlock.fileId = 1;
    unlock.itemType = 0;
    unlock.campaign = 2;
    unlock.itemFlags = 0x100000;
    unlock.profession = ITEM_PROFESSION_ANY;
    PvpItemListFacts upgrades = { 0x100000, 3, 4, 3, 16, 1u << 2, false };
    EXPECT_TRUE(PvpItemUnlockOffered(unlock, upgrades));
    upgrades.filterMask = 0x10000;
    EXPECT_FALSE(PvpItemUnlockOffered(unlock, upgrades)) << "another kind of upgrade";
    upgrades.filterMask = 0x100000;
    unlock.listFlags = CONST_ITEM_UNLOCK_HIDDEN;
    EXPECT_FALSE(PvpItemUnlockOffered(unlock, upgrades)) << "hidden";
}

TEST(PvpItemRules, EntriesSortWornFirstThenUsableThenTheRest) {
    std::vector<PvpItemEntryKey> items = { { 9, true, 0 }, { 4, false, 0 }, { 0, true, 0 }, { 2, true, 0 }, { 7, false, 0 } };
    std::sort(items.begin(), items.end(), PvpItemItemBefore);
    std::vector<uint32_t> order;
    for (const PvpItemEntryKey & key : items)
        order.push_back(key.index);
    EXPECT_EQ((std::vector<uint32_t> { 0, 4, 7, 2, 9 }), order);

    std::vector<PvpItemEntryKey> unlocks = { { 5, true, 1 }, { 3, false, 50 }, { 0, true, 99 }, { 8, false, 20 } };
    std::sort(unlocks.begin(), unlocks.end(), PvpItemUnlockBefore);
    order.clear();
    for (const PvpItemEntryKey & key : unlocks)
        order.push_back(key.index);
    EXPECT_EQ((std::vector<uint32_t> { 8, 3, 0, 5 }), order) << "entry 0 counts as unlocked; locked last";
}

TEST(PvpItemRules, CreationAsksBeforeReplacingAnOrdinaryItem) {
    const uint32_t upgrades[3] = { 12, 0, 30 };
    struct Case { const char * name; bool equip, confirmed; PvpItemWorn worn; uint32_t pvpIndex; PvpItemCreateStep step;
                  uint32_t slot, value; };
    const Case cases[] = {
        { "empty slot", true, false, { 0, 0 }, 5, PVP_ITEM_CREATE_SEND, 4, 0 },
        { "ordinary item", true, false, { 77, 0 }, 5, PVP_ITEM_CREATE_ASK, 4, 0 },
        { "ordinary, confirmed", true, true, { 77, 0 }, 5, PVP_ITEM_CREATE_SEND, 4, 0 },
        { "PvP item", true, false, { 77, ITEM_FLAG_PVP }, 5, PVP_ITEM_CREATE_SEND, 4, 0 },
        { "kept in place", true, false, { 77, ITEM_FLAG_PVP | 0x10 }, 5, PVP_ITEM_CREATE_REFUSE, 4, 0 },
        { "kept, upgrades only", true, false, { 77, ITEM_FLAG_PVP | 0x10 }, 0, PVP_ITEM_CREATE_SEND, 4, 0 },
        { "into the inventory", false, false, { 77, 0 }, 5, PVP_ITEM_CREATE_SEND, 9, 255 },
    };
    for (const Case & c : cases) {
        PvpItemCreateRequest request;
        EXPECT_EQ(c.step, PvpItemCreatePlan(3, c.equip, c.confirmed, c.worn, c.pvpIndex, upgrades, &request)) << c.name;
        EXPECT_EQ(c.slot, request.equipSlot) << c.name;
        EXPECT_EQ(c.value, request.value) << c.name;
        ASSERT_EQ(2u, request.unlockCount) << c.name;
        EXPECT_EQ(12u, request.unlocks[0]);
        EXPECT_EQ(30u, request.unlocks[1]);
    }
}

} // namespace pvpitemtest

#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/account/accountlocal.h"
#include "vd/ui/game/gmviewtest.h"

namespace pvpitemtest {

// The list over stand-in rows of a campaign no other row has, which the account owns
// for PvP alone.
std::vector<uint32_t> s_chosen;
uint32_t PageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId == PVP_ITEM_LIST_NOTIFY_CHOSEN)
        s_chosen.push_back((uint32_t)((const FrameNotifyMsg *)data)->value1);
    return FrameDefProc(hdr, data, result);
}

class PvpItemListTest : public gmviewtest::GmViewUiTest {
protected:
    static const uint32_t ROWS = 3;
    static const uint32_t SAVED_ROWS = 24;      // the rows a test may stand in
    static const uint32_t CAMPAIGN = 20;
    void SetUp () override {
        GmViewUiTest::SetUp();
        for (uint32_t i = 0; i < SAVED_ROWS; ++i) {
            m_items[i] = ConstItemPvpGetItem(i + 1);
            m_unlocks[i] = ConstItemPvpGetUnlock(i + 1);
        }
        memcpy(m_masks, missiontest::Context().campaignMasks, sizeof(m_masks));
        missiontest::Context().campaignMasks[MISSION_CAMPAIGN_PVP] = 1u << CAMPAIGN;
        m_unlocked = AccountCliGetContext()->unlocks.bits;
        s_chosen.clear();
        m_page = FrameCreate(Root(), 0, 0x7E14, PageProc, nullptr, nullptr);
        FrameSetRect(m_page, { 0, 0 }, { 400, 600 });
    }
    void TearDown () override {
        FrameDestroy(m_page);
        for (uint32_t i = 0; i < SAVED_ROWS; ++i) {
            ConstItemPvpStandInItem(i + 1, m_items[i]);
            ConstItemPvpStandInUnlock(i + 1, m_unlocks[i]);
        }
        AccountCliGetContext()->unlocks.bits = m_unlocked;
        memcpy(missiontest::Context().campaignMasks, m_masks, sizeof(m_masks));
        GmViewUiTest::TearDown();
    }
    static FrameId Entries (FrameId list) {
        return CtlViewGetPage(FrameGetChild(list, 1));
    }
    static std::string Listed (FrameId list) {
        const FrameId entries = Entries(list);
        std::string listed;
        FrameId item = 0;
        uint32_t code = 0;
        for (CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, code, &item, &code))
            listed += std::to_string(code) + (FrameIsEnabled(item) ? "" : "-") + " ";
        return listed;
    }
    // A stand-in item row of a main-hand type on the first weapon page, its code words
    // (the requirement) given.
    static void Item (uint32_t index, const std::vector<uint32_t> & codes, uint32_t campaign = CAMPAIGN) {
        static std::vector<uint32_t> s_codes[SAVED_ROWS + 1];
        s_codes[index] = codes;
        ConstItemPvp row = {};
        row.fileId = 1;
        row.nameText = 6000;
        row.itemType = 26;
        row.profession = ITEM_PROFESSION_ANY;
        row.campaign = campaign;
        row.itemFlags = 0x10000;
        row.codeCount = (uint32_t)codes.size();
        row.codes = s_codes[index].data();
        ConstItemPvpStandInItem(index, row);
    }
    static void Unlock (uint32_t index, uint32_t sortValue, bool unlocked) {
        ConstItemUnlock unlock = {};
        unlock.fileId = 1;
        unlock.itemType = 0;
        unlock.campaign = CAMPAIGN;
        unlock.itemFlags = 0x10000;
        unlock.profession = ITEM_PROFESSION_ANY;
        unlock.sortValue = sortValue;
        ConstItemPvpStandInUnlock(index, unlock);
        if (unlocked)
            AccountCliGetContext()->unlocks.bits.Set(index);
    }
    static uint32_t Requirement (uint32_t attribute, uint32_t rank) {
        return 633u << 20 | attribute << 8 | rank;
    }
    FrameId List (uint32_t agent, bool unlocks, const FrameSizeF & size = { 300, 400 }) {
        const PvpItemListCreate create = { agent, unlocks ? 0x10000u : 0xFFFFFFFFu, unlocks ? 1u : 0u };
        const FrameId list = FrameCreate(m_page, 0, unlocks ? 5 : 4, PvpItemListProc, (void *)&create, nullptr);
        FrameSetRect(list, { 10, 10 }, size);
        const PvpItemListContext context = unlocks ? PvpItemListContext { agent, 3, 16, 3, 4 }
                                                   : PvpItemListContext { agent, 0, PVP_ITEM_TYPE_NONE, 3, 0 };
        FrameSendMsg(list, PVP_ITEM_LIST_MSG_CONTEXT, (void *)&context, nullptr);
        return list;
    }
    static uint32_t DescColor (FrameId list, uint32_t code) {
        uint32_t color = 0;
        FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(Entries(list), code), 2), CTLTEXT_MSG_GET_COLOR, nullptr,
            &color);
        return color;
    }
    ConstItemPvp    m_items[SAVED_ROWS];
    ConstItemUnlock m_unlocks[SAVED_ROWS];
    CBitArray       m_unlocked;
    uint32_t        m_masks[MISSION_CAMPAIGN_MASKS] = {};
    FrameId         m_page = 0;
};

TEST_F(PvpItemListTest, ItemsOfTheProfessionAndUpgradesUnlockedFirst) {
    const uint32_t professions[ROWS] = { ITEM_PROFESSION_ANY, 3, 5 };
    for (uint32_t i = 0; i < ROWS; ++i) {
        ConstItemPvp row = m_items[i];
        row.fileId = 1;
        row.itemType = 26;
        row.profession = professions[i];
        row.campaign = CAMPAIGN;
        row.itemFlags = 0x10000;
        row.codeCount = 0;          // no attribute requirement
        ConstItemPvpStandInItem(i + 1, row);
        ConstItemUnlock unlock = m_unlocks[i];
        unlock.fileId = 1;
        unlock.itemType = 0;
        unlock.campaign = CAMPAIGN;
        unlock.itemFlags = 0x10000;
        unlock.listFlags = 0;
        unlock.profession = ITEM_PROFESSION_ANY;
        unlock.sortValue = 10 - i;
        ConstItemPvpStandInUnlock(i + 1, unlock);
    }
    ASSERT_EQ(0u, ItemCliTypeGetSlotKind(26)) << "the stand-in type is a main-hand weapon";
    const uint32_t agent = 77;      // no inventory, no hero
    const PvpItemListCreate items = { agent, 0xFFFFFFFF, 0 };
    const FrameId itemList = FrameCreate(Root(), 0, 0x7E10, PvpItemListProc, (void *)&items, nullptr);
    const PvpItemListContext onPage0 = { agent, 0, PVP_ITEM_TYPE_NONE, 3, 0 };
    FrameSendMsg(itemList, PVP_ITEM_LIST_MSG_CONTEXT, (void *)&onPage0, nullptr);
    EXPECT_EQ("1 2 ", Listed(itemList)) << "any profession and the list's own, no worn item";
    uint32_t has = 0;
    FrameSendMsg(itemList, PVP_ITEM_LIST_MSG_HAS_ENTRIES, nullptr, &has);
    EXPECT_EQ(1u, has);

    // Upgrades for a helm take type 0; none is unlocked, so "no upgrade" leads.
    const PvpItemListCreate upgrades = { agent, 0x10000, 1 };
    const FrameId unlockList = FrameCreate(Root(), 0, 0x7E11, PvpItemListProc, (void *)&upgrades, nullptr);
    const PvpItemListContext helm = { agent, 3, 16, 3, 4 };
    FrameSendMsg(unlockList, PVP_ITEM_LIST_MSG_CONTEXT, (void *)&helm, nullptr);
    EXPECT_EQ("0 3- 2- 1- ", Listed(unlockList));
    FrameSendMsg(unlockList, PVP_ITEM_LIST_MSG_SELECT, (void *)(uintptr_t)2, nullptr);
    uint32_t selected = 99;
    FrameSendMsg(unlockList, PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &selected);
    EXPECT_EQ(0u, selected) << "a locked upgrade is never chosen: the first entry stands in";

    // With no matching row the upgrade list is empty, without "no upgrade".
    const PvpItemListCreate inscriptions = { agent, 0x4000000, 1 };
    const FrameId empty = FrameCreate(Root(), 0, 0x7E12, PvpItemListProc, (void *)&inscriptions, nullptr);
    FrameSendMsg(empty, PVP_ITEM_LIST_MSG_CONTEXT, (void *)&helm, nullptr);
    FrameSendMsg(empty, PVP_ITEM_LIST_MSG_HAS_ENTRIES, nullptr, &has);
    EXPECT_EQ(0u, has);
    for (FrameId list : { itemList, unlockList, empty })
        FrameDestroy(list);
}

// The agent's ranks come from the realm's attribute messages: a requirement its modified
// rank meets sorts first, then the items without one and those it does not meet (a
// modified rank pushed below 0 meets none, not every one); the unmet requirement's
// description is grey. A change of the ranks has every entry look again.
TEST_F(PvpItemListTest, ANegativeModifiedRankMeetsNoRequirement) {
    const uint32_t AGENT = gmviewtest::OWN_AGENT, LOW = 17, HIGH = 18;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(gmviewtest::GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    // The account may create equipment of campaign 3 (385's PvP mask).
    const uint32_t REALM_CAMPAIGN = 3;
    ASSERT_EQ("", Realm("game mask 255 8 0 0"));
    ASSERT_TRUE(UntilPosted([] { return MissionCliGetPvpCampaignMask() == 8; }));
    ASSERT_EQ("", Realm("game attribs give " + std::to_string(AGENT) + " 3 0 0"));
    // Attribute 17 at rank 2 lowered to -2, attribute 18 at rank 3 raised to 5.
    ASSERT_EQ("", Realm("game char 59 " + std::to_string(AGENT) + " 17,18,2,3,0xFFFFFFFE,5"));
    ASSERT_TRUE(UntilPosted([&] {
        const CharCliAttribEntry * high = CharCliAttribGet(AGENT, HIGH);
        return high && high->value == 5;
    }));
    const uint32_t armor = 541u << 20 | 5;     // a line of the description
    Item(1, { Requirement(LOW, 1), armor }, REALM_CAMPAIGN);
    Item(2, { armor }, REALM_CAMPAIGN);
    Item(3, { Requirement(HIGH, 2), armor }, REALM_CAMPAIGN);
    const FrameId list = List(AGENT, false);
    ASSERT_EQ("3 1 2 ", Listed(list));
    EXPECT_EQ(0xFFACACACu, DescColor(list, 1)) << "unmet";
    EXPECT_EQ(0xFFF0F0F0u, DescColor(list, 3));

    // Attribute 17 back up to 4: both met, by index.
    ASSERT_EQ("", Realm("game char 59 " + std::to_string(AGENT) + " 17,18,2,3,4,5"));
    EXPECT_TRUE(UntilPosted([&] { return Listed(list) == "1 3 2 "; })) << Listed(list);
    EXPECT_EQ(0xFFF0F0F0u, DescColor(list, 1));
}

// "No upgrade" leads the upgrades however many rows share its sort value.
TEST_F(PvpItemListTest, NoUpgradeLeadsRowsOfTheSameSortValue) {
    for (uint32_t i = 1; i <= ROWS; ++i)
        Unlock(i, 0, true);
    EXPECT_EQ("0 1 2 3 ", Listed(List(77, true)));
}

// A click on an entry selects it and tells the page, a double click too; a click on a
// locked upgrade leaves "no upgrade" chosen.
TEST_F(PvpItemListTest, AClickChoosesAnEntryAndALockedOneGivesWayToTheFirst) {
    Unlock(1, 5, true);
    Unlock(2, 6, true);
    Unlock(3, 7, false);
    const FrameId list = List(77, true);
    ASSERT_EQ("0 1 2 3- ", Listed(list));
    auto click = [&] (uint32_t code, uint32_t dbl) {
        const FrameMouseMsg press = { 0, dbl, 5, 5, 1, 1, 0 };
        FrameMsgSend(FrameFromPublicId(CtlFrameListGetItemFrameId(Entries(list), code)), FRAME_MSG_BUTTON_DOWN,
            (void *)&press, nullptr);
        uint32_t selected = 99;
        FrameSendMsg(list, PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &selected);
        return selected;
    };
    EXPECT_EQ(2u, click(2, 0));
    EXPECT_EQ(1u, click(1, 1)) << "a double click";
    EXPECT_EQ(0u, click(3, 0)) << "locked";
    EXPECT_EQ((std::vector<uint32_t> { 2, 1, 0 }), s_chosen);
}

// Once every entry has its texts, the selection is scrolled into view a quarter second
// later.
TEST_F(PvpItemListTest, TheSelectionIsScrolledIntoViewOnceTheTextsAreIn) {
    for (uint32_t i = 1; i <= SAVED_ROWS; ++i)
        Unlock(i, i, true);
    const FrameId list = List(77, true, { 300, 120 });
    FrameSendMsg(list, PVP_ITEM_LIST_MSG_SELECT, (void *)(uintptr_t)SAVED_ROWS, nullptr);
    const FrameId view = FrameGetChild(list, 1);
    const FrameId last = CtlFrameListGetItemFrameId(Entries(list), SAVED_ROWS);
    ASSERT_TRUE(last);
    auto rootRect = [] (FrameId frame) {
        FramePointF at = {}, low = {};
        FrameSizeF size = {};
        FrameGetRects(frame, &at, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), at, 0);
        return FrameRectF { low.x, low.y, low.x + size.w, low.y + size.h };
    };
    EXPECT_TRUE(Until([&] {
        Turn(50);
        const FrameRectF seen = rootRect(view), entry = rootRect(last);
        return entry.y0 >= seen.y0 - 0.5f && entry.y1 <= seen.y1 + 0.5f;
    })) << "the last entry in view";
}

// An entry of a campaign the account does not own is disabled with text 373 naming it;
// once the campaign is owned, the next change of the account's unlocks enables it and
// takes the tip away.
TEST_F(PvpItemListTest, TheCampaignTipGoesOnceTheCampaignIsOwned) {
    const uint32_t OTHER = 2;               // a chapter the account does not own
    Item(1, {}, OTHER);
    Item(2, {});
    // Offered only while the campaign is in the mask: owned for the fill, then not.
    uint32_t & pvp = missiontest::Context().campaignMasks[MISSION_CAMPAIGN_PVP];
    pvp |= 1u << OTHER;
    const FrameId list = List(77, false);
    ASSERT_EQ("1 2 ", Listed(list));
    const FrameId entry = CtlFrameListGetItemFrameId(Entries(list), 1);
    EXPECT_FALSE(FrameHasTip(entry));
    pvp &= ~(1u << OTHER);
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCK, nullptr, nullptr);
    ASSERT_EQ(entry, CtlFrameListGetItemFrameId(Entries(list), 1)) << "refreshed in place";
    EXPECT_TRUE(FrameHasTip(entry));
    EXPECT_FALSE(FrameIsEnabled(entry));
    pvp |= 1u << OTHER;
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCK, nullptr, nullptr);
    EXPECT_FALSE(FrameHasTip(entry));
    EXPECT_TRUE(FrameIsEnabled(entry));
}

} // namespace pvpitemtest

namespace pvpitemtest {

// Equipment is created, not found, by PvP characters only: for another the window stays
// empty.
TEST_F(PvpItemListTest, TheDialogIsEmptyForAnOrdinaryCharacter) {
    ASSERT_FALSE(CharCliIsPvpCharacter());
    const FrameId dialog = FrameCreate(Root(), 0, 0x7E13, PvpItemCreateProc, nullptr, nullptr);
    FrameId child = 0;
    for (uint32_t code : { PVP_ITEM_CHILD_ROSTER, PVP_ITEM_CHILD_CREATE, PVP_ITEM_CHILD_PAGES })
        child |= FrameGetChild(dialog, code);
    EXPECT_FALSE(child);
    FrameDestroy(dialog);
}

} // namespace pvpitemtest

#include "engine/controls/ctlpage.h"
#include "vd/account/accountcli.h"
#include "vd/account/accountlocal.h"
#include "vd/char/charlocal.h"

namespace pvpitemtest {

using gmviewtest::GameMap;

// The creation dialog of a PvP character in the realm, on page 0 over stand-in rows of a
// campaign of its own: two items of one type, and upgrades of the first kind for that
// type, all unlocked.
class GmViewUiPvpItemRealmTest : public PvpItemListTest {
protected:
    static const uint32_t TYPE = 26;            // a main-hand weapon on page 0
    void SetUp () override {
        PvpItemListTest::SetUp();
        for (uint32_t i = 0; i < ROWS; ++i) {
            ConstItemPvp row = m_items[i];
            row.fileId = 1;
            row.itemType = i < 2 ? TYPE : 0;
            row.profession = ITEM_PROFESSION_ANY;
            row.campaign = CAMPAIGN;
            row.itemFlags = 0x10000;
            row.codeCount = 0;
            ConstItemPvpStandInItem(i + 1, row);
            ConstItemUnlock unlock = m_unlocks[i];
            unlock.fileId = 1;
            unlock.itemType = TYPE;
            unlock.campaign = CAMPAIGN;
            unlock.itemFlags = 0x10000;
            unlock.listFlags = 0;
            unlock.profession = ITEM_PROFESSION_ANY;
            unlock.sortValue = 10 + i;
            ConstItemPvpStandInUnlock(i + 1, unlock);
        }
        CBitArray & bits = AccountCliGetContext()->unlocks.bits;
        m_unlockBits = bits;
        for (uint32_t i = 1; i <= ROWS; ++i)
            bits.Set(i);
    }
    void TearDown () override {
        AccountCliGetContext()->unlocks.bits = m_unlockBits;
        if (const uint32_t player = MissionCliGetPlayerId())
            CharCliPlayerRow(player)->data.words[4] &= ~CHAR_PLAYER_FLAG_PVP;
        PvpItemListTest::TearDown();
    }
    // The player clicks a list's entry.
    static void Click (FrameId list, uint32_t code) {
        const FrameId entry = CtlFrameListGetItemFrameId(FrameGetChild(list, 1), code);
        ASSERT_TRUE(entry) << "no entry " << code;
        FrameNotifyParent(entry, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    }
    static uint32_t Selected (FrameId list) {
        uint32_t code = 99;
        FrameSendMsg(list, PVP_ITEM_LIST_MSG_GET_SELECTION, nullptr, &code);
        return code;
    }

    CBitArray m_unlockBits;
};

// The player's upgrade stays chosen when another item of the same type is picked: none of
// that item's own upgrades matched, so the list keeps its choice.
TEST_F(GmViewUiPvpItemRealmTest, AnotherItemOfTheSameTypeKeepsTheChosenUpgrade) {
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    missiontest::Context().campaignMasks[MISSION_CAMPAIGN_PVP] = 1u << CAMPAIGN;
    ASSERT_EQ("", Realm("game bags send"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory() && ItemCliGetPlayerInventoryId() == 2; }));
    const uint32_t player = MissionCliGetPlayerId();
    ASSERT_TRUE(player);
    CharCliPlayerRow(player)->data.words[4] |= CHAR_PLAYER_FLAG_PVP;
    CharCliAgentSetProfessions(CharCliAgentGetControlled(), 3, CHAR_PROFESSION_NONE, 0);
    const FrameId dialog = FrameCreate(Root(), 0, 0x7E14, PvpItemCreateProc, nullptr, nullptr);
    const FrameId create = FrameGetChild(dialog, PVP_ITEM_CHILD_CREATE);
    ASSERT_TRUE(create);
    FrameBroadcastMsg(ACCOUNT_UI_MSG_UNLOCKS_COMMITTED, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([create] { return FrameIsEnabled(create); })) << "the equipment record";
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(dialog, PVP_ITEM_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)0, &page);
    ASSERT_TRUE(page);
    const FrameId items = FrameGetChild(page, PVP_ITEM_PAGE_CHILD_ITEMS);
    const FrameId upgrades = FrameGetChild(page, PVP_ITEM_PAGE_CHILD_UPGRADE_1);
    ASSERT_NO_FATAL_FAILURE(Click(items, 1));
    ASSERT_EQ(1u, Selected(items));
    ASSERT_TRUE(FrameIsShown(upgrades));
    EXPECT_EQ(0u, Selected(upgrades)) << "the item's own upgrades: none";
    ASSERT_NO_FATAL_FAILURE(Click(upgrades, 2));
    ASSERT_EQ(2u, Selected(upgrades));
    ASSERT_NO_FATAL_FAILURE(Click(items, 2));
    ASSERT_EQ(2u, Selected(items));
    EXPECT_EQ(2u, Selected(upgrades)) << "an item of the same type keeps the player's upgrade";
    PvpItemChoice choice = {};
    FrameSendMsg(page, PVP_ITEM_PAGE_MSG_CHOICE, nullptr, &choice);
    EXPECT_EQ(2u, choice.pvpItem);
    EXPECT_EQ(2u, choice.upgrades[0]);
    FrameDestroy(dialog);
}

} // namespace pvpitemtest

#include "engine/frame/framecontent.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodellocal.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/uiart.h"

namespace pvpitemtest {

// The models a frame drew on a content layer.
const FrameLayer * PvpLayer (FrameId frame, unsigned layer) {
    const FrameContentPart & content = FrameFromId(frame)->content;
    return layer < content.layers.Count() ? content.layers.Ptr() + layer : nullptr;
}
// The material of the item icon (content layer 2) an item image drew, or null.
const CIGrMaterial * IconMaterial (FrameId image) {
    const FrameLayer * icons = PvpLayer(image, 2);
    if (!icons || !icons->Count())
        return nullptr;
    const CIGrModel * model = IGrModelFromHandle((*icons)[0]);
    return model->m_submodel.Count() ? model->m_submodel[0].material : nullptr;
}

// The lists stand on the art panel with their header in text style 8; their entries show
// the item's picture without a slot's frame, a locked upgrade's as the placeholder.
TEST_F(PvpItemListTest, ListsStandOnTheArtPanelAndShowFramelessPictures) {
    Unlock(1, 5, true);
    Unlock(2, 6, false);
    Item(1, {});
    const FrameId upgrades = List(77, true);
    const FrameId items = List(77, false);
    ASSERT_EQ("0 1 2- ", Listed(upgrades));
    ASSERT_EQ("1 ", Listed(items));
    for (FrameId list : { upgrades, items })
        EXPECT_TRUE(FrameHasClass(list, UiArtPanelProc)) << list;
    const FrameId header = FrameGetChild(items, 0);
    ASSERT_TRUE(header && FrameIsShown(header));
    EXPECT_EQ(8u, FrameGetTextStyle(header));

    // The placeholder's look as an item image of its own draws it.
    const GmCtlItemCreate placeholder = { 1, 0, GM_ITEM_PLACEHOLDER, GM_CTL_ITEM_UNLOCK };
    const FrameId reference = FrameCreate(m_page, 0, 9, GmCtlItemImageProc, (void *)&placeholder, nullptr);
    FrameSetRect(reference, { 320, 10 }, { 26, 26 });
    Turn();
    Turn();
    const CIGrMaterial * placeholderLook = IconMaterial(reference);
    ASSERT_TRUE(placeholderLook);
    struct Case { FrameId list; uint32_t code; bool locked; };
    const Case cases[] = { { upgrades, 1, false }, { upgrades, 2, true }, { items, 1, false } };
    for (const Case & c : cases) {
        const FrameId image = FrameGetChild(CtlFrameListGetItemFrameId(Entries(c.list), c.code), 0);
        ASSERT_TRUE(image) << c.code;
        const FrameLayer * frameArt = PvpLayer(image, 1);
        EXPECT_EQ(0u, frameArt ? frameArt->Count() : 0u) << "entry " << c.code << " drew a slot's frame";
        const CIGrMaterial * icon = IconMaterial(image);
        ASSERT_TRUE(icon) << c.code;
        EXPECT_EQ(c.locked, icon == placeholderLook) << "entry " << c.code;
    }
    FrameDestroy(reference);
}

} // namespace pvpitemtest
