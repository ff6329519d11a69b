// The edit control, its input-method windows and the autocomplete edit, driven by posted
// input; the clipboard is Wine's, set and read through Win32.
#include "inputtest.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/event/evt_local.h"
#include "engine/event/evtrecord.h"
#include "base/os/win32/osinput.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/ddi.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include <imm.h>
#include "base/os/win32/ime/ctf_local.h"
#include "base/os/win32/ime/ime_local.h"
#include "engine/text/text.h"
#include "support/child.h"
#include "support/imefake.h"
#include "support/screenshot.h"

using namespace ctlinput;

namespace {

const FrameRectF EDIT_RECT = { 100, 100, 300, 130 };
// The engine edit's insets on every side: its text runs in the client, this far in.
const float EDIT_INSET = 4;

void SetClipboard (const wchar_t text[]) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    memcpy(GlobalLock(memory), text, bytes);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::wstring GetClipboard () {
    std::wstring out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        out = (const wchar_t *)GlobalLock(data);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return out;
}

// Logs the edit's text-draw records (message 79), and a reading window's (71), as
// "text <child code> '<text>' <x0>", then lets the control draw them.
uint32_t EditTextLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_EDIT_MSG_DRAW_TEXT
            || (hdr.msgId == CTL_IME_READING_MSG_DRAW && FrameHasClass(hdr.frameId, CtlImeReadingProc))) {
        const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
        std::string text;
        for (int i = 0; rec.text[i] && (rec.length < 0 || i < rec.length); ++i)
            text += rec.text[i] < 128 ? (char)rec.text[i] : '?';
        char x0[32];
        snprintf(x0, sizeof(x0), "%g", rec.rect.x0);
        g_log.lines.push_back("text " + std::to_string(FrameGetChildCode(hdr.frameId)) + " '" + text + "' " + x0);
    }
    return FrameDefProc(hdr, data, result);
}

// Ten strings "c0" to "c9", each with its terminator.
std::wstring TenCandidates () {
    std::wstring strings;
    for (int i = 0; i < 10; ++i)
        strings += L"c" + std::to_wstring(i) + L'\0';
    return strings;
}

class EditTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_dialog = Dialog();
    }
    FrameId Edit (uint32_t styles, const FrameRectF & rect = EDIT_RECT, FrameProc proc = CtlEditProc) {
        const FrameId e = Control(m_dialog, proc, styles, 1, nullptr, rect, "edit");
        FrameAddClass(e, EditTextLogProc, 0);
        Turn();
        return e;
    }
    static std::wstring Text (FrameId e) {
        wchar_t text[256];
        CtlEditGetText(e, 256, text);
        return text;
    }
    // Each character with a key held around it, as the keyboard gives them.
    void Type (const wchar_t text[]) {
        for (const wchar_t * p = text; *p; ++p) {
            const UINT vk = LOBYTE(VkKeyScanW(*p));
            KeyDown(vk);
            PostMessageW(m_window, WM_CHAR, *p, 1);
            KeyUp(vk);
        }
        Turn();
    }
    void Focus (FrameId e) {
        FrameSetFocus(e);
        Turn();
    }
    // The input-method commands the device received, "command,param1,param2" each.
    std::string ImeCommands () const {
        std::string out;
        for (const ddirec::Record & r : m_driver.Records()) {
            if (r.command == DDI_CMD_IME)
                out += (out.empty() ? "" : " ") + std::to_string(r.Word(2)) + "," + std::to_string(r.Word(3)) + ","
                    + std::to_string(r.Word(4));
        }
        return out;
    }
    static void ImeMsg (FrameId e, uint32_t msgId, void * data) {
        FrameMsgSend(FrameFromId(e), msgId, data, nullptr);
    }
    // An input-method edit, focused, sent a list of 23 candidates across, labelled from
    // 1, with the page of ten from pageStart; its candidate window.
    FrameId OpenCandidates (FrameId * edit, uint32_t selection, uint32_t pageStart) {
        *edit = Edit(CTL_EDIT_STYLE_ENABLE_IME);
        Focus(*edit);
        const std::wstring strings = TenCandidates();
        FrameImeCandidatesMsg list = { { 0, 23, 1, selection, pageStart, 10, 10, (uint32_t)(strings.size() * 2) },
            strings.c_str() };
        ImeMsg(*edit, FRAME_MSG_IME_FIRST + 2, &list);
        Turns(2);
        return FrameGetChild(*edit, CTL_EDIT_CHILD_CAND);
    }
    // Of a candidate window: item k's label and text, and the page text.
    static int32_t CandNumber (FrameId cand, uint32_t k) {
        CtlTextSelNumber n = {};
        FrameSendMsg(FrameGetChild(cand, 2 + k), CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &n);
        return n.number;
    }
    static std::wstring CandText (FrameId cand, uint32_t k) {
        TArray<wchar_t> text;
        CtlTextSelectableGetText(FrameGetChild(cand, 2 + k), &text);
        return std::wstring(text.Ptr());
    }
    static std::wstring CandPageText (FrameId cand) {
        TArray<wchar_t> text;
        CtlTextGetText(FrameGetChild(cand, 14), &text);
        return std::wstring(text.Ptr());
    }

    FrameId m_dialog = 0;
};

TEST(EditFilter, CharactersByStyle) {
    const uint32_t ALPHA = CTL_EDIT_STYLE_ALPHA, NUM = CTL_EDIT_STYLE_NUMERIC, WORDS = CTL_EDIT_STYLE_MULTIWORD;
    const uint32_t LOW = CTL_EDIT_STYLE_LOWERCASE, UP = CTL_EDIT_STYLE_UPPERCASE;
    struct Case {
        uint32_t styles;
        wchar_t  c, p, n, out;
    } cases[] = {
        { 0, 'x', 0, 0, 'x' },
        { 0, 7, 'a', 0, ' ' },                          // a control character becomes a blank
        { CTL_EDIT_STYLE_MULTILINE, 10, 'a', 0, 10 },   // a line break stays in a multi-line edit
        { CTL_EDIT_STYLE_NO_NEWLINE | CTL_EDIT_STYLE_MULTILINE, 10, 'a', 0, 0 },
        { CTL_EDIT_STYLE_NO_WHITESPACE, ' ', 'a', 'b', 0 },
        { NUM, 'a', 0, 0, 0 }, { NUM, ' ', '1', 0, 0 }, { NUM, '7', 0, 0, '7' },
        { NUM | ALPHA, 'a', 0, 0, 'a' }, { NUM | ALPHA, '7', 0, 0, '7' }, { ALPHA, 0xE9, 0, 0, 0xE9 },
        { ALPHA | WORDS, ' ', 0, 'a', 0 },              // leading blank
        { ALPHA | WORDS, ' ', ' ', 0, 0 },              // second blank
        { ALPHA | WORDS, ' ', 'a', ' ', 0 },            // blank before a blank
        { ALPHA | WORDS, 9, 'a', 'b', ' ' },            // a tab between words becomes a space
        { LOW, 'Q', 0, 0, 'q' }, { UP, 'q', 0, 0, 'Q' },
        { LOW | UP, 'q', 0, 0, 'Q' }, { LOW | UP, 'Q', 'a', 0, 'q' }, { LOW | UP, 'q', ' ', 0, 'Q' },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.out, CtlEditFilterChar(c.styles, c.c, c.p, c.n)) << std::hex << c.styles << " " << (int)c.c;
}

