// Keys and mouse fed posted window messages: presses, releases, moves, characters
// and keys reaching frames through the event context.
#include "inputtest.h"
#include <cstring>
#include "engine/event/evt_local.h"
#include "support/loglines.h"

using namespace frametest;

namespace {

// Posts window messages at interface points and compares the trace that a turn leaves. A trace
// entry is the frame procedure's letter followed by the message number, such as A34 for a button
// press on A; WithValues adds a value after a colon.
class MouseTest : public InputTest {
protected:
    // Two side-by-side frames: A at 100..300, B at 400..600 (both y 100..300).
    void TwoFrames () {
        m_a = Place(0, 'A', 100, 100, 200, 200);
        m_b = Place(0, 'B', 400, 100, 200, 200);
        Layout();
        g_trace.Clear();
    }
    // Creates a frame and gives it a rectangle relative to its parent. It does not lay out, so
    // Layout must run before a posted mouse message can hit the frame.
    static FrameId Place (FrameId parent, char proc, float x, float y, float w, float h, uint32_t styles = 0) {
        const FrameId id = Create(parent, proc, styles);
        FrameSetRect(id, { x, y }, { w, h });
        return id;
    }
    FrameId m_a = 0, m_b = 0;
};

const uint32_t PRESS_ETC[] = { FRAME_MSG_ACTIVATE, FRAME_MSG_BUTTON_DOWN, FRAME_MSG_NOTIFY, FRAME_MSG_CHILD_NOTIFY,
    FRAME_MSG_BUTTON_UP };

TEST_F(MouseTest, APressAndReleaseInAPopupEndToEnd) {
    const FrameId popup = Place(0, 'P', 100, 100, 400, 300, FRAME_STYLE_POPUP);
    const FrameId x = Place(popup, 'X', 0, 0, 200, 200);
    Place(0, 'Q', 500, 500, 100, 100, FRAME_STYLE_POPUP);     // in front at first
    Layout();
    g_trace.Clear();
    // The point (150, 150) lies in X, which covers 100 to 300 inside P. Q, made last, is in front
    // until the press, so the activation message goes to Q and then to P.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Post(WM_LBUTTONUP, 0, 150, 150);
    Turn();
    // Activation of the popup, the press with its click notification, the release.
    EXPECT_EQ("Q2 P2 X34 X47 P46 X44", g_trace.Of({ PRESS_ETC[0], PRESS_ETC[1], PRESS_ETC[2], PRESS_ETC[3],
        PRESS_ETC[4] }));
    EXPECT_EQ("X47:5 P46:5", g_trace.WithValues({ FRAME_MSG_NOTIFY, FRAME_MSG_CHILD_NOTIFY }));
    EXPECT_EQ(x, FrameGetMouseFrame());
}

TEST_F(MouseTest, PostedKeysReachTheFocus) {
    TwoFrames();
    FrameSetFocus(m_a);
    g_trace.Clear();
    PostKey(WM_KEYDOWN, 'A');
    // The lParam carries the scan code from bit 16 and a repeat count of 1 in the low word. The
    // character is posted by hand so that it falls between press and release.
    PostMessageW(m_window, WM_CHAR, 'a', 0x1E << 16 | 1);
    PostKey(WM_KEYUP, 'A');
    Turn();
    // The character typed while the key is held; the pump's translation of the press
    // comes after the release, when no key the focus received is held.
    EXPECT_EQ("A30 A3 A32", g_trace.Of({ FRAME_MSG_KEY_DOWN, FRAME_MSG_CHAR, FRAME_MSG_KEY_UP }));
}

TEST_F(MouseTest, ASecondButtonGoesToTheOwner) {
    TwoFrames();
    // B accepts right presses, so when the second press goes to A it is because A holds the mouse
    // and not because B would refuse it.
    FrameSetMouseFlags(m_b, FRAME_MOUSE_RIGHT, 0);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Post(WM_MOUSEMOVE, MK_LBUTTON, 450, 150);
    Post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 450, 150);
    Post(WM_RBUTTONUP, MK_LBUTTON, 450, 150);
    Post(WM_LBUTTONUP, 0, 450, 150);
    Turn();
    // A keeps the mouse while its button is held: moves, the second press and both releases.
    EXPECT_EQ("A34 A42 A34 A44 A44", g_trace.Of({ FRAME_MSG_BUTTON_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_BUTTON_UP }));
    EXPECT_EQ(0u, g_trace.Count('B', FRAME_MSG_BUTTON_DOWN));
}

