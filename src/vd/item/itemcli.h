// The item client. Least form: the items the client knows are the ones tests stand in
// (ItemCliStandIn*); the game server's item messages come later.
#pragma once
#include <cstdint>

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

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity);
void ItemCliStandInReset ();