TEST_F(EditTest, TypingFiltersLimitsAndNotifies) {
    struct Case {
        uint32_t        styles;
        uint32_t        maxChars;
        const wchar_t * typed;
        const wchar_t * text;
    } cases[] = {
        { 0, 6, L"abcdef", L"abcde" },                                  // a sixth character does nothing
        { CTL_EDIT_STYLE_NUMERIC, 0, L"a1 b2", L"12" },
        { CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, 0, L" ab  cd ", L"ab cd" },  // one trailing blank dropped
        { CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, 0, L"hELLO wORLD", L"Hello World" },
    };
    for (const Case & c : cases) {
        const FrameId e = Edit(c.styles);
        if (c.maxChars)
            FrameSendMsg(e, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)c.maxChars, nullptr);
        Focus(e);
        g_log.Clear();
        Type(c.typed);
        EXPECT_EQ(c.text, Text(e)) << std::hex << c.styles;
        if (!c.styles) {
            EXPECT_EQ(5u, (unsigned)std::count(g_log.lines.begin(), g_log.lines.end(), std::string("child 1 6 0")));
        }
        FrameDestroy(e);
    }

    // Setting the text raises nothing; a lower maximum cuts it.
    const FrameId e = Edit(0);
    g_log.Clear();
    CtlEditSetText(e, L"quiet");
    Turn();
    EXPECT_EQ("", g_log.Of("child 1 6"));
    FrameSendMsg(e, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)3, nullptr);
    EXPECT_EQ(L"qu", Text(e));
}

TEST_F(EditTest, KeysMoveTheCursorAndNotify) {
    const FrameId e = Edit(0);
    CtlEditSetText(e, L"one two");
    Focus(e);
    Key(VK_END);
    Key(VK_LEFT, { VK_CONTROL });             // from the end: the start of "two"
    Type(L"X");
    EXPECT_EQ(L"one Xtwo", Text(e));
    Key(VK_LEFT, { VK_CONTROL });             // from the middle of a word: its start
    Type(L"Y");
    EXPECT_EQ(L"one YXtwo", Text(e));
    Key(VK_LEFT);
    Key(VK_LEFT, { VK_CONTROL });             // from the start of a word: the previous word's
    Type(L"Z");
    EXPECT_EQ(L"Zone YXtwo", Text(e));
    Key(VK_RIGHT, { VK_CONTROL });
    Key(VK_BACK);
    EXPECT_EQ(L"ZoneYXtwo", Text(e));
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(L"oneYXtwo", Text(e));

    g_log.Clear();
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    Key(VK_TAB);
    EXPECT_EQ("child 1 9 0 | child 1 10 0 | child 1 11 0", g_log.Of("child 1"));
}

TEST_F(EditTest, FocusSelectsAllUnlessKept) {
    const FrameId plain = Edit(0);
    const FrameId kept = Edit(CTL_EDIT_STYLE_KEEP_SELECTION, { 100, 200, 300, 230 });
    for (FrameId e : { plain, kept })
        CtlEditSetText(e, L"abc");
    Focus(plain);
    Type(L"x");                               // replaces the whole text
    EXPECT_EQ(L"x", Text(plain));
    Focus(kept);
    Type(L"y");                               // the cursor stayed at the end
    EXPECT_EQ(L"abcy", Text(kept));
    // Ctrl+A, then a focus change and back: the plain edit collapsed its selection to
    // the cursor before selecting all again.
    Key('A', { VK_CONTROL });
    Focus(plain);
    Focus(kept);
    Type(L"z");
    EXPECT_EQ(L"z", Text(kept));
}

TEST_F(EditTest, ClipboardCopyPasteAndPassword) {
    const FrameId e = Edit(0);
    FrameSendMsg(e, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)6, nullptr);
    Focus(e);
    SetClipboard(L"abcdefgh");
    Key('V', { VK_CONTROL });
    EXPECT_EQ(L"abcde", Text(e));             // the first five
    Key('A', { VK_CONTROL });
    Key('C', { VK_CONTROL });
    EXPECT_EQ(L"abcde", GetClipboard());
    Key('X', { VK_CONTROL });
    EXPECT_EQ(L"", Text(e));

    const FrameId numeric = Edit(CTL_EDIT_STYLE_NUMERIC, { 100, 200, 300, 230 });
    Focus(numeric);
    SetClipboard(L"1a2 b3\r\n4");
    Key('V', { VK_CONTROL });
    EXPECT_EQ(L"1234", Text(numeric));

    const FrameId noPaste = Edit(CTL_EDIT_STYLE_NO_PASTE, { 100, 300, 300, 330 });
    Focus(noPaste);
    Key('V', { VK_CONTROL });
    EXPECT_EQ(L"", Text(noPaste));

    // A password shows stars, copies and cuts nothing.
    const FrameId password = Edit(CTL_EDIT_STYLE_PASSWORD, { 100, 400, 300, 430 });
    Focus(password);
    Type(L"secret");
    g_log.Clear();
    FrameInvalidateContent(password);
    Turn();
    EXPECT_NE(std::string::npos, g_log.Joined().find("'******'"));
    SetClipboard(L"kept");
    Key('A', { VK_CONTROL });
    Key('C', { VK_CONTROL });
    Key('X', { VK_CONTROL });
    EXPECT_EQ(L"kept", GetClipboard());
    EXPECT_EQ(L"secret", Text(password));
}

