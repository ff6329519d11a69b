// The country and state tables (see constcountry.h).
#include "vd/const/constcountry.h"
#include "vd/const/constlocal.h"

namespace {

// Four-character codes as 32-bit words, first character lowest.
const uint32_t CODE_CNON = 'c' | 'n' << 8 | 'o' << 16 | 'n' << 24;
// With the first character in the low byte, "nnon" is 0x6E6F6E6E and "cnon" is 0x6E6F6E63.
const uint32_t CODE_NNON = 'n' | 'n' << 8 | 'o' << 16 | 'n' << 24;

} // namespace

// The bound is the row count of the loaded tables, not CONST_COUNTRIES, so an empty table answers
// null for index 0 as well.
const wchar_t * ConstCharGetCountryName (unsigned index) {
    const ConstCharTables & tables = ConstCharTablesGet();
    return index < tables.countries ? tables.countryNames[index] : nullptr;
}

const wchar_t * ConstCharGetCountryCode (unsigned index) {
    const ConstCharTables & tables = ConstCharTablesGet();
    return index < tables.countries ? tables.countryCodes[index] : nullptr;
}

TextId ConstCharGetCountryNameText (unsigned index) {
    const ConstCharTables & tables = ConstCharTablesGet();
    return index < tables.countries ? tables.countryTexts[index] : TEXT_ID_NONE;
}

const wchar_t * ConstCharGetStateCode (unsigned index) {
    const ConstCharTables & tables = ConstCharTablesGet();
    return index < tables.states ? tables.stateCodes[index] : nullptr;
}

TextId ConstCharGetStateName (unsigned index) {
    // The id is computed, not stored: index 60 gives 40460. The loaded state count still bounds
    // it, so ids and codes end at the same index.
    return index < ConstCharTablesGet().states ? CONST_STATE_TEXT_FIRST + index : TEXT_ID_NONE;
}

bool ConstCharIsNoneCode (uint32_t code) {
    return code == CODE_CNON || code == CODE_NNON;
}
