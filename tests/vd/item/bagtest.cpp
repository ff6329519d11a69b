// What the bag tests share (see bagtest.h).
#include "bagtest.h"
#include <algorithm>
#include <cstdio>
#include <set>
#include "vd/item/itemlocal.h"

using namespace ItemClient;

namespace bagtest {

namespace {

// The announcements and the words of each payload.
const struct {
    // One table drives both ends: CreateListener subscribes to the ids listed here and
    // ListenerProc finds a message's row to print it, so an announcement added as a row is heard
    // and recorded without other changes.
    uint32_t msg;
    // ListenerProc reads this many 32-bit words from the payload, so the count must not exceed
    // what the sender puts there.
    unsigned words;
} s_payloads[] = {
    { UI_MSG_ITEM_BAG_ATTACHED, 3 },
    { UI_MSG_ITEM_BAG_COMPACTED, 2 },
    { UI_MSG_ITEM_BAGS_SWAPPED, 3 },
    { UI_MSG_ITEM_BAG_DETACHED, 2 },
    { UI_MSG_ITEM_BAG_RESIZED, 3 },
    { UI_MSG_ITEM_WEAPON_SET, 2 },
    { UI_MSG_ITEM_WEAPON_SET_PAIR, 2 },
    { UI_MSG_ITEM_GOLD, 2 },
    { UI_MSG_ITEM_STORAGE_GOLD, 2 },
    { UI_MSG_ITEM_BAG_ENTERED, 4 },
    { UI_MSG_ITEM_EQUIPPED, 4 },
    { UI_MSG_ITEM_WEAPON_SET_MASK, 3 },
    { UI_MSG_ITEM_BAG_LEFT, 4 },
    { UI_MSG_ITEM_UNEQUIPPED, 3 },
    { UI_MSG_ITEM_CHANGED, 1 },
    { UI_MSG_ITEM_ADDED, 1 },
    { UI_MSG_ITEM_REMOVED, 1 },
    { UI_MSG_ITEM_EQUIP_SPEC, 1 },
    { UI_MSG_ITEM_REPLACED, 1 },
};

// Ids below FRAME_MSG_EX are left to the default procedure. A higher id becomes one line if the
// table has a row for it and is ignored if not.
uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, data, result);
    for (const auto & payload : s_payloads) {
        if (payload.msg != hdr.msgId)
            continue;
        char text[16];
        // Keeping the low byte as two hex digits makes 0x100000ef print as "ef"; the payload words
        // follow in decimal. Two ids that differed only above that byte would print alike.
        snprintf(text, sizeof(text), "%02x", hdr.msgId & 0xFF);
        std::string line = text;
        for (unsigned i = 0; i < payload.words; ++i)
            line += " " + std::to_string(((const uint32_t *)data)[i]);
        Posts().push_back(line);
    }
    return 0;
}

// A null link reads "0", a live one its id, and one whose target is absent from the live set the
// kind with a question mark, as in "bag?".
std::string Id (const void * record, const char kind[], const std::set<const void *> & live, uint32_t id) {
    return !record ? "0" : live.count(record) ? std::to_string(id) : std::string(kind) + "?";
}

} // namespace

std::vector<std::string> & Posts () {
    // The local static is made at first use and is the one list that ListenerProc appends to and
    // the tests read.
    static std::vector<std::string> s_posts;
    return s_posts;
}

std::vector<std::string> Take () {
    std::vector<std::string> posts;
    // Swapping with an empty vector hands the lines over and clears the shared list in one step,
    // so a second Take straight after the first gives nothing.
    posts.swap(Posts());
    return posts;
}

// The caller owns the frame and must destroy it. Lines already in the shared list are left there,
// so callers use Take to start from an empty one.
FrameId CreateListener () {
    const FrameId listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
    for (const auto & payload : s_payloads)
        FrameSubscribeMsg(listener, payload.msg);
    return listener;
}

