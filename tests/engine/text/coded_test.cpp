// Coded strings: the word format of the encoders, validation, filtering, the buffer
// pool and the encrypted-string table.
#include <gtest/gtest.h>
#include "engine/text/texttest.h"
#include "support/loglines.h"

using namespace texttest;

namespace {

// Plain 16-bit words, so that expected strings can be written as number lists and compared with
// what Words returns.
typedef std::vector<uint16_t> W;

// Gives the three outcomes a lookup can have: 7 a valid string, 9 a string whose id word is below
// 0x100, and any other number null.
const CodedString * LookupPlayer (unsigned number) {
    if (number == 7)
        return TextFromId(6);
    if (number == 9) {
        // Static, because the caller reads the words after this function has returned.
        static const CodedString s_invalid[] = { 0x00FF, 0 };
        return s_invalid;
    }
    return nullptr;
}

// Nested coded strings `levels` deep: id 5 with code 10 holding the next level.
std::vector<wchar_t> Nested (unsigned levels) {
    // Nested(2) gives 0x105, 0x10A, 0x105, TERM_INTERMEDIATE, 0. The innermost level has no
    // parameter, and the outermost is closed by the final 0, so there is one terminator fewer than
    // levels.
    std::vector<wchar_t> words;
    for (unsigned i = 0; i < levels; ++i) {
        words.push_back(0x105);
        if (i + 1 < levels)
            words.push_back(0x10A);
    }
    for (unsigned i = 1; i < levels; ++i)
        words.push_back(TERM_INTERMEDIATE);
    words.push_back(0);
    return words;
}

} // namespace

TEST_F(TextTest, EncodersWriteTheWordFormat) {
    static const CodedString s_id5[] = { 0x105, 0 };
    // Id 5 followed by a key value of two words, then code 1 with the number 7. The last case
    // below must replace the parameter and leave the key words as they are.
    static const CodedString s_keyed[] = { 0x105, 0x8101, 0x100, 0x101, 0x107, 0 };
    TArray<wchar_t> array;
    // Puts id 5 into the array, so that the "append" case has a string to join id 6 to.
    TextEncodeToBuffer(&array, 5);
    struct Case { const char * name; const CodedString * coded; W words; };
    // Numbers are written in base 0x7F00, highest digit first, each digit plus 0x100, with 0x8000
    // added on all words but the last. So 100297 = 3 * 32512 + 2761 becomes 0x8103, 0x0BC9. A
    // parameter's code is one word, 0x100 plus the code; literals and nested strings end with 1,
    // and 2 joins two strings.
    const Case cases[] = {
        { "id 0", TextFromId(0), { 0x100, 0 } },
        { "32512 as a number", TextEncode(5, 1, 32512u, 0), { 0x105, 0x101, 0x8101, 0x100, 0 } },
        { "id 100297", TextFromId(100297), { 0x8103, 0x0BC9, 0 } },
        { "largest number", TextEncode(5, 6, 4294967295u, 0), { 0x105, 0x106, 0x8104, 0x8908, 0x08FF, 0 } },
        { "escapes", TextEncode(5, 7, L"a[b]\\", 0), { 0x105, 0x107, 'a', '\\', '[', 'b', '\\', ']', '\\', '\\', 1, 0 } },
        { "empty literal", TextEncode(5, 9, L"", 0), { 0x105, 0x109, 1, 0 } },
        { "control characters dropped", TextEncode(5, 8, L"\x01" L"a\tb\x09", 0), { 0x105, 0x108, 'a', 'b', 1, 0 } },
        { "nested", TextEncode(7, 10, s_id5, 0), { 0x107, 0x10A, 0x105, 1, 0 } },
        { "append", TextAppendId(&array, 6), { 0x105, 2, 0x106, 0 } },
        { "concat", TextConcatEncode(s_id5, 6, 2, 3u, 0), { 0x105, 2, 0x106, 0x102, 0x103, 0 } },
        { "concat to empty", TextConcat(L"", s_id5), { 0x105, 0 } },
        { "new parameters, key kept", TextEncodeCoded(s_keyed, 2, 1u, 9, L"x", 0),
          { 0x105, 0x8101, 0x100, 0x102, 0x101, 0x109, 'x', 1, 0 } },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.words, Words(c.coded)) << c.name;
}