TEST_F(MouseTest, HoverWheelAndRelativeMoves) {
    TwoFrames();
    std::vector<FrameMouseFrameMsg> changes;
    std::vector<FrameMouseMsg> mouse;
    // S records the changes of mouse frame; B records its own wheel, relative and plain moves. The
    // vectors are captured by reference, which holds because TearDown clears the reactions before
    // it destroys the frames.
    Behave('S').react = [&changes](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_MOUSE_FRAME)
            changes.push_back(*(const FrameMouseFrameMsg *)data);
        return 0;
    };
    Behave('B').react = [&mouse](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_WHEEL || hdr.msgId == FRAME_MSG_MOUSE_RELATIVE || hdr.msgId == FRAME_MSG_MOUSE_MOVE)
            mouse.push_back(*(const FrameMouseMsg *)data);
        return 0;
    };
    const FrameId s = Create(0, 'S');
    FrameSubscribeMsg(s, FRAME_MSG_MOUSE_FRAME);
    Post(WM_MOUSEMOVE, 0, 150, 150);
    Post(WM_MOUSEMOVE, 0, 450, 150);
    Turn();
    // A hears 35 on entry and again on leaving, then B hears it on entry.
    EXPECT_EQ("A35 A35 B35", g_trace.Of({ FRAME_MSG_MOUSE_OVER }));
    EXPECT_TRUE(FrameIsMouseOver(m_b));
    EXPECT_FALSE(FrameIsMouseOver(m_a));
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(m_b, changes[1].newId);
    EXPECT_EQ(m_a, changes[1].oldId);
    // Local units from the client's lower-left corner.
    ASSERT_EQ(1u, mouse.size());
    // 450 - 400 and 150 - 100 give 50; the tolerance of 10 is one pixel.
    EXPECT_NEAR(50, mouse[0].x, 10);
    EXPECT_NEAR(50, mouse[0].y, 10);

    // The wheel reaches only a frame that takes it.
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 450, 150);
    Turn();
    EXPECT_EQ(0u, g_trace.Count('B', FRAME_MSG_WHEEL));
    FrameSetMouseFlags(m_b, FRAME_MOUSE_WHEEL, 0);
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 450, 150);
    Turn();
    ASSERT_EQ(1u, g_trace.Count('B', FRAME_MSG_WHEEL));
    // For a wheel message the button field holds the wheel delta, here the 120 from the high word
    // of wParam.
    EXPECT_EQ(120u, mouse.back().button);

    // Relative moves reach the frame holding the button, in units, with over 0.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 450, 150);
    Turn();
    // Relative mode is asked for while B holds button 0, so the press needs a turn of its own
    // first. Clearing the record makes mouse[0] the relative move.
    ASSERT_TRUE(FrameMouseBeginRelative(0));
    mouse.clear();
    Post(WM_MOUSEMOVE, MK_LBUTTON, 470, 150);
    Post(WM_LBUTTONUP, 0, 470, 150);
    Turn();
    ASSERT_EQ(1u, g_trace.Count('B', FRAME_MSG_MOUSE_RELATIVE));
    EXPECT_EQ(0u, mouse[0].over);
    EXPECT_FALSE(FrameFromId(m_b)->mouse.buttonState);
}

TEST_F(MouseTest, NothingBehindAModalFrameIsHit) {
    TwoFrames();
    Place(0, 'M', 700, 600, 100, 100, FRAME_STYLE_MODAL);
    Layout();
    g_trace.Clear();
    // This point is on A, well away from M, yet the press is lost: a modal frame shuts out the
    // others wherever the pointer is.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Post(WM_LBUTTONUP, 0, 150, 150);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 750, 650);
    Post(WM_LBUTTONUP, 0, 750, 650);
    Turn();
    EXPECT_EQ("M34 M44", g_trace.Of({ FRAME_MSG_BUTTON_DOWN, FRAME_MSG_BUTTON_UP }));
}

