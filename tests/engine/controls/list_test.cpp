// The multi-column list's rows: the header row, inserting, removing with the selection
// following, moving, and find, get and set over field masks.
#include <windows.h>
#include <string>
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"

using namespace ctlinput;

namespace {

uint32_t ListParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t id = notify.notifyId;
        const uint32_t * rec = (const uint32_t *)notify.value1;
        if (id == CTL_LIST_NOTIFY_CLICK || id == CTL_LIST_NOTIFY_DOUBLE_CLICK || id == CTL_LIST_NOTIFY_HOVER_ENTER
            || id == CTL_LIST_NOTIFY_HOVER_LEAVE)
            g_log.lines.push_back("n " + std::to_string(id) + " " + std::to_string(rec[0]) + "," + std::to_string(rec[1]));
        else if (id == CTL_LIST_NOTIFY_ACTIVATE || id == CTL_LIST_NOTIFY_CONTEXT
            || (id >= CTL_LIST_NOTIFY_DRAG_END && id <= CTL_LIST_NOTIFY_DROP_QUERY))
            g_log.lines.push_back("n " + std::to_string(id) + " " + std::to_string((int32_t)rec[0]));
        else if (id >= FRAME_NOTIFY_EX)
            g_log.lines.push_back("n " + std::to_string(id) + " " + std::to_string((int32_t)notify.value1));
    }
    return FrameDefProc(hdr, data, result);
}

class ListTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_parent = FrameCreate(0, 0, 0, ListParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    FrameId List (uint32_t styles, const CtlListCreate * create = nullptr) {
        const FrameId list = FrameCreate(m_parent, styles, 1, CtlListProc, (void *)create, nullptr);
        FrameSetRect(list, { 100, 100 }, { 300, 200 });
        return list;
    }
    // A one-column row with a value and state.
    static void AddRow (FrameId list, uint32_t value, uint32_t state = 0, uint32_t mask = 0, uint32_t index = 0) {
        CtlListItem item = {};
        item.fieldMask = FIELD_VALUE | FIELD_STATE | mask;
        item.value = value;
        item.state = state;
        item.index = index;
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, &item, nullptr);
    }
    static uint32_t Get (FrameId list, uint32_t msgId) {
        uint32_t answer = 0xDEAD;
        FrameSendMsg(list, msgId, nullptr, &answer);
        return answer;
    }
    static uint32_t ValueAt (FrameId list, uint32_t row) {
        CtlListItem item = {};
        item.fieldMask = FIELD_VALUE;
        item.index = row;
        FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        return item.value;
    }
    static std::string Values (FrameId list) {
        std::string out;
        for (uint32_t row = 0; row < Get(list, CTL_LIST_MSG_ROW_COUNT); ++row)
            out += (out.empty() ? "" : ",") + std::to_string(ValueAt(list, row));
        return out;
    }
    static void Select (FrameId list, uint32_t row) {
        FrameSendMsg(list, CTL_LIST_MSG_SELECT, (void *)(uintptr_t)row, nullptr);
    }
    static void Remove (FrameId list, uint32_t row) {
        FrameSendMsg(list, CTL_LIST_MSG_REMOVE_ROW, (void *)(uintptr_t)row, nullptr);
    }

    FrameId m_parent = 0;
};

