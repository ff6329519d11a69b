// Decoding: passes from the innermost strings out, placeholders and numbers, enciphered
// records, settling, cancelling, and coded strings or records that are not sound.
#include <gtest/gtest.h>
#include "engine/text/texttest.h"
#include "support/loglines.h"

using namespace texttest;

namespace {

// Writes the key as a second value straight after the id, then code 1 with the number. For id 9
// and number 5 the words end with 0x101, 0x105, 0. They are copied into a vector because the array
// ends with the function.
std::vector<wchar_t> WithKey (TextId id, uint64_t key, unsigned number) {
    TArray<wchar_t> words;
    TextWriteValue(&words, id);
    TextWriteValue(&words, key);
    words.Add(0x101);
    TextWriteValue(&words, number);
    words.Add(0);
    return std::vector<wchar_t>(words.Ptr(), words.Ptr() + words.Count());
}

} // namespace

TEST_F(TextTest, DecodesPlaceholdersAndNumbers) {
    AddAllFiles();
    struct Case { const char * name; const CodedString * coded; const wchar_t * display; };
    const CodedString * bee = TextFromId(6);
    // Each case is decoded by itself. A placeholder with no parameter leaves nothing behind ("
    // item"), numbers get a comma every three digits, and nested strings are filled in before the
    // text around them, so the plural and article fix-ups see the finished words.
    const Case cases[] = {
        { "plain", TextFromId(1), L"Hello" },
        { "one", TextEncode(2, 1, 1u, 0), L"1 item" },
        { "numbers", TextEncode(13, 1, 4294967295u, 2, 32512u, 0), L"4,294,967,295 32,512" },
        { "zero and 999", TextEncode(13, 1, 0u, 2, 999u, 0), L"0 999" },
        { "missing parameter", TextFromId(2), L" item" },
        { "player references fill nothing", TextEncode(2, 13, 5u, 0), L" item" },
        { "%%, unknown name, unclosed", TextFromId(7), L"50% off x " },
        { "literal and nested", TextEncode(14, 7, L"a[b]", 11, bee, 0), L"a[b] and bee" },
        { "nested with fix-ups", TextEncode(3, 10, TextFromId(35), 0), L"an Apple" },
        { "deeper nesting", TextEncode(5, 10, TextEncode(5, 10, bee, 0), 0), L"A(A(bee))" },
        { "plural after a nested number", TextEncode(33, 7, L"Mira", 1, 2u, 0), L"Mira has 2 coins, hero" },
        { "concatenated", TextConcatId(TextFromId(1), 15), L"Helloline" },
        { "packed record", TextFromId(11), L"s\u3001" },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.display, Decode(c.coded)) << c.name;
    // The key travels in the coded string, and the record can only be read with it.
    std::vector<wchar_t> keyed = WithKey(9, 0x1122334455667788ull, 5);
    EXPECT_EQ(L"secret 5", Decode(keyed.data()));
    std::vector<wchar_t> keyedPacked = WithKey(10, 0x0102030405060708ull, 0);
    EXPECT_EQ(L"ciphered packed", Decode(keyedPacked.data()));
}

// No update runs between the second TextDecode and the check, so the text can only have come from
// inside the call.
TEST_F(TextTest, CachedStringsAreDoneBeforeDecodeReturns) {
    AddFile(0);
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
    Result result;
    TextDecode(TextFromId(1), Result::Func, &result);
    EXPECT_EQ(std::vector<std::wstring>{ L"Hello" }, result.texts);
}

