// The tournament's party-sort mapping (see atnpartysort.h).
#include "vd/ui/game/atnpartysort.h"
#include "base/rtl/err.h"
#include "vd/pref/pref.h"

namespace {

// {in memory, stored}: the stored value is always 1 minus the one in memory.
const GmPrefValueMapping s_partySort[] = { { 1, 0 }, { 0, 1 } };

} // namespace

void GmGetDefaultOptionTable (uint32_t pref, const GmPrefValueMapping ** table, unsigned * count) {
    ASSERT(table && count);
    if (pref != PREF_VALUE_AUTO_TOURN_PARTY_SORT)
        return;
    *table = s_partySort;
    *count = ARRSIZE(s_partySort);
}
