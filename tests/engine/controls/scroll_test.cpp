// The scroll bar driven by posted input: its geometry (as the pieces it asks its frame
// for), thumb drags, held arrows repeating on game time, smooth scrolls on the tick,
// ensure-visible and keys. The parent answers position requests as a real one would.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frameservice.h"

using namespace ctlinput;

namespace {

void SetPos (FrameId bar, uintptr_t value) {
    FrameSendMsg(bar, CTL_SCROLL_MSG_SET_POS, (void *)value, nullptr);
}

// Logs the bar's requests for its pieces as "req <child code> <part> L<layer> <x0>,<y0>,<x1>,<y1>".
uint32_t BarSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CONTENT && ((const FrameMsgContent *)data)->selector != 0) {
        const FrameMsgContent & r = *(const FrameMsgContent *)data;
        char line[128];
        snprintf(line, sizeof(line), "req %u %u L%u %g,%g,%g,%g", FrameGetChildCode(hdr.frameId), r.selector, r.layer,
            r.rect.x0, r.rect.y0, r.rect.x1, r.rect.y1);
        g_log.lines.push_back(line);
    }
    return FrameDefProc(hdr, data, result);
}

// Logs "n <id> <value1>" for the notifications of its children and sets the position a
// bar asks for.
uint32_t ScrollParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            g_log.lines.push_back("n " + std::to_string(notify.notifyId) + " "
                + std::to_string((int32_t)notify.value1));
            if (notify.notifyId == CTL_SCROLL_NOTIFY_POS)
                SetPos(notify.childId, notify.value1);
        }
    }
    return FrameDefProc(hdr, data, result);
}

// Logs "t <seconds>" for every tick broadcast it hears.
uint32_t TickLogProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_TICK) {
        char line[32];
        snprintf(line, sizeof(line), "t %.9g", ((const FrameMsgTick *)data)->smoothed);
        g_log.lines.push_back(line);
    }
    return FrameDefProc(hdr, data, result);
}

// A vertical bar is 20 wide and 300 high with its lower-left corner at (100, 100): its
// arrows are 20 long, its start (upper) arrow spans y 380..400, its end arrow 100..120.
const FrameRectF VBAR = { 100, 100, 120, 400 };

class ScrollTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_parent = FrameCreate(0, 0, 0, ScrollParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    FrameId Bar (uint32_t code, uint32_t styles, CtlScrollRange range, uint32_t page, int32_t pos,
                const FrameRectF & rect = VBAR) {
        const FrameId bar = FrameCreate(m_parent, styles, code, CtlScrollProc, nullptr, nullptr);
        FrameAddClass(bar, BarSkinProc, 0);
        FrameSetRect(bar, { rect.x0, rect.y0 }, { rect.x1 - rect.x0, rect.y1 - rect.y0 });
        CtlSendMsg79Ptr(bar, &range);
        CtlSendMsg77Value(bar, page);
        SetPos(bar, (uintptr_t)(intptr_t)pos);
        return bar;
    }
    static int32_t Pos (FrameId bar) {
        int32_t pos = 0;
        FrameSendMsg(bar, CTL_SCROLL_MSG_POS, nullptr, &pos);
        return pos;
    }
    static uint32_t Page (FrameId bar) {
        uint32_t page = 0;
        FrameSendMsg(bar, CTL_SCROLL_MSG_PAGE, nullptr, &page);
        return page;
    }
    // A key of the navigation block (extended keys).
    void NavKey (UINT vk) {
        const LPARAM scan = (LPARAM)MapVirtualKeyW(vk, 0) << 16 | 1 << 24 | 1;
        PostMessageW(m_window, WM_KEYDOWN, vk, scan);
        PostMessageW(m_window, WM_KEYUP, vk, scan | (LPARAM)0xC0000000);
        Turn();
    }
    std::string Notes () const { return g_log.Of("n "); }
    size_t NoteCount () const {
        size_t count = 0;
        for (const std::string & line : g_log.lines)
            count += line.compare(0, 2, "n ") == 0;
        return count;
    }

    FrameId m_parent = 0;
};

TEST_F(ScrollTest, ThumbGeometry) {
    struct Case {
        const char *   what;
        uint32_t       styles;
        CtlScrollRange range;
        uint32_t       page;
        int32_t        pos;
        FrameRectF     rect;
        const char *   thumb;       // the thumb request: part 4 into layer 5
    } cases[] = {
        { "page covers the range: the thumb fills the track", 0, { 0, 9 }, 10, 0, VBAR, "0,20,20,280" },
        { "proportional thumb at the last position", 0, { 0, 9 }, 5, 5, VBAR, "0,20,20,150" },
        { "short thumb grows to 32", 0, { 0, 99 }, 10, 0, VBAR, "0,248,20,280" },
        { "on a short track to half of it", 0, { 0, 99 }, 10, 0, { 100, 100, 120, 200 }, "0,50,20,80" },
        { "reversed: the first position at the end", CTL_SCROLL_STYLE_REVERSED, { 0, 99 }, 10, 0, VBAR, "0,20,20,52" },
        { "a range from 100 starts at the start", 0, { 100, 199 }, 10, 100, VBAR, "0,248,20,280" },
        { "horizontal, last position", CTL_SCROLL_STYLE_HORIZONTAL, { 0, 99 }, 10, 90, { 100, 100, 400, 120 },
          "248,0,280,20" },
    };
    uint32_t code = 1;
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        g_log.Clear();
        const FrameId bar = Bar(code, c.styles, c.range, c.page, c.pos, c.rect);
        Turn();
        const std::string tag = "req " + std::to_string(code) + " ";
        EXPECT_EQ(tag + "4 L5 " + c.thumb, g_log.Of(tag + "4 "));
        FrameDestroy(bar);
        ++code;
    }

    // Compact: arrows only; the track and thumb are never asked for.
    g_log.Clear();
    Bar(9, CTL_SCROLL_STYLE_COMPACT, { 0, 99 }, 10, 0);
    Turn();
    EXPECT_EQ("req 9 2 L4 0,280,20,300 | req 9 1 L4 0,0,20,20", g_log.Of("req 9 "));
}