TEST_F(EditTest, LongLineScrollsInStepsOf80) {
    const FrameId e = Edit(0, { 100, 100, 200, 130 });    // 100 wide
    Focus(e);
    auto offset = [&] {
        g_log.Clear();
        FrameInvalidateContent(e);
        Turn();
        const std::string text = g_log.Of("text 1");
        const size_t quote = text.rfind("' ");
        return quote == std::string::npos ? 9999.0f : std::stof(text.substr(quote + 2));
    };
    Type(L"abc");
    EXPECT_EQ(EDIT_INSET, offset()) << "from the client's left edge: " << g_log.Joined();
    Type(L"abcdefghijklmnopqrstuvwxyz");
    const float atEnd = offset();
    EXPECT_LT(atEnd, 0.0f);
    // The end of the text sits at the client's right edge: no empty space after it.
    TArray<wchar_t> text;
    text.Assign(L"abcabcdefghijklmnopqrstuvwxyz", 30);
    const FrameSizeF size = FrameMeasureText(e, text.Ptr(), FRAME_TEXT_ALL, { 0, 0, 1e6f, 1e6f },
        FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_NEAR(100.0f - EDIT_INSET - size.w, atEnd, 0.5f);
    // Home: back by whole steps of 80 to the start.
    Key(VK_HOME);
    EXPECT_EQ(EDIT_INSET, offset());
    Key(VK_END);
    Key(VK_LEFT);
    EXPECT_EQ(atEnd, offset());                // still visible: no step
}

TEST_F(EditTest, PlaceholderShowsUntilTyping) {
    const FrameId e = Edit(0);
    FrameSendMsg(e, CTL_EDIT_MSG_SET_PLACEHOLDER, (void *)TextFromId(TEXT_HELLO), nullptr);
    ASSERT_TRUE(TurnUntil([&] { return g_log.Joined().find("'Hello'") != std::string::npos; }));
    g_log.Clear();
    Focus(e);
    // Focused, the placeholder shows selected with the caret at the text's start.
    EXPECT_NE("", g_log.Of("req 1 13 L8 4,"));
    EXPECT_NE("", g_log.Of("req 1 1 L7"));
    Type(L"x");
    g_log.Clear();
    FrameInvalidateContent(e);
    Turn();
    EXPECT_NE(std::string::npos, g_log.Joined().find("'x'"));
    EXPECT_EQ(L"x", Text(e));
}

TEST_F(EditTest, MultiLineScrollBarPagesByLines) {
    const FrameId e = Edit(CTL_EDIT_STYLE_MULTILINE, { 100, 100, 300, 160 });   // 60 high: 4 lines of 12 + 2
    const FrameId bar = FrameGetChild(e, CTL_EDIT_CHILD_SCROLL);
    ASSERT_TRUE(bar);
    CtlEditSetText(e, L"1\n2");
    Turns(2);
    uint32_t page = 0;
    FrameSendMsg(bar, CTL_SCROLL_MSG_PAGE, nullptr, &page);
    EXPECT_EQ(2u, page);                      // fits: the page is the line count
    CtlEditSetText(e, L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    Turns(2);
    FrameSendMsg(bar, CTL_SCROLL_MSG_PAGE, nullptr, &page);
    EXPECT_EQ(1u, page);
    const CtlScrollRange range = CtlScrollGetRange(bar);
    EXPECT_EQ(0, range.min);
    EXPECT_GT(range.max, 0);

    // Page Down shows the next page with the cursor at its first character.
    Focus(e);
    Key(VK_HOME, { VK_CONTROL });
    Key(VK_NEXT);
    Type(L"P");
    const std::wstring text = Text(e);
    EXPECT_NE(L"P1", text.substr(0, 2));
    int32_t pos = -1;
    FrameSendMsg(bar, CTL_SCROLL_MSG_POS, nullptr, &pos);
    EXPECT_GT(pos, 0);
    // Enter inserts a line break and notifies 9.
    g_log.Clear();
    Key(VK_RETURN);
    EXPECT_EQ("child 1 6 0 | child 1 9 0", g_log.Of("child 1"));
}

TEST_F(EditTest, ClicksAndDragsLandOnTheCharacterUnderThePointer) {
    // The pointer reaches the edit from its client's corner, four units in from the
    // frame's corner, where the text is laid out too. A click a quarter into a character
    // puts the cursor before it, three quarters in after it; on several lines, a click
    // just above a line's bottom stays on that line.
    auto xs = [] (FrameId e, const wchar_t line[]) {        // each boundary's x from the line's start
        std::vector<float> out;
        for (unsigned n = 0; n <= wcslen(line); ++n) {
            FramePointF pen = { 0, 0 };
            FrameTextParams params = { FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen };
            if (n)
                FrameMeasureText(e, line, n, { 0, 0, 1e6f, 1e6f }, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                    &params);
            out.push_back(pen.x);
        }
        return out;
    };
    // A point in the edit's own coordinates, on the screen.
    auto at = [&] (const FrameRectF & rect, float x, float y) {
        FramePointF screen;
        FrameMapPointBetween(&screen, m_dialog, { rect.x0 + x, rect.y0 + y }, 0);
        return screen;
    };
    // Where the cursor is: a marker typed there.
    auto cursor = [&] (FrameId e) {
        Type(L"|");
        return (int)Text(e).find(L'|');
    };

    // One line, the text from the client's left edge.
    const FrameRectF rect = EDIT_RECT;
    const float H = rect.y1 - rect.y0;
    const FrameId e = Edit(0, rect);
    const wchar_t text[] = L"momwam";
    std::vector<float> x = xs(e, text);
    for (float & boundary : x)
        boundary += EDIT_INSET;
    Focus(e);
    struct Case {
        unsigned character;
        float    into;                  // fraction of its width
        int      cursor;
    };
    const Case cases[] = { { 1, 0.25f, 1 }, { 1, 0.75f, 2 }, { 4, 0.25f, 4 }, { 4, 0.75f, 5 }, { 5, 0.75f, 6 } };
    for (const Case & c : cases) {
        const float w = x[c.character + 1] - x[c.character];
        ASSERT_GT(w, 5.0f) << "room for a pixel's rounding either way";
        CtlEditSetText(e, text);
        const FramePointF p = at(rect, x[c.character] + c.into * w, H / 2);
        Click(p.x, p.y);
        EXPECT_EQ(c.cursor, cursor(e)) << c.character << " " << c.into;
    }
    // Past the client's right edge, in the frame's inset: the end, even of a text that
    // runs on beyond it.
    const wchar_t longText[] = L"momwammomwammomwammomwammomwammomwam";
    CtlEditSetText(e, longText);
    Key(VK_HOME);
    const FramePointF inset = at(rect, rect.x1 - rect.x0 - 1.5f, H / 2);
    Click(inset.x, inset.y);
    EXPECT_EQ((int)wcslen(longText), cursor(e));

    // A drag from three quarters into the first character to three quarters into the
    // fourth selects the three between: typing replaces them.
    CtlEditSetText(e, text);
    Turn();                             // drawn from the left edge again
    const FramePointF from = at(rect, x[0] + 0.75f * (x[1] - x[0]), H / 2);
    const FramePointF to = at(rect, x[3] + 0.75f * (x[4] - x[3]), H / 2);
    Press(from.x, from.y);
    Move((from.x + to.x) / 2, to.y, true);
    Move(to.x, to.y, true);
    Release(to.x, to.y);
    Type(L"X");
    EXPECT_EQ(L"mXam", Text(e));
    FrameDestroy(e);

    // Several lines: the second line's place from the caret drawn on it.
    const FrameRectF multiRect = { 100, 100, 300, 160 };
    const FrameId m = Edit(CTL_EDIT_STYLE_MULTILINE, multiRect);
    const wchar_t lines[] = L"mom\nmowmaw\nwam";
    std::vector<float> x2 = xs(m, L"mowmaw");
    for (float & boundary : x2)
        boundary += EDIT_INSET;
    Focus(m);
    CtlEditSetText(m, lines);
    CtlEditSelection on2 = { 5, 5 };
    FrameSendMsg(m, CTL_EDIT_MSG_SET_SELECTION, &on2, nullptr);
    g_log.Clear();
    FrameInvalidateContent(m);
    Turn();
    FrameRectF caret;
    ASSERT_EQ(4, sscanf(g_log.Of("req 1 1 L7").c_str(), "req 1 1 L7 %f,%f,%f,%f", &caret.x0, &caret.y0, &caret.x1,
        &caret.y1)) << g_log.Joined();
    ASSERT_GT(caret.y1 - caret.y0, 8.0f);
    const struct {
        float y;                        // in the second line's box
        unsigned character;             // of the second line
        float into;
        int cursor;
    } multiCases[] = {
        { caret.y0 + 2, 1, 0.75f, 6 },  // just above its bottom
        { caret.y0 + 2, 3, 0.25f, 7 },
        { caret.y1 - 2, 2, 0.75f, 7 },  // just below its top
        { caret.y1 - 2, 5, 0.75f, 10 },
    };
    for (const auto & c : multiCases) {
        CtlEditSetText(m, lines);
        const float w = x2[c.character + 1] - x2[c.character];
        ASSERT_GT(w, 5.0f);
        const FramePointF p = at(multiRect, x2[c.character] + c.into * w, c.y);
        Click(p.x, p.y);
        EXPECT_EQ(c.cursor, cursor(m)) << c.y << " " << c.character << " " << c.into;
    }
    // A drag from the middle of the first line onto the second, just above its bottom.
    CtlEditSetText(m, lines);
    const FramePointF top = at(multiRect, EDIT_INSET + 0.75f * (x2[1] - EDIT_INSET),
        caret.y1 + 0.5f * (caret.y1 - caret.y0));
    const FramePointF low = at(multiRect, x2[1] + 0.75f * (x2[2] - x2[1]), caret.y0 + 2);
    Press(top.x, top.y);
    Move(low.x, low.y, true);
    Release(low.x, low.y);
    Type(L"X");
    EXPECT_EQ(L"mXwmaw\nwam", Text(m));
}

//===========================================================================
// Input method
//===========================================================================
TEST_F(EditTest, ImeAttachesWithFocusAndCompositionShows) {
    const FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    const FrameId other = Edit(0, { 100, 200, 300, 230 });
    m_driver.Clear();
    Focus(e);
    EXPECT_EQ("1,0,0", ImeCommands());        // attached

    // The input method's mode shows the indicator; a composition with a target clause.
    uint32_t mode[2] = { 1, 1 };
    ImeMsg(e, FRAME_MSG_IME_FIRST + 3, mode);
    const wchar_t text[] = L"axyb";
    const uint32_t clauses[] = { 1, 3, 1 };
    FrameImeCompositionMsg comp = { { 1, 3, 0, 1, 0 }, text, 5, clauses, 1 };
    g_log.Clear();
    ImeMsg(e, FRAME_MSG_IME_LAST, &comp);
    Turn();
    EXPECT_EQ(L"axyb", Text(e));
    EXPECT_EQ("child 1 6 0", g_log.Of("child 1"));
    EXPECT_NE("", g_log.Of("req 1 6 L4"));     // clause of attribute 1
    EXPECT_NE("", g_log.Of("req 1 13 L8"));    // the target clause as the selection
    EXPECT_NE("", g_log.Of("req 1 12 L9"));    // the indicator

    // Clauses and cursor past the text are clamped.
    const uint32_t wild[] = { 2, 900, 3 };
    comp = { { 99, 99, 0, 1, 0 }, text, 5, wild, 1 };
    ImeMsg(e, FRAME_MSG_IME_LAST, &comp);
    Turn();

    // A click completes the composition and nothing else.
    m_driver.Clear();
    Click(150, 115);
    Turn();
    EXPECT_EQ("6,0,0", ImeCommands());

    // Losing the focus cancels the composition and detaches.
    m_driver.Clear();
    Focus(other);
    EXPECT_EQ("5,0,0 0,0,0", ImeCommands());
}

TEST_F(EditTest, CompositionOverTheMaximumLeavesNoRoom) {
    // A composition's selection does not count against the maximum: the input method may
    // leave more characters than it. Typing and pasting then find no room.
    const FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSendMsg(e, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)4, nullptr);
    Focus(e);
    uint32_t mode[2] = { 1, 1 };
    ImeMsg(e, FRAME_MSG_IME_FIRST + 3, mode);
    const wchar_t text[] = L"abcdef";
    FrameImeCompositionMsg comp = { { 1, 5, 0, 1, 0 }, text, 7, nullptr, 0 };
    ImeMsg(e, FRAME_MSG_IME_LAST, &comp);
    EXPECT_EQ(L"abcdef", Text(e));
    Key(VK_END);                              // no selection left to replace
    SetClipboard(L"z");
    Type(L"x");
    Key('V', { VK_CONTROL });
    EXPECT_EQ(L"abcdef", Text(e));
}

TEST_F(EditTest, CandidateWindowPagesAndCommands) {
    // A page of 10 of 23 candidates, labels from 1, the third selected.
    FrameId e;
    const FrameId cand = OpenCandidates(&e, 2, 0);
    ASSERT_TRUE(cand);
    const std::wstring strings = TenCandidates();
    FrameImeCandidatesMsg list;
    auto number = [&] (uint32_t k) { return CandNumber(cand, k); };
    auto itemText = [&] (uint32_t k) { return CandText(cand, k); };
    auto pageText = [&] { return CandPageText(cand); };
    EXPECT_EQ(1, number(0));
    EXPECT_EQ(9, number(8));
    EXPECT_EQ(0, number(9));                  // the tenth is labelled 0
    EXPECT_EQ(L"c9", itemText(9));
    EXPECT_EQ(L"3/23", pageText());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, 0)));

    // A short last page: the rest shown, disabled and empty; no selection: page numbers.
    list = { { 0, 23, 1, 0xFFFFFFFF, 20, 10, 3, (uint32_t)(strings.size() * 2) }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, 2 + 5)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(cand, 2 + 5)));
    EXPECT_EQ(L"", itemText(5));
    EXPECT_EQ(L"3/3", pageText());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 0)));

    // Vertical without a selection: neither the scroll bar nor the page text.
    list = { { 1, 23, 1, 0xFFFFFFFF, 0, 10, 10, (uint32_t)(strings.size() * 2) }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 13)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 14)));

    // Bad input: a page of 50 is cut to 10, a start past the count clamped, and strings
    // read only within their bytes.
    list = { { 0, 5, 1, 0xFFFFFFFF, 90, 50, 50, 6 }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    EXPECT_EQ(L"c0", itemText(0));
    EXPECT_EQ(L"", itemText(1));
    // A selection below -1 is none: no page buttons, the page numbers shown.
    list = { { 0, 23, 1, 0xFFFFFFFB, 10, 10, 10, (uint32_t)(strings.size() * 2) }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 0)));
    EXPECT_EQ(L"2/3", pageText());

    // A click on a candidate selects it (page start + offset), then closes the list.
    list = { { 0, 23, 1, 12, 10, 10, 10, (uint32_t)(strings.size() * 2) }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    Turns(2);
    m_driver.Clear();
    const FramePointF at = Centre(FrameGetChild(cand, 2 + 4));
    Click(at.x, at.y);
    Turn();
    EXPECT_EQ("3,0,14 2,0,0", ImeCommands());

    // Vertical with a selection: scroll-bar notifications select a page start (4).
    list = { { 1, 23, 1, 12, 10, 10, 10, (uint32_t)(strings.size() * 2) }, strings.c_str() };
    ImeMsg(e, FRAME_MSG_IME_FIRST, &list);
    m_driver.Clear();
    FrameNotifyParent(FrameGetChild(cand, 13), CTL_SCROLL_NOTIFY_STEP_END, 0, 0);
    FrameNotifyParent(FrameGetChild(cand, 13), CTL_SCROLL_NOTIFY_POS, 0, 0);
    EXPECT_EQ("4,0,11 4,0,0", ImeCommands());

    // Closing destroys the window.
    ImeMsg(e, FRAME_MSG_IME_FIRST + 1, nullptr);
    EXPECT_FALSE(FrameGetChild(e, CTL_EDIT_CHILD_CAND));
}

