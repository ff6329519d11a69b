// PvP item creation's rules: the pages, what a list offers, the order of its entries and
// what a creation asks for.
#include <gtest/gtest.h>
#include <algorithm>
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
