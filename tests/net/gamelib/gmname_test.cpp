/*
 * Runs the name, e-mail, password and ideograph functions over tables of inputs with exact
 * expected results. The name tables go through ExpectCases, which passes each row to Check; Check
 * calls the function on a guarded buffer and hands back the text, the broken-rule flags and the
 * room left. In the flags 0x01 is too long, 0x02 too short, 0x04 no character of the mode's own
 * script, 0x08 one word, 0x10 foreign or misplaced, 0x20 a digit and 0x40 a blank. A refused
 * character shows as "#" at its own position.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "net/gamelib/gamelib.h"
#include "gamelibtest.h"

using namespace gamelibtest;

namespace {

// One signature for the character, guild and tag checks, so that the same helpers can run all
// three. The marked copy goes to dst, and both results are stored through the last two pointers.
typedef void (* NameCheck) (wchar_t dst[], const wchar_t src[], unsigned cchMaxDst, unsigned nameMode,
    unsigned * failedRuleFlags, unsigned * vacantEnglishCount);

// The outcome of one call, copied out of the buffer before that goes away. vacant is the room left
// under the maximum: "Ab Cd" uses 5 of 19, which leaves 14.
struct Checked {
    std::wstring dst;
    unsigned     flags;
    unsigned     vacant;
};

// Holds 32 characters and the terminator, so a name can pass even the longest maximum in these
// tables, 31 for guild names, before the destination cuts it.
const unsigned NAME_ENTRY_CHARS = 33;      // the name-entry control's destination

// The buffer is four characters longer than the function is told, so a write just past the end
// lands in memory the test owns and is reported.
Checked Check (NameCheck check, unsigned mode, const std::wstring & src, unsigned cchMaxDst = NAME_ENTRY_CHARS) {
    std::vector<wchar_t> dst(cchMaxDst + 4, SENTINEL);
    // No table expects 0xDEAD, so an output the function leaves unwritten fails its comparison.
    Checked out = { L"", 0xDEAD, 0xDEAD };
    check(dst.data(), src.c_str(), cchMaxDst, mode, &out.flags, &out.vacant);
    for (size_t i = cchMaxDst; i < dst.size(); ++i)
        EXPECT_EQ(SENTINEL, dst[i]) << "wrote past the destination for " << src.c_str();
    // The scan is bounded by cchMaxDst. If the terminator is missing, the expectation below
    // reports it, and the assign still copies only what lies within the destination.
    size_t end = 0;
    while (end < cchMaxDst && dst[end])
        ++end;
    EXPECT_LT(end, cchMaxDst) << "no terminator within the destination for " << src.c_str();
    out.dst.assign(dst.data(), end);
    return out;
}

// flags is the exact mask and not a minimum: the comparison is for equality, so one broken rule
// too many fails a row just as a missing one does.
struct Case {
    const wchar_t * src;
    const wchar_t * dst;
    unsigned        flags;
    unsigned        vacant;
};

// The expectations do not stop the test, so one wrong row does not hide the rows after it; the
// mode and the source text identify the row in the report.
void ExpectCases (NameCheck check, unsigned mode, const Case * cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Case & c = cases[i];
        Checked got = Check(check, mode, c.src);
        // One side is a std::wstring, so this compares the text and not two pointers.
        EXPECT_EQ(c.dst, got.dst) << "mode " << mode << ": " << c.src;
        EXPECT_EQ(c.flags, got.flags) << "mode " << mode << ": " << c.src;
        EXPECT_EQ(c.vacant, got.vacant) << "mode " << mode << ": " << c.src;
    }
}

// Taking the table by reference lets the compiler deduce N, so rows can be added without keeping a
// count in step.
template <size_t N>
void ExpectCases (NameCheck check, unsigned mode, const Case (& cases)[N]) {
    ExpectCases(check, mode, cases, N);
}

} // namespace

// Marks count as characters: "Ab  Cd" is 6 long with one blank marked, so 19 - 6 leaves 13. In "A
// b" the small letter cannot open the second word and gives 0x10, but the blank still makes two
// words, so 0x08 stays clear.
TEST(GameNameCheck, EnglishCharacterNames) {
    // Rules 0x3B, 3 to 19 characters.
    const Case cases[] = {
        { L"Ab Cd",        L"Ab Cd",        0,    14 },
        { L"Mary Jane Ox", L"Mary Jane Ox", 0,    7 },
        { L"ab Cd",        L"#b Cd",        0x10, 14 },   // a lower-case letter cannot start
        { L"Abcd",         L"Abcd",         0x08, 15 },   // one word
        { L"Ab  Cd",       L"Ab #Cd",       0x10, 13 },   // the second blank is misplaced
        { L"Ab Cd ",       L"Ab Cd#",       0x10, 13 },   // a trailing blank
        { L" Ab Cd",       L"#Ab Cd",       0x10, 13 },   // a leading blank
        { L"AB Cd",        L"A# Cd",        0x10, 14 },   // no capital after a letter
        { L"A b",          L"A #",          0x10, 16 },
        { L"Ab C3",        L"Ab C#",        0x20, 14 },   // digits are refused
        { L"Ab 3Cd",       L"Ab #Cd",       0x20, 13 },   // a capital may follow a digit
        { L"Ab 3cd",       L"Ab #cd",       0x20, 13 },   // and so may a small letter
        { L"Ab C\u00e9",   L"Ab C#",        0x10, 14 },   // other scripts are foreign
        { L"Ab C-d",       L"Ab C#d",       0x10, 13 },
        { L"Ab C\u4e2d",   L"Ab C#",        0x10, 14 },
        { L"Ab",           L"Ab",           0x0A, 17 },
        { L"",             L"",             0x0A, 19 },   // empty: too short, one word
    };
    // An ideograph counts once in this mode: its row has 5 characters and leaves 14. The double
    // width applies in the Chinese and Japanese character names tested further down.
    ExpectCases(GameNameCheckCharacter, NAME_MODE_ENGLISH, cases);
}

// Guild names share the minimum of 3 but may run to 31: the first row is 29 characters long and
// leaves 2.
TEST(GameNameCheck, EnglishGuildNamesAndTags) {
    const Case guilds[] = {
        { L"Order Of The Long Night Watch", L"Order Of The Long Night Watch", 0, 2 },
        { L"Ab",                            L"Ab",                            0x0A, 29 },
    };
    ExpectCases(GameNameCheckGuild, NAME_MODE_ENGLISH, guilds);

    // Tags: rules 0x73, 2 to 4 characters; any first character, capitals after letters.
    const Case tags[] = {
        { L"ABC",   L"ABC",   0,    1 },
        { L"aBc",   L"aBc",   0,    1 },
        { L"A B",   L"A#B",   0x40, 1 },   // blanks are refused
        { L"AB1",   L"AB#",   0x20, 1 },
        { L"A",     L"A",     0x02, 3 },
        { L"A.B",   L"A#B",   0x10, 1 },
        { L"ABCDE", L"ABCD#", 0x01, 0 },
        { L"",      L"",      0x0A, 4 },
    };
    // "ABCDE" is one over the maximum of 4, so the fifth letter is marked and no room is left. The
    // empty tag is expected to report 0x08 although 0x73 does not contain that bit, while the
    // one-letter tag reports 0x02 alone.
    ExpectCases(GameNameCheckTag, NAME_MODE_ENGLISH, tags);
}

// Two limits work in turn. The destination drops what does not fit, then the name's maximum marks
// the remaining excess instead of dropping it. Either one by itself sets 0x01.
TEST(GameNameCheck, CutAtTheMaximumOrTheDestination) {
    // 22 characters against a maximum of 19: the first 19 stay, the rest show "#".
    Checked got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"Abcdefghij Klmnopqrstu");
    EXPECT_EQ(L"Abcdefghij Klmnopqr###", got.dst);
    EXPECT_EQ(0x01u, got.flags);
    EXPECT_EQ(0u, got.vacant);

    // No terminator within the destination: cut to cchMaxDst - 1, then to the maximum.
    got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"A" + std::wstring(39, L'b'));
    // Of 40 characters 32 fit the destination. The first 19 stay as typed, and the other 32 - 19 =
    // 13 turn into marks.
    EXPECT_EQ(L"A" + std::wstring(18, L'b') + std::wstring(13, L'#'), got.dst);
    EXPECT_EQ(0x01u, got.flags);
    got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"Ab Cde", 6);
    // Six characters need seven places, so the last one is dropped. The five that stay are well
    // under the maximum of 19, so here 0x01 comes from the cut alone.
    EXPECT_EQ(L"Ab Cd", got.dst);
    EXPECT_EQ(0x01u, got.flags);
    // Until the name fits, too long is all it is told: the marks show, the rules they
    // broke wait for the terminator.
    got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"ab 1d  Ef", 8);
    // Seven characters are kept. The small "a", the digit and the second blank are marked, yet
    // neither 0x10 nor 0x20 is in the flags.
    EXPECT_EQ(L"#b #d #", got.dst);
    EXPECT_EQ(0x01u, got.flags);
    got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"ab 1d  E", 9);
    // Eight characters and the terminator fill the nine places exactly, so the same three marks
    // are now reported as 0x10 and 0x20.
    EXPECT_EQ(L"#b #d #E", got.dst);
    EXPECT_EQ(0x30u, got.flags);
    got = Check(GameNameCheckCharacter, NAME_MODE_ENGLISH, L"Ab Cd", 6);     // the terminator just fits
    EXPECT_EQ(L"Ab Cd", got.dst);
    EXPECT_EQ(0u, got.flags);

    // Wide characters count twice: eight ideographs fill the maximum of 16, a ninth
    // shows "#"; the cut counts from the end by width.
    got = Check(GameNameCheckCharacter, NAME_MODE_CHINESE_SIMPLIFIED, std::wstring(9, L'\u4e2d'));
    EXPECT_EQ(std::wstring(8, L'\u4e2d') + L"#", got.dst);
    EXPECT_EQ(0x01u, got.flags);
    EXPECT_EQ(0u, got.vacant);
    got = Check(GameNameCheckCharacter, NAME_MODE_CHINESE_SIMPLIFIED, L"Ab" + std::wstring(8, L'\u4e2d'));
    // The width is 2 + 8 x 2 = 18, which is 2 over the maximum. One ideograph from the end covers
    // that, so a single mark is enough and the two letters are untouched.
    EXPECT_EQ(L"Ab" + std::wstring(7, L'\u4e2d') + L"#", got.dst);
    EXPECT_EQ(0x01u, got.flags);
}

// Width follows the source character and not its mark. An ideograph outside the repertoire still
// counts 2, so U+4E2D with U+4E02 leaves 16 - 4 = 12, while the refused kana count 1 each and
// leave 14. Those two counted characters are also below the minimum of 4, which adds 0x02 to the
// foreign and no-ideograph flags.
TEST(GameNameCheck, Chinese) {
    // Simplified: rules 0x77, 4 to 16 counted characters, ideographs of GB 2312.
    const Case simplified[] = {
        { L"\u4e2d",        L"\u4e2d",       0x02, 14 },   // one ideograph counts 2
        { L"\u4e2d\u6587",  L"\u4e2d\u6587", 0,    12 },
        { L"\u4e2d\u4eec",  L"\u4e2d\u4eec", 0,    12 },
        { L"\u4e2d\u4e02",  L"\u4e2d#",      0x10, 12 },   // outside the name repertoire
        { L"\u4e2d \u6587", L"\u4e2d#\u6587", 0x40, 11 },
        { L"\u4e2d\u65871", L"\u4e2d\u6587#", 0x20, 11 },
        { L"Ab\u4e2d",      L"Ab\u4e2d",     0,    12 },
        { L"\u4e2dab",      L"\u4e2dab",     0,    12 },   // small letters follow ideographs
        { L"\u4e2dAb",      L"\u4e2d#b",     0x10, 12 },   // capitals do not
        { L"Abcd",          L"Abcd",         0x04, 12 },   // no ideograph
        { L"\u30ab\u30bf",  L"##",           0x16, 14 },   // kana are foreign here
        { L"",              L"",             0x06, 16 },
    };
    // Latin letters may stand beside ideographs but cannot replace them: "Abcd" meets the minimum
    // of 4 and breaks only 0x04.
    ExpectCases(GameNameCheckCharacter, NAME_MODE_CHINESE_SIMPLIFIED, simplified);

    // Traditional: 3 to 16, ideographs of Big5 level 1.
    const Case traditional[] = {
        { L"\u570b\u5b57", L"\u570b\u5b57", 0,    12 },
        { L"\u4e2d\u4eec", L"\u4e2d#",      0x10, 12 },   // a simplified-only form
        { L"\u4e2d",       L"\u4e2d",       0x02, 14 },
    };
    // One ideograph counts 2 and misses the minimum of 3, two count 4 and pass. U+4EEC is accepted
    // in the simplified table and marked here, so the two modes must keep separate repertoires.
    ExpectCases(GameNameCheckCharacter, NAME_MODE_CHINESE_TRADITIONAL, traditional);

    // Tags count every character once.
    const Case tags[] = {
        { L"\u4e2d\u6587",             L"\u4e2d\u6587",             0,    2 },
        { L"\u4e2d\u6587\u4e2d\u6587", L"\u4e2d\u6587\u4e2d\u6587", 0,    0 },
        { L"\u4e2d",                   L"\u4e2d",                   0x02, 3 },
    };
    // Counted once each, four ideographs fill the tag maximum of 4 exactly; at double width they
    // would need 8.
    ExpectCases(GameNameCheckTag, NAME_MODE_CHINESE_SIMPLIFIED, tags);
}

// Kana, kanji and the two marks count 2, even when refused for their place or level, so three of
// them leave 16 - 6 = 10. Refused Hangul count 1 each and leave 14.
TEST(GameNameCheck, Japanese) {
    // Rules 0x77, 4 to 16 counted characters; kanji of JIS level 1, kana, U+30FB, U+30FC.
    const Case cases[] = {
        { L"\u30ab\u30bf",        L"\u30ab\u30bf",        0,    12 },
        { L"\u304b\u305f",        L"\u304b\u305f",        0,    12 },
        { L"\u65e5\u672c",        L"\u65e5\u672c",        0,    12 },
        { L"\u30ab\u30bf\u30fb",  L"\u30ab\u30bf#",       0x10, 10 },   // ends in a middle dot
        { L"\u30ab\u30fb\u30bf",  L"\u30ab\u30fb\u30bf",  0,    10 },
        { L"\u30fb\u30ab\u30bf",  L"#\u30ab\u30bf",       0x10, 10 },   // nothing before the dot
        { L"\u30ab\u30fc\u30bf",  L"\u30ab\u30fc\u30bf",  0,    10 },
        { L"Ab\u30fc\u30bf",      L"Ab#\u30bf",           0x10, 10 },   // the mark follows kana or kanji only
        { L"Ab\u30fb\u30bf",      L"Ab\u30fb\u30bf",      0,    10 },
        { L"\u5f0c\u672c",        L"#\u672c",             0x10, 12 },   // a level-2 kanji
        { L"\u30ab \u30bf",       L"\u30ab#\u30bf",       0x40, 11 },
        { L"\u30ab\u30bf ",       L"\u30ab\u30bf#",       0x50, 11 },
        { L"Abcd",                L"Abcd",                0x04, 12 },
        { L"\ud55c\uae00",        L"##",                  0x16, 14 },   // Hangul is foreign here
    };
    // An inner blank breaks only 0x40. At the end of the name it breaks the placement rule as
    // well, which gives 0x40 + 0x10 = 0x50.
    ExpectCases(GameNameCheckCharacter, NAME_MODE_JAPANESE, cases);
}

// 0x17 lacks the bits 0x20 and 0x40, so digits and inner blanks pass. The placement rule 0x10
// still applies and marks the second of two blanks or a trailing one.
TEST(GameNameCheck, KoreanDigitsAndSpacesUnderEachRule) {
    // Character names (rules 0x17, 3 to 19): digits and single inner blanks are allowed.
    const Case names[] = {
        { L"\ud55c\uae00\uc774",   L"\ud55c\uae00\uc774",   0,    16 },
        { L"\ud55c\uae001",        L"\ud55c\uae001",        0,    16 },
        { L"\ud55c1a",             L"\ud55c1a",             0,    16 },   // a small letter after a digit
        { L"\ud55c \uae00",        L"\ud55c \uae00",        0,    16 },
        { L"\ud55c  \uae00",       L"\ud55c #\uae00",       0x10, 15 },
        { L"\ud55c\uae00 ",        L"\ud55c\uae00#",        0x10, 16 },
        { L"Abc",                  L"Abc",                  0x04, 16 },   // no Hangul
        { L"\ud55c\uae00",         L"\ud55c\uae00",         0x02, 17 },   // Hangul counts once
        { L"\ud55c\uae00\u4e2d",   L"\ud55c\uae00#",        0x10, 16 },
    };
    // Two Hangul are below the minimum of 3 and leave 19 - 2 = 17, whereas two kana in the
    // Japanese mode count 4 and are long enough.
    ExpectCases(GameNameCheckCharacter, NAME_MODE_KOREAN, names);

    // Tags (rules 0x73): digits and blanks are refused.
    const Case tags[] = {
        { L"\ud55c\uae00",  L"\ud55c\uae00",  0,    2 },
        { L"\ud55c1",       L"\ud55c#",       0x20, 2 },
        { L"\ud55c \uae00", L"\ud55c#\uae00", 0x40, 1 },
        { L"Ab",            L"Ab",            0,    2 },
    };
    // The tag rules do not contain 0x04, which is why "Ab" passes here while "Abc" fails as a
    // Korean character name.
    ExpectCases(GameNameCheckTag, NAME_MODE_KOREAN, tags);
}

// The loop goes one mode past the last. That mode gets rules and limits of 0, but the tag rules
// are 0x73 whatever the mode, so they are compared without looking at known.
TEST(GameNameCheck, RulesLimitsAndModes) {
    // Indexed by mode, so the rows must stay in the order of the mode numbers and there must be
    // one for each mode below NAME_MODES. Character and guild names share a minimum, hence the
    // single column for it.
    const struct { unsigned rules, charMin, charMax, guildMax; } byMode[] = {
        { 0x77, 4, 16, 16 }, { 0x77, 3, 16, 16 }, { 0x3B, 3, 19, 31 }, { 0x77, 4, 16, 16 }, { 0x17, 3, 19, 31 },
    };
    for (unsigned mode = 0; mode <= NAME_MODES; ++mode) {
        const bool known = mode < NAME_MODES;
        // No row expects 99, so a first getter that stores nothing is noticed.
        unsigned lo = 99, hi = 99;
        EXPECT_EQ(known ? byMode[mode].rules : 0, GameNameGetRules(mode)) << mode;
        EXPECT_EQ(0x73u, GameNameGetTagRules(mode)) << mode;
        GameNameGetCharacterLimits(mode, &lo, &hi);
        EXPECT_EQ(known ? byMode[mode].charMin : 0, lo) << mode;
        EXPECT_EQ(known ? byMode[mode].charMax : 0, hi) << mode;
        GameNameGetGuildLimits(mode, &lo, &hi);
        EXPECT_EQ(known ? byMode[mode].charMin : 0, lo) << mode;
        EXPECT_EQ(known ? byMode[mode].guildMax : 0, hi) << mode;
        GameNameGetTagLimits(mode, &lo, &hi);
        EXPECT_EQ(known ? 2u : 0, lo) << mode;
        EXPECT_EQ(known ? 4u : 0, hi) << mode;
    }

    // Copying the list into a vector lets one comparison catch a wrong length, a wrong entry or a
    // wrong order.
    auto modes = [] (const unsigned * list, unsigned count) { return std::vector<unsigned>(list, list + count); };
    // Where a territory has a mode of its own, that mode comes first and mode 2, the English one,
    // second. The tag list holds just the first entry of the name list. Unlisted numbers such as
    // -2 fall back to mode 2.
    const struct { int territory; std::vector<unsigned> names, tags; } byTerritory[] = {
        { 0, { 2 }, { 2 } },    { 1, { 4, 2 }, { 4 } }, { 2, { 2 }, { 2 } },    { 3, { 1, 2 }, { 1 } },
        { 4, { 3, 2 }, { 3 } }, { 5, { 0, 2 }, { 0 } }, { 6, { 0, 2 }, { 0 } }, { 7, { 2 }, { 2 } },
        { -2, { 2 }, { 2 } },
    };
    for (const auto & t : byTerritory) {
        unsigned count = 99;
        const unsigned * list = GameNameGetModes(t.territory, &count);
        EXPECT_EQ(t.names, modes(list, count)) << "territory " << t.territory;
        list = GameNameGetTagModes(t.territory, &count);
        EXPECT_EQ(t.tags, modes(list, count)) << "territory " << t.territory;
    }
}

// NAME_MODES is the smallest mode out of range. The limit getters answer it with zeros, but the
// check itself asserts and ends the process.
TEST(GameNameCheck, CallerMistakesAssert) {
    wchar_t dst[NAME_ENTRY_CHARS];
    unsigned flags, vacant;
    // The pattern is a regular expression matched against the error output of the child process,
    // so the parentheses have to be escaped.
    EXPECT_DEATH(GameNameCheckCharacter(dst, L"Ab Cd", NAME_ENTRY_CHARS, NAME_MODES, &flags, &vacant),
        "\\(unsigned\\)nameMode < NAME_MODES");
}

// Outer blanks go, a run of blanks, tabs and line ends becomes one blank, and each word keeps a
// capital only at its start. A result of one character or none returns 27, but the tidied text is
// stored all the same.
TEST(GameNameNormalize, TidiesTypedNames) {
    const struct { const wchar_t * src, * dst; unsigned result; } cases[] = {
        { L"  aLIce   oF\tthe \r\n woods  ", L"Alice Of The Woods", 0 },
        { L"bob",                           L"Bob",                0 },
        { L"x",                             L"X",                  27 },
        { L"  x  ",                         L"X",                  27 },
        { L"a b",                           L"A B",                0 },
        { L"",                              L"",                   27 },
        { L" \t ",                          L"",                   27 },
        { L"\u00e9MILE zOLA",               L"\u00e9mile Zola",    0 },   // only ASCII letters change case
    };
    for (const auto & c : cases) {
        // The function edits its argument in place, so every row needs a writable copy. In the
        // empty row name[0] is the string's terminator, so the pointer is still valid.
        std::wstring name = c.src;
        EXPECT_EQ(c.result, GameNameNormalize(&name[0])) << c.src;
        // Going through c_str stops at the terminator the function stored; the size kept by name
        // is still that of the untidied text.
        EXPECT_EQ(c.dst, std::wstring(name.c_str())) << c.src;
    }
}

// 27 means a needed part is missing: text before the "@", the "@" itself or a dot after it. 28
// means a character had to be marked.
TEST(GameNameValidate, EmailAddresses) {
    const unsigned NO_DOT = NAME_EMAIL_FLAG_NO_DOMAIN_DOT;
    // With this flag ";" and the backslash are accepted, and in the rows that also set NO_DOT the
    // backslash can do the work of the "@", though not as the first character.
    const unsigned DOMAIN = NAME_EMAIL_FLAG_DOMAIN_USER;
    const struct { const wchar_t * src; unsigned flags; const wchar_t * dst; unsigned result; } cases[] = {
        { L"first.last@example.com",  0,      L"first.last@example.com",  0 },
        { L"First.Last@Example.COM",  0,      L"first.last@example.com",  0 },
        { L"user+tag_1-x@mail.example.org", 0, L"user+tag_1-x@mail.example.org", 0 },
        { L"user@examplecom",         0,      L"user@examplecom",         27 },   // no dot after the "@"
        { L"user.example.com",        0,      L"user.example.com",        27 },   // no "@"
        { L"@example.com",            0,      L"@example.com",            27 },
        { L"",                        0,      L"",                        27 },
        { L"user..x@example.com",     0,      L"user.#x@example.com",     28 },
        { L"user@example.com.",       0,      L"user@example.com#",       28 },
        { L"user@example.co-",        0,      L"user@example.co#",        28 },   // must end in a letter or digit
        { L"user.@example.com",       0,      L"user.#example.com",       28 },
        { L"user@.example.com",       0,      L"user@#example.com",       28 },
        { L"a@b@c.d",                 0,      L"a@b#c.d",                 28 },
        { L"user@ex+ample.com",       0,      L"user@ex#ample.com",       28 },
        { L"us er@example.com",       0,      L"us#er@example.com",       28 },
        { L"\u00fcser@example.com",   0,      L"#ser@example.com",        28 },
        { L"user@example",            NO_DOT, L"user@example",            0 },
        { L"user",                    NO_DOT, L"user",                    27 },
        { L"Domain\\User",            NO_DOT | DOMAIN, L"domain\\user",   0 },
        { L"domain\\user",            NO_DOT, L"domain#user",             27 },
        { L"\\user",                  NO_DOT | DOMAIN, L"\\user",         27 },
        { L"a;b@c.d",                 DOMAIN, L"a;b@c.d",                 0 },
        { L"a;b@c.d",                 0,      L"a#b@c.d",                 28 },
    };
    for (const auto & c : cases) {
        wchar_t dst[64];
        EXPECT_EQ(c.result, GameNameValidate(dst, c.src, 64, c.flags)) << c.src << " flags " << c.flags;
        EXPECT_EQ(std::wstring(c.dst), dst) << c.src << " flags " << c.flags;
    }

    // No terminator within the destination: cut, and 30.
    wchar_t dst[16];
    std::fill(dst, dst + 16, SENTINEL);
    // Seven characters and the terminator fit in 8. The kept "abc@def" has no dot after the "@",
    // which would give 27 by itself, so the cut must be reported first.
    EXPECT_EQ(30u, GameNameValidate(dst, L"abc@def.gh", 8, 0));
    EXPECT_EQ(std::wstring(L"abc@def"), dst);
    // The array is longer than the size passed in, so a write at index 8 would show.
    EXPECT_EQ(SENTINEL, dst[8]);
    EXPECT_EQ(0u, GameNameValidate(dst, L"abc@d.gh", 9, 0));      // the terminator just fits
}

TEST(GameNameValidate, EmailCharactersAndPasswords) {
    // Covers all 16-bit values. Capitals are refused at this level, although GameNameValidate
    // accepts them and stores small letters. ASSERT ends the test at the first wrong value, which
    // avoids thousands of reports.
    for (unsigned ch = 0; ch < 0x10000; ++ch) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.'
            || ch == '@' || ch == '_';
        const bool domain = ch == ';' || ch == '\\';
        ASSERT_EQ(plain, ValidateEmailChar((wchar_t)ch, 0)) << std::hex << ch;
        ASSERT_EQ(plain || domain, ValidateEmailChar((wchar_t)ch, NAME_EMAIL_FLAG_DOMAIN_USER)) << std::hex << ch;
    }
    EXPECT_FALSE(GamePasswordIsLongEnough(L""));
    // Six characters are refused and seven accepted, which pins the minimum at 7.
    EXPECT_FALSE(GamePasswordIsLongEnough(L"123456"));
    EXPECT_TRUE(GamePasswordIsLongEnough(L"1234567"));
    EXPECT_TRUE(GamePasswordIsLongEnough(L"a much longer passphrase"));
}

// The result is a mask of the repertoires that hold the character, and 0 outside U+4E00 to U+9FA5;
// the first two rows lie one step beyond either end.
TEST(IdeographGetSets, RepertoiresAndRange) {
    const struct { unsigned ch, sets; } cases[] = {
        { 0x4DFF, 0 },    { 0x9FA6, 0 },    { 0x0041, 0 },    { 0xAC00, 0 },
        { 0x4E2D, 0x55 },     // common to every repertoire
        { 0x4EEC, 0x40 },     // simplified only
        { 0x4E02, 0x80 },     // further simplified chat
        { 0x4E9C, 0x84 },     // Japanese level 1 form
        { 0x5F0C, 0x88 },     // Japanese level 2
        { 0x570B, 0x99 },     // traditional, Korean and Japanese level 2
        { 0x4E10, 0x5A },     // Korean further set
    };
    // These masks match the name tests above: U+4EEC has 0x40 and is accepted in simplified names,
    // U+4E02 has 0x80 alone and is marked there.
    for (const auto & c : cases)
        EXPECT_EQ(c.sets, IdeographGetSets((wchar_t)c.ch)) << std::hex << c.ch;
    // The unrestricted chat rule set relies on every ideograph having a set.
    for (unsigned ch = 0x4E00; ch <= 0x9FA5; ++ch)
        ASSERT_NE(0u, IdeographGetSets((wchar_t)ch)) << std::hex << ch;
}
