// The item client against the realm's game server (tests/realm/servers/items.py): the
// inventory it sends as after a map entry read back through the queries, requests as
// the server decodes them and its answers with the interface messages they post, a
// fresh item in place of a placed one, and the connection's end.
#include <cstdio>
#include <string>
#include <vector>
#include "itemrealm.h"
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"

namespace {

using itemrealm::Realm;

// Each test starts from one state: SetUp connects to the realm's game server, has it send the
// fixture's items and pumps until they are in place. A test then reads the item queries, or makes
// a request and pumps until the answer shows in them. Two sides are compared: s_broadcasts, filled
// by ItemListener, for what the client posted, and Realm's answers for what the server holds or
// received. Requests take effect through the pump, so a check made right after one would still see
// the old state.
const uint32_t BACKPACK_SLOT = 0;

// The item broadcasts as the interface's frames receive them: "0x100000f7 9003".
std::vector<std::string> s_broadcasts;

// How many 32-bit words ItemListener reads from a message's data. A count above the real payload
// would read past its end. The default covers the added, removed and updated messages, which carry
// the item id alone.
unsigned PayloadWords (uint32_t msg) {
    switch (msg) {
        case UI_MSG_ITEM_BAG_ENTERED:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_BAG_LEFT:
            return 4;
        case UI_MSG_ITEM_UNEQUIPPED:
            return 3;
        default:
            return 1;
    }
}

// Ids below FRAME_MSG_EX go to the default procedure and are not recorded, so s_broadcasts holds
// just the subscribed item messages, in the order they were posted.
uint32_t ItemListener (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, data, result);
    // "0x", at most eight hex digits and the terminator take 11 characters.
    char text[16];
    snprintf(text, sizeof(text), "0x%x", hdr.msgId);
    std::string line = text;
    for (unsigned i = 0; i < PayloadWords(hdr.msgId); ++i)
        line += " " + std::to_string(((const uint32_t *)data)[i]);
    s_broadcasts.push_back(line);
    return 0;
}

class ItemRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        ItemCliReset();
        s_broadcasts.clear();
        m_items = FrameCreate(0, 0, 0, ItemListener, nullptr, nullptr);
        // A message added to this list also needs a case in PayloadWords, unless its payload is
        // one word.
        for (uint32_t msg : { UI_MSG_ITEM_BAG_ENTERED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_BAG_LEFT,
                              UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_UPDATED })
            FrameSubscribeMsg(m_items, msg);
        StartNet();
        MissionCliNetAttach();          // as the game does: the connection's end resets the clients
        ConnectGame();
        // Realm turns a bare "ok" into an empty string, so a refusal appears in the failure as its
        // "error: " text.
        ASSERT_EQ("", Realm("game items enter"));
        // Both conditions are needed: the backpack's item is known, and the hilt has been placed
        // in the bag in slot 0. If the wait fails, gtest skips the test's body but still runs
        // TearDown.
        ASSERT_TRUE(Pump([] (void *) {
            return ItemCliValidate(itemrealm::BACKPACK_ITEM) && ItemCliGetBagSlot(itemrealm::HILT) == 0;
        }));
        // The fixture's own arrival was broadcast too; dropping it lets tests compare the whole
        // list.
        s_broadcasts.clear();
    }
    // Undoes SetUp in reverse order, the base class's part last.
    void TearDown () override {
        MissionCliNetDetach();
        FrameDestroy(m_items);
        ItemCliReset();
        CChatTest::TearDown();
    }

    FrameId m_items = 0;
};

