// Items for tests, made the way the game server makes them: message records handed to
// the item client's own receive procedures (no connection needed). Test programs that
// only need an item on screen use Item and Equip; the item client's tests use the
// message helpers. Header only.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "net/msg/msg.h"
#include "vd/item/itemlocal.h"

namespace itemfeed {

const uint32_t INVENTORY       = 1;     // the player's inventory Equip makes
const uint32_t EQUIP_BAG       = 1;     // its equipment bag
const unsigned NAME_DATA_CHARS = 64;

// Hands a record {u32 id, then one slot per field} to the row's receive procedure.
inline int Deliver (const void * record) {
    uint32_t id;
    memcpy(&id, record, sizeof(id));
    unsigned count;
    const MsgDef * defs = ItemMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id)
            return defs[i].dispatch(record, nullptr);
    }
    return -1;                          // no such row
}

inline int Words (std::vector<uint32_t> words) {
    return Deliver(words.data());
}

struct Summary {
    uint32_t fileWord  = 1;
    uint32_t type      = 0;
    uint32_t flags     = 0;
    uint32_t material  = 0;
    uint32_t dyeColors = 0;
    uint32_t formulaPlusOne = 0;
    uint32_t formulaExtra   = 0;
    uint32_t unitValue = 0;
};

inline std::vector<uint32_t> SummaryWords (uint32_t msgId, uint32_t itemId, const Summary & s) {
    return { msgId, itemId, s.fileWord, s.type, s.material, s.dyeColors, s.formulaPlusOne, s.formulaExtra, s.flags,
             s.unitValue };
}

inline void AppendDetail (std::vector<uint32_t> * words, uint32_t definition, uint32_t quantity,
        const std::wstring & name, const std::vector<uint32_t> & codes) {
    words->push_back(definition);
    words->push_back(quantity);
    uint16_t units[NAME_DATA_CHARS] = {};
    for (size_t i = 0; i < name.size() && i + 1 < NAME_DATA_CHARS; ++i)
        units[i] = (uint16_t)name[i];
    const size_t at = words->size();
    words->resize(at + NAME_DATA_CHARS / 2);
    memcpy(words->data() + at, units, sizeof(units));
    words->push_back((uint32_t)codes.size());
    const size_t codesAt = words->size();
    words->resize(codesAt + ITEM_CODE_MAX + 1);     // a group's room: its maximum and one more
    for (size_t i = 0; i < codes.size() && i < ITEM_CODE_MAX; ++i)
        (*words)[codesAt + i] = codes[i];
}

// 354 / 355: the summary only.
inline int Describe (uint32_t itemId, const Summary & s, uint32_t msgId = 354) {
    return Words(SummaryWords(msgId, itemId, s));
}

// 357 / 358: summary and detail.
inline int DescribeDetail (uint32_t itemId, const Summary & s, uint32_t quantity = 1, const std::wstring & name = L"",
        const std::vector<uint32_t> & codes = {}, uint32_t definition = 0, uint32_t msgId = 357) {
    std::vector<uint32_t> words = SummaryWords(msgId, itemId, s);
    AppendDetail(&words, definition, quantity, name, codes);
    return Words(words);
}

// 356: the detail of a described item.
inline int Detail (uint32_t itemId, uint32_t quantity, const std::wstring & name = L"",
        const std::vector<uint32_t> & codes = {}, uint32_t definition = 0) {
    std::vector<uint32_t> words = { 356, itemId };
    AppendDetail(&words, definition, quantity, name, codes);
    return Words(words);
}

inline int Inventory (uint32_t inventoryId, uint32_t other = 0) {
    return Words({ 327, inventoryId, other });
}

inline int Bag (uint32_t inventoryId, uint32_t type, uint32_t slot, uint32_t bagId, uint32_t capacity,
        uint32_t bagItem = 0) {
    return Words({ 322, inventoryId, type, slot, bagId, capacity, bagItem });
}

inline int Place (uint32_t inventoryId, uint32_t itemId, uint32_t bagId, uint32_t index) {
    return Words({ 321, inventoryId, itemId, bagId, index });
}

inline int KeptRemoved (uint32_t kept, uint32_t removed) {
    return Words({ 353, kept, removed });
}

// A detailed item as a screen test needs it: file, flags, type, quantity and profession.
inline void Item (uint32_t itemId, uint32_t fileId, uint32_t flags, uint32_t type, uint32_t quantity = 1,
        uint32_t profession = ITEM_PROFESSION_ANY) {
    Summary s;
    s.fileWord = fileId ? fileId : 1;   // the server never describes an item without a file
    s.flags = flags;
    s.type = type;
    DescribeDetail(itemId, s, quantity);
    ItemFind(itemId)->m_data.fileId = fileId;   // a test's item may have none
    if (profession != ITEM_PROFESSION_ANY)
        Words({ 350, itemId, profession });
}

// Puts a live item into an equipment slot of the player's inventory, made with its
// equipment bag when missing.
inline void Equip (uint32_t itemId, uint32_t equipSlot) {
    if (!ItemCliHasPlayerInventory()) {
        Inventory(INVENTORY);
        Bag(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
    }
    Place(ItemCliGetPlayerInventoryId(), itemId, EQUIP_BAG, equipSlot);
}

} // namespace itemfeed
