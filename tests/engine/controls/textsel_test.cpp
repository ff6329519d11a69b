// The text button and the selectable text driven by posted input, and the natural order
// selectable texts sort by.
#include "inputtest.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodellocal.h"
#include "engine/text/text.h"

using namespace ctlinput;

namespace {

const FramePointF INSIDE_TEXT = { 150, 120 };

class TextBtnTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_dialog = Dialog();
    }
    // Under the shared skin, which passes on the text button's messages 79 and 80.
    FrameId TextBtn (uint32_t styles, const CodedString * coded = nullptr) {
        const CodedString * param[1] = { coded };
        return Control(m_dialog, CtlTextBtnProc, styles, 1, param, { 100, 100, 200, 140 }, "b");
    }
    static std::wstring Shown (FrameId b) {
        wchar_t text[64];
        CtlTextBtnGetText(b, text, 64);
        uint32_t length = 99;
        FrameSendMsg(b, CTL_TEXTBTN_MSG_GET_LENGTH, nullptr, &length);
        EXPECT_EQ(StrLen(text), length);
        return text;
    }
    // A key (vk) or button 0 over the button (vk 0) goes down or up.
    void Push (UINT vk, bool down) {
        if (vk)
            down ? KeyDown(vk) : KeyUp(vk);
        else
            down ? Press(INSIDE_TEXT.x, INSIDE_TEXT.y) : Release(INSIDE_TEXT.x, INSIDE_TEXT.y);
        Turn();
    }
    std::string Clicks () const { return g_log.Of("child 1 6"); }

    FrameId m_dialog = 0;
};