// The key presses the input-method layer synthesised, "<virtual key> down|up" each.
std::vector<std::string> s_keyEvents;

void WINAPI RecordKeyEvent (BYTE vKey, BYTE, DWORD flags, ULONG_PTR) {
    s_keyEvents.push_back(std::to_string(vKey) + (flags & KEYEVENTF_KEYUP ? " up" : " down"));
}

// Records the layer's key presses in place of the system's while it lives.
struct KeyEventRecorder {
    KeyEventRecorder () : previous(ImeSetKeyEventProc(RecordKeyEvent)) { s_keyEvents.clear(); }
    ~KeyEventRecorder () { ImeSetKeyEventProc(previous); }
    ImeKeyEventProc previous;
};

TEST_F(EditTest, CandidatePageButtonsPressPageDownAndUp) {
    // A selection on the middle page of three: both page buttons work.
    FrameId e;
    const FrameId cand = OpenCandidates(&e, 12, 10);
    ASSERT_TRUE(cand);
    const FrameId next = FrameGetChild(cand, 0), prev = FrameGetChild(cand, 1);
    ASSERT_TRUE(FrameIsShown(next) && FrameIsEnabled(next) && FrameIsShown(prev) && FrameIsEnabled(prev));

    KeyEventRecorder keys;
    m_driver.Clear();
    for (FrameId button : { next, prev }) {
        const FramePointF at = Centre(button);
        Click(at.x, at.y);
        Turn();
    }
    // A key-down each, and no command: the input method pages on the key.
    EXPECT_EQ((std::vector<std::string>{ std::to_string(VK_NEXT) + " down", std::to_string(VK_PRIOR) + " down" }),
        s_keyEvents);
    EXPECT_EQ("", ImeCommands());
}

