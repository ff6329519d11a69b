// The player's item requests: each checks its arguments against the item client's state
// and sends one client message; only the equipment template request changes local
// state. Values that name a bag slot or index go out plus one where -1 means none.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "vd/item/itemlocal.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

const uint32_t STORAGE_PAGES = 18;
const uint32_t BAG_SLOT_AUX  = 6;

// Taking the array by reference keeps its length, so sizeof gives the whole record in bytes:
// Send({ 107, itemId }) deduces N = 2 and passes 8. The first word is the message number. Signed
// values need a cast before they go in a braced list, since narrowing a non-constant int there
// does not compile.
template <unsigned N>
void Send (const uint32_t (& record)[N]) {
    ItemMsgSend(sizeof(record), record);
}

// Asserts that the client knows the item. Requests that only need this check drop the result; the
// bag requests go on to inspect the item.
CItem * Live (uint32_t itemId) {
    CItem * item = ItemFind(itemId);
    ASSERT(item);
    return item;
}

CInventory * PlayerInventory () {
    CInventory * inventory = ItemCliGetContext()->m_playerInventory;
    ASSERT(inventory);
    return inventory;
}

// The player's bag in a bag slot; null for an empty slot or one outside 0..20.
CBag * PlayerBag (int bagSlot) {
    CInventory * inventory = PlayerInventory();
    return bagSlot >= 0 && (uint32_t)bagSlot < ITEM_BAG_SLOTS ? inventory->m_bag[bagSlot] : nullptr;
}

// The bag a move goes to: slot -1 the first basic bag with room; null when none.
CBag * MoveTarget (int bagSlot) {
    if (bagSlot == -1) {
        const uint32_t slot = ItemBagFirstWithRoom(PlayerInventory());
        return slot == ITEM_BAG_SLOT_NONE ? nullptr : PlayerBag((int)slot);
    }
    // A named slot is not tested for room, only for holding a bag.
    return PlayerBag(bagSlot);
}

// An id with no item counts as not there, so callers that read the item must test for null
// themselves.
bool AlreadyThere (uint32_t itemId, const CBag * bag, uint32_t index) {
    const CItem * item = ItemFind(itemId);
    return item && item->m_holdingBag == bag && item->m_bagSlot == index;
}

} // namespace

void ItemCliSendMsg107 (uint32_t itemId) {
    Live(itemId);
    Send({ 107, itemId });
}

void ItemCliSendMsg108 (uint32_t sourceItemId, uint32_t targetItemId, uint32_t value) {
    Live(sourceItemId);
    Live(targetItemId);
    Send({ 108, sourceItemId, targetItemId, value });
}

// Slot -1 and ITEM_BAG_SLOT_NONE both name no particular bag and send bag id 0. Any other slot
// must hold a bag, or nothing is sent. Pages run from 0 to 17.
void ItemCliStorageMoveItem (uint32_t itemId, uint32_t page, int bagSlot, uint32_t value) {
    Live(itemId);
    ASSERT(page < STORAGE_PAGES);
    if (bagSlot == -1 || bagSlot == (int)ITEM_BAG_SLOT_NONE) {
        Send({ 109, itemId, page, 0, value });
        return;
    }
    if (const CBag * bag = PlayerBag(bagSlot))
        Send({ 109, itemId, page, bag->m_bagId, value });
}

void ItemCliDestroyItem (uint32_t itemId) {
    Live(itemId);
    Send({ 111, itemId });
}

// The record is seven words whatever the count, with unused dye words left 0: two dyes a and b
// give { 112, target, 2, a, b, 0, 0 }. ITEM_DYE_MIX_MAX must stay within the four dye words, as
// the count assert is what bounds the writes.
void ItemCliDyeItem (uint32_t targetItemId, unsigned dyeItemCount, const uint32_t dyeItemIds[]) {
    Live(targetItemId);
    ASSERT(dyeItemCount > 0);
    ASSERT(dyeItemCount <= ITEM_DYE_MIX_MAX);
    uint32_t record[] = { 112, targetItemId, dyeItemCount, 0, 0, 0, 0 };
    for (unsigned i = 0; i < dyeItemCount; ++i) {
        Live(dyeItemIds[i]);
        record[3 + i] = dyeItemIds[i];
    }
    Send(record);
}