TEST_F(MouseTest, AnEphemeralFrameClosesOnAClickElsewhere) {
    TwoFrames();
    // E covers 100 to 150 in both directions, in the lower-left corner of A: (250, 250) hits A
    // alone, (110, 110) hits E, and (450, 150) hits B.
    const FrameId e = Place(m_a, 'E', 0, 0, 50, 50, FRAME_STYLE_EPHEMERAL);
    Layout();
    // Its parent (the control that opened it) and itself keep it.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 250, 250);
    Post(WM_LBUTTONUP, 0, 250, 250);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 110, 110);
    Post(WM_LBUTTONUP, 0, 110, 110);
    Turn();
    EXPECT_TRUE(FrameIsValid(e));
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 450, 150);
    Post(WM_LBUTTONUP, 0, 450, 150);
    Turn();
    EXPECT_FALSE(FrameIsValid(e));

    // Nothing hit closes it too, and so does the cancel key.
    const FrameId e2 = Place(m_a, 'E', 0, 0, 50, 50, FRAME_STYLE_EPHEMERAL);
    Layout();
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 900, 700);
    Post(WM_LBUTTONUP, 0, 900, 700);
    Turn();
    EXPECT_FALSE(FrameIsValid(e2));
    const FrameId e3 = Place(m_a, 'E', 0, 0, 50, 50, FRAME_STYLE_EPHEMERAL);
    PostKey(WM_KEYDOWN, VK_ESCAPE);
    PostKey(WM_KEYUP, VK_ESCAPE);
    Turn();
    EXPECT_FALSE(FrameIsValid(e3));
}

std::string s_drag;

// A answers every drop query with `answer` and logs the drag messages of A and B.
void DragLog (char name, uint32_t answer) {
    Behave(name).react = [name, answer](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        // For the hover message data is a plain number, so msg must be read only in the cases that
        // carry a drag message.
        const FrameDragMsg * msg = (const FrameDragMsg *)data;
        switch (hdr.msgId) {
        case FRAME_MSG_DROP_QUERY:
            *(uint32_t *)msg->answer = answer;
            s_drag += std::string(" ") + name + "40";
            break;
        case FRAME_MSG_DROP:
            s_drag += std::string(" ") + name + "38:" + std::to_string(*(uint32_t *)msg->answer);
            break;
        case FRAME_MSG_DRAG_END:
            // At the end of a drag the answer is the value itself; in the query and the drop it is
            // a pointer to the value.
            s_drag += std::string(" ") + name + "36:" + std::to_string((uint32_t)msg->answer);
            break;
        case FRAME_MSG_DROP_HOVER:
            s_drag += std::string(" ") + name + "39:" + std::to_string((uintptr_t)data);
            break;
        }
        return 0;
    };
}

TEST_F(MouseTest, DropsOnReleaseOrOnTheNextPress) {
    TwoFrames();
    FrameSetDragTarget(m_b, true);
    DragLog('A', 0);
    struct Case {
        uint32_t     flags;
        uint32_t     answer;
        const char * expected;
    };
    const Case cases[] = {
        // Flag bit 0 clear: the release over B drops; B answered 5, so it gets 38.
        { 0, 5, " B39:1 B40 B40 B38:5 A36:5 B39:0" },
        // An answer of 0: no 38, and the source hears 0.
        { 0, 0, " B39:1 B40 B40 A36:0 B39:0" },
        // Flag bit 0 set: the next press drops, and that press reaches nobody.
        { FRAME_DRAG_DROP_ON_PRESS, 7, " B39:1 B40 B40 B38:7 A36:7 B39:0" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.expected);
        DragLog('B', c.answer);
        Post(WM_MOUSEMOVE, 0, 150, 150);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
        Turn();
        FrameDragBegin(m_a, 0, c.flags, 42, "data", 5);
        // Only what follows the start counts. The two B40 entries are two queries; the drop and
        // the end carry B's answer, and the hover is taken back last.
        s_drag.clear();
        g_trace.Clear();
        Post(WM_MOUSEMOVE, MK_LBUTTON, 450, 150);
        // With the flag set the release over B must leave the drag running. The extra turn handles
        // the dropping press before its own release is posted, so the count shows that B did not
        // hear it.
        if (c.flags) {
            Post(WM_LBUTTONUP, 0, 450, 150);
            Post(WM_LBUTTONDOWN, MK_LBUTTON, 450, 150);
            Turn();
            EXPECT_EQ(0u, g_trace.Count('B', FRAME_MSG_BUTTON_DOWN));
            Post(WM_LBUTTONUP, 0, 450, 150);
        }
        else {
            Post(WM_LBUTTONUP, 0, 450, 150);
        }
        Turn();
        EXPECT_EQ(c.expected, s_drag);
        Post(WM_MOUSEMOVE, 0, 900, 700);
        Turn();
    }

    // The cancel key ends a drag with answer 0.
    DragLog('B', 3);
    // The pointer still stands at (900, 700), away from B, so B's answer of 3 plays no part.
    FrameDragBegin(m_a, 0, 0, 1, nullptr, 0);
    s_drag.clear();
    PostKey(WM_KEYDOWN, VK_ESCAPE);
    PostKey(WM_KEYUP, VK_ESCAPE);
    Turn();
    EXPECT_EQ(" A36:0", s_drag);
}