TEST_F(ListTest, HeaderRowStaysFirstAndUnselectable) {
    CtlListItem header[2] = {};
    header[0].fieldMask = FIELD_VALUE;
    header[0].value = 100;
    header[1].fieldMask = FIELD_STATE;
    header[1].state = CTL_LIST_STATE_SINGLE_LINE;
    const float widths[] = { 0.25f };
    const CtlListCreate create = { 2, widths, header };
    const FrameId list = List(CTL_LIST_STYLE_HEADER, &create);
    EXPECT_EQ(1u, Get(list, CTL_LIST_MSG_ROW_COUNT));

    // The header is unselectable; its other state bits stay when given.
    CtlListItem item = {};
    item.fieldMask = FIELD_STATE;
    item.index = 0;
    item.column = 1;
    FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
    EXPECT_EQ(CTL_LIST_STATE_UNSELECTABLE | CTL_LIST_STATE_SINGLE_LINE, item.state);

    // An insert at 0 into a list holding its header goes to the end.
    CtlListItem rows[2] = {};
    rows[0].fieldMask = FIELD_VALUE | FIELD_INDEX;
    rows[0].value = 1;
    rows[0].index = 0;
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, rows, nullptr);
    rows[0].value = 2;
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, rows, nullptr);
    rows[0].value = 3;
    rows[0].index = 1;
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, rows, nullptr);
    EXPECT_EQ("100,3,1,2", Values(list));

    Select(list, 0);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, Get(list, CTL_LIST_MSG_SELECTION));
    Select(list, 2);
    EXPECT_EQ(2u, Get(list, CTL_LIST_MSG_SELECTION));
    // An insert before the selection moves it along.
    rows[0].value = 4;
    FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, rows, nullptr);
    EXPECT_EQ(3u, Get(list, CTL_LIST_MSG_SELECTION));

    // Removing all keeps the header and clears the selection.
    FrameSendMsg(list, CTL_LIST_MSG_REMOVE_ALL, nullptr, nullptr);
    EXPECT_EQ("100", Values(list));
    EXPECT_EQ(CTL_LIST_INDEX_NULL, Get(list, CTL_LIST_MSG_SELECTION));
}

TEST_F(ListTest, RemovingRowsMovesTheSelection) {
    const FrameId list = List(0);
    AddRow(list, 10);
    AddRow(list, 0);                                    // no data, no value: no 7
    AddRow(list, 12, CTL_LIST_STATE_UNSELECTABLE);
    AddRow(list, 13);
    AddRow(list, 14);
    Select(list, 4);

    // The selected last row: the previous selectable one, skipping row 2, with 17.
    g_log.Clear();
    Remove(list, 4);
    Remove(list, CTL_LIST_INDEX_NULL);                  // the selection, 3
    EXPECT_EQ("n 7 4 | n 17 3 | n 7 3 | n 17 1", g_log.Joined());
    EXPECT_EQ(1u, Get(list, CTL_LIST_MSG_SELECTION));

    // A removal above shifts it silently.
    g_log.Clear();
    Remove(list, 0);
    EXPECT_EQ("n 7 0", g_log.Joined());
    EXPECT_EQ(0u, Get(list, CTL_LIST_MSG_SELECTION));
    EXPECT_EQ("0,12", Values(list));

    // Nothing selectable left: -1.
    g_log.Clear();
    Remove(list, 0);
    EXPECT_EQ("n 17 -1", g_log.Joined());
    EXPECT_EQ("12", Values(list));
}

TEST_F(ListTest, MovingRowsCarriesTheSelection) {
    const FrameId list = List(0);
    for (uint32_t v = 0; v < 5; ++v)
        AddRow(list, v);
    struct Case {
        uint32_t src, dst, selBefore, selAfter;
        const char * values;
    } cases[] = {
        { 1, 3, 1, 3, "0,2,3,1,4" },        // the selected row itself
        { 0, 3, 2, 1, "1,2,3,0,4" },        // across it downward
        { 4, 1, 2, 3, "0,4,1,2,3" },        // across it upward
        { 3, 4, 1, 1, "0,1,2,4,3" },        // elsewhere
    };
    for (const Case & c : cases) {
        // Back to 0..4 in order.
        for (uint32_t v = 0; v < 5; ++v) {
            for (uint32_t row = 0; row < 5; ++row) {
                if (ValueAt(list, row) == v && row != v) {
                    const CtlMsgPair back = { row, v };
                    FrameSendMsg(list, CTL_LIST_MSG_MOVE_ROW, (void *)&back, nullptr);
                }
            }
        }
        Select(list, c.selBefore);
        const CtlMsgPair move = { c.src, c.dst };
        FrameSendMsg(list, CTL_LIST_MSG_MOVE_ROW, (void *)&move, nullptr);
        EXPECT_EQ(c.values, Values(list)) << c.src << "->" << c.dst;
        EXPECT_EQ(c.selAfter, Get(list, CTL_LIST_MSG_SELECTION)) << c.src << "->" << c.dst;
    }
}

