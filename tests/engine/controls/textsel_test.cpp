// Selectable texts and the natural order they sort by.
#include "engine/controls/controls.h"
#include "gtest/gtest.h"

TEST(NaturalCompare, Table) {
    const struct Case {
        const wchar_t * a;
        const wchar_t * b;
        int             order;
    } cases[] = {
        { L"a10b",    L"a9c",     -1 },   // b < c decides before the numbers do
        { L"a10",     L"a9",       1 },   // the numbers decide at the end
        { L"a10x5",   L"a9x5",     1 },   // ... or at the next pair of numbers
        { L"Item 08", L"Item 10",  1 },   // octal 0, then '8' against the end
        { L"a010",    L"a8",       0 },   // octal 010
        { L"0x1F",    L"31",       0 },
        { L"0X1f",    L"31",       0 },
        { L"0xg",     L"0xh",     -1 },   // no hexadecimal digit: the number is 0
        { L"abc",     L"abd",     -1 },
        { L"ab",      L"abc",     -1 },
        { L"",        L"",         0 },
        { L"7",       L"",         1 },
        { L"x1234567890123456789012345", L"x1234567890123456789012346", -1 },
        { L"x9234567890123456789012345", L"x1234567890123456789012345",  1 },
        { L"x1234567890123456789012345", L"x123456789012345678901234",   1 },
        { L"x1234567890123456789012345", L"x1234567890123456789012345",  0 },
        { L"\u00e9",  L"e",        1 },   // by character value
    };
    for (const Case & c : cases) {
        EXPECT_EQ(c.order, CtlNaturalCompare(c.a, c.b)) << testing::PrintToString(std::wstring(c.a)) << " "
            << testing::PrintToString(std::wstring(c.b));
        EXPECT_EQ(-c.order, CtlNaturalCompare(c.b, c.a)) << "reversed";
    }
}
