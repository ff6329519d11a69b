// Account features by unlock type (see uiaccount.h).
#include "vd/ui/uiaccount.h"
#include "base/rtl/err.h"
#include "vd/account/accountcli.h"
#include "vd/const/constaccount.h"

namespace {

// The features of each unlock type: the named one, and the one added to its count
// (0: none).
struct UnlockFeatures {
    uint32_t feature;
    uint32_t extra;
};
const UnlockFeatures s_unlocks[] = {
    { 5, 0 },           // 0
    { 36, 0 },          // 1
    { 4, 0 },           // 2
    { 2, 44 },          // 3
    { 3, 45 },          // 4
};
static_assert(ARRSIZE(s_unlocks) == UI_UNLOCK_TYPES, "s_unlocks out of step with the unlock types");

// Both lookups by unlock type go through this one range check, which asserts before the table is
// indexed.
const UnlockFeatures & Unlock (uint32_t unlockType) {
    if (unlockType >= UI_UNLOCK_TYPES)
        ASSERTMSG("No valid case for switch variable '\"\"'");
    return s_unlocks[unlockType];
}

} // namespace

uint32_t UiAccountFeatureGetName (uint32_t unlockType) {
    return ConstAccountGetFeatureText(Unlock(unlockType).feature);
}

// Type 3 adds the amounts of features 2 and 44, while type 0 asks for feature 5 alone. An extra of
// 0 means none, so the client is not asked about feature 0 on its account.
uint32_t UiAccountFeatureGetCount (uint32_t unlockType) {
    const UnlockFeatures & unlock = Unlock(unlockType);
    uint32_t count = AccountCliGetFeatureAvailable(unlock.feature);
    if (unlock.extra)
        count += AccountCliGetFeatureAvailable(unlock.extra);
    return count;
}

// Searches both columns, so 2 and 44 each give type 3, and the first matching row wins. The extra
// is tested for non-zero first, or feature 0 would match the empty extra of type 0. A result of
// UI_UNLOCK_TYPES must not be passed on to the two lookups above, which assert on it.
uint32_t UiAccountFeatureGetType (uint32_t feature) {
    for (uint32_t type = 0; type < UI_UNLOCK_TYPES; ++type)
        if (s_unlocks[type].feature == feature || (s_unlocks[type].extra && s_unlocks[type].extra == feature))
            return type;
    return UI_UNLOCK_TYPES;
}