TEST_F(MouseTest, ExtraButtonsAreKeysAndDisablingReleasesPresses) {
    TwoFrames();
    // XBUTTON1 arrives as key FRAME_KEY_CODE_BUTTON + 3. It goes to B by registration although the
    // pointer is over A, and no button press is sent for it.
    FrameRegisterKey(m_b, FRAME_KEY_CODE_BUTTON + 3, 0);
    Post(WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1), 150, 150);
    Post(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 150, 150);
    Turn();
    EXPECT_EQ("B30 B32", g_trace.Of({ FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP, FRAME_MSG_BUTTON_DOWN }));

    g_trace.Clear();
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Turn();
    // Disabling A releases its held button at once. The trace is not cleared before the real
    // release, so the same text twice shows that the release adds no second A44.
    FrameStateChange(FrameFromId(m_a), FRAME_STATE_DISABLED, 0, 0);
    EXPECT_EQ("A34 A44", g_trace.Of({ FRAME_MSG_BUTTON_DOWN, FRAME_MSG_BUTTON_UP }));
    Post(WM_LBUTTONUP, 0, 150, 150);
    Turn();
    EXPECT_EQ("A34 A44", g_trace.Of({ FRAME_MSG_BUTTON_DOWN, FRAME_MSG_BUTTON_UP }));
}

TEST_F(MouseTest, HandlersDestroyingFramesMidEventReachNoAssertion) {
    TwoFrames();
    // A destroys B and itself on its press; B destroys A on hover; any order of input.
    const FrameId a = m_a, b = m_b;
    // A destroys B and then itself inside its own press handler. The messages posted after that
    // press are routed with both frames gone; the release posted before it has no press to match.
    Behave('A').react = [a, b](const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_BUTTON_DOWN) {
            FrameDestroy(b);
            FrameDestroy(a);
        }
        return 0;
    };
    Post(WM_MOUSEMOVE, 0, 150, 150);
    Post(WM_LBUTTONUP, 0, 150, 150);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);
    Post(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 450, 150);
    Post(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 450, 150);
    Post(WM_LBUTTONUP, MK_RBUTTON, 450, 150);
    Post(WM_RBUTTONUP, 0, 450, 150);
    Turn();
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FALSE(FrameIsValid(b));
    // Over nothing else, the root (a frame like any other) has the mouse.
    FrameMouseUpdate();
    EXPECT_EQ(m_root, FrameGetMouseFrame());
}

TEST_F(MouseTest, AfterTheMouseLeftTheWindowARerouteFindsNothingUnderIt) {
    TwoFrames();
    FrameSetTip(m_a, 0, Proc('T'), nullptr, 0);
    Post(WM_MOUSEMOVE, 0, 150, 150);
    Turn();
    ASSERT_EQ(m_a, FrameGetMouseFrame());
    ASSERT_TRUE(FrameGetChild(0, FRAME_CODE_TOOLTIP));
    PostMessageW(m_window, WM_MOUSELEAVE, 0, 0);
    Turn();
    EXPECT_EQ(0u, FrameGetMouseFrame());
    // A change under the last position routes it again: the mouse is still outside.
    Place(0, 'C', 700, 500, 50, 50);
    Layout();
    g_trace.Clear();
    // Routing by the remembered point (150, 150) would find A again and send it 35.
    FrameMouseUpdate();
    EXPECT_EQ(0u, FrameGetMouseFrame());
    EXPECT_EQ("", g_trace.Of({ FRAME_MSG_MOUSE_OVER }));
    EXPECT_FALSE(FrameGetChild(0, FRAME_CODE_TOOLTIP));
}