TEST_F(EditTest, ReadingWindowBothWays) {
    const FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    Focus(e);
    const uint16_t chars[] = { 'a', 0, 'b', 0, 'c', 0 };
    FrameImeReadingMsg reading = { { 1, 3, 1, sizeof(chars) }, chars };
    ImeMsg(e, FRAME_MSG_IME_FIRST + 5, &reading);
    Turns(2);
    const FrameId window = FrameGetChild(e, CTL_EDIT_CHILD_READING);
    ASSERT_TRUE(window);
    FrameSizeF across, down;
    FrameMeasure(window, &across, { 0, 0 });
    reading.words[0] = 0;                     // a column, the second highlighted
    ImeMsg(e, FRAME_MSG_IME_FIRST + 5, &reading);
    FrameMeasure(window, &down, { 0, 0 });
    EXPECT_GT(across.w, down.w);
    EXPECT_GT(down.h, across.h);
    // A count past 20 and bytes short of it: cut, never read beyond.
    reading = { { 0, 500, 0, 4 }, chars };
    ImeMsg(e, FRAME_MSG_IME_FIRST + 5, &reading);
    Turn();
    ImeMsg(e, FRAME_MSG_IME_FIRST + 4, nullptr);
    EXPECT_FALSE(FrameGetChild(e, CTL_EDIT_CHILD_READING));
}

TEST_F(EditTest, ImeWindowsHangFromTheCaretInTheEditsOwnCoordinates) {
    // The caret is drawn in the edit's own coordinates, from its lower-left corner; its
    // windows are placed from the client's corner, four units further in. A reading
    // window hangs from the caret's lower-left corner wherever the edit's insets put it.
    struct Case {
        uint32_t   styles;
        FrameRectF rect;
        uint32_t   cursors[2];       // line 1 and, for several lines, line 2
    };
    const Case cases[] = {
        { CTL_EDIT_STYLE_ENABLE_IME, EDIT_RECT, { 3, 3 } },
        { CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_MULTILINE, { 100, 100, 300, 160 }, { 2, 6 } },
    };
    const uint16_t chars[] = { 'r', 0 };
    FrameImeReadingMsg reading = { { 1, 1, 0, sizeof(chars) }, chars };
    for (const Case & c : cases) {
        const bool multi = (c.styles & CTL_EDIT_STYLE_MULTILINE) != 0;
        SCOPED_TRACE(multi ? "several lines" : "one line");
        const FrameId e = Edit(c.styles, c.rect);
        CtlEditSetText(e, multi ? L"abc\nabc" : L"abc");
        Focus(e);
        ImeMsg(e, FRAME_MSG_IME_FIRST + 5, &reading);
        Turns(2);
        const FrameId window = FrameGetChild(e, CTL_EDIT_CHILD_READING);
        ASSERT_TRUE(window);
        FrameRectF carets[2] = {};
        for (unsigned line = 0; line < (multi ? 2u : 1u); ++line) {
            CtlEditSelection at = { c.cursors[line], c.cursors[line] };
            FrameSendMsg(e, CTL_EDIT_MSG_SET_SELECTION, &at, nullptr);
            g_log.Clear();
            FrameInvalidateContent(e);
            Turn();
            FrameRectF & caret = carets[line];
            ASSERT_EQ(4, sscanf(g_log.Of("req 1 1 L7").c_str(), "req 1 1 L7 %f,%f,%f,%f", &caret.x0, &caret.y0,
                &caret.x1, &caret.y1)) << g_log.Joined();
            Turn();                                 // the window is placed at the draw, laid out next turn
            FramePointF position, corner;
            FrameGetRects(window, &position, nullptr, nullptr, nullptr);
            FrameMapPointBetween(&corner, e, position, m_dialog);
            FrameSizeF size;
            FrameGetRects(window, nullptr, &size, nullptr, nullptr);
            EXPECT_NEAR(c.rect.x0 + caret.x0, corner.x, 0.01f) << line;
            EXPECT_NEAR(c.rect.y0 + caret.y0, corner.y + size.h, 0.01f) << line;
        }
        const float height = c.rect.y1 - c.rect.y0;
        if (!multi) {
            // One line: the caret runs the edit's height.
            EXPECT_EQ(0.0f, carets[0].y0);
            EXPECT_EQ(height, carets[0].y1);
        }
        else {
            // Several: one line high, the second line's caret lower by a line and within
            // the edit.
            EXPECT_LT(carets[1].y1, carets[0].y0);
            EXPECT_FLOAT_EQ(carets[0].y1 - carets[0].y0, carets[1].y1 - carets[1].y0);
            EXPECT_LT(carets[0].y1 - carets[0].y0, height / 3);
            EXPECT_GE(carets[1].y0, 0.0f);
            EXPECT_LE(carets[0].y1, height);
        }
        FrameDestroy(e);
    }
}

