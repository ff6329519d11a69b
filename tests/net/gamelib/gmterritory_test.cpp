/*
 * Compares territory access, territory languages and account access masks with expected tables,
 * then tests the chat text filter. The chat tests go through ChatCheck, which runs the filter on a
 * guarded buffer and returns the text, the flags and the result together. A refused character
 * becomes "#" at its own position, and a line with a flag set returns 138 instead of 0.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "net/gamelib/gamelib.h"

// Territories 0 to 4 enter one another's districts and the international one. Territories 5 and 6
// enter only their own, and 7 enters none, not even its own.
TEST(GameTerritory, CompatibilityMatrix) {
    // Rows: territory 0 to 7; columns: the international district, then 0 to 7.
    static const char * const s_matrix[] = {
        "Y YYYYYNNN",
        "Y YYYYYNNN",
        "Y YYYYYNNN",
        "Y YYYYYNNN",
        "Y YYYYYNNN",
        "N NNNNNYNN",
        "N NNNNNNYN",
        "N NNNNNNNN",
    };
    for (int territory = 0; territory < 8; ++territory) {
        const char * row = s_matrix[territory];
        // Column 0 is the international district and column 1 a spacer, so district d stands at
        // row[2 + d]: the Y at row[7] of territory 5 is district 5.
        EXPECT_EQ(row[0] == 'Y', GameTerritoryIsCompatible(territory, GAME_TERRITORY_INTERNATIONAL)) << territory;
        for (int district = 0; district < 8; ++district)
            EXPECT_EQ(row[2 + district] == 'Y', GameTerritoryIsCompatible(territory, district))
                << territory << " entering " << district;
    }
    // A negative territory is refused even when both numbers are equal, and -1 is refused as a
    // district for territory 0, which may enter many others.
    EXPECT_FALSE(GameTerritoryIsCompatible(-1, 0));
    EXPECT_FALSE(GameTerritoryIsCompatible(0, -1));
    EXPECT_FALSE(GameTerritoryIsCompatible(-2, -2));
}

// Only territory 2 offers a choice. The others, negative numbers included, still get a list with
// language 0 in it, so a caller finds at least one entry.
TEST(GameTerritory, Languages) {
    for (int territory = -2; territory < 8; ++territory) {
        unsigned count = 99;
        const unsigned * list = GameTerritoryGetLanguages(territory, &count);
        const std::vector<unsigned> expected = territory == 2 ? std::vector<unsigned>{ 0, 2, 3, 4, 5, 9, 10 }
                                                              : std::vector<unsigned>{ 0 };
        EXPECT_EQ(expected, std::vector<unsigned>(list, list + count)) << territory;
    }
    // A language the territory lists comes back unchanged, and another one becomes 0: 9 stays 9 in
    // territory 2 but turns into 0 in territory 0. Languages 1 and 17 are missing even from the
    // long list.
    const struct { int territory; unsigned language, result; } cases[] = {
        { 2, 9, 9 }, { 2, 10, 10 }, { 2, 0, 0 }, { 2, 1, 0 }, { 2, 17, 0 }, { 0, 9, 0 }, { 3, 2, 0 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.result, GameTerritoryCheckLanguage(c.territory, c.language)) << c.territory << " " << c.language;
}

// The masks grow only when the mark is set in the high word. Types 10 and 12 then gain 0x2D in the
// low word; types 3 and 0 gain 0x3F there, and 0x20000 and 0x1 in the extra masks.
TEST(GameAccount, ExpandAccess) {
    const uint32_t MARK = GAME_ACCOUNT_ACCESS_MARK;
    const struct { unsigned type; uint32_t high; uint32_t low, extraLow, extraHigh; } cases[] = {
        { 10, MARK,            0x12D, 0x4, 0x8 },
        { 12, MARK | 0x1,      0x12D, 0x4, 0x8 },
        { 3,  MARK,            0x13F, 0x20004, 0x9 },
        { 0,  MARK,            0x13F, 0x20004, 0x9 },
        { 10, 0,               0x100, 0x4, 0x8 },
        { 3,  0,               0x100, 0x4, 0x8 },
        { 3,  ~MARK,           0x100, 0x4, 0x8 },
    };
    for (const auto & c : cases) {
        // The masks start with bits of their own to show that the expansion adds and does not
        // assign: 0x100 | 0x2D = 0x12D, and 0x4 | 0x20000 = 0x20004.
        uint32_t masks[2] = { 0x100, c.high };
        uint32_t extra[2] = { 0x4, 0x8 };
        GameAccountExpandAccess(masks, extra, c.type);
        EXPECT_EQ(c.low, masks[0]) << "type " << c.type << " high " << std::hex << c.high;
        // The mark stays set after the call. The ~MARK row shows that other high bits do not start
        // the expansion.
        EXPECT_EQ(c.high, masks[1]) << "type " << c.type;
        EXPECT_EQ(c.extraLow, extra[0]) << "type " << c.type << " high " << std::hex << c.high;
        EXPECT_EQ(c.extraHigh, extra[1]) << "type " << c.type << " high " << std::hex << c.high;
    }
}

namespace {

struct ChatChecked {
    std::wstring dst;
    unsigned     flags;
    unsigned     result;
};

// maxDstChars includes the terminator, so 4 leaves room for 3 characters. The buffer is two
// longer, and the first character past the limit must keep its fill value.
ChatChecked ChatCheck (const std::wstring & src, int ruleSet, bool allowAll = false, unsigned maxDstChars = 122) {
    std::vector<wchar_t> dst(maxDstChars + 2, 0xCCCC);
    // No case expects 0xDEAD, so flags that the filter never stores are noticed.
    ChatChecked out = { L"", 0xDEAD, 0xDEAD };
    out.result = GameChatTextCheck(dst.data(), src.c_str(), maxDstChars, ruleSet, allowAll, &out.flags);
    EXPECT_EQ(0xCCCC, dst[maxDstChars]) << "wrote past the destination";
    // Copies up to the first terminator, so this relies on the filter having stored one.
    out.dst = dst.data();
    return out;
}

} // namespace

TEST(GameChatTextCheck, BlocksByRuleSet) {
    // One character of each block 1 to 16, and whether each rule set takes it.
    static const wchar_t s_samples[] = {
        L'a', 0x00E9, 0x0416, 0x20AC, 0x266A, 0x300C, 0x3042, 0x30AB,
        0x3105, 0x3131, 0x4E2D, 0xD55C, 0xF900, 0xFF21, 0xFF76, 0xFFE5,
    };
    // The row is the rule set, and column b belongs to block b + 1. Set 1, for example, has a Y in
    // column 9 and so takes the sample of block 10, U+3131.
    static const char * const s_allowed[] = {
        "YYYYNNNNNNNNNNNN",
        "YYNYYYNNNYYYYYNY",
        "YYYYNNNNNNNNNNNN",
        "YYNYYYNNYNYNYYNY",
        "YYYYYYYYNNYYYYYY",
        "YYNYNYNNNNYNYYNY",
        "YYNYNYNNNNYNYYNY",
        "YYYYYYYYYYYYYYYY",
    };
    for (int set = 0; set < 8; ++set) {
        for (unsigned b = 0; b < 16; ++b) {
            const std::wstring line(1, s_samples[b]);
            const bool allowed = s_allowed[set][b] == 'Y';
            ChatChecked got = ChatCheck(line, set);
            EXPECT_EQ(allowed ? 0u : GAME_CHAT_FLAG_NOT_ALLOWED, got.flags) << "set " << set << " block " << b + 1;
            EXPECT_EQ(allowed ? line : L"#", got.dst) << "set " << set << " block " << b + 1;
            EXPECT_EQ(allowed ? 0u : 138u, got.result) << "set " << set << " block " << b + 1;
            // With allowAll the same sample must pass whatever the table says for the set.
            EXPECT_EQ(0u, ChatCheck(line, set, true).flags) << "allowAll, set " << set << " block " << b + 1;
        }
    }
    // A rule set beyond 7 reads as set 0.
    EXPECT_EQ(GAME_CHAT_FLAG_NOT_ALLOWED, ChatCheck(L"\u3042", 8).flags);
    EXPECT_EQ(GAME_CHAT_FLAG_NOT_ALLOWED, ChatCheck(L"\u3042", -2).flags);
    // The same character passes under set 4, so the two refusals above come from the fallback to
    // set 0 and not from the character itself.
    EXPECT_EQ(0u, ChatCheck(L"\u3042", 4).flags);
}

TEST(GameChatTextCheck, HangulAndIdeographs) {
    const std::wstring hangul = L"\uc548\ub155 \ud558\uc138\uc694";
    ChatChecked got = ChatCheck(hangul, 1);
    EXPECT_EQ(hangul, got.dst);
    EXPECT_EQ(0u, got.flags);
    EXPECT_EQ(0u, got.result);
    got = ChatCheck(hangul, 0);
    // The five syllables are marked one for one and the blank is kept, so the text keeps its
    // length.
    EXPECT_EQ(L"## ###", got.dst);
    EXPECT_EQ(GAME_CHAT_FLAG_NOT_ALLOWED, got.flags);
    EXPECT_EQ(138u, got.result);

    // Ideographs go by the rule set's repertoires, not by their block.
    const struct { wchar_t ch; int set; bool allowed; } cases[] = {
        { 0x4EEC, 5, true },  { 0x4EEC, 3, false }, { 0x4EEC, 1, false },   // simplified only
        { 0x4E02, 6, true },  { 0x4E02, 4, false },                         // further simplified chat
        { 0x570B, 3, true },  { 0x570B, 1, true },  { 0x570B, 4, true },    // traditional, Korean, Japanese 2
        { 0x5F0C, 4, true },  { 0x5F0C, 1, false },                         // Japanese level 2
        { 0x4E2D, 0, false }, { 0x4E2D, 2, false }, { 0x4E02, 7, true },
    };
    // U+4E2D belongs to every repertoire, so sets 0 and 2, which refuse it, cannot be drawing on
    // one. Set 7 takes even U+4E02, whose only repertoire bit is 0x80.
    for (const auto & c : cases)
        EXPECT_EQ(c.allowed ? 0u : GAME_CHAT_FLAG_NOT_ALLOWED, ChatCheck(std::wstring(1, c.ch), c.set).flags)
            << std::hex << (unsigned)c.ch << " set " << std::dec << c.set;
}

TEST(GameChatTextCheck, ControlsAndUnknownCharactersUnderEverySet) {
    // A tab, DEL, a character between blocks and a surrogate are refused even by set 7
    // and with everything allowed.
    for (int set = 0; set < 8; ++set) {
        for (bool allowAll : { false, true }) {
            // The surrogate has to stand last in the literal: a hex escape takes in all hex digits
            // that follow, so a letter such as "d" after it would become part of the number.
            ChatChecked got = ChatCheck(L"a\tb\u007fc\u0180d\xd800", set, allowAll);
            EXPECT_EQ(L"a#b#c#d#", got.dst) << "set " << set << " allowAll " << allowAll;
            EXPECT_EQ(GAME_CHAT_FLAG_INVALID_CHAR, got.flags) << "set " << set << " allowAll " << allowAll;
            EXPECT_EQ(138u, got.result);
        }
    }
    // Both kinds of refusal together.
    EXPECT_EQ(GAME_CHAT_FLAG_INVALID_CHAR | GAME_CHAT_FLAG_NOT_ALLOWED, ChatCheck(L"\t\uac00", 0).flags);
}

TEST(GameChatTextCheck, NoTerminatorWithinTheDestination) {
    ChatChecked got = ChatCheck(L"abcdef", 0, false, 4);
    EXPECT_EQ(L"abc", got.dst);
    EXPECT_EQ(GAME_CHAT_FLAG_NO_TERMINATOR, got.flags);
    EXPECT_EQ(138u, got.result);
    got = ChatCheck(L"abc", 0, false, 4);                    // the terminator just fits
    EXPECT_EQ(L"abc", got.dst);
    EXPECT_EQ(0u, got.flags);
    got = ChatCheck(L"\uac00\uac00\uac00\uac00", 0, false, 3);
    EXPECT_EQ(L"##", got.dst);
    // The two kept characters are still judged after a cut, so both flags appear. The name check
    // differs: there a cut name reports only that it is too long.
    EXPECT_EQ(GAME_CHAT_FLAG_NO_TERMINATOR | GAME_CHAT_FLAG_NOT_ALLOWED, got.flags);
    // An empty line raises no flag, unlike an empty name, which is too short.
    EXPECT_EQ(0u, ChatCheck(L"", 0).flags);
}
