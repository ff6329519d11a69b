// Bags, inventories and equipment of the item client. Least form: inventories (327,
// 325/328), bags created and attached (322), items placed, moved and taken out (321,
// 334, 336) and the queries the interface reads so far; the other bag messages are logged
// and dropped until they are built here.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "vd/item/itemlocal.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

struct MsgWords {
    uint32_t id;
    uint32_t w[6];
};

const MsgWords & Words (const void * msg) {
    return *(const MsgWords *)msg;
}

CInventory * InventoryLogged (uint32_t inventoryId, const char what[]) {
    CInventory * inventory = ItemInventoryFind(inventoryId);
    if (!inventory)
        LogMsg(2, "%s: unknown inventory %u: dropped", what, inventoryId);
    return inventory;
}

void DestroyBag (ItemCliContext * context, CBag * bag) {
    unsigned index = 0;
    while (index < context->m_bagArray.Count() && context->m_bagArray[index] != bag)
        ++index;
    ASSERT(index != context->m_bagArray.Count());
    for (unsigned i = 0; i < bag->m_slots.Count(); ++i) {
        if (CItem * item = bag->m_slots[i]) {
            item->m_holdingBag = nullptr;
            item->m_bagSlot = 0;
            item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        }
    }
    if (bag->m_bagItem && bag->m_bagItem->m_bag == bag)
        bag->m_bagItem->m_bag = nullptr;
    if (CInventory * inventory = bag->m_inventory) {
        if (inventory->m_bagEquip == bag)
            inventory->m_bagEquip = nullptr;
        for (CBag *& slot : inventory->m_bag)
            if (slot == bag)
                slot = nullptr;
    }
    context->m_bagArray[index] = nullptr;
    context->m_bagFreeIndexes.Add(index);
    bag->~CBag();
    context->m_bagPool.Free(bag);
}

void DestroyInventory (ItemCliContext * context, CInventory * inventory) {
    if (context->m_playerInventory == inventory)
        context->m_playerInventory = nullptr;
    for (CBag * bag : inventory->m_bag)
        if (bag)
            DestroyBag(context, bag);
    if (CBag * equip = inventory->m_bagEquip) {
        DestroyBag(context, equip);
    }
    context->m_inventoryTable.Remove(inventory);
    MemFree(inventory->m_equipSpec);
    inventory->~CInventory();
    MemFree(inventory);
}

void AddItem (CBag * bag, uint32_t index, CItem * item) {
    bag->m_slots[index] = item;
    ++bag->m_itemCount;
    item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_holdingBag = bag;
    item->m_bagSlot = (uint8_t)index;
    const uint32_t inventoryId = bag->m_inventory ? bag->m_inventory->m_inventoryId : 0;
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP) {
        const uint32_t words[] = { inventoryId, item->m_itemId, index, 1 };
        ItemPost(UI_MSG_ITEM_EQUIPPED, ARRSIZE(words), words);
    }
    else if (bag->m_type != ITEM_BAG_TYPE_UNDESCRIBED) {
        const uint32_t words[] = { inventoryId, item->m_itemId, bag->m_slot, index };
        ItemPost(UI_MSG_ITEM_BAG_ENTERED, ARRSIZE(words), words);
    }
}

void TakeOut (CItem * item) {
    CBag * bag = item->m_holdingBag;
    if (!bag)
        return;
    const uint32_t index = item->m_bagSlot;
    ASSERT(bag->GetItem(index) == item);
    bag->m_slots[index] = nullptr;
    --bag->m_itemCount;
    item->m_state &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->m_holdingBag = nullptr;
    item->m_bagSlot = 0;
    const uint32_t inventoryId = bag->m_inventory ? bag->m_inventory->m_inventoryId : 0;
    if (bag->m_type == ITEM_BAG_TYPE_EQUIP) {
        const uint32_t words[] = { inventoryId, item->m_itemId, index };
        ItemPost(UI_MSG_ITEM_UNEQUIPPED, ARRSIZE(words), words);
    }
    if (bag->m_type >= ITEM_BAG_TYPE_BASIC && bag->m_type <= ITEM_BAG_TYPE_SPECIAL) {
        const uint32_t words[] = { inventoryId, item->m_itemId, bag->m_slot, index };
        ItemPost(UI_MSG_ITEM_BAG_LEFT, ARRSIZE(words), words);
    }
}

int NotYet (const void * msg, void *) {
    LogMsg(2, "Item message %u: not handled: dropped", Words(msg).id);
    return 1;
}

} // namespace

//===========================================================================
// Shared with the items' side
//===========================================================================
CInventory * ItemInventoryFind (uint32_t inventoryId) {
    return ItemCliGetContext()->m_inventoryTable.FindU32(inventoryId);
}

