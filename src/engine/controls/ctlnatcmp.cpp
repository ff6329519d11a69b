// Natural order of texts: runs of digits compare by value, the rest by character.
#include <cstdint>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"

namespace {

// An unsigned number of any length: 32-bit limbs, least significant first, without
// leading zero limbs (zero is empty). Texts are outside data, so a run of digits may be
// longer than any machine word and must still compare by value.
typedef std::vector<uint32_t> BigNum;

void MulAdd (BigNum * num, uint32_t base, uint32_t digit) {
    uint64_t carry = digit;
    for (uint32_t & limb : *num) {
        const uint64_t v = (uint64_t)limb * base + carry;
        limb = (uint32_t)v;
        carry = v >> 32;
    }
    if (carry)
        num->push_back((uint32_t)carry);
}

int Compare (const BigNum & a, const BigNum & b) {
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    for (size_t i = a.size(); i-- > 0; ) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

// Parses an unsigned number with the base taken from its prefix, as C's automatic base
// does: "0x" hexadecimal (when a hexadecimal digit follows), a leading 0 octal, else
// decimal; stops at the first character that is no digit of that base.
const wchar_t * ParseNumber (const wchar_t * str, BigNum * num) {
    num->clear();
    uint32_t base = 10;
    if (str[0] == L'0') {
        base = 8;
        if ((str[1] == L'x' || str[1] == L'X') && StrHexValue(str[2]) >= 0) {
            base = 16;
            str += 2;
        }
    }
    for (int digit; (digit = StrHexValue(*str)) >= 0 && digit < (int)base; ++str)
        MulAdd(num, base, (uint32_t)digit);
    return str;
}

bool IsDigit (wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

} // namespace

int CtlNaturalCompare (const wchar_t str1[], const wchar_t str2[]) {
    ASSERT(str1);
    ASSERT(str2);
    // The numbers last read from each text; a difference between them decides only when
    // no character difference follows before the next pair of numbers or the end.
    BigNum x, y;
    for (;;) {
        if (IsDigit(*str1) && IsDigit(*str2)) {
            if (const int order = Compare(x, y))
                return order;
            str1 = ParseNumber(str1, &x);
            str2 = ParseNumber(str2, &y);
        }
        if (*str1 != *str2)
            return (unsigned)*str1 > (unsigned)*str2 ? 1 : -1;
        if (!*str1)
            return Compare(x, y);
        ++str1;
        ++str2;
    }
}
