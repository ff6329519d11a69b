// The interface customisation page over three windows of the test's own that answer its
// query and follow their preferences as the game's windows do; the placement overlays
// driven by posted drags, double clicks and keys; the stat rows; the developer sound and
// text-style dialogs with the listener parameters read back from a sound device double.
#include "vd/ui/uitest.h"
#include <cmath>
#include <cwchar>
#include <string>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/sound/snd.h"
#include "engine/sound/snddevice.h"
#include "engine/text/text.h"
#include "support/death.h"
#include "vd/const/constui.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlplace.h"
#include "vd/ui/controls/uictlstat.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/uilanguage.h"

using namespace uitest;

namespace {

//===========================================================================
// The windows: each placed by its preference, at its own home while that is the default,
// and shown while the preference has it open. Each measures 120 x 90.
//===========================================================================
struct Window {
    // The child code under s_parent, and also the key by which WindowOf finds a frame's entry.
    uint32_t        code;
    // The preference that holds the window's placement and whether it is open.
    uint32_t        pref;
    uint32_t        flags;
    FrameRectF      home;           // {x, y, width, height}
    // Given to the frame as encoded text, so it can be read back only after some turns.
    const wchar_t * title;
};
// No home measures 120 x 90, so a test can tell a window at its home from one that has taken its
// own measured size.
const Window s_windows[] = {
    { 1, 30, 0, { 100, 100, 200, 150 }, L"Window One" },
    { 2, 31, 0, { 400, 100, 160, 120 }, L"Window Two" },
    { 3, 32, DLG_CUSTOMIZE_NO_BOX, { 600, 300, 100, 80 }, L"Window Three" },
};
const unsigned WINDOWS = 3;
// The same codes, flags and preferences as in s_windows, in the same order, laid out as separate
// arrays for the query. The answer hands out pointers to them, so they must outlast the page.
const uint32_t s_codes[WINDOWS] = { 1, 2, 3 };
const uint32_t s_flags[WINDOWS] = { 0, 0, DLG_CUSTOMIZE_NO_BOX };
const uint32_t s_prefs[WINDOWS] = { 30, 31, 32 };
// Overlay i becomes child 20 + i of s_parent, clear of the window codes 1 to 3.
const uint32_t FIRST_OVERLAY = 20;
const FrameSizeF MEASURED = { 120, 90 };
const uint32_t PARENT_CODE = 900;

// When false, QueryParentProc leaves the query as the page prepared it, as if no windows existed.
bool s_answer = true;
FrameId s_parent;

// A reference has to be returned even for an unknown code, so the failure is reported and the
// first window stands in.
const Window & WindowOf (FrameId frame) {
    const uint32_t code = FrameGetChildCode(frame);
    for (const Window & w : s_windows)
        if (w.code == code)
            return w;
    ADD_FAILURE() << "no window " << code;
    return s_windows[0];
}

// Brings the frame into line with its stored record. It runs at creation and again after each
// change to the window's own preference, so a test moves a window by writing the preference.
void Apply (FrameId frame) {
    const Window & w = WindowOf(frame);
    PrefWindow record;
    PrefGetWindow(w.pref, &record);
    // A default record defers to the window's own home rectangle; otherwise the stored numbers are
    // turned into a placement. The open bit is applied in both cases.
    if (record.flags & PREF_WINDOW_DEFAULT)
        FrameSetRect(frame, { w.home.x0, w.home.y0 }, { w.home.x1, w.home.y1 });
    else {
        FramePlacement placement;
        PrefWindowToPlacement(record, &placement);
        FrameSetPlacement(frame, placement);
    }
    FrameShow(frame, (record.flags & PREF_WINDOW_OPEN) != 0);
}

uint32_t WindowProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            FrameSetTitle(hdr.frameId, TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, WindowOf(hdr.frameId).title, 0));
            // Subscribing is what lets later changes reach the window. The preference as it
            // already stands is applied on the next line.
            FrameSubscribeMsg(hdr.frameId, UI_MSG_PREF_WINDOW_CHANGED);
            Apply(hdr.frameId);
            return 0;
        // The answer is the same whatever the window's present rectangle, so each overlay test can
        // work out the final size beforehand.
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = MEASURED;
            return 0;
        case UI_MSG_PREF_WINDOW_CHANGED:
            // The message is sent for any preference, so each window picks out its own by id.
            if (((const PrefWindowChanged *)data)->id == WindowOf(hdr.frameId).pref)
                Apply(hdr.frameId);
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// The windows' parent answers the query for all three.
uint32_t QueryParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CUSTOMIZE_QUERY) {
        if (s_answer) {
            // Names this frame as the parent of the windows, which is why the overlays turn up as
            // its children, numbered from FIRST_OVERLAY.
            DlgCustomizeQuery & query = *(DlgCustomizeQuery *)data;
            query = { hdr.frameId, WINDOWS, s_codes, s_flags, s_prefs, FIRST_OVERLAY };
        }
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A frame that measures nothing: a window with no size yet.
uint32_t EmptyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

// A position with a size, unlike FrameRectF, which elsewhere holds two corners.
struct Box {
    float x, y, w, h;
};
// The y of a frame is its lower edge and y + h its upper one. The expected values in the tests
// below are worked out that way.
Box RectOf (FrameId frame) {
    FramePointF p = { 0, 0 };
    FrameSizeF s = { 0, 0 };
    FrameGetRects(frame, &p, &s, nullptr, nullptr);
    return { p.x, p.y, s.w, s.h };
}
::testing::AssertionResult SameBox (const Box & a, const Box & b) {
    // Enough for rounding in float layout, yet far below the one-pixel steps that the arrow key
    // test has to see.
    const float slack = 0.01f;
    if (std::fabs(a.x - b.x) < slack && std::fabs(a.y - b.y) < slack && std::fabs(a.w - b.w) < slack
        && std::fabs(a.h - b.h) < slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got {" << a.x << ", " << a.y << ", " << a.w << ", " << a.h
        << "} expected {" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

// Starts at 0, so a box that doesn't answer counts as unchecked.
bool Checked (FrameId box) {
    uint32_t checked = 0;
    FrameSendMsg(box, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked != 0;
}

std::wstring TextOf (FrameId text) {
    TArray<wchar_t> chars;
    CtlTextGetText(text, &chars);
    // An empty array yields an empty string, so its pointer isn't read when there are no
    // characters.
    return chars.Count() ? chars.Ptr() : L"";
}

// Sets up three windows under one parent but leaves the page closed, as a test may want to store
// preferences or switch off the answer before the page first reads them.
class DlgCustomizeTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        UiLanguageApply(0, UI_LANGUAGE_USE_TEXT);
        // Preferences outlast a test, so they are put back to their defaults both here and in
        // TearDown.
        for (uint32_t pref : s_prefs)
            PrefResetWindow(pref);
        s_answer = true;
        s_parent = FrameCreate(Root(), 0, PARENT_CODE, QueryParentProc, nullptr, L"TestWindows");
        FrameSubscribeMsg(s_parent, UI_MSG_CUSTOMIZE_QUERY);
        FrameGetRootSize(&m_root);
        // The parent covers the root from its origin, so the children's coordinates are root
        // coordinates too. The mouse helpers rely on it.
        FrameSetRect(s_parent, { 0, 0 }, m_root);
        for (const Window & w : s_windows)
            FrameCreate(s_parent, 0, w.code, WindowProc, nullptr, w.title);
        Turn();
        // Titles are encoded text that takes some turns to decode. Waiting here means the page
        // opens over windows whose titles can already be read.
        ASSERT_TRUE(Until([] {
            for (const Window & w : s_windows)
                if (!*FrameGetTitleText(FrameGetChild(s_parent, w.code)))
                    return false;
            return true;
        }));
    }
    void TearDown () override {
        // A test may have destroyed the page itself. If not, it goes before the windows, together
        // with its overlays, which are children of s_parent.
        if (FrameIsValid(m_page))
            FrameDestroy(m_page);
        FrameDestroy(s_parent);
        // Done once the windows are gone, so none of them reacts to the reset.
        for (uint32_t pref : s_prefs)
            PrefResetWindow(pref);
        UiTest::TearDown();
    }
    // Preferences set before this call are the state that the page later reverts to.
    void Open () {
        m_page = FrameCreate(Root(), 0, 901, DlgCustomizeProc, nullptr, L"Customize");
        FrameSetRect(m_page, { 0, 0 }, { 600, 400 });
        Turn();
    }
    FrameId Win (unsigned i) const { return FrameGetChild(s_parent, s_windows[i].code); }
    FrameId Overlay (unsigned i) const { return FrameGetChild(s_parent, FIRST_OVERLAY + i); }
    // The child of the page is a scrolling view; the check boxes are children of the page frame
    // inside that view, keyed by preference id.
    FrameId List () const {
        FrameId list = 0;
        FrameSendMsg(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
        return list;
    }
    bool ResetEnabled () const { return FrameIsEnabled(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_RESET)); }
    bool RevertEnabled () const { return FrameIsEnabled(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_REVERT)); }
    // Sends the notification a click would cause, directly from the button. It works even if the
    // button is disabled, so tests check the enabled state separately.
    void Press (uint32_t child) { FrameNotifyParent(FrameGetChild(m_page, child), CTLBTN_NOTIFY_CLICKED, 0, 0); }

    // Posted mouse input at a point of the root (the windows' parent covers it).
    EventMouseData Mouse (float x, float y, uint32_t buttons) const {
        // Events carry fractions of the root: with a root 1280 wide, x = 640 is posted as 0.5.
        return { EVENT_BUTTON_NONE, 0, x / m_root.w, y / m_root.h, buttons, 0 };
    }
    void Move (float x, float y, uint32_t buttons) {
        EventMouseData mouse = Mouse(x, y, buttons);
        Raise(EVENT_MOUSE_MOVE, sizeof(mouse), &mouse);
    }
    // Moves to the point with no button held before pressing, so the frame under the mouse is
    // known when the press arrives. A value of 1 makes the press a double click.
    void Down (float x, float y, uint32_t value = 0) {
        Move(x, y, 0);
        EventMouseData mouse = Mouse(x, y, 1);
        mouse.button = 0;
        mouse.value = value;
        Raise(EVENT_BUTTON_DOWN, sizeof(mouse), &mouse);
    }
    void Up (float x, float y) {
        // The release has no button left in its mask, while button still says which one came up.
        EventMouseData mouse = Mouse(x, y, 0);
        mouse.button = 0;
        Raise(EVENT_BUTTON_UP, sizeof(mouse), &mouse);
    }
    void Key (uint32_t key) {
        EventKeyData data = { key, 0, 0 };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }

    // The root's size, read once in SetUp and used to scale each mouse event.
    FrameSizeF m_root = { 0, 0 };
    FrameId    m_page = 0;
};

//===========================================================================
// The page
//===========================================================================
TEST_F(DlgCustomizeTest, WithNoWindowTheListIsEmptyAndNothingCanBeReset) {
    // Has to be set before Open, because the page asks for the windows when it is made.
    s_answer = false;
    Open();
    ASSERT_TRUE(List());
    EXPECT_FALSE(FrameGetRelative(List(), FRAME_REL_CHILD_FIRST, 0)) << "no check box";
    for (unsigned i = 0; i < WINDOWS; ++i)
        EXPECT_FALSE(Overlay(i)) << "no overlay " << i;
    EXPECT_FALSE(ResetEnabled());
    EXPECT_FALSE(RevertEnabled());
}

TEST_F(DlgCustomizeTest, EachWindowGetsAnOverlayAndABoxUnlessFlagged) {
    // One window stored as open and one as closed, so the boxes are seen to take their state from
    // the preferences and not from a common default.
    PrefSetWindowVisible(30, true);
    PrefSetWindowVisible(31, false);
    Open();
    for (unsigned i = 0; i < WINDOWS; ++i) {
        ASSERT_TRUE(Overlay(i)) << i;
        EXPECT_FALSE(FrameIsShown(Overlay(i))) << "hidden until the options window shows the page; " << i;
        EXPECT_TRUE(SameBox(RectOf(Overlay(i)), RectOf(Win(i)))) << "over its window; " << i;
    }
    // The boxes are found by preference id, not by window code.
    ASSERT_TRUE(FrameGetChild(List(), 30));
    ASSERT_TRUE(FrameGetChild(List(), 31));
    EXPECT_FALSE(FrameGetChild(List(), 32)) << "flag bit 0: no box";
    EXPECT_TRUE(Checked(FrameGetChild(List(), 30)));
    EXPECT_FALSE(Checked(FrameGetChild(List(), 31)));
    Broadcast(UI_MSG_CUSTOMIZE_SHOW, (void *)1);
    // The third window has no box, but it can still be placed, so its overlay appears with the
    // others.
    EXPECT_TRUE(FrameIsShown(Overlay(2)));

    // Unchecking closes the window through its preference; opened elsewhere, it checks.
    FrameSendMsg(FrameGetChild(List(), 30), CTLBTN_MSG_SET_CHECKED, (void *)0, nullptr);
    // Setting the check state and reporting it are two steps here. The page acts on the
    // notification, and that is what writes the preference.
    FrameNotifyParent(FrameGetChild(List(), 30), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(0u, PrefGetWindowVisible(30));
    EXPECT_FALSE(FrameIsShown(Win(0)));
    // The other direction: the preference changes first, and both the box and the window follow
    // it.
    PrefSetWindowVisible(31, true);
    EXPECT_TRUE(Checked(FrameGetChild(List(), 31)));
    EXPECT_TRUE(FrameIsShown(Win(1)));

    // The overlays go with the page.
    FrameDestroy(m_page);
    for (unsigned i = 0; i < WINDOWS; ++i)
        EXPECT_FALSE(Overlay(i)) << i;
}

TEST_F(DlgCustomizeTest, ResetAndRevertDisableThemselvesAndComeBackAfterAChange) {
    // The four numbers are the left, top, right and bottom edges with y growing upwards: 150 to
    // 350 across and 100 to 250 up, a frame of 200 x 150.
    const PrefWindow moved = { PREF_WINDOW_OPEN | 0x24, 150, 250, 350, 100 };
    PrefSetWindow(30, moved);
    Open();
    EXPECT_TRUE(ResetEnabled()) << "a window away from its default";
    EXPECT_FALSE(RevertEnabled()) << "nothing changed yet";

    // Reset covers every window of the page, including the two already at their default.
    Press(DLG_CUSTOMIZE_CHILD_RESET);
    for (uint32_t pref : s_prefs)
        EXPECT_TRUE(PrefIsWindowDefault(pref)) << pref;
    EXPECT_FALSE(ResetEnabled());
    EXPECT_TRUE(RevertEnabled());

    Press(DLG_CUSTOMIZE_CHILD_REVERT);
    PrefWindow now;
    // Read back through the preference, because that is what Revert writes and what the windows
    // follow.
    PrefGetWindow(30, &now);
    EXPECT_TRUE(PrefWindowEqual(moved, now)) << "back to the placement the page opened with";
    EXPECT_FALSE(RevertEnabled());
    EXPECT_TRUE(ResetEnabled());

    const PrefWindow other = { PREF_WINDOW_OPEN | 0x24, 10, 200, 170, 80 };
    PrefSetWindow(31, other);
    EXPECT_TRUE(RevertEnabled()) << "a window other than it was";
    // Window 31 takes yet another record and then its default, which it had when the page opened.
    // Revert must go off again, so it depends on comparing with the opening state and not on
    // whether something was changed.
    PrefSetWindow(31, now);
    PrefResetWindow(31);
    PrefSetWindow(30, moved);
    EXPECT_FALSE(RevertEnabled()) << "everything as it was";
}

// The window list on the left; the header across the top; the explanations and the two
// buttons in a column of 210 units on the right, the buttons at least 140 wide.
TEST_F(DlgCustomizeTest, TheButtonsAndTextsKeepAColumnOnTheRight) {
    Open();
    // The spacing is given in text lines, so the expected positions follow the font instead of
    // fixed numbers.
    const float t = FrameGetTextHeight(m_page);
    const Box page = RectOf(m_page);
    // The left edge of the column: on this page, 600 wide with a column of 210, it lies at 390.
    const float column = page.w - DLG_CUSTOMIZE_COLUMN_WIDTH;
    const Box header = RectOf(FrameGetChild(m_page, 4));
    EXPECT_NEAR(page.h, header.y + header.h, 0.5f) << "the header at the top";
    EXPECT_NEAR(page.w, header.w, 0.5f) << "the header across the page";
    const Box list = RectOf(FrameGetChild(m_page, DLG_CUSTOMIZE_CHILD_LIST));
    EXPECT_NEAR(0, list.x, 0.5f);
    EXPECT_NEAR(column - t / 2, list.x + list.w, 0.5f) << "the list ends half a line left of the column";
    EXPECT_NEAR(header.y - t / 2, list.y + list.h, 0.5f) << "the list starts half a line below the header";
    // Runs down the column as the upper edge expected for the next item, starting half a line
    // below the header.
    float above = header.y - t / 2;
    for (uint32_t code : { 2u, 3u }) {
        const Box text = RectOf(FrameGetChild(m_page, code));
        EXPECT_NEAR(column + t / 2, text.x, 0.5f) << "text " << code;
        EXPECT_NEAR(above, text.y + text.h, 0.5f) << "text " << code;
        // A full line is left free under each text.
        above = text.y - t;
    }
    for (uint32_t code : { DLG_CUSTOMIZE_CHILD_RESET, DLG_CUSTOMIZE_CHILD_REVERT }) {
        const Box button = RectOf(FrameGetChild(m_page, code));
        EXPECT_GE(button.w, 140.0f) << "button " << code;
        EXPECT_GE(button.x, column + t / 2 - 0.5f) << "button " << code;
        EXPECT_LE(button.x + button.w, page.w + 0.5f) << "button " << code;
        EXPECT_NEAR(above, button.y + button.h, 0.5f) << "button " << code;
        // The buttons touch: the second begins at the lower edge of the first.
        above = button.y;
    }
}

//===========================================================================
// The overlays
//===========================================================================
TEST_F(DlgCustomizeTest, AnOverlayWaitsForAWindowWithASize) {
    // EmptyProc answers no measuring, so this frame has no size until a rectangle is set by hand.
    const FrameId empty = FrameCreate(s_parent, 0, 9, EmptyProc, nullptr, nullptr);
    // The window's child code, then its preference. 33 belongs to none of the three test windows.
    UiCtlPlaceParam param = { 9, 33 };
    const FrameId overlay = FrameCreate(s_parent, 0, 29, UiCtlPlaceProc, &param, nullptr);
    for (int i = 0; i < 3; ++i)
        Turn();
    EXPECT_EQ(0.0f, RectOf(empty).w);
    EXPECT_EQ(0.0f, RectOf(overlay).w) << "nothing to follow yet";
    FrameSetRect(empty, { 200, 210 }, { 50, 40 });
    // Two turns before the check: the overlay learns of the window's size while the turns run, and
    // its own new rectangle still has to be laid out.
    Turn();
    Turn();
    EXPECT_TRUE(SameBox(RectOf(overlay), { 200, 210, 50, 40 }));
    Broadcast(UI_MSG_CUSTOMIZE_END);
    EXPECT_FALSE(FrameIsValid(overlay));
    FrameDestroy(empty);
}

TEST_F(DlgCustomizeTest, ACornerDragPastTheMeasuredSizeKeepsTheOppositeEdges) {
    Open();
    Broadcast(UI_MSG_CUSTOMIZE_SHOW, (void *)1);
    Turn();
    const Box start = RectOf(Win(0));
    ASSERT_TRUE(SameBox(start, RectOf(Overlay(0))));
    // Element 4 is the top-left handle: the right and bottom edges stay.
    const float x = start.x + 2, y = start.y + start.h - 2;
    EXPECT_EQ(FRAME_NC_TOP_LEFT, UiCtlPlaceHitTest(2, start.h - 2, start.w, start.h));
    Down(x, y);
    // 80 to the left and 60 up with the button held, pulling the corner outwards.
    Move(x - 80, y + 60, 1);
    Turn();
    Turn();
    const Box dragged = RectOf(Overlay(0));
    EXPECT_NEAR(start.w + 80, dragged.w, 0.5f);
    // The overlay grows with the mouse to 280 wide, but the window keeps its measured 120 x 90.
    // The fixed edges decide where: the right edge is 100 + 200 = 300, so x is 180, and y stays at
    // 100.
    EXPECT_TRUE(SameBox(RectOf(Win(0)), { start.x + start.w - MEASURED.w, start.y, MEASURED.w, MEASURED.h }));
    Up(x - 80, y + 60);
    Turn();
    Turn();
    EXPECT_TRUE(SameBox(RectOf(Win(0)), { start.x + start.w - MEASURED.w, start.y, MEASURED.w, MEASURED.h }));
    // The release ends the difference: the overlay shrinks from the dragged rectangle to the
    // window's.
    EXPECT_TRUE(SameBox(RectOf(Overlay(0)), RectOf(Win(0)))) << "the overlay takes the window's size at the end";
    EXPECT_FALSE(PrefIsWindowDefault(30)) << "the placement is stored";
}

// The button comes up in the turn of the last movement, before a layout has moved the
// overlay there: the window still lands where the overlay was let go (at the size it
// measures, its top edge kept), and that is stored.
TEST_F(DlgCustomizeTest, AMoveLetGoInTheTurnOfItsLastMovementLandsThere) {
    Open();
    Broadcast(UI_MSG_CUSTOMIZE_SHOW, (void *)1);
    Turn();
    const Box start = RectOf(Win(1));
    ASSERT_TRUE(SameBox(start, RectOf(Overlay(1))));
    // The middle of the overlay is its move element, away from the handles along the edges.
    const float x = start.x + start.w / 2, y = start.y + start.h / 2;
    Down(x, y);
    Move(x + 50, y + 30, 1);
    Up(x + 50, y + 30);
    Turn();
    Turn();
    // Window Two starts at {400, 100, 160, 120}. Moved by 50 and 30 its top edge is at 250, so at
    // the measured 90 high it lands at y = 160, with x = 450.
    const Box landed = { start.x + 50, start.y + 30 + start.h - MEASURED.h, MEASURED.w, MEASURED.h };
    EXPECT_TRUE(SameBox(RectOf(Win(1)), landed));
    EXPECT_TRUE(SameBox(RectOf(Overlay(1)), landed));
    PrefWindow stored;
    PrefGetWindow(31, &stored);
    FramePlacement placement;
    // The stored record is turned into a placement the way the window does it, to be compared with
    // the one the frame really has.
    PrefWindowToPlacement(stored, &placement);
    FramePlacement now;
    FrameGetPlacement(Win(1), &now);
    EXPECT_FALSE(PrefIsWindowDefault(31));
    EXPECT_NEAR(now.a, placement.a, 0.01f) << "the stored placement is where it landed";
    EXPECT_NEAR(now.b, placement.b, 0.01f) << "the stored placement is where it landed";
}

TEST_F(DlgCustomizeTest, TheMoveElementRestoresThePlacementButNotTheOpenState) {
    PrefSetWindowVisible(30, true);
    PrefWindow saved;
    // Taken before the page opens, as this is the placement that the overlay keeps for restoring.
    PrefGetWindow(30, &saved);
    Open();
    Broadcast(UI_MSG_CUSTOMIZE_SHOW, (void *)1);
    const PrefWindow moved = { PREF_WINDOW_OPEN | 0x24, 150, 250, 350, 100 };
    PrefSetWindow(30, moved);
    Turn();
    Turn();
    EXPECT_TRUE(SameBox(RectOf(Overlay(0)), { 150, 100, 200, 150 })) << "the overlay follows a change made elsewhere";
    // Closed after the move, so the double click has an open state to leave alone: the saved
    // record says open, the present one closed.
    PrefSetWindowVisible(30, false);
    Turn();
    const Box overlay = RectOf(Overlay(0));
    // The last argument makes this a double click on the move element.
    Down(overlay.x + overlay.w / 2, overlay.y + overlay.h / 2, 1);
    Up(overlay.x + overlay.w / 2, overlay.y + overlay.h / 2);
    PrefWindow now;
    PrefGetWindow(30, &now);
    EXPECT_EQ(0u, now.flags & PREF_WINDOW_OPEN) << "still closed";
    // The open bit is the one permitted difference. With it set, the comparison covers the rest of
    // the record.
    now.flags |= PREF_WINDOW_OPEN;
    EXPECT_TRUE(PrefWindowEqual(saved, now)) << "the placement the overlay was made with";
}

TEST_F(DlgCustomizeTest, AnArrowKeyMovesTheWindowOnePixel) {
    Open();
    Broadcast(UI_MSG_CUSTOMIZE_SHOW, (void *)1);
    Turn();
    const Box start = RectOf(Win(1));
    // The overlay takes the arrow keys only while it has the focus.
    FrameSetFocus(Overlay(1));
    const float pixel = FrameGetPixelScale();
    const struct {
        uint32_t key;
        float    dx, dy;
    } keys[] = { { UI_CTLPLACE_KEY_RIGHT, 1, 0 }, { UI_CTLPLACE_KEY_UP, 0, 1 }, { UI_CTLPLACE_KEY_LEFT, -1, 0 },
                 { UI_CTLPLACE_KEY_DOWN, 0, -1 } };
    // Carries on from key to key, so each step is checked from where the last one ended. Its width
    // and height stay those of the start: moving by key doesn't give the window its measured size,
    // as a drag does.
    Box expected = start;
    for (const auto & k : keys) {
        Key(k.key);
        Turn();
        Turn();
        // One pixel on the screen may be more or less than one unit, so the step is scaled.
        expected.x += k.dx * pixel;
        expected.y += k.dy * pixel;
        EXPECT_TRUE(SameBox(RectOf(Win(1)), expected)) << "key " << k.key;
        EXPECT_TRUE(SameBox(RectOf(Overlay(1)), expected)) << "key " << k.key;
    }
    // The four moves cancel out and the window is back where it began, yet the record is no longer
    // the default, because a placement was written.
    EXPECT_FALSE(PrefIsWindowDefault(31)) << "each move is stored";
}

//===========================================================================
// Stat rows: a value shows its sign through its text
//===========================================================================
TEST_F(DlgCustomizeTest, TheStatRowHeaderAndAddButton) {
    const FrameId stat = FrameCreate(Root(), 0, 902, UiCtlStatProc, nullptr, nullptr);
    const FrameId value = FrameGetChild(stat, UI_CTLSTAT_CHILD_VALUE);
    ASSERT_TRUE(value);
    // The minus sign belongs to the text and not to the number: -7 selects the negative text and
    // passes 7. Zero uses the ordinary text.
    const struct {
        int32_t         number;
        TextId          text;
        uint32_t        shown;
        const wchar_t * decoded;
    } cases[] = { { -7, UI_CTLSTAT_TEXT_NEGATIVE, 7, L"-7" }, { 0, UI_CTLSTAT_TEXT_NUMBER, 0, L"0" },
                  { 12, UI_CTLSTAT_TEXT_NUMBER, 12, L"12" } };
    for (const auto & c : cases) {
        FrameSendMsg(stat, UI_CTLSTAT_MSG_NUMBER, (void *)(intptr_t)c.number, nullptr);
        TArray<wchar_t> coded;
        CtlTextGetCodedText(value, &coded);
        // The coded text is there as soon as the message returns; the decoded one needs some
        // turns, hence the wait below.
        EXPECT_EQ(0, wcscmp(TextEncode(c.text, TEXT_PARAM_NUM_FIRST, c.shown, 0), coded.Ptr())) << c.number;
        EXPECT_TRUE(Until([&] { return TextOf(value) == c.decoded; })) << c.number << ": " << TextOf(value).c_str();
    }
    FrameSizeF size = { 0, 0 };
    FrameMeasure(value, &size, { 0, 0 });
    EXPECT_GE(size.w, UI_CTLSTAT_VALUE_MIN_WIDTH);
    FrameDestroy(stat);

    // The header keeps 20 units at its top for the title; "+" is 16 wider than its button.
    const FrameId header = FrameCreate(Root(), 0, 903, UiCtlStatHeaderProc, nullptr, nullptr);
    FrameRectF insets;
    FrameGetInsets(&insets, header);
    // y1 is the top edge, so the room for the title is above the rows and nothing is taken at the
    // bottom.
    EXPECT_EQ(20.0f, insets.y1);
    EXPECT_EQ(0.0f, insets.y0);
    FrameDestroy(header);
    const FrameId add = FrameCreate(Root(), 0, 904, UiCtlStatAddProc, nullptr, nullptr);
    // A plain button with the same flat look and the same "+", to give the width that the add
    // button is compared with. Its text has to be in place before both are measured.
    const FrameId plain = FrameCreate(Root(), UI_CTLBTN_STYLE_FRAMED, 905, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(plain, UiCtlBtnProc, UI_CTLBTN_FLAT, 0);
    FrameSendMsg(plain, CTLBTN_MSG_SET_TEXT, (void *)TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"+", 0), nullptr);
    Turn();
    FrameSizeF addSize = { 0, 0 }, plainSize = { 0, 0 };
    FrameMeasure(add, &addSize, { 0, 0 });
    FrameMeasure(plain, &plainSize, { 0, 0 });
    EXPECT_FLOAT_EQ(plainSize.w + UI_CTLSTAT_ADD_EXTRA_WIDTH, addSize.w);
    FrameDestroy(add);
    FrameDestroy(plain);
    const FrameId label = FrameCreate(Root(), 0, 906, UiCtlStyledLabelProc, nullptr, nullptr);
    EXPECT_EQ(3u, FrameGetTextStyle(label));
    FrameDestroy(label);
}

//===========================================================================
// The developer dialogs
//===========================================================================
// Records what the sound layer hands the output's distance model.
class CListenerDevice : public SndDevice {
public:
    // Reports success without opening any hardware, so the sound layer goes on to use this device.
    bool Init () override { return true; }
    void SetListenerParams (float rolloff, float minScale, float maxScale, float defaultRange) override {
        m_rolloff = rolloff;
        m_minScale = minScale;
        m_maxScale = maxScale;
        m_range = defaultRange;
    }
    // All the expected values are positive, so a -1 left over shows that the parameters were not
    // handed on.
    float m_rolloff = -1, m_minScale = -1, m_maxScale = -1, m_range = -1;
};

class DlgDevTest : public DlgCustomizeTest {
protected:
    void SetUp () override {
        DlgCustomizeTest::SetUp();
        // The running sound layer is shut down first. The double has to be registered and selected
        // before SndInit starts the layer again.
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_FMOD, &m_device);
        SndSetDeviceSetting(SND_DEVICE_FMOD);
        SndInit(1);
    }
    void TearDown () override {
        // The sound layer is stopped before the device is swapped back, so it has let go of
        // m_device by the time the fixture is destroyed.
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_FMOD, SndGetFmodDevice());
        SndSetDeviceSetting(SND_DEVICE_NULL);
        SndResetSettings();
        DlgCustomizeTest::TearDown();
    }
    // Does by hand what a drag does: sets the slider and then reports the change. The dialog
    // applies the value on the notification, and the casts keep negative values intact.
    static void Slide (FrameId dialog, uint32_t code, int32_t value) {
        const FrameId slider = FrameGetChild(dialog, code);
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
    static int32_t SliderValue (FrameId slider) {
        int32_t value = 0;
        FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    CListenerDevice m_device;
};

TEST_F(DlgDevTest, TheSoundDialogShowsAndAppliesTheDistanceModel) {
    // The same key opens and closes the dialog, so a second call further down removes it.
    GmViewOnDevKey(Root(), GM_DEV_KEY_SOUND);
    FrameId dialog = FrameGetChild(Root(), GM_VIEW_CHILD_DEV_SOUND);
    ASSERT_TRUE(dialog);
    // The fixed controls have codes 0 to 13, followed by three for each sound category. For
    // category c the slider is 15 + 3 * c and its value text 16 + 3 * c, so category 22 has 81 and
    // 82.
    for (uint32_t code = 0; code < 14 + 3 * DLG_DEV_SOUND_CATEGORIES; ++code)
        ASSERT_TRUE(FrameGetChild(dialog, code)) << code;
    Turn();
    // The form: rows 24 apart from 24 units below the top, the slider 84 in and 256 wide.
    EXPECT_TRUE(SameBox(RectOf(dialog), { 0, 0, 404, 24 + 24 * 27 + 48 }));
    FrameRectF client;
    FrameGetClientRect(&client, dialog);
    // y grows upwards, so rows are counted down from the client height. Row n has its lower edge
    // at top - 24 - 24 * n - 24: child 4 is in row 1 and child 13 in row 4.
    const float top = client.y1 - client.y0;
    EXPECT_TRUE(SameBox(RectOf(FrameGetChild(dialog, 4)), { 84, top - 48 - 24, 256, 24 }));
    EXPECT_TRUE(SameBox(RectOf(FrameGetChild(dialog, 13)), { 212, top - 120 - 24, 192, 24 }));

    // The two distances are products of the settings above them: 30% of 90 is 27, and 1200% of 90
    // is 1080.
    const struct {
        uint32_t        code;
        const wchar_t * text;
    } shown[] = { { 2, L"1.00" }, { 5, L"30%" }, { 8, L"1200%" }, { 11, L"90'" }, { 12, L"DefMinDist: 27.00'" },
                  { 13, L"DefMaxDist: 1080.00'" }, { 16, L"0" }, { 16 + 3 * 22, L"0" } };
    for (const auto & s : shown)
        EXPECT_EQ(std::wstring(s.text), TextOf(FrameGetChild(dialog, s.code))) << s.code;

    // The slider counts in hundredths, so 250 is a rolloff of 2.5. Moving it hands over the full
    // set of parameters, including those left unchanged.
    Slide(dialog, 1, 250);
    EXPECT_EQ(L"2.50", TextOf(FrameGetChild(dialog, 2)));
    EXPECT_FLOAT_EQ(2.5f, m_device.m_rolloff);
    EXPECT_FLOAT_EQ(0.3f, m_device.m_minScale);
    EXPECT_FLOAT_EQ(12.0f, m_device.m_maxScale);
    EXPECT_FLOAT_EQ(1080.0f, m_device.m_range);
    // A range of 50 changes both products: 0.3 * 50 = 15 and 12 * 50 = 600. The device is given
    // the larger as its default range.
    Slide(dialog, 10, 50);
    EXPECT_EQ(L"DefMinDist: 15.00'", TextOf(FrameGetChild(dialog, 12)));
    EXPECT_FLOAT_EQ(600.0f, m_device.m_range);
    Slide(dialog, 15 + 3 * 22, -1234);
    EXPECT_EQ(L"-1234", TextOf(FrameGetChild(dialog, 16 + 3 * 22)));

    // Kept for the session: the next opening shows them again.
    GmViewOnDevKey(Root(), GM_DEV_KEY_SOUND);
    EXPECT_FALSE(FrameGetChild(Root(), GM_VIEW_CHILD_DEV_SOUND));
    GmViewOnDevKey(Root(), GM_DEV_KEY_SOUND);
    // This is a new dialog, so the old frame id no longer serves, and the values shown must have
    // been kept outside it.
    dialog = FrameGetChild(Root(), GM_VIEW_CHILD_DEV_SOUND);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(250, SliderValue(FrameGetChild(dialog, 1)));
    EXPECT_EQ(-1234, SliderValue(FrameGetChild(dialog, 15 + 3 * 22)));
    EXPECT_EQ(L"2.50", TextOf(FrameGetChild(dialog, 2)));

    // One at a time.
    EXPECT_EXIT(FrameCreate(Root(), 0, 903, DlgDevSoundProc, nullptr, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("!s_instance\\+\\+"));
    // The settings last longer than the dialog, so they are put back by hand to 1.00, 90 and 0 for
    // later tests. The death check runs in a process of its own and leaves this dialog in place.
    Slide(dialog, 1, 100);
    Slide(dialog, 10, 90);
    Slide(dialog, 15 + 3 * 22, 0);
    FrameDestroy(dialog);
}

TEST_F(DlgDevTest, EachTextStyleIsDescribed) {
    // The first row has no effects, so a bare 0 is shown; the second lists two by name. The third
    // goes past what has a name: style 14, font 9 and the upper effect bit each come out as a
    // question mark, while the bold bit is still named.
    const struct {
        unsigned        index;
        ConstTextStyle  style;
        const wchar_t * text;
    } cases[] = {
        { 0, { 0, 0, 0xF0, 0xF0, 0xF0, L"Body" },
          L"    * Style: BODY (0)\n    * Font: BODY (0)\n    * Effects: 0\n"
          L"    * Color (RGB): 0xF0F0F0 (240, 240, 240)\n    * Height: 16.0\n\n" },
        { 6, { 2, 0x11, 255, 0, 16, L"" },
          L"    * Style: TITLEBAR (6)\n    * Font: TITLEBAR (2)\n    * Effects: 0x11 (Bold, Shadow)\n"
          L"    * Color (RGB): 0xFF010 (255, 0, 16)\n    * Height: 16.0\n\n" },
        { 14, { 9, 0x201, 1, 2, 3, L"" },
          L"    * Style: ? (14)\n    * Font: ? (9)\n    * Effects: 0x201 (Bold, ?)\n"
          L"    * Color (RGB): 0x123 (1, 2, 3)\n    * Height: 16.0\n\n" },
    };
    for (const auto & c : cases) {
        TArray<wchar_t> text;
        // The height is passed in separately, as it isn't part of the style record.
        DlgDevTextDescribeStyle(c.index, c.style, 16.0f, &text);
        EXPECT_EQ(std::wstring(c.text), std::wstring(text.Ptr())) << c.index;
    }

    GmViewOnDevKey(Root(), GM_DEV_KEY_TEXT);
    const FrameId dialog = FrameGetChild(Root(), GM_VIEW_CHILD_DEV_TEXT);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Until([&] { return std::wstring(FrameGetTitleText(dialog)) == L"DlgDevText"; }));
    FrameId list = 0;
    // The items are children of the view's inner page, so that frame is fetched before they are
    // counted.
    FrameSendMsg(FrameGetChild(dialog, 0), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    ASSERT_TRUE(list);
    unsigned items = 0;
    for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
         item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
        ++items;
    EXPECT_EQ(3 * CONST_TEXT_STYLES, items) << "a sample and a description per style, then the colours";
    // The key that opened the dialog closes it again, so nothing is left on the root.
    GmViewOnDevKey(Root(), GM_DEV_KEY_TEXT);
    EXPECT_FALSE(FrameGetChild(Root(), GM_VIEW_CHILD_DEV_TEXT));
}

} // namespace
