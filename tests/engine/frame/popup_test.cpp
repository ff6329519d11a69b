// Popups and overlays, state inheritance and the state hooks.
#include "frametest.h"

using namespace frametest;

namespace {

std::vector<FrameId> Popups () {
    TArray<Frame *> frames;
    FramePopupsCollect(&frames);
    std::vector<FrameId> ids;
    for (unsigned i = 0; i < frames.Count(); ++i)
        ids.push_back(FrameGetId(frames[i]));
    return ids;
}

const uint32_t POPUP = FRAME_STYLE_POPUP;

} // namespace

TEST_F(FrameTest, ActivationBringsAPopupToTheFront) {
    const FrameId a = Create(0, 'A', POPUP);
    // A new popup goes to the front and is activated before any class of it is in
    // dispatch, so neither it nor the old front hears of it (a tooltip appearing over
    // a window leaves the window active).
    const FrameId b = Create(0, 'B', POPUP);
    EXPECT_EQ("", g_trace.WithValues({ FRAME_MSG_ACTIVATE }));
    EXPECT_EQ((std::vector<FrameId> { a, b }), Popups());

    // The front popup again: 0 then 1.
    g_trace.Clear();
    FrameDrawOrderTakeStale();
    FrameActivate(b);
    EXPECT_EQ("B2:0 B2:1", g_trace.WithValues({ FRAME_MSG_ACTIVATE }));
    EXPECT_FALSE(FrameDrawOrderTakeStale());

    // A frame inside a popup activates the popup.
    const FrameId inner = Create(a, 'X');
    g_trace.Clear();
    FrameActivate(inner);
    EXPECT_EQ("B2:0 A2:1", g_trace.WithValues({ FRAME_MSG_ACTIVATE }));
    EXPECT_EQ((std::vector<FrameId> { b, a }), Popups());
    EXPECT_TRUE(FrameDrawOrderTakeStale());

    // A frame in no popup only deactivates the front one.
    const FrameId plain = Create(0, 'P');
    g_trace.Clear();
    FrameActivate(plain);
    EXPECT_EQ("A2:0", g_trace.WithValues({ FRAME_MSG_ACTIVATE }));
    EXPECT_EQ((std::vector<FrameId> { b, a }), Popups());
}