TEST_F(MouseTest, AFrameDestroyedWhenTheMouseLeavesAnotherIsNotTracked) {
    TwoFrames();
    const FrameId b = m_b;
    // Told that the mouse left it, A destroys B, the frame the mouse is moving onto.
    Behave('A').react = [b](const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        // The second move sends A this message with element 0 while B is the frame being entered,
        // so B dies in the middle of the change. Afterwards the mouse frame must be 0 rather than
        // the dead id.
        if (hdr.msgId == FRAME_MSG_MOUSE_TRACK && !((const FrameNonclientMsg *)data)->trackElement)
            FrameDestroy(b);
        return 0;
    };
    Post(WM_MOUSEMOVE, 0, 150, 150);
    Post(WM_MOUSEMOVE, 0, 450, 150);
    Turn();
    EXPECT_FALSE(FrameIsValid(b));
    EXPECT_EQ(0u, FrameGetMouseFrame());
    // C takes B's old place. It must hear the full entry, over, move and track, which shows that
    // nothing of B's entry is left behind.
    const FrameId c = Place(0, 'C', 400, 100, 200, 200);
    Layout();
    g_trace.Clear();
    Post(WM_MOUSEMOVE, 0, 460, 160);
    Turn();
    EXPECT_EQ(c, FrameGetMouseFrame());
    EXPECT_EQ("C35 C42 C41", g_trace.Of({ FRAME_MSG_MOUSE_OVER, FRAME_MSG_MOUSE_TRACK, FRAME_MSG_MOUSE_MOVE }));
}

TEST_F(MouseTest, CharactersGoToTheirRegistrationOrToTheFocusWhileItsKeyIsHeld) {
    TwoFrames();
    FrameSetFocus(m_a);
    FrameRegisterChars(m_b, 0);
    PostMessageW(m_window, WM_CHAR, 'x', 0x2D << 16 | 1);
    Turn();
    EXPECT_EQ("B3", g_trace.Of({ FRAME_MSG_CHAR }));

    // Without it, a character alone (its key went nowhere) is not typed into the focus.
    FrameUnregisterChars(m_b);
    g_trace.Clear();
    // Two characters are posted but one A3 is expected: the first comes with no key held and is
    // dropped, the second falls between press and release.
    PostMessageW(m_window, WM_CHAR, 'x', 0x2D << 16 | 1);
    PostKey(WM_KEYDOWN, 'X');
    PostMessageW(m_window, WM_CHAR, 'x', 0x2D << 16 | 1);
    PostKey(WM_KEYUP, 'X');
    Turn();
    EXPECT_EQ("A30 A3 A32", g_trace.Of({ FRAME_MSG_KEY_DOWN, FRAME_MSG_CHAR, FRAME_MSG_KEY_UP }));
}

