// Bags, inventories, equipment, gold and weapon sets through the item client's own receive
// procedures (records as the message layer hands them over): what each message announces,
// in order; what the queries read afterwards; server mistakes logged and dropped with
// nothing changed; and no record left pointing at a freed one, whatever the server sends.
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "bagtest.h"
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/item/itemfeed.h"

using namespace itemfeed;

namespace {

// One message as words: the message id first, then its fields in wire order, as itemfeed's Words
// takes them.
typedef std::vector<uint32_t>         Msg;
typedef std::vector<Msg>              Msgs;
typedef std::vector<std::string>      Lines;

// The player's inventory: equipment bag 10, basic bag 11 in slot 0 (5 slots), storage bag 12
// in slot 7. Items: 100 a sword (main hand), 101 a shield (off hand), 102 a two-handed staff,
// 103 an item of type 6 held in the hands, 104 armour, 105 and 106 bags.
const uint32_t INV = 1, EQUIP = 10, BASIC = 11, STORAGE = 12;
const uint32_t SWORD = 100, SHIELD = 101, STAFF = 102, HELD = 103, ARMOUR = 104, BAG_ITEM = 105, BAG_ITEM2 = 106;

// Runs the item client in a frame system with a listener attached and no network; messages are
// handed straight to the receive procedures. Tests that loop over cases call Fresh again for each
// one, so a case does not see what the last one left.
class ItemBagTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_sys.Start(EVENT_CONTEXT_FLAG_INTERACTIVE);
        m_listener = bagtest::CreateListener();
        Fresh();
    }
    void TearDown () override {
        // The client's records go first, while the listener and the frame system still exist; the
        // frame must in turn be destroyed before the system stops.
        ItemCliReset();
        FrameDestroy(m_listener);
        m_sys.Stop();
    }

    // The items and the player's inventory as each case starts.
    static void Fresh () {
        ItemCliReset();
        // The third argument is the item's flags and the last its type, which decides where it can
        // be worn.
        Item(SWORD, 1, 0, 2);
        Item(SHIELD, 1, 0, 24);
        Item(STAFF, 1, ITEM_FLAG_TWO_HANDED, 26);
        Item(HELD, 1, 0, 6);
        Item(ARMOUR, 1, 0, 4);
        Item(BAG_ITEM, 1, 0, ITEM_TYPE_BAG);
        Item(BAG_ITEM2, 1, 0, ITEM_TYPE_BAG);
        // The inventory has to exist before its bags. The last word of 327 is 0 for the player's
        // own inventory; 322 carries inventory, bag type, bag slot, bag id, capacity and bag item.
        Run({ { 327, INV, 0 }, { 322, INV, 2, 0, EQUIP, 9, 0 }, { 322, INV, 1, 0, BASIC, 5, 0 },
              { 322, INV, 4, 7, STORAGE, 5, 0 } });
        bagtest::Take();
    }
    // A result of 1 means that the message was handled, not that it took effect: messages that are
    // logged and dropped return 1 too. A mistake in a case's setup therefore shows only in what is
    // checked afterwards.
    static void Run (const Msgs & msgs) {
        for (const Msg & msg : msgs)
            EXPECT_EQ(1, Words(msg)) << msg[0];
    }
    static void ExpectConsistent (const std::string & where) {
        const Lines problems = bagtest::Walk();
        EXPECT_TRUE(problems.empty()) << where << ": " << (problems.empty() ? "" : problems[0]);
    }

    ddirec::CRecorder      m_driver;
    framesys::CFrameSystem m_sys;
    FrameId                m_listener = 0;
};

//===========================================================================
// The item-type table and the upgrade check
//===========================================================================
TEST(ItemTypes, SlotKindsMasksAndNameTexts) {
    // For worn types the mask is 1 shifted by the slot kind: type 13 has kind 6 and mask 0x40.
    // Kind 9 means not worn and has mask 0, which is also the answer for types past the table.
    static const struct { uint32_t type, kind, mask, text; } s_cases[] = {
        { 0, 2, 0x4, 37284 },
        { 1, 0, 0x1, 100298 },
        { 3, 9, 0, 100298 },            // a bag is not worn
        { 12, 1, 0x2, 37294 },
        { 13, 6, 0x40, 37295 },
        { 16, 4, 0x10, 37308 },
        { 19, 3, 0x8, 37311 },
        { 43, 9, 0, 69414 },
        { 44, 7, 0x80, 89031 },
        { 45, 8, 0x100, 89032 },
        { 46, 9, 0, 100298 },           // past the table
        { 255, 9, 0, 100298 },
    };
    for (const auto & c : s_cases) {
        EXPECT_EQ(c.kind, ItemCliTypeGetSlotKind(c.type)) << c.type;
        EXPECT_EQ(c.mask, ItemCliTypeGetSlotMask(c.type)) << c.type;
        EXPECT_EQ(c.text, ItemCliTypeGetNameText(c.type)) << c.type;
    }
    unsigned worn = 0;
    // Kinds below ITEM_EQUIP_SLOTS are worn. Counting them over the whole table catches a changed
    // row that the samples above do not include.
    for (uint32_t type = 0; type < ITEM_TYPES; ++type)
        worn += ItemCliTypeGetSlotKind(type) < ITEM_EQUIP_SLOTS;
    EXPECT_EQ(24u, worn);
}

