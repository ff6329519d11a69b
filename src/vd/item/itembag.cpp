// Bags, inventories, equipment, gold and weapon sets (see itemlocal.h); the item types
// are in itemtype.cpp.
//
// The server must send consistent state; when it does not (an unknown inventory, bag or
// item, a slot or index taken or past a bag's end, a second equipment bag, a weapon set
// of 4 or more) the message is logged at severity 2 and dropped before anything changes.
// Every record that goes away first clears every pointer to it, so a window never reads
// freed memory whatever order the server sends.
#include "vd/item/itemlocal.h"
#include <cstring>
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

using namespace ItemClient;

namespace {

// The two slot kinds a weapon can have; LeaveWeaponSets leaves an item of any other kind alone.
const uint32_t ITEM_SLOT_KIND_MAIN = 0;
const uint32_t ITEM_SLOT_KIND_OFF  = 1;
const uint32_t ITEM_TYPE_HELD_SHOWN = 6;        // a held item of this type shows in slot 0

//===========================================================================
// Records
//===========================================================================
// Freed records are filled with this in the test build, so a read of one shows at once.
void Poison (void * record, size_t bytes) {
#if defined(VD_TEST_BUILD)
    // Both callers run this after the destructor and before the memory is given back, so it writes
    // only to memory they still own.
    memset(record, 0xDD, bytes);
#else
    (void)record;
    (void)bytes;
#endif
}

// Id 0 stands for no inventory, so a message about an item whose bag has none can still be posted.
uint32_t InventoryIdOf (const CInventory * inventory) {
    return inventory ? inventory->m_inventoryId : 0;
}

// Id 0 likewise stands for an empty slot or a missing bag item, in messages and in the answers to
// queries.
uint32_t ItemIdOf (const CItem * item) {
    return item ? item->m_itemId : 0;
}

// The overloads differ only in how many words they send. By convention the first word is the
// inventory id at each call in here.
void Post (uint32_t msg, uint32_t w0, uint32_t w1) {
    const uint32_t words[] = { w0, w1 };
    ItemPost(msg, ARRSIZE(words), words);
}

void Post (uint32_t msg, uint32_t w0, uint32_t w1, uint32_t w2) {
    const uint32_t words[] = { w0, w1, w2 };
    ItemPost(msg, ARRSIZE(words), words);
}

void Post (uint32_t msg, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    const uint32_t words[] = { w0, w1, w2, w3 };
    ItemPost(msg, ARRSIZE(words), words);
}

// Counts slots, empty ones included; m_itemCount is the number that are filled. The bag has room
// while the two differ.
unsigned Capacity (const CBag * bag) {
    return bag->m_slots.Count();
}

// A set m_inventory is not enough: Detach leaves it in place, so the inventory must also point
// back at this bag.
bool IsAttached (const CBag * bag) {
    const CInventory * inventory = bag->m_inventory;
    if (!inventory)
        return false;
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP)
        return inventory->m_bagEquip == bag;
    // The range test has to come first, because a bag can carry a slot number past the end of the
    // array.
    return bag->m_slot < ITEM_BAG_SLOTS && inventory->m_bag[bag->m_slot] == bag;
}

// The inventory an item belongs to: its holding bag's, else its provided bag's.
CInventory * InventoryOfItem (const CItem * item) {
    // An item equipped as a bag has been taken out of its own holding bag, so only the bag it
    // provides still leads to the inventory. The result is null when neither way finds one.
    if (item->m_holdingBag && item->m_holdingBag->m_inventory)
        return item->m_holdingBag->m_inventory;
    return item->m_bag ? item->m_bag->m_inventory : nullptr;
}

// Makes an empty bag and enters it in the bag table. It belongs to no inventory until Attach links
// it, and callers run BagReplace first so that a bag id stays unique in the table.
CBag * BagCreate (ItemCliContext * context, uint32_t type, uint32_t slot, uint32_t bagId, unsigned capacity) {
    CBag * bag = new(context->m_bagPool.Alloc(sizeof(CBag), "ItemClient::CBag")) CBag;
    bag->m_type = type;
    bag->m_slot = slot;
    bag->m_bagId = bagId;
    bag->m_bagItem = nullptr;
    bag->m_itemCount = 0;
    bag->m_inventory = nullptr;
    bag->m_slots.SetCount(capacity);
    // Null is what the rest of the code reads as an empty slot, so each one is written before the
    // bag can be found.
    for (unsigned index = 0; index < capacity; ++index)
        bag->m_slots[index] = nullptr;
    // A destroyed bag's index is taken again first, last in first out.
    if (context->m_bagFreeIndexes.Count()) {
        // With bags 0, 1 and 2 in the table, destroying 0 and then 2 leaves the free list 0, 2;
        // the next bag takes index 2 and the one after it index 0.
        const uint32_t index = context->m_bagFreeIndexes.Last();
        context->m_bagFreeIndexes.Pop();
        context->m_bagArray[index] = bag;
    }
    else
        context->m_bagArray.Add(bag);
    return bag;
}

// Frees a bag record: its items are in no bag any more, its bag item provides none, and its
// inventory forgets it.
void BagDestroy (ItemCliContext * context, CBag * bag) {
    // The items outlive the bag and only lose their link to it. No message is posted from here, so
    // a caller that wants windows told runs Detach first.
    for (unsigned index = 0; index < Capacity(bag); ++index) {
        if (CItem * item = bag->m_slots[index]) {
            item->m_holdingBag = nullptr;
            item->m_bagSlot = 0;
            item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        }
    }
    // The item may provide another bag by now, so its link is cleared only when it still names
    // this one.
    if (bag->m_bagItem && bag->m_bagItem->m_bag == bag)
        bag->m_bagItem->m_bag = nullptr;
    // A detached bag still names its inventory while another bag may have taken its slot. Each
    // pointer is therefore compared before it is cleared, or the newer bag would be dropped and
    // the storage count would go wrong.
    if (CInventory * inventory = bag->m_inventory) {
        if (inventory->m_bagEquip == bag)
            inventory->m_bagEquip = nullptr;
        if (bag->m_slot < ITEM_BAG_SLOTS && inventory->m_bag[bag->m_slot] == bag) {
            inventory->m_bag[bag->m_slot] = nullptr;
            if (bag->m_type == ITEM_BAG_TYPE_STORAGE)
                --inventory->m_storageBagCount;
        }
    }
    // The entry is set to null and not removed, so other bags keep their indexes and a loop over
    // the table may destroy bags as it goes.
    unsigned slot = 0;
    while (slot < context->m_bagArray.Count() && context->m_bagArray[slot] != bag)
        ++slot;
    ASSERT(slot != context->m_bagArray.Count());
    context->m_bagArray[slot] = nullptr;
    context->m_bagFreeIndexes.Add(slot);
    // The record was built in pool memory with placement new, so its destructor has to be called
    // by hand before the pool takes the memory back.
    bag->~CBag();
    Poison(bag, sizeof(*bag));
    context->m_bagPool.Free(bag);
}

//===========================================================================
// Equipment and weapon sets
//===========================================================================
// Whether the item in equipment slot `index` of the bag shows: not outside an inventory,
// not in the hands under a held item, not in the off hand under a two-handed weapon.
uint32_t Visible (const CInventory * inventory, const CBag * equip, uint32_t index, const CItem * item) {
    // With something held, slots 0 and 1 give 0 and the slots from 2 up still give 1. The
    // inventory may be null, which counts as nothing held.
    if (!item->IsInInventory())
        return 0;
    const bool held = inventory && inventory->m_heldItem;
    if (index == 0)
        return !held;
    if (index == 1) {
        // The answer for slot 1 depends on what is in slot 0. That is why AddItem and TakeOut
        // refresh the other hand whenever one hand changes.
        const CItem * main = equip ? equip->GetItem(0) : nullptr;
        return !held && !(main && (main->m_data.flags & ITEM_FLAG_TWO_HANDED));
    }
    return 1;
}