TEST_F(ScrollTest, MessagesClampAndIgnoreBadRanges) {
    const FrameId bar = Bar(1, 0, { 0, 99 }, 10, 50);
    SetPos(bar, 200);
    EXPECT_EQ(90, Pos(bar));
    SetPos(bar, (uintptr_t)(intptr_t)-5);
    EXPECT_EQ(0, Pos(bar));
    CtlSendMsg77Value(bar, 0);
    EXPECT_EQ(1u, Page(bar));
    EXPECT_TRUE(CtlScrollNeeded(bar));

    // A range with max < min is not applied; a page over the range pins the position to min.
    SetPos(bar, 40);
    const CtlScrollRange bad = { 10, 5 };
    CtlSendMsg79Ptr(bar, &bad);
    EXPECT_EQ(0, CtlScrollGetRange(bar).min);
    EXPECT_EQ(99, CtlScrollGetRange(bar).max);
    CtlSendMsg77Value(bar, 100);
    EXPECT_EQ(0, Pos(bar));
    EXPECT_FALSE(CtlScrollNeeded(bar));
    const CtlScrollRange shifted = { 20, 40 };
    CtlSendMsg79Ptr(bar, &shifted);
    EXPECT_EQ(20, Pos(bar));
}

TEST_F(ScrollTest, DraggingTheThumb) {
    // Track 260, thumb 32: 228 units over 90 positions.
    const FrameId bar = Bar(1, 0, { 0, 99 }, 10, 0);
    Turn();
    const float unit = 228.0f / 90;
    g_log.Clear();
    Press(110, 364);                        // 16 below the thumb's start
    Turn();
    EXPECT_EQ((uint32_t)CTL_SCROLL_THUMB, CtlGetMsg71(bar));
    Move(110, 364 - unit * 10, true);
    Turn();
    Move(110, 364 - unit * 10 - 0.2f, true);   // the same position: nothing
    Turn();
    Move(110, 10, true);                    // far past the end: the last position
    Turn();
    Release(110, 10);
    Turn();
    EXPECT_EQ("n 10 10 | n 10 90", Notes());
    EXPECT_EQ(90, Pos(bar));
    EXPECT_EQ((uint32_t)CTL_SCROLL_NONE, CtlGetMsg71(bar));

    // Reversed: dragging toward the end lowers the position.
    const FrameId rev = Bar(2, CTL_SCROLL_STYLE_REVERSED, { 0, 99 }, 10, 90, { 200, 100, 220, 400 });
    Turn();
    g_log.Clear();
    Press(210, 364);
    Move(210, 364 - unit * 10, true);
    Release(210, 364 - unit * 10);
    Turn();
    EXPECT_EQ("n 10 80", Notes());
    EXPECT_EQ(80, Pos(rev));

    // A page covering the range: the thumb fills the track and never asks for a position.
    CtlSendMsg77Value(bar, 100);
    Turn();
    g_log.Clear();
    Press(110, 250);
    Move(110, 150, true);
    Move(110, 350, true);
    Release(110, 350);
    Turn();
    EXPECT_EQ("", Notes());
}

TEST_F(ScrollTest, HeldArrowRepeatsWhileThePointerStaysOnIt) {
    Bar(1, 0, { 0, 999 }, 10, 500);
    Turn();
    g_log.Clear();
    Press(110, 110);                        // the end arrow
    Turn();
    EXPECT_EQ("n 6 0", Notes());
    Turns(29);                              // 0.48 s
    EXPECT_EQ(1u, NoteCount());
    Turns(3);                               // 0.53 s: the first repeat
    EXPECT_EQ(2u, NoteCount());
    Turns(4);
    EXPECT_EQ(2u, NoteCount());
    Turns(4);                               // 0.1 s later
    EXPECT_EQ(3u, NoteCount());

    // Off the arrow (still held) nothing repeats; back on it, it goes on.
    Move(110, 200, true);
    Turns(20);
    EXPECT_EQ(3u, NoteCount());
    Move(110, 110, true);
    Turns(8);
    EXPECT_EQ(4u, NoteCount());
    Release(110, 110);
    Turns(20);
    EXPECT_EQ(4u, NoteCount());
    EXPECT_EQ("n 6 0 | n 6 0 | n 6 0 | n 6 0", Notes());
}

