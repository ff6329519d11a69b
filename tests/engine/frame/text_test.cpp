/*
 * Checks how text is broken into lines, aligned, measured, drawn and reported, how styles and
 * fonts are looked up, and how coded text reaches a frame. The layout tests register a single font
 * and go through Lay(), which runs FrameBuildText and copies the lines out, while W() measures
 * with the same font, so expected boxes follow from W() and LINE_HEIGHT without fixed glyph
 * widths. The font tests replace that registration with several sets and scales. The font and
 * style registries are shared by all tests, so fixtures clear them on the way in or out. The
 * decoding tests use a fixture of their own with string files that arrive late.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "support/textfiles.h"
#include "drawtest.h"

using namespace frametest;

namespace {

// A copy of one laid-out line that owns its text. consumed may exceed the length of text, since it
// also counts the space or line feed used up by the break. In box y grows upward, so the first
// line has the greatest y.
struct Line {
    std::wstring text;
    uint32_t     consumed;
    FrameRectF   box;
};

class TextTest : public DrawTest {
protected:
    void SetUp () override {
        DrawTest::SetUp();
        FrameFontRegistryClear();
        // Style 0 of set 0 at scale 0 is the one font registered. It has to exist before any text
        // is measured or laid out, as W() and the layout both look it up.
        FrameFontRegister(0, 0, 0, 0, 12, (uint32_t)LINE_HEIGHT, 0, nullptr, nullptr);
        m_frame = Create(0, 'A');
    }
    // The registries are emptied before the base fixture goes, so that no font or style of this
    // test is left for the next one.
    void TearDown () override {
        FrameFontRegistryClear();
        FrameTextStylesClear();
        DrawTest::TearDown();
    }
    // The width of the text on one line, as the layout measures it.
    static float W (const wchar_t text[]) {
        HGrFont font = nullptr;
        FrameFontGet(0, &font, nullptr, nullptr);
        float width = 0;
        // The limit of 1e9 is far beyond any test string, so the measurement does not wrap or cut.
        GrFontMeasureText(font, text, (unsigned)wcslen(text), 1e9f, LINE_HEIGHT, 0, nullptr, &width);
        // FrameFontGet hands out a handle that the caller has to close.
        // ChangesCloseTheCachedFontsAndTheNextUseMakesThemAgain counts on this when it compares
        // reference counts.
        HandleClose((HHandle)font);
        return width;
    }
    std::vector<Line> Lay (const wchar_t text[], const FrameRectF & rect, uint32_t align = 0,
                           FramePointF * pen = nullptr, uint32_t * chars = nullptr) {
        TArray<FrameTextLine> lines;
        uint32_t consumed = 0;
        FrameTextParams params = { FRAME_TEXT_PARAM_LINES | FRAME_TEXT_PARAM_CHARS, nullptr, &consumed, &lines, pen };
        // The pen works both ways: on entry it holds the offset at which the first line starts, on
        // return the offset of the last line. It is read and written under this flag, so a call
        // without a pen starts at the rectangle's edge.
        if (pen)
            params.flags |= FRAME_TEXT_PARAM_PEN;
        // The last argument would collect models; with null just the layout is wanted.
        FrameBuildText(m_frame, text, FRAME_TEXT_ALL, rect, align, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
        if (chars)
            *chars = consumed;
        std::vector<Line> out;
        // A line holds a pointer and a count of drawn characters, not a terminated string, so the
        // count has to go into the copy.
        for (unsigned i = 0; i < lines.Count(); ++i)
            out.push_back({ std::wstring(lines[i].text, lines[i].drawn), lines[i].consumed, lines[i].box });
        return out;
    }
    FrameId m_frame = 0;
};

TEST_F(TextTest, WrapsAtTheSpaceAndConsumesIt) {
    // Wide enough for "alpha be" but not for "alpha beta", so the overflow comes inside the second
    // word and the break has to go back to the space. The first line then consumes 5 + 1 = 6
    // characters.
    const float width = W(L"alpha") + W(L"be") + W(L" ");
    const std::vector<Line> lines = Lay(L"alpha beta", { 10, 0, 10 + width, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"alpha", lines[0].text);
    EXPECT_EQ(6u, lines[0].consumed) << "the space is consumed";
    EXPECT_EQ(L"beta", lines[1].text);
    // Lines run down from y1, h plus two pixels apart, on whole pixels.
    ExpectRect({ 10, 100 - LINE_HEIGHT, 10 + W(L"alpha"), 100 }, lines[0].box);
    EXPECT_FLOAT_EQ(100 - LINE_HEIGHT - (LINE_HEIGHT + 2), lines[1].box.y0);
}

TEST_F(TextTest, ALongWordIsCutAtTheEdgeButMovedWholeAfterAPenOffset) {
    // One unit of slack keeps rounding from pushing out the last letter that should fit. The word
    // has no place to break, so it is cut after "abcdef".
    const float width = W(L"abcdef") + 1;
    std::vector<Line> lines = Lay(L"abcdefghij", { 0, 0, width, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"abcdef", lines[0].text);
    EXPECT_EQ(L"ghij", lines[1].text);

    // The pen takes up the width of "ab", so the word no longer fits in what is left. Instead of
    // being cut there it moves to a full line, which leaves an empty first line that consumes
    // nothing.
    FramePointF pen = { W(L"ab"), 0 };
    lines = Lay(L"abcdefghij", { 0, 0, width, 100 }, 0, &pen);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(L"", lines[0].text) << "the word leaves the line after the pen";
    EXPECT_EQ(0u, lines[0].consumed);
    EXPECT_EQ(L"abcdef", lines[1].text);
    // The pen ends at the last line, one step of LINE_HEIGHT + 2 down for every line after the
    // first: three lines give -2 * (LINE_HEIGHT + 2).
    EXPECT_FLOAT_EQ(-(LINE_HEIGHT + 2) * (float)(lines.size() - 1), pen.y);
}

TEST_F(TextTest, IdeographsBreakAnywhereExceptAroundPunctuation) {
    // Three ideographs fit; the fourth character is a full stop that may not start a line.
    const float width = W(L"\x65E5\x672C\x8A9E") + 1;
    std::vector<Line> lines = Lay(L"\x65E5\x672C\x8A9E\x3002\x6587", { 0, 0, width, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"\x65E5\x672C", lines[0].text) << "the stop takes the ideograph before it along";
    EXPECT_EQ(L"\x8A9E\x3002\x6587", lines[1].text);

    // A left corner bracket may not end a line.
    lines = Lay(L"\x65E5\x672C\x300C\x8A9E\x6587", { 0, 0, width, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"\x65E5\x672C", lines[0].text);
    // The bracket would fit as the third character but would then end the line, so the break falls
    // before it and it opens the second line.
    EXPECT_EQ(L"\x300C\x8A9E\x6587", lines[1].text);
}

TEST_F(TextTest, BreakRules) {
    struct Case {
        const wchar_t * text;
        // The break would come just before text[position], so the rule weighs that character
        // against text[position - 1]. At position 0 there is no character before it.
        unsigned        position;
        bool            allowed;
    } cases[] = {
        { L" a", 0, true },                 // at the line start only white space
        { L"ab", 0, false },
        { L"ab", 1, false },                // inside a Latin word
        { L"a b", 1, true },
        { L"\x65E5\x672C", 1, true },       // between ideographs
        { L"a\x672C", 1, true },            // one side wide
        { L"\x65E5\x3002", 1, false },      // not before a full stop
        { L"\x300C\x672C", 1, false },      // not after a left corner bracket
        { L"( a", 1, false },               // not after "(", even at a space
        { L"\xAC00\xAC01", 1, true },       // Hangul syllables are wide
    };
    // A narrow stream does not print wide text, so a failure shows the string's address and the
    // position.
    for (const Case & c : cases)
        EXPECT_EQ(c.allowed, FrameTextBreakAllowed(c.text, c.position, 0)) << (const void *)c.text << " at " << c.position;
    // These four values stand on both sides of the two ends of the wide range: 0x3000 and 0xFFDC
    // are still in, 0x2FFF and 0xFFDD are out.
    EXPECT_TRUE(FrameTextIsWide(0x3000));
    EXPECT_TRUE(FrameTextIsWide(0xFFDC));
    EXPECT_FALSE(FrameTextIsWide(0xFFDD));
    EXPECT_FALSE(FrameTextIsWide(0x2FFF));
}

TEST_F(TextTest, LineFeedsEndLinesUnlessAfterAnOpeningBracket) {
    std::vector<Line> lines = Lay(L"one\ntwo", { 0, 0, 500, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"one", lines[0].text);
    // Three letters and the line feed, which is consumed but not drawn.
    EXPECT_EQ(4u, lines[0].consumed);
    EXPECT_EQ(L"two", lines[1].text);

    lines = Lay(L"one (\ntwo", { 0, 0, 500, 100 });
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(L"one", lines[0].text) << "the break moves to the space before the bracket";
    // The line feed loses its effect after the bracket and stays in the second line as an ordinary
    // character. The five characters compared are the bracket, the line feed and "two".
    EXPECT_EQ(L"(\ntwo", lines[1].text.substr(0, 5));
}

TEST_F(TextTest, LineCountsSingleLineAndLimits) {
    uint32_t chars = 0;
    std::vector<Line> lines = Lay(L"alpha beta gamma", { 0, 0, W(L"alpha") + 2, 100 }, FRAME_TEXT_SINGLE_LINE, nullptr, &chars);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"alpha", lines[0].text.substr(0, 5));
    // The whole string has 16 characters, so a smaller count shows that the layout stopped early.
    // A caller can find the dropped rest from this count.
    EXPECT_LT(chars, 16u) << "the rest is dropped, with no mark";

    lines = Lay(L"a\nb\nc", { 0, 50, 100, 50 });
    EXPECT_EQ(1u, lines.size()) << "a height of 0 allows one line";
    // The height is 2 * LINE_HEIGHT + 2, exactly two lines and the gap between them. No gap is
    // needed below the last line, so two fit and the third is dropped.
    lines = Lay(L"a\nb\nc", { 0, 0, 100, 2 * (LINE_HEIGHT + 2) - 2 });
    EXPECT_EQ(2u, lines.size());

    std::wstring many;
    // 1100 lines are more than the limit, so the count of 1000 comes from the limit and not from
    // the end of the text.
    for (int i = 0; i < 1100; ++i)
        many += L"x\n";
    lines = Lay(many.c_str(), { 0, 0, 100, 5000000 });
    EXPECT_EQ(1000u, lines.size()) << "a height above 4194303 allows 1000 lines";
}

TEST_F(TextTest, AlignmentAndPixelRounding) {
    const float w = W(L"ab");
    std::vector<Line> lines = Lay(L"ab", { 0, 0, 101, 100 }, FRAME_TEXT_CENTER_H | FRAME_TEXT_CENTER_V);
    ASSERT_EQ(1u, lines.size());
    const float x = lines[0].box.x0;
    EXPECT_FLOAT_EQ(std::floor(x), x) << "centred text lands on a whole pixel";
    // The middle of a width of 101 is 50.5. Rounding to the nearest whole pixel moves the text by
    // half a pixel at most, which is the tolerance.
    EXPECT_NEAR(50.5f - 0.5f * w, x, 0.5f);
    EXPECT_FLOAT_EQ(std::floor(50 - 0.5f * LINE_HEIGHT + 0.5f), lines[0].box.y0);

    // Conflicting flags are given on purpose of the check: RIGHT wins over CENTER_H and BOTTOM
    // over CENTER_V, so the box ends at the right edge and starts at y 0.
    lines = Lay(L"ab", { 0, 0, 100, 100 }, FRAME_TEXT_RIGHT | FRAME_TEXT_CENTER_H | FRAME_TEXT_BOTTOM | FRAME_TEXT_CENTER_V);
    const float right = std::floor(100 - w + 0.5f);
    ExpectRect({ right, 0, right + w, LINE_HEIGHT }, lines[0].box);

    // Measuring: the bounds of the lines, {0, 0} for nothing.
    const FrameSizeF size = FrameMeasureText(m_frame, L"ab\nabab", FRAME_TEXT_ALL, { 0, 0, 500, 500 }, 0,
        FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_FLOAT_EQ(W(L"abab"), size.w);
    // The width is that of the longest line, and the height is two lines with one gap of 2 between
    // them.
    EXPECT_FLOAT_EQ(2 * LINE_HEIGHT + 2, size.h);
    const FrameSizeF none = FrameMeasureText(m_frame, L"", FRAME_TEXT_ALL, { 0, 0, 500, 500 }, 0,
        FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(0, none.w);
    EXPECT_EQ(0, none.h);
}

TEST_F(TextTest, OneGlyphEffectSurvives) {
    struct Case {
        // The rows show 0x01 beating 0x40, and both 0x40 and 0x08 beating 0x10, so precedence does
        // not follow the size of the bit. 0x80 and 0x100 survive beside another effect and do not
        // compete.
        uint32_t in, out;
    } cases[] = {
        { 0x08 | 0x10, 0x08 },
        { 0x01 | 0x40 | 0x100, 0x01 | 0x100 },
        { 0x40 | 0x10, 0x40 },
        { 0x10 | 0x80, 0x10 | 0x80 },
        { 0x02, 0x02 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.out, FrameTextReduceEffects(c.in)) << std::hex << c.in;
}

TEST_F(TextTest, ModelsPerLineInTheStyleColour) {
    FrameTextRegisterStyle(0, 0, 0, 0xFF102030, L"Body");
    TArray<HGrModel> models;
    FrameBuildText(m_frame, L"one\n\ntwo", FRAME_TEXT_ALL, { 0, 0, 500, 500 }, 0, 0, 0, 0, nullptr, &models);
    EXPECT_EQ(2u, models.Count()) << "an empty line builds no model";
    // The models returned through the array carry handles that the caller has to close.
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose((HHandle)models[i]);
}

// What the drawn texts report (test builds): each text where it was laid out, in screen
// units, with its frame's rectangle and viewport; a hidden frame's and a closed layer's
// texts are gone; nothing behind the frontmost modal frame is reported.
TEST_F(TextTest, TheDrawnTextsFrontToBackDownToTheModalFrame) {
    const wchar_t * textA = L"Alpha";
    // The reaction keeps the address of the text pointer, not the text, so giving textA a new
    // string changes what the next render of that layer draws.
    auto drawText = [] (const wchar_t * const * text, unsigned layer) {
        return [text, layer] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
            // The shift binds tighter than the &, so this tests the bit of one layer. A render
            // asks just for the layers in the mask, and adding text for another one would put
            // content where none was requested.
            if (hdr.msgId == FRAME_MSG_RENDER && (((const FrameRenderMsg *)data)->layers & 1u << layer))
                FrameContentAddText(hdr.frameId, *text, FRAME_TEXT_ALL, { 2, 2, 200, 40 }, 0,
                    FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, nullptr, layer);
            return 0;
        };
    };
    Behave('A').react = drawText(&textA, 6);
    FrameSetRect(m_frame, { 10, 20 }, { 300, 50 });
    const wchar_t * textB = L"Beta";
    Behave('B').react = drawText(&textB, 2);
    const FrameId b = Create(0, 'B');
    FrameSetRect(b, { 10, 100 }, { 300, 50 });
    Render();
    TArray<FrameDrawnText> texts;
    FrameGetDrawnTexts(&texts);
    ASSERT_EQ(2u, texts.Count());
    // B comes first although it draws in layer 2 and A in layer 6: the order goes by frame before
    // it goes by a frame's own layers.
    EXPECT_EQ(b, texts[0].frameId) << "front to back";
    EXPECT_EQ(std::wstring(L"Beta"), std::wstring(texts[0].text, texts[0].chars));
    const FrameDrawnText & a = texts[1];
    EXPECT_EQ(std::wstring(L"Alpha"), std::wstring(a.text, a.chars));
    // The text's rectangle is relative to the frame and the report is in screen units: x is 10 + 2
    // = 12, and the top is 20 + 40 = 60.
    EXPECT_FLOAT_EQ(12, a.box.x0);
    EXPECT_FLOAT_EQ(60, a.box.y1) << "the text runs down from the rectangle's top";
    EXPECT_FLOAT_EQ(60 - LINE_HEIGHT, a.box.y0);
    EXPECT_FLOAT_EQ(12 + W(L"Alpha"), a.box.x1);
    EXPECT_FLOAT_EQ(10, a.frame.x0);
    EXPECT_FLOAT_EQ(70, a.frame.y1);

    textA = L"Gamma";
    // Just layer 6 is drawn again. A count that stays at 2 shows that the new text replaced the
    // old one and B's text was kept without a redraw.
    FrameInvalidateLayers(m_frame, 1u << 6);
    Render();
    FrameGetDrawnTexts(&texts);
    ASSERT_EQ(2u, texts.Count());
    EXPECT_EQ(std::wstring(L"Gamma"), std::wstring(texts[1].text, texts[1].chars)) << "the layer's old text went";

    FrameShow(b, false);
    Render();
    FrameGetDrawnTexts(&texts);
    ASSERT_EQ(1u, texts.Count());
    EXPECT_EQ(m_frame, texts[0].frameId);

    FrameShow(b, true);
    const FrameId modal = Create(0, 'C', FRAME_STYLE_MODAL);
    // The modal frame covers neither of the other two and has no text. Theirs are left out because
    // they are behind it in order, not because they are hidden from view.
    FrameSetRect(modal, { 400, 400 }, { 50, 50 });
    FrameSetLayer(modal, 1);
    Render();
    FrameGetDrawnTexts(&texts);
    EXPECT_EQ(0u, texts.Count()) << "behind the modal frame";
}

//===========================================================================
// Styles and fonts
//===========================================================================
TEST_F(TextTest, StylesFindByNameAndFallBackToTheLast) {
    FrameTextRegisterStyle(0, 0, 0, 0xFFF0F0F0, L"Body");
    FrameTextRegisterStyle(7, 3, 0x40, 0xFFFFF5DF, L"Header1");
    // The search ignores case, and an unknown name gives -1, which is not a usable style index.
    EXPECT_EQ(7, FrameTextFindStyle(L"header1"));
    EXPECT_EQ(-1, FrameTextFindStyle(L"Header2"));
    EXPECT_EQ(0xFFFFFFFFu, FrameTextGetStyle(3).color) << "a gap holds the default style";
    // An index past the end takes the last style, here 7, while the gap at 3 above takes the
    // default one.
    EXPECT_EQ(3u, FrameTextGetStyle(40).fontStyle);
    EXPECT_EQ(0x40u, FrameTextGetStyle(40).drawFlags);

    const FrameId child = Create(m_frame, 'B');
    FrameSetTextStyle(m_frame, 7);
    EXPECT_EQ(1u, g_trace.Count('A', FRAME_MSG_TEXT_STYLE));
    // The child existed before the change and keeps style 0: the style is copied from the parent
    // when a frame is created and does not follow the parent later.
    EXPECT_EQ(0u, FrameGetTextStyle(child));
    EXPECT_EQ(7u, FrameGetTextStyle(Create(m_frame, 'C'))) << "a new frame takes its parent's style";
}

class FontTest : public TextTest {
protected:
    // A height of 0 leaves that style unregistered, which is how a gap in a scale is made. Style 2
    // alone carries the flag 0x01, so the flag can be traced through a lookup.
    static void Set (unsigned set, unsigned scale, const uint32_t heights[8]) {
        for (unsigned style = 0; style < 8; ++style)
            if (heights[style])
                FrameFontRegister(set, scale, style, style == 2 ? 0x01 : 0, heights[style], heights[style], 0, nullptr, nullptr);
    }
    static float Height (unsigned style) {
        float height = 0;
        FrameFontGet(style, nullptr, &height, nullptr);
        return height;
    }
    void SetUp () override {
        TextTest::SetUp();
        // The base fixture has registered a font of its own for style 0, and it has to go before
        // the tables below are entered.
        FrameFontRegistryClear();
        const uint32_t set0scale0[8] = { 12, 12, 12, 14, 16, 16, 24, 52 };
        const uint32_t set0scale1[8] = { 14, 14, 14, 16, 0, 18, 28, 60 };
        const uint32_t set1scale0[8] = { 13, 13, 13, 15, 17, 17, 25, 53 };
        Set(0, 0, set0scale0);
        Set(0, 1, set0scale1);
        Set(1, 0, set1scale0);
    }
    void TearDown () override {
        // The chosen set and scale are shared state as well, and they are put back so that later
        // tests start from set 0 at scale 0.
        FrameFontSetFontSet(0);
        FrameFontSetScale(0);
        TextTest::TearDown();
    }
};

TEST_F(FontTest, FallbacksForStylesSetsAndScales) {
    EXPECT_FLOAT_EQ(52, Height(9)) << "style 9 of 8 is style 7";
    uint32_t flags = 0;
    FrameFontGet(2, nullptr, nullptr, &flags);
    EXPECT_EQ(1u, flags);
    FrameFontSetScale(1);
    // The factor is the height in use over that of set 0 at scale 0. For set 1 below it is 13 / 12
    // in the same way.
    EXPECT_FLOAT_EQ(14.0f / 12.0f, FrameFontGetScale());
    EXPECT_FLOAT_EQ(16, Height(4)) << "a style without a height takes the next lower one";
    FrameFontSetScale(5);
    EXPECT_FLOAT_EQ(14, Height(0)) << "a missing scale is the nearest";
    FrameFontSetScale(-2);
    // A negative scale changes the factor, 1 - 2 * 0.1 = 0.8, but not the font, whose height stays
    // 12.
    EXPECT_FLOAT_EQ(0.8f, FrameFontGetScale());
    EXPECT_FLOAT_EQ(12, Height(0)) << "negative scales take scale 0";
    FrameFontSetScale(0);
    FrameFontSetFontSet(3);
    EXPECT_FLOAT_EQ(12, Height(0)) << "set 3 draws with set 0";
    FrameFontSetFontSet(1);
    EXPECT_FLOAT_EQ(13, Height(0));
    EXPECT_FLOAT_EQ(13.0f / 12.0f, FrameFontGetScale());
}

TEST_F(FontTest, ChangesCloseTheCachedFontsAndTheNextUseMakesThemAgain) {
    HGrFont before = nullptr;
    FrameFontGet(1, &before, nullptr, nullptr);
    CRefObject * object = HandleGetObject((HHandle)before, HANDLE_KEY_GR_FONT);
    // Keeps the object alive after the handles are closed, so that its count can still be read.
    object->AddRef();
    const unsigned held = object->RefCount();
    HandleClose((HHandle)before);
    // The scale is already 0, yet setting it still empties the cache. Together with the handle
    // closed above, that takes two references off the count.
    FrameFontSetScale(0);
    EXPECT_EQ(held - 2, object->RefCount()) << "the cache's handle and ours are closed";
    object->Release();
    HGrFont after = nullptr;
    FrameFontGet(1, &after, nullptr, nullptr);
    EXPECT_TRUE(after);
    HandleClose((HHandle)after);
}

TEST_F(FontTest, NothingRegisteredGivesTheBuiltInFontAtFourteen) {
    FrameFontRegistryClear();
    EXPECT_FLOAT_EQ(14, Height(3));
    EXPECT_FLOAT_EQ(1, FrameFontGetScale());
}

} // namespace

//===========================================================================
// Decoding
//===========================================================================
namespace {

// Ignores requests for string files, so decodes stay open until the test adds the files itself.
void NoDownload (uint32_t) {}

// Records decoded text as "frame:key:text", so one comparison covers who received it, for which
// key and what it said.
class DecodeTest : public LayoutTest {
protected:
    void SetUp () override {
        LayoutTest::SetUp();
        // The string files arrive once the requests are made.
        ASSERT_TRUE(m_files.Open(NoDownload));
        Behave('A').react = [this] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_TEXT_DECODED) {
                const FrameMsgTextDecoded & msg = *(const FrameMsgTextDecoded *)data;
                m_arrived.push_back(std::to_wstring(hdr.frameId) + L":" + std::to_wstring(msg.key) + L":" + msg.text);
            }
            return 0;
        };
    }
    void TearDown () override {
        m_files.Close();
        LayoutTest::TearDown();
    }
    static const wchar_t * Coded (const wchar_t text[]) {
        return TextEncode(textfiles::TEXT_ID_STR1, 7, text, 0);
    }
    textfiles::CTextFiles     m_files;
    std::vector<std::wstring> m_arrived;
};

TEST_F(DecodeTest, TheLastRequestOfAKeyWinsAndADeadFrameHearsNothing) {
    const FrameId a = Create(0, 'A');
    const FrameId b = Create(0, 'A');
    FrameDecodeText(a, Coded(L"first"), 3);
    FrameDecodeText(a, Coded(L"second"), 3);
    FrameDecodeText(a, Coded(L"other key"), 4);
    FrameDecodeText(b, Coded(L"dies"), 3);
    // The frame goes while its decode is still open, so the answer has no one to go to once the
    // files arrive.
    FrameDestroy(b);
    ASSERT_TRUE(m_files.AddAllFiles());
    EXPECT_TRUE(m_files.UpdateUntil([this] { return m_arrived.size() >= 2; }));
    // Waiting for two arrivals would not catch a third. These further updates give the replaced
    // request and the dead frame's request time to show up if they were still delivered.
    for (int i = 0; i < 20; ++i)
        TextUpdate(32);
    // The order in which the two keys arrive is not part of the check. Both strings start with the
    // same frame id, so sorting puts key 3 before key 4.
    std::sort(m_arrived.begin(), m_arrived.end());
    const std::wstring id = std::to_wstring(a);
    EXPECT_EQ((std::vector<std::wstring>{ id + L":3:second", id + L":4:other key" }), m_arrived);
}

} // namespace
