// The in-game store's catalogue: 100 entries (game data, the empty entries until a
// game-data file gives them) and their order by category, fixed at start-up: the
// entries of a category lie in consecutive slots of the category index.
#pragma once
#include <cstdint>

const uint32_t CONST_STORE_ENTRIES = 100;

struct ConstStoreEntry {
    uint32_t entryId;           // equals the row index
    uint8_t  category;
    uint8_t  purchaseLimit;     // the most units one purchase may hold
    uint16_t value16;
    uint32_t region;            // 0 every region, else the region code (ConstStoreGetRegion)
    uint32_t nameText;          // the short name
    uint32_t text;              // the name
    uint32_t kind;              // 0, 1: a product; 3: a skill-unlock pack
    uint32_t text2;             // the description
    uint32_t images[4];         // archive file ids of its pictures, 0 none
};

// index < CONST_STORE_ENTRIES (asserted "index < arrsize(s_store)").
const ConstStoreEntry & ConstStoreGetEntry (uint32_t index);
uint32_t ConstStoreGetCategoryCount ();
// The first and the last (inclusive) slot of a category in the category index;
// category below the count (asserted "category < s_categories").
void     ConstStoreGetCategory (uint32_t category, uint32_t * first, uint32_t * last);
// The entry in a slot of the category index (slot < CONST_STORE_ENTRIES, asserted).
const ConstStoreEntry & ConstStoreGetIndexed (uint32_t slot);
// Replaces one row of the loaded catalogue, for tests; row.entryId < CONST_STORE_ENTRIES
// (asserted) and its category stays the built-in one.
void     ConstStoreStandIn (const ConstStoreEntry & row);
// The region code the catalogue's rows are compared with: 1 in every territory but 2;
// in territory 2 by the text language (2: 3, 3: 5, 4: 4, 5: 6, any other: 2).
uint32_t ConstStoreGetRegion (uint32_t territory, uint32_t language);
// How the store window shows an entry of kind a and type.
uint32_t ConstStoreGetDisplayKind (uint32_t a, uint32_t type);
