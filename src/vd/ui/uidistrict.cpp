// District counts in their least form (see uidistrict.h).
#include "vd/ui/uidistrict.h"
#include "base/rtl/err.h"

static bool s_created;

void DistrictCountsCreate () {
    ASSERT(!s_created);
    s_created = true;
}

void DistrictCountsDestroy () {
    ASSERT(s_created);
    s_created = false;
}

void DistrictCountsReset () {
    ASSERT(s_created);
}

void DistrictCountsPurge () {
    ASSERT(s_created);
}

void DistrictCountsRequest (uint32_t map, uint32_t kind) {
    (void)map;
    (void)kind;
}

unsigned DistrictCountsGetStatus (uint32_t map, uint32_t kind) {
    (void)map;
    (void)kind;
    return 0;
}

uint32_t DistrictCountsGet (uint32_t map, uint32_t kind, unsigned language) {
    (void)map;
    (void)kind;
    ASSERT(language <= 10);
    return 0;
}
