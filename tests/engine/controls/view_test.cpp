// The scrolling view: bars that come and go with the page's size, the layout record it
// reports, bars that scroll the page and scrolling to a rectangle of the page; the
// wheel, the focus passed to the page and the skin's class on new bars.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "inputtest.h"
#include "engine/controls/ctlscroll.h"

using namespace ctlinput;

namespace {

FrameSizeF g_pageSize;
std::vector<CtlViewLayoutRecord> g_records;

std::vector<std::string> g_pageFocus;

// A page of the size the test sets; it logs the focus changes it hears.
uint32_t ViewPageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure *)data)->answer = g_pageSize;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_FOCUS)
        g_pageFocus.push_back(data ? "gained" : "lost");
    return FrameDefProc(hdr, data, result);
}

uint32_t ViewParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            g_records.push_back(*(const CtlViewLayoutRecord *)notify.value1);
    }
    return FrameDefProc(hdr, data, result);
}

// The view covers x 100..300, y 100..200.
class ViewTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        g_records.clear();
        g_pageFocus.clear();
        m_parent = FrameCreate(0, 0, 0, ViewParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    FrameId View (uint32_t styles, FrameSizeF page) {
        g_pageSize = page;
        CtlViewChildParams params = { 0, ViewPageProc, nullptr };
        const FrameId view = FrameCreate(m_parent, styles, 1, CtlViewProc, &params, nullptr);
        FrameSetRect(view, { 100, 100 }, { 200, 100 });
        Turn();
        return view;
    }
    static CtlViewScrollData Vertical (FrameId view) {
        CtlViewScrollData data = { 9, 9, 9, 9 };
        CtlViewGetScrollRange(view, &data);
        return data;
    }

    FrameId m_parent = 0;
};

TEST_F(ViewTest, BarsOnlyWhenThePageOverflows) {
    struct Case {
        uint32_t   styles;
        FrameSizeF page;
        bool       vBar, hBar;
    } cases[] = {
        { CTL_VIEW_STYLE_SCROLL_ON_RIGHT, { 150, 100 }, false, false },
        { CTL_VIEW_STYLE_SCROLL_ON_RIGHT, { 150, 100.1f }, false, false },     // within 0.1 still fits
        { CTL_VIEW_STYLE_SCROLL_ON_RIGHT, { 150, 100.3f }, true, false },
        { CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ALWAYS, { 150, 50 }, true, false },
        { CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, { 400, 300 }, true, true },
        { CTL_VIEW_STYLE_SCROLL_ON_TOP, { 400, 300 }, false, true },            // vertical not allowed
        { 0, { 400, 300 }, false, false },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.styles << " " << c.page.w << "x" << c.page.h);
        const FrameId view = View(c.styles, c.page);
        EXPECT_EQ(c.vBar, FrameGetChild(view, 3) != 0);
        EXPECT_EQ(c.hBar, FrameGetChild(view, 2) != 0);
        CtlViewScrollData h = { 9, 9, 9, 9 };
        CtlViewGetHScrollData(view, &h);
        if (!c.hBar) {
            EXPECT_EQ(0u, h.page + h.min + h.max + h.pos);
        }
        FrameDestroy(view);
    }

    // A bar that is no longer needed goes.
    const FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, { 150, 300 });
    EXPECT_NE(0u, FrameGetChild(view, 3));
    g_pageSize = { 150, 80 };
    FrameInvalidateLayout(view);
    Turn();
    EXPECT_EQ(0u, FrameGetChild(view, 3));
}

TEST_F(ViewTest, LayoutRecordAndScrolling) {
    const FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, { 150, 400 });
    ASSERT_EQ(1u, g_records.size());
    const CtlViewLayoutRecord first = g_records[0];
    EXPECT_EQ(0, first.pageBefore.h);
    EXPECT_EQ(0u, first.vBefore.page);
    EXPECT_EQ(400, first.pageAfter.h);
    EXPECT_EQ(100u, first.vAfter.page);
    EXPECT_EQ(0, first.vAfter.min);
    EXPECT_EQ(400, first.vAfter.max);
    EXPECT_EQ(0u, first.hAfter.page);

    // Scrolled, then the page grows: the record shows both states.
    CtlViewSetVScrollPos(view, 120);
    EXPECT_EQ(120, Vertical(view).pos);
    g_pageSize = { 150, 500.5f };
    FrameInvalidateLayout(view);
    Turn();
    ASSERT_EQ(2u, g_records.size());
    EXPECT_EQ(400, g_records[1].pageBefore.h);
    EXPECT_EQ(120, g_records[1].vBefore.pos);
    EXPECT_EQ(400, g_records[1].vBefore.max);
    EXPECT_EQ(501, g_records[1].vAfter.max);
    EXPECT_EQ(120, g_records[1].vAfter.pos);
    // The same size again raises nothing.
    FrameInvalidateLayout(view);
    Turn();
    EXPECT_EQ(2u, g_records.size());

    // A rectangle near the page's foot (y up) comes into view at the bottom of the view.
    CtlViewScrollToRect(view, { 10, 50, 20, 70 });
    EXPECT_EQ(501 - 50 - 100, Vertical(view).pos);
    CtlViewScrollToRect(view, { 10, 480, 20, 490 });
    EXPECT_EQ(501 - 490, Vertical(view).pos);

    // The bar's end arrow (lower right) smooth-scrolls a step toward the end.
    CtlViewSetVScrollPos(view, 0);
    Click(295, 104);
    Turns(30);
    EXPECT_NEAR(32, Vertical(view).pos, 4);
}