// Posts the slot's item again with its visibility worked out afresh. Callers use it after a change
// elsewhere, in the other hand or the held item; an empty slot posts nothing for itself.
void RefreshEquipSlot (const CInventory * inventory, uint32_t slot) {
    const CBag * equip = inventory->m_bagEquip;
    if (equip && equip->GetItem(slot)) {
        const CItem * item = equip->GetItem(slot);
        Post(UI_MSG_ITEM_EQUIPPED, inventory->m_inventoryId, item->m_itemId, slot, Visible(inventory, equip, slot, item));
    }
    // Sent after the main hand item, which was just posted as hidden because something is held.
    // The later message therefore leaves the held item as the one shown in slot 0.
    const CItem * held = inventory->m_heldItem;
    if (slot == 0 && held && held->m_data.type == ITEM_TYPE_HELD_SHOWN)
        Post(UI_MSG_ITEM_EQUIPPED, inventory->m_inventoryId, held->m_itemId, 0, 1);
}

// True for null as well, so callers can pass on a failed lookup and return without a test of their
// own. Inventories created with the other flag keep no weapon sets.
bool WeaponSetsIgnored (const CInventory * inventory) {
    return !inventory || (inventory->m_flags & ITEM_INVENTORY_FLAG_OTHER);
}

// `stored` is the address of a pair's main or off pointer, so one routine serves both hands.
// Putting in the item that is already there changes nothing and posts nothing.
void SetPairPosition (CInventory * inventory, uint32_t set, CItem ** stored, CItem * item) {
    if (*stored == item)
        return;
    // Each set owns one bit of the item's mask: set 2 gives 4. A weapon in sets 0 and 2 has mask
    // 5, and leaving set 2 brings it to 1.
    const uint8_t bit = (uint8_t)(1u << set);
    if (CItem * old = *stored) {
        old->m_weaponSetMask &= (uint8_t)~bit;
        Post(UI_MSG_ITEM_WEAPON_SET_MASK, inventory->m_inventoryId, old->m_itemId, old->m_weaponSetMask);
    }
    if (item) {
        item->m_weaponSetMask |= bit;
        Post(UI_MSG_ITEM_WEAPON_SET_MASK, inventory->m_inventoryId, item->m_itemId, item->m_weaponSetMask);
    }
    *stored = item;
}

// The mask messages go out while the positions are being changed, and the pair message follows
// once both are stored. It is posted even when neither hand changed.
void SetPair (CInventory * inventory, uint32_t set, CItem * main, CItem * off) {
    if (WeaponSetsIgnored(inventory))
        return;
    // The message handlers refuse a set number that is too high before it gets here or into
    // m_currentSet, so a failure points at a caller inside the program.
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    CWeaponSet & pair = inventory->m_weaponSets[set];
    SetPairPosition(inventory, set, &pair.m_main, main);
    SetPairPosition(inventory, set, &pair.m_off, off);
    Post(UI_MSG_ITEM_WEAPON_SET_PAIR, inventory->m_inventoryId, set);
}

// The current set becomes what the hands hold.
void TakeSetFromEquipment (CInventory * inventory) {
    if (WeaponSetsIgnored(inventory) || !inventory->m_bagEquip)
        return;
    const CBag * equip = inventory->m_bagEquip;
    // Both hands are read below, at indexes 0 and 1, so a smaller equipment bag leaves the set as
    // it was.
    if (Capacity(equip) < 2) {
        LogMsg(2, "Weapon set of inventory %u: equipment bag %u has %u slots", inventory->m_inventoryId,
               equip->m_bagId, Capacity(equip));
        return;
    }
    // An empty hand arrives as null and clears that position of the set.
    SetPair(inventory, inventory->m_currentSet, equip->GetItem(0), equip->GetItem(1));
}

// A weapon leaves every set it is in, lowest set first.
void LeaveWeaponSets (CInventory * inventory, CItem * item) {
    if (WeaponSetsIgnored(inventory) || !item->m_weaponSetMask)
        return;
    const uint32_t kind = ItemCliTypeGetSlotKind(item->m_data.type);
    if (kind != ITEM_SLOT_KIND_MAIN && kind != ITEM_SLOT_KIND_OFF)
        return;
    // Taken as a copy, because SetPair changes the item's own mask while the loop runs. With mask
    // 5 the loop acts on sets 0 and 2.
    const uint32_t mask = item->m_weaponSetMask;
    ASSERT(!(mask & ~ITEM_EQUIP_SET_MASK));
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(mask & (1u << set)))
            continue;
        // The partner is passed back unchanged, and SetPairPosition returns at once for it, so
        // only the leaving weapon gets a new mask.
        CWeaponSet & pair = inventory->m_weaponSets[set];
        if (pair.m_main == item)
            SetPair(inventory, set, nullptr, pair.m_off);
        else if (pair.m_off == item)
            SetPair(inventory, set, pair.m_main, nullptr);
        else
            item->m_weaponSetMask &= (uint8_t)~(1u << set);   // a bit no pair backs
    }
}

//===========================================================================
// Items in bags
//===========================================================================
void AddItem (CBag * bag, uint32_t index, CItem * item) {
    // Callers check the index with CanPlace or have just emptied the slot, and they take the item
    // out of its old bag first. This only asserts those conditions and does not recover from a
    // breach.
    ASSERT(index < Capacity(bag) && !bag->GetItem(index) && !item->m_holdingBag);
    // Slot, count and the item's back links are all in place before the first message, because the
    // visibility check and the refresh below read them from the bag.
    bag->m_slots[index] = item;
    ++bag->m_itemCount;
    item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_holdingBag = bag;
    item->m_bagSlot = (uint8_t)index;
    CInventory * inventory = bag->m_inventory;
    const uint32_t inventoryId = InventoryIdOf(inventory);
    switch (bag->m_type) {
        case ITEM_BAG_TYPE_EQUIP:
            Post(UI_MSG_ITEM_EQUIPPED, inventoryId, item->m_itemId, index, Visible(inventory, bag, index, item));
            // 1 - index is the other hand: 0 gives 1 and 1 gives 0. A two-handed weapon put in
            // slot 0 hides the item in slot 1, so that item is posted again.
            if (index < 2 && inventory && inventory->m_bagEquip == bag)
                RefreshEquipSlot(inventory, 1 - index);
            break;
        case ITEM_BAG_TYPE_BASIC:
        case ITEM_BAG_TYPE_AUX:
        case ITEM_BAG_TYPE_STORAGE:
        case ITEM_BAG_TYPE_SPECIAL:
            // These messages name the bag by its slot in the inventory and not by its id, followed
            // by the index inside the bag.
            Post(UI_MSG_ITEM_BAG_ENTERED, inventoryId, item->m_itemId, bag->m_slot, index);
            break;
        default:
            break;
    }
    // The current weapon set mirrors the hands, so a change at index 0 or 1 is copied into it once
    // the equip messages are out. An equipment bag that is not attached leaves the sets alone.
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP && index < 2 && inventory && inventory->m_bagEquip == bag)
        TakeSetFromEquipment(inventory);
}

