// The country table's least form (see constcountry.h).
#include "vd/const/constcountry.h"
#include "base/rtl/err.h"

namespace {

struct Country {
    const wchar_t * name;
    const wchar_t * code;
};
const Country s_countries[] = {
    { L"United States", L"US" },
    { L"Canada", L"CA" },
    { L"United Kingdom", L"GB" },
    { L"France", L"FR" },
    { L"Germany", L"DE" },
    { L"Italy", L"IT" },
    { L"Spain", L"ES" },
    { L"Australia", L"AU" },
    { L"Austria", L"AT" },
    { L"Belgium", L"BE" },
    { L"Brazil", L"BR" },
    { L"China", L"CN" },
    { L"Czech Republic", L"CZ" },
    { L"Denmark", L"DK" },
    { L"Finland", L"FI" },
    { L"Greece", L"GR" },
    { L"Hong Kong", L"HK" },
    { L"Hungary", L"HU" },
    { L"Iceland", L"IS" },
    { L"India", L"IN" },
    { L"Ireland", L"IE" },
    { L"Israel", L"IL" },
    { L"Japan", L"JP" },
    { L"Korea, Republic of", L"KR" },
    { L"Luxembourg", L"LU" },
    { L"Mexico", L"MX" },
    { L"Netherlands", L"NL" },
    { L"New Zealand", L"NZ" },
    { L"Norway", L"NO" },
    { L"Poland", L"PL" },
    { L"Portugal", L"PT" },
    { L"Russian Federation", L"RU" },
    { L"Singapore", L"SG" },
    { L"South Africa", L"ZA" },
    { L"Sweden", L"SE" },
    { L"Switzerland", L"CH" },
    { L"Taiwan", L"TW" },
    { L"Turkey", L"TR" },
    { L"Ukraine", L"UA" },
    { L"Argentina", L"AR" },
};
static_assert(ARRSIZE(s_countries) <= CONST_COUNTRIES, "more countries than the table holds");

} // namespace

const wchar_t * ConstCharGetCountryName (unsigned index) {
    return index < ARRSIZE(s_countries) ? s_countries[index].name : nullptr;
}

const wchar_t * ConstCharGetCountryCode (unsigned index) {
    return index < ARRSIZE(s_countries) ? s_countries[index].code : nullptr;
}