TEST_F(ItemRealmTest, TheQueriesReadTheServersInventory) {
    const std::string info = Realm("game items info");
    EXPECT_EQ("items=9001,9002,9003,9004,9005,9006 gold=1234 storage=50000", info);
    // Relies on the fixture's ids being consecutive, 9001 to 9006.
    for (uint32_t item = itemrealm::SWORD; item <= itemrealm::BACKPACK_ITEM; ++item)
        EXPECT_TRUE(ItemCliIsDetailKnown(item)) << item;
    ASSERT_TRUE(ItemCliHasPlayerInventory());
    EXPECT_EQ(itemrealm::INVENTORY, ItemCliGetPlayerInventoryId());
    EXPECT_EQ(itemrealm::SWORD, ItemCliInvGetEquipped(itemrealm::INVENTORY, 0));
    EXPECT_EQ(itemrealm::SHIELD, ItemCliInvGetEquipped(itemrealm::INVENTORY, 1));
    EXPECT_EQ(0u, ItemCliGetEquipSlot(itemrealm::SWORD));
    EXPECT_EQ(0x7118u, ItemCliGetData(itemrealm::SWORD)->fileId) << "its own icon's file";
    EXPECT_EQ(2u, ItemCliGetData(itemrealm::SWORD)->type);
    EXPECT_EQ(10u, ItemCliGetData(itemrealm::SWORD)->unitValue);
    EXPECT_EQ(3u, ItemCliGetDamageType(itemrealm::SWORD));
    uint32_t components = 0;
    EXPECT_EQ(5u, ItemCliGetComponents(itemrealm::SWORD, &components));
    EXPECT_EQ(4u, ItemCliGetElement(itemrealm::SHIELD));
    EXPECT_EQ(5u, ItemCliGetQuantity(itemrealm::SALVE));
    EXPECT_EQ(BACKPACK_SLOT, ItemCliGetBagSlot(itemrealm::SALVE));
    EXPECT_EQ(3u, ItemCliGetBagSlotIndex(itemrealm::HILT));
    EXPECT_EQ(2u, ItemCliGetUpgradeTarget(itemrealm::HILT));
    EXPECT_FALSE(ItemCliIsInInventory(itemrealm::POUCH));
    EXPECT_EQ(itemrealm::INVENTORY, ItemCliGetInventoryId(itemrealm::BACKPACK_ITEM)) << "through the bag it provides";
    uint32_t definition = 0;
    EXPECT_TRUE(ItemCliGetItemDef(itemrealm::HILT, &definition));
    EXPECT_EQ(itemrealm::HILT, definition);
}

// The requests go out back to back and the server's log of them is compared whole, so order counts
// as well as content. Moving and destroying an item, 120 and 111, are left to the tests below,
// which wait for their answers.
TEST_F(ItemRealmTest, EveryRequestReachesTheServerAsSent) {
    const uint32_t dyes[] = { itemrealm::SALVE, itemrealm::HILT };
    const uint32_t unlocks[] = { 389, 17, 0 };
    // Taken before the first request, since the count need not start at zero.
    const std::string faults = Realm("game count itemfaults");
    ItemCliSendMsg107(itemrealm::SWORD);
    ItemCliSendMsg108(itemrealm::SWORD, itemrealm::SHIELD, 9);
    // Bag slot -1 is sent as bag id 0.
    ItemCliStorageMoveItem(itemrealm::SALVE, 2, -1, 1);
    ItemCliDyeItem(itemrealm::SWORD, 2, dyes);
    // Slots are sent one higher here: slot 2 arrives as 3.
    ItemCliEquipBag(itemrealm::POUCH, 2);
    ItemCliApplyItem(itemrealm::HILT, itemrealm::SWORD);
    ItemCliUseSkillTome(itemrealm::SALVE, 7);
    ItemCliSendMsg118(itemrealm::SALVE);
    // The slot becomes the bag's id on the way out: 2 salves of the 5, to slot 0, place 7, arrive
    // as "123 9003 2 11 7".
    EXPECT_TRUE(ItemCliMoveItemQuantity(itemrealm::SALVE, 2, BACKPACK_SLOT, 7));
    ItemCliSendMsg122(BACKPACK_SLOT, 4);
    ItemCliSendMsg125(itemrealm::SWORD, itemrealm::INVENTORY, itemrealm::SHIELD);
    ItemCliSendMsg126();
    ItemCliSendMsg127();
    ItemCliSendMsg128();
    ItemCliSalvageChoose(4);
    ItemCliMoveBag(itemrealm::BACKPACK_ITEM, BACKPACK_SLOT, 2);
    ItemCliSendMsg132(itemrealm::SWORD);
    ItemCliSendMsg133(3, itemrealm::HILT);
    ItemCliSendMsg134(itemrealm::INVENTORY, itemrealm::SHIELD);
    ItemCliSendMsg135();
    ItemCliSendMsg136();
    ItemCliRequestEquipSpec(itemrealm::INVENTORY);
    ItemCliCreatePvpItem(itemrealm::INVENTORY, 339, 3, unlocks, 13, 8, ITEM_PVP_VALUE_TEMPLATE);
    const std::vector<std::string> expected = {
        "107 9001", "108 9001 9002 9", "109 9003 2 0 1", "112 9001 9003,9004", "113 9005 3", "114 9004 9001",
        "115 9003 7", "118 9003", "123 9003 2 11 7", "122 0 4", "125 1 9001 9002", "126", "127", "128", "129 4",
        "131 9006 11 3", "132 9001", "133 3 9004", "134 1 9002", "135", "136", "139 1", "140 1 339 389,17,0 13 8 255",
    };
    std::string joined;
    for (const std::string & line : expected)
        joined += (joined.empty() ? "" : "|") + line;
    // The function given to Pump captures nothing, so the expected text has to be reachable as a
    // static. Waiting for its length, not for equality, ends the wait on a wrong log of that
    // length too, and the comparison below then shows the difference.
    static std::string s_joined;
    s_joined = joined;
    EXPECT_TRUE(Pump([] (void *) { return Realm("game items sent").size() >= s_joined.size(); }));
    EXPECT_EQ(joined, Realm("game items sent"));
    EXPECT_EQ(faults, Realm("game count itemfaults")) << "the server found every request well-formed";
}