TEST_F(TextBtnTest, MouseClicksAndHover) {
    const FrameId b = TextBtn(0);
    Turn();
    uint32_t colour = 0;
    FrameSendMsg(b, CTL_TEXTBTN_MSG_GET_LINK_COLOR, nullptr, &colour);
    EXPECT_EQ(0xFF64BEEBu, colour);
    FrameSendMsg(b, CTL_TEXTBTN_MSG_GET_HOVER_COLOR, nullptr, &colour);
    EXPECT_EQ(0xFF78D2FFu, colour);

    // Entering and leaving are told; a click on release inside.
    g_log.Clear();
    Move(INSIDE_TEXT.x, INSIDE_TEXT.y, false);
    Turn();
    Click(INSIDE_TEXT.x, INSIDE_TEXT.y);
    Turn();
    Move(400, 400, false);
    Turn();
    EXPECT_EQ("child 1 7 1 | child 1 6 0 | child 1 7 0", g_log.Of("child 1"));

    // Dragged off and released outside: nothing; off and back in: one click.
    g_log.Clear();
    Press(INSIDE_TEXT.x, INSIDE_TEXT.y);
    Move(400, 400, true);
    Release(400, 400);
    Turn();
    EXPECT_EQ("", Clicks());
    Press(INSIDE_TEXT.x, INSIDE_TEXT.y);
    Release(400, 400);          // no move in between
    Turn();
    EXPECT_EQ("", Clicks());
    Press(INSIDE_TEXT.x, INSIDE_TEXT.y);
    Move(400, 400, true);
    Move(INSIDE_TEXT.x, INSIDE_TEXT.y, true);
    Turn();
    // Message 70 clicks only while not pushed.
    FrameSendMsg(b, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    Release(INSIDE_TEXT.x, INSIDE_TEXT.y);
    Turn();
    EXPECT_EQ("child 1 6 0", Clicks());
    g_log.Clear();
    FrameSendMsg(b, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ("child 1 6 0", Clicks());
}

TEST_F(TextBtnTest, PressOrReleaseByStyle) {
    const struct {
        uint32_t styles;
        UINT     vk;        // 0: button 0
    } cases[] = {
        { 0, 0 }, { CTL_TEXTBTN_STYLE_ON_PRESS, 0 },
        { 0, VK_RETURN }, { CTL_TEXTBTN_STYLE_ON_PRESS, VK_RETURN },
        { 0, VK_SPACE }, { CTL_TEXTBTN_STYLE_ON_PRESS, VK_SPACE },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE("styles " + std::to_string(c.styles) + " key " + std::to_string(c.vk));
        const FrameId b = TextBtn(c.styles);
        FrameSetFocus(b);
        Turn();
        g_log.Clear();
        Push(c.vk, true);
        const bool onPress = c.styles == CTL_TEXTBTN_STYLE_ON_PRESS;
        EXPECT_EQ(onPress ? "child 1 6 0" : "", Clicks()) << "down";
        g_log.Clear();
        Push(c.vk, false);
        EXPECT_EQ(onPress ? "" : "child 1 6 0", Clicks()) << "up";
        FrameDestroy(b);
    }
    // Other keys do nothing.
    const FrameId b = TextBtn(0);
    FrameSetFocus(b);
    g_log.Clear();
    Key('A');
    Key(VK_ESCAPE);
    EXPECT_EQ("", Clicks());
}

TEST_F(TextBtnTest, CodedTextsDecodeAndFollowTheLanguage) {
    const FrameId b = TextBtn(0, TextFromId(TEXT_SAVE));
    // Blank while decoding; a loaded machine may have finished already. Never the code.
    const std::wstring first = Shown(b);
    EXPECT_TRUE(first.empty() || first == L"_Save");
    ASSERT_TRUE(TurnUntil([&] { return !g_log.Of("child 1 8").empty(); }));
    EXPECT_EQ(L"_Save", Shown(b));
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([&] { return Shown(b) == L"_Sichern"; }));

    // A plain text stays through a language change; a coded one set later decodes.
    CtlTextBtnSetPlainText(b, L"plain", 99);
    SetLanguage(0);
    Turns(3);
    EXPECT_EQ(L"plain", Shown(b));
    CtlTextBtnSetText(b, TextFromId(TEXT_DIGIT));
    ASSERT_TRUE(TurnUntil([&] { return Shown(b) == L"Slot _3"; }));
}

TEST_F(TextBtnTest, TextsWithinTheirLengthsMeasuringAndKeptModels) {
    const FrameId b = TextBtn(CTL_TEXTBTN_STYLE_KEEP_MODELS);
    EXPECT_TRUE(FrameFromId(b)->cursor.art);        // its own cursor

    // A plain text takes at most its count of characters; the shown text is copied no
    // further than the buffer, its terminator included.
    CtlTextBtnSetPlainText(b, L"plainly", 5);
    EXPECT_EQ(L"plain", Shown(b));
    CtlTextBtnSetPlainText(b, L"ab", 99);
    EXPECT_EQ(L"ab", Shown(b));
    CtlTextBtnSetPlainText(b, L"plain", 5);
    wchar_t buffer[5] = { 'x', 'x', 'x', 'x', 'x' };
    CtlTextBtnGetText(b, buffer, 3);
    EXPECT_EQ(std::wstring(L"pl"), buffer);
    EXPECT_EQ(L'x', buffer[3]);

    // Measuring lays the text out in the width offered.
    CtlTextBtnSetPlainText(b, L"many words make a long line", 99);
    FrameSizeF wide = {}, narrow = {};
    FrameMeasure(b, &wide, { 1000, 0 });
    FrameMeasure(b, &narrow, { 60, 0 });
    EXPECT_GT(narrow.h, wide.h);
    EXPECT_LE(narrow.w, 60);

    // The kept text models take the model colour at once.
    Turn();
    const FrameContentPart & content = FrameFromId(b)->content;
    ASSERT_LT(6u, content.layers.Count());
    ASSERT_GT(content.layers[6].Count(), 0u);
    const uint32_t colour = 0xFF102030;
    FrameSendMsg(b, CTL_TEXTBTN_MSG_MODEL_COLOR, (void *)&colour, nullptr);
    for (unsigned i = 0; i < content.layers[6].Count(); ++i)
        EXPECT_EQ(colour, IGrModelFromHandle(content.layers[6][i])->m_submodel.Ptr()[0].color);
}

class TextSelTest : public TextBtnTest {
protected:
    FrameId Row (uint32_t code, uint32_t styles, const wchar_t plain[]) {
        const float y = 100.0f + 30 * code;
        const FrameId row = Control(m_dialog, CtlTextSelectableProc, styles, code, nullptr, { 100, y, 300, y + 25 }, "r");
        FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_PLAIN_TEXT, (void *)plain, nullptr);
        return row;
    }
    static uint32_t Get (FrameId row, uint32_t msg) {
        uint32_t value = 99;
        FrameSendMsg(row, msg, nullptr, &value);
        return value;
    }
    // The notifications of row 1, the pointer of 8 left out.
    static std::string Notes () {
        std::string out;
        for (const std::string & line : g_log.lines) {
            if (line.compare(0, 8, "child 1 ") == 0)
                out += (out.empty() ? "" : " | ") + line.substr(0, 9);
        }
        return out;
    }
};

