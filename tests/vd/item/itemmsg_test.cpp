// The items' own server messages (describe, detail, quantity, name, price, profession,
// removal) with the interface messages they post, the item queries, and what the client
// does with bad or hostile server data: log, drop, and keep every pointer valid.
#include <random>
#include "itemtest.h"
#include "base/rtl/prop.h"
#include "support/fuzzseed.h"
#include "vd/char/charfeed.h"
#include "vd/mission/missiontest.h"

using namespace itemtest;
using itemfeed::Summary;

namespace {

// Sets the three fields these tests vary and leaves the others at the defaults of Summary. The
// file word goes in unmasked, so a test can pass one with bit 31 set, or 0 for a summary without a
// file.
Summary Sum (uint32_t fileWord, uint32_t type = 2, uint32_t flags = 0) {
    Summary s;
    s.fileWord = fileWord;
    s.type = type;
    s.flags = flags;
    return s;
}

// Tests here send records to the client and then read its tables and the interface posts.
// TakePosts empties the list it returns, so a test calls it once after its setup to drop the
// setup's own posts; the next call then holds just what the step under test posted.
class ItemMsgTest : public CItemTest {
protected:
    // The player's inventory with its equipment bag and a basic bag in slot 0.
    void Inventory () {
        // The inventory goes first because both bag messages name INV as their owner. The backpack
        // has 20 slots, so slots 0, 2 and 3 used by the tests below lie inside it.
        itemfeed::Inventory(INV);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 20);
    }
    // A read-only view for checks; a test that has to alter a record, as the detached bag one
    // does, calls ItemFind itself. The result is null for an item that does not exist.
    const ItemClient::CItem * Item (uint32_t itemId) { return ItemFind(itemId); }
};

// The counts and the ranges check each other. Ids 107 to 141 are 35 numbers, and without 124 that
// leaves 34 send rows; ids 312 to 369 are 58 numbers, and without 333 and 342 that leaves 56
// receive rows. A row added or removed needs its count changed here too.
TEST(ItemTable, ThirtyFourSendRowsWithout124AndFiftySixReceiveRows) {
    unsigned sendCount, recvCount;
    const MsgDef * send = ItemMsgSendDefs(&sendCount);
    const MsgDef * recv = ItemMsgRecvDefs(&recvCount);
    EXPECT_EQ(34u, sendCount);
    EXPECT_EQ(56u, recvCount);
    for (unsigned i = 0; i < sendCount; ++i) {
        EXPECT_NE(124u, send[i].cmds[0]);
        EXPECT_TRUE(send[i].cmds[0] >= 107 && send[i].cmds[0] <= 141) << send[i].cmds[0];
        // Send rows must carry no handler, while a receive row without one could not be
        // dispatched, so the two loops check opposite things.
        EXPECT_EQ(nullptr, send[i].dispatch);
    }
    for (unsigned i = 0; i < recvCount; ++i) {
        EXPECT_TRUE(recv[i].cmds[0] >= 312 && recv[i].cmds[0] <= 369) << recv[i].cmds[0];
        EXPECT_TRUE(recv[i].dispatch != nullptr) << recv[i].cmds[0];
    }
    // Registered on the game channel as a whole: the last row is there too.
    missiontest::RegisterGameRows();
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    // The first and last ids prove that the whole table was registered; the two ids after them are
    // the gaps in the range and must stay without a definition.
    EXPECT_TRUE(MsgChannelGetRecvDef(channel, 369));
    EXPECT_TRUE(MsgChannelGetRecvDef(channel, 312));
    EXPECT_FALSE(MsgChannelGetRecvDef(channel, 333));
    EXPECT_FALSE(MsgChannelGetRecvDef(channel, 342));
    MsgChannelRelease(channel);
    // A later client start registers the rows itself: a second registration asserts.
    missiontest::UnregisterGameRows();
}

// Item 5 is put into the backpack before the reset, so the reset meets an item, a bag and an
// inventory that refer to one another and has to empty all three tables.
TEST_F(ItemMsgTest, TheContextLivesInSlot16AndTheResetEmptiesEveryTable) {
    EXPECT_EQ(ItemCliGetContext(), PropGet(PROP_SLOT_ITEM));
    Inventory();
    itemfeed::DescribeDetail(5, Sum(100), 1);
    itemfeed::Place(INV, 5, BACKPACK, 0);
    ItemCliReset();
    EXPECT_FALSE(ItemCliValidate(5));
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_EQ(nullptr, ItemBagFind(BACKPACK));
    // The tables stay: the next game fills them again.
    EXPECT_EQ(1, itemfeed::DescribeDetail(5, Sum(100), 1));
    EXPECT_TRUE(ItemCliValidate(5));
}

