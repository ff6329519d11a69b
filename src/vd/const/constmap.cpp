// The map table's least form (see constmap.h).
#include "vd/const/constmap.h"
#include "base/rtl/err.h"

uint32_t ConstMapGetType (uint32_t map) {
    ASSERT(map < CONST_MAPS);
    return 0;
}
