// The item client. Least form: the items, the inventories with their bags, and the
// item messages that describe, place, change and remove items on game channel 0
// (354 describe, 327 inventory, 322 bag, 321 place, 336 take out, 353 kept/removed,
// 351 changed), posting the item broadcasts below; tests may stand items in
// (ItemCliStandIn*). Server data that names an unknown item, inventory or bag is logged
// and dropped.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/const/constitem.h"     // ITEM_COLORS

// Item flags.
const uint32_t ITEM_FLAG_COMPOSITE = 0x4;       // the file id names a composite

struct ItemCliData {
    uint32_t fileId;            // the item's model file (0: none)
    uint32_t flags;
    uint8_t  type;
    uint8_t  profession = (uint8_t)ITEM_PROFESSION_ANY;
};

// Null for an item id the client does not know (0 included).
const ItemCliData * ItemCliGetData (uint32_t itemId);
// 0 for an unknown item.
uint32_t ItemCliGetQuantity (uint32_t itemId);
// Whether the id is a live item.
bool     ItemCliValidate (uint32_t itemId);
// The profession an item is made for; ITEM_PROFESSION_ANY for any, and for an unknown item.
uint32_t ItemCliGetProfession (uint32_t itemId);

// The coded name and description of PvP unlock `unlock` (below ITEM_PVP_UNLOCK_COUNT,
// asserted) with its modifier words (the account's own, or the unlock's defaults); both
// outputs are emptied first. Least form: the name is the coded string of the unlock row's
// name text and the description stays empty, whatever the words; the modifiers' parts of
// both come with the item name builder.
void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t flags, unsigned wordCount, const uint32_t words[],
         TArray<wchar_t> * name, TArray<wchar_t> * description);

// Equipment: the equipment bag holds one item per equip slot.
const uint32_t ITEM_EQUIP_SLOTS = 9;
bool     ItemCliHasPlayerInventory ();
uint32_t ItemCliGetPlayerInventoryId ();                  // 0 without one
// The item in an equip slot (below 9) of an inventory; 0 when none or unknown.
uint32_t ItemCliInvGetEquipped (uint32_t inventoryId, uint32_t equipSlot);
// The slot of an item held in an equipment bag; ITEM_EQUIP_SLOTS otherwise.
uint32_t ItemCliGetEquipSlot (uint32_t itemId);
// Character creation: the dye colour (below ITEM_COLORS) of an equip slot (message 138
// {u8 slot, u8 colour}).
void     ItemCliSetCreationColor (uint32_t equipSlot, uint32_t color);

// Broadcasts {const uint32_t * item id}.
const uint32_t UI_MSG_ITEM_CHANGED     = 0x100000F5;   // message 351
const uint32_t UI_MSG_ITEM_ADDED       = 0x100000F6;
const uint32_t UI_MSG_ITEM_REMOVED     = 0x100000F7;
const uint32_t UI_MSG_ITEM_REPLACED    = 0x100000F9;   // message 353 with both ids the same

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity);
// Puts a stood-in item into an equip slot of the player's inventory (made when missing).
void ItemCliStandInEquip (uint32_t itemId, uint32_t equipSlot);
// Forgets every item and inventory.
void ItemCliStandInReset ();

// Least: the item client sets its flag for message 432 (the map's files are named by the
// server) when it comes; nothing yet.
void ItemCliEnableFileNotify ();