TEST_F(ListTest, FindGetAndSetOverMasks) {
    const float widths[] = { 0.5f };
    const CtlListCreate create = { 2, widths, nullptr };
    const FrameId list = List(0, &create);
    const std::wstring hello = TextFromId(TEXT_HELLO);
    const std::wstring save = TextFromId(TEXT_SAVE);
    uint32_t images[3] = { 7, 8, 9 };
    uint8_t data[4] = { 1, 2, 3, 4 };
    for (uint32_t r = 0; r < 3; ++r) {
        CtlListItem items[2] = {};
        items[0].fieldMask = FIELD_VALUE;
        items[0].value = r;
        items[1].fieldMask = FIELD_TEXT | FIELD_IMAGES | FIELD_DATA | FIELD_STYLE;
        items[1].text = (wchar_t *)(r == 2 ? hello.c_str() : save.c_str());
        items[1].imageCount = r + 1;
        items[1].images = images;
        items[1].dataBytes = 4;
        items[1].data = data;
        items[1].color = 0xFF000000 + r;
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, items, nullptr);
    }
    auto find = [&] (CtlListItem item) {
        item.column = 1;
        FrameSendMsg(list, CTL_LIST_MSG_FIND, &item, nullptr);
        return item.index;
    };
    CtlListItem byText = {};
    byText.fieldMask = FIELD_TEXT;
    byText.text = (wchar_t *)hello.c_str();
    // Texts match once decoded.
    ASSERT_TRUE(TurnUntil([&] { return find(byText) == 2; }));

    CtlListItem byImages = {};
    byImages.fieldMask = FIELD_IMAGES;
    byImages.imageCount = 2;
    byImages.images = images;
    EXPECT_EQ(1u, find(byImages));          // row 0 has one image only
    CtlListItem byData = {};
    byData.fieldMask = FIELD_DATA | FIELD_STYLE;
    byData.dataBytes = 3;
    byData.data = data;
    byData.color = 0xFF000002;
    EXPECT_EQ(2u, find(byData));

    // Get: the decoded text cut to the buffer, images and data to the smaller count.
    wchar_t text[4];
    uint32_t gotImages[8] = {};
    uint8_t gotData[8] = {};
    CtlListItem get = {};
    get.fieldMask = FIELD_TEXT | FIELD_IMAGES | FIELD_DATA;
    get.index = 2;
    get.column = 1;
    get.text = text;
    get.textChars = 4;
    get.imageCount = 8;
    get.images = gotImages;
    get.dataBytes = 2;
    get.data = gotData;
    FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &get, nullptr);
    EXPECT_STREQ(L"Hel", text);
    EXPECT_EQ(3u, get.imageCount);
    EXPECT_EQ(9u, gotImages[2]);
    EXPECT_EQ(2u, get.dataBytes);
    EXPECT_EQ(2, gotData[1]);
    // Past the rows: index -1.
    get.index = 9;
    FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &get, nullptr);
    EXPECT_EQ(CTL_LIST_INDEX_NULL, get.index);

    // Set replaces fields; a new text decodes again.
    CtlListItem set = {};
    set.fieldMask = FIELD_TEXT | FIELD_IMAGES;
    set.index = 0;
    set.column = 1;
    set.text = (wchar_t *)hello.c_str();
    set.imageCount = 1;
    uint32_t one = 42;
    set.images = &one;
    FrameSendMsg(list, CTL_LIST_MSG_SET_ITEM, &set, nullptr);
    ASSERT_TRUE(TurnUntil([&] { return find(byText) == 0; }));
    byImages.imageCount = 1;
    byImages.images = &one;
    EXPECT_EQ(0u, find(byImages));
}