// The payload words are inventory, item, bag slot and place: the salve leaves place 0 of slot 0
// and enters place 5 of the same slot.
TEST_F(ItemRealmTest, AMoveIsAnsweredAndPostsLeftThenEntered) {
    EXPECT_TRUE(ItemCliMoveItem(itemrealm::SALVE, BACKPACK_SLOT, 5));
    ASSERT_TRUE(Pump([] (void *) { return ItemCliGetBagSlotIndex(itemrealm::SALVE) == 5; }));
    EXPECT_EQ(std::vector<std::string>({ "0x100000ef 1 9003 0 0", "0x100000ec 1 9003 0 5" }), s_broadcasts);
    EXPECT_FALSE(ItemCliMoveItem(itemrealm::SALVE, BACKPACK_SLOT, 5)) << "it is there now";
}

TEST_F(ItemRealmTest, ADestroyIsAnsweredAndPostsRemoved) {
    ItemCliDestroyItem(itemrealm::SALVE);
    // The salve stays valid until the server's answer arrives, which makes this the sign that it
    // has.
    ASSERT_TRUE(Pump([] (void *) { return !ItemCliValidate(itemrealm::SALVE); }));
    EXPECT_EQ(std::vector<std::string>({ "0x100000ef 1 9003 0 0", "0x100000f7 9003" }), s_broadcasts);
    EXPECT_EQ("items=9001,9002,9004,9005,9006 gold=1234 storage=50000", Realm("game items info"));
}

TEST_F(ItemRealmTest, AFreshItemReplacesAPlacedOneOutsideItsBag) {
    ASSERT_EQ("", Realm("game items fresh 9003"));
    // The id stays valid throughout, so the wait watches for the loss of its details instead.
    ASSERT_TRUE(Pump([] (void *) { return !ItemCliIsDetailKnown(itemrealm::SALVE); }));
    EXPECT_TRUE(ItemCliValidate(itemrealm::SALVE));
    EXPECT_FALSE(ItemCliIsInInventory(itemrealm::SALVE));
    // ITEM_BAG_SLOTS is the answer for an item in no bag; 0 would mean the backpack.
    EXPECT_EQ(ITEM_BAG_SLOTS, ItemCliGetBagSlot(itemrealm::SALVE));
    EXPECT_EQ(1u, ItemCliGetQuantity(itemrealm::SALVE));
    EXPECT_TRUE(s_broadcasts.empty()) << "a fresh item is no change";
    // Its old place is free: the server may put it back.
    ASSERT_EQ("", Realm("game items send 321 1 9003 11 0"));
    // The message names inventory 1, item 9003, bag 11 and place 0, the place the salve held at
    // the map entry.
    ASSERT_TRUE(Pump([] (void *) { return ItemCliIsInInventory(itemrealm::SALVE); }));
}

// The mission client hears the end and resets the game-state clients, this one among them.
TEST_F(ItemRealmTest, TheConnectionsEndEmptiesEverything) {
    // Had the mission client never been connected, half of the wait below would hold from the
    // start.
    ASSERT_TRUE(MissionCliIsConnected());
    ASSERT_EQ("1", Realm("game close"));
    ASSERT_TRUE(Pump([] (void *) { return NetCliGetGameConn() == nullptr && !MissionCliIsConnected(); }));
    for (uint32_t item = itemrealm::SWORD; item <= itemrealm::BACKPACK_ITEM; ++item)
        EXPECT_FALSE(ItemCliValidate(item)) << item;
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    // 11 is the backpack's bag id, so the bags are gone along with the items.
    EXPECT_EQ(nullptr, ItemBagFind(11));
}

} // namespace
