// The item client. Least form: the items the client knows are the ones tests stand in
// (ItemCliStandIn*); the game server's item messages come later.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

// Item flags.
const uint32_t ITEM_FLAG_COMPOSITE = 0x10;      // the file id names a composite

struct ItemCliData {
    uint32_t fileId;            // the item's model file (0: none)
    uint32_t flags;
    uint8_t  type;
};

// Null for an item id the client does not know (0 included).
const ItemCliData * ItemCliGetData (uint32_t itemId);
// 0 for an unknown item.
uint32_t ItemCliGetQuantity (uint32_t itemId);
// Whether the id is a live item.
bool     ItemCliValidate (uint32_t itemId);

// The coded name and description of PvP unlock `unlock` (below ITEM_PVP_UNLOCK_COUNT,
// asserted) with its modifier words (the account's own, or the unlock's defaults); both
// outputs are emptied first. Least form: the name is the coded string of the text of no
// text and the description stays empty, whatever the words; the names come with the item
// name builder.
void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t flags, unsigned wordCount, const uint32_t words[],
         TArray<wchar_t> * name, TArray<wchar_t> * description);

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity);
void ItemCliStandInReset ();