TEST_F(ItemMsgTest, DescribeFillsTheDataWordsInOrderAndTheDefaults) {
    // Bit 31 is set on purpose: 0x80001234 must be stored as file 0x1234.
    Summary s = Sum(0x80001234, 7, ITEM_FLAG_SHOW_VALUE);
    s.material = 3;
    s.dyeColors = 0xABCD;
    s.unitValue = 250;
    // The formula is sent plus one so that 0 can mean none. Here 0x10005 is cut to its low 16
    // bits, 5, and read back as formula 4.
    s.formulaPlusOne = 0x10005;     // the low 16 bits carry it
    s.formulaExtra = 9;
    EXPECT_EQ(1, itemfeed::Describe(5, s));
    const ItemData * data = ItemCliGetData(5);
    ASSERT_TRUE(data);
    // Reading the struct as raw words pins its layout, not just its fields. The second word packs
    // type, material and dye colours as 7 | 3 << 8 | 0xABCD << 16, which is 0xABCD0307; moving a
    // field in ItemData breaks this check.
    const uint32_t * words = (const uint32_t *)data;
    EXPECT_EQ(0x1234u, words[0]) << "bit 31 of the file word is not the file's";
    EXPECT_EQ(7u | 3u << 8 | 0xABCDu << 16, words[1]);
    EXPECT_EQ(250u, words[2]);
    EXPECT_EQ(ITEM_FLAG_SHOW_VALUE, words[3]);
    // A describe message carries no quantity, so the record starts at 1 until a detail or a 316
    // sets another.
    EXPECT_EQ(1u, ItemCliGetQuantity(5));
    EXPECT_EQ(4u, ItemCliGetFormula(5));
    EXPECT_EQ(9u, ItemCliGetFormulaExtra(5));
    EXPECT_FALSE(ItemCliIsDetailKnown(5));
    EXPECT_TRUE(TakePosts().empty()) << "a new item is no change";

    // The extra value stays 9 in the summary, yet it must read as 0 once there is no formula.
    // ITEM_FORMULAS stands for no formula.
    s.formulaPlusOne = 0;
    itemfeed::Describe(6, s);
    EXPECT_EQ(ITEM_FORMULAS, ItemCliGetFormula(6));
    EXPECT_EQ(0u, ItemCliGetFormulaExtra(6));
}

// A 354 for a live item rewrites its summary in place. What other messages gave it, the bag slot
// and the price of 77, must survive, while the detail (code words, name data) belongs to the old
// description and is dropped.
TEST_F(ItemMsgTest, DescribedAgainInABagKeepsItsPlaceAndPriceAndLosesItsDetail) {
    Inventory();
    itemfeed::DescribeDetail(5, Sum(100), 3, L"Axe", { Code(587, 3) });
    itemfeed::Place(INV, 5, BACKPACK, 2);
    itemfeed::Words({ 345, 5, 77 });
    TakePosts();
    EXPECT_EQ(1, itemfeed::Describe(5, Sum(200)));
    EXPECT_EQ(std::vector<std::string>({ "0x10000104 5" }), TakePosts());
    const ItemClient::CItem * item = Item(5);
    ASSERT_TRUE(item);
    EXPECT_EQ(ItemBagFind(BACKPACK), item->m_holdingBag);
    EXPECT_EQ(2u, ItemCliGetBagSlotIndex(5));
    EXPECT_TRUE(ItemCliIsInInventory(5));
    EXPECT_EQ(77u, item->m_price);
    EXPECT_FALSE(ItemCliIsDetailKnown(5));
    // A count of 0 means that no detail is known. A detail without words still stores its
    // terminator and so has a count of 1, which keeps the two states apart.
    EXPECT_EQ(0u, item->m_codeCount);
    EXPECT_EQ(nullptr, item->m_nameData);
    EXPECT_EQ(200u, ItemCliGetData(5)->fileId);
    ExpectConsistent();
}