// Works in two passes: first the addresses in the tables are gathered into sets, then a link is
// looked up by address before its target is read. Comparing addresses needs no dereference, so a
// stale pointer becomes a line of text instead of a crash.
std::vector<std::string> Walk () {
    ItemCliContext * context = ItemCliGetContext();
    std::set<const void *> bags, items, inventories;
    for (unsigned i = 0; i < context->m_bagArray.Count(); ++i) {
        // Rows without a bag are null; the free-index check below expects exactly such rows.
        if (context->m_bagArray[i])
            bags.insert(context->m_bagArray[i]);
    }
    std::vector<std::string> problems;
    auto problem = [&problems] (const std::string & text) { problems.push_back(text); };
    for (unsigned i = 0; i < context->m_itemArray.Count(); ++i) {
        const CItem * item = context->m_itemArray[i];
        if (!item)
            continue;
        items.insert(item);
        // An item's id is also its row: item 100 has to sit in row 100.
        if (item->m_itemId != i)
            problem("item table row " + std::to_string(i) + " holds item " + std::to_string(item->m_itemId));
    }
    for (CInventory * inventory = context->m_inventoryTable.Head(); inventory;
         inventory = context->m_inventoryTable.Next(inventory))
        inventories.insert(inventory);

    for (unsigned i = 0; i < context->m_bagFreeIndexes.Count(); ++i) {
        const uint32_t index = context->m_bagFreeIndexes[i];
        // The range test comes first because it guards the array read that follows it.
        if (index >= context->m_bagArray.Count() || context->m_bagArray[index])
            problem("free bag index " + std::to_string(index) + " is in use");
    }
    for (const void * record : bags) {
        const CBag * bag = (const CBag *)record;
        const std::string name = "bag " + std::to_string(bag->m_bagId);
        unsigned occupied = 0;
        for (unsigned index = 0; index < bag->m_slots.Count(); ++index) {
            const CItem * item = bag->m_slots[index];
            if (!item)
                continue;
            ++occupied;
            // The order of these tests matters: the item's fields are read only once its address
            // is known to be live.
            if (!items.count(item))
                problem(name + " slot " + std::to_string(index) + ": freed item");
            else if (item->m_holdingBag != bag || item->m_bagSlot != index)
                problem(name + " slot " + std::to_string(index) + ": item " + std::to_string(item->m_itemId)
                        + " says it is elsewhere");
        }
        if (occupied != bag->m_itemCount)
            problem(name + ": count " + std::to_string(bag->m_itemCount) + ", " + std::to_string(occupied) + " occupied");
        // Bag and bag item point at each other. The item loop below checks the same pair from the
        // item's side, so a link set on one end only is found whichever end it is.
        if (bag->m_bagItem && !items.count(bag->m_bagItem))
            problem(name + ": freed bag item");
        else if (bag->m_bagItem && bag->m_bagItem->m_bag != bag)
            problem(name + ": its bag item provides another bag");
        if (bag->m_inventory && !inventories.count(bag->m_inventory))
            problem(name + ": freed inventory");
    }
    for (const void * record : items) {
        const CItem * item = (const CItem *)record;
        const std::string name = "item " + std::to_string(item->m_itemId);
        if (item->m_holdingBag && !bags.count(item->m_holdingBag))
            problem(name + ": freed holding bag");
        else if (item->m_holdingBag && item->m_holdingBag->GetItem(item->m_bagSlot) != item)
            problem(name + ": its holding bag's slot " + std::to_string(item->m_bagSlot) + " holds another");
        if (item->m_bag && !bags.count(item->m_bag))
            problem(name + ": freed provided bag");
        else if (item->m_bag && item->m_bag->m_bagItem != item)
            problem(name + ": its provided bag names another bag item");
        if (item->m_weaponSetMask & ~ITEM_EQUIP_SET_MASK)
            problem(name + ": weapon set mask " + std::to_string(item->m_weaponSetMask));
    }
    for (const void * record : inventories) {
        const CInventory * inventory = (const CInventory *)record;
        const std::string name = "inventory " + std::to_string(inventory->m_inventoryId);
        unsigned storage = 0;
        for (uint32_t slot = 0; slot < ITEM_BAG_SLOTS; ++slot) {
            const CBag * bag = inventory->m_bag[slot];
            if (!bag)
                continue;
            if (!bags.count(bag)) {
                problem(name + " slot " + std::to_string(slot) + ": freed bag");
                // Skips the checks below, which would read the freed bag.
                continue;
            }
            // The equipment bag hangs from m_bagEquip, so one found in a numbered slot is as wrong
            // as a bag with another slot or owner.
            if (bag->m_slot != slot || bag->m_inventory != inventory || bag->m_type == ITEM_BAG_TYPE_EQUIP)
                problem(name + " slot " + std::to_string(slot) + ": bag " + std::to_string(bag->m_bagId) + " disagrees");
            // The comparison adds 1 for a storage bag and 0 for another type; the sum must equal
            // the inventory's own running count.
            storage += bag->m_type == ITEM_BAG_TYPE_STORAGE;
        }
        if (storage != inventory->m_storageBagCount)
            problem(name + ": storage count " + std::to_string(inventory->m_storageBagCount) + ", "
                    + std::to_string(storage) + " storage bags");
        if (const CBag * equip = inventory->m_bagEquip) {
            if (!bags.count(equip))
                problem(name + ": freed equipment bag");
            else if (equip->m_type != ITEM_BAG_TYPE_EQUIP || equip->m_inventory != inventory)
                problem(name + ": equipment bag disagrees");
        }
        if (inventory->m_heldItem && !items.count(inventory->m_heldItem))
            problem(name + ": freed held item");
        for (const CWeaponSet & pair : inventory->m_weaponSets) {
            // An empty hand is null and passes; only a hand that names an unlisted item is
            // reported.
            if ((pair.m_main && !items.count(pair.m_main)) || (pair.m_off && !items.count(pair.m_off)))
                problem(name + ": freed weapon-set item");
        }
        if (inventory->m_currentSet >= ITEM_PLAYER_EQUIP_SETS)
            problem(name + ": current set " + std::to_string(inventory->m_currentSet));
    }
    if (context->m_playerInventory && !inventories.count(context->m_playerInventory))
        problem("freed player inventory");
    return problems;
}

