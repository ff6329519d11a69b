// The map table's least form (see constmap.h).
#include "vd/const/constmap.h"
#include <cstring>
#include "base/rtl/err.h"

namespace {

// Both arrays are indexed by map id and, being statics, start zeroed, so a map nobody has set
// reads as type 0 with picture 0. ConstMapStandInReset returns every row to that same state.
uint8_t  s_types[CONST_MAPS];
uint32_t s_pictures[CONST_MAPS];

} // namespace

uint32_t ConstMapGetType (uint32_t map) {
    ASSERT(map < CONST_MAPS);
    return s_types[map];
}

ConstMapData ConstMapGetData (uint32_t map) {
    ASSERT(map < CONST_MAPS);
    return { s_types[map], s_pictures[map] };
}

void ConstMapStandInSetType (uint32_t map, uint8_t type) {
    ASSERT(map < CONST_MAPS);
    s_types[map] = type;
}

void ConstMapStandInSetPicture (uint32_t map, uint32_t fileId) {
    ASSERT(map < CONST_MAPS);
    s_pictures[map] = fileId;
}

void ConstMapStandInReset () {
    memset(s_types, 0, sizeof(s_types));
    memset(s_pictures, 0, sizeof(s_pictures));
}
