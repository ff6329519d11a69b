#include "base/rtl/unicode.h"
#include "base/rtl/err.h"

namespace {

struct Range {
    unsigned first;
    unsigned last;     // inclusive
};

// Sorted and disjoint; the index of a row is its block number.
const Range s_blocks[] = {
    { 0x0000, 0x001F },   // control characters
    { 0x0020, 0x007E },   // ASCII
    { 0x00A1, 0x017F },   // Latin-1 and Latin Extended-A
    { 0x0391, 0x045F },   // Greek and Cyrillic
    { 0x2010, 0x20B5 },   // general punctuation and currency
    { 0x2100, 0x266A },   // letter-like symbols to musical notes
    { 0x3000, 0x301F },   // CJK symbols and punctuation
    { 0x3041, 0x3094 },   // Hiragana
    { 0x30A1, 0x30FE },   // Katakana
    { 0x3105, 0x3129 },   // Bopomofo
    { 0x3131, 0x318E },   // Hangul compatibility Jamo
    { 0x4E00, 0x9FA5 },   // CJK unified ideographs
    { 0xAC00, 0xD7A3 },   // Hangul syllables
    { 0xF900, 0xFA6A },   // CJK compatibility ideographs
    { 0xFF01, 0xFF64 },   // full-width forms
    { 0xFF65, 0xFF9F },   // half-width Katakana
    { 0xFFE0, 0xFFE6 },   // full-width signs
};
const unsigned UNICODE_BLOCKS = 17;
static_assert(ARRSIZE(s_blocks) == UNICODE_BLOCKS, "s_blocks out of step with the block numbers");

const Range s_letters[] = {
    { 'A', 'Z' },
    { 'a', 'z' },
    { 0x00C0, 0x017F },
    { 0x0391, 0x045F },
    { 0x3041, 0x3094 },
    { 0x30A1, 0x30FE },
    { 0x3105, 0x3129 },
    { 0x3131, 0x318E },
    { 0x4E00, 0x9FA5 },
    { 0xAC00, 0xD7A3 },
    { 0xF900, 0xFA6A },
    { 0xFF21, 0xFF3A },
    { 0xFF41, 0xFF5A },
};

template <unsigned N>
int FindRange (const Range (& ranges)[N], unsigned ch) {
    unsigned lo = 0;
    unsigned hi = N;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (ch < ranges[mid].first)
            hi = mid;
        else if (ch > ranges[mid].last)
            lo = mid + 1;
        else
            return (int)mid;
    }
    return -1;
}

} // namespace

int UnicodeGetBlock (wchar_t ch) {
    return FindRange(s_blocks, (unsigned)ch);
}

bool UnicodeIsLetter (wchar_t ch) {
    return FindRange(s_letters, (unsigned)ch) >= 0;
}

wchar_t UnicodeToLower (wchar_t ch) {
    return (ch >= 'A' && ch <= 'Z') ? (wchar_t)(ch + 0x20) : ch;
}

wchar_t UnicodeToUpper (wchar_t ch) {
    return (ch >= 'a' && ch <= 'z') ? (wchar_t)(ch - 0x20) : ch;
}