TEST(ItemTypes, UpgradeComponentsFitByKindFlagsProfessionAndTarget) {
    const uint32_t INSIGNIA = 0x4000000, PREFIX = 0x10000, SUFFIX = 0x100000;
    // Builds a target word with 603 from bit 20 up and the item type from bit 8 up: target(2) is
    // 632291328 + 512 = 632291840.
    auto target = [] (uint32_t type) { return 603u << 20 | type << 8; };
    static const uint32_t ANY = ITEM_PROFESSION_ANY;
    // The numbers in the names are the base type's table row, whose bits decide the fit. 489 has
    // bits 0, 3, 5, 6, 7 and 8; 386 has 1, 7 and 8, so type 40 fails there and type 0 fits; 869
    // has 6 but not 7, so it takes an insignia and no prefix; 849 has bit 9, which asks for 0x400.
    const struct {
        const char *          name;
        uint32_t              baseType, baseFlags, baseProfession;
        uint32_t              componentFlags, componentProfession;
        // The component's code words. One matching 603 word is enough, wherever it stands, and
        // words with another number in the upper bits are passed over.
        std::vector<uint32_t> codes;
        bool                  fits;
    } cases[] = {
        { "a prefix aimed at the base's own type", 2, 0, ANY, PREFIX, ANY, { target(2) }, true },
        { "the second 603 word fits", 2, 0, ANY, PREFIX, ANY, { 1u << 20, target(5), target(2) }, true },
        { "aimed at another type", 2, 0, ANY, PREFIX, ANY, { target(5) }, false },
        { "no target at all", 2, 0, ANY, PREFIX, ANY, {}, false },
        { "type 40 fits through row bit 0 (type 2: 489)", 2, 0, ANY, PREFIX, ANY, { target(40) }, true },
        { "type 40 without row bit 0 (type 4: 386)", 4, 0, ANY, PREFIX, ANY, { target(40) }, false },
        { "type 0 fits through row bit 1 (type 4: 386)", 4, 0, ANY, SUFFIX, ANY, { target(0) }, true },
        { "a prefix needs row bit 7 (type 22: 869 has none)", 22, 0, ANY, PREFIX, ANY, { target(22) }, false },
        { "an insignia there with row bit 6", 22, 0x8000000, ANY, INSIGNIA, ANY, { target(41) }, true },
        { "flags 0x42 refuse a prefix", 2, 0x42, ANY, PREFIX, ANY, { target(2) }, false },
        { "flags 0x442 do not", 2, 0x442, ANY, PREFIX, ANY, { target(2) }, true },
        { "flag 0x4000 refuses a prefix", 2, 0x4000, ANY, PREFIX, ANY, { target(2) }, false },
        { "an insignia needs 0x8000000 on the base", 2, 0, ANY, INSIGNIA, ANY, { target(2) }, false },
        { "an insignia with it and row bit 6", 2, 0x8000000, ANY, INSIGNIA, ANY, { target(2) }, true },
        { "a suffix refused by 0x8000", 2, 0x8000, ANY, SUFFIX, ANY, { target(2) }, false },
        { "row bit 9 (type 12: 849) wants 0x400 for a suffix", 12, 0, ANY, SUFFIX, ANY, { target(12) }, false },
        { "and takes it with 0x400", 12, 0x400, ANY, SUFFIX, ANY, { target(12) }, true },
        { "two kinds at once", 2, 0, ANY, PREFIX | SUFFIX, ANY, { target(2) }, false },
        { "no kind", 2, 0, ANY, 0, ANY, { target(2) }, false },
        { "another profession's component", 2, 0, 3, PREFIX, 4, { target(2) }, false },
        { "the base's profession", 2, 0, 4, PREFIX, 4, { target(2) }, true },
    };
    // This test has no fixture, so it clears the client itself, here and again at the end.
    ItemCliReset();
    for (const auto & c : cases) {
        Summary base;
        base.type = c.baseType;
        base.flags = c.baseFlags;
        DescribeDetail(1, base);
        // Message 350 sets the item's profession, so it follows the description of the item it
        // names.
        Words({ 350, 1, c.baseProfession });
        Summary component;
        component.type = ITEM_TYPE_UPGRADE;
        component.flags = c.componentFlags;
        DescribeDetail(2, component, 1, L"", c.codes);
        Words({ 350, 2, c.componentProfession });
        EXPECT_EQ(c.fits, ItemCliCanApplyUpgrade(1, 2)) << c.name;
    }
    // Item 1 is still the base of the last row, a type 2, so the target word given here does match
    // it.
    Summary notComponent;
    notComponent.type = 5;
    DescribeDetail(2, notComponent, 1, L"", { target(2) });
    EXPECT_FALSE(ItemCliCanApplyUpgrade(1, 2)) << "a component must be of type 8";
    ItemCliReset();
}

