// Tabbed pages: the shrinking and wrapping tab rows, a lone page without its tab,
// selection by clicks on the tabs and by message, passed-on page notifications.
#include <cstdio>
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameservice.h"

using namespace ctlinput;

namespace {

// Tab widths by page code, answered by the tab skin.
float s_tabWidths[8];

uint32_t TabSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const uint32_t page = ~FrameGetChildCode(hdr.frameId);
        *((const FrameMsgMeasure *)data)->answer = { s_tabWidths[page], 20 };
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_INSETS)
        return 0;                       // none: the measured width is the tab's
    return FrameDefProc(hdr, data, result);
}

// A page measures 300 x 100 (page 1: 200 x 150) and raises notification 9 {code + 40}
// when message 90 reaches it.
uint32_t PageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        const bool one = FrameGetChildCode(hdr.frameId) == 1;
        *((const FrameMsgMeasure *)data)->answer = one ? FrameSizeF { 200, 150 } : FrameSizeF { 300, 100 };
        return 0;
    }
    if (hdr.msgId == 90) {
        FrameNotifyParent(hdr.frameId, 9, FrameGetChildCode(hdr.frameId) + 40, 0);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Above the page control: its metrics name the tab skin, with a gap of 1 (the default)
// and the left inset below.
float s_leftInset;

uint32_t MetricsSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_PAGE_MSG_METRICS) {
        CtlPageMetrics & metrics = *(CtlPageMetrics *)result;
        FrameDefProc(hdr, data, result);
        metrics.tabClass = TabSkinProc;
        metrics.leftInset = s_leftInset;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t PageParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED)
            g_log.lines.push_back("n 6 " + std::to_string(notify.value1));
        else if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE) {
            const CtlPageNotify & page = *(const CtlPageNotify *)notify.value1;
            g_log.lines.push_back("n 7 " + std::to_string(page.code) + " " + std::to_string(page.notifyId) + " "
                + std::to_string(page.value));
        }
    }
    return FrameDefProc(hdr, data, result);
}

class PageTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_parent = FrameCreate(0, 0, 0, PageParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    FrameId Control (uint32_t styles, float width, unsigned pages) {
        const FrameId id = FrameCreate(m_parent, styles, 1, CtlPageProc, nullptr, nullptr);
        FrameAddClass(id, MetricsSkinProc, 0);
        FrameSetRect(id, { 100, 100 }, { width, 300 });
        for (unsigned i = 0; i < pages; ++i)
            AddPage(id, (int32_t)i);
        return id;
    }
    static FrameId AddPage (FrameId control, int32_t code) {
        CtlPageItem item = { nullptr, 0, code, PageProc, nullptr };
        FrameId page = 0;
        FrameSendMsg(control, CTL_PAGE_MSG_ADD, &item, &page);
        return page;
    }
    static std::string Rect (FrameId frameId) {
        FramePointF position;
        FrameSizeF size;
        FrameGetRects(frameId, &position, &size, nullptr, nullptr);
        char text[64];
        snprintf(text, sizeof(text), "%g,%g %gx%g", position.x, position.y, size.w, size.h);
        return text;
    }
    static std::string Tabs (FrameId control, unsigned count) {
        std::string out;
        for (unsigned i = 0; i < count; ++i)
            out += (i ? " | " : "") + Rect(FrameGetChild(control, ~i));
        return out;
    }
    static int32_t Current (FrameId control) {
        int32_t code = -2;
        FrameSendMsg(control, CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
        return code;
    }

    FrameId m_parent = 0;
};

TEST_F(PageTest, TabsShrinkUnderACapOrWrap) {
    const float widths[] = { 100, 90, 30, 20, 10 };
    std::copy(widths, widths + 5, s_tabWidths);
    // 255 wide in all: capped at 100, 90, then 30, where 5 x 1 + 30 + 30 + 30 + 20 + 10 = 125 fits.
    const FrameId capped = Control(0, 150, 5);
    Turn();
    EXPECT_EQ("0,280 30x20 | 31,280 30x20 | 62,280 30x20 | 93,280 20x20 | 114,280 10x20", Tabs(capped, 5));
    EXPECT_EQ("0,0 150x280", Rect(FrameGetChild(capped, 0)));
    // Room for all: measured widths.
    FrameSetWidth(capped, 400);
    Turn();
    EXPECT_EQ("0,280 100x20 | 101,280 90x20 | 192,280 30x20 | 223,280 20x20 | 244,280 10x20", Tabs(capped, 5));
    // Three equal tabs too wide: an even share.
    const float equal[] = { 100, 100, 100 };
    std::copy(equal, equal + 3, s_tabWidths);
    const FrameId shared = Control(0, 150, 3);
    Turn();
    EXPECT_EQ("0,280 50x20 | 51,280 50x20 | 102,280 50x20", Tabs(shared, 3));
    // No room at all beside the left inset: the tabs shrink to nothing (the cap must not
    // be lowered forever).
    s_leftInset = 150;
    FrameInvalidateLayout(shared);
    Turn();
    s_leftInset = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        FramePointF position;
        FrameGetRects(FrameGetChild(shared, ~i), &position, nullptr, nullptr, nullptr);
        EXPECT_EQ(150.0f + (float)i, position.x) << "tab " << i << " placed 0 wide";
    }

    // Wrapping: rows [100], [90, 30, 20], [10] downward; the pages below the last row.
    std::copy(widths, widths + 5, s_tabWidths);
    const FrameId wrapped = Control(CTL_PAGE_STYLE_WRAP_TABS, 150, 5);
    Turn();
    EXPECT_EQ("0,280 100x20 | 0,260 90x20 | 91,260 30x20 | 122,260 20x20 | 0,240 10x20", Tabs(wrapped, 5));
    EXPECT_EQ("0,0 150x240", Rect(FrameGetChild(wrapped, 4)));
    // Measured: the largest page (300 x 150), two extra rows and the tab row.
    FrameSizeF size;
    FrameMeasure(wrapped, &size, { 0, 0 });
    EXPECT_EQ(300, size.w);
    EXPECT_EQ(210, size.h);
}