// An item whose bag was detached (it keeps its holding bag, without the in-inventory bit)
// leaves that bag when described again; a bag item still provides its own bag.
TEST_F(ItemMsgTest, DescribedAgainInADetachedBagLeavesItAndKeepsTheBagItProvides) {
    Inventory();
    itemfeed::DescribeDetail(7, Sum(100, ITEM_TYPE_BAG));
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 1, 12, 10, 7);     // item 7 provides bag 12
    itemfeed::Place(INV, 7, BACKPACK, 3);
    ItemFind(7)->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;     // the backpack detached, as 337 leaves it
    EXPECT_EQ(1, itemfeed::Describe(7, Sum(200, ITEM_TYPE_BAG)));
    const ItemClient::CBag * backpack = ItemBagFind(BACKPACK);
    EXPECT_EQ(nullptr, backpack->GetItem(3));
    // The slot and the bag's item counter are separate fields, so leaving the bag has to update
    // both.
    EXPECT_EQ(0u, backpack->m_itemCount);
    EXPECT_EQ(nullptr, Item(7)->m_holdingBag);
    // The link between a bag item and its bag is held at both ends, and both must outlive the new
    // description. Item 7 now sits in no bag but still provides bag 12 of INV, and its inventory
    // id stays INV.
    EXPECT_EQ(ItemBagFind(12), Item(7)->m_bag);
    EXPECT_EQ(Item(7), ItemBagFind(12)->m_bagItem);
    EXPECT_EQ(INV, ItemCliGetInventoryId(7));
    ExpectConsistent();
}

TEST_F(ItemMsgTest, A355Or358ForALiveItemMakesAFreshOneWithoutItsPlaceOrANotification) {
    // 355 and 358 are the fresh counterparts of 354 and 357: they replace the record instead of
    // updating it, so place and price go, and no 0x10000104 is posted. The reset in the loop gives
    // the second id the same starting state as the first.
    for (uint32_t msgId : { 355u, 358u }) {
        SCOPED_TRACE(msgId);
        ItemCliReset();
        Inventory();
        itemfeed::DescribeDetail(5, Sum(100), 3, L"Axe");
        itemfeed::Place(INV, 5, BACKPACK, 2);
        itemfeed::Words({ 345, 5, 77 });
        TakePosts();
        if (msgId == 355)
            itemfeed::Describe(5, Sum(300), 355);
        else
            itemfeed::DescribeDetail(5, Sum(300), 4, L"New axe", {}, 0, 358);
        EXPECT_TRUE(TakePosts().empty());
        const ItemClient::CItem * item = Item(5);
        ASSERT_TRUE(item);
        EXPECT_EQ(nullptr, item->m_holdingBag);
        EXPECT_FALSE(ItemCliIsInInventory(5));
        EXPECT_EQ(0u, item->m_price);
        EXPECT_EQ(300u, ItemCliGetData(5)->fileId);
        EXPECT_EQ(nullptr, ItemBagFind(BACKPACK)->GetItem(2)) << "the bag lets go of the old record";
        // Only 358 carries a detail, so only its new record may know one; after 355 the old detail
        // must be gone.
        EXPECT_EQ(msgId == 358, ItemCliIsDetailKnown(5));
        ExpectConsistent();
    }
}

TEST_F(ItemMsgTest, DetailStoresTheWordsWithTheTerminatorAndANameCopy) {
    // No words, one word and the full ITEM_CODE_MAX words. The last case needs room for one word
    // more than the maximum, since the terminator is stored after them.
    struct Case {
        std::vector<uint32_t> codes;
    } const cases[] = { { {} }, { { Code(587, 3) } }, { std::vector<uint32_t>(ITEM_CODE_MAX, Code(600, 1)) } };
    uint32_t itemId = 20;
    for (const Case & c : cases) {
        itemfeed::Describe(++itemId, Sum(100));
        EXPECT_EQ(1, itemfeed::Detail(itemId, 0x10007, L"Shield", c.codes, 4321));
        const ItemClient::CItem * item = Item(itemId);
        // With n words from the server the record holds n + 1, the terminator at index n. Code
        // that walks the words has to count on that extra entry.
        ASSERT_EQ(c.codes.size() + 1, item->m_codeCount);
        EXPECT_EQ(ITEM_CODE_TERMINATOR, item->m_codeWords[c.codes.size()]);
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(c.codes[i], item->m_codeWords[i]);
        EXPECT_EQ(7u, ItemCliGetQuantity(itemId)) << "the low 16 bits";
        EXPECT_EQ(std::wstring(L"Shield"), item->m_nameData);
        EXPECT_TRUE(TextValidateCoded(item->m_name)) << "a plain name comes through as a literal";
        uint32_t definition = 0;
        EXPECT_TRUE(ItemCliGetItemDef(itemId, &definition));
        EXPECT_EQ(4321u, definition);
        // The detail has one definition number, and the summary's flags decide what it is. Without
        // ITEM_FLAG_LOOT_DEF it is an item definition, so the loot query fails and also writes 0
        // over the 4321 left in the variable.
        EXPECT_FALSE(ItemCliGetLootDef(itemId, &definition));
        EXPECT_EQ(0u, definition);
    }
    EXPECT_TRUE(TakePosts().empty()) << "356 notifies nothing";
}