//===========================================================================
// What each message announces
//===========================================================================
TEST_F(ItemBagTest, MessagesAnnounceTheirChangesInOrder) {
    // In "ed" lines the last two words are slot and visibility, in "ee" lines the last word is the
    // item's remaining set mask. A sword in sets 0 and 2 has mask 1 + 4 = 5; moved into storage it
    // leaves set 0 first, giving 4, and then set 2, giving 0.
    const struct {
        const char * name;
        Msgs         setup;
        // Gold shows why the limits matter: 5 less 7 stops at 0, and 0xFFFFFFF0 plus 0x20 would
        // wrap round to 0x10 but stops at 4294967295.
        Msgs         action;
        // The whole list is compared, so a line that is missing, extra or out of order fails the
        // case. An empty list states that nothing may be announced.
        Lines        posts;
    } cases[] = {
        { "an item leaving the equipment bag: 0x100000f0, then 0x100000ef with bag slot 21",
          { { 321, INV, ARMOUR, EQUIP, 5 } }, { { 336, INV, ARMOUR } },
          { "f0 1 104 5", "ef 1 104 21 5" } },
        { "a held item of type 6 shows in slot 0; the hands' items do not",
          { { 321, INV, SWORD, EQUIP, 0 }, { 321, INV, SHIELD, EQUIP, 1 } }, { { 340, INV, HELD } },
          { "ed 1 100 0 0", "ed 1 103 0 1", "ed 1 101 1 0" } },
        { "a two-handed weapon hides the off hand and takes the current set",
          { { 321, INV, SHIELD, EQUIP, 1 } }, { { 321, INV, STAFF, EQUIP, 0 } },
          { "ed 1 102 0 1", "ed 1 101 1 0", "ee 1 102 1", "e9 1 0" } },
        { "into storage: one 0x100000ee and one 0x100000e9 per set left, lowest first",
          { { 330, INV, 0, SWORD, 0 }, { 330, INV, 2, SWORD, 0 }, { 321, INV, SWORD, BASIC, 0 } },
          { { 334, INV, SWORD, STORAGE, 0 } },
          { "ef 1 100 0 0", "ec 1 100 7 0", "ee 1 100 4", "e9 1 0", "ee 1 100 0", "e9 1 2" } },
        { "a basic bag detached takes its items with it",
          { { 321, INV, SWORD, BASIC, 2 } }, { { 337, INV, BASIC } }, { "ef 1 100 0 2", "e4 1 0" } },
        { "an attached bag id created again is detached first",
          { { 321, INV, SWORD, BASIC, 2 } }, { { 322, INV, 1, 0, BASIC, 5, 0 } },
          { "ef 1 100 0 2", "e4 1 0", "e1 1 0 0" } },
        { "a bag item equipped as a basic bag",
          { { 321, INV, BAG_ITEM, BASIC, 1 } }, { { 329, INV, 1, 40, 3, BAG_ITEM } },
          { "ef 1 105 0 1", "e1 1 1 105" } },
        { "a bag item equipped into a taken slot: the bag there leaves first",
          { { 321, INV, BAG_ITEM, BASIC, 1 }, { 321, INV, SWORD, BASIC, 2 } }, { { 329, INV, 0, 40, 3, BAG_ITEM } },
          { "ef 1 105 0 1", "ef 1 100 0 2", "e4 1 0", "e1 1 0 105" } },
        { "a basic bag's bag item moved into another bag",
          { { 322, INV, 1, 2, 13, 4, BAG_ITEM }, { 321, INV, SHIELD, 13, 0 } }, { { 343, INV, BAG_ITEM, BASIC, 4 } },
          { "ef 1 101 2 0", "e4 1 2", "ec 1 105 0 4" } },
        { "two items swapped between a bag and the equipment",
          { { 321, INV, SWORD, BASIC, 0 }, { 321, INV, ARMOUR, EQUIP, 5 } }, { { 341, INV, SWORD, ARMOUR } },
          { "ef 1 100 0 0", "f0 1 104 5", "ef 1 104 21 5", "ed 1 100 5 1", "ec 1 104 0 0" } },
        { "gold taken past zero stops at zero, and gold added past the top stops there",
          { { 323, INV, 5 }, { 324, INV, 0xFFFFFFF0 } }, { { 338, INV, 7 }, { 324, INV, 0x20 } },
          { "ea 1 0", "eb 1 4294967295" } },
        { "compacted, swapped, resized",
          { { 322, INV, 1, 2, 13, 4, 0 } }, { { 326, INV, BASIC }, { 335, INV, 0, 2 }, { 332, INV, BASIC, 7 } },
          { "e2 1 0", "e3 1 0 2", "e5 1 2 7" } },
        { "gold on hand and in storage",
          {}, { { 323, INV, 50 }, { 338, INV, 20 }, { 324, INV, 7 }, { 339, INV, 2 } },
          { "ea 1 50", "ea 1 30", "eb 1 7", "eb 1 5" } },
        { "the current set chosen once",
          {}, { { 331, INV, 2 }, { 331, INV, 2 } }, { "e7 1 2" } },
        { "an item removed from the hands leaves the current set, then goes",
          { { 321, INV, SWORD, EQUIP, 0 } }, { { 353, 0, SWORD } },
          { "f0 1 100 0", "ef 1 100 21 0", "ee 1 100 0", "e9 1 0", "f7 100" } },
        { "a bag of type 1 or 4 past slot 20 is made but attached to nothing",
          {}, { { 322, INV, 1, 25, 30, 4, 0 }, { 322, INV, 4, 21, 31, 4, 0 } }, {} },
    };
    for (const auto & c : cases) {
        Fresh();
        Run(c.setup);
        // Drops what the setup announced, so that the expected lines cover the action alone.
        bagtest::Take();
        Run(c.action);
        EXPECT_EQ(c.posts, bagtest::Take()) << c.name;
        ExpectConsistent(c.name);
    }
}

TEST_F(ItemBagTest, OtherInventoriesKeepNoWeaponSets) {
    // The 1 that ends message 327 makes this an inventory that is not the player's; the player's
    // id is still INV at the end of the test.
    Run({ { 327, 2, 1 }, { 322, 2, 2, 0, 20, 9, 0 }, { 321, 2, SWORD, 20, 0 }, { 321, 2, SHIELD, 20, 1 } });
    bagtest::Take();
    // Both messages are accepted for inventory 2 but leave no trace: no line is announced and
    // neither item gains a mask bit.
    Run({ { 330, 2, 0, SWORD, SHIELD }, { 331, 2, 1 } });
    EXPECT_EQ(Lines{}, bagtest::Take());
    EXPECT_EQ(0u, ItemCliGetWeaponSetMask(SWORD));
    EXPECT_EQ(0u, ItemCliGetWeaponSetMask(SHIELD));
    uint32_t visible = 9;
    EXPECT_EQ(SHIELD, ItemCliInvGetEquipped(2, 1, &visible));
    EXPECT_EQ(1u, visible);
    EXPECT_EQ(2u, ItemCliGetInventoryId(SWORD));
    EXPECT_EQ(INV, ItemCliGetPlayerInventoryId());
}

