// The non-client area fed posted mouse messages: moving by the title bar, sizing by the
// borders, closing by the close element, element notifications, and title texts.
#include "inputtest.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"

using namespace frametest;

namespace {

uint32_t s_element;                         // what W's hit test answers
std::vector<FrameNonclientMsg> s_ncMsgs;
uint32_t s_veto;

class NonclientTest : public InputTest {
protected:
    void SetUp () override {
        InputTest::SetUp();
        s_element = FRAME_NC_CLIENT;
        s_ncMsgs.clear();
        s_veto = 0;
        Behave('W').react = [](const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_HIT_FRAME && *((FrameMsgHit *)data)->answer)
                *((FrameMsgHit *)data)->answer = s_element;
            else if (hdr.msgId == FRAME_MSG_MOUSE_TRACK)
                s_ncMsgs.push_back(*(const FrameNonclientMsg *)data);
            else if (hdr.msgId == FRAME_MSG_CLOSE_QUERY)
                *(uint32_t *)result = s_veto;
            return 0;
        };
        // W: 400 x 300 at (100, 100), its top edge at 400.
        m_w = Create(0, 'W');
        FrameSetRect(m_w, { 100, 100 }, { 400, 300 });
        Layout();
        g_trace.Clear();
    }
    void Drag (float x0, float y0, float x1, float y1) {
        Post(WM_MOUSEMOVE, 0, x0, y0);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        Post(WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        Post(WM_LBUTTONUP, 0, x1, y1);
        Turn();
        Layout();
    }
    FrameId m_w = 0;
};

TEST_F(NonclientTest, TheTitleBarMovesOnlyPastFourUnits) {
    s_element = FRAME_NC_TITLE;
    // A plain click neither moves nor tells of a move.
    Drag(200, 390, 200, 390);
    EXPECT_EQ(0u, g_trace.Count('W', FRAME_MSG_MOVE_BEGIN));
    ExpectRect({ 100, 100, 500, 400 }, Outer(m_w));

    Drag(200, 390, 260, 290);
    EXPECT_EQ("W56 W57", g_trace.Of({ FRAME_MSG_MOVE_BEGIN, FRAME_MSG_MOVE_END }));
    ExpectRect({ 160, 0, 560, 300 }, Outer(m_w));
    EXPECT_FALSE(FrameFromId(m_w)->state.Test(FRAME_STATE_MOVING));
}

TEST_F(NonclientTest, BordersSizeWithinTheFloorMinimumAndMaximum) {
    struct Case {
        uint32_t   element;
        float      x0, y0, x1, y1;
        FrameSizeI minimum, maximum;
        FrameRectF expected;
    };
    const Case cases[] = {
        // The right edge dragged past the left one stops at 10.
        { FRAME_NC_RIGHT, 490, 200, 0, 200, { 0, 0 }, { 0, 0 }, { 100, 100, 110, 400 } },
        // The frame's minimum instead.
        { FRAME_NC_RIGHT, 490, 200, 0, 200, { 50, 0 }, { 0, 0 }, { 100, 100, 150, 400 } },
        // A maximum limits growth.
        { FRAME_NC_RIGHT, 490, 200, 790, 200, { 0, 0 }, { 450, 0 }, { 100, 100, 550, 400 } },
        // The top-left corner keeps the bottom-right one in place.
        { FRAME_NC_TOP_LEFT, 110, 390, 60, 490, { 0, 0 }, { 0, 0 }, { 50, 100, 500, 500 } },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.element);
        FrameSetRect(m_w, { 100, 100 }, { 400, 300 });
        FrameSetMinSize(m_w, c.minimum);
        FrameSetResizeLimit(m_w, c.maximum);
        Layout();
        g_trace.Clear();
        s_element = c.element;
        Drag(c.x0, c.y0, c.x1, c.y1);
        ExpectRect(c.expected, Outer(m_w));
        EXPECT_EQ("W58 W59", g_trace.Of({ FRAME_MSG_SIZE_BEGIN, FRAME_MSG_SIZE_END }));
    }
}

TEST_F(NonclientTest, TheCloseElementClosesOnReleaseOverItUnlessVetoed) {
    s_element = FRAME_NC_CLOSE;
    // Released elsewhere: no close.
    Drag(490, 390, 700, 700);
    EXPECT_TRUE(FrameIsValid(m_w));
    // Vetoed by message 7.
    s_veto = 1;
    Drag(490, 390, 490, 390);
    EXPECT_TRUE(FrameIsValid(m_w));
    EXPECT_EQ(1u, g_trace.Count('W', FRAME_MSG_CLOSE_QUERY));
    s_veto = 0;
    Drag(490, 390, 490, 390);
    EXPECT_FALSE(FrameIsValid(m_w));
}

TEST_F(NonclientTest, ElementChangesAndPressesThatStartNoClick) {
    s_element = FRAME_NC_RIGHT;
    Post(WM_MOUSEMOVE, 0, 490, 200);
    Post(WM_MOUSEMOVE, 0, 700, 700);         // off W: the mouse left it
    Turn();
    ASSERT_EQ(2u, s_ncMsgs.size());
    EXPECT_EQ((1u << 9) | 1u, s_ncMsgs[0].changed);
    EXPECT_EQ(9u, s_ncMsgs[0].trackElement);
    EXPECT_EQ((1u << 0) | (1u << 9), s_ncMsgs[1].changed);
    EXPECT_EQ(0u, s_ncMsgs[1].trackElement);

    // A right press, or a left press with another button held, starts no click.
    s_element = FRAME_NC_TITLE;
    FrameSetMouseFlags(m_w, FRAME_MOUSE_RIGHT, 0);
    s_ncMsgs.clear();
    Post(WM_MOUSEMOVE, 0, 200, 390);
    Post(WM_RBUTTONDOWN, MK_RBUTTON, 200, 390);
    Post(WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 200, 390);
    Post(WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 300, 300);
    Post(WM_LBUTTONUP, MK_RBUTTON, 300, 300);
    Post(WM_RBUTTONUP, 0, 300, 300);
    Turn();
    for (const FrameNonclientMsg & msg : s_ncMsgs)
        EXPECT_EQ(0u, msg.clickElement);
    Layout();
    ExpectRect({ 100, 100, 500, 400 }, Outer(m_w));
}

TEST_F(NonclientTest, AHotkeyAloneLeavesAnEmptyTitleThatReadsAsEmptyText) {
    // A text context whose strings end before id 1: every decode answers at once, with
    // empty text.
    PropContext * previous = PropContextGet();
    PropContext * text = PropContextCreate(0);
    PropContextSet(text);
    TextSetStringCount(1, nullptr);
    FrameSetHotkey(m_w, TextFromId(1));
    EXPECT_STREQ(L"", FrameGetTitleText(m_w));
    EXPECT_STREQ(L"", FrameGetHotkeyText(m_w));
    // A decoded text arriving rebuilds every content layer.
    FrameContentTick(0);
    FrameSetTitle(m_w, TextFromId(2));
    EXPECT_EQ(FRAME_CONTENT_ALL, FrameFromId(m_w)->content.invalid);
    FrameContentTick(0);
    FrameNonclientRedecodeTitles();
    EXPECT_EQ(FRAME_CONTENT_ALL, FrameFromId(m_w)->content.invalid);
    EXPECT_STREQ(L"", FrameGetTitleText(m_w));
    FrameDestroy(m_w);
    PropContextSet(previous);
    PropContextDestroy(text);
}

} // namespace