TEST_F(PageTest, SingleTabHiddenUntilASecondPage) {
    s_tabWidths[0] = s_tabWidths[1] = 50;
    const FrameId control = Control(CTL_PAGE_STYLE_HIDE_SINGLE_TAB | CTL_PAGE_STYLE_FIT_HEIGHT, 400, 1);
    Turn();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(control, ~0u)));
    EXPECT_EQ("0,0 400x300", Rect(FrameGetChild(control, 0)));
    FrameSizeF size;
    FrameMeasure(control, &size, { 0, 0 });
    EXPECT_EQ(100, size.h);             // the current page's height, no tab row
    AddPage(control, 1);
    Turn();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(control, ~0u)));
    EXPECT_EQ("0,280 50x20 | 51,280 50x20", Tabs(control, 2));
    EXPECT_EQ("0,0 400x280", Rect(FrameGetChild(control, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(control, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(control, 1)));
    FrameMeasure(control, &size, { 0, 0 });
    EXPECT_EQ(120, size.h);
}

TEST_F(PageTest, SelectionByTabsAndMessages) {
    s_tabWidths[0] = s_tabWidths[1] = s_tabWidths[2] = 50;
    const FrameId control = Control(0, 400, 3);
    Turn();
    EXPECT_EQ(0, Current(control));
    EXPECT_EQ(1u, CtlGetMsg72(FrameGetChild(control, ~0u)));      // its tab checked
    g_log.Clear();
    Press(100 + 51 + 25, 100 + 290);     // the tab of page 1
    Release(100 + 51 + 25, 100 + 290);
    Turn();
    Press(100 + 51 + 25, 100 + 290);     // the current page's tab: nothing
    Release(100 + 51 + 25, 100 + 290);
    Turn();
    EXPECT_EQ("n 6 1", g_log.Joined());
    EXPECT_EQ(1, Current(control));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(control, 0)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(control, 1)));
    EXPECT_EQ(0u, CtlGetMsg72(FrameGetChild(control, ~0u)));

    // By message: no notification. A disabled tab does not click.
    FrameSendMsg(control, CTL_PAGE_MSG_SELECT, (void *)2, nullptr);
    EXPECT_EQ(2, Current(control));
    FrameSendMsg(control, CTL_PAGE_MSG_DISABLE_TAB, (void *)0, nullptr);
    EXPECT_EQ(0u, CtlGetMsg76Value(control, 0));
    EXPECT_EQ(1u, CtlGetMsg76Value(control, 1));
    Press(125, 390);
    Release(125, 390);
    Turn();
    EXPECT_EQ(2, Current(control));

    // Lookups, and a page's own notification passed on.
    EXPECT_EQ(FrameGetChild(control, 1), CtlGetMsg74Value(control, 1));
    EXPECT_EQ(2u, CtlGetMsg75Value(control, ~2u));
    g_log.Clear();
    FrameSendMsg(FrameGetChild(control, 1), 90, nullptr, nullptr);
    EXPECT_EQ("n 7 1 9 41", g_log.Joined());
}

} // namespace