TEST_F(ItemBagTest, QueriesReadTheHandsSetsBagsAndItems) {
    // Set 0 is current and shows what the equipment bag holds, here staff and shield, while 330
    // fills set 1 directly. Bag 13 goes into slot 1 with BAG_ITEM as the item that provides it.
    Run({ { 321, INV, STAFF, EQUIP, 0 }, { 321, INV, SHIELD, EQUIP, 1 }, { 330, INV, 1, SWORD, SHIELD },
          { 322, INV, 1, 1, 13, 4, BAG_ITEM }, { 321, INV, SWORD, BASIC, 3 }, { 321, INV, ARMOUR, 13, 2 } });
    uint32_t main = 0, off = 9;
    ItemCliGetWeaponSet(0, &main, &off);
    EXPECT_EQ(STAFF, main);
    EXPECT_EQ(0u, off) << "no off hand under a two-handed weapon";
    ItemCliGetWeaponSet(1, &main, &off);
    EXPECT_EQ(SWORD, main);
    EXPECT_EQ(SHIELD, off);
    uint32_t visible = 9;
    EXPECT_EQ(SHIELD, ItemCliInvGetEquipped(INV, 1, &visible));
    EXPECT_EQ(0u, visible);
    EXPECT_EQ(0u, ItemCliInvGetEquipped(INV, 2, &visible));
    EXPECT_EQ(0u, ItemCliInvGetEquipped(77, 0, &visible)) << "an inventory the client does not hold";

    // Slots outside the range, -1 and 30 here, answer 0 like an empty slot, so callers need not
    // check the range first.
    EXPECT_EQ(0u, ItemCliInvGetBagId(-1));
    EXPECT_EQ(BASIC, ItemCliInvGetBagId(0));
    EXPECT_EQ(13u, ItemCliInvGetBagId(1));
    EXPECT_EQ(0u, ItemCliInvGetBagId(30));
    EXPECT_EQ(BAG_ITEM, ItemCliInvGetBagItem(1));
    EXPECT_EQ(1u, ItemCliInvGetBagItemCount(0));
    EXPECT_EQ(5u, ItemCliInvGetBagCapacity(0));
    EXPECT_EQ(0u, ItemCliInvGetBagCapacity(2));
    EXPECT_EQ(1u, ItemCliGetStorageBagCount());
    EXPECT_TRUE(ItemCliIsBasicBagSlot(4));
    EXPECT_FALSE(ItemCliIsBasicBagSlot(5));
    EXPECT_FALSE(ItemCliIsBasicBagSlot(-1));
    TArray<uint32_t> contents;
    ItemCliInvGetBagContents(0, &contents);
    ASSERT_EQ(5u, contents.Count());
    EXPECT_EQ(SWORD, contents[3]);
    EXPECT_EQ(0u, contents[0]);

    uint32_t slot = 0, count = 9;
    // For an item that provides a bag this gives that bag's slot and item count: bag 13 is in slot
    // 1 and holds the armour. Another item gets ITEM_BAG_SLOTS and 0.
    ItemCliGetBagInfo(BAG_ITEM, &slot, &count);
    EXPECT_EQ(1u, slot);
    EXPECT_EQ(1u, count);
    ItemCliGetBagInfo(SWORD, &slot, &count);
    EXPECT_EQ(ITEM_BAG_SLOTS, slot);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, ItemCliGetBagSlot(SWORD));
    // Providing a bag is not the same as lying in one: BAG_ITEM lies in none, yet it belongs to
    // INV below through the bag it provides.
    EXPECT_EQ(ITEM_BAG_SLOTS, ItemCliGetBagSlot(BAG_ITEM));
    EXPECT_EQ(1u, ItemCliGetEquipSlot(SHIELD));
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliGetEquipSlot(SWORD));
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliGetEquipSlot(999));
    EXPECT_EQ(INV, ItemCliGetInventoryId(BAG_ITEM));
    EXPECT_EQ(0u, ItemCliGetInventoryId(HELD));
    EXPECT_EQ(0u, ItemCliGetInventoryId(999));

    // Listed: the basic bags in slot and index order, then the equipment; cut at the maximum.
    uint32_t ids[8];
    unsigned listed = 0;
    ItemCliInvListItems(INV, 8, ids, &listed);
    // The sword is in slot 0 at index 3 and the armour in slot 1 at index 2, so the slot decides
    // before the index; the staff and shield come from the equipment bag.
    EXPECT_EQ((std::vector<uint32_t>{ SWORD, ARMOUR, STAFF, SHIELD }), std::vector<uint32_t>(ids, ids + listed));
    ItemCliInvListItems(INV, 1, ids, &listed);
    EXPECT_EQ((std::vector<uint32_t>{ SWORD }), std::vector<uint32_t>(ids, ids + listed));

    EXPECT_TRUE(ItemCliCanEquip(SWORD));
    EXPECT_FALSE(ItemCliCanEquip(BAG_ITEM)) << "not worn";
    // The sword leaves the basic bag for bag 14, of type 3. It could be equipped a moment ago, so
    // the bag it lies in makes the difference.
    Run({ { 322, INV, 3, 0, 14, 3, 0 }, { 334, INV, SWORD, 14, 0 } });
    EXPECT_FALSE(ItemCliCanEquip(SWORD)) << "nothing in the auxiliary bag is equipped";
}