TEST_F(ListTest, ArrowKeysSkipUnselectableRows) {
    const FrameId list = List(0);
    AddRow(list, 0, CTL_LIST_STATE_UNSELECTABLE);
    AddRow(list, 1);
    AddRow(list, 2, CTL_LIST_STATE_UNSELECTABLE);
    AddRow(list, 3);
    AddRow(list, 4, CTL_LIST_STATE_UNSELECTABLE);
    FrameSetFocus(list);
    auto key = [&] (UINT vk) {
        const LPARAM scan = (LPARAM)MapVirtualKeyW(vk, 0) << 16 | 1 << 24 | 1;
        PostMessageW(m_window, WM_KEYDOWN, vk, scan);
        PostMessageW(m_window, WM_KEYUP, vk, scan | (LPARAM)0xC0000000);
        Turn();
    };
    g_log.Clear();
    key(VK_DOWN);           // from the top: row 1
    key(VK_RIGHT);          // 3
    key(VK_DOWN);           // nothing after it: stays, still notified
    key(VK_UP);             // 1
    key(VK_LEFT);           // nothing before it
    Key('A');               // any other key notifies the selection too
    EXPECT_EQ("n 17 1 | n 17 3 | n 17 3 | n 17 1 | n 17 1 | n 17 1", g_log.Of("n 17"));

    // With nothing selected, up starts from the end.
    Select(list, CTL_LIST_INDEX_NULL);
    g_log.Clear();
    key(VK_UP);
    EXPECT_EQ("n 17 3", g_log.Of("n 17"));
}

// Forty one-line rows of decoded text (12 high): 16 fit in the list's 200.
void AddTextRows (FrameId list, unsigned count, const std::wstring & text) {
    for (unsigned i = 0; i < count; ++i) {
        CtlListItem item = {};
        item.fieldMask = FIELD_TEXT | FIELD_VALUE;
        item.text = (wchar_t *)text.c_str();
        item.value = i;
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, &item, nullptr);
    }
}

// The last of the rows AddTextRows added shows its decoded text.
bool LastRowDecoded (FrameId list, unsigned count, const std::wstring & text) {
    CtlListItem last = {};
    last.fieldMask = FIELD_VALUE | FIELD_TEXT;
    last.text = (wchar_t *)text.c_str();
    last.value = count - 1;
    FrameSendMsg(list, CTL_LIST_MSG_FIND, &last, nullptr);
    return last.index == count - 1;
}

int32_t BarPos (FrameId list) {
    int32_t pos = -1;
    FrameSendMsg(FrameGetChild(list, 0), CTL_SCROLL_MSG_POS, nullptr, &pos);
    return pos;
}

TEST_F(ListTest, PagingAndTheScrollBar) {
    const std::wstring hello = TextFromId(TEXT_HELLO);
    const FrameId list = List(0);
    AddTextRows(list, 40, hello);
    const FrameId bar = FrameGetChild(list, 0);
    ASSERT_NE(0u, bar);
    ASSERT_TRUE(TurnUntil([&] { return LastRowDecoded(list, 40, hello); }));
    Turns(2);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_EQ(0u, Get(list, CTL_LIST_MSG_FIRST_ROW));
    const uint32_t visible = (uint32_t)(200 / FrameGetTextHeight(list));
    const uint32_t last = 40 - visible;

    // Paging forward moves by visible rows - 1, back by visible rows + 1.
    Click(394, 115);                        // the track below the thumb
    Turn();
    EXPECT_EQ(visible - 1, Get(list, CTL_LIST_MSG_FIRST_ROW));
    FrameSendMsg(list, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)100, nullptr);
    EXPECT_EQ(last, Get(list, CTL_LIST_MSG_FIRST_ROW));   // clamped: the last rows fill the list
    EXPECT_EQ((int32_t)last, BarPos(list));
    Turn();
    Click(394, 285);                        // the track above the thumb
    Turn();
    EXPECT_EQ(last - visible - 1, Get(list, CTL_LIST_MSG_FIRST_ROW));

    // Bottom origin: the bar's position counts from the other end.
    const FrameId bottom = FrameCreate(m_parent, CTL_LIST_STYLE_ORIGIN_BOTTOM, 2, CtlListProc, nullptr, nullptr);
    FrameSetRect(bottom, { 500, 100 }, { 300, 200 });
    AddTextRows(bottom, 40, hello);
    ASSERT_TRUE(TurnUntil([&] { return FrameIsShown(FrameGetChild(bottom, 0)); }));
    Turns(2);
    EXPECT_EQ(0u, Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    EXPECT_EQ((int32_t)last, BarPos(bottom));
    FrameSendMsg(bottom, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)4, nullptr);
    EXPECT_EQ((int32_t)last - 4, BarPos(bottom));
}

