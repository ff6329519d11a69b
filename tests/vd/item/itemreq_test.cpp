// The player's item requests: the record each one sends (the id, then one word per
// field), what the moves answer when there is nothing to do, and the equipment
// template request's local state.
#include "itemtest.h"

using namespace itemtest;
using itemfeed::Summary;

namespace {

// Runs the item client's requests without a server: SetUp feeds in an inventory as the server's
// messages would, and the fixture's trace turns each outgoing record into text. A test calls a
// request, then compares TakeSends, which also empties the list, so each check sees just the
// records since the last one. Sending leaves the items as they were, which lets a whole table of
// cases share one inventory. The expected texts hold bag ids, while the calls take bag slots: slot
// 0 is bag 11, slot 2 is bag 12 and slot 6 is bag 13.
const uint32_t SECOND = 12, AUX = 13, BACKPACK_ITEM = 7, LOOSE_BAG = 8;

Summary SumOfType (uint32_t type) {
    Summary s;
    s.fileWord = 100;
    s.type = type;
    return s;
}

// The player's inventory: equipment, a basic bag in slot 0 (4 places) provided by item
// 7, an empty slot 1, a basic bag in slot 2 (2 places) and the auxiliary bag in slot 6;
// items 5 (3 units, backpack place 1) and 6, a bag item 8 that provides nothing.
class ItemReqTest : public CItemTest {
protected:
    // Feeds from the outside in: the inventory, the item the backpack names as its provider, the
    // bags, then the items placed in them.
    void SetUp () override {
        CItemTest::SetUp();
        itemfeed::Inventory(INV);
        itemfeed::DescribeDetail(BACKPACK_ITEM, SumOfType(ITEM_TYPE_BAG));
        itemfeed::DescribeDetail(LOOSE_BAG, SumOfType(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 4, BACKPACK_ITEM);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 2, SECOND, 2);
        // Type and index together give the client's slot: basic index 2 is slot 2, but auxiliary
        // index 0 is slot 6. That is why ItemCliSendMsg121(6) sends bag id 13.
        itemfeed::Bag(INV, ITEM_BAG_TYPE_AUX, 0, AUX, 3);
        // The 3 units set the limit the stack moves are tried against.
        itemfeed::DescribeDetail(5, SumOfType(2), 3);
        // Described but placed nowhere, so item 6 can be moved to a place without already being
        // there.
        itemfeed::DescribeDetail(6, SumOfType(2));
        itemfeed::Place(INV, 5, BACKPACK, 1);
        // Drops the posts the feed caused, so that a later check for none speaks of the requests
        // alone.
        TakePosts();
    }
    // Takes up places 0 to places - 1 of an empty bag with new items numbered from firstItem,
    // which must be ids not yet in use.
    void Fill (uint32_t bagId, uint32_t places, uint32_t firstItem) {
        for (uint32_t i = 0; i < places; ++i) {
            itemfeed::DescribeDetail(firstItem + i, SumOfType(2));
            itemfeed::Place(INV, firstItem + i, bagId, i);
        }
    }
};

TEST_F(ItemReqTest, EachRequestSendsItsFieldsInOrder) {
    // The dye record has room for four ids: two dyes go out as count 2, then 5 6 0 0.
    const uint32_t dyes[] = { 5, 6 };
    const uint32_t unlocks[] = { 389, 17, 0 };
    // Fields can differ from the arguments in order and value. ItemCliSendMsg125(5, INV, 6) sends
    // the inventory first, "125 1 5 6". ItemCliEquipBag sends its slot plus one, so 3 becomes 4
    // and -1 becomes 0. ItemCliMoveBag does both conversions: slot 2 becomes bag 12 and the last
    // argument 2 becomes 3, while the empty slot 1 with -1 gives 0 and 0.
    struct Case {
        const char * sent;
        // A plain function pointer, so the lambdas capture nothing and receive the arrays as
        // arguments.
        void (* send) (const uint32_t * dyes, const uint32_t * unlocks);
    } const cases[] = {
        { "107 5",              [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg107(5); } },
        { "108 5 6 9",          [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg108(5, 6, 9); } },
        { "109 5 17 0 1",       [] (const uint32_t *, const uint32_t *) { ItemCliStorageMoveItem(5, 17, -1, 1); } },
        { "109 5 2 0 1",        [] (const uint32_t *, const uint32_t *) { ItemCliStorageMoveItem(5, 2, 21, 1); } },
        { "109 5 2 12 1",       [] (const uint32_t *, const uint32_t *) { ItemCliStorageMoveItem(5, 2, 2, 1); } },
        { "111 6",              [] (const uint32_t *, const uint32_t *) { ItemCliDestroyItem(6); } },
        { "112 5 2 5 6 0 0",    [] (const uint32_t * d, const uint32_t *) { ItemCliDyeItem(5, 2, d); } },
        { "113 8 0",            [] (const uint32_t *, const uint32_t *) { ItemCliEquipBag(LOOSE_BAG, -1); } },
        { "113 8 4",            [] (const uint32_t *, const uint32_t *) { ItemCliEquipBag(LOOSE_BAG, 3); } },
        { "114 5 6",            [] (const uint32_t *, const uint32_t *) { ItemCliApplyItem(5, 6); } },
        { "115 5 70000",        [] (const uint32_t *, const uint32_t *) { ItemCliUseSkillTome(5, 70000); } },
        { "118 6",              [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg118(6); } },
        { "121 13",             [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg121(6); } },
        { "122 2 7",            [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg122(2, 7); } },
        { "125 1 5 6",          [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg125(5, INV, 6); } },
        { "126",                [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg126(); } },
        { "127",                [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg127(); } },
        { "128",                [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg128(); } },
        { "129 200",            [] (const uint32_t *, const uint32_t *) { ItemCliSalvageChoose(200); } },
        { "130 99 1",           [] (const uint32_t *, const uint32_t *) { ItemCliChangeGold(99, 1); } },
        { "131 7 12 3",         [] (const uint32_t *, const uint32_t *) { ItemCliMoveBag(BACKPACK_ITEM, 2, 2); } },
        { "131 7 0 0",          [] (const uint32_t *, const uint32_t *) { ItemCliMoveBag(BACKPACK_ITEM, 1, -1); } },
        { "132 5",              [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg132(5); } },
        { "133 3 6",            [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg133(3, 6); } },
        { "134 1 6",            [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg134(INV, 6); } },
        { "135",                [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg135(); } },
        { "136",                [] (const uint32_t *, const uint32_t *) { ItemCliSendMsg136(); } },
        { "138 8 13",           [] (const uint32_t *, const uint32_t *) { ItemCliSetCreationColor(8, 13); } },
        { "139 1",              [] (const uint32_t *, const uint32_t *) { ItemCliRequestEquipSpec(INV); } },
        // The unlock ids are u16s, two to a record word: 389 | 17 << 16, then 0.
        { "140 1 339 3 1114501 0 13 9 255",
          [] (const uint32_t *, const uint32_t * u) {
              // Three ids take two record words: 17 * 65536 + 389 = 1114501, then the third id, 0,
              // with the upper half unused.
              ItemCliCreatePvpItem(INV, 339, 3, u, 13, 9, ITEM_PVP_VALUE_TEMPLATE); } },
    };
    for (const Case & c : cases) {
        c.send(dyes, unlocks);
        EXPECT_EQ(std::vector<std::string>({ c.sent }), TakeSends());
    }
    EXPECT_TRUE(TakePosts().empty()) << "requests change nothing until the server answers";
    EXPECT_TRUE(ItemCliValidate(6));
}

// An answer of true means that a request was sent, not that the item has moved. Item 5 lies in the
// backpack at place 1, so moving it to slot 0, place 1 is refused for the single item and for a
// part of the stack alike. Moving all 3 units still goes out as a 123, and 4 units are refused.
TEST_F(ItemReqTest, MovesAnswerFalseWhenThereIsNothingToDo) {
    struct Case {
        const char * what;
        bool         expected;
        const char * sent;          // "" for nothing
        bool (* move) ();
    } const cases[] = {
        { "into a bag",                 true,  "120 6 12 1",   [] { return ItemCliMoveItem(6, 2, 1); } },
        { "where it already is",        false, "",             [] { return ItemCliMoveItem(5, 0, 1); } },
        { "into an empty slot",         false, "",             [] { return ItemCliMoveItem(6, 1, 0); } },
        { "into a slot past the bags",  false, "",             [] { return ItemCliMoveItem(6, 25, 0); } },
        { "first basic bag with room",  true,  "120 6 11 0",   [] { return ItemCliMoveItem(6, -1, 0); } },
        { "some of a stack",            true,  "123 5 2 12 0", [] { return ItemCliMoveItemQuantity(5, 2, 2, 0); } },
        { "all of a stack",             true,  "123 5 3 12 0", [] { return ItemCliMoveItemQuantity(5, 3, 2, 0); } },
        { "more than the stack",        false, "",             [] { return ItemCliMoveItemQuantity(5, 4, 2, 0); } },
        { "a stack where it is",        false, "",             [] { return ItemCliMoveItemQuantity(5, 1, 0, 1); } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.move());
        // Taken in the refused cases as well, so a stray record fails its own case and not the
        // next one.
        const std::vector<std::string> sent = TakeSends();
        // An empty expected text has to become an empty list; a list holding one empty string
        // would not match.
        EXPECT_EQ(*c.sent ? std::vector<std::string>({ c.sent }) : std::vector<std::string>(), sent);
    }
}

// Item 5 already holds place 1 of the backpack, so items at places 0, 2 and 3 fill its four. Slot
// -1 then passes over slot 0, which is full, and slot 1, which has no bag, and settles on bag 12
// in slot 2.
TEST_F(ItemReqTest, FirstBasicBagWithRoomSkipsFullBagsAndNoneLeftIsFalse) {
    itemfeed::DescribeDetail(20, SumOfType(2));
    itemfeed::Place(INV, 20, BACKPACK, 0);
    itemfeed::DescribeDetail(21, SumOfType(2));
    itemfeed::Place(INV, 21, BACKPACK, 2);
    itemfeed::DescribeDetail(22, SumOfType(2));
    itemfeed::Place(INV, 22, BACKPACK, 3);     // the backpack is full
    EXPECT_TRUE(ItemCliMoveItem(6, -1, 1));
    EXPECT_EQ(std::vector<std::string>({ "120 6 12 1" }), TakeSends());
    Fill(SECOND, 2, 30);                       // so is the second bag
    // The auxiliary bag still has its three places free, but it is not a basic bag and so is not
    // chosen.
    EXPECT_FALSE(ItemCliMoveItem(6, -1, 0));
    EXPECT_FALSE(ItemCliMoveItemQuantity(6, 1, -1, 0));
    EXPECT_TRUE(TakeSends().empty());
}

// These requests return nothing, so the lack of a record is the one sign that they were dropped.
TEST_F(ItemReqTest, BagRequestsNeedABagInTheSlot) {
    ItemCliStorageMoveItem(5, 0, 1, 0);        // empty slot 1
    ItemCliSendMsg121(5);                      // only the auxiliary bag's slot
    ItemCliSendMsg122(-1, 1);
    ItemCliSendMsg122(1, -1);
    // Compare "122 2 7" in the table above, which is sent: its first slot holds a bag, though
    // SetUp puts none in slot 7.
    ItemCliSendMsg122(1, 1);                   // empty slot 1
    EXPECT_TRUE(TakeSends().empty());
}

TEST_F(ItemReqTest, TheEquipmentTemplateIsNotValidFromItsRequestUntilTheAnswer) {
    ItemCliRequestEquipSpec(INV);
    // The address is kept to show below that a repeated request reuses the same block.
    const uint32_t * equipment = ItemInventoryFind(INV)->m_equipSpec;
    ASSERT_TRUE(equipment);
    // The block is one word longer than the template: the word at index ITEM_EQUIP_SPEC_WORDS
    // tells whether the words before it are valid.
    EXPECT_EQ(0u, equipment[ITEM_EQUIP_SPEC_WORDS]);
    for (unsigned i = 0; i < ITEM_EQUIP_SPEC_WORDS; ++i)
        EXPECT_EQ(0u, equipment[i]);
    // A second request keeps the block and makes it not valid again.
    ItemInventoryFind(INV)->m_equipSpec[ITEM_EQUIP_SPEC_WORDS] = 1;
    // The flag was set by hand above, standing for an answer that has arrived; the request has to
    // clear it again.
    ItemCliRequestEquipSpec(INV);
    EXPECT_EQ(equipment, ItemInventoryFind(INV)->m_equipSpec);
    EXPECT_EQ(0u, equipment[ITEM_EQUIP_SPEC_WORDS]);
    // The repeated request is sent as well, not held back because a block already exists.
    EXPECT_EQ(2u, TakeSends().size());
}

} // namespace