// The reverse of AddItem, for an item that is in a bag. Bag and index are read first, since the
// item's own fields are cleared before the messages that need them.
void TakeOut (CItem * item) {
    CBag * bag = item->m_holdingBag;
    const uint32_t index = item->m_bagSlot;
    ASSERT(bag && bag->GetItem(index) == item);
    bag->m_slots[index] = nullptr;
    --bag->m_itemCount;
    item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_holdingBag = nullptr;
    item->m_bagSlot = 0;
    CInventory * inventory = bag->m_inventory;
    const uint32_t inventoryId = InventoryIdOf(inventory);
    // Worked out once because it is used twice: for refreshing the other hand and, at the end, for
    // updating the weapon set.
    const bool hands = bag->m_type == ITEM_BAG_TYPE_EQUIP && index < 2 && inventory && inventory->m_bagEquip == bag;
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP) {
        // Goes out before the other hand is refreshed. When a two-handed weapon leaves slot 0 with
        // nothing held, the refresh then posts the item in slot 1 as visible again.
        Post(UI_MSG_ITEM_UNEQUIPPED, inventoryId, item->m_itemId, index);
        if (hands)
            RefreshEquipSlot(inventory, 1 - index);
    }
    // The types are tested as a range here while AddItem lists them one by one, so the order of
    // the bag type constants matters.
    if (bag->m_type >= ITEM_BAG_TYPE_BASIC && bag->m_type <= ITEM_BAG_TYPE_SPECIAL)
        Post(UI_MSG_ITEM_BAG_LEFT, inventoryId, item->m_itemId, bag->m_slot, index);
    // This affects the current set alone; the weapon keeps its place in the others unless the
    // caller also runs LeaveWeaponSets.
    if (hands)
        TakeSetFromEquipment(inventory);
}

// Out of its bag and, when it was in any, out of its weapon sets.
void TakeOutOfSets (CItem * item) {
    // Must be looked up before TakeOut, which clears the holding bag this search starts from.
    CInventory * inventory = InventoryOfItem(item);
    TakeOut(item);
    LeaveWeaponSets(inventory, item);
}

// Whether an item may go to a bag's index: inside the bag, onto an empty slot (or its own).
bool CanPlace (const CBag * bag, uint32_t index, const CItem * item, const char what[]) {
    // The index is checked first, so the slot is only read inside the bag.
    if (index >= Capacity(bag)) {
        LogMsg(2, "%s: index %u past the end of bag %u (%u slots)", what, index, bag->m_bagId, Capacity(bag));
        return false;
    }
    // An item's own slot passes: Place then takes it out and puts it back, which posts a leave and
    // an enter message for the same index.
    if (bag->GetItem(index) && bag->GetItem(index) != item) {
        LogMsg(2, "%s: index %u of bag %u holds item %u", what, index, bag->m_bagId, bag->GetItem(index)->m_itemId);
        return false;
    }
    return true;
}

// Takes the item from wherever it is and puts it at the bag's index.
void Place (CBag * bag, uint32_t index, CItem * item) {
    // AddItem insists on an item that is in no bag. Plain TakeOut is used, so a weapon moved
    // between bags stays in the weapon sets other than the current one.
    if (item->m_holdingBag)
        TakeOut(item);
    AddItem(bag, index, item);
}

//===========================================================================
// Bags in inventories
//===========================================================================
// Every item of a basic bag entering or leaving with its bag, in index order.
void PostEachItem (uint32_t msg, const CInventory * inventory, const CBag * bag) {
    // Sends the same words as AddItem and TakeOut do for a single item, so a receiver can treat a
    // whole bag as a run of single moves.
    for (unsigned index = 0; index < Capacity(bag); ++index) {
        if (const CItem * item = bag->m_slots[index])
            Post(msg, inventory->m_inventoryId, item->m_itemId, bag->m_slot, index);
    }
}

void Attach (CInventory * inventory, CBag * bag) {
    // The pointer is overwritten without looking at what was there. Callers must have refused or
    // detached another bag in that place first.
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP)
        inventory->m_bagEquip = bag;
    else if (bag->m_slot >= ITEM_BAG_SLOTS)
        return;                 // made, attached to nothing
    else
        inventory->m_bag[bag->m_slot] = bag;
    if (bag->m_type == ITEM_BAG_TYPE_STORAGE)
        ++inventory->m_storageBagCount;
    for (unsigned index = 0; index < Capacity(bag); ++index) {
        if (CItem * item = bag->m_slots[index])
            item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    }
    // Left unset by the early return above, so a bag whose slot is out of range counts as
    // unattached. For the others the links are complete before any message goes out.
    bag->m_inventory = inventory;
    if (bag->m_type != ITEM_BAG_TYPE_BASIC)
        return;
    // The bag is announced before its contents, so a receiver knows the slot by the time items
    // enter it.
    Post(UI_MSG_ITEM_BAG_ATTACHED, inventory->m_inventoryId, bag->m_slot, ItemIdOf(bag->m_bagItem));
    PostEachItem(UI_MSG_ITEM_BAG_ENTERED, inventory, bag);
}

// The bag leaves its inventory's slot; the record stays in the bag table with its items.
void Detach (CInventory * inventory, CBag * bag) {
    // The rest depends on this: the bag is cleared from the inventory by its slot number with no
    // further range test.
    ASSERT(bag->m_inventory == inventory && IsAttached(bag));
    if (bag->m_bagItem) {
        // Only the link to the bag item is cut. The bag keeps its m_inventory, and
        // InventoryDestroy uses that to find and free detached bags.
        if (bag->m_bagItem->m_bag == bag)
            bag->m_bagItem->m_bag = nullptr;
        bag->m_bagItem = nullptr;
    }
    for (unsigned index = 0; index < Capacity(bag); ++index) {
        if (CItem * item = bag->m_slots[index]) {
            item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            // The items stay in the bag's slots, but a weapon in a detached bag may not remain in
            // a weapon set.
            LeaveWeaponSets(inventory, item);
        }
    }
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP)
        inventory->m_bagEquip = nullptr;
    else
        inventory->m_bag[bag->m_slot] = nullptr;
    if (bag->m_type == ITEM_BAG_TYPE_STORAGE)
        --inventory->m_storageBagCount;
    if (bag->m_type != ITEM_BAG_TYPE_BASIC)
        return;
    // The mirror of Attach: the items leave first and the bag goes last. The slots are still
    // filled, so they can be walked here.
    PostEachItem(UI_MSG_ITEM_BAG_LEFT, inventory, bag);
    Post(UI_MSG_ITEM_BAG_DETACHED, inventory->m_inventoryId, bag->m_slot);
}

// A bag id created again: the old record is detached (when attached) and destroyed.
void BagReplace (ItemCliContext * context, uint32_t bagId) {
    CBag * old = ItemBagFind(bagId);
    if (!old)
        return;
    // Detaching first is what tells the windows, since BagDestroy posts nothing. The items of the
    // old bag end up in no bag.
    if (IsAttached(old))
        Detach(old->m_inventory, old);
    BagDestroy(context, old);
}

// The bag item provides this bag alone.
void SetBagItem (CBag * bag, CItem * item) {
    // A bag may have no bag item, so null is accepted and changes nothing.
    if (!item)
        return;
    // An item that provided another bag gives it up first, so two bags never name the same
    // provider through this path.
    if (item->m_bag && item->m_bag->m_bagItem == item)
        item->m_bag->m_bagItem = nullptr;
    // ItemRecvEquipBag has just taken the item out of its holding bag, which cleared this flag, so
    // it is set again here.
    item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_bag = bag;
    bag->m_bagItem = item;
}

