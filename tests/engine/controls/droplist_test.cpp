// The drop-down list driven by posted input: selecting by program, keys and type-ahead,
// choosing by dragging over the open list, where the list opens, sorting as texts
// decode and a language change.
#include <windows.h>
#include <string>
#include <vector>
#include "inputtest.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"

using namespace ctlinput;

namespace {

// A coded string that decodes to the text itself, in either language.
std::wstring Literal (const wchar_t text[]) {
    return TextEncode(TEXT_LITERAL, 7, text, 0);
}

// Logs the keys it gets as "key <code>".
uint32_t KeyLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_KEY_DOWN)
        g_log.lines.push_back("key " + std::to_string(((const FrameKeyMsg *)data)->key));
    return FrameDefProc(hdr, data, result);
}

// A drop list whose look keeps its text inset from the field's edges, as a game's art does.
const FrameRectF DROP_INSET_INSETS = { 14, 4, 30, 4 };
uint32_t DropInsetProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDropListProc;
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = DROP_INSET_INSETS;
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

bool ByText (const wchar_t a[], uint32_t, const wchar_t b[], uint32_t) {
    return StrCmpI(a, b) > 0;
}

// As ByText, counting the comparisons that were given an item without its text.
unsigned s_textless;
bool ByTextCounted (const wchar_t a[], uint32_t va, const wchar_t b[], uint32_t vb) {
    if (!a || !b) {
        ++s_textless;
        return false;
    }
    return ByText(a, va, b, vb);
}

class DropListTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_dialog = Dialog();
    }
    // A drop list at rect with literal items, their texts decoded.
    FrameId Drop (uint32_t styles, const std::vector<const wchar_t *> & texts, const FrameRectF & rect = FIELD) {
        const FrameId drop = Control(m_dialog, CtlDropListProc, styles, 1, nullptr, rect, "d");
        for (size_t i = 0; i < texts.size(); ++i)
            CtlDropListAddItem(drop, Literal(texts[i]).c_str(), 100 + (uint32_t)i);
        // Items added after creation leave the selection as it was.
        EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, Selection(drop));
        Select(drop, 0);
        EXPECT_TRUE(TurnUntil([&] { return Decoded(drop); }));
        Turn();                 // laid out, also when the texts came at once
        return drop;
    }
    static uint32_t Count (FrameId drop) {
        return CtlGetMsg74DataOrZero(drop);
    }
    static uint32_t Selection (FrameId drop) {
        return CtlGetMsg76DataOrZero(drop);
    }
    static std::wstring Text (FrameId drop, uint32_t index, uint32_t chars = 64) {
        wchar_t buffer[64];
        CtlDropListGetText(drop, index, buffer, chars);
        return buffer;
    }
    static bool Decoded (FrameId drop) {
        for (uint32_t i = 0; i < Count(drop); ++i) {
            if (Text(drop, i).empty())
                return false;
        }
        return true;
    }
    static void Select (FrameId drop, uint32_t index) {
        CtlSendMsg81Value(drop, index);
    }
    static FrameId List (FrameId drop) {
        return FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST);
    }
    static uint32_t ListSelection (FrameId drop) {
        uint32_t row = 0xDEAD;
        FrameSendMsg(List(drop), CTL_LIST_MSG_SELECTION, nullptr, &row);
        return row;
    }
    // The open list's rectangle on the screen.
    static FrameRectF ListRect (FrameId drop) {
        FrameSizeF size;
        FrameGetRects(List(drop), nullptr, &size, nullptr, nullptr);
        FramePointF origin;
        FrameMapPointBetween(&origin, List(drop), { 0, 0 }, 0);
        return { origin.x, origin.y, origin.x + size.w, origin.y + size.h };
    }
    // The middle of a row of the open list on the screen, rows of equal height from the top.
    static FramePointF RowPoint (FrameId drop, uint32_t row) {
        const FrameRectF r = ListRect(drop);
        const float h = (r.y1 - r.y0) / (float)Count(drop);
        return { (r.x0 + r.x1) / 2, r.y1 - h * ((float)row + 0.5f) };
    }
    std::string Notes () const { return g_log.Of("child 1"); }

    static constexpr FrameRectF FIELD = { 100, 500, 300, 520 };
    FrameId m_dialog = 0;
};

