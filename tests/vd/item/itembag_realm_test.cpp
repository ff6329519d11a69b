// Bags, equipment, gold and weapon sets against the realm's game server, which keeps the
// characters' inventories from its own description of the wire (tests/realm/servers/
// bags.py): what the queries read matches the realm's model, a move is answered, and the
// realm's re-created, shrunk and destroyed records leave nothing pointing at freed ones.
#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "bagtest.h"
#include "support/loglines.h"
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/item/itemlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

// The realm's inventories (bags.py).
const uint32_t PLAYER = 2, OTHER = 3;
// The bag slot number under which the realm lists the equipment bag; ExpectBagsMatch reads that
// bag through the equipment queries instead of the bag queries.
const uint32_t SLOT_EQUIP = 21;

// Turns "ok 1234" into "1234", a bare "ok" into an empty string and another reply into "error:
// ...". Comparing the result with "" therefore checks that a command without an answer succeeded.
std::string Control (const std::string & command) {
    const std::string reply = realm::Control(command);
    return reply.compare(0, 3, "ok ") == 0 ? reply.substr(3) : reply == "ok" ? std::string() : "error: " + reply;
}

// Empty parts in the middle are kept, but one after a trailing separator is not: "a..b" gives
// three parts and "a.b." two. Empty text gives no parts, which is why callers check the size
// before indexing.
std::vector<std::string> Split (const std::string & text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// Base 0 also accepts a 0x prefix, and text that is no number gives 0, so the "-" of a missing
// field reads as 0.
uint32_t Number (const std::string & text) {
    return (uint32_t)strtoul(text.c_str(), nullptr, 0);
}

// One field of the realm's "bags info" ("gold=1234 ...").
std::string InfoField (const std::string & info, const std::string & field) {
    for (const std::string & part : Split(info, ' ')) {
        // The "=" is part of the comparison, so that a field whose name merely begins with the one
        // asked for does not match.
        if (part.compare(0, field.size() + 1, field + "=") == 0)
            return part.substr(field.size() + 1);
    }
    return "-";
}

// A condition for Pump, which passes the wanted text through as a void pointer. It matches
// prefixes: "ec " accepts any line of that message, and "e9 2 2" would also accept "e9 2 20".
bool HasLine (void * line) {
    for (const std::string & post : bagtest::Posts()) {
        if (post.compare(0, ((std::string *)line)->size(), *(std::string *)line) == 0)
            return true;
    }
    return false;
}

// Adds the bag listener and a game connection to the chat tests' fixture. Each test starts from a
// reset realm but without inventories until it calls SendInventories.
class ItemBagRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        ASSERT_EQ("", Control("game reset"));
        // The list of lines outlives a test, so it is emptied before the new listener can add to
        // it.
        bagtest::Take();
        m_bags = bagtest::CreateListener();
        StartNet();
        ConnectGame();
    }
    void TearDown () override {
        // A failed assertion in SetUp leaves before the listener exists, and m_bags is then still
        // 0.
        if (m_bags)
            FrameDestroy(m_bags);
        CChatTest::TearDown();
        bagtest::Take();
    }

    // The realm sends its inventories; turns until the last weapon set arrived.
    void SendInventories () {
        ASSERT_EQ("", Control("game bags send"));
        std::string last = "e9 2 2";
        ASSERT_TRUE(Pump(HasLine, &last));
        // Drops the lines of the initial sending, so that the tests compare only what their own
        // commands cause.
        bagtest::Take();
    }
    // Turns until the listener saw a line that starts so.
    bool WaitPost (std::string line) {
        // The by-value parameter keeps the text alive while Pump holds its address. A matching
        // line still in the list from earlier satisfies the wait too, so take the old lines first.
        return Pump(HasLine, &line);
    }

    // Every bag of the realm's player inventory as the queries read it.
    void ExpectBagsMatch (const char where[]) {
        // The reply separates bags by ";" and their five fields by ":". Compared here are slot,
        // bag id, bag item and the item ids separated by "."; the third field is not looked at.
        const std::string bags = Control("game bags bags 2");
        ASSERT_NE("-", bags) << where;
        for (const std::string & bag : Split(bags, ';')) {
            const std::vector<std::string> fields = Split(bag, ':');
            ASSERT_EQ(5u, fields.size()) << where << ": " << bag;
            const uint32_t slot = Number(fields[0]);
            const std::vector<std::string> items = Split(fields[4], '.');
            if (slot == SLOT_EQUIP) {
                for (uint32_t equip = 0; equip < ITEM_EQUIP_SLOTS; ++equip) {
                    // 9 is neither 0 nor 1, so a query that failed to write the flag would be
                    // noticed.
                    uint32_t visible = 9;
                    const uint32_t item = ItemCliInvGetEquipped(PLAYER, equip, &visible);
                    EXPECT_EQ(Number(items.at(equip)), item) << where << ": equipment slot " << equip;
                    const ItemData * data = ItemCliGetData(ItemCliInvGetEquipped(PLAYER, 0));
                    // A two-handed weapon in slot 0 hides what is worn in slot 1. The item there
                    // is still reported, with visible 0, and an empty slot has visible 0 as well.
                    const bool hidden = equip == 1 && data && (data->flags & ITEM_FLAG_TWO_HANDED);
                    EXPECT_EQ(item && !hidden ? 1u : 0u, visible) << where << ": equipment slot " << equip;
                }
                continue;
            }
            EXPECT_EQ(Number(fields[1]), ItemCliInvGetBagId((int)slot)) << where << ": slot " << slot;
            EXPECT_EQ(Number(fields[3]), ItemCliInvGetBagItem((int)slot)) << where << ": slot " << slot;
            TArray<uint32_t> contents;
            ItemCliInvGetBagContents((int)slot, &contents);
            // Equal sizes also mean equal capacities, since empty places are listed as 0. The loop
            // below indexes both lists and relies on this check.
            ASSERT_EQ(items.size(), contents.Count()) << where << ": slot " << slot;
            unsigned occupied = 0;
            for (unsigned index = 0; index < contents.Count(); ++index) {
                EXPECT_EQ(Number(items[index]), contents[index]) << where << ": slot " << slot << " index " << index;
                occupied += contents[index] != 0;
                if (contents[index]) {
                    // Reads the link the other way: the item must name the bag slot and index at
                    // which it was just found.
                    EXPECT_EQ(slot, ItemCliGetBagSlot(contents[index]));
                    EXPECT_EQ(index, ItemCliGetBagSlotIndex(contents[index]));
                }
            }
            EXPECT_EQ(occupied, ItemCliInvGetBagItemCount((int)slot)) << where << ": slot " << slot;
        }
        const std::vector<std::string> problems = bagtest::Walk();
        EXPECT_TRUE(problems.empty()) << where << ": " << (problems.empty() ? "" : problems[0]);
    }

    FrameId m_bags = 0;
};