void InventoryDestroy (ItemCliContext * context, CInventory * inventory) {
    // Cleared before anything is freed, so the queries about the player stop finding this
    // inventory at once.
    if (context->m_playerInventory == inventory)
        context->m_playerInventory = nullptr;
    // Its bags go with it: the 21 slots in order, the equipment bag, then any it detached
    // (their records name it).
    for (CBag * bag : inventory->m_bag) {
        if (bag)
            BagDestroy(context, bag);
    }
    if (inventory->m_bagEquip)
        BagDestroy(context, inventory->m_bagEquip);
    // Going by index is sound while bags are destroyed, because BagDestroy empties the table entry
    // and leaves the table's length alone.
    for (unsigned index = 0; index < context->m_bagArray.Count(); ++index) {
        CBag * bag = context->m_bagArray[index];
        if (bag && bag->m_inventory == inventory)
            BagDestroy(context, bag);
    }
    // The weapons outlive the inventory, so their masks must not go on claiming places in sets
    // that are about to be freed.
    for (CWeaponSet & pair : inventory->m_weaponSets) {
        if (pair.m_main)
            pair.m_main->m_weaponSetMask = 0;
        if (pair.m_off)
            pair.m_off->m_weaponSetMask = 0;
    }
    MemFree(inventory->m_equipSpec);
    // Taken out of the table while the record is still whole, so no lookup can return it
    // afterwards. The destructor is called by hand because the record was built with placement
    // new.
    context->m_inventoryTable.Remove(inventory);
    inventory->~CInventory();
    Poison(inventory, sizeof(*inventory));
    MemFree(inventory);
}

void ResetContext (ItemCliContext * context) {
    // InventoryDestroy removes the inventory from the table, so each pass finds a new head and the
    // loop ends when the table is empty.
    while (CInventory * inventory = context->m_inventoryTable.Head())
        InventoryDestroy(context, inventory);
    context->m_playerInventory = nullptr;
    // What is left are bags with no inventory, such as those Attach left unattached for a slot out
    // of range.
    for (unsigned index = 0; index < context->m_bagArray.Count(); ++index) {
        if (CBag * bag = context->m_bagArray[index])
            BagDestroy(context, bag);
    }
    // The two are cleared together, since the free list holds indexes into the bag table and would
    // be meaningless without it.
    context->m_bagArray.Clear();
    context->m_bagFreeIndexes.Clear();
}

//===========================================================================
// Receive procedures: the record is the message id, then one word per field.
//===========================================================================
const uint32_t * Words (const void * msg) {
    // Word 0 is the message id, so the handlers read their fields from w[1] on.
    return (const uint32_t *)msg;
}

// Returns null after logging. Callers chain these lookups with ?:, so a message with several bad
// ids logs only the first one and looks no further.
CInventory * InventoryLogged (uint32_t inventoryId, const char what[]) {
    CInventory * inventory = ItemInventoryFind(inventoryId);
    if (!inventory)
        LogMsg(2, "%s: unknown inventory %u", what, inventoryId);
    return inventory;
}

CBag * BagLogged (uint32_t bagId, const char what[]) {
    CBag * bag = ItemBagFind(bagId);
    if (!bag)
        LogMsg(2, "%s: unknown bag %u", what, bagId);
    return bag;
}

// The bag slot a new bag of this type takes.
uint32_t SlotForType (uint32_t type, uint32_t slot) {
    // Basic and storage bags go where the message says. The auxiliary and special types have fixed
    // slots, so the slot word is ignored for them, and an equipment bag has no slot because it
    // hangs from m_bagEquip.
    switch (type) {
        case ITEM_BAG_TYPE_BASIC:
        case ITEM_BAG_TYPE_STORAGE: return slot;
        case ITEM_BAG_TYPE_AUX:     return 6;
        case ITEM_BAG_TYPE_SPECIAL: return 5;
        default:                    return ITEM_BAG_SLOT_NONE;
    }
}

void AddGold (uint32_t inventoryId, uint32_t amount, bool storage, bool remove, const char what[]) {
    CInventory * inventory = InventoryLogged(inventoryId, what);
    if (!inventory)
        return;
    // A reference, so the limit and the change below work the same on either counter.
    uint32_t & gold = storage ? inventory->m_storageGold : inventory->m_gold;
    // A change past zero or past the counter's top is the server's mistake: the amount
    // stops there rather than wrapping round to a fortune or to almost nothing.
    const uint32_t room = remove ? gold : UINT32_MAX - gold;
    // Taking 150 from 100 leaves room 100, so 100 is taken and 0 remains. Adding 10 to 4294967290
    // leaves room 5, so the counter stops at 4294967295.
    if (amount > room) {
        LogMsg(2, "%s of inventory %u: %s %u with %u held: stopped at %u", what, inventoryId,
               remove ? "taking" : "adding", amount, gold, remove ? 0 : UINT32_MAX);
        amount = room;
    }
    gold = remove ? gold - amount : gold + amount;
    // Carries the new total and not the change, so a receiver needs no running sum of its own.
    Post(storage ? UI_MSG_ITEM_STORAGE_GOLD : UI_MSG_ITEM_GOLD, inventoryId, gold);
}

} // namespace

//===========================================================================
// Messages
//===========================================================================
int ItemRecvPlaceItem (const void * msg, void *) {
    // Words: inventory, item, bag, index. The inventory only has to exist; the bag is found by its
    // own id. The handler returns 1 whether the message was applied or dropped, as the others do.
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Place item");
    CItem * item = inventory ? ItemFindLogged(w[2], "Place item") : nullptr;
    CBag * bag = item ? BagLogged(w[3], "Place item") : nullptr;
    if (!bag || !CanPlace(bag, w[4], item, "Place item"))
        return 1;
    Place(bag, w[4], item);
    // Asked for here, on the first placing, and not when ItemRecvMoveItem shifts the item later.
    if (item->m_data.flags & ITEM_FLAG_COMPOSITE)
        ItemFilePrefetchComposite(item);
    return 1;
}

int ItemRecvCreateBag (const void * msg, void *) {
    // Words: inventory, type, slot, bag id, capacity, bag item.
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Create bag");
    if (!inventory)
        return 1;
    const uint32_t type = w[2], bagId = w[4];
    const uint32_t slot = SlotForType(type, w[3]);
    // The bag being replaced may itself sit in the wanted place. It is not counted as an obstacle
    // below, because BagReplace removes it.
    const CBag * old = ItemBagFind(bagId);
    // Both refusals come before BagReplace, so a dropped message leaves the old bag standing.
    if (type == ITEM_BAG_TYPE_EQUIP && inventory->m_bagEquip && inventory->m_bagEquip != old) {
        LogMsg(2, "Create bag %u: inventory %u has equipment bag %u", bagId, w[1], inventory->m_bagEquip->m_bagId);
        return 1;
    }
    if (type != ITEM_BAG_TYPE_EQUIP && slot < ITEM_BAG_SLOTS && inventory->m_bag[slot] && inventory->m_bag[slot] != old) {
        LogMsg(2, "Create bag %u: slot %u of inventory %u holds bag %u", bagId, slot, w[1], inventory->m_bag[slot]->m_bagId);
        return 1;
    }
    ItemCliContext * context = ItemCliGetContext();
    // Has to run before BagCreate: with two records under one id, ItemBagFind could return the old
    // one.
    BagReplace(context, bagId);
    CBag * bag = BagCreate(context, type, slot, bagId, w[5]);
    // Set before Attach so that the attached message can carry the bag item's id. An id that names
    // no item gives a bag without one and is not logged.
    SetBagItem(bag, ItemFind(w[6]));
    Attach(inventory, bag);
    return 1;
}