CBag * ItemBagFind (uint32_t bagId) {
    const ItemCliContext * context = ItemCliGetContext();
    for (unsigned i = 0; i < context->m_bagArray.Count(); ++i) {
        if (CBag * bag = context->m_bagArray[i]; bag && bag->m_bagId == bagId)
            return bag;
    }
    return nullptr;
}

void ItemBagTakeOutRemoved (CItem * item) {
    TakeOut(item);
}

void ItemBagForgetItem (CItem * item) {
    if (CBag * bag = item->m_holdingBag) {
        if (bag->GetItem(item->m_bagSlot) == item) {
            bag->m_slots[item->m_bagSlot] = nullptr;
            --bag->m_itemCount;
        }
        item->m_holdingBag = nullptr;
    }
    if (CBag * bag = item->m_bag) {
        if (bag->m_bagItem == item)
            bag->m_bagItem = nullptr;
        item->m_bag = nullptr;
    }
}

void ItemBagReset () {
    ItemCliContext * context = ItemCliGetContext();
    while (CInventory * inventory = context->m_inventoryTable.Head())
        DestroyInventory(context, inventory);
    for (unsigned i = 0; i < context->m_bagArray.Count(); ++i) {
        if (CBag * bag = context->m_bagArray[i])
            DestroyBag(context, bag);
    }
    context->m_bagArray.Clear();
    context->m_bagFreeIndexes.Clear();
    context->m_playerInventory = nullptr;
}

void ItemBagDestroyAll (ItemCliContext *) {
    ItemBagReset();
}