TEST_F(MouseTest, MalformedPlayerInputIsLoggedAndDropped) {
    TwoFrames();
    // With A focused, B registered for characters and button 0 down, an event let through by
    // mistake would show up in the trace or in the state checked below.
    FrameSetFocus(m_a);
    FrameRegisterChars(m_b, 0);
    Post(WM_MOUSEMOVE, 0, 150, 150);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 150, 150);   // A holds button 0
    Turn();
    g_trace.Clear();

    // The fifth field is the mask of buttons held. For button 7 it is 1 | 0x80, button 0 plus bit
    // 7, so the mask agrees with the press and the refusal rests on the button number.
    auto mouse = [](uint32_t button, uint32_t buttons) {
        return EventMouseData{ button, 0, 0.15f, 0.2f, buttons, 0 };
    };
    const EventMouseData relative = mouse(EVENT_BUTTON_NONE, 0);
    const EventMouseData button7 = mouse(7, 1 | 0x80);
    const EventMouseData button9 = mouse(9, 1);
    const EventMouseData pressAgain = mouse(0, 1);
    const EventKeyData key117 = { 117, 0, 0 };
    const EventKeyData key500 = { 500, 0, 0 };
    // Composition heads {six state words, text bytes, run bytes, their sum} and what follows.
    const uint32_t textPastEnd[] = { 0, 0, 0, 0, 0, 0, 100, 0, 100, 0x00410041 };
    // Here the lengths agree: nine head words are 36 bytes, 12 bytes of runs follow, 48 in all.
    // The case above claims 100 bytes of text where 4 follow; the one below has 4 + 0 bytes but a
    // sum of 0.
    const uint32_t runsPastCount[] = { 0, 0, 0, 0, 0, 3, 0, 12, 12, 0, 0, 0 };
    const uint32_t sumWrong[] = { 0, 0, 0, 0, 0, 0, 4, 0, 0, 0x00410041, 0 };
    uint32_t candidates[11] = {};
    candidates[7] = 50;                         // 50 bytes of candidates said to follow
    const uint32_t reading[2] = { 1, 1 };
    struct Case {
        unsigned     id;
        unsigned     bytes;
        const void * data;
        const char * log;
    };
    const Case cases[] = {
        { EVENT_MOUSE_RELATIVE, sizeof(relative), &relative, "Relative mouse move without a button dropped" },
        { EVENT_BUTTON_DOWN, 8, &pressAgain, "Mouse event 29 of 8 bytes dropped" },
        { EVENT_MOUSE_MOVE, 0, nullptr, "Mouse event 31 of 0 bytes dropped" },
        { EVENT_BUTTON_DOWN, sizeof(button7), &button7, "Mouse event 29 for button 7 dropped" },
        { EVENT_BUTTON_UP, sizeof(button9), &button9, "Mouse event 32 for button 9 dropped" },
        { EVENT_BUTTON_DOWN, sizeof(pressAgain), &pressAgain, "Press of held button 0 dropped" },
        { EVENT_KEY_DOWN, 4, &key117, "Input event 25 of 4 bytes dropped" },
        { EVENT_KEY_DOWN, sizeof(key117), &key117, "Key event 25 for key 117 dropped" },
        { EVENT_KEY_UP, sizeof(key500), &key500, "Key event 26 for key 500 dropped" },
        { EVENT_CHAR, 2, &key117, "Input event 3 of 2 bytes dropped" },
        { EVENT_CURSOR, 0, nullptr, "Cursor event of 0 bytes dropped" },
        { EVENT_IME_COMPOSITION, sizeof(textPastEnd), textPastEnd, "Input-method event 23 of 40 bytes dropped" },
        { EVENT_IME_COMPOSITION, sizeof(runsPastCount), runsPastCount, "Input-method event 23 of 48 bytes dropped" },
        { EVENT_IME_COMPOSITION, sizeof(sumWrong), sumWrong, "Input-method event 23 of 44 bytes dropped" },
        { EVENT_IME_CANDIDATES, sizeof(candidates), candidates, "Input-method event 15 of 44 bytes dropped" },
        { EVENT_IME_READING, sizeof(reading), reading, "Input-method event 20 of 8 bytes dropped" },
        { EVENT_IME_MODE, 4, reading, "Input-method event 19 of 4 bytes dropped" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.log);
        CLogLines log;
        const EventPart part = { c.bytes, c.data };
        // The event goes straight into the queue, past the window messages, so its bytes are
        // exactly those of the table. An event of 0 bytes is posted with no part at all. Posting
        // succeeds; the drop happens in the turn.
        ASSERT_TRUE(m_context->queue.PostParts(c.id, m_context->queue.Source(), c.bytes ? 1 : 0, &part));
        Turn();
        EXPECT_TRUE(log.Saw(std::wstring(L"1:Frame: ") + std::wstring(c.log, c.log + strlen(c.log))));
        // Of without a list returns the whole trace. It was cleared once before the loop, so this
        // also catches a message left by an earlier case.
        EXPECT_EQ("", g_trace.Of());
        EXPECT_EQ(m_a, FrameGetFocus());
        EXPECT_EQ(m_a, FrameGetMouseFrame());
        EXPECT_EQ(1u, FrameFromId(m_a)->mouse.buttonState);
    }

    // The one real release ends the one press.
    Post(WM_LBUTTONUP, 0, 150, 150);
    Turn();
    EXPECT_EQ("A44", g_trace.Of({ FRAME_MSG_BUTTON_DOWN, FRAME_MSG_BUTTON_UP }));
    EXPECT_EQ(0u, FrameFromId(m_a)->mouse.buttonState);
}

} // namespace