// Takes a bag item that has no CBag yet; ItemCliMoveBag takes one that has.
void ItemCliEquipBag (uint32_t bagItemId, int bagSlot) {
    const CItem * item = Live(bagItemId);
    ASSERT(item->GetType() == ITEM_TYPE_BAG);
    ASSERT(!item->GetBag());
    // The sum is cut to a byte: -1 goes out as 0, slot 0 as 1, slot 20 as 21.
    Send({ 113, bagItemId, (uint32_t)(bagSlot + 1) & 0xFF });
}

void ItemCliApplyItem (uint32_t sourceItemId, uint32_t targetItemId) {
    Live(sourceItemId);
    Live(targetItemId);
    Send({ 114, sourceItemId, targetItemId });
}

void ItemCliUseSkillTome (uint32_t itemId, uint32_t value) {
    Live(itemId);
    Send({ 115, itemId, value });
}

void ItemCliSendMsg118 (uint32_t itemId) {
    Live(itemId);
    Send({ 118, itemId });
}

// True means the request was sent, not that the item has moved: local state stays as it was. False
// means no target bag was found or the item is already at that place.
bool ItemCliMoveItem (uint32_t itemId, int bagSlot, uint32_t index) {
    const CBag * bag = MoveTarget(bagSlot);
    if (!bag || AlreadyThere(itemId, bag, index))
        return false;
    Send({ 120, itemId, bag->m_bagId, index });
    return true;
}

bool ItemCliMoveItemQuantity (uint32_t itemId, uint32_t quantity, int bagSlot, uint32_t index) {
    const CBag * bag = MoveTarget(bagSlot);
    const CItem * item = ItemFind(itemId);
    // The null test on the item must come before its quantity is read. Asking for the whole stack
    // passes; asking for 5 of 3 is refused.
    if (!bag || AlreadyThere(itemId, bag, index) || !item || item->m_quantity < quantity)
        return false;
    Send({ 123, itemId, quantity, bag->m_bagId, index });
    return true;
}

// Acts on slot 6 alone, and sends the id of the bag there, not the slot.
void ItemCliSendMsg121 (uint32_t value) {
    if (value != BAG_SLOT_AUX)
        return;
    if (const CBag * bag = PlayerBag((int)BAG_SLOT_AUX))
        Send({ 121, bag->m_bagId });
}

void ItemCliSendMsg122 (int bagSlot, int value) {
    // Negatives are dropped before the casts below would turn them into huge unsigned values. With
    // -1 ruled out, the slot goes out as it is, without the plus one.
    if (bagSlot < 0 || value < 0)
        return;
    if (PlayerBag(bagSlot))
        Send({ 122, (uint32_t)bagSlot, (uint32_t)value });
}

// The record puts the target inventory ahead of the source item, unlike the parameters.
void ItemCliSendMsg125 (uint32_t sourceItemId, uint32_t targetInventoryId, uint32_t targetItemId) {
    ASSERT(targetInventoryId);
    ASSERT(sourceItemId);
    ASSERT(targetItemId);
    ASSERT(ItemInventoryFind(targetInventoryId));
    Live(sourceItemId);
    Live(targetItemId);
    Send({ 125, targetInventoryId, sourceItemId, targetItemId });
}

void ItemCliSendMsg126 () {
    Send({ 126 });
}

void ItemCliSendMsg127 () {
    Send({ 127 });
}

void ItemCliSendMsg128 () {
    Send({ 128 });
}

void ItemCliSalvageChoose (uint32_t value) {
    Send({ 129, value });
}

void ItemCliChangeGold (uint32_t goldOnHand, uint32_t goldInStorage) {
    Send({ 130, goldOnHand, goldInStorage });
}