int ItemRecvGoldAdd (const void * msg, void *) {
    // Word 1 is the inventory and word 2 the amount. The four gold handlers differ only in the
    // counter and the direction they pass.
    AddGold(Words(msg)[1], Words(msg)[2], false, false, "Gold");
    return 1;
}

int ItemRecvStorageGoldAdd (const void * msg, void *) {
    AddGold(Words(msg)[1], Words(msg)[2], true, false, "Storage gold");
    return 1;
}

int ItemRecvGoldRemove (const void * msg, void *) {
    AddGold(Words(msg)[1], Words(msg)[2], false, true, "Gold");
    return 1;
}

int ItemRecvStorageGoldRemove (const void * msg, void *) {
    AddGold(Words(msg)[1], Words(msg)[2], true, true, "Storage gold");
    return 1;
}

int ItemRecvInventoryDestroy (const void * msg, void *) {
    if (CInventory * inventory = InventoryLogged(Words(msg)[1], "Destroy inventory"))
        InventoryDestroy(ItemCliGetContext(), inventory);
    return 1;
}

int ItemRecvCompactBag (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CBag * bag = InventoryLogged(w[1], "Compact bag") ? BagLogged(w[2], "Compact bag") : nullptr;
    if (!bag)
        return 1;
    // `to` never runs ahead of `from`, so items move only towards the front. Slots A, empty, B,
    // empty, C become A, B, C with two empty slots behind them, in the same order.
    unsigned to = 0;
    for (unsigned from = 0; from < Capacity(bag); ++from) {
        CItem * item = bag->m_slots[from];
        if (!item)
            continue;
        // The old slot is cleared before the new one is written. When both are the same slot, the
        // other order would erase the item.
        bag->m_slots[from] = nullptr;
        bag->m_slots[to] = item;
        item->m_bagSlot = (uint8_t)to++;
    }
    // One message stands for all the moves; no enter or leave messages are sent for the items.
    if (bag->m_type == ITEM_BAG_TYPE_BASIC)
        Post(UI_MSG_ITEM_BAG_COMPACTED, w[1], bag->m_slot);
    return 1;
}

int ItemRecvInventoryCreate (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    ItemCliContext * context = ItemCliGetContext();
    if (ItemInventoryFind(w[1])) {
        LogMsg(2, "Create inventory: inventory %u exists", w[1]);
        return 1;
    }
    // Only the id and the flags are set below. Gold, bag pointers and weapon sets start from
    // zeroed memory, so an inventory begins empty with set 0 current.
    CInventory * inventory = new(MEMALLOC(sizeof(CInventory), MEM_ZERO)) CInventory();
    inventory->m_inventoryId = w[1];
    inventory->m_flags = w[2] ? ITEM_INVENTORY_FLAG_OTHER : 0;
    context->m_inventoryTable.Add(inventory, HashU32(inventory->m_inventoryId));
    // A zero in word 2 marks the player's own inventory. Any other value sets the flag that turns
    // weapon sets off.
    if (!w[2])
        context->m_playerInventory = inventory;
    return 1;
}

int ItemRecvEquipBag (const void * msg, void *) {
    // Words: inventory, bag slot, bag id, capacity, bag item.
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Equip bag");
    CItem * item = inventory ? ItemFindLogged(w[5], "Equip bag") : nullptr;
    if (!item)
        return 1;
    const uint32_t slot = w[2], bagId = w[3];
    // The item must be in a bag now, because TakeOut asserts it further down.
    if (slot >= ITEM_BAG_SLOTS || !item->m_holdingBag) {
        LogMsg(2, "Equip bag %u: slot %u, bag item %u in bag %u", bagId, slot, w[5],
               item->m_holdingBag ? item->m_holdingBag->m_bagId : 0);
        return 1;
    }
    ItemCliContext * context = ItemCliGetContext();
    // Comes before BagReplace, which could destroy the very bag the item is in and leave TakeOut
    // nothing to take it from.
    TakeOutOfSets(item);
    // Comes before the slot is looked at: when the old bag of this id sits there, the slot is
    // empty by the time of the next check.
    BagReplace(context, bagId);
    // The slot is taken without looking: a bag still there leaves it first.
    if (CBag * occupant = inventory->m_bag[slot])
        Detach(inventory, occupant);
    // The new bag is a basic one whatever slot it takes.
    CBag * bag = BagCreate(context, ITEM_BAG_TYPE_BASIC, slot, bagId, w[4]);
    SetBagItem(bag, item);
    Attach(inventory, bag);
    return 1;
}

int ItemRecvWeaponSetPair (const void * msg, void *) {
    // Words: inventory, set, main hand item, off hand item. An unknown inventory has been logged
    // by the time of the next test; one that keeps no weapon sets is passed over in silence.
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Weapon set");
    if (WeaponSetsIgnored(inventory))
        return 1;
    if (w[2] >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(2, "Weapon set %u of inventory %u: no such set", w[2], w[1]);
        return 1;
    }
    // Ids that name no item count as none.
    SetPair(inventory, w[2], ItemFind(w[3]), ItemFind(w[4]));
    return 1;
}

int ItemRecvWeaponSetSelect (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Select weapon set");
    if (WeaponSetsIgnored(inventory))
        return 1;
    if (w[2] >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsg(2, "Select weapon set %u of inventory %u: no such set", w[2], w[1]);
        return 1;
    }
    if (w[2] == inventory->m_currentSet)
        return 1;
    // Only the number changes; no item moves and no pair is rewritten. The next change to the
    // hands is stored in the newly selected set.
    inventory->m_currentSet = w[2];
    Post(UI_MSG_ITEM_WEAPON_SET, w[1], w[2]);
    return 1;
}

int ItemRecvResizeBag (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CBag * bag = InventoryLogged(w[1], "Resize bag") ? BagLogged(w[2], "Resize bag") : nullptr;
    if (!bag)
        return 1;
    // The old size is kept because Capacity changes with SetCount. From 20 to 15 the first loop
    // visits 15 to 19 and the second none; from 10 to 15 the first does nothing and the second
    // empties 10 to 14.
    const unsigned capacity = w[3], old = Capacity(bag);
    // Items past the new end are in no bag any more.
    for (unsigned index = capacity; index < old; ++index) {
        if (CItem * item = bag->m_slots[index]) {
            item->m_holdingBag = nullptr;
            item->m_bagSlot = 0;
            item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
            --bag->m_itemCount;
        }
    }
    // Comes after the first loop, since slots past the new end cannot be reached once the bag has
    // shrunk.
    bag->m_slots.SetCount(capacity);
    for (unsigned index = old; index < capacity; ++index)
        bag->m_slots[index] = nullptr;
    Post(UI_MSG_ITEM_BAG_RESIZED, w[1], bag->m_slot, capacity);
    return 1;
}

int ItemRecvMoveItem (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Move item");
    CItem * item = inventory ? ItemFindLogged(w[2], "Move item") : nullptr;
    CBag * bag = item ? BagLogged(w[3], "Move item") : nullptr;
    if (!bag || !CanPlace(bag, w[4], item, "Move item"))
        return 1;
    Place(bag, w[4], item);
    // Storage is the one destination that costs a weapon its sets; after any other move it stays
    // in them.
    if (bag->m_type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inventory, item);
    return 1;
}

