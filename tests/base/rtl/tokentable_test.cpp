/*
 * Checks a keyword table built by Init from rows of text and value. Find accepts only a whole
 * keyword, MatchPrefix takes a keyword off the front of a text and moves the cursor past it, and
 * FindKeyword goes from value back to text. The lookups share one set of markup rows, whose order
 * decides which keyword a prefix match returns.
 */
#include <gtest/gtest.h>
#include "base/rtl/tokentable.h"

// Longer keywords stand before those they begin with; otherwise "<b" would catch "<br" and "<brx"
// in a prefix match.
static const TokenRow s_markup[] = {
    { L"<brx",      3 },
    { L"<br",       2 },
    { L"<b",        1 },
    { L"textFlow=", 5 },
    { L"text=",     4 },
};

// The slot count is the smallest power of two that is at least twice the rows: 3 rows need 6 and
// get 8, 5 need 10 and get 16.
TEST(CTokenTable, SlotCounts) {
    static const struct Case { unsigned rows, slots; } s_cases[] = {
        { 1, 2 }, { 2, 4 }, { 3, 8 }, { 4, 8 }, { 5, 16 },
    };
    for (const Case & c : s_cases) {
        CTokenTable table;
        table.Init(c.rows, s_markup);
        EXPECT_EQ(c.slots, table.SlotCount()) << c.rows << " rows";
    }
}

TEST(CTokenTable, FindWholeKeyword) {
    CTokenTable table;
    table.Init(ARRSIZE(s_markup), s_markup);
    static const struct Case { const wchar_t * text; int found; unsigned value; } s_cases[] = {
        { L"<br",        1, 2 },
        { L"<BR",        1, 2 },              // ASCII case ignored
        { L"<bRx",       1, 3 },
        { L"TEXTFLOW=",  1, 5 },
        { L"<br ",       0, TOKEN_NOT_FOUND },   // whole text only
        { L"<",          0, TOKEN_NOT_FOUND },   // shorter than every keyword
        { L"",           0, TOKEN_NOT_FOUND },
        { L"text",       0, TOKEN_NOT_FOUND },
    };
    for (const Case & c : s_cases) {
        // A start value no row uses, which proves that a miss writes TOKEN_NOT_FOUND instead of
        // leaving the output alone.
        unsigned value = 12345;
        EXPECT_EQ(c.found, table.Find(c.text, &value)) << "case " << (&c - s_cases);
        EXPECT_EQ(c.value, value) << "case " << (&c - s_cases);
    }
}

TEST(CTokenTable, MatchPrefixTakesTheFirstRow) {
    CTokenTable table;
    table.Init(ARRSIZE(s_markup), s_markup);
    static const struct Case { const wchar_t * text; int found; unsigned value, advance; } s_cases[] = {
        { L"<BRX>rest",        1, 3, 4 },
        { L"<br>",             1, 2, 3 },
        { L"<bold>",           1, 1, 2 },
        { L"TextFlow=left",    1, 5, 9 },
        { L"text=x",           1, 4, 5 },
        { L"texture",          0, TOKEN_NOT_FOUND, 0 },
        { L"<",                0, TOKEN_NOT_FOUND, 0 },
    };
    // A hit advances by the keyword's length, so "TextFlow=left" moves 9 characters and stops at
    // "left". A miss leaves the cursor where it was: "texture" fails at the "u", where "text="
    // needs "=".
    for (const Case & c : s_cases) {
        const wchar_t * cursor = c.text;
        unsigned value = 12345;
        EXPECT_EQ(c.found, table.MatchPrefix(&cursor, &value)) << "case " << (&c - s_cases);
        EXPECT_EQ(c.value, value) << "case " << (&c - s_cases);
        EXPECT_EQ(c.advance, (unsigned)(cursor - c.text)) << "case " << (&c - s_cases);
    }

    // Rows in the other order: the shorter keyword given first shadows the longer.
    static const TokenRow s_shortFirst[] = { { L"<b", 1 }, { L"<br", 2 } };
    CTokenTable shadowed;
    shadowed.Init(ARRSIZE(s_shortFirst), s_shortFirst);
    const wchar_t * cursor = L"<br>";
    unsigned value;
    EXPECT_EQ(1, shadowed.MatchPrefix(&cursor, &value));
    EXPECT_EQ(1u, value);
}

TEST(CTokenTable, KeywordFromValue) {
    CTokenTable table;
    table.Init(ARRSIZE(s_markup), s_markup);
    for (const TokenRow & row : s_markup)
        EXPECT_STREQ(row.keyword, table.FindKeyword(row.value));
    EXPECT_EQ(nullptr, table.FindKeyword(99));
    // Never given rows, so a lookup must cope with a table on which Init has not run.
    CTokenTable empty;
    EXPECT_EQ(nullptr, empty.FindKeyword(0));
}

TEST(CTokenTableDeath, BadRows) {
    static const TokenRow s_empty[] = { { L"a", 1 }, { L"", 2 } };
    // The empty keyword is in the second row, so a valid first row doesn't get the table accepted.
    EXPECT_EXIT({ CTokenTable t; t.Init(2, s_empty); }, ::testing::ExitedWithCode(1), "m_hashLength");
    EXPECT_EXIT({ CTokenTable t; t.Init(0, s_empty); }, ::testing::ExitedWithCode(1), "count");
}