TEST_F(TextTest, NestedStringsAreAskedForFirst) {
    Result result;
    TextDecode(TextEncode(5, 10, TextFromId(6), 0), Result::Func, &result);
    TextCache & cache = TextGetContext()->cache;
    // An awaited string has its cache entry before any file is there. String 5 has none yet: it is
    // asked for only when the nested string 6 is done.
    EXPECT_TRUE(cache.Find(0, 6));
    EXPECT_FALSE(cache.Find(0, 5));
    // File 0 holds both strings, so it serves the inner pass and then the outer one.
    AddFile(0);
    EXPECT_TRUE(UpdateUntil([&] { return !result.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"A(bee)" }, result.texts);
}

TEST_F(TextTest, LanguageAndParamAreTakenAtTheStart) {
    AddFile(2);
    Result result;
    TextSetFixupParam(1);
    TextDecode(TextEncode(33, 7, L"Mira", 1, 1u, 0), Result::Func, &result);
    // The param goes back to 0 before the first update. The text still ends in "heroine", so the
    // decode keeps the value it was started with; with 0 it would read "hero".
    TextSetFixupParam(0);
    EXPECT_TRUE(UpdateUntil([&] { return !result.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"Mira has 1 coin, heroine" }, result.texts);
    EXPECT_EQ(0u, TextGetLanguage());
}

TEST_F(TextTest, CancelledDecodesAreNotCalledAndRecycled) {
    Result result;
    TextDecode(TextFromId(1), Result::Func, &result);
    TextDecode(TextFromId(2), Result::Func, &result);
    Result other;
    TextDecode(TextFromId(1), Result::Func, &other);
    // A decode is cancelled by procedure and param together. `other` uses the same procedure for
    // the same string 1, but with its own param, so it goes on.
    TextCancelDecode(Result::Func, &result);
    AddFile(0);
    EXPECT_TRUE(UpdateUntil([&] { return !other.texts.empty(); }));
    TextUpdate(0);
    EXPECT_TRUE(result.texts.empty());
    TextContext * context = TextGetContext();
    EXPECT_TRUE(context->activeList.Empty());
    // All three requests end in the free list, the two cancelled ones as well as the finished one.
    EXPECT_EQ(3u, context->freeRequests.Count());
}

TEST_F(TextTest, ControlCharactersGiveTheEmptyTextWithADump) {
    AddAllFiles();
    CLogLines log;
    EXPECT_EQ(L"", Decode(TextFromId(8)));                 // a tab in the record
    EXPECT_TRUE(log.Saw(L"2:Invalid string:"));
    // The dump shows each character as four hex digits, eight to this piece: "tab", the control
    // character 0009, then "here".
    EXPECT_TRUE(log.Saw(L"2:0074 0061 0062 0009 0068 0065 0072 0065 "));
    CLogLines later;
    // Here the record is sound and the bad character comes in through the parameter, 001f in the
    // dump, so the finished text has to be checked as well as the record.
    EXPECT_EQ(L"", Decode(TextEncode(14, 7, L"x\x1Fy", 0)));   // in the display text
    EXPECT_TRUE(later.Saw(L"2:Invalid string:"));
    EXPECT_TRUE(later.Saw(L"2:0078 001f 0079 0020 0061 006e 0064 0020 "));
}

TEST_F(TextTest, UnsoundCodedStringsGiveTheEmptyTextOnce) {
    AddAllFiles();
    // Id 6 nested in itself: `levels` lists in all.
    auto nested = [] (unsigned levels) {
        // For two levels this gives 0x106, 0x10A, 0x106, TERM_INTERMEDIATE, 0: each level but the
        // innermost opens a nested string, and each of those needs its own terminator.
        std::vector<wchar_t> words;
        for (unsigned i = 1; i < levels; ++i) {
            words.push_back(0x106);
            words.push_back(0x10A);
        }
        words.push_back(0x106);
        words.insert(words.end(), levels - 1, TERM_INTERMEDIATE);
        words.push_back(0);
        return words;
    };
    std::vector<wchar_t> atBound = nested(TEXT_NEST_MAX), tooDeep = nested(TEXT_NEST_MAX + 1);
    EXPECT_TRUE(TextValidateCoded(atBound.data()));
    EXPECT_FALSE(TextValidateCoded(tooDeep.data()));
    // Nesting a string at the bound once more is no misuse of the encoder, but the
    // decode refuses it.
    const CodedString * nestedPastBound = TextEncode(34, 10, atBound.data(), 0);
    // The literal alone has TEXT_CHARS_MAX characters, before string 34 adds anything around it.
    std::wstring longText(TEXT_CHARS_MAX, L'x');
    const CodedString * tooLong = TextEncode(34, 7, longText.c_str(), 0);
    struct Case { const char * name; const CodedString * coded; const wchar_t * log; };
    static const CodedString s_badCode[] = { 0x105, 0x110, 0 };
    static const CodedString s_joinFirst[] = { 2, 0x105, 0 };
    // The unsound strings are refused before decoding. The last two are well formed, and fail only
    // when the id is looked up or the text is put together.
    const Case cases[] = {
        { "bad code", s_badCode, L"2:Text: invalid coded string not decoded" },
        { "join first", s_joinFirst, L"2:Text: invalid coded string not decoded" },
        { "too deep", tooDeep.data(), L"2:Text: invalid coded string not decoded" },
        { "nested past the bound", nestedPastBound, L"2:Text: invalid coded string not decoded" },
        { "unknown id", TextFromId(5000), L"2:Text: no string 5000 in language 0" },
        { "too long", tooLong, L"2:Text: " },
    };
    for (const Case & c : cases) {
        // A new log for each case, so that its line is looked for on its own.
        CLogLines log;
        EXPECT_EQ(L"", Decode(c.coded)) << c.name;
        EXPECT_TRUE(log.Saw(c.log)) << c.name;
    }
}

namespace {

// Result procedures that re-enter the module.
struct LongUpdate {
    std::vector<std::wstring> texts;
    // Whether string 1 still had its entry right after the update inside the result call. It
    // starts false, so a procedure that never ran cannot pass.
    bool                      entryHeld = false;
    static void Func (void * param, const wchar_t text[]) {
        LongUpdate * self = (LongUpdate *)param;
        self->texts.push_back(text);
        // Long enough to free any idle string: the one being served must survive it.
        TextUpdate(60001);
        self->entryHeld = TextGetContext()->cache.Find(0, 1) != nullptr;
    }
};

// The first result cancels all that is pending for this procedure and param, then decodes string 1
// again. That string is cached, so Func is entered a second time before TextDecode returns.
struct CancelAndDecode {
    std::vector<std::wstring> texts;
    static void Func (void * param, const wchar_t text[]) {
        CancelAndDecode * self = (CancelAndDecode *)param;
        self->texts.push_back(text);
        // The text is stored before this test, so the inner call sees two texts and returns.
        // Without it each result would start another decode without end.
        if (self->texts.size() != 1)
            return;
        // The cancel comes first, since the new decode uses the same procedure and param and would
        // be matched as well.
        TextCancelDecode(Func, param);
        TextDecode(TextFromId(1), Func, param);
    }
};

} // namespace

TEST_F(TextTest, ResultProceduresMayRunALongUpdate) {
    LongUpdate longUpdate;
    TextDecode(TextFromId(1), LongUpdate::Func, &longUpdate);
    AddFile(0);
    EXPECT_TRUE(UpdateUntil([&] { return !longUpdate.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"Hello" }, longUpdate.texts);
    EXPECT_TRUE(longUpdate.entryHeld);
    // No time needs to pass here: the update inside the result call already moved the clock past
    // the sixty seconds.
    TextUpdate(0);   // served now, the idle string goes
    EXPECT_FALSE(TextGetContext()->cache.Find(0, 1));
}

TEST_F(TextTest, ResultProceduresMayCancelAndDecodeAgain) {
    CancelAndDecode reentrant;
    TextDecode(TextFromId(1), CancelAndDecode::Func, &reentrant);    // file 0
    TextDecode(TextFromId(20), CancelAndDecode::Func, &reentrant);   // file 1, cancelled by the first result
    AddFile(0);
    EXPECT_TRUE(UpdateUntil([&] { return !reentrant.texts.empty(); }));
    // The decode started inside the result found its string cached and was done at once.
    EXPECT_EQ((std::vector<std::wstring>{ L"Hello", L"Hello" }), reentrant.texts);
    // Now the string of the cancelled decode can be loaded. If the cancel had missed it, a third
    // text would arrive.
    AddFile(1);
    TextContext * context = TextGetContext();
    EXPECT_TRUE(UpdateUntil([&] { return context->activeList.Empty(); }));
    EXPECT_EQ(2u, reentrant.texts.size());
    // The two decodes started above and the one started inside the result each used a request, and
    // all of them came back.
    EXPECT_EQ(3u, context->freeRequests.Count());
    EXPECT_EQ(L"Hello", Decode(TextFromId(1)));
}

// Decodes asked for before the string files are known (as the client's start-up may)
// wait for them: a string the files hold arrives, one past them ends the decode empty.
TEST_F(TextTest, DecodesBeforeTheFilesAreKnownWaitForThem) {
    AddAllFiles();
    // A new context has no table of string files and no cached strings, while the one the fixture
    // set up stays untouched in m_context.
    PropContext * fresh = PropContextCreate(0);
    PropContextSet(fresh);
    Result early, past, lost, other;
    // TextDecode returns true while the decode still waits, and false when the result was already
    // given inside the call.
    EXPECT_TRUE(TextDecode(TextEncode(5, 10, TextFromId(6), 0), Result::Func, &early));
    EXPECT_TRUE(TextDecode(TextEncode(5, 10, TextFromId(5000), 0), Result::Func, &past));
    // The language is fixed when a decode starts, so `lost` goes on waiting for language 12 after
    // the switch back to 0.
    TextSetLanguage(12);             // never gets files: its decode ends by a cancel
    EXPECT_TRUE(TextDecode(TextFromId(1), Result::Func, &lost));
    TextSetLanguage(0);
    TextUpdate(1000);
    EXPECT_TRUE(early.texts.empty());
    EXPECT_TRUE(past.texts.empty());

    // Knowing the strings per file is not enough; the decodes wait until the table of files is
    // set.
    TextSetDownloadFunc(Download::Func, STRINGS_PER_FILE);
    TextUpdate(1000);
    EXPECT_TRUE(early.texts.empty());
    std::vector<std::wstring> paths;
    for (unsigned i = 0; i < FILES; ++i) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_ID_FIRST + i, path);
        paths.push_back(path);
    }
    const wchar_t * table[FILES] = { paths[0].c_str(), paths[1].c_str(), paths[2].c_str() };
    CLogLines log;
    // Setting the table lets the waiting decodes of language 0 go on. String 6 can now be loaded,
    // and 5000 proves to be past the end.
    TextSetLanguageFiles(0, FILES, table);
    EXPECT_TRUE(UpdateUntil([&] { return !early.texts.empty() && !past.texts.empty(); }));
    EXPECT_EQ(std::vector<std::wstring>{ L"A(bee)" }, early.texts);
    // The missing string is only the nested one, yet the entire text is empty, not "A()".
    EXPECT_EQ(std::vector<std::wstring>{ L"" }, past.texts);
    EXPECT_TRUE(log.Saw(L"2:Text: no string 5000 in language 0"));

    // Past the files of a language that has them: the empty text at once.
    EXPECT_FALSE(TextDecode(TextFromId(5000), Result::Func, &other));
    EXPECT_EQ(std::vector<std::wstring>{ L"" }, other.texts);

    // An empty table gives the waiting language no files: its decode still waits.
    TextSetLanguageFiles(12, 0, nullptr);
    TextUpdate(1000);
    EXPECT_TRUE(lost.texts.empty());
    TextContext * context = TextGetContext();
    // `early`, `past` and `other` have ended, so the one request left is that of `lost`.
    EXPECT_EQ(1u, context->activeList.Count());
    TextCancelDecode(Result::Func, &lost);
    EXPECT_TRUE(context->activeList.Empty());
    TextUpdate(1000);
    EXPECT_TRUE(lost.texts.empty());
    // The fixture's context is made current again before the new one is destroyed, so the current
    // context is never a destroyed one.
    PropContextSet(m_context);
    PropContextDestroy(fresh);
}
