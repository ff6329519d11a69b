// The account tables (see constaccount.h).
#include "vd/const/constaccount.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

namespace {

// Code that matches index 0 of s_codeFiles; the array has to stay in unbroken code order.
const uint32_t CODE_FIRST_FILE = 79;
const uint32_t s_codeFiles[] = { 345011, 344388, 359267, 359265 };     // codes 79..82

// The index picks one of a promotion's three texts, 0 to 2; the public getters pass it as a
// constant.
uint32_t PromotionText (uint32_t promotion, unsigned which) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return ConstCharTablesGet().promotionTexts[promotion][which];
}

} // namespace

uint32_t ConstAccountGetFeatureText (uint32_t feature) {
    ASSERT(feature < ACCOUNT_FEATURES);
    switch (feature) {
        case 1:  return 2073;
        case 2:
        case 44: return 2074;
        case 3:
        case 45: return 2075;
        case 4:  return 2077;
        case 5:  return 2076;
        case 36: return 78987;
        default: return TEXT_ID_NONE;
    }
}

// The code is ignored: no account code replaces the first text.
uint32_t ConstAccountGetPromotionText (uint32_t promotion, uint32_t) {
    return PromotionText(promotion, 0);
}

uint32_t ConstAccountGetPromotionText2 (uint32_t promotion, uint32_t code) {
    // Read before the switch, so the promotion is asserted even when the code brings its own text.
    // Code 80 has none and gets this one.
    const uint32_t text = PromotionText(promotion, 1);
    switch (code) {
        case 79: return 82766;
        case 81: return 88083;
        case 82: return 88082;
        default: return text;
    }
}

uint32_t ConstAccountGetPromotionText3 (uint32_t promotion, uint32_t code) {
    const uint32_t text = PromotionText(promotion, 2);
    return code == 79 ? 82764 : text;
}

uint32_t ConstAccountGetCodeText (uint32_t code) {
    if (code == 78)
        return 82404;
    return code >= 79 && code <= 97 ? 82405 : 81955;
}

uint32_t ConstAccountGetCodeText2 (uint32_t code) {
    return code == 78 ? 82799 : 81953;
}

uint32_t ConstAccountGetCodeText3 (uint32_t code) {
    return code == 78 ? 82800 : 81954;
}

uint32_t ConstAccountGetCodeFileId (uint32_t code) {
    // The subtraction is unsigned, so one comparison covers both ends: 78 wraps to a huge value
    // and gives 0, 82 reads index 3, and 83 is past the end and gives 0.
    return code - CODE_FIRST_FILE < ARRSIZE(s_codeFiles) ? s_codeFiles[code - CODE_FIRST_FILE] : 0;
}