//===========================================================================
// Autocomplete
//===========================================================================
TEST_F(EditTest, AutocompleteCompletesAndWalksTheList) {
    const FrameId e = Edit(0, EDIT_RECT, CtlEditAutoCompleteProc);
    // Candidates are coded strings: "Hello", "End_", "_Save".
    std::wstring codes;
    for (uint32_t id : { TEXT_HELLO, TEXT_END, TEXT_SAVE })
        codes += std::wstring(TextFromId(id)) + L'\0';
    CtlAutoCompleteStrings strings = { codes.c_str(), (uint32_t)codes.size() };
    FrameSendMsg(e, CTL_AUTOCOMPLETE_MSG_CANDIDATES, &strings, nullptr);
    Focus(e);
    Type(L"h");
    const FrameId list = FrameGetChild(e, CTL_AUTOCOMPLETE_CHILD_LIST);
    ASSERT_TRUE(list);
    const FrameId page = CtlViewGetPage(list);
    auto shown = [&] (uint32_t id) { return FrameIsShown(CtlFrameListGetItemFrameId(page, id)); };
    // Decoded items show when they match the typed text.
    ASSERT_TRUE(TurnUntil([&] { return shown(0) && !shown(1); }));
    EXPECT_FALSE(shown(2));

    // A longer text completes with the first shown item, its rest selected: the next
    // character replaces it.
    Type(L"e");
    EXPECT_EQ(L"Hello", Text(e));
    Type(L"x");
    EXPECT_EQ(L"Hex", Text(e));
    EXPECT_FALSE(shown(0));
    // Deleting does not complete again.
    Key(VK_BACK);
    EXPECT_EQ(L"He", Text(e));
    // Down selects the first shown item, down past the last restores the typed text.
    Key(VK_DOWN);
    EXPECT_EQ(L"Hello", Text(e));
    Key(VK_DOWN);
    EXPECT_EQ(L"He", Text(e));
    Key(VK_UP);
    EXPECT_EQ(L"Hello", Text(e));

    // The same strings again keep their items; a dropped string's item leaves the list.
    FrameSendMsg(e, CTL_AUTOCOMPLETE_MSG_CANDIDATES, &strings, nullptr);
    const FrameId hello = CtlFrameListGetItemFrameId(page, 0);
    EXPECT_TRUE(hello);
    // The strings are read within their total: here only the first.
    strings.chars = (uint32_t)StrLen(codes.c_str()) + 1;
    FrameSendMsg(e, CTL_AUTOCOMPLETE_MSG_CANDIDATES, &strings, nullptr);
    EXPECT_EQ(hello, CtlFrameListGetItemFrameId(page, 0));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(page, 1));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(page, 2));

    // A click on an item takes its text, all selected, and closes the list.
    Key(VK_BACK);
    ASSERT_TRUE(FrameGetChild(e, CTL_AUTOCOMPLETE_CHILD_LIST));
    Turns(2);
    const FramePointF at = Centre(CtlFrameListGetItemFrameId(page, 0));
    Click(at.x, at.y);
    Turn();
    EXPECT_FALSE(FrameGetChild(e, CTL_AUTOCOMPLETE_CHILD_LIST));
    EXPECT_EQ(L"Hello", Text(e));
}

TEST_F(EditTest, PasswordSecretInputOnlyWhileFocused) {
    const FrameId other = Edit(0, { 100, 200, 300, 230 });
    auto secret = [&] { return m_context->secretInput; };
    FrameId e = Edit(CTL_EDIT_STYLE_PASSWORD);
    EXPECT_FALSE(secret());
    Focus(e);
    EXPECT_TRUE(secret());
    Focus(other);
    EXPECT_FALSE(secret());
    // Destroyed while focused.
    Focus(e);
    ASSERT_TRUE(secret());
    FrameDestroy(e);
    EXPECT_FALSE(secret());
    // Its parent destroyed while it has the focus.
    const FrameId panel = Dialog();
    e = Control(panel, CtlEditProc, CTL_EDIT_STYLE_PASSWORD, 1, nullptr, EDIT_RECT, "edit");
    Turn();
    Focus(e);
    ASSERT_TRUE(secret());
    FrameDestroy(panel);
    EXPECT_FALSE(secret());
    // Hidden while focused.
    e = Edit(CTL_EDIT_STYLE_PASSWORD, { 100, 300, 300, 330 });
    Focus(e);
    ASSERT_TRUE(secret());
    FrameShow(e, false);
    EXPECT_FALSE(secret());
}

//===========================================================================
// A password typed while the session is recorded
//===========================================================================
struct CollectStream : CEventRecordStream {
    std::string bytes;
    void Destroy () override {}
    void Attach (EventContext *) override {}
    void Write (unsigned count, const void * data) override { bytes.append((const char *)data, count); }
};

// Feeds the records behind the log's header once.
struct BytesSource final : CEventPlaybackSource {
    explicit BytesSource (const std::string & log) : records(log.substr(8)) {}
    void Destroy () override { delete this; }
    void Attach (EventContext * attached) override { context = attached; }
    bool Feed (unsigned) override {
        if (fed >= records.size())
            return false;
        unsigned bytes = (unsigned)(records.size() - fed);
        EventContextFeedPlayback(context, records.data() + fed, &bytes);
        fed += bytes;
        return bytes != 0;
    }
    std::string    records;
    size_t         fed = 0;
    EventContext * context = nullptr;
};

class PasswordRecordTest : public EditTest {
protected:
    void SetUp () override {
        m_recordStream = &m_stream;
        EditTest::SetUp();
    }
    CollectStream m_stream;
};