// The detail's code words on the wire: a one-byte count, then the words. Written here
// byte by byte, not from the client's own description.
TEST_F(ItemMsgTest, DetailMessagesCarryTheirCodeWordsAfterAOneByteCount) {
    missiontest::RegisterGameRows();
    {
        charfeed::CFeed feed;
        // Appends the low bytes of the value, lowest first: 357 in two bytes goes out as 0x65,
        // 0x01.
        auto put = [] (charfeed::Bytes * out, uint32_t value, unsigned bytes) {
            for (unsigned i = 0; i < bytes; ++i)
                out->push_back((uint8_t)(value >> 8 * i));
        };
        // The part that 356 and 357 share, in wire order. The name is a two-byte length followed
        // by that many two-byte units, with no terminator sent.
        auto detail = [&put] (charfeed::Bytes * out, const std::vector<uint32_t> & codes) {
            put(out, 77, 4);                    // definition
            put(out, 2, 4);                     // quantity
            put(out, 2, 2);                     // name: two units
            put(out, 'H', 2);
            put(out, 'i', 2);
            put(out, (uint32_t)codes.size(), 1);
            for (uint32_t code : codes)
                put(out, code, 4);
        };
        const std::vector<uint32_t> codes = { Code(587, 3), Wide(590, 0x20005) };
        charfeed::Bytes msg357;
        put(&msg357, 357, 2);
        for (uint32_t word : { 5u, 100u })      // item, file
            put(&msg357, word, 4);
        put(&msg357, 2, 1);                     // type, material, dye colours, formula + 1, formula extra
        put(&msg357, 0, 1);
        put(&msg357, 0, 2);
        put(&msg357, 0, 2);
        put(&msg357, 0, 1);
        put(&msg357, 0, 4);                     // flags, unit value
        put(&msg357, 0, 4);
        detail(&msg357, codes);
        EXPECT_EQ(1, feed.Feed(msg357));
        ASSERT_TRUE(ItemCliIsDetailKnown(5));
        EXPECT_EQ(2u, ItemCliGetQuantity(5));
        EXPECT_EQ(3u, ItemCliGetDamageType(5));
        uint32_t components = 0;
        EXPECT_EQ(0x20005u, ItemCliGetComponents(5, &components));
        EXPECT_EQ(std::wstring(L"Hi"), Item(5)->m_nameData);
        // 356 with no words: the count byte alone.
        charfeed::Bytes msg356;
        put(&msg356, 356, 2);
        put(&msg356, 5, 4);
        detail(&msg356, {});
        EXPECT_EQ(1, feed.Feed(msg356));
        // A count byte of 0 is a valid detail and replaces the earlier words. The terminator alone
        // remains, so the damage type falls back from 3 to its default of 14.
        EXPECT_EQ(1u, Item(5)->m_codeCount);
        EXPECT_EQ(14u, ItemCliGetDamageType(5));
    }
    missiontest::UnregisterGameRows();
}

// The first 357 creates the item and is silent; the second finds it alive and posts one change.
TEST_F(ItemMsgTest, A357NotifiesOnlyForAnItemThatExisted) {
    itemfeed::DescribeDetail(5, Sum(100));
    EXPECT_TRUE(TakePosts().empty());
    itemfeed::DescribeDetail(5, Sum(100));
    EXPECT_EQ(std::vector<std::string>({ "0x10000104 5" }), TakePosts());
}

TEST_F(ItemMsgTest, Message353PostsByItsThreeCases) {
    // Each row is one pair of ids for message 353, with 0 meaning no item. Equal ids keep the item
    // and post 0xf9; otherwise a removed item posts 0xf7 before a kept one posts 0xf6. The order
    // in the list matters, since it is compared as a whole.
    struct Case {
        const char *             what;
        uint32_t                 kept, removed;
        bool                     equipped;      // the removed item sits in equipment slot 0
        std::vector<std::string> posts;
        // This is about item 5 in each row, also where the message removes nothing.
        bool                     removedLives;
    } const cases[] = {
        { "both the same",        5, 5, false, { "0x100000f9 5" }, true },
        { "removed only",         0, 5, false, { "0x100000f7 5" }, false },
        { "removed and kept",     6, 5, false, { "0x100000f7 5", "0x100000f6 6" }, false },
        { "kept only",            6, 0, false, { "0x100000f6 6" }, true },
        // Out of the main hand: the current weapon set loses it as well.
        { "removed from a bag",   0, 5, true,  { "0x100000f0 1 5 0", "0x100000ef 1 5 21 0", "0x100000ee 1 5 0",
                                                 "0x100000e9 1 0", "0x100000f7 5" }, false },
        { "neither",              0, 0, false, {}, true },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ItemCliReset();
        Inventory();
        itemfeed::DescribeDetail(5, Sum(100));
        itemfeed::DescribeDetail(6, Sum(100));
        if (c.equipped)
            itemfeed::Place(INV, 5, EQUIP_BAG, 0);
        TakePosts();
        EXPECT_EQ(1, itemfeed::KeptRemoved(c.kept, c.removed));
        EXPECT_EQ(c.posts, TakePosts());
        EXPECT_EQ(c.removedLives, ItemCliValidate(5));
        // Holds for each row: the slot was never filled, or the removal has emptied it.
        EXPECT_EQ(nullptr, ItemBagFind(EQUIP_BAG)->GetItem(0));
        ExpectConsistent();
    }
}