TEST_F(ScrollTest, ElementsAndKeysNotifyByStyle) {
    // Position 0 at the top: the thumb lies at y 348..380, track below it.
    const FrameId plain = Bar(1, 0, { 0, 99 }, 10, 0);
    const FrameId rev = Bar(2, CTL_SCROLL_STYLE_REVERSED, { 0, 99 }, 10, 90, { 200, 100, 220, 400 });
    Turn();
    struct Case {
        float y;
        const char * plain;
        const char * reversed;
    } presses[] = {
        { 390, "n 7 0", "n 6 0" },          // start arrow
        { 110, "n 6 0", "n 7 0" },          // end arrow
        { 200, "n 8 0", "n 9 0" },          // track after the thumb
    };
    for (const Case & c : presses) {
        g_log.Clear();
        Click(110, c.y);
        Click(210, c.y);
        Turn();
        EXPECT_EQ(std::string(c.plain) + " | " + c.reversed, Notes()) << c.y;
    }

    struct KeyCase {
        UINT vk;
        const char * plain;
        const char * reversed;
    } keys[] = {
        { VK_NEXT, "n 8 0", "n 9 0" }, { VK_PRIOR, "n 9 0", "n 8 0" },
        { VK_DOWN, "n 6 0", "n 7 0" }, { VK_RIGHT, "n 6 0", "n 7 0" },
        { VK_LEFT, "n 7 0", "n 6 0" }, { VK_UP, "n 7 0", "n 6 0" },
    };
    for (const KeyCase & k : keys) {
        g_log.Clear();
        FrameSetFocus(plain);
        NavKey(k.vk);
        FrameSetFocus(rev);
        NavKey(k.vk);
        EXPECT_EQ(std::string(k.plain) + " | " + k.reversed, Notes()) << k.vk;
    }
}

TEST_F(ScrollTest, SmoothScrollEndsAfterAQuarterSecondOfTicks) {
    const FrameId bar = Bar(1, 0, { 0, 9999 }, 10, 5000);
    Turn();
    // Subscribed after the bar: each tick's time is logged after the bar's step.
    const FrameId ticks = FrameCreate(m_parent, 0, 50, TickLogProc, nullptr, nullptr);
    FrameSubscribeMsg(ticks, FRAME_MSG_TICK);
    for (int32_t delta : { 100, 1, 7, -250, 0 }) {
        SCOPED_TRACE(delta);
        SetPos(bar, 5000);
        CtlSendMsg75Value(bar, (uintptr_t)(intptr_t)delta);
        g_log.Clear();
        Turns(30);
        // One step every tick, the last on the tick whose time brings the run to 0.25 s.
        float t = 0;
        size_t expected = 0, steps = 0;
        for (const std::string & line : g_log.lines) {
            if (line.compare(0, 2, "n ") == 0)
                ++steps;
            else if (line.compare(0, 2, "t ") == 0 && t < 0.25f) {
                t = std::min(t + std::stof(line.substr(2)), 0.25f);
                ++expected;
            }
        }
        EXPECT_EQ(expected, steps);
        EXPECT_GE(steps, 14u);
        EXPECT_NEAR(5000 + delta, Pos(bar), 8);
    }

    // A new smooth scroll replaces a running one; a press cancels it.
    FrameDestroy(ticks);
    SetPos(bar, 5000);
    CtlSendMsg75Value(bar, 1000);
    Turns(8);
    CtlSendMsg75Value(bar, 1000);
    Turns(40);
    // Eight ticks of the first run moved it by 1000 x f(0.128) = 762; the rest is dropped.
    EXPECT_NEAR(5000 + 762 + 1000, Pos(bar), 16);
    g_log.Clear();
    CtlSendMsg75Value(bar, 1000);
    Turns(4);
    Press(110, 110);                        // the end arrow
    Release(110, 110);
    Turns(30);
    const std::string notes = Notes();      // a few steps, the arrow's, then nothing
    EXPECT_EQ("n 6 0", notes.substr(notes.size() - 5)) << notes;
    EXPECT_LE(NoteCount(), 7u);
}

TEST_F(ScrollTest, EnsureVisible) {
    const FrameId bar = Bar(1, 0, { 0, 99 }, 5, 10);
    struct Case {
        CtlScrollRange span;
        int32_t        pos;
    } cases[] = {
        { { 20, 22 }, 17 },     // below: its end at the page's end
        { { 2, 4 }, 2 },        // above: its start at the page's start
        { { 12, 14 }, 10 },     // inside: nothing
        { { 5, 30 }, 10 },      // around the page: nothing
        { { 18, 40 }, 18 },     // below and longer than the page: its start
        { { 97, 105 }, 95 },    // clamped
    };
    for (const Case & c : cases) {
        SetPos(bar, 10);
        CtlSendMsg76Ptr(bar, &c.span);
        EXPECT_EQ(c.pos, Pos(bar)) << c.span.min << ".." << c.span.max;
    }
}

} // namespace