TEST_F(ItemBagTest, FindByDefinitionWalksTheBasicBagsInOrder) {
    const uint32_t DEF = 77;
    for (uint32_t item : { 200u, 201u, 202u, 203u }) {
        Summary s;
        s.type = 11;
        // Item 202 gets definition 78 and the others 77, so a search for 77 has to step over 202.
        DescribeDetail(item, s, 1, L"", {}, item == 202 ? 78 : DEF);
    }
    Run({ { 322, INV, 1, 1, 13, 4, 0 }, { 322, INV, 5, 5, 14, 4, 0 }, { 322, INV, 1, 6, 15, 4, 0 },
          { 321, INV, 200, BASIC, 4 }, { 321, INV, 201, 13, 1 }, { 321, INV, 202, 13, 2 }, { 321, INV, 203, 14, 0 } });
    // The second argument is the previous find, or 0 to start: the search goes on after it, from
    // 200 in slot 0 to 201 in slot 1. Repeating the call with its own result walks through the
    // matches until it gives 0.
    EXPECT_EQ(200u, ItemCliInvFindByDef(DEF, 0));
    EXPECT_EQ(201u, ItemCliInvFindByDef(DEF, 200));
    EXPECT_EQ(0u, ItemCliInvFindByDef(DEF, 201)) << "the special bag in slot 5 ends the search";
    EXPECT_EQ(202u, ItemCliInvFindByDef(78, 0));
    EXPECT_EQ(0u, ItemCliInvFindByDef(DEF, 203)) << "a previous item outside the basic bags";
}

TEST_F(ItemBagTest, EquipmentTemplateIsValidOnlyOnceFilled) {
    const uint32_t EMPTY[7] = {};
    // After id, inventory and row count come rows of seven words. The third word of a row is its
    // unlock count and the next three hold the unlocks, so the first row has two, 5 and 7, and the
    // second has none.
    Msg rows = { 352, INV, 2, 0, 12, 2, 5, 7, 0, 3, 1, 40, 0, 9, 9, 9, 1 };
    // The message has room for seven rows whatever the count says; the unused ones are filled with
    // zeros.
    rows.resize(3 + 7 * 7);
    EXPECT_EQ(1, Words(rows)) << "no block asked for: ignored";
    EXPECT_FALSE(ItemCliHasEquipSpec(INV));
    ItemCliRequestEquipSpec(INV);
    EXPECT_FALSE(ItemCliHasEquipSpec(INV));
    uint32_t words[ITEM_EQUIP_SPEC_WORDS];
    // Filled with ones so that the zeros checked below must have been written by the query, even
    // though it returns false.
    memset(words, 0xFF, sizeof(words));
    EXPECT_FALSE(ItemCliGetEquipSpec(INV, words));
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0, memcmp(words + 1, EMPTY, sizeof(EMPTY)));
    bagtest::Take();
    Words(rows);
    EXPECT_EQ(Lines{ "f8 1" }, bagtest::Take());
    ASSERT_TRUE(ItemCliGetEquipSpec(INV, words));
    EXPECT_EQ(2u, words[0]);
    // Row one is stored as sent, its third unlock word already being 0. In row two the count is 0,
    // so the three 9s of the message are not copied and the block's zeros stay.
    EXPECT_EQ((std::vector<uint32_t>{ 0, 12, 2, 5, 7, 0, 3 }), std::vector<uint32_t>(words + 1, words + 8));
    EXPECT_EQ((std::vector<uint32_t>{ 1, 40, 0, 0, 0, 0, 1 }), std::vector<uint32_t>(words + 8, words + 15))
        << "unlock words past the count keep their value";
    EXPECT_FALSE(ItemCliHasEquipSpec(77));

    CLogLines log;
    // The good word 12 is changed to 99 in the same row. If rows were stored before the unlock
    // count was checked, 99 would show up in the template.
    rows[5] = 4;                    // four unlocks: more than a row holds
    rows[4] = 99;
    Words(rows);
    EXPECT_EQ(Lines{}, bagtest::Take());
    ASSERT_TRUE(ItemCliGetEquipSpec(INV, words));
    EXPECT_EQ(12u, words[2]) << "the bad message changed nothing";
    EXPECT_TRUE(log.Saw(L"4 unlocks"));
}