TEST_F(ItemBagRealmTest, QueriesReadWhatTheRealmKeeps) {
    SendInventories();
    ASSERT_TRUE(ItemCliHasPlayerInventory());
    EXPECT_EQ(PLAYER, ItemCliGetPlayerInventoryId());
    ExpectBagsMatch("sent");
    const std::string info = Control("game bags info");
    EXPECT_EQ(Number(InfoField(info, "gold")), ItemCliGetGold());
    EXPECT_EQ(Number(InfoField(info, "storage")), ItemCliGetStorageGold());
    EXPECT_EQ(2u, ItemCliGetStorageBagCount());
    EXPECT_EQ(Number(InfoField(info, "current")), ItemCliGetCurrentWeaponSet());
    const std::vector<std::string> sets = Split(InfoField(info, "sets"), ',');
    ASSERT_EQ(ITEM_PLAYER_EQUIP_SETS, sets.size()) << info;
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        const std::vector<std::string> pair = Split(sets[set], ':');
        uint32_t main = 9, off = 9;
        ItemCliGetWeaponSet(set, &main, &off);
        EXPECT_EQ(Number(pair.at(0)), main) << "set " << set;
        const ItemData * data = ItemCliGetData(main);
        // The realm lists both hands of a set, while the client reports no off hand beside a
        // two-handed main hand, so 0 is expected there.
        const bool twoHanded = data && (data->flags & ITEM_FLAG_TWO_HANDED);
        EXPECT_EQ(twoHanded ? 0 : Number(pair.at(1)), off) << "set " << set;
    }
    // The other character's equipment is held, its weapon sets are not.
    const std::vector<std::string> other = Split(Split(Control("game bags bags 3"), ';').at(0), ':');
    ASSERT_EQ(5u, other.size());
    const std::vector<std::string> worn = Split(other[4], '.');
    EXPECT_EQ(Number(worn.at(0)), ItemCliInvGetEquipped(OTHER, 0));
    EXPECT_EQ(Number(worn.at(1)), ItemCliInvGetEquipped(OTHER, 1));
    EXPECT_EQ(0u, ItemCliGetWeaponSetMask(Number(worn.at(0))));
    EXPECT_EQ(OTHER, ItemCliGetInventoryId(Number(worn.at(0))));
    EXPECT_EQ("-", Control("game faults"));
}

