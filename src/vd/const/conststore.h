// The in-game store's catalogue: 100 entries (game data, the empty entries until a
// game-data file gives them) and their order by category, fixed at start-up: the
// entries of a category lie in consecutive slots of the category index.
#pragma once
#include <cstdint>

const uint32_t CONST_STORE_ENTRIES = 100;

struct ConstStoreEntry {
    uint32_t entryId;           // equals the row index
    uint8_t  category;
    uint8_t  value8;
    uint16_t value16;
    uint32_t value;
    uint32_t nameText;
    uint32_t text;
    uint32_t value2;
    uint32_t text2;
    uint32_t values[4];         // file ids and text ids of the store window
};

// index < CONST_STORE_ENTRIES (asserted "index < arrsize(s_store)").
const ConstStoreEntry & ConstStoreGetEntry (uint32_t index);
uint32_t ConstStoreGetCategoryCount ();
// The first and the last (inclusive) slot of a category in the category index;
// category below the count (asserted "category < s_categories").
void     ConstStoreGetCategory (uint32_t category, uint32_t * first, uint32_t * last);
// The entry in a slot of the category index (slot < CONST_STORE_ENTRIES, asserted).
const ConstStoreEntry & ConstStoreGetIndexed (uint32_t slot);
// How the store window shows an entry of kind a and type.
uint32_t ConstStoreGetDisplayKind (uint32_t a, uint32_t type);