std::string Dump () {
    ItemCliContext * context = ItemCliGetContext();
    std::set<const void *> bags, items, inventories;
    // Null rows enter the set too, which does not matter because Id answers for null before it
    // looks in the set.
    for (unsigned i = 0; i < context->m_bagArray.Count(); ++i)
        bags.insert(context->m_bagArray[i]);
    for (unsigned i = 0; i < context->m_itemArray.Count(); ++i)
        items.insert(context->m_itemArray[i]);
    std::vector<const CInventory *> sorted;
    for (CInventory * inventory = context->m_inventoryTable.Head(); inventory;
         inventory = context->m_inventoryTable.Next(inventory)) {
        inventories.insert(inventory);
        sorted.push_back(inventory);
    }
    // The inventory table is walked in its own order, so sorting by id keeps that order out of the
    // text.
    std::sort(sorted.begin(), sorted.end(), [] (const CInventory * a, const CInventory * b) {
        return a->m_inventoryId < b->m_inventoryId;
    });
    auto bagId = [&bags] (const CBag * bag) { return Id(bag, "bag", bags, bag ? bag->m_bagId : 0); };
    auto itemId = [&items] (const CItem * item) { return Id(item, "item", items, item ? item->m_itemId : 0); };
    std::string text;
    for (const CInventory * inventory : sorted) {
        text += "inv " + std::to_string(inventory->m_inventoryId) + " f" + std::to_string(inventory->m_flags) + " g"
              + std::to_string(inventory->m_gold) + "/" + std::to_string(inventory->m_storageGold) + " s"
              + std::to_string(inventory->m_storageBagCount) + " c" + std::to_string(inventory->m_currentSet)
              + " held " + itemId(inventory->m_heldItem) + " equip " + bagId(inventory->m_bagEquip) + " bags";
        for (const CBag * bag : inventory->m_bag)
            text += " " + bagId(bag);
        text += " sets";
        for (const CWeaponSet & pair : inventory->m_weaponSets)
            text += " " + itemId(pair.m_main) + ":" + itemId(pair.m_off);
        text += "\n";
    }
    // Bags are printed in table order. An empty type 1 bag 11 with five slots, in slot 0 of
    // inventory 1, reads "bag 11 t1 s0 n0 item 0 inv 1: 0 0 0 0 0".
    for (unsigned i = 0; i < context->m_bagArray.Count(); ++i) {
        const CBag * bag = context->m_bagArray[i];
        if (!bag)
            continue;
        text += "bag " + std::to_string(bag->m_bagId) + " t" + std::to_string(bag->m_type) + " s"
              + std::to_string(bag->m_slot) + " n" + std::to_string(bag->m_itemCount) + " item "
              + itemId(bag->m_bagItem) + " inv "
              + Id(bag->m_inventory, "inv", inventories, bag->m_inventory ? bag->m_inventory->m_inventoryId : 0) + ":";
        for (unsigned index = 0; index < bag->m_slots.Count(); ++index)
            text += " " + itemId(bag->m_slots[index]);
        text += "\n";
    }
    for (unsigned i = 0; i < context->m_itemArray.Count(); ++i) {
        const CItem * item = context->m_itemArray[i];
        if (!item)
            continue;
        // An item in index 3 of bag 11 that provides no bag reads "item 100 in 11/3 gives 0",
        // followed by its state and its weapon set mask.
        text += "item " + std::to_string(item->m_itemId) + " in " + bagId(item->m_holdingBag) + "/"
              + std::to_string(item->m_bagSlot) + " gives " + bagId(item->m_bag) + " st" + std::to_string(item->m_state)
              + " m" + std::to_string(item->m_weaponSetMask) + "\n";
    }
    return text;
}

} // namespace bagtest
