// The item client, least form (see itemcli.h).
#include "vd/item/itemcli.h"
#include <map>
#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vd/const/constitem.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/net/cli/netcli.h"

namespace {

const uint32_t ITEM_BAG_EQUIPMENT = 2;      // the bag type that holds the equipment
const uint32_t ITEM_FILE_ID_MASK  = 0x7FFFFFFF;

struct Item {
    ItemCliData data;
    uint32_t    quantity;
    uint32_t    bag;            // holding bag id, 0 none
    uint32_t    index;
};
struct Bag {
    uint32_t inventory;
    uint32_t type;
    uint32_t capacity;
};
std::map<uint32_t, Item>     s_items;
std::map<uint32_t, Bag>      s_bags;
std::map<uint32_t, uint32_t> s_inventories;    // id -> other flag
uint32_t                     s_playerInventory;

Item * Find (uint32_t itemId) {
    const auto found = s_items.find(itemId);
    return found == s_items.end() ? nullptr : &found->second;
}

void Post (uint32_t msg, uint32_t itemId) {
    FrameBroadcastMsg(msg, &itemId, nullptr);
}

//===========================================================================
// Server messages: the records as the message layer lays them out (u32 id, then one
// 4-byte slot per field).
//===========================================================================
#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)
const uint32_t U8  = FIELD(INT, 0, 1);
const uint32_t U16 = FIELD(INT, 0, 2);
const uint32_t U32 = FIELD(INT, 0, 4);
#undef FIELD

const uint32_t s_send138[] = { 138, U8, U8 };
const uint32_t s_recv321[] = { 321, U16, U32, U16, U8 };            // inventory, item, bag, index
const uint32_t s_recv322[] = { 322, U16, U8, U8, U16, U8, U32 };    // inventory, type, slot, bag, capacity, bag item
const uint32_t s_recv327[] = { 327, U16, U8 };                      // inventory, other
const uint32_t s_recv336[] = { 336, U16, U32 };                     // inventory, item
const uint32_t s_recv351[] = { 351, U32, U32 };
const uint32_t s_recv353[] = { 353, U32, U32 };                     // kept, removed
const uint32_t s_recv354[] = { 354, U32, U32, U8, U8, U16, U16, U8, U32, U32 };

const uint32_t * Words (const void * msg) {
    return (const uint32_t *)msg;
}

int RecvPlace (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    Item * item = Find(w[2]);
    const auto bag = s_bags.find(w[3]);
    if (!item || bag == s_bags.end() || bag->second.inventory != w[1] || w[4] >= bag->second.capacity) {
        LogMsg(2, "Item %u placed into unknown bag %u of inventory %u at %u: ignored", w[2], w[3], w[1], w[4]);
        return 1;
    }
    item->bag = w[3];
    item->index = w[4];
    return 1;
}

int RecvBag (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    if (!s_inventories.count(w[1])) {
        LogMsg(2, "Bag %u for unknown inventory %u: ignored", w[4], w[1]);
        return 1;
    }
    s_bags[w[4]] = { w[1], w[2], w[5] };
    return 1;
}

int RecvInventory (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    if (s_inventories.count(w[1])) {
        LogMsg(2, "Inventory %u created twice: ignored", w[1]);
        return 1;
    }
    s_inventories[w[1]] = w[2];
    if (!w[2])
        s_playerInventory = w[1];
    return 1;
}

int RecvTakeOut (const void * msg, void *) {
    if (Item * item = Find(Words(msg)[2]))
        item->bag = 0;
    return 1;
}

int RecvChanged (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    if (w[1] && w[1] == w[2])
        Post(UI_MSG_ITEM_CHANGED, w[1]);
    return 1;
}

int RecvKeptRemoved (const void * msg, void *) {
    const uint32_t kept = Words(msg)[1];
    const uint32_t removed = Words(msg)[2];
    if (kept && kept == removed) {
        Post(UI_MSG_ITEM_REPLACED, kept);
        return 1;
    }
    if (removed) {
        if (!s_items.erase(removed))
            LogMsg(2, "Unknown item %u removed: ignored", removed);
        else
            Post(UI_MSG_ITEM_REMOVED, removed);
    }
    if (kept)
        Post(UI_MSG_ITEM_ADDED, kept);
    return 1;
}

int RecvDescribe (const void * msg, void *) {
    const uint32_t * w = Words(msg);
    if (!w[1])
        return 1;
    Item & item = s_items[w[1]];        // an item described again stays in its bag
    item.data.fileId = w[2] & ITEM_FILE_ID_MASK;
    item.data.type   = (uint8_t)w[3];
    item.data.flags  = w[8];
    item.quantity    = 1;
    return 1;
}

const MsgDef s_sendDefs[] = { { s_send138, ARRSIZE(s_send138), nullptr } };
const MsgDef s_recvDefs[] = {
    { s_recv321, ARRSIZE(s_recv321), RecvPlace },
    { s_recv322, ARRSIZE(s_recv322), RecvBag },
    { s_recv327, ARRSIZE(s_recv327), RecvInventory },
    { s_recv336, ARRSIZE(s_recv336), RecvTakeOut },
    { s_recv351, ARRSIZE(s_recv351), RecvChanged },
    { s_recv353, ARRSIZE(s_recv353), RecvKeptRemoved },
    { s_recv354, ARRSIZE(s_recv354), RecvDescribe },
};

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

} // namespace