TEST_F(ItemBagRealmTest, MoveIsAnsweredAndTheEquipmentTemplateArrives) {
    SendInventories();
    TArray<uint32_t> contents;
    ItemCliInvGetBagContents(0, &contents);
    ASSERT_TRUE(contents.Count() && contents[0]);
    const uint32_t item = contents[0];
    ASSERT_EQ(0u, ItemCliGetBagSlot(item));
    const uint32_t from = ItemCliGetBagSlotIndex(item);
    EXPECT_FALSE(ItemCliMoveItem(item, 0, from)) << "already there";
    ASSERT_TRUE(ItemCliMoveItem(item, 1, 2));
    ASSERT_TRUE(WaitPost("ec "));
    EXPECT_EQ((std::vector<std::string>{ "ef 2 " + std::to_string(item) + " 0 " + std::to_string(from),
                                         "ec 2 " + std::to_string(item) + " 1 2" }), bagtest::Take());
    // Two moves were asked for and the realm counted one, so the refused one was not sent.
    EXPECT_EQ("1", InfoField(Control("game bags info"), "moves"));
    ExpectBagsMatch("moved");

    ItemCliRequestEquipSpec(PLAYER);
    // The request alone does not make the template available; it becomes readable once the answer
    // is announced as "f8 2".
    EXPECT_FALSE(ItemCliHasEquipSpec(PLAYER));
    ASSERT_TRUE(WaitPost("f8 2"));
    uint32_t words[ITEM_EQUIP_SPEC_WORDS];
    ASSERT_TRUE(ItemCliGetEquipSpec(PLAYER, words));
    // bags.TEMPLATE_ROWS
    EXPECT_EQ(3u, words[0]);
    // Word 0 is the row count and rows of seven words follow, so row r starts at word 1 + 7 * r:
    // the first at 1 and the third at 15.
    EXPECT_EQ((std::vector<uint32_t>{ 0, 12, 2, 5, 7, 0, 3 }), std::vector<uint32_t>(words + 1, words + 8));
    EXPECT_EQ((std::vector<uint32_t>{ 4, 3, 3, 100, 200, 300, 13 }), std::vector<uint32_t>(words + 15, words + 22));
    EXPECT_EQ("-", Control("game faults"));
}

// Message 335 naming a slot past the carried bags (or from a slot without a bag) is
// logged and dropped: the bags stay as the realm keeps them; a good swap still swaps.
TEST_F(ItemBagRealmTest, ASwapOfASlotPastTheCarriedBagsIsLoggedAndDropped) {
    SendInventories();
    CLogLines log;
    const struct { uint32_t first, second; } s_bad[] = {
        { 0, 7 }, { 5, 1 }, { 1, 255 }, { 200, 0 }, { 7, 7 }, { 3, 0 },
    };
    for (const auto & bad : s_bad)
        ASSERT_EQ("", Control("game items send 335 2 " + std::to_string(bad.first) + " " + std::to_string(bad.second)));
    // The good swap comes after them on the same connection: once it is heard, so were they.
    ASSERT_EQ("", Control("game items send 335 2 1 0"));
    ASSERT_TRUE(WaitPost("e3 2 1 0"));
    EXPECT_EQ(std::vector<std::string>({ "e3 2 1 0" }), bagtest::Take()) << "only the good swap";
    unsigned dropped = 0;
    for (const std::wstring & line : log.Take())
        dropped += line.find(L"Swap bags") != std::wstring::npos;
    // One log line for each row of s_bad; a row added there changes this number.
    EXPECT_EQ(6u, dropped);
    ASSERT_EQ("", Control("game items send 335 2 0 1"));        // back as the realm keeps them
    ASSERT_TRUE(WaitPost("e3 2 0 1"));
    ExpectBagsMatch("after the swaps");
    EXPECT_EQ("-", Control("game faults"));
}

TEST_F(ItemBagRealmTest, RealmCommandsLeaveNoDanglingReference) {
    SendInventories();
    // The id is copied out now because the pointers leading to it do not outlast the bag's
    // re-creation.
    const uint32_t inBag21 = ItemCliGetContext()->m_playerInventory->m_bag[1]->m_slots[0]->m_itemId;
    ASSERT_EQ("", Control("game bags recreate"));
    ASSERT_TRUE(WaitPost("e1 2 1"));
    ExpectBagsMatch("re-created");
    // ITEM_BAG_SLOTS is the answer for an item that lies in no bag: the item outlives the bag that
    // held it.
    EXPECT_EQ(ITEM_BAG_SLOTS, ItemCliGetBagSlot(inBag21));
    EXPECT_FALSE(ItemCliIsInInventory(inBag21));

    ASSERT_EQ("", Control("game bags shrink"));
    ASSERT_TRUE(WaitPost("e5 2 0 2"));
    ExpectBagsMatch("shrunk");

    const uint32_t worn = ItemCliInvGetEquipped(OTHER, 0);
    ASSERT_NE(0u, worn);
    ASSERT_EQ("", Control("game bags destroy"));
    // Waits on the client's state and not on a line: the worn item's inventory reads 0 once the
    // destruction has been handled. The lambda captures nothing, so the item id travels through
    // the void pointer.
    ASSERT_TRUE(Pump([] (void * item) { return ItemCliGetInventoryId(*(uint32_t *)item) == 0; }, (void *)&worn));
    EXPECT_EQ(0u, ItemCliInvGetEquipped(OTHER, 0));
    EXPECT_EQ(ITEM_EQUIP_SLOTS, ItemCliGetEquipSlot(worn));
    ExpectBagsMatch("other destroyed");
    EXPECT_EQ("-", Control("game faults"));
}

} // namespace
