// The account client's least form (see accountcli.h).
#include "vd/account/accountcli.h"
#include <cstring>
#include "base/rtl/err.h"

namespace {

uint32_t s_available[ACCOUNT_CLI_FEATURES];

} // namespace

uint32_t AccountCliGetFeatureAvailable (uint32_t feature) {
    return feature < ACCOUNT_CLI_FEATURES ? s_available[feature] : 0;
}

void AccountCliStandInSetFeature (uint32_t feature, uint32_t available) {
    ASSERT(feature < ACCOUNT_CLI_FEATURES);
    s_available[feature] = available;
}

void AccountCliStandInReset () {
    memset(s_available, 0, sizeof(s_available));
}