const ItemCliData * ItemCliGetData (uint32_t itemId) {
    const Item * item = Find(itemId);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity (uint32_t itemId) {
    const Item * item = Find(itemId);
    return item ? item->quantity : 0;
}

bool ItemCliValidate (uint32_t itemId) {
    return Find(itemId) != nullptr;
}

uint32_t ItemCliGetProfession (uint32_t itemId) {
    const Item * item = Find(itemId);
    return item ? item->data.profession : ITEM_PROFESSION_ANY;
}

void ItemCliGetPvpUnlockName (uint32_t unlock, uint32_t, unsigned wordCount, const uint32_t words[],
         TArray<wchar_t> * name, TArray<wchar_t> * description) {
    ASSERT(unlock < ITEM_PVP_UNLOCK_COUNT);
    ASSERT(words || !wordCount);
    ASSERT(name && description);
    description->Clear();
    TextEncodeToBuffer(name, ConstItemPvpGetUnlock(unlock).nameText);
}

bool ItemCliHasPlayerInventory () {
    return s_playerInventory != 0;
}

uint32_t ItemCliGetPlayerInventoryId () {
    return s_playerInventory;
}

uint32_t ItemCliInvGetEquipped (uint32_t inventoryId, uint32_t equipSlot) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    for (const auto & entry : s_items) {
        const auto bag = s_bags.find(entry.second.bag);
        if (bag != s_bags.end() && bag->second.inventory == inventoryId && bag->second.type == ITEM_BAG_EQUIPMENT
            && entry.second.index == equipSlot)
            return entry.first;
    }
    return 0;
}

uint32_t ItemCliGetEquipSlot (uint32_t itemId) {
    const Item * item = Find(itemId);
    if (!item)
        return ITEM_EQUIP_SLOTS;
    const auto bag = s_bags.find(item->bag);
    return bag != s_bags.end() && bag->second.type == ITEM_BAG_EQUIPMENT ? item->index : ITEM_EQUIP_SLOTS;
}

void ItemCliSetCreationColor (uint32_t equipSlot, uint32_t color) {
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    ASSERT(color < ITEM_COLORS);
    const uint32_t msg[] = { s_send138[0], equipSlot, color };
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, sizeof(msg), msg);
}

void ItemCliStandInSet (uint32_t itemId, const ItemCliData & data, uint32_t quantity) {
    if (itemId)
        s_items[itemId] = { data, quantity, 0, 0 };
}

void ItemCliStandInEquip (uint32_t itemId, uint32_t equipSlot) {
    const uint32_t INVENTORY = 1, EQUIPMENT_BAG = 1;
    ASSERT(equipSlot < ITEM_EQUIP_SLOTS);
    if (!s_playerInventory) {
        s_inventories[INVENTORY] = 0;
        s_playerInventory = INVENTORY;
        s_bags[EQUIPMENT_BAG] = { INVENTORY, ITEM_BAG_EQUIPMENT, ITEM_EQUIP_SLOTS };
    }
    Item & item = s_items[itemId];
    item.bag = EQUIPMENT_BAG;
    item.index = equipSlot;
}

void ItemCliStandInReset () {
    s_items.clear();
    s_bags.clear();
    s_inventories.clear();
    s_playerInventory = 0;
}

// Least: see itemcli.h.
void ItemCliEnableFileNotify () {
}
