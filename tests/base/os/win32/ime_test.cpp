/*
 * Feeds window messages to the input-method layer and checks the input records and memory blocks
 * that come out. The ImeFake fixture gives the global module a fresh state whose IMM32 functions
 * lead to m_fake; a test sets what the fake should answer, sends messages through Deliver or calls
 * a builder directly, and unpacks the block with ReadComposition, ReadCandidates or ReadReading.
 * Those readers also free the block, so each block is read once. Language, layout and
 * identification live in the same module state and must be set before the message that depends on
 * them. The final test uses the real IMM32 with a real window and message queue.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <imm.h>
#include <cstring>
#include <string>
#include <vector>
#include "base/os/win32/ime/ime_local.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/mem.h"
#include "support/imefake.h"

using imefake::CandidateList;

namespace {

// The module with its IMM32 functions swapped for the fake and a mirror of its own.
class ImeFake : public testing::Test {
protected:
    // The old composition state is freed while the module still has its old contents, and the new
    // one is created only after the fake is installed and the wide mode chosen. The module is a
    // single global, so anything an earlier test left there must go first.
    void SetUp () override {
        // The test's own input-method modules lie beside the test program.
        char folder[MAX_PATH];
        GetModuleFileNameA(nullptr, folder, MAX_PATH);
        *strrchr(folder, '\\') = 0;
        // Reading modules are then looked up in this folder; one test below passes nullptr instead
        // to get the system folder.
        ImeSetModuleFolder(folder);
        ImeModule & ime = ImeGetModule();
        ImeCompFree();
        ime = ImeModule();
        imefake::Install(&m_fake, &ime.api);
        ime.wide = true;
        ime.labelBase = 1;
        ime.ownContext = m_fake.context;
        ImeCompCreate();
        ime.initialised = true;
    }
    // The reading module is unloaded before the state is replaced, as the module handle and the
    // function pointers are held there. The keyboard state is cleared last because SetKeys changes
    // it for the whole thread.
    void TearDown () override {
        ImeUnloadReadingFunctions();
        ImeCompFree();
        ImeGetModule() = ImeModule();
        imefake::Uninstall();
        BYTE keys[256] = {};
        SetKeyboardState(keys);
    }

    // The language and layout as a language change leaves them, identification cached.
    void SetLanguage (unsigned lang, uint32_t layout) {
        ImeModule & ime = ImeGetModule();
        ime.curLang = lang;
        ime.layout = layout;
    }
    // Fills the identification cache so that no file is examined. The cache counts only for the
    // layout it was made for, so call SetLanguage first. ImeId lists id, build and index, in
    // another order than the parameters here.
    void SetIdentity (uint32_t id, uint32_t index, bool identified, uint32_t build = 0) {
        ImeModule & ime = ImeGetModule();
        ime.idCached = true;
        ime.idLayout = ime.layout;
        ime.idCache = ImeId{ id, build, index };
        ime.idResult = identified;
    }

    // Runs a message through the filter and the translation as the input layer does.
    bool Deliver (UINT message, WPARAM wParam, LPARAM lParam, OsInputRecord * record, bool * trapped = nullptr) {
        OsMsgRecord msg = { nullptr, message, wParam, lParam, 0 };
        // The same msg goes through both steps, since the filter leaves the block it built in the
        // payload and the translation moves it into the record. The return value tells whether a
        // record came out; trapped tells whether the message is kept from the default window
        // procedure.
        bool t = ImeFilterMessage(&msg);
        if (trapped)
            *trapped = t;
        *record = OsInputRecord();
        return ImeTranslateMessage(msg, record);
    }

    imefake::FakeImm m_fake;
};

// A kind 12 block read back.
struct Composition {
    // In memory the block is the header, then textBytes of zero-terminated wide text, then the
    // runs, without gaps.
    ImeCompositionHeader header;
    std::wstring         text;
    std::vector<ImeRun>  runs;
};

// Takes the block over: it is freed here, so the record's payload must not be used afterwards. A
// record without a block gives an empty result.
Composition ReadComposition (const OsInputRecord & record) {
    Composition c = {};
    EXPECT_EQ(record.kind, (uint32_t)OS_INPUT_IME_COMPOSITION);
    if (!record.payload)
        return c;
    const uint8_t * block = (const uint8_t *)record.payload;
    memcpy(&c.header, block, sizeof(c.header));
    const wchar_t * text = (const wchar_t *)(block + sizeof(c.header));
    // textBytes counts bytes and includes the terminator: for "ab" it is 6, so the zero is at
    // index 2 and the text is 2 characters long.
    EXPECT_EQ(text[c.header.textBytes / 2 - 1], 0);
    c.text.assign(text, c.header.textBytes / 2 - 1);
    const ImeRun * runs = (const ImeRun *)(block + sizeof(c.header) + c.header.textBytes);
    c.runs.assign(runs, runs + c.header.runCount);
    // A run is three 32-bit values: start, end and attribute.
    EXPECT_EQ(c.header.runBytes, c.header.runCount * 12);
    MemFree((void *)record.payload);
    return c;
}

struct Candidates {
    ImeCandidateHeader        header;
    std::vector<std::wstring> strings;
};

Candidates ReadCandidates (uintptr_t payload) {
    Candidates c = {};
    if (!payload)
        return c;
    memcpy(&c.header, (const void *)payload, sizeof(c.header));
    const wchar_t * s = (const wchar_t *)((const uint8_t *)payload + sizeof(c.header));
    for (unsigned i = 0; i < c.header.strings; ++i) {
        c.strings.emplace_back(s);
        // The strings follow one another, each with its own terminator, so the next one starts one
        // character past the end of this one.
        s += c.strings.back().size() + 1;
    }
    // The byte count covers the strings with their terminators but not the header.
    EXPECT_EQ(c.header.bytes, (uint32_t)((const uint8_t *)s - (const uint8_t *)payload - sizeof(c.header)));
    MemFree((void *)payload);
    return c;
}

struct Reading {
    ImeReadingHeader header;
    std::wstring     text;
    // Tells an empty reading, for which a block exists, from no block at all.
    bool             made;
};

Reading ReadReading (uintptr_t payload) {
    Reading r = {};
    r.made = payload != 0;
    if (!payload)
        return r;
    memcpy(&r.header, (const void *)payload, sizeof(r.header));
    EXPECT_EQ(r.header.bytes, r.header.count * 4);
    const uint16_t * chars = (const uint16_t *)((const uint8_t *)payload + sizeof(r.header));
    for (unsigned i = 0; i < r.header.count; ++i) {
        // Each character takes two 16-bit units, of which the second must be 0; that is why bytes
        // is four times count.
        r.text += (wchar_t)chars[2 * i];
        EXPECT_EQ(chars[2 * i + 1], 0);
    }
    MemFree((void *)payload);
    return r;
}

// Replaces the whole keyboard state of this thread, so keys from an earlier call are up again. The
// high bit marks a key as held and the low bit a lock key as switched on.
void SetKeys (std::initializer_list<int> down, bool capsLock = false) {
    BYTE keys[256] = {};
    for (int vKey : down)
        keys[vKey] = 0x80;
    if (capsLock)
        keys[VK_CAPITAL] = 1;
    SetKeyboardState(keys);
}

// Layouts of the language classes.
const uint32_t LAYOUT_CHT = 0xE0080404;
// The low word is the language, and the low byte of the high word is the input method's number:
// 0xE0080404 above is number 8 of language 0x0404, which the tests below see as index 8.
const uint32_t LAYOUT_CHS = 0xE0040804;
const uint32_t LAYOUT_JPN = 0xE0010411;
const uint32_t LAYOUT_KOR = 0xE0010412;

//============================================================================
// Message pump
//============================================================================

TEST_F(ImeFake, KeysTheInputMethodProcessesAreDroppedByTheTable) {
    static const struct {
        // The modifiers have to match exactly in several rows: Ctrl+Y is dropped but Ctrl+Shift+Y
        // is not, and Shift+F7 and Ctrl+F7 are dropped but not both together.
        unsigned vKey;
        bool ctrl, shift, dropped;
    } s_cases[] = {
        { VK_F10,   true,  false, true },  { VK_F10,   true,  true,  true },  { VK_F10,   false, false, false },
        { VK_F10,   false, true,  false }, { VK_BACK,  true,  false, true },  { VK_BACK,  false, false, false },
        { '8',      true,  false, true },  { 'Y',      true,  false, true },  { 'Y',      true,  true,  false },
        { VK_SPACE, true,  false, true },  { VK_DELETE, true, false, true },  { VK_APPS,  false, false, true },
        { VK_APPS,  true,  false, false }, { VK_F2,    false, false, true },  { VK_F5,    false, false, true },
        { VK_F6,    false, true,  true },  { VK_F6,    false, false, false }, { VK_F7,    true,  false, true },
        { VK_F7,    false, true,  true },  { VK_F7,    true,  true,  false }, { VK_F8,    false, true,  true },
        { VK_F9,    true,  false, true },  { VK_F11,   true,  false, true },  { VK_F12,   true,  false, true },
        { VK_F1,    false, false, false }, { 'A',      true,  false, false },
    };
    for (const auto & c : s_cases) {
        EXPECT_EQ(ImeIsDroppedKey(c.vKey, c.ctrl, c.shift), c.dropped)
            << "key " << c.vKey << " ctrl " << c.ctrl << " shift " << c.shift;
    }

    // Through the pump: Ctrl+F10 and Ctrl+Shift+F10 as processed keys; a plain processed
    // key and an unprocessed F10 with Ctrl pass.
    static const struct {
        UINT message;
        WPARAM wParam;
        std::initializer_list<int> held;
        bool dropped;
    } s_pumped[] = {
        { WM_KEYDOWN,    VK_PROCESSKEY, { VK_CONTROL },           true },
        { WM_SYSKEYDOWN, VK_PROCESSKEY, { VK_CONTROL, VK_SHIFT }, true },
        { WM_KEYDOWN,    VK_PROCESSKEY, {},                       false },
        { WM_KEYDOWN,    VK_F10,        { VK_CONTROL },           false },
        { WM_KEYUP,      VK_PROCESSKEY, { VK_CONTROL },           false },
    };
    // What the fake names as the real key behind VK_PROCESSKEY. With F10 the table drops it only
    // while Ctrl is held.
    m_fake.virtualKey = VK_F10;
    // Pending messages are dispatched: a window's paint stays queued until it is handled.
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&pending);
    for (const auto & c : s_pumped) {
        SetKeys(c.held);
        // Posted to the thread without a window, so the pump itself has to fetch the message.
        ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), c.message, c.wParam, 0));
        MSG msg;
        ASSERT_TRUE(ImePeekMessage(&msg));
        // Starts as the opposite of the expected value, so the check fails if ImeGetMessage leaves
        // the flag alone.
        bool drop = !c.dropped;
        EXPECT_EQ(ImeGetMessage(&msg, &drop), 1);
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(drop, c.dropped) << "message " << c.message << " wParam " << c.wParam;
    }
}

//============================================================================
// Composition
//============================================================================

TEST_F(ImeFake, AResultWithoutACompositionReplacesTheSelection) {
    ImeSetText(L"hello world", 12);
    // Selects characters 6 to 11, the word "world". The count 12 given with the text above is its
    // 11 characters and the terminator.
    ImeSetSelection(11, 6, 11);
    m_fake.result = L"there, all";
    OsInputRecord record;
    bool trapped = false;
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, &record, &trapped));
    EXPECT_TRUE(trapped);
    Composition c = ReadComposition(record);
    EXPECT_EQ(c.text, L"hello there, all");
    // The result is 10 characters long and replaces the selection at 6, so the empty selection
    // ends up at 16.
    EXPECT_EQ(c.header.start, 16u);
    EXPECT_EQ(c.header.end, 16u);
    EXPECT_EQ(c.header.composing, 0u);
    // The context fetched for the message is given back exactly once.
    EXPECT_EQ(m_fake.releases, 1);

    // A shorter result shrinks the text; the tail moves back.
    ImeSetSelection(0, 0, 5);
    m_fake.result = L"hi";
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, &record));
    c = ReadComposition(record);
    EXPECT_EQ(c.text, L"hi there, all");
    EXPECT_EQ(c.header.start, 2u);
    EXPECT_EQ(c.header.end, 2u);
}

TEST_F(ImeFake, ACancelledCompositionEndsCollapsed) {
    SetLanguage(IME_LANG_JPN, LAYOUT_JPN);
    ImeSetText(L"ab", 3);
    ImeSetSelection(1, 1, 1);
    // Attributes come one per character, and the clause offsets 0, 2, 3 bound the clauses "xy" and
    // "z".
    m_fake.comp = L"xyz";
    m_fake.cursor = 2;
    m_fake.attributes = { 1, 1, 2 };
    m_fake.clauses = { 0, 2, 3 };
    OsInputRecord record;
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS, &record));
    Composition c = ReadComposition(record);
    EXPECT_EQ(c.text, L"axyzb");
    EXPECT_EQ(c.header.start, 1u);
    EXPECT_EQ(c.header.end, 4u);
    // The cursor counts from the composition start, so 2 becomes 1 + 2 = 3 in the whole text.
    EXPECT_EQ(c.header.caret, 3u);
    EXPECT_EQ(c.header.composing, 1u);
    EXPECT_EQ(c.header.interim, 0u);
    ASSERT_EQ(c.runs.size(), 2u);

    // The input method empties the composition, then ends it.
    m_fake.comp.clear();
    m_fake.attributes.clear();
    m_fake.clauses.clear();
    // An empty composition string still makes a record; the end message then closes the
    // composition. Each record's block is read so that it gets freed.
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    ReadComposition(record);
    ASSERT_TRUE(Deliver(WM_IME_ENDCOMPOSITION, 0, 0, &record));
    c = ReadComposition(record);
    // The text is back to what it was before the composition, with the range collapsed at the old
    // insertion point and neither caret nor runs left over.
    EXPECT_EQ(c.text, L"ab");
    EXPECT_EQ(c.header.start, 1u);
    EXPECT_EQ(c.header.end, 1u);
    EXPECT_EQ(c.header.caret, 0u);
    EXPECT_EQ(c.header.composing, 0u);
    EXPECT_EQ(c.header.runCount, 0u);
}

TEST_F(ImeFake, CompositionCursorAndRangeAreKeptInsideTheText) {
    SetLanguage(IME_LANG_KOR, LAYOUT_KOR);
    ImeSetText(L"abcdef", 7);
    ImeSetSelection(6, 6, 6);
    m_fake.comp = L"\xD55C";
    m_fake.cursor = 40;   // past the composition
    OsInputRecord record;
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS, &record));
    Composition c = ReadComposition(record);
    EXPECT_EQ(c.text, L"abcdef\xD55C");
    // The cursor 40 is cut to the composition's length of 1, which gives 6 + 1 = 7.
    EXPECT_EQ(c.header.caret, 7u);
    // Set for Korean; the Japanese composition above has 0 here.
    EXPECT_EQ(c.header.interim, 1u);

    // The edit control replaces its text by a shorter one while the composition runs.
    ImeSetText(L"ab", 3);
    m_fake.comp = L"\xD55C\xAE00";
    // Without GCS_CURSORPOS in the flags the caret goes to the composition start; the negative
    // cursor must not leak into the result.
    m_fake.cursor = -1;
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    c = ReadComposition(record);
    EXPECT_EQ(c.text, L"ab\xD55C\xAE00");
    EXPECT_EQ(c.header.start, 2u);
    EXPECT_EQ(c.header.end, 4u);
    EXPECT_EQ(c.header.caret, 2u);

    // Long strings are cut to 255 characters.
    m_fake.comp.assign(300, L'k');
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    c = ReadComposition(record);
    // The 2 characters of the edit control's text come on top of the 255 kept from the
    // composition.
    EXPECT_EQ(c.text.size(), 2u + 255u);

    // Neither string flag, or no context: nothing happens.
    m_fake.haveContext = false;
    OsMsgRecord msg = { nullptr, WM_IME_COMPOSITION, 0, GCS_COMPSTR, 0 };
    // Called directly, so that the refusal of ImeOnComposition itself is seen and not the result
    // of the filter or the translation.
    EXPECT_FALSE(ImeOnComposition(msg));
    m_fake.haveContext = true;
    msg.lParam = GCS_CURSORPOS;
    EXPECT_FALSE(ImeOnComposition(msg));
}

TEST_F(ImeFake, JapaneseClauseRunsFollowTheOffsets) {
    // Two neighbouring clause offsets bound one run, so 0, 2, 5 give the runs 0 to 2 and 2 to 5. A
    // faulty list keeps the runs before the fault: with 0, 2, 1, 4 the step back to 1 ends it
    // after the first run, and with 0, 9 on four characters there is no run.
    static const struct Case {
        const char * what;
        std::wstring comp;
        std::vector<uint8_t> attributes;
        std::vector<uint32_t> clauses;
        std::vector<ImeRun> runs;   // relative to the composition start
    } s_cases[] = {
        { "two clauses", L"abcde", { 1, 1, 2, 2, 2 }, { 0, 2, 5 },
            { { 0, 2, IME_ATTR_TARGET_CONVERTED }, { 2, 5, IME_ATTR_CONVERTED } } },
        { "no final offset: the rest is input", L"abcde", { 3, 3, 0, 0, 0 }, { 0, 2 },
            { { 0, 2, IME_ATTR_TARGET_NOTCONVERTED }, { 2, 5, IME_ATTR_INPUT } } },
        { "an unknown attribute", L"ab", { 9, 9 }, { 0, 2 }, { { 0, 2, IME_ATTR_OTHER } } },
        { "attributes used up", L"abcd", { 5, 5 }, { 0, 2, 3, 4 }, { { 0, 2, IME_ATTR_FIXED_CONVERTED } } },
        { "an offset falling back", L"abcd", { 1, 1, 1, 1 }, { 0, 2, 1, 4 }, { { 0, 2, IME_ATTR_TARGET_CONVERTED } } },
        { "an offset past the end", L"abcd", { 4, 4, 4, 4 }, { 0, 9 }, {} },
        { "a clause at the end", L"ab", { 0, 0 }, { 0, 2, 2 }, { { 0, 2, IME_ATTR_INPUT } } },
    };
    SetLanguage(IME_LANG_JPN, LAYOUT_JPN);
    for (const Case & c : s_cases) {
        ImeSetText(L"12", 3);
        ImeSetSelection(1, 1, 1);
        m_fake.comp = c.comp;
        m_fake.attributes = c.attributes;
        m_fake.clauses = c.clauses;
        OsInputRecord record;
        ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
        Composition got = ReadComposition(record);
        ASSERT_EQ(got.runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            // The composition starts at 1 inside "12", so the expected offsets move up by one.
            EXPECT_EQ(got.runs[i].start, c.runs[i].start + 1) << c.what << " run " << i;
            EXPECT_EQ(got.runs[i].end, c.runs[i].end + 1) << c.what << " run " << i;
            EXPECT_EQ(got.runs[i].attribute, c.runs[i].attribute) << c.what << " run " << i;
        }
    }
}

TEST_F(ImeFake, NarrowFunctionsGiveWideTextAndOneAttributePerCharacter) {
    ImeModule & ime = ImeGetModule();
    ime.wide = false;
    SetLanguage(IME_LANG_JPN, LAYOUT_JPN);
    ime.codePage = 932;
    // The table of lead bytes lets the layer see which bytes begin a two-byte character, here
    // those of code page 932.
    for (unsigned b = 0; b < 256; ++b)
        ime.leadBytes[b] = IsDBCSLeadByteEx(932, (BYTE)b) != 0;
    ImeSetText(L"", 1);
    m_fake.narrowComp = "a\x82\xa0" "b";   // a, HIRAGANA A (two bytes), b
    m_fake.attributes = { 1, 2, 2, 3 };  // one per byte
    m_fake.clauses = { 0, 1, 3 };
    OsInputRecord record;
    ASSERT_TRUE(Deliver(WM_IME_COMPOSITION, 0, GCS_COMPSTR, &record));
    Composition c = ReadComposition(record);
    EXPECT_EQ(c.text, L"a\x3042" L"b");
    // Four bytes make three characters, so the range ends at 3. The two attribute bytes of the
    // middle character have to shrink to one, or those after it would be shifted.
    EXPECT_EQ(c.header.end, 3u);
    ASSERT_EQ(c.runs.size(), 2u);
    EXPECT_EQ(c.runs[0].attribute, (uint32_t)IME_ATTR_TARGET_CONVERTED);
    EXPECT_EQ(c.runs[1].attribute, (uint32_t)IME_ATTR_CONVERTED);

    // A narrow candidate list is rebuilt wide.
    std::vector<uint8_t> list(offsetof(CANDIDATELIST, dwOffset) + 8);
    // The first string takes two bytes and a terminator, so the second begins 3 bytes after it, as
    // the offsets below say.
    const char strings[] = "\x82\xa0\0xy";
    DWORD offsets[] = { (DWORD)list.size(), (DWORD)list.size() + 3 };
    list.insert(list.end(), strings, strings + sizeof(strings));
    // The fixed fields of a CANDIDATELIST in order: size, style, count 2, selection 1, page start
    // 0, page size 2.
    DWORD words[] = { (DWORD)list.size(), 0, 2, 1, 0, 2 };
    memcpy(list.data(), words, sizeof(words));
    memcpy(list.data() + offsetof(CANDIDATELIST, dwOffset), offsets, sizeof(offsets));
    m_fake.candidates = list;
    bool trapped = false;
    // In the candidate notifications lParam has one bit per list, so 1 names the first list.
    ASSERT_TRUE(Deliver(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record, &trapped));
    EXPECT_TRUE(trapped);
    Candidates got = ReadCandidates(record.payload);
    EXPECT_EQ(got.strings, (std::vector<std::wstring>{ L"\x3042", L"xy" }));
}

//============================================================================
// Candidate lists
//============================================================================

TEST_F(ImeFake, CandidatePagesByLanguage) {
    // One-letter strings a to t, so the strings of a page show directly where it started.
    std::vector<std::wstring> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(std::wstring(1, (wchar_t)(L'a' + i)));
    static const struct Case {
        const char * what;
        unsigned lang;
        uint32_t layout;
        bool identified;
        DWORD selection, pageStart, pageSize;
        // -1 means that no selection is shown.
        int32_t shownSelection;
        // For Japanese the page is found from the selection: with a page size of 5, selection 7
        // lies on the page that starts at 5, f to j. The other rows keep the list's own page
        // start; 18 with a page size of 9 leaves just the last two strings.
        uint32_t start, size;
        std::vector<std::wstring> strings;
    } s_cases[] = {
        { "Japanese: the page that holds the selection", IME_LANG_JPN, LAYOUT_JPN, false, 7, 0, 5,
            7, 5, 5, { L"f", L"g", L"h", L"i", L"j" } },
        { "Japanese without a page size keeps the list's start", IME_LANG_JPN, LAYOUT_JPN, false, 7, 3, 0,
            7, 3, 0, {} },
        { "a page size above 10 is cut", IME_LANG_NONE, 0x04090409, false, 2, 0, 12,
            2, 0, 10, { L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j" } },
        { "Korean hides the selection", IME_LANG_KOR, LAYOUT_KOR, false, 1, 18, 9,
            -1, 18, 9, { L"s", L"t" } },
        { "an unknown Taiwan input method hides it too", IME_LANG_CHT, LAYOUT_CHT, false, 4, 0, 9,
            -1, 0, 9, { L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i" } },
    };
    for (const Case & c : s_cases) {
        SetLanguage(c.lang, c.layout);
        SetIdentity(c.identified ? ImeVersionId(5, 1, IME_LANGID_CHT) : 0, 0, c.identified);
        m_fake.candidates = CandidateList(twenty, c.selection, c.pageStart, c.pageSize);
        // The builder is called without the filter, so the block stays in msg.payload for the test
        // to read.
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, 0 };
        ASSERT_TRUE(ImeBuildCandidates(&msg)) << c.what;
        Candidates got = ReadCandidates(msg.payload);
        // The total counts the whole list although only one page of strings is in the block.
        EXPECT_EQ(got.header.total, 20u) << c.what;
        EXPECT_EQ(got.header.selection, c.shownSelection) << c.what;
        EXPECT_EQ(got.header.pageStart, c.start) << c.what;
        EXPECT_EQ(got.header.pageSize, c.size) << c.what;
        EXPECT_EQ(got.strings, c.strings) << c.what;
    }
}

TEST_F(ImeFake, SimplifiedChinesePagesAreCutByNineCharacters) {
    // The lengths are 2, 3, 2, 3, 1, 5, 1, 2. A page takes strings as long as their characters add
    // up to at most 9, so pages start at 0, 3 and 6.
    const std::vector<std::wstring> strings = { L"ab", L"cde", L"fg", L"hij", L"k", L"lmnop", L"q", L"rs" };
    static const struct Case {
        DWORD selection;
        uint32_t start, size;
    } s_cases[] = {
        { 0, 0, 3 },   // ab cde fg = 7: hij passes 9 after the selection
        { 3, 3, 3 },   // hij starts a page: hij k lmnop = 9, q passes it
        { 6, 6, 2 },   // q passes 9 at the selection and starts the page: q rs
    };
    SetLanguage(IME_LANG_CHS, 0xE0040804);
    SetIdentity(0, 4, false);   // not identified, but input method 4 pages this way
    for (const Case & c : s_cases) {
        // The list itself asks for a page of 10 from 0; the results below show that the layer
        // pages on its own here.
        m_fake.candidates = CandidateList(strings, c.selection, 0, 10);
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, 0 };
        ASSERT_TRUE(ImeBuildCandidates(&msg));
        Candidates got = ReadCandidates(msg.payload);
        EXPECT_EQ(got.header.pageStart, c.start) << "selection " << c.selection;
        EXPECT_EQ(got.header.pageSize, c.size) << "selection " << c.selection;
        EXPECT_EQ(got.header.selection, -1);
        ASSERT_EQ(got.strings.size(), c.size);
        EXPECT_EQ(got.strings[0], strings[c.start]);
    }
}

TEST_F(ImeFake, CandidateListsAreCheckedAgainstTheirSize) {
    SetLanguage(IME_LANG_JPN, LAYOUT_JPN);
    ImeModule & ime = ImeGetModule();
    // vertical and labelBase are copied from the module into each block's header; both differ here
    // from what the fixture leaves.
    ime.vertical = 1;
    ime.labelBase = 0;

    // Blanks and control characters are left out of the strings.
    m_fake.candidates = CandidateList({ L" a b", L"\tc" }, 0, 0, 9);
    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, 0 };
    ASSERT_TRUE(ImeBuildCandidates(&msg));
    Candidates got = ReadCandidates(msg.payload);
    EXPECT_EQ(got.strings, (std::vector<std::wstring>{ L"ab", L"c" }));
    EXPECT_EQ(got.header.vertical, 1u);
    EXPECT_EQ(got.header.labelBase, 0u);

    // An offset outside the list gives an empty string; an unterminated last string ends
    // with the list.
    std::vector<uint8_t> list = CandidateList({ L"one", L"two", L"end" }, 1, 0, 9);
    DWORD outside = 0x10000;
    // Overwrites the second string's offset, which lies 4 bytes after the first.
    memcpy(list.data() + offsetof(CANDIDATELIST, dwOffset) + 4, &outside, 4);
    // Removes the terminator of "end", so reading that string has to stop at the end of the list.
    list.resize(list.size() - 2);
    m_fake.candidates = list;
    msg.payload = 0;
    ASSERT_TRUE(ImeBuildCandidates(&msg));
    got = ReadCandidates(msg.payload);
    EXPECT_EQ(got.strings, (std::vector<std::wstring>{ L"one", L"", L"end" }));

    // A count past the offsets that fit, a selection and a page start past the count.
    list = CandidateList({ L"one", L"two", L"end" }, 40, 50, 9, 1000);
    m_fake.candidates = list;
    msg.payload = 0;
    ASSERT_TRUE(ImeBuildCandidates(&msg));
    got = ReadCandidates(msg.payload);
    // The most offsets that could fit between the start of the offset table and the end of the
    // list; a count above this would be read from beyond the memory.
    unsigned fit = (unsigned)(list.size() - offsetof(CANDIDATELIST, dwOffset)) / 4;
    EXPECT_EQ(got.header.total, fit);
    EXPECT_LT(got.header.selection, (int32_t)fit);
    EXPECT_LT(got.header.pageStart, fit);
    EXPECT_LE(got.strings.size(), 9u);

    // A list too short for its header, or none, gives no block and traps nothing.
    m_fake.candidates.assign(8, 0);
    OsInputRecord record;
    bool trapped = true;
    EXPECT_FALSE(Deliver(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1, &record, &trapped));
    EXPECT_FALSE(trapped);
    m_fake.candidates.clear();
    EXPECT_FALSE(Deliver(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1, &record, &trapped));
    EXPECT_FALSE(trapped);
    // Lists other than the first are the input method's own.
    m_fake.candidates = CandidateList({ L"x" }, 0, 0, 9);
    // Bit 1 of lParam stands for the second list.
    EXPECT_FALSE(Deliver(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 2, &record, &trapped));
    EXPECT_FALSE(trapped);
}

//============================================================================
// State
//============================================================================

TEST_F(ImeFake, StateRecordsFollowTheLayoutAndTheConversionMode) {
    static const struct Case {
        const char * what;
        uint32_t layout;
        DWORD conversion;
        BOOL open;
        bool haveContext;
        // The low half of value is 1 when the input method is open. For Taiwan the high half holds
        // its number, so method 8 gives 1 | 8 << 16. Korean counts as open only in native mode.
        uint32_t value, lang, vertical;
    } s_cases[] = {
        { "Japanese, open",                 LAYOUT_JPN, 0,                1, true,  1, IME_LANG_JPN, 1 },
        { "Korean without native mode",     LAYOUT_KOR, 0,                1, true,  0, IME_LANG_KOR, 0 },
        { "Korean in native mode",          LAYOUT_KOR, IME_CMODE_NATIVE, 1, true,  1, IME_LANG_KOR, 0 },
        { "Taiwan input method 8",          LAYOUT_CHT, IME_CMODE_NATIVE, 1, true,  1 | 8 << 16, IME_LANG_CHT, 1 },
        { "Taiwan, closed",                 LAYOUT_CHT, IME_CMODE_NATIVE, 0, true,  0, IME_LANG_CHT, 1 },
        { "English",                        0x04090409, 0,                1, true,  1, IME_LANG_NONE, 1 },
        { "no context",                     LAYOUT_JPN, 0,                1, false, 0, IME_LANG_NONE, 1 },
    };
    for (const Case & c : s_cases) {
        ImeModule & ime = ImeGetModule();
        // Layout 0 differs from each row's layout, so the message counts as a real change, and
        // vertical starts at 1 so that the 0 for Korean must come from the layer. Dropping the
        // cache keeps the previous row's identification out.
        ime.layout = 0;
        ime.vertical = 1;
        ime.idCached = false;
        m_fake.conversion = c.conversion;
        m_fake.open = c.open;
        m_fake.haveContext = c.haveContext;
        OsInputRecord record;
        bool trapped = false;
        ASSERT_TRUE(Deliver(WM_INPUTLANGCHANGE, 0, (LPARAM)c.layout, &record, &trapped)) << c.what;
        EXPECT_TRUE(trapped);
        EXPECT_EQ(record.kind, (uint32_t)OS_INPUT_IME_STATE) << c.what;
        EXPECT_EQ(record.x, 0);
        EXPECT_EQ(record.value, c.value) << c.what;
        EXPECT_EQ(record.value2, c.lang) << c.what;
        // The new layout is stored even without a context, although the record then reports no
        // language.
        EXPECT_EQ(ime.layout, c.layout) << c.what;
        EXPECT_EQ(ime.vertical, c.vertical) << c.what;
    }

    // A conversion-mode notice reads the state again without a layout change.
    m_fake.haveContext = true;
    m_fake.open = TRUE;
    m_fake.conversion = IME_CMODE_NATIVE;
    OsInputRecord record;
    // The layout is still the Japanese one of the last row, so the language comes back as soon as
    // there is a context again.
    ASSERT_TRUE(Deliver(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0, &record));
    EXPECT_EQ(record.value, 1u);
    EXPECT_EQ(record.value2, (uint32_t)IME_LANG_JPN);
    // The layout that numbers its candidates from 0.
    ASSERT_TRUE(Deliver(WM_INPUTLANGCHANGE, 0, (LPARAM)0xE0060404, &record));
    // The fixture set this to 1, so the 0 comes from the change of layout.
    EXPECT_EQ(ImeGetModule().labelBase, 0u);
    EXPECT_EQ(record.value, 1u | 6u << 16);
}

TEST_F(ImeFake, LanguageClassesOfLayouts) {
    // 0x0C04 has the same primary language as 0x0404 and 0x0804 but belongs to neither class, so
    // the whole language id has to be compared.
    static const struct { uint32_t layout; unsigned lang; } s_cases[] = {
        { 0x04040404, IME_LANG_CHT }, { 0x08040804, IME_LANG_CHS }, { 0x0C040C04, IME_LANG_NONE },
        { 0xE0010411, IME_LANG_JPN }, { 0x04120412, IME_LANG_KOR }, { 0x04090409, IME_LANG_NONE },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(ImeGetLanguage(c.layout), c.lang) << std::hex << c.layout;
}

TEST_F(ImeFake, TheLayersOwnMessagesBecomeTheirRecords) {
    OsInputRecord inner = { OS_INPUT_IME_SELECTION, 3, 0, 1, 4, 0 };
    // A complete record travels as a heap copy in the payload and must come out byte for byte.
    void * copy = MEMDUP(&inner, sizeof(inner));
    OsInputRecord record;
    ASSERT_TRUE(ImeTranslateAppMessage(OsMsgRecord{ nullptr, 0x8004, 0, 0, (uintptr_t)copy }, &record));
    EXPECT_EQ(memcmp(&record, &inner, sizeof(record)), 0);

    // payload tells whether the block passes on with the record. For the two close messages the
    // record carries none even though a block was sent along.
    static const struct { UINT message; uint32_t kind; bool payload; } s_cases[] = {
        { 0x8005, OS_INPUT_IME_COMPOSITION, true },      { 0x8006, OS_INPUT_IME_CANDIDATE_OPEN, true },
        { 0x8007, OS_INPUT_IME_CANDIDATE_CHANGE, true }, { 0x8009, OS_INPUT_IME_READING, true },
        { 0x8008, OS_INPUT_IME_CANDIDATE_CLOSE, false }, { 0x800A, OS_INPUT_IME_READING_CLOSE, false },
    };
    for (const auto & c : s_cases) {
        void * block = MEMALLOC(16, MEM_ZERO);
        ASSERT_TRUE(ImeTranslateAppMessage(OsMsgRecord{ nullptr, c.message, 0, 0, (uintptr_t)block }, &record));
        EXPECT_EQ(record.kind, c.kind);
        EXPECT_EQ(record.payload, c.payload ? (uintptr_t)block : 0);
        // A passed-on block belongs to whoever receives the record, so the test frees it. Without
        // a block these messages make no record, as a reader would have nothing to unpack.
        if (c.payload) {
            MemFree(block);
            EXPECT_FALSE(ImeTranslateAppMessage(OsMsgRecord{ nullptr, c.message, 0, 0, 0 }, &record)) << c.message;
        }
    }
}

TEST_F(ImeFake, NotificationsTrappedFromTheDefaultProcedure) {
    // trapped means that the default window procedure does not get to see the message. For closing
    // a candidate list only the first list counts: lParam 1 is trapped and 2 is not.
    static const struct { WPARAM command; LPARAM lParam; bool trapped; } s_cases[] = {
        { IMN_SETSENTENCEMODE, 0, true }, { IMN_SETCANDIDATEPOS, 1, true }, { IMN_GUIDELINE, 0, true },
        { IMN_SETCOMPOSITIONWINDOW, 0, true }, { 0, 0, true }, { 15, 0, true }, { 0x200, 0, true },
        { IMN_SETOPENSTATUS, 0, false },        // the window is no popup
        { IMN_CLOSECANDIDATE, 2, false }, { IMN_CLOSECANDIDATE, 1, true },
    };
    for (const auto & c : s_cases) {
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, c.command, c.lParam, 0 };
        EXPECT_EQ(ImeFilterMessage(&msg), c.trapped) << "command " << c.command;
    }
    // Simplified-Chinese input method 16 closes its own list.
    SetLanguage(IME_LANG_CHS, 0xE0100804);
    SetIdentity(0, 16, false);
    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1, 0 };
    EXPECT_FALSE(ImeFilterMessage(&msg));
}

TEST_F(ImeFake, CommandsGoToTheOwnContext) {
    ImeCloseCandidates(1);
    ImeSelectCandidate(0, 5);
    ImeSelectCandidatePage(0, 10);
    ImeCancelComposition();
    ImeCompleteComposition();
    // The fake logs each call as three values: action, index and value. Choosing a page makes two
    // calls, first selecting string 10 and then moving the page start to 10, so five commands
    // leave six triples.
    EXPECT_EQ(m_fake.notifies, (std::vector<DWORD>{
        NI_CLOSECANDIDATE, 1, 0, NI_SELECTCANDIDATESTR, 0, 5, NI_SELECTCANDIDATESTR, 0, 10,
        NI_SETCANDIDATE_PAGESTART, 0, 10, NI_COMPOSITIONSTR, CPS_CANCEL, 0, NI_COMPOSITIONSTR, CPS_COMPLETE, 0 }));
}

TEST_F(ImeFake, AnEnglishLayoutWithTextServicesGivesTheWindowItsContextBack) {
    ImeModule & ime = ImeGetModule();
    ime.tsfCapable = true;
    ime.window = (HWND)0x4242;   // never reaches a system call here
    // Made-up handles: the fake only records them, and the test checks that the default context is
    // the one given back.
    ime.defaultContext = (HIMC)0x999;
    SetLanguage(IME_LANG_CHS, LAYOUT_CHS);
    OsInputRecord record;
    // The change makes no state record, because in this mode the IMM32 path is switched off.
    EXPECT_FALSE(Deliver(WM_INPUTLANGCHANGE, 0, 0x04090409, &record));
    EXPECT_TRUE(ime.tsfActive);
    EXPECT_EQ(m_fake.associated, (std::vector<HIMC>{ (HIMC)0x999 }));
    // The module's own context goes away only through this change, and the pointer is cleared so
    // that later calls cannot use a destroyed context.
    EXPECT_EQ(m_fake.destroyed, (std::vector<HIMC>{ m_fake.context }));
    EXPECT_EQ(ime.ownContext, nullptr);
    // The framework's path owns the messages now.
    bool trapped = true;
    EXPECT_FALSE(Deliver(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, &record, &trapped));
    EXPECT_FALSE(trapped);
    ime.window = nullptr;
}

//============================================================================
// Identification and reading strings
//============================================================================

TEST_F(ImeFake, AVersionSixTaiwanInputMethodIsIdentifiedOnceWithAnEmptyReading) {
    SetLanguage(IME_LANG_CHT, LAYOUT_CHT);
    m_fake.fileName = "mstcipha.ime";   // a system name, any case
    ImeLoadReadingFunctions(LAYOUT_CHT);
    ASSERT_NE(ImeGetModule().imeModule, nullptr) << "the test input method beside the program";
    // The module loads but has no reading function, so readings would have to come from private
    // data instead.
    EXPECT_EQ(ImeGetModule().getReadingString, nullptr);
    // Loading may ask for the file name too; from here on only the lookups of ImeIdentify count.
    m_fake.fileNameCalls = 0;

    ImeId id;
    ASSERT_TRUE(ImeIdentify(&id));
    EXPECT_EQ(id.id, ImeVersionId(6, 0, IME_LANGID_CHT));
    EXPECT_EQ(id.build, 7u);
    EXPECT_EQ(id.index, 8u);
    ImeId again;
    // The second call has to be answered from the cache: same bytes, and still one file name
    // lookup.
    ASSERT_TRUE(ImeIdentify(&again));
    EXPECT_EQ(memcmp(&id, &again, sizeof(id)), 0);
    EXPECT_EQ(m_fake.fileNameCalls, 1);

    // No private-data row for 6.0: the block is empty even with data there.
    m_fake.privateBlock.assign(64, 0xAB);
    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 16, 0 };
    EXPECT_TRUE(ImeFilterMessage(&msg));
    Reading r = ReadReading(msg.payload);
    // The block exists but is empty, which differs from payload 0, where no reading is reported at
    // all.
    ASSERT_TRUE(r.made);
    EXPECT_EQ(r.header.count, 0u);
    EXPECT_EQ(r.header.errorIndex, -1);

    // Another layout is identified again; a name that is no system input method is not.
    ImeGetModule().layout = 0xE0090404;
    m_fake.fileName = "other.ime";
    EXPECT_FALSE(ImeIdentify(&id));
    EXPECT_EQ(id.index, 9u);
    EXPECT_EQ(m_fake.fileNameCalls, 2);
}

// Modules are taken from the system folder by name, never by the search path, which
// would find a library of the same name beside the program first.
TEST_F(ImeFake, ModulesComeFromTheSystemFolderOnly) {
    SetLanguage(IME_LANG_CHS, 0xE0220804);
    m_fake.fileName = "VDREAD.IME";
    // With no folder set the system folder is used, where VDREAD.IME is not expected, although a
    // module of that name lies beside the test program.
    ImeSetModuleFolder(nullptr);
    ImeLoadReadingFunctions(0xE0220804);
    EXPECT_EQ(ImeGetModule().getReadingString, nullptr);
    ImeId id;
    EXPECT_FALSE(ImeIdentify(&id));

    // A path in the reported name is not followed either: only its file name counts.
    char folder[MAX_PATH];
    GetModuleFileNameA(nullptr, folder, MAX_PATH);
    *strrchr(folder, '\\') = 0;
    // The full path leads to an existing module, so the pointer would be set if the path were
    // followed.
    m_fake.fileName = std::string(folder) + "\\VDREAD.IME";
    ImeLoadReadingFunctions(0xE0220804);
    EXPECT_EQ(ImeGetModule().getReadingString, nullptr);
    ImeUnloadReadingFunctions();
}

TEST_F(ImeFake, TheReadingExportIsCappedAndItsErrorPastTheEndIsNone) {
    SetLanguage(IME_LANG_CHS, 0xE0220804);
    m_fake.fileName = "VDREAD.IME";
    ImeLoadReadingFunctions(0xE0220804);
    // This module exports both reading functions, unlike the one in the identification test.
    ASSERT_NE(ImeGetModule().getReadingString, nullptr);
    ASSERT_NE(ImeGetModule().showReadingWindow, nullptr);
    ImeId id;
    ASSERT_TRUE(ImeIdentify(&id));
    EXPECT_EQ(id.id, ImeVersionId(1, 2, IME_LANGID_CHS));
    // Taken from the layout 0xE0220804, not from the module file.
    EXPECT_EQ(id.index, 0x22u);

    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 1, 0 };
    EXPECT_FALSE(ImeFilterMessage(&msg));   // no trap rule for this version
    Reading r = ReadReading(msg.payload);
    ASSERT_TRUE(r.made);
    // The export offers more characters than a block may hold; its error position lies beyond
    // those kept and so becomes -1.
    EXPECT_EQ(r.header.count, IME_MAX_READING);
    EXPECT_EQ(r.header.horizontal, 0u);      // it reads top to bottom
    EXPECT_EQ(r.header.errorIndex, -1);
    EXPECT_EQ(r.text[0], 0x3105);

    // While a candidate list is open no reading is built.
    ImeGetModule().candidateOpen = true;
    msg.payload = 0;
    ImeFilterMessage(&msg);
    EXPECT_EQ(msg.payload, 0u);
}

// Private data of a context: the private block P and the data blocks it points to.
struct PrivateData {
    // data holds the length, the error position and the string at offsets that depend on the
    // version. Both vectors must stay alive and keep their size while a pointer to them lies in
    // the fake's private block.
    std::vector<uint8_t> data = std::vector<uint8_t>(256, 0);
    std::vector<uint8_t> outer = std::vector<uint8_t>(64, 0);   // for the two-step rows

    void Put (std::vector<uint8_t> & block, unsigned at, const void * value, size_t bytes) {
        memcpy(block.data() + at, value, bytes);
    }
    void PutPointer (std::vector<uint8_t> & block, unsigned at, const void * p) {
        Put(block, at, &p, sizeof(p));
    }
};

TEST_F(ImeFake, ReadingsFromPrivateDataByVersion) {
    static const struct Case {
        const char * what;
        uint32_t id;
        uint32_t build;
        // pointerAt is the place of the pointer in the private block. With innerAt -1 it leads
        // straight to the data; otherwise it leads to a second block whose pointer at innerAt
        // does. For Taiwan 5.0 the way is 12, then 32, and the data has its string at 64, its
        // length at 80 and its error at 84.
        unsigned pointerAt;
        int innerAt;
        unsigned lengthAt, errorAt, stringAt;
        bool wide;
    } s_cases[] = {
        { "PRC 4.1",            ImeVersionId(4, 1, IME_LANGID_CHS), 5, 32, -1, 156, 160, 56, true },
        { "PRC 4.1, build 1",   ImeVersionId(4, 1, IME_LANGID_CHS), 1, 28, -1, 156, 160, 56, true },
        { "PRC 4.2 on NT",      ImeVersionId(4, 2, IME_LANGID_CHS), 0, 32, -1, 96, 100, 64, true },
        { "Taiwan 4.3",         ImeVersionId(4, 3, IME_LANGID_CHT), 0, 24, -1, 156, 160, 56, true },
        { "Taiwan 5.0",         ImeVersionId(5, 0, IME_LANGID_CHT), 0, 12, 32, 80, 84, 64, false },
        { "Taiwan 5.2",         ImeVersionId(5, 2, IME_LANGID_CHT), 0, 4, 24, 96, 100, 64, true },
        { "PRC 6.0",            ImeVersionId(6, 0, IME_LANGID_CHS), 0, 4, 24, 96, 100, 64, true },
    };
    ImeModule & ime = ImeGetModule();
    ime.layout = 0x04040404;   // no horizontal layout, no registry value
    // Needed for the narrow row, whose bytes are converted with the module's code page.
    ime.codePage = 1252;
    for (const Case & c : s_cases) {
        PrivateData d;
        uint32_t length = 3, error = 1;
        d.Put(d.data, c.lengthAt, &length, 4);
        d.Put(d.data, c.errorAt, &error, 4);
        if (c.wide)
            d.Put(d.data, c.stringAt, L"xyz", 6);
        else
            d.Put(d.data, c.stringAt, "xyz", 3);
        // Just large enough for the pointer, so removing a single byte further down already makes
        // it unreadable.
        m_fake.privateBlock.assign(c.pointerAt + sizeof(void *), 0);
        if (c.innerAt >= 0) {
            d.PutPointer(d.outer, (unsigned)c.innerAt, d.data.data());
            d.PutPointer(m_fake.privateBlock, c.pointerAt, d.outer.data());
        }
        else {
            d.PutPointer(m_fake.privateBlock, c.pointerAt, d.data.data());
        }
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 0, 0 };
        ImeBuildReading(&msg, ImeId{ c.id, c.build, 0 });
        Reading r = ReadReading(msg.payload);
        ASSERT_TRUE(r.made) << c.what;
        EXPECT_EQ(r.text, L"xyz") << c.what;
        EXPECT_EQ(r.header.errorIndex, 1) << c.what;

        // One byte short of the pointer: nothing is read.
        m_fake.privateBlock.pop_back();
        msg.payload = 0;
        ImeBuildReading(&msg, ImeId{ c.id, c.build, 0 });
        EXPECT_EQ(ReadReading(msg.payload).header.count, 0u) << c.what << ", block too small";
    }

    // A null data pointer or a null private block reads nothing; an oversized count is
    // capped; an error past the end is none.
    const ImeId prc53 = { ImeVersionId(5, 3, IME_LANGID_CHS), 0, 0 };
    PrivateData d;
    // All zero, so the pointer at 4 is null and the first step must stop there.
    m_fake.privateBlock.assign(4 + sizeof(void *), 0);
    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 0, 0 };
    ImeBuildReading(&msg, prc53);
    EXPECT_EQ(ReadReading(msg.payload).header.count, 0u);
    // The first step now succeeds, but the outer block is still zero, so the pointer at 24 is the
    // null one.
    d.PutPointer(m_fake.privateBlock, 4, d.outer.data());
    msg.payload = 0;
    ImeBuildReading(&msg, prc53);
    EXPECT_EQ(ReadReading(msg.payload).header.count, 0u);
    // Room for 1000 wide characters from offset 64, enough for the capped read. Resizing may move
    // the memory, so the pointer is set after it.
    d.data.assign(64 + 2 * 1000, 0);
    d.PutPointer(d.outer, 24, d.data.data());
    // The count claims a million characters, and the error position 70 lies beyond those that are
    // kept.
    uint32_t huge = 1000000, error = 70;
    d.Put(d.data, 96, &huge, 4);
    d.Put(d.data, 100, &error, 4);
    msg.payload = 0;
    ImeBuildReading(&msg, prc53);
    Reading r = ReadReading(msg.payload);
    EXPECT_EQ(r.header.count, IME_MAX_READING);
    EXPECT_EQ(r.header.errorIndex, -1);
    m_fake.privateNull = true;
    msg.payload = 0;
    ImeBuildReading(&msg, prc53);
    EXPECT_EQ(ReadReading(msg.payload).header.count, 0u);
    // An unidentified input method, or no context: no block at all.
    msg.payload = 0;
    // Here no block is made, whereas an identified method with unreadable data gives an empty one.
    ImeBuildReading(&msg, ImeId{ 0, 0, 0 });
    EXPECT_EQ(msg.payload, 0u);
    m_fake.haveContext = false;
    ImeBuildReading(&msg, prc53);
    EXPECT_EQ(msg.payload, 0u);
}

TEST_F(ImeFake, HorizontalReadingsByLayout) {
    static const struct { uint32_t layout; uint32_t horizontal; } s_cases[] = {
        { 0xE0090404, 1 }, { 0xE0040804, 1 }, { 0xE00E0804, 1 }, { 0xE0080404, 0 }, { 0xE0050804, 0 },
    };
    // A zeroed private block gives empty readings, but their header still carries the direction,
    // which is all this test looks at.
    m_fake.privateBlock.assign(64, 0);
    for (const auto & c : s_cases) {
        ImeGetModule().layout = c.layout;
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 0, 0 };
        ImeBuildReading(&msg, ImeId{ ImeVersionId(5, 3, IME_LANGID_CHS), 0, 0 });
        EXPECT_EQ(ReadReading(msg.payload).header.horizontal, c.horizontal) << std::hex << c.layout;
    }

    // Taiwan input methods keep the choice in the first byte of their keyboard mapping.
    static const struct {
        unsigned major, minor;
        const wchar_t * key;
        // The same byte means different things under the two keys: 0x22 is horizontal under
        // TINTLGNT but not under MSTCIPH, and 0x24 is the reverse. The version decides which key
        // is read.
        uint8_t mapping;
        uint32_t horizontal;
    } s_mapped[] = {
        { 5, 0, L"TINTLGNT", 0x22, 1 }, { 4, 3, L"TINTLGNT", 0x23, 1 }, { 5, 0, L"TINTLGNT", 0x24, 0 },
        { 5, 1, L"MSTCIPH", 0x24, 1 },  { 5, 2, L"MSTCIPH", 0x21, 0 },  { 6, 0, L"MSTCIPH", 0x22, 0 },
    };
    // Layout number 8 is not horizontal by itself, as the first table shows, so a 1 below can only
    // come from the registry.
    ImeGetModule().layout = 0xE0080404;
    for (const auto & c : s_mapped) {
        std::wstring name = std::wstring(L"software\\microsoft\\windows\\currentversion\\") + c.key;
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
            nullptr), ERROR_SUCCESS);
        const uint8_t mapping[] = { c.mapping, 0x11, 0x11 };
        RegSetValueExW(key, L"keyboard mapping", 0, REG_BINARY, mapping, sizeof(mapping));
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 0, 0 };
        ImeBuildReading(&msg, ImeId{ ImeVersionId(c.major, c.minor, IME_LANGID_CHT), 0, 0 });
        EXPECT_EQ(ReadReading(msg.payload).header.horizontal, c.horizontal) << c.major << "." << c.minor;
        RegCloseKey(key);
        // The key is a real one of the current user. It is removed after each row so that the next
        // row and later tests do not find an old mapping.
        RegDeleteKeyW(HKEY_CURRENT_USER, name.c_str());
    }
}

TEST_F(ImeFake, PrivateNotificationsTrappedByVersion) {
    // lParam is the private command. The same command is treated differently by version: 16 is
    // trapped for Taiwan 5.0 but neither for Taiwan 4.3 nor for PRC 4.2.
    static const struct { uint32_t id; LPARAM lParam; bool trapped; } s_cases[] = {
        { ImeVersionId(4, 2, IME_LANGID_CHT), 1, true },   { ImeVersionId(4, 4, IME_LANGID_CHT), 2, true },
        { ImeVersionId(4, 1, IME_LANGID_CHS), 2, true },   { ImeVersionId(4, 2, IME_LANGID_CHS), 16, false },
        { ImeVersionId(5, 0, IME_LANGID_CHT), 16, true },  { ImeVersionId(5, 1, IME_LANGID_CHT), 17, true },
        { ImeVersionId(6, 0, IME_LANGID_CHT), 26, true },  { ImeVersionId(5, 3, IME_LANGID_CHS), 27, true },
        { ImeVersionId(6, 0, IME_LANGID_CHS), 28, true },  { ImeVersionId(6, 0, IME_LANGID_CHS), 1, false },
        { ImeVersionId(5, 2, IME_LANGID_CHT), 18, false }, { ImeVersionId(4, 3, IME_LANGID_CHT), 16, false },
    };
    m_fake.haveContext = false;   // no reading: the rules alone
    for (const auto & c : s_cases) {
        SetIdentity(c.id, 0, true);
        OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, c.lParam, 0 };
        EXPECT_EQ(ImeFilterMessage(&msg), c.trapped) << std::hex << c.id << " " << c.lParam;
    }
    // The same id and command are trapped in the table above; without a successful identification
    // the version rules must not apply.
    SetIdentity(ImeVersionId(6, 0, IME_LANGID_CHS), 0, false);
    OsMsgRecord msg = { nullptr, WM_IME_NOTIFY, IMN_PRIVATE, 28, 0 };
    EXPECT_FALSE(ImeFilterMessage(&msg));
}

TEST_F(ImeFake, ChineseInputMethodNumbers) {
    // The number comes from the layout alone. 1 and 9 stand for themselves, 0x1F and 0x20 become
    // 10 and 11, and the neighbouring 0x0A and 0x21 give 0, as does a layout that does not start
    // with 0xE0.
    static const struct { uint32_t layout; unsigned number; } s_cht[] = {
        { 0xE0010404, 1 }, { 0xE0090404, 9 }, { 0xE00A0404, 0 }, { 0xE01F0404, 10 }, { 0xE0200404, 11 },
        { 0xE0210404, 0 }, { 0x04040404, 0 },
    };
    for (const auto & c : s_cht) {
        ImeGetModule().layout = c.layout;
        EXPECT_EQ(ImeChtNumber(), c.number) << std::hex << c.layout;
    }
    // Here the cached index decides, not the layout, and it counts even though the method is not
    // identified. Known indexes are renumbered, so 14 becomes 6 and 34 becomes 8; unknown ones
    // give 0.
    static const struct { uint32_t index; unsigned number; } s_chs[] = {
        { 1, 1 }, { 5, 5 }, { 6, 0 }, { 14, 6 }, { 16, 4 }, { 33, 7 }, { 34, 8 }, { 32, 0 }, { 0, 0 },
    };
    for (const auto & c : s_chs) {
        SetIdentity(0, c.index, false);
        EXPECT_EQ(ImeChsNumber(), c.number) << c.index;
    }
}

TEST_F(ImeFake, SimplifiedChineseCharactersThatAreInputMethodCharacters) {
    static const struct Case {
        const char * what;
        uint32_t layout;
        uint32_t index;
        bool identified;
        std::initializer_list<int> held;
        bool capsLock;
        unsigned character;
        DWORD conversion;
        // The first row is the base case, and the five after it change one condition each to turn
        // the answer around. The rows for methods 4 and 5 show their exceptions: a character typed
        // on the keypad is not theirs, while Caps Lock lets method 4 take the star even with
        // conversion 0x500.
        bool imeChar;
    } s_cases[] = {
        { "open, native",                  0xE0070804, 7,  false, {}, false, 'a', IME_CMODE_NATIVE, true },
        { "conversion 0x500",              0xE0070804, 7,  false, {}, false, 'a', 0x500, false },
        { "no input-method layout",        0x08040804, 7,  false, {}, false, 'a', 1, false },
        { "identified",                    0xE0070804, 7,  true,  {}, false, 'a', 1, false },
        { "input method 33",               0xE0070804, 33, false, {}, false, 'a', 1, false },
        { "Shift held",                    0xE0070804, 7,  false, { VK_SHIFT }, false, 'a', 1, false },
        { "4: keypad star",                0xE0040804, 4,  false, { VK_MULTIPLY }, true, '*', 0x500, false },
        { "4: Caps Lock",                  0xE0040804, 4,  false, {}, true, '*', 0x500, true },
        { "5: keypad slash",               0xE0050804, 5,  false, { VK_DIVIDE }, false, '/', 1, false },
        { "5: keypad digit",               0xE0050804, 5,  false, { VK_NUMPAD3 }, false, '3', 1, false },
        { "5: the digit row",              0xE0050804, 5,  false, {}, false, '3', 1, true },
    };
    for (const Case & c : s_cases) {
        // The language comes first because SetIdentity ties the cache to the current layout.
        SetLanguage(IME_LANG_CHS, c.layout);
        SetIdentity(c.identified ? ImeVersionId(5, 3, IME_LANGID_CHS) : 0, c.index, c.identified);
        SetKeys(c.held, c.capsLock);
        m_fake.conversion = c.conversion;
        EXPECT_EQ(ImeIsImeChar(nullptr, c.character), c.imeChar) << c.what;
    }
    // Not open, or no context.
    SetLanguage(IME_LANG_CHS, 0xE0070804);
    SetIdentity(0, 7, false);
    SetKeys({});
    // Everything else is as in the first row, so only the closed state, and after it the missing
    // context, can give the answer.
    m_fake.open = FALSE;
    EXPECT_FALSE(ImeIsImeChar(nullptr, 'a'));
    m_fake.open = TRUE;
    m_fake.haveContext = false;
    EXPECT_FALSE(ImeIsImeChar(nullptr, 'a'));
}

//============================================================================
// The real IMM32 under Wine
//============================================================================

LRESULT CALLBACK QueueingProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A message the input layer has queued must not go on to the default procedure, which would
    // act on it a second time.
    if (OsInputQueueMessage(window, message, wParam, lParam))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles what is pending and returns without waiting. Sent messages are delivered during the peek
// as well, so the window procedure has seen them by then.
void Pump () {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The last composition record among those queued, and how many there were.
Composition LastComposition (unsigned * count) {
    Composition last = {};
    *count = 0;
    OsInputRecord record;
    // Empties the whole queue. ReadComposition frees the blocks of the compositions, and those of
    // the other records are freed here. The last one counts because one change may be reported in
    // several steps.
    while (OsInputGetRecord(&record)) {
        if (record.kind == OS_INPUT_IME_COMPOSITION) {
            last = ReadComposition(record);
            ++*count;
        }
        else {
            MemFree((void *)record.payload);
        }
    }
    return last;
}

TEST(ImeWine, CompositionOnTheOwnContextReachesTheQueue) {
    // Starts from an empty module, since this test calls the real ImeInit and has no fixture to do
    // that.
    ImeCompFree();
    ImeGetModule() = ImeModule();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = QueueingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VdImeTestWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"ime", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
        wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    SetFocus(window);
    Pump();
    OsInputRecord drained;
    while (OsInputGetRecord(&drained))
        MemFree((void *)drained.payload);

    // Text services work under Wine: an English layout starts in their mode, and a change
    // to an input method's layout brings the IMM32 path in.
    ImeInit();
    ImeModule & ime = ImeGetModule();
    ASSERT_TRUE(ime.tsfCapable);
    // Remembered before the window is attached, to compare with the context the window has after
    // the shutdown. Each ImmGetContext in this test that returns a context is paired with a
    // release.
    HIMC defaultContext = ImmGetContext(window);
    ImmReleaseContext(window, defaultContext);
    ImeAttachWindow(window);
    OsInputRecord changed;
    // Called directly rather than posted, so the module has switched to the IMM32 path when the
    // next line runs. The record it fills is of no interest here.
    ImeTranslateMessage(OsMsgRecord{ window, WM_INPUTLANGCHANGE, 0, (intptr_t)0xE0010411, 0 }, &changed);
    ASSERT_FALSE(ime.tsfActive);
    ASSERT_NE(ime.imm, nullptr);
    ASSERT_NE(ime.ownContext, nullptr);
    EXPECT_EQ(ime.defaultContext, defaultContext);
    EXPECT_EQ(ImmGetContext(window), nullptr) << "no context until enabled";

    ImeEnable();
    HIMC own = ImmGetContext(window);
    EXPECT_EQ(own, ime.ownContext);
    ImmReleaseContext(window, own);

    // A second device window's set-up and destruction leave the first one's alone.
    HWND second = CreateWindowW(wc.lpszClassName, L"second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
        wc.hInstance, nullptr);
    // Initialising and shutting down for another window must not replace or tear down the state
    // that belongs to the first window.
    ImeInit();
    ImeAttachWindow(second);
    ImeShutdown(second);
    DestroyWindow(second);
    EXPECT_EQ(ime.window, window);
    own = ImmGetContext(window);
    EXPECT_EQ(own, ime.ownContext);
    ImmReleaseContext(window, own);

    ImeSetText(L"ab", 3);
    ImeSetSelection(1, 1, 1);
    // The length is in bytes, so 4 stands for the two characters. The layer learns of the change
    // through window messages, so the queue has to be pumped before records are read.
    ASSERT_TRUE(ImmSetCompositionStringW(ime.ownContext, SCS_SETSTR, (void *)L"xy", 4, nullptr, 0));
    Pump();
    unsigned count;
    Composition c = LastComposition(&count);
    EXPECT_GE(count, 1u);
    EXPECT_EQ(c.text, L"axyb");
    EXPECT_EQ(c.header.start, 1u);
    // The composition "xy" was inserted at 1, so it covers 1 to 3.
    EXPECT_EQ(c.header.end, 3u);
    EXPECT_EQ(c.header.composing, 1u);

    ImeCompleteComposition();
    Pump();
    c = LastComposition(&count);
    EXPECT_GE(count, 1u);
    EXPECT_EQ(c.text, L"axyb");
    // Completing keeps the text and collapses the range behind the inserted characters.
    EXPECT_EQ(c.header.start, 3u);
    EXPECT_EQ(c.header.end, 3u);
    EXPECT_EQ(c.header.composing, 0u);

    ImeDisable();
    EXPECT_EQ(ImmGetContext(window), nullptr);
    ImeEnable();
    own = ImmGetContext(window);
    EXPECT_EQ(own, ime.ownContext);
    ImmReleaseContext(window, own);

    // Must give the window back the context it had before ImeAttachWindow, and leave the module
    // uninitialised for whoever uses it next.
    ImeShutdown(window);
    HIMC back = ImmGetContext(window);
    EXPECT_EQ(back, defaultContext);
    ImmReleaseContext(window, back);
    EXPECT_FALSE(ImeGetModule().initialised);
    // Destroying the window may queue more records. They are drained here so that their blocks are
    // freed and later tests start with an empty queue.
    DestroyWindow(window);
    Pump();
    while (OsInputGetRecord(&drained))
        MemFree((void *)drained.payload);
}

} // namespace