int ItemRecvSwapBags (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Swap bags");
    const uint32_t first = w[2], second = w[3];
    if (!inventory)
        return 1;
    // A slot past the carried bags is refused even when both are the same.
    if (first > ITEM_BAG_SLOT_BASIC_LAST || second > ITEM_BAG_SLOT_BASIC_LAST
        || (first != second && !inventory->m_bag[first])) {
        LogMsg(2, "Swap bags %u and %u of inventory %u: not a basic bag", first, second, w[1]);
        return 1;
    }
    if (first == second)
        return 1;
    // The first slot is known to hold a bag, but the second may be empty. Swapping slot 1 with an
    // empty slot 3 moves the bag to 3 and leaves 1 empty.
    CBag * moved = inventory->m_bag[first];
    CBag * other = inventory->m_bag[second];
    inventory->m_bag[second] = moved;
    // A bag's own slot number must follow it, because IsAttached looks the bag up under that
    // number.
    moved->m_slot = second;
    inventory->m_bag[first] = other;
    if (other)
        other->m_slot = first;
    // One message covers the swap; the items are not announced again, although their bags now
    // answer to other slots.
    Post(UI_MSG_ITEM_BAGS_SWAPPED, w[1], first, second);
    return 1;
}

int ItemRecvTakeOut (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CItem * item = ItemFind(w[2]);
    if (!item)
        return 1;               // already gone
    // TakeOut asserts a holding bag, so an item without one is turned away here.
    if (!item->IsInInventory() || !item->m_holdingBag) {
        LogMsg(2, "Take out item %u: in no inventory's bag", w[2]);
        return 1;
    }
    TakeOutOfSets(item);
    return 1;
}

int ItemRecvDetachBag (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Detach bag");
    CBag * bag = inventory ? BagLogged(w[2], "Detach bag") : nullptr;
    if (!bag)
        return 1;
    // A bag detached earlier can still name this inventory, so both tests are needed. Detach
    // asserts the same two conditions.
    if (bag->m_inventory != inventory || !IsAttached(bag)) {
        LogMsg(2, "Detach bag %u: not attached to inventory %u", w[2], w[1]);
        return 1;
    }
    Detach(inventory, bag);
    return 1;
}

int ItemRecvHeldItem (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Held item");
    if (!inventory)
        return 1;
    // Item id 0 means nothing is held any more. Another id that is unknown drops the message and
    // keeps the present held item.
    CItem * item = nullptr;
    if (w[2] && !(item = ItemFindLogged(w[2], "Held item")))
        return 1;
    inventory->m_heldItem = item;
    // A held item hides both hands, so both are posted again on each change. After a release they
    // go out with their normal visibility.
    RefreshEquipSlot(inventory, 0);
    RefreshEquipSlot(inventory, 1);
    return 1;
}

int ItemRecvSwapItems (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Swap items");
    CItem * item1 = inventory ? ItemFindLogged(w[2], "Swap items") : nullptr;
    CItem * item2 = item1 ? ItemFindLogged(w[3], "Swap items") : nullptr;
    if (!item2)
        return 1;
    // One item given twice has to be refused, because the second TakeOut would find it already in
    // no bag.
    if (item1 == item2 || !item1->IsInInventory() || !item2->IsInInventory() || !item1->m_holdingBag
        || !item2->m_holdingBag) {
        LogMsg(2, "Swap items %u and %u: not two items in inventory bags", w[2], w[3]);
        return 1;
    }
    // Read before TakeOut, which clears both fields on the items.
    CBag * bag1 = item1->m_holdingBag;
    CBag * bag2 = item2->m_holdingBag;
    const uint32_t index1 = item1->m_bagSlot, index2 = item2->m_bagSlot;
    // Item 2 goes to where item 1 is now, so it is the first bag's type that decides whether item
    // 2 gives up its weapon sets.
    if (bag1->m_type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inventory, item2);
    if (bag2->m_type == ITEM_BAG_TYPE_STORAGE)
        LeaveWeaponSets(inventory, item1);
    // Both items come out before either goes in, since AddItem insists on an empty slot.
    TakeOut(item1);
    TakeOut(item2);
    AddItem(bag2, index2, item1);
    AddItem(bag1, index1, item2);
    return 1;
}

int ItemRecvMoveBagItem (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    CInventory * inventory = InventoryLogged(w[1], "Move bag item");
    CItem * item = inventory ? ItemFindLogged(w[2], "Move bag item") : nullptr;
    CBag * target = item ? BagLogged(w[3], "Move bag item") : nullptr;
    if (!target)
        return 1;
    // This is the bag the item provides, not the one that holds it. The message turns a bag in use
    // back into an item stored in another bag.
    CBag * bag = item->m_bag;
    if (!bag || bag->m_slot > ITEM_BAG_SLOT_BASIC_LAST || !IsAttached(bag)) {
        LogMsg(2, "Move bag item %u: its bag is in no basic slot", w[2]);
        return 1;
    }
    // The bag is about to lose its place in the inventory, so its own item may not end up inside
    // it.
    if (target == bag) {
        LogMsg(2, "Move bag item %u: into bag %u, which it provides", w[2], w[3]);
        return 1;
    }
    // The last test before anything changes, so a refusal leaves the bag where it was.
    if (!CanPlace(target, w[4], item, "Move bag item"))
        return 1;
    CInventory * owner = bag->m_inventory;
    // The bag leaves its slot but stays in the bag table with its contents, where ItemBagFind
    // still finds it.
    owner->m_bag[bag->m_slot] = nullptr;
    if (bag->m_type == ITEM_BAG_TYPE_STORAGE)
        --owner->m_storageBagCount;
    if (bag->m_type == ITEM_BAG_TYPE_BASIC) {
        PostEachItem(UI_MSG_ITEM_BAG_LEFT, owner, bag);
        Post(UI_MSG_ITEM_BAG_DETACHED, owner->m_inventoryId, bag->m_slot);
    }
    // The two records let go of each other before the item is placed, so it enters the target bag
    // as an item that provides nothing.
    item->m_bag = nullptr;
    bag->m_bagItem = nullptr;
    Place(target, w[4], item);
    return 1;
}

int ItemRecvEquipSpec (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    // Unlike most handlers this one drops the message without logging, both for an unknown
    // inventory and for one that has no template block.
    CInventory * inventory = ItemInventoryFind(w[1]);
    if (!inventory || !inventory->m_equipSpec)
        return 1;
    const uint32_t rows = w[2];
    // Rows follow the three leading words and take 7 words each, so row 2 starts at w[17].
    const uint32_t * row = w + 3;
    if (rows > ITEM_EQUIP_SPEC_ROWS) {
        LogMsg(2, "Equipment template of inventory %u: %u rows", w[1], rows);
        return 1;
    }
    // All rows are checked before the first is copied, so a bad one leaves the previous template
    // whole. Unlocks lie in words 3 to 5 of a row, and a count of 4 would run into the colour at
    // word 6.
    for (uint32_t r = 0; r < rows; ++r) {
        if (row[r * 7 + 2] > ITEM_UPGRADE_SLOTS) {
            LogMsg(2, "Equipment template of inventory %u: %u unlocks in row %u", w[1], row[r * 7 + 2], r);
            return 1;
        }
    }
    uint32_t * block = inventory->m_equipSpec;
    block[0] = rows;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t * in = row + r * 7;
        // Word 0 of the block is the row count, so row 0 starts at word 1 and row 1 at word 8.
        uint32_t * out = block + 1 + r * 7;
        out[0] = in[0];                     // equipment slot
        out[1] = in[1];                     // PvP item
        out[2] = in[2];                     // unlock count, then that many unlocks
        // Unlock words beyond the count keep what they held before, so a reader has to go by the
        // count.
        for (uint32_t unlock = 0; unlock < in[2]; ++unlock)
            out[3 + unlock] = in[3 + unlock];
        out[6] = in[6];                     // colour
    }
    // The word just past the template marks it as filled, and ItemCliHasEquipSpec reads it. The
    // block must therefore be one word longer than ITEM_EQUIP_SPEC_WORDS.
    block[ITEM_EQUIP_SPEC_WORDS] = 1;
    const uint32_t words[] = { w[1] };
    ItemPost(UI_MSG_ITEM_EQUIP_SPEC, ARRSIZE(words), words);
    return 1;
}