TEST_F(ItemMsgTest, QuantityNameAndPriceChangesNotify) {
    itemfeed::DescribeDetail(5, Sum(100), 1, L"Arrows");
    TakePosts();
    // The quantity is cut to 16 bits here as well: 0x12345 becomes 0x2345.
    itemfeed::Words({ 316, 5, 0x12345 });
    EXPECT_EQ(0x2345u, ItemCliGetQuantity(5));
    std::vector<uint32_t> name = { 317, 5 };
    // Sixteen words follow the message id and the item id. The resize fills them with zeros, and
    // the copy of five characters takes the terminator along.
    name.resize(2 + 16);
    memcpy(&name[2], L"Bolt", 5 * sizeof(wchar_t));
    itemfeed::Words(name);
    EXPECT_TRUE(ItemCliHasCustomName(5));
    // By now both the quantity of 0x2345 and the custom name rule out a plain single item.
    EXPECT_FALSE(ItemCliIsPlainSingle(5));
    itemfeed::Words({ 345, 5, 40 });
    EXPECT_EQ(40u, Item(5)->m_price);
    // 346 has no price in it; it sets the stored one back to 0.
    itemfeed::Words({ 346, 5 });
    EXPECT_EQ(0u, Item(5)->m_price);
    itemfeed::Words({ 350, 5, 3 });
    EXPECT_EQ(3u, ItemCliGetProfession(5));
    EXPECT_EQ(std::vector<std::string>(4, "0x10000104 5"), TakePosts()) << "316, 317, 345, 346; 350 is silent";
}

TEST_F(ItemMsgTest, QueriesReadTheFirstModifierOrTheirDefault) {
    itemfeed::DescribeDetail(5, Sum(100, 2), 1, L"", {});
    EXPECT_EQ(14u, ItemCliGetDamageType(5));
    // Several queries answer a missing modifier with the table's size (ITEM_ELEMENTS, ITEM_TYPES,
    // ITEM_BOOKS), one past the last valid index. A caller has to compare before it indexes with
    // the result.
    EXPECT_EQ(ITEM_ELEMENTS, ItemCliGetElement(5));
    EXPECT_EQ(ITEM_TYPES, ItemCliGetUpgradeTarget(5));
    EXPECT_EQ(10u, ItemCliGetModifierArg606(5));
    // Starts at 99 to prove that the query writes it. Without modifier 590 the return value is 14
    // while the parameter becomes 0; with it both are 0x20005.
    uint32_t components = 99;
    EXPECT_EQ(14u, ItemCliGetComponents(5, &components));
    EXPECT_EQ(0u, components);
    EXPECT_EQ(0u, ItemCliGetModifier598(5));
    EXPECT_EQ(0u, ItemCliGetModifier614(5));
    EXPECT_EQ(ITEM_BOOKS, ItemCliGetBookIndex(5));
    EXPECT_EQ(0u, ItemCliGetBookPage(5));
    EXPECT_EQ(0u, ItemCliGetPvpItemIndex(5));
    EXPECT_TRUE(ItemCliIsPlainSingle(5));

    // Modifier 587 appears twice, with 3 and then 5, so that reading the last one instead of the
    // first would show.
    const std::vector<uint32_t> codes = { Code(587, 3), Code(587, 5), Code(592, 4), Code(603, 2), Code(606, 7),
        Wide(590, 0x20005), Wide(598, 1000), Wide(614, 3), Wide(647, 2), Wide(648, 9) };
    itemfeed::DescribeDetail(6, Sum(100, ITEM_TYPE_UPGRADE), 2, L"", codes);
    EXPECT_EQ(3u, ItemCliGetDamageType(6)) << "the first word of the modifier";
    EXPECT_EQ(4u, ItemCliGetElement(6));
    EXPECT_EQ(2u, ItemCliGetUpgradeTarget(6));
    EXPECT_EQ(7u, ItemCliGetModifierArg606(6));
    EXPECT_EQ(0x20005u, ItemCliGetComponents(6, &components));
    EXPECT_EQ(0x20005u, components);
    EXPECT_EQ(1000u, ItemCliGetModifier598(6));
    EXPECT_EQ(3u, ItemCliGetModifier614(6));
    EXPECT_EQ(2u, ItemCliGetBookIndex(6));
    EXPECT_EQ(9u, ItemCliGetBookPage(6));
    EXPECT_FALSE(ItemCliIsPlainSingle(6)) << "two units";
    // Another type never reads 603.
    itemfeed::DescribeDetail(7, Sum(100, 2), 1, L"", codes);
    // Item 7 has the same words as item 6, among them 603 with the value 2; only the type differs.
    EXPECT_EQ(ITEM_TYPES, ItemCliGetUpgradeTarget(7));
    // A loot definition.
    itemfeed::DescribeDetail(8, Sum(100, 2, ITEM_FLAG_LOOT_DEF), 1, L"", {}, 55);
    uint32_t definition = 0;
    EXPECT_FALSE(ItemCliGetItemDef(8, &definition));
    EXPECT_TRUE(ItemCliGetLootDef(8, &definition));
    EXPECT_EQ(55u, definition);
    EXPECT_FALSE(ItemCliGetItemDef(999, &definition)) << "no item, no assertion";
}