TEST_F(FrameTest, DestroyingPopupsHandsOnActivation) {
    const FrameId a = Create(0, 'A', POPUP);
    const FrameId b = Create(0, 'B', POPUP);
    const FrameId c = Create(0, 'C', POPUP);

    // The front popup hears its deactivation before its destruction; the one behind takes over.
    g_trace.Clear();
    FrameDestroy(c);
    EXPECT_EQ("C2:0 B2:1 C11:0", g_trace.WithValues({ FRAME_MSG_ACTIVATE, FRAME_MSG_DESTROY }));
    EXPECT_EQ((std::vector<FrameId> { a, b }), Popups());

    // One behind the front: no activation at all.
    g_trace.Clear();
    FrameDestroy(a);
    EXPECT_EQ("A11:0", g_trace.WithValues({ FRAME_MSG_ACTIVATE, FRAME_MSG_DESTROY }));
    EXPECT_EQ((std::vector<FrameId> { b }), Popups());

    // The last one: deactivated, nothing to activate.
    g_trace.Clear();
    FrameDestroy(b);
    EXPECT_EQ("B2:0 B11:0", g_trace.WithValues({ FRAME_MSG_ACTIVATE, FRAME_MSG_DESTROY }));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(FrameTest, TooltipStaysInFrontAndTheDragFrameRightBehindIt) {
    // A popup created while the tooltip is the only popup goes behind it.
    const FrameId tip = Create(0, 'T', POPUP, FRAME_CODE_TOOLTIP);
    const FrameId a = Create(0, 'A', POPUP);
    EXPECT_EQ((std::vector<FrameId> { a, tip }), Popups());
    const FrameId b = Create(0, 'B', POPUP);
    EXPECT_EQ((std::vector<FrameId> { a, b, tip }), Popups());
    FrameActivate(a);
    EXPECT_EQ((std::vector<FrameId> { b, a, tip }), Popups());

    // A new drag frame arrives at the front and the tooltip goes back in front of it.
    const FrameId drag = Create(0, 'D', POPUP, FRAME_CODE_DRAG);
    EXPECT_EQ((std::vector<FrameId> { b, a, drag, tip }), Popups());
    FrameActivate(b);
    EXPECT_EQ((std::vector<FrameId> { a, b, drag, tip }), Popups());
    FrameActivate(drag);
    FrameActivate(tip);
    EXPECT_EQ((std::vector<FrameId> { a, b, drag, tip }), Popups());

    // Without a tooltip the drag frame stays in front of every popup.
    FrameDestroy(tip);
    FrameDestroy(drag);
    const FrameId drag2 = Create(0, 'D', POPUP, FRAME_CODE_DRAG);
    EXPECT_EQ((std::vector<FrameId> { a, b, drag2 }), Popups());
    FrameActivate(a);
    EXPECT_EQ((std::vector<FrameId> { b, a, drag2 }), Popups());
    // A popup that merely carries the drag code further down the tree is an ordinary one.
    const FrameId nested = Create(a, 'N', POPUP, FRAME_CODE_DRAG);
    EXPECT_EQ((std::vector<FrameId> { b, a, nested, drag2 }), Popups());
}

TEST_F(FrameTest, OverlaysInCreationOrder) {
    const FrameId a = Create(0, 'A', FRAME_STYLE_OVERLAY);
    const FrameId b = Create(a, 'B', FRAME_STYLE_OVERLAY);
    const FrameId c = Create(0, 'C', FRAME_STYLE_OVERLAY);
    FrameDestroy(b);
    TArray<Frame *> frames;
    FrameOverlaysCollect(&frames);
    ASSERT_EQ(2u, frames.Count());
    EXPECT_EQ(a, FrameGetId(frames[0]));
    EXPECT_EQ(c, FrameGetId(frames[1]));
    EXPECT_TRUE(Popups().empty());
}

TEST_F(FrameTest, EnabledAndVisibleInheritUpTheTree) {
    // A disabled dialog disables its children but not a popup inside it.
    const FrameId dialog = Create(0, 'G', FRAME_STYLE_DISABLED);
    const FrameId control = Create(dialog, 'C');
    const FrameId popup = Create(dialog, 'P', POPUP);
    const FrameId inPopup = Create(popup, 'C');
    EXPECT_FALSE(FrameIsEnabled(dialog));
    EXPECT_TRUE(FrameIsEnabled(control));
    EXPECT_FALSE(FrameIsEnabledInherited(control));
    EXPECT_TRUE(FrameIsEnabledInherited(popup));
    EXPECT_TRUE(FrameIsEnabledInherited(inPopup));

    // Hidden by an ancestor: shown but not visible.
    const FrameId hidden = Create(0, 'H', FRAME_STYLE_HIDDEN);
    const FrameId child = Create(hidden, 'C');
    EXPECT_FALSE(FrameIsShown(hidden));
    EXPECT_TRUE(FrameIsShown(child));
    EXPECT_FALSE(FrameIsVisible(child));
    EXPECT_TRUE(FrameIsVisible(control));
    EXPECT_FALSE(FrameIsFocused(child));
    EXPECT_FALSE(FrameIsMouseOver(child));
    EXPECT_FALSE(FrameIsDestroying(child));
    EXPECT_EQ(FRAME_STYLE_HIDDEN, FrameTestStyles(hidden, 0xFF));

    FrameSetUserData(child, 0xABCD);
    EXPECT_EQ(0xABCDu, FrameGetUserData(child));
    EXPECT_EQ(0u, FrameGetUserData(control));
}

namespace {

struct HookCall {
    unsigned part;
    FrameId  frame;
    uint32_t state;
    uint32_t changed;
};
std::vector<HookCall> s_hookCalls;

template <unsigned PART>
void RecordHook (Frame * frame, uint32_t state, uint32_t changed) {
    s_hookCalls.push_back({ PART, FrameGetId(frame), state, changed });
}

} // namespace

TEST_F(FrameTest, StateChangesReachEveryPartInOrder) {
    const FrameStateHook hooks[FRAME_STATE_PARTS] = {
        RecordHook<FRAME_STATE_PART_CACHE>, RecordHook<FRAME_STATE_PART_CONTENT>, RecordHook<FRAME_STATE_PART_KEY>,
        RecordHook<FRAME_STATE_PART_MOUSE>, RecordHook<FRAME_STATE_PART_TEXT>,
    };
    FrameStateHook previous[FRAME_STATE_PARTS];
    for (unsigned part = 0; part < FRAME_STATE_PARTS; ++part)
        previous[part] = FrameStateSetHook(part, hooks[part]);
    s_hookCalls.clear();

    // Hidden from its style, then created, then destroyed.
    const FrameId id = Create(0, 'A', FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    Frame * frame = FrameFromId(id);
    FrameStateChange(frame, FRAME_STATE_FOCUSED, FRAME_STATE_HIDDEN, FRAME_STATE_DISABLED | FRAME_STATE_MOUSE_OVER);
    FrameDestroy(id);
    for (unsigned part = 0; part < FRAME_STATE_PARTS; ++part)
        FrameStateSetHook(part, previous[part]);

    static const struct { uint32_t state, changed; } s_changes[] = {
        { 0x4310, 0x0210 },     // style 0x1 hides, 0x2 disables
        { 0x4314, 0x0004 },     // created
        { 0x4164, 0x0270 },     // focus set, hidden cleared, disabled and mouse-over toggled
        { 0x416C, 0x0008 },     // destroying
    };
    ASSERT_EQ(ARRSIZE(s_changes) * FRAME_STATE_PARTS, s_hookCalls.size());
    for (unsigned i = 0; i < s_hookCalls.size(); ++i) {
        const HookCall & call = s_hookCalls[i];
        EXPECT_EQ(i % FRAME_STATE_PARTS, call.part) << i;
        EXPECT_EQ(id, call.frame) << i;
        EXPECT_EQ(s_changes[i / FRAME_STATE_PARTS].state, call.state) << i;
        EXPECT_EQ(s_changes[i / FRAME_STATE_PARTS].changed, call.changed) << i;
    }

    EXPECT_TRUE(FrameStateVisibilityChanged(0x4100, 0x0200));
    EXPECT_TRUE(FrameStateVisibilityChanged(0x4300, 0x0200));
    EXPECT_FALSE(FrameStateVisibilityChanged(0x4302, 0x0200));    // still clipped
    EXPECT_FALSE(FrameStateVisibilityChanged(0x4100, 0x0010));
}
