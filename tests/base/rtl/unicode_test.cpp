/*
 * Checks how 16-bit characters are sorted into numbered blocks, which of them count as letters,
 * and how case is changed. The cases lie mostly at the edges of ranges, where an off-by-one would
 * show.
 */
#include <gtest/gtest.h>
#include "base/rtl/unicode.h"

// Characters between blocks give -1, such as 0x007F to 0x00A0, which lie between blocks 1 and 2.
TEST(Unicode, Blocks) {
    static const struct Case { unsigned ch; int block; } s_cases[] = {
        { 0x0000, 0 },  { 0x001F, 0 },  { 0x0020, 1 },  { 0x007E, 1 },
        { 0x007F, -1 }, { 0x00A0, -1 }, { 0x00A1, 2 },  { 0x017F, 2 },
        { 0x0180, -1 }, { 0x0391, 3 },  { 0x045F, 3 },  { 0x20B5, 4 },
        { 0x2100, 5 },  { 0x266A, 5 },  { 0x3000, 6 },  { 0x3041, 7 },
        { 0x30FE, 8 },  { 0x3105, 9 },  { 0x318E, 10 }, { 0x4E00, 11 },
        { 0x9FA5, 11 }, { 0xAC00, 12 }, { 0xD7A3, 12 }, { 0xD800, -1 },
        { 0xFA6A, 13 }, { 0xFF01, 14 }, { 0xFF64, 14 }, { 0xFF65, 15 },
        { 0xFF9F, 15 }, { 0xFFE0, 16 }, { 0xFFE6, 16 }, { 0xFFFF, -1 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.block, UnicodeGetBlock((wchar_t)c.ch)) << std::hex << c.ch;
}

// The letter test goes by range: the signs 0x00D7 and 0x00F7 count as letters along with their
// neighbours.
TEST(Unicode, LettersAndCase) {
    static const struct Case { unsigned ch; bool letter; } s_cases[] = {
        { 'A', true },    { 'z', true },    { '0', false },   { '_', false },
        { 0x00BF, false }, { 0x00C0, true }, { 0x00D7, true }, { 0x00F7, true },
        { 0x017F, true },  { 0x0390, false }, { 0x0416, true }, { 0x3042, true },
        { 0x30FB, true },  { 0x3000, false }, { 0x4E2D, true }, { 0xAC00, true },
        { 0xFF21, true },  { 0xFF3B, false }, { 0xFF5A, true }, { 0xFF10, false },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.letter, UnicodeIsLetter((wchar_t)c.ch)) << std::hex << c.ch;

    // Only ASCII letters change case. The brackets come right after Z and z, and accented letters
    // return unchanged.
    EXPECT_EQ(L'a', UnicodeToLower(L'A'));
    EXPECT_EQ(L'[', UnicodeToLower(L'['));
    EXPECT_EQ((wchar_t)0xC9, UnicodeToLower((wchar_t)0xC9));
    EXPECT_EQ(L'Z', UnicodeToUpper(L'z'));
    EXPECT_EQ(L'{', UnicodeToUpper(L'{'));
    EXPECT_EQ((wchar_t)0xE9, UnicodeToUpper((wchar_t)0xE9));
}
