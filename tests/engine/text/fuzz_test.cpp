// Seeded random inputs, each ending at an inaccessible page: lenient validation,
// record reading, the walk of files cut at every length, the fix-ups and decoding of
// random coded strings. Nothing may assert, read past its input or call a result
// procedure other than once.
#include <gtest/gtest.h>
#include <random>
#include "engine/text/texttest.h"
#include "support/pageend.h"

using namespace texttest;

namespace {

// The decoding test uses a third of this, 1000 strings, because all its results are pending side
// by side.
const unsigned FUZZ_ROUNDS = 3000;

// Words that make up coded strings, weighted toward the grammar's corners.
wchar_t RandomWord (std::mt19937 & rng) {
    // Neighbours on both sides of a limit, such as 0xFF and 0x100 or 0x7FFF and 0x8000, come up
    // far more often here than among uniformly random words.
    static const wchar_t s_words[] = {
        0, 1, 2, 3, 5, 9, 10, L'a', L'%', L'[', 0xFF, 0x100, 0x101, 0x105, 0x106, 0x107, 0x109, 0x10A,
        0x10C, 0x10D, 0x10F, 0x110, 0x120, 0x7FFF, 0x8000, 0x80FF, 0x8101, 0xFFFF,
    };
    return s_words[rng() % ARRSIZE(s_words)];
}

// A string of words placed so that its last word is the last readable one.
const wchar_t * Place (CPageEndBuffer & page, const std::vector<wchar_t> & words) {
    // Place counts bytes, hence the factor. Reading one word too many faults at once instead of
    // passing unnoticed.
    return (const wchar_t *)page.Place((const uint8_t *)words.data(), words.size() * sizeof(wchar_t));
}

std::vector<wchar_t> RandomWords (std::mt19937 & rng, bool terminated) {
    // At least one word, so that back() below is valid.
    std::vector<wchar_t> words(1 + rng() % 24);
    for (wchar_t & word : words)
        word = RandomWord(rng);
    // Inner zeros become 1 and the last word becomes 0, so the string runs to the page end and its
    // only terminator is the last readable word.
    if (terminated) {
        for (wchar_t & word : words)
            word = word ? word : 1;
        words.back() = 0;
    }
    return words;
}

} // namespace

TEST_F(TextTest, FuzzLenientValidation) {
    std::mt19937 rng(51);
    CPageEndBuffer page(4096);
    for (unsigned round = 0; round < FUZZ_ROUNDS; ++round) {
        std::vector<wchar_t> words = RandomWords(rng, false);
        const wchar_t * start = Place(page, words);
        // Nothing guarantees a 0 among these words, so only the end pointer can stop Validate.
        const wchar_t * end = CParser::Validate(start, start + words.size(), false);
        EXPECT_TRUE(!end || (end > start && end <= start + words.size()));
        std::vector<wchar_t> text = RandomWords(rng, true);
        // No length is passed here: the terminator alone has to stop the reader before the page
        // end.
        TextValidateCoded(Place(page, text));
    }
}

TEST_F(TextTest, FuzzRecordReading) {
    std::mt19937 rng(52);
    CPageEndBuffer page(4096);
    for (unsigned round = 0; round < FUZZ_ROUNDS; ++round) {
        // Between 6 and 45 bytes, so the bytes set below always exist.
        std::vector<uint8_t> record(6 + rng() % 40);
        for (uint8_t & byte : record)
            byte = (uint8_t)rng();
        record[4] = (uint8_t)(1 + rng() % 16);
        if (rng() % 2) {
            // Random bytes would give this combination about once in a million records (1/65536
            // times 1/16), so half the rounds set it directly.
            record[2] = record[3] = 0;
            record[4] = 16;
        }
        const uint8_t * placed = page.Place(record.data(), record.size());
        const wchar_t * text = TextDecodeRecord(placed, (unsigned)record.size(), rng() % 2 ? 0 : rng());
        // The bound is the record's size in bits, one character per bit at most: a record of 6
        // bytes may give no more than 48 characters.
        EXPECT_LE(StrLen(text), record.size() * 8);
    }
}