TEST(ItemCode, FieldsAndTheSignedFirstArgument) {
    // The id starts at bit 20, the first argument has 10 bits from bit 8, and the second has the
    // low 8 bits. The wide argument is both together, 18 bits: 0x3FF << 8 | 0xAB is 0x3FFAB.
    const uint32_t word = 603u << 20 | 0x3FFu << 8 | 0xAB;
    EXPECT_EQ(603u, ItemCodeGetId(word));
    EXPECT_EQ(0x3FFu, ItemCodeGetArg1(word));
    EXPECT_EQ(0xABu, ItemCodeGetArg2(word));
    EXPECT_EQ(0x3FFABu, ItemCodeGetWideArg(word));
    EXPECT_EQ(5, ItemCodeGetSignedArg1(5u << 8));
    // The sign sits in the top bit of the 10-bit argument: 0x200 is 512 - 1024 = -512, and 0x3FF
    // is 1023 - 1024 = -1.
    EXPECT_EQ(-512, ItemCodeGetSignedArg1(0x200u << 8));
    EXPECT_EQ(-1, ItemCodeGetSignedArg1(0x3FFu << 8));
}

// Server data that breaks the protocol: logged at severity 2 and dropped, nothing changes.
TEST_F(ItemMsgTest, HostileRowsAreLoggedAndDropped) {
    const uint32_t LIMIT = ITEM_ID_LIMIT;
    std::vector<uint32_t> detailEndingInTerminator = { 356, 5 };
    // The client adds the terminator itself, so a record whose own last word is one must be
    // refused.
    itemfeed::AppendDetail(&detailEndingInTerminator, 0, 1, L"", { Code(587, 1), ITEM_CODE_TERMINATOR });
    std::vector<uint32_t> describeDetailNoFile = itemfeed::SummaryWords(357, 9, Sum(0));
    // The name is chosen for the log text, which shows its first two units as one number: 'A' is
    // 0x41 and 'B' 0x42, so 0x00420041 prints as 4325441.
    itemfeed::AppendDetail(&describeDetailNoFile, 0, 1, L"AB", {});
    std::vector<uint32_t> freshNoFile = describeDetailNoFile;
    freshNoFile[0] = 358;
    std::vector<uint32_t> describeDetailTerminator = itemfeed::SummaryWords(357, 9, Sum(100));
    itemfeed::AppendDetail(&describeDetailTerminator, 0, 1, L"", { ITEM_CODE_TERMINATOR });
    struct Case {
        const char *          what;
        std::vector<uint32_t> record;
        // A part of the expected log line, not the whole of it.
        const wchar_t *       logged;
    } const cases[] = {
        { "354 without a file",         itemfeed::SummaryWords(354, 9, Sum(0, 4)), L"FileId=0, type=4" },
        { "355 without a file",         itemfeed::SummaryWords(355, 5, Sum(0, 4)), L"FileId=0, type=4" },
        { "354 with only the fetch bit", itemfeed::SummaryWords(354, 9, Sum(0x80000000, 4)), L"FileId=0, type=4" },
        { "357 without a file",         describeDetailNoFile, L"FileId=0, item name=4325441. type=2" },
        { "358 without a file",         freshNoFile, L"FileId=0, item name=" },
        { "356 ending in the terminator", detailEndingInTerminator, L"terminator" },
        { "357 ending in the terminator", describeDetailTerminator, L"terminator" },
        { "354 past the id bound",      itemfeed::SummaryWords(354, LIMIT, Sum(100)), L"out of range" },
        { "354 for item 0",             itemfeed::SummaryWords(354, 0, Sum(100)), L"out of range" },
        { "356 for an unknown item",    { 356, 9, 0, 1 }, L"unknown item 9" },
        { "316 for an unknown item",    { 316, 9, 2 }, L"unknown item 9" },
        { "316 without detail",         { 316, 6, 2 }, L"no detail" },
        { "317 for an unknown item",    { 317, 9, 0 }, L"unknown item 9" },
        { "345 for an unknown item",    { 345, 9, 1 }, L"unknown item 9" },
        { "346 past the id bound",      { 346, 0xFFFFFFFF }, L"out of range" },
        { "350 for an unknown item",    { 350, 9, 1 }, L"unknown item 9" },
        { "353 removing an unknown item", { 353, 0, 9 }, L"unknown item 9" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ItemCliReset();
        // The rows rely on these three states: item 5 has a detail, item 6 is only described, and
        // item 9 does not exist.
        itemfeed::DescribeDetail(5, Sum(100), 1, L"Five");
        itemfeed::Describe(6, Sum(100));
        std::vector<uint32_t> record = c.record;
        record.resize(std::max<size_t>(record.size(), 160));    // room for any row's slots
        const unsigned tableCount = ItemCliGetContext()->m_itemArray.Count();
        TakePosts();
        m_log.Take();
        // A dropped record still returns 1, as handled; the log line and the unchanged tables are
        // what tell it from an accepted one.
        EXPECT_EQ(1, itemfeed::Deliver(record.data()));
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(TakePosts().empty());
        EXPECT_FALSE(ItemCliValidate(9));
        EXPECT_EQ(1u, ItemCliGetQuantity(5));
        EXPECT_TRUE(ItemCliIsDetailKnown(5)) << "a dropped message leaves the item as it was";
        EXPECT_EQ(tableCount, ItemCliGetContext()->m_itemArray.Count()) << "a dropped id grows nothing";
        ExpectConsistent();
    }
}

// The bound is exclusive. Id ITEM_ID_LIMIT - 1 grows the table to exactly ITEM_ID_LIMIT entries;
// the next id is dropped and leaves that size alone.
TEST_F(ItemMsgTest, ItemIdsUpToTheBoundAreKept) {
    EXPECT_EQ(1, itemfeed::Describe(ITEM_ID_LIMIT - 1, Sum(100)));
    EXPECT_TRUE(ItemCliValidate(ITEM_ID_LIMIT - 1));
    EXPECT_EQ(ITEM_ID_LIMIT, ItemCliGetContext()->m_itemArray.Count());
    EXPECT_EQ(1, itemfeed::Describe(ITEM_ID_LIMIT, Sum(100)));
    EXPECT_FALSE(ItemCliValidate(ITEM_ID_LIMIT));
    EXPECT_EQ(ITEM_ID_LIMIT, ItemCliGetContext()->m_itemArray.Count());
}

// Destroying an item (353, 355, 358, reset) leaves no pointer to it: its bag's slot and
// the bag it provided both let go.
TEST_F(ItemMsgTest, DestroyingAnItemClearsEveryReferenceToIt) {
    struct Case {
        const char * what;
        // The lambdas capture nothing, so they convert to a plain function pointer. Each removes
        // or replaces item 5, which sits in bag 12, and then item 7, which provides that bag.
        void (* destroy) ();
    } const cases[] = {
        { "353", [] { itemfeed::KeptRemoved(0, 5); itemfeed::KeptRemoved(0, 7); } },
        { "355", [] { itemfeed::Describe(5, Sum(100), 355); itemfeed::Describe(7, Sum(100, ITEM_TYPE_BAG), 355); } },
        { "358", [] { itemfeed::DescribeDetail(5, Sum(100), 1, L"", {}, 0, 358);
                      itemfeed::DescribeDetail(7, Sum(100, ITEM_TYPE_BAG), 1, L"", {}, 0, 358); } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        ItemCliReset();
        itemfeed::Inventory(INV);
        itemfeed::DescribeDetail(7, Sum(100, ITEM_TYPE_BAG));
        // Item 7 has to exist before the bag names it as its provider, and the bag before item 5
        // can be placed in it.
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 1, 12, 10, 7);      // item 7 provides bag 12
        itemfeed::DescribeDetail(5, Sum(100));
        itemfeed::Place(INV, 5, 12, 4);
        ASSERT_EQ(Item(7), ItemBagFind(12)->m_bagItem);
        ASSERT_EQ(Item(5), ItemBagFind(12)->GetItem(4));
        c.destroy();
        // Looked up again after the items are gone, because the bag itself must survive the loss
        // of its provider.
        const ItemClient::CBag * bag = ItemBagFind(12);
        ASSERT_TRUE(bag);
        EXPECT_EQ(nullptr, bag->GetItem(4));
        EXPECT_EQ(0u, bag->m_itemCount);
        // After 353 there is no item 7, so the pointer must be null. After 355 and 358 a new item
        // 7 exists, and the bag may point to that one but not to the old record.
        EXPECT_TRUE(bag->m_bagItem == nullptr || bag->m_bagItem == Item(7)) << "the old record is let go";
        EXPECT_EQ(nullptr, Item(7) ? Item(7)->m_bag : nullptr) << "a fresh record provides no bag";
        ExpectConsistent();
    }
}

// The receive procedures through the real message layer: random and broken wire bytes
// for every item message never stop the client, and the tables stay consistent.
TEST_F(ItemMsgTest, SeededFuzzOfTheReceiveProcedures) {
    missiontest::RegisterGameRows();
    charfeed::CFeed feed;
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    unsigned defCount;
    const MsgDef * defs = ItemMsgRecvDefs(&defCount);
    unsigned kept = 0, dropped = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        // Picks a row of the table, so ids without a definition are not sent. The feed's result
        // chooses which counter goes up.
        const uint32_t messageId = defs[rng() % defCount].cmds[0];
        (feed.Feed(charfeed::RandomMessage(rng, messageId)) ? kept : dropped) += 1;
    }
    // Of 4000 messages both outcomes must be common; otherwise the generator has stopped reaching
    // either the handlers or the rejects, and the run would prove little.
    EXPECT_GT(kept, 500u);
    EXPECT_GT(dropped, 50u);
    ExpectConsistent();
    missiontest::UnregisterGameRows();
}