void ItemCliMoveBag (uint32_t bagItemId, int bagSlot, int index) {
    const CItem * item = Live(bagItemId);
    ASSERT(item->GetType() == ITEM_TYPE_BAG);
    ASSERT(item->GetBag());
    const CBag * bag = PlayerBag(bagSlot);
    // An empty or out-of-range slot sends bag id 0 instead of dropping the request. Index -1 goes
    // out as 0 and index 3 as 4.
    Send({ 131, bagItemId, bag ? bag->m_bagId : 0, (uint32_t)(index + 1) & 0xFF });
}

void ItemCliSendMsg132 (uint32_t itemId) {
    ASSERT(itemId);
    Live(itemId);
    Send({ 132, itemId });
}

void ItemCliSendMsg133 (uint32_t value, uint32_t upgradeItemId) {
    ASSERT(upgradeItemId);
    Live(upgradeItemId);
    Send({ 133, value, upgradeItemId });
}

void ItemCliSendMsg134 (uint32_t targetInventoryId, uint32_t targetItemId) {
    ASSERT(targetInventoryId);
    ASSERT(ItemInventoryFind(targetInventoryId));
    ASSERT(targetItemId);
    Live(targetItemId);
    Send({ 134, targetInventoryId, targetItemId });
}

void ItemCliSendMsg135 () {
    Send({ 135 });
}

void ItemCliSendMsg136 () {
    Send({ 136 });
}

void ItemCliSetCreationColor (uint32_t equipSlot, uint32_t color) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    ASSERT(color < ITEM_COLORS);
    Send({ 138, equipSlot, color });
}

// The inventory keeps its buffer between requests, so a repeat request allocates nothing and
// leaves the earlier spec words in place.
void ItemCliRequestEquipSpec (uint32_t inventoryId) {
    CInventory * inventory = ItemInventoryFind(inventoryId);
    ASSERT(inventory);
    if (!inventory->m_equipSpec)
        inventory->m_equipSpec = (uint32_t *)MEMALLOC((ITEM_EQUIP_SPEC_WORDS + 1) * sizeof(uint32_t), MEM_ZERO);
    // This is the extra word after the spec words; it is reset on each request, including when the
    // buffer already existed.
    inventory->m_equipSpec[ITEM_EQUIP_SPEC_WORDS] = 0;
    Send({ 139, inventoryId });
}

void ItemCliCreatePvpItem (uint32_t inventoryId, uint32_t pvpItemIndex, unsigned unlockCount,
         const uint32_t unlockIds[], uint32_t color, uint32_t equipSlot, uint32_t value) {
    ASSERT(ItemInventoryFind(inventoryId));
    ASSERT(unlockCount <= ITEM_UPGRADE_SLOTS);
    ASSERT(pvpItemIndex < ITEM_PVP_ITEM_COUNT);
    // Unlike in ItemCliSetCreationColor, a slot equal to ITEM_EQUIP_SLOTS is accepted here.
    ASSERT(equipSlot <= ITEM_EQUIP_SLOTS);
    // The record's unlock ids are u16s, two to a word.
    uint16_t ids[ITEM_UPGRADE_SLOTS + 1] = {};
    // The assert on unlockCount keeps these writes inside ids; entries past the count stay 0.
    for (unsigned i = 0; i < unlockCount; ++i) {
        ASSERT(unlockIds[i] < ITEM_PVP_UNLOCK_COUNT);
        ids[i] = (uint16_t)(unlockIds[i] & 0xFFFF);
    }
    uint32_t record[] = { 140, inventoryId, pvpItemIndex, unlockCount, 0, 0, color, equipSlot, value };
    // The ids fill words 4 and 5, so the array must not exceed four u16s or the copy would run
    // into the color. On a little-endian machine ids 0x12 and 0x34 make word 4 0x00340012.
    memcpy(&record[4], ids, sizeof(ids));
    Send(record);
}