TEST_F(TextTest, FuzzFilesCutAtEveryLength) {
    // Language 4: file n on disk is the first file cut to n bytes. The files load side
    // by side; from each, a string near its start and one with a nested string.
    std::vector<uint8_t> whole = GeneratedFile("lang0_0.bin");
    ASSERT_FALSE(whole.empty());
    std::vector<std::wstring> paths;
    // Both ends are included, so the index of a path equals its file's length, the first file is
    // empty and the last one complete.
    for (size_t length = 0; length <= whole.size(); ++length) {
        paths.push_back(diskfile::TempPath(L"txc"));
        // The handle shares nothing, so it must be closed before the text code can open the file.
        HANDLE handle = CreateFileW(paths.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(handle, whole.data(), (DWORD)length, &written, nullptr);
        CloseHandle(handle);
    }
    // Filled only after paths is complete, because a growing vector may move its strings and leave
    // the pointers dangling.
    std::vector<const wchar_t *> table;
    for (const std::wstring & path : paths)
        table.push_back(path.c_str());
    TextSetLanguageFiles(4, (unsigned)table.size(), table.data());
    TextSetLanguage(4);
    // Sized up front: each pending decode holds the address of its Result, so the vectors must not
    // grow afterwards.
    std::vector<Result> first(paths.size()), nested(paths.size());
    for (unsigned n = 0; n < paths.size(); ++n) {
        // The position in the table selects the range of ids, so string 1 of file n has the id n *
        // STRINGS_PER_FILE + 1.
        TextId base = n * STRINGS_PER_FILE;
        TextDecode(TextFromId(base + 1), Result::Func, &first[n]);
        TextDecode(TextEncode(base + 14, 7, L"x", 11, TextFromId(base + 6), 0), Result::Func, &nested[n]);
    }
    // A damaged file must still answer, if only with some substitute text; a decode that never
    // completes makes this time out.
    EXPECT_TRUE(UpdateUntil([&] {
        for (unsigned n = 0; n < paths.size(); ++n) {
            if (first[n].texts.empty() || nested[n].texts.empty())
                return false;
        }
        return true;
    }));
    for (unsigned n = 0; n < paths.size(); ++n) {
        EXPECT_EQ(1u, first[n].texts.size()) << n;
        EXPECT_EQ(1u, nested[n].texts.size()) << n;
    }
    EXPECT_EQ(std::vector<std::wstring>{ L"Hello" }, first.back().texts);
    EXPECT_EQ(std::vector<std::wstring>{ L"x and bee" }, nested.back().texts);
    // An empty file gives an empty text, not a missing callback.
    EXPECT_EQ(std::vector<std::wstring>{ L"" }, first.front().texts);
    // The order matters: the context is detached before it is destroyed, the files can be deleted
    // only once it has closed them, and TearDown needs a new context in its place.
    TextSetLanguage(0);
    PropContextSet(nullptr);
    PropContextDestroy(m_context);              // closes the files
    m_context = PropContextCreate(0);
    PropContextSet(m_context);
    for (const std::wstring & path : paths) {
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
}

TEST_F(TextTest, FuzzFixups) {
    // Whole tags mixed with loose brackets, quotes and an unclosed [pl:" produce nested and
    // cut-off tags as well as valid ones.
    static const wchar_t * const s_pieces[] = {
        L"[", L"]", L"\"", L"\\", L"<", L">", L" ", L"a", L"8", L"Z", L"\uAC00", L"\uC744", L"\u00E8",
        L"[an]", L"[the]", L"[s]", L"[sep]", L"[nosep]", L"[plur]", L"[sing]", L"[f:\"x\"]", L"[\"y\"]",
        L"[pl:\"", L"[m]", L"[pf]", L"[u]", L"[proper]", L"[b]", L"[le]", L"[ein]", L"[il]", L"[el]",
        L"[\uC744\uB97C]", L"[\uC73C\uB85C\uB85C]", L"[he]", L"[she]", L"[lbracket]", L"[null]", L"%",
    };
    std::mt19937 rng(53);
    CPageEndBuffer page(4096);
    for (unsigned round = 0; round < FUZZ_ROUNDS; ++round) {
        std::vector<wchar_t> words;
        unsigned segments = 1 + rng() % 3;
        for (unsigned s = 0; s < segments; ++s) {
            words.push_back(CONCAT_LITERAL);
            // Zero pieces are possible, which gives an empty literal segment.
            for (unsigned n = rng() % 10; n; --n) {
                const wchar_t * piece = s_pieces[rng() % ARRSIZE(s_pieces)];
                words.insert(words.end(), piece, piece + StrLen(piece));
            }
            words.push_back(TERM_INTERMEDIATE);
        }
        words.push_back(0);
        TArray<wchar_t> output;
        TextGetContext()->fixup.Apply(&output, Place(page, words), rng() % 8, rng() % 2);
        // Last() needs an element, so an empty output must stop the test first.
        ASSERT_TRUE(output.Count());
        EXPECT_EQ(0, output.Last());
    }
}

TEST_F(TextTest, FuzzDecodeCompletesOnce) {
    AddAllFiles();
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
    std::mt19937 rng(54);
    CPageEndBuffer page(4096);
    std::vector<Result> results(FUZZ_ROUNDS / 3);
    for (Result & result : results) {
        std::vector<wchar_t> words = RandomWords(rng, true);
        // Puts a word from the range of string ids first, running slightly beyond the existing
        // strings. A string of one word is left alone, since that word is its terminator.
        if (words.size() > 1 && rng() % 2)
            words[0] = (wchar_t)(0x100 + rng() % (FILES * STRINGS_PER_FILE + 2));
        // The next string goes into the same buffer while this decode may still be pending, so
        // decoding must not depend on the caller's string after the call returns.
        TextDecode(Place(page, words), Result::Func, &result);
    }
    EXPECT_TRUE(UpdateUntil([&] {
        for (const Result & result : results) {
            if (result.texts.empty())
                return false;
        }
        return true;
    }));
    // Waiting only proves at least one call for each string; this catches a second one.
    for (const Result & result : results)
        EXPECT_EQ(1u, result.texts.size());
}
