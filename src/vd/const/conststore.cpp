// The store catalogue and its category index (see conststore.h).
#include "vd/const/conststore.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// The category index: the entries ordered by category, in the order the catalogue's
// ordering gives them (the first 36 are category 0, the rest category 1).
const uint8_t s_storeOrder[] = {
    33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44,
    67, 31, 32, 63, 34, 35,
    29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    22, 42, 20, 19, 50, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89,
    90, 91, 92, 93, 94, 95, 96, 97, 98, 99,
};
// Checks the length only. Each id from 0 to 99 must also appear exactly once: an id left out would
// keep category 0 from the zero-initialised categoryOf and could not be reached by slot.
static_assert(ARRSIZE(s_storeOrder) == CONST_STORE_ENTRIES, "s_storeOrder out of step with CONST_STORE_ENTRIES");
// Slots 0 to 35 are category 0 and slots 36 to 99 category 1; moving an entry across this boundary
// in s_storeOrder changes its category.
const uint32_t STORE_CATEGORY_0_ENTRIES = 36;
const uint32_t STORE_CATEGORIES_MAX     = 2;

// Both ends are inclusive slots of s_storeOrder, not entry ids.
struct Category {
    uint32_t first, last;
};

// Built once at start-up: each entry's category, and each category's slots, found by
// walking the index (a category starts where the category changes).
struct StoreIndex {
    uint8_t  categoryOf[CONST_STORE_ENTRIES];
    Category categories[STORE_CATEGORIES_MAX];
    uint32_t count;

    StoreIndex () : categoryOf{}, categories{}, count(0) {
        for (uint32_t slot = 0; slot < CONST_STORE_ENTRIES; ++slot)
            categoryOf[s_storeOrder[slot]] = slot < STORE_CATEGORY_0_ENTRIES ? 0 : 1;
        // Slot 0 opens the first category, whose last slot grows to 35; slot 36 opens the second,
        // which ends at 99, leaving count at 2.
        for (uint32_t slot = 0; slot < CONST_STORE_ENTRIES; ++slot) {
            const uint8_t category = categoryOf[s_storeOrder[slot]];
            // The !count test must come first, as there is no categories[count - 1] before the
            // first slot. A category that came back after another had begun would open a third
            // range and fail the assertion.
            if (!count || category != categoryOf[s_storeOrder[categories[count - 1].first]]) {
                ASSERT(count < STORE_CATEGORIES_MAX);
                categories[count++] = { slot, slot };
            }
            categories[count - 1].last = slot;
        }
    }
};

// The function-local static is built on the first call and shared, unchanged, by the later ones.
const StoreIndex & Index () {
    static const StoreIndex s_index;
    return s_index;
}

} // namespace

// Answers from the built-in order, not from the category field of the loaded row.
uint32_t ConstStoreOrderCategory (uint32_t entry) {
    ASSERT(entry < CONST_STORE_ENTRIES);
    return Index().categoryOf[entry];
}

const ConstStoreEntry & ConstStoreGetEntry (uint32_t index) {
    ASSERT(index < CONST_STORE_ENTRIES && "index < arrsize(s_store)");
    return ConstTablesGet().decor.store[index];
}

uint32_t ConstStoreGetCategoryCount () {
    return Index().count;
}

void ConstStoreGetCategory (uint32_t category, uint32_t * first, uint32_t * last) {
    const StoreIndex & index = Index();
    ASSERT(category < index.count && "category < s_categories");
    *first = index.categories[category].first;
    *last = index.categories[category].last;
}

// Goes from slot to entry id to row: slot 0 gives entry 33 and slot 36 gives entry 29. To list a
// category, pass each slot from its first to its last.
const ConstStoreEntry & ConstStoreGetIndexed (uint32_t slot) {
    ASSERT(slot < CONST_STORE_ENTRIES);
    return ConstStoreGetEntry(s_storeOrder[slot]);
}

// The index is never rebuilt, so a row with a different category would disagree with the slot
// range it is listed in.
void ConstStoreStandIn (const ConstStoreEntry & row) {
    ASSERT(row.entryId < CONST_STORE_ENTRIES && row.category == ConstStoreOrderCategory(row.entryId));
    ConstTablesGet().decor.store[row.entryId] = row;
}

// The language counts only in territory 2. The codes do not follow the language numbers in order:
// language 3 gives 5, while language 4 gives 4.
uint32_t ConstStoreGetRegion (uint32_t territory, uint32_t language) {
    const uint32_t TERRITORY_REGIONAL = 2;
    if (territory != TERRITORY_REGIONAL)
        return 1;
    switch (language) {
        case 2:  return 3;
        case 3:  return 5;
        case 4:  return 4;
        case 5:  return 6;
        default: return 2;
    }
}

// When a is not 2 the type is ignored. Otherwise the types map to the same numbers as the
// languages in ConstStoreGetRegion: (2, 3) gives 5 and (2, 9) gives 2.
uint32_t ConstStoreGetDisplayKind (uint32_t a, uint32_t type) {
    if (a != 2)
        return 1;
    switch (type) {
        case 2:  return 3;
        case 3:  return 5;
        case 4:  return 4;
        case 5:  return 6;
        default: return 2;
    }
}