TEST_F(TextSelTest, SelectingByPressOrRelease) {
    for (uint32_t styles : { 0u, CTL_TEXTSEL_STYLE_ON_RELEASE }) {
        SCOPED_TRACE(styles);
        const FrameId row = Row(1, styles, L"one");
        Turn();
        g_log.Clear();
        const FramePointF at = Centre(row);
        Press(at.x, at.y);
        Turn();
        EXPECT_EQ(styles ? "child 1 7" : "child 1 7 | child 1 8", Notes()) << "press, not selected";
        Release(at.x, at.y);
        Turn();
        EXPECT_EQ("child 1 7 | child 1 8", Notes()) << "released: activated once either way";

        // Selected: a press no longer asks for the selection.
        FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
        EXPECT_EQ(1u, Get(row, CTL_TEXTSEL_MSG_GET_SELECTED));
        g_log.Clear();
        Click(at.x, at.y);
        Turn();
        EXPECT_EQ("child 1 8", Notes());
        FrameSendMsg(row, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
        EXPECT_EQ(0u, Get(row, CTL_TEXTSEL_MSG_GET_SELECTED));
        FrameDestroy(row);
    }

    // Selecting on hover: entering asks for the selection, unless already selected.
    Move(0, 0, false);
    const FrameId row = Row(1, CTL_TEXTSEL_STYLE_SELECT_ON_HOVER, L"one");
    Turn();
    g_log.Clear();
    Move(Centre(row).x, Centre(row).y, false);
    Turn();
    Move(0, 0, false);
    Turn();
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    Move(Centre(row).x, Centre(row).y, false);
    Turn();
    EXPECT_EQ("child 1 7", Notes());
}

TEST_F(TextSelTest, ClearingSelectableWhileSelectedUnselectsOnce) {
    const FrameId row = Row(1, 0, L"one");
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    g_log.Clear();
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_SELECTABLE, (void *)0, nullptr);
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_SELECTABLE, (void *)0, nullptr);
    EXPECT_EQ("child 1 6", Notes());
    EXPECT_EQ(0u, Get(row, CTL_TEXTSEL_MSG_GET_SELECTABLE));
    // Unselectable: pressing asks for nothing.
    Turn();
    g_log.Clear();
    Click(Centre(row).x, Centre(row).y);
    Turn();
    EXPECT_EQ("", Notes());
}

TEST_F(TextSelTest, NumberColumnTextAndSortOrder) {
    const FrameId a = Row(1, 0, L"Item 10");
    const FrameId b = Row(2, 0, L"Item 9");
    CtlTextSelectableSetNumber(a, 12, 30);
    CtlTextSelNumber number = {};
    FrameSendMsg(a, CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
    EXPECT_EQ(12, number.number);
    EXPECT_EQ(30.0f, number.width);
    TArray<wchar_t> text;
    text.Add(L'x');
    CtlTextSelectableGetText(a, &text);
    EXPECT_STREQ(L"Item 10", text.Ptr());
    EXPECT_TRUE(CtlTextSelectableSortFunc(a, b));
    EXPECT_FALSE(CtlTextSelectableSortFunc(b, a));

    // Both texts are drawn, the number in its column before the text.
    FrameSizeF size = {}, plain = {};
    FrameMeasure(a, &size, { 1000, 1000 });
    FrameMeasure(b, &plain, { 1000, 1000 });
    EXPECT_GT(size.w, plain.w + 29);
    Turn();
    EXPECT_NE(0u, LayerCount(a, 6));

    // A row's client area keeps a unit at either side and two above.
    FrameRectF insets = {};
    FrameGetInsets(&insets, a);
    EXPECT_EQ(1.0f, insets.x0);
    EXPECT_EQ(0.0f, insets.y0);
    EXPECT_EQ(1.0f, insets.x1);
    EXPECT_EQ(2.0f, insets.y1);
}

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

} // namespace