//===========================================================================
// The item side's hooks
//===========================================================================
CInventory * ItemInventoryFind (uint32_t inventoryId) {
    // Gives null for an id that is not in the table; callers either test for it or go through
    // InventoryLogged.
    return ItemCliGetContext()->m_inventoryTable.FindU32(inventoryId);
}

// Bags are found by id in index order.
CBag * ItemBagFind (uint32_t bagId) {
    const ItemCliContext * context = ItemCliGetContext();
    // Destroyed bags leave null entries, which are stepped over. An id matches at most one record,
    // because BagReplace runs before each new bag is made.
    for (unsigned index = 0; index < context->m_bagArray.Count(); ++index) {
        CBag * bag = context->m_bagArray[index];
        if (bag && bag->m_bagId == bagId)
            return bag;
    }
    return nullptr;
}

void ItemBagTakeOutRemoved (CItem * item) {
    ASSERT(item);
    // An item in no bag, or one with no inventory to be found, is left as it is. Otherwise this is
    // the normal removal with its messages, whereas ItemBagForgetItem only clears pointers and
    // posts nothing.
    if (item->m_holdingBag && InventoryOfItem(item))
        TakeOutOfSets(item);
}

void ItemBagForgetItem (CItem * item) {
    ASSERT(item);
    ItemCliContext * context = ItemCliGetContext();
    // Every bag, not only its holding bag: a slot must never outlive the record it names.
    for (unsigned index = 0; index < context->m_bagArray.Count(); ++index) {
        CBag * bag = context->m_bagArray[index];
        if (!bag)
            continue;
        // The item may be known to a bag in two ways, as its provider and as its content, so both
        // are checked.
        if (bag->m_bagItem == item)
            bag->m_bagItem = nullptr;
        for (unsigned slot = 0; slot < Capacity(bag); ++slot) {
            if (bag->m_slots[slot] == item) {
                bag->m_slots[slot] = nullptr;
                --bag->m_itemCount;
            }
        }
    }
    item->m_holdingBag = nullptr;
    item->m_bag = nullptr;
    // An item can be held or in a weapon set without being in a bag, so the inventories are
    // searched as well.
    for (CInventory * inventory = context->m_inventoryTable.Head(); inventory;
         inventory = context->m_inventoryTable.Next(inventory)) {
        if (inventory->m_heldItem == item)
            inventory->m_heldItem = nullptr;
        for (CWeaponSet & pair : inventory->m_weaponSets) {
            if (pair.m_main == item)
                pair.m_main = nullptr;
            if (pair.m_off == item)
                pair.m_off = nullptr;
        }
    }
    item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_bagSlot = 0;
    // Set to zero directly, since the loop above has already emptied each pair position that named
    // the item.
    item->m_weaponSetMask = 0;
}

void ItemBagReset () {
    // Empties the tables but keeps the bag pool, so new inventories and bags can be made straight
    // afterwards.
    ResetContext(ItemCliGetContext());
}

void ItemBagDestroyAll (ItemCliContext * context) {
    ResetContext(context);
    // Comes last, because destroying the bags hands their records back to this pool.
    context->m_bagPool.Destroy();
}

CBag * ItemBagPlayerBag (uint32_t bagSlot) {
    const CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    // Gives null when there is no player inventory or the slot is out of range, two cases that
    // PlayerBag asserts against.
    return inventory && bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

uint32_t ItemBagFirstWithRoom (CInventory * inventory) {
    // A null inventory ends the loop at once and gives ITEM_BAG_SLOT_NONE, the same answer as when
    // no bag has room.
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; inventory && slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        const CBag * bag = inventory->m_bag[slot];
        // A bag with 8 items in 8 slots is full and skipped; a bag of no slots is too, since 0
        // equals 0.
        if (bag && bag->m_itemCount != Capacity(bag))
            return slot;
    }
    return ITEM_BAG_SLOT_NONE;
}

//===========================================================================
// The player's inventory
//===========================================================================
namespace {

CInventory * PlayerInventory () {
    CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    // The getters built on this need a player inventory to exist; a caller that is not sure asks
    // ItemCliHasPlayerInventory first.
    ASSERT(inventory);
    return inventory;
}

// The slot must be in range, but the result may still be null for a slot that holds no bag.
const CBag * PlayerBag (int bagSlot) {
    ASSERT(bagSlot >= 0);
    ASSERT(bagSlot < (int)ITEM_BAG_SLOTS);
    return PlayerInventory()->m_bag[bagSlot];
}

} // namespace

bool ItemCliHasPlayerInventory () {
    return ItemCliGetContext()->m_playerInventory != nullptr;
}

uint32_t ItemCliGetPlayerInventoryId () {
    return PlayerInventory()->m_inventoryId;
}

uint32_t ItemCliGetGold () {
    return PlayerInventory()->m_gold;
}

uint32_t ItemCliGetStorageGold () {
    return PlayerInventory()->m_storageGold;
}

uint32_t ItemCliGetStorageBagCount () {
    return PlayerInventory()->m_storageBagCount;
}

uint32_t ItemCliGetCurrentWeaponSet () {
    const CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    // Answers set 0 when there is no player inventory, where the neighbouring getters assert.
    return inventory ? inventory->m_currentSet : 0;
}

void ItemCliGetWeaponSet (uint32_t set, uint32_t * mainItemId, uint32_t * offItemId) {
    ASSERT(set < ITEM_PLAYER_EQUIP_SETS);
    ASSERT(mainItemId && offItemId);
    const CWeaponSet & pair = PlayerInventory()->m_weaponSets[set];
    *mainItemId = ItemIdOf(pair.m_main);
    // A two-handed main weapon makes the off hand read as empty, although the pair may still store
    // an item there.
    const bool twoHanded = pair.m_main && (pair.m_main->m_data.flags & ITEM_FLAG_TWO_HANDED);
    *offItemId = twoHanded ? 0 : ItemIdOf(pair.m_off);
}

bool ItemCliIsBasicBagSlot (int bagSlot) {
    return bagSlot >= 0 && bagSlot <= (int)ITEM_BAG_SLOT_BASIC_LAST;
}

uint32_t ItemCliInvGetBagId (int bagSlot) {
    // -1 is accepted as no slot, and so is a number past the last slot: both give 0. Other
    // negative numbers are a caller's mistake.
    if (bagSlot == -1)
        return 0;
    ASSERT(bagSlot >= 0);
    if (bagSlot >= (int)ITEM_BAG_SLOTS)
        return 0;
    const CBag * bag = PlayerInventory()->m_bag[bagSlot];
    return bag ? bag->m_bagId : 0;
}

uint32_t ItemCliInvGetBagItem (int bagSlot) {
    const CBag * bag = PlayerBag(bagSlot);
    // 0 covers both an empty slot and a bag that has no bag item.
    return bag ? ItemIdOf(bag->m_bagItem) : 0;
}

uint32_t ItemCliInvGetBagItemCount (int bagSlot) {
    const CBag * bag = PlayerBag(bagSlot);
    return bag ? bag->m_itemCount : 0;
}