//===========================================================================
// Server mistakes: logged at severity 2, dropped, nothing changed or announced
//===========================================================================
TEST_F(ItemBagTest, ServerMistakesAreLoggedAndDropped) {
    // Each case is one faulty message on top of a valid setup. Four things are required: the
    // message counts as handled, nothing is announced, the dump stays the same and a line is
    // logged at severity 2.
    const struct {
        const char * name;
        Msgs         setup;
        Msg          bad;
    } cases[] = {
        { "327 for a live inventory", {}, { 327, INV, 1 } },
        { "322 into a taken slot", {}, { 322, INV, 1, 0, 50, 4, 0 } },
        { "322 for a second equipment bag", {}, { 322, INV, 2, 0, 51, 9, 0 } },
        { "321 onto a taken index", { { 321, INV, SWORD, BASIC, 0 } }, { 321, INV, SHIELD, BASIC, 0 } },
        { "321 past the bag's end", {}, { 321, INV, SHIELD, BASIC, 5 } },
        { "334 past the bag's end", { { 321, INV, SWORD, BASIC, 0 } }, { 334, INV, SWORD, BASIC, 200 } },
        { "321 into an unknown bag", {}, { 321, INV, SWORD, 99, 0 } },
        { "321 of an unknown item", {}, { 321, INV, 999, BASIC, 0 } },
        { "321 for an unknown inventory", {}, { 321, 9, SWORD, BASIC, 0 } },
        { "323 for an unknown inventory", {}, { 323, 9, 5 } },
        { "325 for an unknown inventory", {}, { 325, 9 } },
        { "341 with an item outside the inventories", { { 321, INV, SWORD, BASIC, 0 } }, { 341, INV, SWORD, SHIELD } },
        { "341 of an item with itself", { { 321, INV, SWORD, BASIC, 0 } }, { 341, INV, SWORD, SWORD } },
        { "343 off a storage slot", { { 322, INV, 4, 8, 14, 3, BAG_ITEM } }, { 343, INV, BAG_ITEM, BASIC, 0 } },
        { "343 for an item that provides no bag", {}, { 343, INV, SWORD, BASIC, 0 } },
        { "343 into the bag the item provides", { { 322, INV, 1, 2, 13, 4, BAG_ITEM } }, { 343, INV, BAG_ITEM, 13, 0 } },
        { "330 for set 4", {}, { 330, INV, 4, SWORD, 0 } },
        { "331 for set 4", {}, { 331, INV, 4 } },
        { "337 for a bag attached to nothing", { { 322, INV, 1, 25, 60, 3, 0 } }, { 337, INV, 60 } },
        { "337 for an unknown bag", {}, { 337, INV, 99 } },
        { "332 for an unknown bag", {}, { 332, INV, 99, 3 } },
        { "335 with a slot past the basic bags", {}, { 335, INV, 0, 7 } },
        { "335 from an empty slot", {}, { 335, INV, 3, 0 } },
        { "329 for a bag item in no bag", {}, { 329, INV, 1, 70, 3, BAG_ITEM } },
        { "329 into slot 30", { { 321, INV, BAG_ITEM, BASIC, 0 } }, { 329, INV, 30, 70, 3, BAG_ITEM } },
        { "336 for an item in no bag", {}, { 336, INV, SHIELD } },
        { "340 naming an unknown item", {}, { 340, INV, 999 } },
    };
    for (const auto & c : cases) {
        Fresh();
        Run(c.setup);
        bagtest::Take();
        // Taken after the setup, so the comparison covers the faulty message alone.
        const std::string before = bagtest::Dump();
        CLogLines log;
        // A dropped message still returns 1; a faulty field is not reported through the result.
        EXPECT_EQ(1, Words(c.bad)) << c.name;
        EXPECT_EQ(Lines{}, bagtest::Take()) << c.name;
        EXPECT_EQ(before, bagtest::Dump()) << c.name;
        bool logged = false;
        for (const std::wstring & line : log.Take())
            logged = logged || line.compare(0, 2, L"2:") == 0;
        EXPECT_TRUE(logged) << c.name;
    }
}

//===========================================================================
// Records going away: nothing keeps pointing at them
//===========================================================================
TEST_F(ItemBagTest, RecordsGoingAwayLeaveNoPointerBehind) {
    // The actions remove or re-use records that others still point to. Not all of them are valid:
    // after a shrink to 0 the 336 names an item that no bag holds any more, and it must leave the
    // links whole too.
    const struct {
        const char * name;
        Msgs         setup;
        Msgs         action;
    } cases[] = {
        { "a bag shrunk under its items",
          { { 321, INV, SWORD, BASIC, 3 }, { 321, INV, SHIELD, BASIC, 4 } }, { { 332, INV, BASIC, 2 } } },
        { "a bag shrunk to nothing under the hands",
          { { 321, INV, SWORD, EQUIP, 0 }, { 321, INV, SHIELD, EQUIP, 1 } }, { { 332, INV, EQUIP, 0 }, { 336, INV, SWORD } } },
        { "an inventory destroyed with its equipment bag and a detached bag",
          { { 321, INV, SWORD, EQUIP, 0 }, { 321, INV, SHIELD, BASIC, 0 }, { 340, INV, HELD },
            { 322, INV, 1, 1, 13, 4, BAG_ITEM }, { 321, INV, ARMOUR, 13, 0 }, { 337, INV, 13 } },
          { { 328, INV }, { 327, INV, 0 }, { 322, INV, 2, 0, EQUIP, 9, 0 } } },
        { "an equipped, paired and held item destroyed, then the held item",
          { { 321, INV, SWORD, EQUIP, 0 }, { 330, INV, 3, SWORD, SHIELD }, { 340, INV, SWORD } },
          { { 353, 0, SWORD }, { 353, 0, SHIELD } } },
        { "a placed item described afresh (355)",
          { { 321, INV, SWORD, EQUIP, 0 }, { 330, INV, 1, SWORD, 0 } }, { { 355, SWORD, 1, 2, 0, 0, 0, 0, 0, 0 } } },
        { "a bag item destroyed while its bag is attached, then the bag's id re-used",
          { { 322, INV, 1, 1, 13, 4, BAG_ITEM }, { 321, INV, SWORD, 13, 0 } },
          { { 353, 0, BAG_ITEM }, { 322, INV, 1, 1, 13, 4, BAG_ITEM2 } } },
        { "a bag id re-used by 329 while attached elsewhere",
          { { 322, INV, 1, 1, 13, 4, 0 }, { 321, INV, SWORD, 13, 1 }, { 321, INV, BAG_ITEM, BASIC, 0 } },
          { { 329, INV, 2, 13, 4, BAG_ITEM } } },
        { "an item in a detached bag described again, then destroyed",
          { { 322, INV, 1, 1, 13, 4, 0 }, { 321, INV, SWORD, 13, 1 }, { 337, INV, 13 } },
          { { 354, SWORD, 1, 2, 0, 0, 0, 0, 0, 0 }, { 353, 0, SWORD } } },
        { "a bag's bag item moved out of it, then destroyed",
          { { 322, INV, 1, 1, 13, 4, BAG_ITEM } }, { { 343, INV, BAG_ITEM, BASIC, 0 }, { 353, 0, BAG_ITEM } } },
    };
    for (const auto & c : cases) {
        Fresh();
        Run(c.setup);
        ExpectConsistent(std::string(c.name) + " (set up)");
        for (const Msg & msg : c.action) {
            // One message at a time, so that a broken link is reported with the message that
            // caused it and cannot be covered up by a later one.
            Run({ msg });
            ExpectConsistent(std::string(c.name) + " after " + std::to_string(msg[0]));
        }
        ItemCliReset();
        ExpectConsistent(std::string(c.name) + " after the reset");
    }
}