TEST_F(DropListTest, ItemsValuesAndTheSelectionByProgram) {
    // Items of the create record are selectable with value 0; the first is selected.
    std::wstring record;
    for (const wchar_t * text : { L"one", L"two", L"three" })
        record += Literal(text) + L'\0';
    record += L'\0';
    const wchar_t * param = record.c_str();
    const FrameId drop = Control(m_dialog, CtlDropListProc, 0, 1, &param, FIELD, "d");
    EXPECT_EQ(3u, Count(drop));
    EXPECT_EQ(0u, Selection(drop));
    ASSERT_TRUE(TurnUntil([&] { return Decoded(drop); }));
    EXPECT_EQ(L"three", Text(drop, 2));
    Turn();
    EXPECT_NE(0u, LayerCount(drop, 6));     // the selected item's text
    EXPECT_EQ(0u, CtlGetMsg78Rec(drop, 1));

    // Message 77 copies no more than its buffer holds, the terminator included.
    wchar_t buffer[6] = { 'x', 'x', 'x', 'x', 'x', 'x' };
    CtlDropListGetText(drop, 2, buffer, 3);
    EXPECT_EQ(std::wstring(L"th"), buffer);
    EXPECT_EQ(L'x', buffer[3]);
    CtlDropListGetText(drop, 2, buffer, 0);
    EXPECT_EQ(L't', buffer[0]);

    // -1 selects the last item and sets the last value; no notification either way.
    g_log.Clear();
    Select(drop, CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(2u, Selection(drop));
    CtlSendMsg83Pair(drop, CTL_DROPLIST_INDEX_NULL, 42);
    EXPECT_EQ(42u, CtlGetMsg78Rec(drop, 2));
    Select(drop, 1);
    EXPECT_EQ(1u, Selection(drop));
    EXPECT_EQ("", Notes());

    // Clearing leaves no items and no selection; -1 in an empty list selects nothing.
    CtlSendMsg72(drop);
    EXPECT_EQ(0u, Count(drop));
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, Selection(drop));
    Select(drop, CTL_DROPLIST_INDEX_NULL);
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, Selection(drop));
    Turns(2);
}

TEST_F(DropListTest, TheCallsAnswerAsTheirMessages) {
    const FrameId drop = Drop(0, { L"one", L"two", L"three" });
    EXPECT_EQ(Count(drop), CtlDropListGetCount(drop));
    EXPECT_EQ(0u, CtlDropListGetSelection(drop));
    CtlDropListSelect(drop, 2);
    EXPECT_EQ(2u, Selection(drop));
    EXPECT_EQ(101u, CtlDropListGetValue(drop, 1));
    CtlDropListSetValue(drop, 1, 7);
    EXPECT_EQ(7u, CtlGetMsg78Rec(drop, 1));

    // By value: the first item holding it; a value nobody holds leaves the selection.
    CtlDropListSetValue(drop, 2, 7);
    g_log.Clear();
    EXPECT_TRUE(CtlDropListSelectValue(drop, 7));
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    EXPECT_FALSE(CtlDropListSelectValue(drop, 99));
    EXPECT_EQ(1u, CtlDropListGetSelection(drop));
    EXPECT_EQ("", Notes());

    CtlDropListOpen(drop);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    CtlDropListClose(drop);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    CtlDropListClear(drop);
    EXPECT_EQ(0u, CtlDropListGetCount(drop));
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, CtlDropListGetSelection(drop));
    Turns(2);
}

