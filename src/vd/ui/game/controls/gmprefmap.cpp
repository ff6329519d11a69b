// The value mappings of the preferences (see gmprefmap.h).
#include "vd/ui/game/controls/gmprefmap.h"
#include "base/rtl/err.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/atnpartysort.h"

namespace {

// Answers with a pointer to a static table and its row count, so the caller has nothing to free.
// The party sort is the exception: its table comes from GmGetDefaultOptionTable.
const GmPrefValueMapping s_rarity[]       = { { 2, 2 }, { 0, 0 }, { 1, 1 } };
// Client value 3 is stored as 7, and 4 to 7 are stored one lower, so 5 is stored as 4.
const GmPrefValueMapping s_sortMethod[]   = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 7 }, { 4, 3 }, { 5, 4 }, { 6, 5 },
                                              { 7, 6 } };
const GmPrefValueMapping s_viewMode[]     = { { 2, 2 }, { 0, 0 }, { 1, 1 } };

} // namespace

void GmPrefGetValueMapping (unsigned pref, uint32_t arg, const GmPrefValueMapping ** table, unsigned * count) {
    (void)arg;
    ASSERT(table && count);
    switch (pref) {
        // The outputs are cleared first, so null and 0 stand if the call leaves them alone.
        case PREF_VALUE_AUTO_TOURN_PARTY_SORT:   *table = nullptr; *count = 0; GmGetDefaultOptionTable(pref, table, count); return;
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY: *table = s_rarity;    *count = ARRSIZE(s_rarity);     return;
        case PREF_VALUE_SKILL_LIST_SORT_METHOD:  *table = s_sortMethod; *count = ARRSIZE(s_sortMethod); return;
        case PREF_VALUE_SKILL_LIST_VIEW_MODE:    *table = s_viewMode;   *count = ARRSIZE(s_viewMode);   return;
        default:
            *table = nullptr;
            *count = 0;
            return;
    }
}