// A seeded random sequence of item messages among bag and inventory messages over a few
// ids, so that they meet (bag items are the bag side's own walk): after each step every pointer reaches a live record (freed records are
// poisoned in test builds, so a dangling one breaks the walk).
TEST_F(ItemMsgTest, SeededRandomSequenceKeepsTheTablesConsistent) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng] (uint32_t n) { return (uint32_t)(rng() % n); };
    for (unsigned step = 0; step < 3000; ++step) {
        // Twelve items, four bags and two inventories are few enough that steps keep hitting
        // records made by earlier ones.
        const uint32_t item = 1 + pick(12), bag = 10 + pick(4), inventory = 1 + pick(2);
        switch (pick(11)) {
            // File words 0 to 2 make about one in three of these a summary without a file, which
            // is dropped; about one in four describes a bag item.
            case 0: itemfeed::Describe(item, Sum(pick(3), pick(4) ? 2 : ITEM_TYPE_BAG)); break;
            case 1: itemfeed::Describe(item, Sum(100 + pick(3)), 355); break;
            case 2: itemfeed::DescribeDetail(item, Sum(100), pick(5), L"x", { Code(587, pick(20)) }, 0,
                                             pick(2) ? 357 : 358); break;
            case 3: itemfeed::KeptRemoved(pick(2) ? item : 0, pick(3) ? 1 + pick(12) : 0); break;
            case 4: itemfeed::Inventory(inventory, pick(2)); break;
            // Bags get 0 to 5 slots while the placing step uses slots 0 to 5, so it can also aim
            // past a bag's end.
            case 5: itemfeed::Bag(inventory, 1 + pick(2), pick(3), bag, pick(6)); break;
            case 6: itemfeed::Place(inventory, item, bag, pick(6)); break;
            case 7: itemfeed::Words({ 336, inventory, item }); break;
            case 8: itemfeed::Words({ 316, item, pick(100) }); break;
            case 9: itemfeed::Words({ 328, inventory }); break;
            // One value of eleven lands here and one in forty of those resets, about seven resets
            // in 3000 steps, so the tables have time to fill.
            default: if (!pick(40)) ItemCliReset(); break;
        }
        ExpectConsistent();
        // Stops at the first broken step; the steps after it would only repeat the same failure.
        if (HasFailure())
            break;
    }
}

} // namespace
