// The account-feature table (see constaccount.h).
#include "vd/const/constaccount.h"
#include "base/rtl/err.h"

uint32_t ConstAccountFeatureGetName (uint32_t feature) {
    ASSERT(feature < CONST_ACCOUNT_FEATURES);
    switch (feature) {
        case 1:  return 2073;
        case 2:
        case 44: return 2074;
        case 3:
        case 45: return 2075;
        case 4:  return 2077;
        case 5:  return 2076;
        case 36: return 78987;
        default: return 100298;
    }
}