TEST_F(ListTest, SelectingScrollsTheRowIntoViewBelowTheHeader) {
    const std::wstring hello = TextFromId(TEXT_HELLO);
    CtlListItem header[1] = {};
    const CtlListCreate create = { 1, nullptr, header };
    const FrameId list = List(CTL_LIST_STYLE_HEADER, &create);
    AddTextRows(list, 40, hello);
    ASSERT_TRUE(TurnUntil([&] {
        CtlListItem last = {};
        last.fieldMask = FIELD_VALUE | FIELD_TEXT;
        last.text = (wchar_t *)hello.c_str();
        last.value = 39;
        FrameSendMsg(list, CTL_LIST_MSG_FIND, &last, nullptr);
        return last.index == 40;
    }));
    FrameSendMsg(list, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)10, nullptr);
    Turn();
    // Row 11 is the first shown below the header; row 10 lies above it.
    Select(list, 11);
    EXPECT_EQ(10u, Get(list, CTL_LIST_MSG_FIRST_ROW));
    Select(list, 10);
    EXPECT_EQ(9u, Get(list, CTL_LIST_MSG_FIRST_ROW));
    Turn();
    Select(list, 3);
    EXPECT_EQ(2u, Get(list, CTL_LIST_MSG_FIRST_ROW));
    Turn();
    // Up from the first row shown brings the row above into view.
    FrameSetFocus(list);
    const LPARAM scan = (LPARAM)MapVirtualKeyW(VK_UP, 0) << 16 | 1 << 24 | 1;
    PostMessageW(m_window, WM_KEYDOWN, VK_UP, scan);
    PostMessageW(m_window, WM_KEYUP, VK_UP, scan | (LPARAM)0xC0000000);
    Turn();
    EXPECT_EQ(2u, Get(list, CTL_LIST_MSG_SELECTION));
    EXPECT_EQ(1u, Get(list, CTL_LIST_MSG_FIRST_ROW));
}

TEST_F(ListTest, BottomOriginReversesTheWheelAndTheBar) {
    const std::wstring hello = TextFromId(TEXT_HELLO);
    const FrameId top = List(0);
    const FrameId bottom = FrameCreate(m_parent, CTL_LIST_STYLE_ORIGIN_BOTTOM, 2, CtlListProc, nullptr, nullptr);
    FrameSetRect(bottom, { 500, 100 }, { 300, 200 });
    AddTextRows(top, 40, hello);
    AddTextRows(bottom, 40, hello);
    ASSERT_TRUE(TurnUntil([&] { return LastRowDecoded(top, 40, hello) && LastRowDecoded(bottom, 40, hello); }));
    Turns(2);
    const uint32_t visible = (uint32_t)(200 / FrameGetTextHeight(top));
    const int32_t last = 40 - (int32_t)visible;
    FrameSendMsg(top, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)4, nullptr);
    FrameSendMsg(bottom, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)4, nullptr);
    Turn();

    // Turned toward the user the wheel moves a list on by a row, one stacked from the
    // bottom back by a row; turned away the other way.
    auto wheel = [&] (float x, int delta) {
        POINT at = { (LONG)x, 800 - 1 - 200 };  // the window is 800 pixels high
        ClientToScreen(m_window, &at);
        PostMessageW(m_window, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(int16_t)delta), MAKELPARAM(at.x, at.y));
        Turns(2);
    };
    wheel(250, -120);
    wheel(650, -120);
    EXPECT_EQ(5u, Get(top, CTL_LIST_MSG_FIRST_ROW));
    EXPECT_EQ(3u, Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    wheel(250, 120);
    wheel(650, 120);
    EXPECT_EQ(4u, Get(top, CTL_LIST_MSG_FIRST_ROW));
    EXPECT_EQ(4u, Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    EXPECT_EQ(4, BarPos(top));
    EXPECT_EQ(last - 4, BarPos(bottom));

    // Positions the bar asks for count from the other end, also several before a render.
    const FrameId bar = FrameGetChild(bottom, 0);
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POS, 2, 0);
    EXPECT_EQ((uint32_t)(last - 2), Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POS, 4, 0);
    EXPECT_EQ((uint32_t)(last - 4), Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    EXPECT_EQ(4, BarPos(bottom));

    // Steps and pages toward the bar's end move the rows back.
    Turn();
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_STEP_END, 0, 0);
    EXPECT_EQ((uint32_t)(last - 5), Get(bottom, CTL_LIST_MSG_FIRST_ROW));
    Turn();
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_END, 0, 0);
    EXPECT_EQ((uint32_t)(last - 5 - ((int32_t)visible - 1)), Get(bottom, CTL_LIST_MSG_FIRST_ROW));
}