uint32_t HeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        *((const FrameMsgMeasure *)data)->answer = { 50, 20 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

std::string Rect (FrameId frameId) {
    FramePointF pos;
    FrameSizeF size;
    FrameGetRects(frameId, &pos, &size, nullptr, nullptr);
    char text[64];
    snprintf(text, sizeof(text), "%g,%g %gx%g", pos.x, pos.y, size.w, size.h);
    return text;
}

TEST_F(ViewTest, HeaderBarsAndPageShareTheView) {
    const FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, { 150, 400 });
    CtlViewSetHeader(view, { 0, HeaderProc, nullptr });
    Turn();
    const FrameId header = CtlViewGetHeader(view);
    ASSERT_NE(0u, header);
    // The header across the top, the vertical bar (12 wide) under it at the right, the
    // clip frame in the rest less the bar's gap of 4; no horizontal bar (150 fits in 184).
    EXPECT_EQ("0,80 200x20", Rect(header));
    EXPECT_EQ("188,0 12x80", Rect(FrameGetChild(view, 3)));
    EXPECT_EQ(0u, FrameGetChild(view, 2));
    EXPECT_EQ("0,0 184x80", Rect(FrameGetChild(view, 0)));
    EXPECT_EQ("0,-320 150x400", Rect(CtlViewGetPage(view)));
    EXPECT_EQ(80u, Vertical(view).page);
    // Scrolling down moves the page up by the position.
    CtlViewSetVScrollPos(view, 50);
    Turn();
    EXPECT_EQ("0,-270 150x400", Rect(CtlViewGetPage(view)));

    // Hiding the header gives its room back; hidden bars still take theirs.
    CtlViewShowHeader(view, false);
    CtlViewShowScrollBars(view, false);
    Turn();
    EXPECT_EQ("0,0 184x100", Rect(FrameGetChild(view, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, 3)));
    EXPECT_EQ(100u, Vertical(view).page);
}

// A skin above the view: a class for the view's new scroll bars.
uint32_t ViewBarSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

uint32_t ViewSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_VIEW_MSG_BAR_CLASS) {
        *(FrameProc *)result = ViewBarSkinProc;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

TEST_F(ViewTest, WheelFocusAndTheBarClassOfTheSkin) {
    g_pageSize = { 150, 400 };
    CtlViewChildParams params = { 0, ViewPageProc, nullptr };
    const FrameId view = FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 1, CtlViewProc, &params, nullptr);
    FrameAddClass(view, ViewSkinProc, 0);
    FrameSetRect(view, { 100, 100 }, { 200, 100 });
    Turn();
    // The bar made by the layout carries the skin's class.
    const FrameId bar = FrameGetChild(view, 3);
    ASSERT_NE(0u, bar);
    EXPECT_TRUE(FrameHasClass(bar, ViewBarSkinProc));

    // The wheel turned toward the user over the page scrolls a step down, away from
    // the user a step back.
    auto wheel = [&] (int delta) {
        POINT at = { 150, 800 - 1 - 150 };     // the window is 800 pixels high
        ClientToScreen(m_window, &at);
        PostMessageW(m_window, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(int16_t)delta), MAKELPARAM(at.x, at.y));
        Turns(30);
    };
    wheel(-120);
    EXPECT_EQ(32, Vertical(view).pos);
    wheel(120);
    EXPECT_EQ(0, Vertical(view).pos);

    // Focus changes of the view reach its page.
    FrameSetFocus(view);
    FrameSetFocus(0);
    EXPECT_EQ((std::vector<std::string> { "gained", "lost" }), g_pageFocus);
}

} // namespace