TEST_F(ItemBagTest, ShrinkingDropsItemsFromTheirBag) {
    Run({ { 321, INV, SWORD, BASIC, 3 } });
    bagtest::Take();
    Run({ { 332, INV, BASIC, 2 } });
    // Only the resize is announced; the sword that fell out at index 3 gets no "ef" line, so a
    // reader of the lines must treat "e5" as a possible loss of items.
    EXPECT_EQ(Lines{ "e5 1 0 2" }, bagtest::Take());
    EXPECT_EQ(ITEM_BAG_SLOTS, ItemCliGetBagSlot(SWORD));
    EXPECT_FALSE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(0u, ItemCliInvGetBagItemCount(0));
    EXPECT_EQ(2u, ItemCliInvGetBagCapacity(0));
    // The dropped item is unplaced but alive: message 321 can put it into the smaller bag, whose
    // last index is now 1.
    Run({ { 321, INV, SWORD, BASIC, 1 } });
    EXPECT_EQ(1u, ItemCliGetBagSlotIndex(SWORD));
}

TEST_F(ItemBagTest, DestroyedInventoryTakesItsEquipmentBag) {
    Run({ { 321, INV, SWORD, EQUIP, 0 }, { 325, INV } });
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_EQ(0u, ItemCliInvGetEquipped(INV, 0));
    // The sword itself survives. It belongs to no inventory once the equipment bag that held it is
    // gone.
    EXPECT_EQ(0u, ItemCliGetInventoryId(SWORD));
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliGetEquipSlot(SWORD));
    // A new inventory may make an equipment bag with the old id.
    Run({ { 327, INV, 0 }, { 322, INV, 2, 0, EQUIP, 9, 0 }, { 321, INV, SWORD, EQUIP, 0 } });
    EXPECT_EQ(SWORD, ItemCliInvGetEquipped(INV, 0));
}

// Bags take a freed index again last in first out; an inventory frees its bags in bag slot
// order, then its equipment bag.
TEST_F(ItemBagTest, FreedBagIndexesAreReusedLastFirst) {
    ItemCliContext * context = ItemCliGetContext();
    // Finds the table row of a live bag by its id, or -1. Freed rows are null and have to be
    // skipped before the id is read.
    auto indexOf = [context] (uint32_t bagId) {
        for (unsigned i = 0; i < context->m_bagArray.Count(); ++i) {
            if (context->m_bagArray[i] && context->m_bagArray[i]->m_bagId == bagId)
                return (int)i;
        }
        return -1;
    };
    // Slot 3 made before slot 1, so that slot order and index order differ.
    Run({ { 322, INV, 1, 3, 13, 4, 0 }, { 322, INV, 1, 1, 14, 4, 0 } });
    const unsigned count = context->m_bagArray.Count();
    // Freed: slot 0, 1, 3, 7, then the equipment bag; taken back from the last.
    const std::vector<int> expected = { indexOf(EQUIP), indexOf(STORAGE), indexOf(13), indexOf(14), indexOf(BASIC) };
    Run({ { 325, INV }, { 327, INV, 0 } });
    std::vector<int> taken;
    for (uint32_t bagId = 20; bagId < 25; ++bagId) {
        // Bags of type 1 in slot 25 are made but attached to nothing, so five of them can name the
        // same slot without one being refused as taken.
        Run({ { 322, INV, 1, 25, bagId, 4, 0 } });
        taken.push_back(indexOf(bagId));
    }
    EXPECT_EQ(expected, taken);
    EXPECT_EQ(count, context->m_bagArray.Count()) << "no growth while indexes are free";
    Run({ { 322, INV, 1, 25, 30, 4, 0 } });
    EXPECT_EQ((int)count, indexOf(30)) << "then the table grows by one";
}