CBag * ItemBagPlayerBag (uint32_t bagSlot) {
    const CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    return inventory && bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

uint32_t ItemBagFirstWithRoom (CInventory * inventory) {
    for (uint32_t slot = ITEM_BAG_SLOT_BASIC_FIRST; slot <= ITEM_BAG_SLOT_BASIC_LAST; ++slot) {
        const CBag * bag = inventory->m_bag[slot];
        if (bag && bag->m_itemCount != bag->m_slots.Count())
            return slot;
    }
    return ITEM_BAG_SLOT_NONE;
}

//===========================================================================
// Receive procedures
//===========================================================================
int ItemRecvInventoryCreate (const void * msg, void *) {
    const MsgWords & m = Words(msg);
    ItemCliContext * context = ItemCliGetContext();
    if (ItemInventoryFind(m.w[0])) {
        LogMsg(2, "Inventory %u created twice: dropped", m.w[0]);
        return 1;
    }
    CInventory * inventory = new (MEMALLOC(sizeof(CInventory), MEM_ZERO)) CInventory;
    inventory->m_inventoryId = m.w[0];
    inventory->m_flags = m.w[1] ? ITEM_INVENTORY_FLAG_OTHER : 0;
    context->m_inventoryTable.Add(inventory, HashU32(inventory->m_inventoryId));
    if (!m.w[1])
        context->m_playerInventory = inventory;
    return 1;
}

int ItemRecvInventoryDestroy (const void * msg, void *) {
    if (CInventory * inventory = InventoryLogged(Words(msg).w[0], "Inventory destroyed"))
        DestroyInventory(ItemCliGetContext(), inventory);
    return 1;
}

int ItemRecvCreateBag (const void * msg, void *) {
    const MsgWords & m = Words(msg);
    ItemCliContext * context = ItemCliGetContext();
    CInventory * inventory = InventoryLogged(m.w[0], "Bag created");
    if (!inventory)
        return 1;
    const uint32_t type = m.w[1], bagId = m.w[3], capacity = m.w[4];
    uint32_t slot = type == ITEM_BAG_TYPE_AUX ? 6 : type == ITEM_BAG_TYPE_SPECIAL ? 5 : ITEM_BAG_SLOT_NONE;
    if (type == ITEM_BAG_TYPE_BASIC || type == ITEM_BAG_TYPE_STORAGE)
        slot = m.w[2];
    if (type == ITEM_BAG_TYPE_EQUIP ? inventory->m_bagEquip != nullptr
                                    : slot < ITEM_BAG_SLOTS && inventory->m_bag[slot] != nullptr) {
        LogMsg(2, "Bag %u into a taken place of inventory %u: dropped", bagId, m.w[0]);
        return 1;
    }
    if (CBag * old = ItemBagFind(bagId))
        DestroyBag(context, old);
    CBag * bag = new (context->m_bagPool.Alloc(sizeof(CBag), "ItemClient::CBag")) CBag;
    bag->m_type = type;
    bag->m_slot = slot;
    bag->m_bagId = bagId;
    bag->m_itemCount = 0;
    bag->m_inventory = nullptr;
    bag->m_slots.SetCount(capacity);
    for (unsigned i = 0; i < capacity; ++i)
        bag->m_slots[i] = nullptr;
    bag->m_bagItem = ItemFind(m.w[5]);
    if (CItem * item = bag->m_bagItem) {
        item->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
        item->m_bag = bag;
    }
    if (context->m_bagFreeIndexes.Count()) {
        const uint32_t index = context->m_bagFreeIndexes.Last();
        context->m_bagFreeIndexes.Pop();
        context->m_bagArray[index] = bag;
    }
    else {
        context->m_bagArray.Add(bag);
    }
    if (type == ITEM_BAG_TYPE_EQUIP)
        inventory->m_bagEquip = bag;
    else if (slot < ITEM_BAG_SLOTS)
        inventory->m_bag[slot] = bag;
    else
        return 1;
    bag->m_inventory = inventory;
    return 1;
}

int ItemRecvPlaceItem (const void * msg, void *) {
    const MsgWords & m = Words(msg);
    CItem * item = ItemFindLogged(m.w[1], "Item placed");
    CBag * bag = ItemBagFind(m.w[2]);
    if (!item || !bag || m.w[3] >= bag->m_slots.Count() || bag->m_slots[m.w[3]]) {
        LogMsg(2, "Item %u placed into bag %u at %u: no such free place: dropped", m.w[1], m.w[2], m.w[3]);
        return 1;
    }
    if (item->m_holdingBag)
        TakeOut(item);
    AddItem(bag, m.w[3], item);
    return 1;
}

int ItemRecvMoveItem (const void * msg, void * user) {
    return ItemRecvPlaceItem(msg, user);
}

int ItemRecvTakeOut (const void * msg, void *) {
    if (CItem * item = ItemFind(Words(msg).w[1]))
        TakeOut(item);
    return 1;
}

int ItemRecvGoldAdd (const void * msg, void * user)           { return NotYet(msg, user); }
int ItemRecvStorageGoldAdd (const void * msg, void * user)    { return NotYet(msg, user); }
int ItemRecvCompactBag (const void * msg, void * user)        { return NotYet(msg, user); }
int ItemRecvEquipBag (const void * msg, void * user)          { return NotYet(msg, user); }
int ItemRecvWeaponSetPair (const void * msg, void * user)     { return NotYet(msg, user); }
int ItemRecvWeaponSetSelect (const void * msg, void * user)   { return NotYet(msg, user); }
int ItemRecvResizeBag (const void * msg, void * user)         { return NotYet(msg, user); }
int ItemRecvSwapBags (const void * msg, void * user)          { return NotYet(msg, user); }
int ItemRecvDetachBag (const void * msg, void * user)         { return NotYet(msg, user); }
int ItemRecvGoldRemove (const void * msg, void * user)        { return NotYet(msg, user); }
int ItemRecvStorageGoldRemove (const void * msg, void * user) { return NotYet(msg, user); }
int ItemRecvHeldItem (const void * msg, void * user)          { return NotYet(msg, user); }
int ItemRecvSwapItems (const void * msg, void * user)         { return NotYet(msg, user); }
int ItemRecvMoveBagItem (const void * msg, void * user)       { return NotYet(msg, user); }
int ItemRecvEquipSpec (const void * msg, void * user)         { return NotYet(msg, user); }

//===========================================================================
// Queries
//===========================================================================
bool ItemCliHasPlayerInventory () {
    return ItemCliGetContext()->m_playerInventory != nullptr;
}

uint32_t ItemCliGetPlayerInventoryId () {
    const CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    ASSERT(inventory);
    return inventory->m_inventoryId;
}

uint32_t ItemCliInvGetEquipped (uint32_t inventoryId, uint32_t equipSlot, uint32_t * visible) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    if (visible)
        *visible = 0;
    const CInventory * inventory = ItemInventoryFind(inventoryId);
    ASSERT(inventory);
    const CItem * item = inventory->m_bagEquip ? inventory->m_bagEquip->GetItem(equipSlot) : nullptr;
    if (item && visible)
        *visible = 1;
    return item ? item->m_itemId : 0;
}

uint32_t ItemCliGetEquipSlot (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    ASSERT(item);
    const CBag * bag = item->m_holdingBag;
    return bag && bag->m_type == ITEM_BAG_TYPE_EQUIP ? item->m_bagSlot : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetBagSlot (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    ASSERT(item);
    return item->m_holdingBag ? item->m_holdingBag->m_slot : ITEM_BAG_SLOT_NONE;
}

uint32_t ItemCliGetInventoryId (uint32_t itemId) {
    const CItem * item = ItemFind(itemId);
    if (!item)
        return 0;
    const CBag * bag = item->m_holdingBag ? item->m_holdingBag : item->m_bag;
    return bag && bag->m_inventory ? bag->m_inventory->m_inventoryId : 0;
}