TEST_F(TextTest, ValidationFollowsTheGrammar) {
    std::vector<wchar_t> deepest = Nested(TEXT_NEST_MAX), tooDeep = Nested(TEXT_NEST_MAX + 1);
    // `parses` is the parser's verdict on the whole word range, `coded` that of TextValidateCoded,
    // which is given no length and stops at the first 0. They differ for words after a 0, and for
    // a text that starts with a join or a literal segment, which parses but is no coded string.
    struct Case { const char * name; std::vector<wchar_t> words; bool parses; bool coded; };
    const Case cases[] = {
        { "two-word id", { 0x8101, 0x100, 0 }, true, true },
        { "id word below 0x100", { 0x00FF, 0 }, false, false },
        { "key value", { 0x105, 0x8101, 0x100, 0x101, 0x105, 0 }, true, true },
        { "code 0x110", { 0x105, 0x110, 0x105, 0 }, false, false },
        { "character 5 in a literal", { 0x105, 0x107, 'a', 5, 1, 0 }, false, false },
        { "0 before the end", { 0x105, 0, 0x106, 0 }, false, true },   // the text ends at its first 0
        { "begins with a join", { 2, 0x105, 0 }, true, false },
        { "literal segment first", { 3, 'a', 1, 0x105, 0 }, true, false },
        { "literal then join", { 0x105, 3, 'a', 1, 2, 0x106, 0 }, true, true },
        { "nested string ends with 0", { 0x105, 0x10A, 0x106, 0 }, false, false },
        { "unterminated literal", { 0x105, 0x107, 'a', 0 }, false, false },
        { "value cut by the end", { 0x105, 0x101, 0x8101, 0 }, false, false },
        { "words 4..9 at the top", { 0x105, 4, 0 }, false, false },
        { "nested 32 deep", deepest, true, true },
        { "nested 33 deep", tooDeep, false, false },
    };
    for (const Case & c : cases) {
        const wchar_t * term = c.words.data() + c.words.size();
        // Validate succeeds when it returns the end it was given, so the closing 0 must be inside
        // the range.
        EXPECT_EQ(c.parses, CParser::Validate(c.words.data(), term, false) == term) << c.name;
        EXPECT_EQ(c.coded, TextValidateCoded(c.words.data())) << c.name;
    }
}

TEST_F(TextTest, FilterReplacesPlayerReferences) {
    const CodedString * inner = TextEncode(4, 13, 7u, 0);
    const CodedString * source = TextEncode(3, 1, 5u, 13, 7u, 14, 8u, 10, inner, 0);
    // Code 13 with 7 becomes code 10 holding id 6, also inside `inner`. Code 14 with 8 finds null
    // and becomes an empty literal under code 8. Code 1 is outside the range 13 to 15 and stays.
    EXPECT_EQ((W{ 0x103, 0x101, 0x105, 0x10A, 0x106, 1, 0x108, 1, 0x10A, 0x104, 0x10A, 0x106, 1, 1, 0 }),
              Words(TextFilterParams(source, 13, 15, LookupPlayer)));
    // Numbers outside the range stay; a lookup that gives no valid string yields id 0.
    EXPECT_EQ(Words(source), Words(TextFilterParams(source, 16, 16, nullptr)));
    // Number 9 finds the string with the bad id word, and that turns the entire result into id 0,
    // not just the one parameter.
    EXPECT_EQ((W{ 0x100, 0 }), Words(TextFilterParams(TextEncode(3, 15, 9u, 0), 13, 15, LookupPlayer)));
}

TEST_F(TextTest, PoolKeepsSixteenBuffers) {
    std::vector<const CodedString *> handed;
    for (unsigned i = 0; i < 40; ++i)
        handed.push_back(TextFromId(i));
    EXPECT_EQ((W{ 0x100 + 39, 0 }), Words(handed.back()));
    TextContext * context = TextGetContext();
    // Every call took a buffer of its own, and none is reused before the recycling. Of the 40, 16
    // are then kept for later use.
    EXPECT_EQ(40u, context->inUseCount);
    TextRecycleBuffers();
    EXPECT_EQ(0u, context->inUseCount);
    EXPECT_EQ(16u, context->m_freeCount);
    // The counter is kept apart from the list, and the two must agree.
    EXPECT_EQ(16u, context->freeList.Count());
    TArray<wchar_t> * again = TextGetBuffer();
    EXPECT_EQ(15u, context->m_freeCount);
    // A reused buffer comes back empty, without the words of its last use.
    EXPECT_EQ(0u, again->Count());
    TextRecycleBuffers();
    EXPECT_EQ(16u, context->m_freeCount);
}

TEST_F(TextTest, EncryptedIdsAreEncodedAsZero) {
    CBitArray encrypted;
    encrypted.Set(7);
    TextSetStringCount(100, &encrypted);
    TextSetStringCount(100, &encrypted);   // the same count again is allowed
    CLogLines log;
    // Only the id is replaced by 0; the parameter is still written.
    EXPECT_EQ((W{ 0x100, 0x101, 0x101, 0 }), Words(TextEncode(7, 1, 1u, 0)));
    EXPECT_TRUE(log.Saw(L"2:Text: Encoding encrypted string (7). Check this string's security field."));
    EXPECT_EQ((W{ 0x108, 0 }), Words(TextFromId(8)));
    // An id past the count is encoded as it is, and does not wrap round to the marked 7.
    EXPECT_EQ((W{ 0x100 + 107, 0 }), Words(TextFromId(107)));   // beyond the count
}

// EXPECT_EXIT runs each block in a child process and matches the pattern against its error output,
// so the string count set in the second block does not reach this process.
TEST_F(TextTest, MisuseAsserts) {
    static const CodedString s_bad[] = { 0x105, 0x110, 0 };
    EXPECT_EXIT({
        TextConcat(TextFromId(5), s_bad);
    }, ::testing::ExitedWithCode(1), "IsParam");
    // The first call fixes the count at 100; a different count afterwards asserts, while the same
    // one is allowed.
    EXPECT_EXIT({
        TextSetStringCount(100, nullptr);
        TextSetStringCount(101, nullptr);
    }, ::testing::ExitedWithCode(1), "context->strCount == count");
}