TEST_F(ListTest, MouseSelectsClicksAndHovers) {
    const std::wstring hello = TextFromId(TEXT_HELLO);
    const float widths[] = { 0.5f };
    const CtlListCreate create = { 2, widths, nullptr };
    const FrameId list = List(0, &create);
    for (uint32_t i = 0; i < 4; ++i) {
        CtlListItem items[2] = {};
        items[0].fieldMask = FIELD_TEXT | FIELD_STATE;
        items[0].text = (wchar_t *)hello.c_str();
        items[0].state = i == 2 ? CTL_LIST_STATE_UNSELECTABLE : 0;
        items[1] = items[0];
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, items, nullptr);
    }
    ASSERT_TRUE(TurnUntil([&] {
        CtlListItem last = {};
        last.fieldMask = FIELD_TEXT;
        last.text = (wchar_t *)hello.c_str();
        FrameSendMsg(list, CTL_LIST_MSG_FIND, &last, nullptr);
        return last.index == 0;
    }));
    Turns(3);
    // Rows run down from the list's upper edge (y 300), h high; columns split at x 250.
    const float h = FrameGetTextHeight(list);
    auto rowY = [&] (uint32_t row) { return 300 - h * (row + 0.5f); };

    const FramePointF at = { 300, rowY(3) };
    CtlMsgPair hit = {};
    FramePointF local = { at.x - 100, at.y - 100 };
    FrameSendMsg(list, CTL_LIST_MSG_HIT_TEST, &local, &hit);
    EXPECT_EQ(1u, hit.a);
    EXPECT_EQ(3u, hit.b);

    g_log.Clear();
    Click(150, rowY(1));
    Turn();
    EXPECT_EQ("n 17 1 | n 8 1,0 | n 10 1", g_log.Of("n "));

    // An unselectable row takes no click; a double click raises 6; button 2 raises 16.
    g_log.Clear();
    Click(150, rowY(2));
    PostMessageW(m_window, WM_LBUTTONDBLCLK, 0, MAKELPARAM(300, (int)(800 - 1 - rowY(3))));
    Release(300, rowY(3));
    Turn();
    Press(300, rowY(0), 1);
    Release(300, rowY(0), 1);
    Turn();
    EXPECT_EQ("n 10 1 | n 17 3 | n 6 3,1 | n 10 3 | n 17 0 | n 16 0", g_log.Of("n "));

    // Hover: entering and leaving fields, only on a change.
    g_log.Clear();
    Move(150, rowY(0), false);
    Turn();
    Move(160, rowY(0), false);
    Turn();
    Move(300, rowY(0), false);
    Turn();
    Move(300, 50, false);
    Turn();
    EXPECT_EQ("n 18 0,0 | n 19 0,0 | n 18 0,1 | n 19 0,1", g_log.Of("n 1"));

    // A drag from the list reports the row under its point, -1 off the rows.
    g_log.Clear();
    FrameDragBegin(list, 0, 0, 5, nullptr, 0);
    Move(150, rowY(3), false);
    Turn();
    Move(150, 120, false);
    Turn();
    FrameDragCancel();
    // (The drag starts with a move at the pointer, still below the list.)
    EXPECT_EQ("n 13 -1 | n 13 3 | n 13 -1 | n 12 -1", g_log.Of("n 1"));
}

TEST_F(ListTest, MeasureTakesTheRowsThatFit) {
    const std::wstring hello = TextFromId(TEXT_HELLO);
    const FrameId list = List(0);
    AddTextRows(list, 10, hello);
    ASSERT_TRUE(TurnUntil([&] { return LastRowDecoded(list, 10, hello); }));
    const float h = FrameGetTextHeight(list);
    FrameSizeF size = { 0, 0 };
    FrameMeasure(list, &size, { 300, h * 4.5f });
    EXPECT_FLOAT_EQ(h * 4, size.h);
    EXPECT_GT(size.w, 0);
    FrameMeasure(list, &size, { 300, 1000 });
    EXPECT_FLOAT_EQ(h * 10, size.h);
}

} // namespace