//===========================================================================
// A seeded random sequence of bag, item and inventory messages
//===========================================================================
TEST_F(ItemBagTest, RandomMessagesNeverLeaveAFreedRecordReachable) {
    const unsigned seed = FuzzSeed();
    // The seed is printed here and again in the failure messages, so that a failing sequence can
    // be traced to it.
    printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Gives a value from 0 to below - 1; below must not be 0. Used as a condition, pick(n) is
    // false once in n.
    auto pick = [&rng] (uint32_t below) { return (uint32_t)(rng() % below); };
    // Nine in ten are items 100 to 107; the rest are 0 or 999, an id that no message here creates.
    auto item = [&pick] () { return pick(10) ? 100 + pick(8) : pick(3) ? 0 : 999; };
    // Few ids, so that most messages meet records the sequence made.
    auto bag = [&pick] () { return 10 + pick(5); };
    // Mostly inventories 1 and 2. Inventory 3 comes up once in eight, so messages also meet one
    // that often does not exist.
    auto inv = [&pick] () { return pick(8) ? 1 + pick(2) : 3; };
    auto index = [&pick] () { return pick(4); };
    // Mostly slots 0 to 6, around the basic bags; once in twelve it ranges over 0 to 29 and so
    // also reaches slots where no bag can be attached.
    auto slot = [&pick] () { return pick(12) ? pick(7) : pick(30); };
    for (unsigned step = 0; step < 4000; ++step) {
        Msg msg;
        // Cases 0 to 22 build a message and 23 falls to the default. The picks in a braced list
        // are evaluated from left to right, so a seed gives the same sequence with any conforming
        // compiler.
        switch (pick(24)) {
            case 0:  msg = { 327, inv(), pick(2) }; break;
            case 1:  msg = pick(4) ? Msg{ 327, inv(), pick(2) } : Msg{ pick(2) ? 325u : 328u, inv() }; break;
            case 2:
            // The bag type is usually 1 to 5 and now and then anything from 0 to 8; a capacity of
            // 0 comes up once in eight, and one bag in three may name a bag item.
            case 3:  msg = { 322, inv(), pick(6) ? 1 + pick(5) : pick(9), slot(), bag(), pick(8) ? 1 + pick(5) : 0,
                             pick(3) ? 0 : item() }; break;
            case 4:
            case 5:  msg = { 321, inv(), item(), bag(), index() }; break;
            case 6:
            case 7:  msg = { 334, inv(), item(), bag(), index() }; break;
            case 8:  msg = { 336, inv(), item() }; break;
            case 9:  msg = { 337, inv(), bag() }; break;
            case 10: msg = { 332, inv(), bag(), pick(7) }; break;
            case 11: msg = { 326, inv(), bag() }; break;
            case 12: msg = { 329, inv(), slot(), bag(), pick(7), item() }; break;
            case 13: msg = { 330, inv(), pick(5), item(), item() }; break;
            case 14: msg = { 331, inv(), pick(5) }; break;
            case 15: msg = { 335, inv(), pick(7), pick(7) }; break;
            case 16: msg = { 340, inv(), pick(2) ? 0 : item() }; break;
            case 17: msg = { 341, inv(), item(), item() }; break;
            case 18: msg = { 343, inv(), item(), bag(), index() }; break;
            // The two picks give 323, 324, 338 or 339: gold added or taken, on hand or in storage.
            case 19: msg = { 323u + pick(2) * 15 + pick(2), inv(), pick(1000) }; break;
            case 20: msg = { 353, pick(3) ? 0 : item(), item() }; break;
            // Describes an item again while it may be placed, paired or held. The two-handed flag
            // is picked apart from the type, so hands change between one and two at any time.
            case 21: msg = { pick(2) ? 354u : 355u, 100 + pick(8), 1, pick(2) ? 2u : 26u, 0, 0, 0, 0,
                             pick(2) ? 0 : ITEM_FLAG_TWO_HANDED, 0 }; break;
            // Row counts reach 8 although the message has room for seven rows, and one filler
            // value from 0 to 4 serves as every word, so some messages have an unlock count of 4,
            // more than a row holds.
            case 22: msg = { 352, inv(), pick(9) }; msg.resize(3 + 7 * 7, pick(5)); break;
            default:
                // One in twenty of these steps clears the whole client. The others ask for an
                // equipment template, without which the 352 messages would be ignored.
                if (!pick(20))
                    ItemCliReset();
                else if (ItemInventoryFind(1))
                    ItemCliRequestEquipSpec(1);
                break;
        }
        // The default case leaves the message empty, and there is then nothing to hand over.
        if (!msg.empty()) {
            EXPECT_EQ(1, Words(msg)) << "seed " << seed << " step " << step;
        }
        const Lines problems = bagtest::Walk();
        // Stops at the first broken step, since later ones would run on damaged records. The
        // streamed values are evaluated only on failure, so problems[0] is not read from an empty
        // list.
        ASSERT_TRUE(problems.empty()) << "seed " << seed << " step " << step << " message " << (msg.empty() ? 0 : msg[0])
                                      << ": " << problems[0];
        // Read everything a window may read.
        for (uint32_t id = 1; id <= 3; ++id) {
            for (uint32_t equip = 0; equip < ITEM_EQUIP_SLOTS; ++equip) {
                uint32_t visible;
                ItemCliInvGetEquipped(id, equip, &visible);
            }
            uint32_t ids[64];
            unsigned listed;
            ItemCliInvListItems(id, 64, ids, &listed);
        }
        for (uint32_t id = 100; id < 108; ++id) {
            // An item destroyed by 353 or a reset is made again at once, so the next messages keep
            // finding items to work on. Item 107, which Fresh does not make, also first appears
            // here.
            if (!ItemCliValidate(id)) {
                Item(id, 1, 0, pick(2) ? 2 : 24);       // the sequence's items come back
                continue;
            }
            ItemCliGetInventoryId(id);
            ItemCliGetEquipSlot(id);
            uint32_t bagSlot, count;
            ItemCliGetBagInfo(id, &bagSlot, &count);
        }
        // Emptied at each step so that the list does not grow over the 4000 steps.
        bagtest::Take();
    }
}

} // namespace