uint32_t ItemCliInvGetBagCapacity (int bagSlot) {
    const CBag * bag = PlayerBag(bagSlot);
    return bag ? Capacity(bag) : 0;
}

void ItemCliInvGetBagContents (int bagSlot, TArray<uint32_t> * itemIds) {
    ASSERT(itemIds);
    const CBag * bag = PlayerBag(bagSlot);
    if (!bag)
        return;
    // One entry per slot with 0 for an empty one, so positions in the array are indexes in the
    // bag: A, empty, B gives A's id, 0, B's id. With no bag in the slot the caller's array is left
    // untouched.
    itemIds->SetCount(Capacity(bag));
    for (unsigned index = 0; index < Capacity(bag); ++index)
        (*itemIds)[index] = ItemIdOf(bag->m_slots[index]);
}

uint32_t ItemCliInvFindByDef (uint32_t definition, uint32_t prevItemId) {
    // Start with prevItemId 0 and pass each result back in to get the next match, until 0 comes
    // back.
    const CInventory * inventory = PlayerInventory();
    uint32_t slot = 0, index = 0;
    if (prevItemId) {
        const CItem * prev = ItemFind(prevItemId);
        ASSERT(prev);
        // The search can only resume from an item that belongs to the player's inventory.
        ASSERT(InventoryOfItem(prev) == inventory);
        const CBag * bag = prev->m_holdingBag;
        if (!bag || bag->m_type != ITEM_BAG_TYPE_BASIC || bag->m_slot >= ITEM_BAG_SLOTS)
            return 0;
        slot = bag->m_slot;
        // After a match at index 4 the search resumes at index 5 of the same bag. If that is past
        // the end, the inner loop does nothing and the next slot follows.
        index = prev->m_bagSlot + 1u;
    }
    // Type 1 bags in slot order; a bag of a greater type ends the search.
    for (; slot < ITEM_BAG_SLOTS; ++slot, index = 0) {
        const CBag * bag = inventory->m_bag[slot];
        if (!bag)
            continue;
        if (bag->m_type > ITEM_BAG_TYPE_BASIC)
            break;
        // What gets here and is not basic has a lower type; it is stepped over and the search goes
        // on.
        if (bag->m_type != ITEM_BAG_TYPE_BASIC)
            continue;
        // Starts at the resume point in the first bag only; the outer loop's step sets the index
        // back to 0 for the later ones.
        for (; index < Capacity(bag); ++index) {
            const CItem * item = bag->m_slots[index];
            if (item && item->m_definition == definition)
                return item->m_itemId;
        }
    }
    return 0;
}

//===========================================================================
// Any inventory
//===========================================================================
uint32_t ItemCliInvGetEquipped (uint32_t inventoryId, uint32_t equipSlot, uint32_t * visible) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    // Written before the lookups, so the caller gets a defined value even when the slot turns out
    // empty.
    if (visible)
        *visible = 0;
    // Inventory ids come from the server: one the client does not hold has nothing on.
    const CInventory * inventory = ItemInventoryFind(inventoryId);
    const CBag * equip = inventory ? inventory->m_bagEquip : nullptr;
    const CItem * item = equip ? equip->GetItem(equipSlot) : nullptr;
    if (!item)
        return 0;
    // A hidden item is still equipped: its id is returned either way and only this flag tells the
    // difference.
    if (visible)
        *visible = Visible(inventory, equip, equipSlot, item);
    return item->m_itemId;
}

void ItemCliInvListItems (uint32_t inventoryId, unsigned maximum, uint32_t itemIds[], unsigned * count) {
    // A null id array is allowed only with a maximum of 0.
    ASSERT(count && (itemIds || !maximum));
    *count = 0;
    const CInventory * inventory = ItemInventoryFind(inventoryId);
    if (!inventory)
        return;
    // Room for slots 0 to ITEM_BAG_SLOT_BASIC_LAST, which is one more than that number, and one
    // further entry for the equipment bag.
    const CBag * bags[ITEM_BAG_SLOT_BASIC_LAST + 2];
    unsigned bagCount = 0;
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot)
        bags[bagCount++] = inventory->m_bag[slot];
    bags[bagCount++] = inventory->m_bagEquip;
    // Basic bags come in slot order with the equipment last, so equipped items are the first to be
    // cut when the maximum is small. Missing bags are null entries that the inner loop's condition
    // passes over.
    for (unsigned b = 0; b < bagCount; ++b) {
        for (unsigned index = 0; bags[b] && index < Capacity(bags[b]); ++index) {
            if (*count >= maximum)
                return;
            if (const CItem * item = bags[b]->m_slots[index])
                itemIds[(*count)++] = item->m_itemId;
        }
    }
}

bool ItemCliGetEquipSpec (uint32_t inventoryId, uint32_t block[ITEM_EQUIP_SPEC_WORDS]) {
    ASSERT(block);
    if (!ItemCliHasEquipSpec(inventoryId)) {
        // The caller's block is cleared on failure, so it reads as a template of 0 rows.
        memset(block, 0, ITEM_EQUIP_SPEC_WORDS * sizeof(uint32_t));
        return false;
    }
    // Copies the template without the filled mark, which lies one word beyond it.
    memcpy(block, ItemInventoryFind(inventoryId)->m_equipSpec, ITEM_EQUIP_SPEC_WORDS * sizeof(uint32_t));
    return true;
}

bool ItemCliHasEquipSpec (uint32_t inventoryId) {
    const CInventory * inventory = ItemInventoryFind(inventoryId);
    // A block that exists does not count until ItemRecvEquipSpec has filled it and set this word.
    return inventory && inventory->m_equipSpec && inventory->m_equipSpec[ITEM_EQUIP_SPEC_WORDS];
}

//===========================================================================
// Items
//===========================================================================
uint32_t ItemCliGetBagSlot (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    ASSERT(item);
    // An equipped item also gives ITEM_BAG_SLOT_NONE, because SlotForType assigns that slot to the
    // equipment bag.
    return item->m_holdingBag ? item->m_holdingBag->m_slot : ITEM_BAG_SLOT_NONE;
}

void ItemCliGetBagInfo (uint32_t bagItemId, uint32_t * bagSlot, uint32_t * count) {
    ASSERT(bagSlot && count);
    const CItem * item = ItemFind(bagItemId);
    ASSERT(item);
    *bagSlot = ITEM_BAG_SLOT_NONE;
    *count = 0;
    // An item that is no bag, or a bag item that provides nothing at present, keeps the defaults
    // of no slot and 0 items.
    if (item->m_data.type == ITEM_TYPE_BAG && item->m_bag) {
        *bagSlot = item->m_bag->m_slot;
        *count = item->m_bag->m_itemCount;
    }
}

uint32_t ItemCliGetEquipSlot (uint32_t itemId) {
    // Also asked of ids a window kept: an item gone is in no slot.
    const CItem * item = ItemFind(itemId);
    // ITEM_EQUIP_SLOTS is one past the last valid slot, so callers can test for it as the answer
    // for an item that is not equipped.
    if (!item || !item->m_holdingBag || item->m_holdingBag->m_type != ITEM_BAG_TYPE_EQUIP)
        return ITEM_EQUIP_SLOTS;
    return item->m_bagSlot;
}

uint32_t ItemCliGetInventoryId (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    // An item serving as a bag has no holding bag, yet it still gets its inventory's id through
    // the bag it provides. An unknown item, or one in no inventory, gives 0.
    return item ? InventoryIdOf(InventoryOfItem(item)) : 0;
}