TEST_F(PasswordRecordTest, ARecordingHoldsNoneOfThePasswordAndReplaysItsLength) {
    const FrameId e = Edit(CTL_EDIT_STYLE_PASSWORD);
    Focus(e);
    Type(L"secret");
    EXPECT_EQ(L"secret", Text(e));
    Turns(2);
    const std::string log = m_stream.bytes;
    ASSERT_GT(log.size(), 8u);
    // Characters are recorded as '*', their keys as another key: none of the password.
    const uint8_t * p = (const uint8_t *)log.data() + 8;
    const uint8_t * term = (const uint8_t *)log.data() + log.size();
    unsigned id, bytes, chars = 0;
    bool source;
    const uint8_t * record;
    while (EventLogReadRecord(&p, term, &id, &source, &bytes, &record)) {
        uint32_t first = 0;
        memcpy(&first, record, std::min(bytes, 4u));
        if (id == EVENT_CHAR) {
            EXPECT_EQ((uint32_t)'*', first & 0xFFFF);
            ++chars;
        }
        if (id == EVENT_KEY_DOWN || id == EVENT_KEY_UP) {
            EXPECT_EQ((uint32_t)OS_KEY_OTHER, first);
        }
    }
    EXPECT_GE(chars, 6u);       // the pump may translate the posted keys into characters too

    // The replay types as many characters into a password edit.
    EditTest::TearDown();
    m_recordStream = nullptr;
    m_playbackSource = new BytesSource(log);
    CtlInputTest::SetUp();
    ASSERT_TRUE(TurnUntil([&] { return (m_context->flags & EVENT_CONTEXT_FLAG_STARTED) != 0; }));
    m_dialog = Dialog();
    const FrameId replayed = Edit(CTL_EDIT_STYLE_PASSWORD);
    Focus(replayed);
    EXPECT_TRUE(TurnUntil([&] { return Text(replayed).size() == 6; }));
    EXPECT_EQ(L"******", Text(replayed));
}

//===========================================================================
// On Wine's Direct3D device: the device window takes the input method's commands
//===========================================================================
const uint32_t D3D_W = 800, D3D_H = 600;

class EditD3dTest : public EditTest {
protected:
    EditD3dTest () {
        // The real driver in place of the recording one (which puts it back at the end).
        IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, DxDdiEntry);
    }
    void SetUp () override {
        EditTest::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, D3D_W);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, D3D_H);
        ASSERT_TRUE(GrDeviceValidate(m_device));
        m_window3d = GrDeviceGetWindow(m_device);
        ASSERT_TRUE(m_window3d);
        PostMessageW(m_window, WM_SIZE, 0, MAKELPARAM(D3D_W, D3D_H));
        Turns(2);
    }
    // The back buffer of the next render, before its present.
    std::vector<uint32_t> Capture () {
        std::vector<uint32_t> pixels((size_t)D3D_W * D3D_H, 0);
        s_pixels = &pixels;
        const FrameId reader = FrameCreate(0, 0, 99, ReaderProc, nullptr, nullptr);
        FrameSubscribeMsg(reader, FRAME_MSG_AFTER_DRAW);
        Turns(2);
        FrameDestroy(reader);
        s_pixels = nullptr;
        return pixels;
    }
    static uint32_t ReaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_AFTER_DRAW && s_pixels)
            GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { D3D_W, D3D_H }, s_pixels->data());
        return FrameDefProc(hdr, data, result);
    }
    HWND m_window3d = nullptr;
    static std::vector<uint32_t> * s_pixels;
};
std::vector<uint32_t> * EditD3dTest::s_pixels;

