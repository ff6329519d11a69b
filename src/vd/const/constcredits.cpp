// The credits list (see constcredits.h).
#include "vd/const/constcredits.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

const ConstCredit * ConstCreditsGetNext (uint32_t category, uint32_t * cursor) {
    ASSERT(cursor);
    const ConstDecorTables & tables = ConstTablesGet().decor;
    uint32_t at = *cursor;
    if (!at) {
        // The first row of the category: the rows are ordered by category.
        uint32_t lo = 0, hi = tables.creditCount;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (tables.credits[mid].category < category)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
    }
    if (at >= tables.creditCount || tables.credits[at].category != category)
        return nullptr;
    *cursor = at + 1;
    return &tables.credits[at];
}