TEST_F(DropListTest, ArrowsOpenMoveAndClose) {
    const FrameId drop = Drop(0, { L"one", L"two", L"three" });
    FrameSetFocus(drop);
    g_log.Clear();
    // Up on a closed list is not the list's; Down opens it without moving.
    Key(VK_UP);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    Key(VK_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(0u, Selection(drop));
    EXPECT_EQ(0u, ListSelection(drop));
    EXPECT_EQ("child 1 8 0", Notes());

    // A second Down moves and notifies 6; the open list follows. Moves stop at the ends.
    g_log.Clear();
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(2u, Selection(drop));
    EXPECT_EQ(2u, ListSelection(drop));
    Key(VK_UP);
    EXPECT_EQ("child 1 6 1 | child 1 6 2 | child 1 6 1", Notes());

    // Escape closes (7); the selection stays. Losing the focus or being hidden closes too.
    g_log.Clear();
    Key(VK_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(1u, Selection(drop));
    EXPECT_EQ("child 1 7 0", Notes());
    Key(VK_DOWN);
    FrameSetFocus(0);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    FrameSetFocus(drop);
    Key(VK_RIGHT);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    FrameShow(drop, false);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
}

TEST_F(DropListTest, TypeAhead) {
    const FrameId drop = Drop(CTL_STYLE_FOCUS_STOP, { L"Apple", L"Banana", L"Bread", L"brine", L"Ice cream",
        L"Ice tea", L"Zed" });
    CtlDropListOpen(drop);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(drop, FrameGetFocus());
    const struct Step {
        const char * what;
        unsigned     pause;         // turns of 16 ms before the keys
        const char * keys;          // ' ' is Space
        uint32_t     selection;
    } steps[] = {
        { "the first item beginning with b", 0, "B", 1 },
        { "\"b\" then \"r\" within a second", 38, "R", 2 },
        { "case is ignored; each key restarts the second", 38, "I", 3 },
        { "after a second's pause afresh", 70, "I", 4 },
        { "Space is a space", 0, "CE T", 5 },
        { "no match keeps the selection", 70, "Q", 5 },
        { "past 32 characters nothing is added", 70, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", 6 },
        { "and the buffer empties after the pause", 70, "A", 0 },
    };
    for (const Step & step : steps) {
        SCOPED_TRACE(step.what);
        Turns(step.pause);
        for (const char * key = step.keys; *key; ++key)
            Key(*key == ' ' ? VK_SPACE : (UINT)*key);
        EXPECT_EQ(step.selection, Selection(drop));
        EXPECT_EQ(step.selection, ListSelection(drop));
    }
}

TEST_F(DropListTest, AKeyCaptureLastsWhileTheListIsOpen) {
    const FrameId drop = Drop(CTL_STYLE_FOCUS_STOP, { L"Apple", L"Quince" });
    const FrameId other = FrameCreate(m_dialog, 0, 2, KeyLogProc, nullptr, nullptr);
    FrameSetRect(other, { 700, 700 }, { 10, 10 });
    FrameRegisterKey(other, 'Q', FRAME_KEY_PRIORITY);
    CtlDropListOpen(drop);
    g_log.Clear();
    Key('Q');
    EXPECT_EQ(1u, Selection(drop));
    EXPECT_EQ("", g_log.Of("key"));

    // A click outside closes the list (7); the keys go back to the registration.
    Click(900, 100);
    Turn();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ("child 1 6 1 | child 1 7 0", Notes());
    Key('Q');
    EXPECT_EQ("key 81", g_log.Of("key"));

    // Destroyed while open, it holds no capture either.
    CtlDropListOpen(drop);
    Turn();
    FrameDestroy(drop);
    g_log.Clear();
    Key('Q');
    EXPECT_EQ("key 81", g_log.Of("key"));
}

TEST_F(DropListTest, DraggingOverTheRowsChoosesOnRelease) {
    const FrameId drop = Drop(0, { L"one", L"two", L"three" });
    const FramePointF field = Centre(drop);
    g_log.Clear();
    Press(field.x, field.y);
    Turns(2);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ("child 1 8 0", Notes());

    // Each row passed over is selected in the list; releasing outside the rows keeps it open.
    FramePointF row = RowPoint(drop, 1);
    Move(row.x, row.y, true);
    Turn();
    EXPECT_EQ(1u, ListSelection(drop));
    row = RowPoint(drop, 2);
    Move(row.x, row.y, true);
    Turn();
    EXPECT_EQ(2u, ListSelection(drop));
    Move(600, 300, true);
    Release(600, 300);
    Turn();
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(0u, Selection(drop));

    // Pressed again on the field it closes; pressed, dragged and released over a row, that
    // row is chosen (6) and the list closes (7).
    Click(field.x, field.y);
    Turn();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    g_log.Clear();
    Press(field.x, field.y);
    Turns(2);
    row = RowPoint(drop, 2);
    Move(row.x, row.y, true);
    Release(row.x, row.y);
    Turn();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(2u, Selection(drop));
    EXPECT_EQ("child 1 8 0 | child 1 6 2 | child 1 7 0", Notes());

    // Over the open list the row under the pointer is selected as it moves; a click on a
    // row chooses it.
    Click(field.x, field.y);
    Turns(2);
    row = RowPoint(drop, 1);
    Move(row.x, row.y, false);
    Turn();
    EXPECT_EQ(1u, ListSelection(drop));
    EXPECT_EQ(2u, Selection(drop));
    row = RowPoint(drop, 0);
    Click(row.x, row.y);
    Turn();
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(0u, Selection(drop));
}

TEST_F(DropListTest, OpensBelowWhenItFitsElseAbove) {
    const FrameId high = Drop(0, { L"one", L"two", L"three" });
    const FrameId low = Drop(0, { L"one", L"two", L"three" }, { 400, 10, 600, 30 });
    CtlDropListOpen(high);
    Turns(2);
    const FrameRectF below = ListRect(high);
    CtlSendMsg73(high);
    CtlDropListOpen(low);
    Turns(2);
    EXPECT_FLOAT_EQ(FIELD.y0, below.y1);
    EXPECT_FLOAT_EQ(FIELD.x0, below.x0);
    EXPECT_FLOAT_EQ(FIELD.x1, below.x1);
    EXPECT_GT(below.y1 - below.y0, 0);
    const FrameRectF above = ListRect(low);
    EXPECT_FLOAT_EQ(30, above.y0);
    EXPECT_FLOAT_EQ(below.y1 - below.y0, above.y1 - above.y0);

    // The rows that fit the maximum height, placed again at once.
    const float rowHeight = (below.y1 - below.y0) / 3;
    CtlDropListSetMaxHeight(low, rowHeight * 2 + 0.5f);
    Turns(2);
    EXPECT_FLOAT_EQ(rowHeight * 2, ListRect(low).y1 - ListRect(low).y0);
}

// The chosen item is laid out in the client, where its layer draws: from the frame's
// edge, a left inset cut its first letters off.
TEST_F(DropListTest, TheChosenItemStartsAtTheClientsEdge) {
    const FrameId drop = Control(m_dialog, DropInsetProc, 0, 1, nullptr, FIELD, "d");
    CtlDropListAddItem(drop, Literal(L"By slot").c_str(), 100);
    Select(drop, 0);
    TArray<FrameDrawnText> texts;
    const FrameDrawnText * drawn = nullptr;
    ASSERT_TRUE(TurnUntil([&] {
        FrameGetDrawnTexts(&texts);
        for (unsigned i = 0; i < texts.Count(); ++i) {
            if (texts[i].frameId == drop)
                drawn = &texts[i];
        }
        return drawn != nullptr;
    }));
    EXPECT_EQ(L"By slot", std::wstring(drawn->text, drawn->chars));
    EXPECT_FLOAT_EQ(FIELD.x0 + DROP_INSET_INSETS.x0, drawn->box.x0);
    EXPECT_GE(drawn->box.x0, drawn->clip.x0) << "the text's start lies outside its viewport";
}

TEST_F(DropListTest, SortsAsTextsDecode) {
    // Each text sorts in as it arrives, in whatever order the texts decode.
    const FrameId drop = Control(m_dialog, CtlDropListProc, 0, 1, nullptr, FIELD, "d");
    CtlSendMsg82Value(drop, (uintptr_t)ByText);
    const wchar_t * texts[] = { L"Cherry", L"apple", L"Fig", L"banana", L"Date", L"elder" };
    for (uint32_t i = 0; i < 6; ++i)
        CtlDropListAddItem(drop, Literal(texts[i]).c_str(), i);
    ASSERT_TRUE(TurnUntil([&] { return Decoded(drop); }));
    std::wstring order;
    std::string values;
    for (uint32_t i = 0; i < 6; ++i) {
        order += Text(drop, i) + L" ";
        values += std::to_string(CtlGetMsg78Rec(drop, i));
    }
    EXPECT_EQ(L"apple banana Cherry Date elder Fig ", order);
    EXPECT_EQ("130452", values);

    // Decoded items sort as soon as a callback is given.
    const FrameId later = Drop(0, { L"b", L"c", L"a" });
    CtlSendMsg82Value(later, (uintptr_t)ByText);
    EXPECT_EQ(L"a", Text(later, 0));
    EXPECT_EQ(L"c", Text(later, 2));
    EXPECT_EQ(102u, CtlGetMsg78Rec(later, 0));
}

TEST_F(DropListTest, ALanguageChangeDecodesAgainAndKeepsTheIndex) {
    const FrameId drop = Control(m_dialog, CtlDropListProc, 0, 1, nullptr, FIELD, "d");
    CtlDropListAddItem(drop, TextFromId(TEXT_SAVE), 1);
    CtlDropListAddItem(drop, TextFromId(TEXT_HELLO), 2);
    ASSERT_TRUE(TurnUntil([&] { return Decoded(drop); }));
    Select(drop, 1);
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([&] { return Text(drop, 1) == L"Hallo"; }));
    EXPECT_EQ(L"_Sichern", Text(drop, 0));
    EXPECT_EQ(1u, Selection(drop));
    SetLanguage(0);
    ASSERT_TRUE(TurnUntil([&] { return Text(drop, 1) == L"Hello"; }));
}

TEST_F(DropListTest, ItemsStillDecodingAreNeverCompared) {
    // The texts come one by one (again after a language change), each sorted in among
    // those already there while the others still decode. Back in the first language
    // they come at once, from the cache, each while the others are still asked for.
    const FrameId drop = Control(m_dialog, CtlDropListProc, 0, 1, nullptr, FIELD, "d");
    CtlSendMsg82Value(drop, (uintptr_t)ByTextCounted);
    s_textless = 0;
    const uint32_t ids[] = { TEXT_SAVE, TEXT_HELLO, TEXT_END, TEXT_PUNCT };
    for (uint32_t i = 0; i < 4; ++i)
        CtlDropListAddItem(drop, TextFromId(ids[i]), i);
    const auto order = [&] {
        std::wstring texts;
        for (uint32_t i = 0; i < 4; ++i)
            texts += Text(drop, i) + L"|";
        return texts;
    };
    ASSERT_TRUE(TurnUntil([&] { return order() == L"_Save|End_|Hello|Ok_!|"; })) << order();
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([&] { return order() == L"_Sichern|Ende_|Gut_?|Hallo|"; })) << order();
    SetLanguage(0);
    ASSERT_TRUE(TurnUntil([&] { return order() == L"_Save|End_|Hello|Ok_!|"; })) << order();
    EXPECT_EQ(0u, s_textless);
}

} // namespace