// One device window for all: a screenshot, then the input method on it. The real device
// and input method change state of the process that later tests would meet: the child
// runs them (EditDevice below starts it).
TEST_F(EditD3dTest, DISABLED_Run) {
    // A dialog with an edit and a list, left as a screenshot beside the test program.
    const FrameId plain = Edit(0, { 500, 400, 800, 430 });
    CtlEditSetText(plain, L"Edit text");
    const float widths[] = { 0.5f };
    CtlListCreate create = { 2, widths, nullptr };
    const FrameId list = FrameCreate(m_dialog, 0, 2, CtlListProc, &create, nullptr);
    FrameSetRect(list, { 100, 450 }, { 400, 200 });
    for (uint32_t id : { TEXT_SAVE, TEXT_HELLO, TEXT_END }) {
        CtlListItem row[2] = {};
        for (CtlListItem & item : row) {
            item.fieldMask = FIELD_TEXT;
            item.text = (wchar_t *)TextFromId(id);
        }
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, row, nullptr);
    }
    Focus(plain);
    auto decoded = [&] {
        wchar_t text[16] = {};
        CtlListItem get = {};
        get.fieldMask = FIELD_TEXT;
        get.index = 2;
        get.textChars = 16;
        get.text = text;
        FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &get, nullptr);
        return std::wstring(text);
    };
    Turns(20);
    EXPECT_EQ(L"End_", decoded());
    const std::vector<uint32_t> pixels = Capture();
    screenshot::WriteBesideProgram(L"edit_list_dialog.bmp", pixels.data(), D3D_W, D3D_H);
    // The edit's background and text reached the back buffer.
    EXPECT_GT((size_t)std::count_if(pixels.begin(), pixels.end(), [] (uint32_t p) { return (p & 0xFFFFFF) != 0; }),
        (size_t)1000);

    // Focus on an input-method edit attaches the input method to the device window.
    const FrameId e = Edit(CTL_EDIT_STYLE_ENABLE_IME, { 100, 400, 400, 430 });
    const FrameId other = Edit(0, { 100, 300, 400, 330 });
    const ImeModule & ime = ImeGetModule();
    ASSERT_EQ(m_window3d, ime.window);
    Focus(other);
    EXPECT_FALSE(ime.enabled);
    // The device window carries command 1 out (the window's own input context, or the
    // text services' focus), and command 0 undoes it.
    Focus(e);
    EXPECT_TRUE(ime.enabled);
    if (!ime.tsfActive) {
        HIMC context = ImmGetContext(m_window3d);
        EXPECT_EQ(ime.ownContext, context);
        ImmReleaseContext(m_window3d, context);
    }

    // Text services place their windows at the caret: the edit's caret reaches the text
    // store in screen pixels, y from the top of the screen (flipped against its height),
    // the lower edge rounded. The caret is drawn in the edit's own coordinates, from its
    // corner, not its client's: on one line it runs the edit's height, from 501 units up
    // (450.9 pixels, its lower edge 149.1 pixels from the top, rounding to 149) to 531
    // (122.1 pixels from the top).
    ASSERT_TRUE(ime.tsfActive) << "an English layout starts in text-services mode";
    ASSERT_TRUE(CtfGetModule().store);
    const FrameId placed = Edit(CTL_EDIT_STYLE_ENABLE_IME, { 100, 501, 400, 531 });
    Focus(placed);
    FrameRectF caret = {};
    ASSERT_TRUE(TurnUntil([&] {
        g_log.Clear();
        FrameInvalidateContent(placed);
        Turn();
        const std::string line = g_log.Of("req 1 1 L7");
        return line != "" && sscanf(line.c_str(), "req 1 1 L7 %f,%f,%f,%f", &caret.x0, &caret.y0, &caret.x1,
            &caret.y1) == 4;
    }));
    FramePointF corner;
    FrameMapPointBetween(&corner, m_dialog, { 100, 501 }, 0);
    const float scale = FrameGetPixelScale();
    const double screenH = D3D_H;
    const RECT & got = CtfGetModule().store->m_caret;
    EXPECT_EQ((LONG)std::floor((corner.x + caret.x0) / scale), got.left);
    EXPECT_EQ((LONG)std::floor(screenH - (corner.y + caret.y1) / scale), got.top);
    EXPECT_EQ((LONG)std::floor((corner.x + caret.x1) / scale), got.right);
    EXPECT_EQ((LONG)std::floor(screenH - (corner.y + caret.y0) / scale + 0.5), got.bottom);
    EXPECT_EQ(122, got.top);
    EXPECT_EQ(149, got.bottom);
    EXPECT_LT(got.top, got.bottom);
    EXPECT_LT(got.left, got.right);
    FrameDestroy(placed);
    Focus(other);
    EXPECT_FALSE(ime.enabled);

    // Wine's input method composes into it.
    CtlEditSetText(e, L"ab");
    // A Japanese layout brings the IMM32 path in, and its language shows the indicator.
    PostMessageW(m_window3d, WM_INPUTLANGCHANGE, 0, (LPARAM)0xE0010411);
    Turns(3);
    ASSERT_FALSE(ime.tsfActive);
    Focus(e);
    // The input method's mode reaches the edit through the pump after the attach: until
    // the edit shows its indicator it takes no composition.
    ASSERT_TRUE(TurnUntil([&] {
        g_log.Clear();
        FrameInvalidateContent(e);
        Turn();
        return g_log.Of("req 1 12 L9") != "";
    }));
    CtlEditSelection at1 = { 1, 1 };
    FrameSendMsg(e, CTL_EDIT_MSG_SET_SELECTION, &at1, nullptr);
    Turn();
    g_log.Clear();
    ASSERT_TRUE(ImmSetCompositionStringW(ime.ownContext, SCS_SETSTR, (void *)L"xy", 4, nullptr, 0));
    ASSERT_TRUE(TurnUntil([&] { return Text(e) == L"axyb"; }));
    Turn();
    EXPECT_NE("", g_log.Of("req 1 5 L4")) << g_log.Joined();     // the clause, as typed input

    // A click completes it: the result enters once, and no clause is left. (The device
    // window's client is the screen: 0.9 pixels a unit.)
    const LPARAM at = MAKELPARAM(225, D3D_H - 1 - 374);
    PostMessageW(m_window3d, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(m_window3d, WM_LBUTTONUP, 0, at);
    Turns(5);
    EXPECT_EQ(L"axyb", Text(e));
    g_log.Clear();
    FrameInvalidateContent(e);
    Turn();
    EXPECT_EQ("", g_log.Of("req 1 5 L4"));
    // Focus loss detaches.
    Focus(other);
    EXPECT_FALSE(ime.enabled);
    EXPECT_EQ(L"axyb", Text(e));

    // Wine's input method makes no candidate lists or readings: a fake IMM32 in the
    // layer's table does, through the device window's messages and the input and event
    // layers to the edit's windows.
    imefake::FakeImm fake;
    const imefake::CScopedInstall installed(&fake, &ImeGetModule().api);
    // Korean: lists across, without a selection, labelled from 1.
    PostMessageW(m_window3d, WM_INPUTLANGCHANGE, 0, (LPARAM)0xE0010412);
    Turns(3);
    Focus(e);
    std::vector<std::wstring> names;
    for (int i = 0; i < 23; ++i)
        names.push_back(L"k" + std::to_wstring(i));
    fake.candidates = imefake::CandidateList(names, 0, 0, 10);
    PostMessageW(m_window3d, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_TRUE(TurnUntil([&] { return FrameGetChild(e, CTL_EDIT_CHILD_CAND) != 0; }));
    const FrameId cand = FrameGetChild(e, CTL_EDIT_CHILD_CAND);
    EXPECT_EQ(1, CandNumber(cand, 0));
    EXPECT_EQ(0, CandNumber(cand, 9));
    EXPECT_EQ(L"k0", CandText(cand, 0));
    EXPECT_EQ(L"k9", CandText(cand, 9));
    EXPECT_EQ(L"1/3", CandPageText(cand));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, 0)));   // no selection: no page buttons
    // A change to the last page: three candidates, the rest of the page empty.
    fake.candidates = imefake::CandidateList(names, 20, 20, 10);
    PostMessageW(m_window3d, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    ASSERT_TRUE(TurnUntil([&] { return CandPageText(cand) == L"3/3"; }));
    EXPECT_EQ(L"k20", CandText(cand, 0));
    EXPECT_EQ(L"k22", CandText(cand, 2));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, 2 + 3)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(cand, 2 + 3)));
    EXPECT_EQ(L"", CandText(cand, 3));
    PostMessageW(m_window3d, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    EXPECT_TRUE(TurnUntil([&] { return !FrameGetChild(e, CTL_EDIT_CHILD_CAND); }));

    // A Taiwan input method the layer does not know composes its reading: a reading
    // record, a string a character, laid across; an empty one closes the window. The
    // edit's text stays as it was.
    PostMessageW(m_window3d, WM_INPUTLANGCHANGE, 0, (LPARAM)0xE0080404);
    Turns(3);
    fake.comp = L"pq";
    PostMessageW(m_window3d, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    ASSERT_TRUE(TurnUntil([&] { return FrameGetChild(e, CTL_EDIT_CHILD_READING) != 0; }));
    const FrameId reading = FrameGetChild(e, CTL_EDIT_CHILD_READING);
    FrameAddClass(reading, EditTextLogProc, 0);
    g_log.Clear();
    FrameInvalidateContent(reading);
    Turn();
    float xp = 0, xq = 0;
    EXPECT_EQ(1, sscanf(g_log.Of("text 2 'p'").c_str(), "text 2 'p' %f", &xp)) << g_log.Joined();
    EXPECT_EQ(1, sscanf(g_log.Of("text 2 'q'").c_str(), "text 2 'q' %f", &xq)) << g_log.Joined();
    EXPECT_GT(xq, xp);
    fake.comp.clear();
    PostMessageW(m_window3d, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_TRUE(TurnUntil([&] { return !FrameGetChild(e, CTL_EDIT_CHILD_READING); }));
    EXPECT_EQ(L"axyb", Text(e));
    Focus(other);
}

TEST(EditDevice, ScreenshotAndTheInputMethodOnTheDeviceWindow) {
    child::Process process = child::Start("EditD3dTest.DISABLED_Run");
    ASSERT_TRUE(process.process);
    EXPECT_EQ(0u, child::Wait(process));
}

} // namespace
