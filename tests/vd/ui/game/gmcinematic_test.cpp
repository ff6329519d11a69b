// The cinematic effects frame on the interface's fixture: the bar rule, a scene's start
// and end with the bars, the skip button and its count, captions and their timer, the
// title, the colour fades, the privileged letterbox key, and the client's messages out
// of order.
#include "vd/ui/uitest.h"
#include <cmath>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "base/os/win32/osinput.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "support/loglines.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmcinematiceffects.h"

using namespace uitest;

namespace gmcinematictest {

// Drives one cinematic effects frame with broadcast messages and reads the result off its child
// frames. The fixture builds the frame at the size of the root. Its helpers send a message and
// then run a turn, so that layout and timers have caught up before a test looks. A part is found
// by its child code, and a lookup that gives 0 means the part is gone.
const uint32_t CODE       = 962;

struct Rect {
    float x, y, w, h;
};
// The y axis runs upward in these rectangles: the bottom bar is expected at y 0 and the top bar at
// the screen height less one bar.
Rect RectOf (FrameId frame) {
    FramePointF at;
    FrameSizeF size;
    FrameGetRects(frame, &at, &size, nullptr, nullptr);
    return { at.x, at.y, size.w, size.h };
}

class GmCinematicTest : public UiTest {
protected:
    // The order matters: the root must exist before its size is read, and Make lays the frame out
    // with that size.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        FrameGetRootSize(&m_screen);
        Make(0);
    }
    // The frame goes first, so it never outlives the mission context or the base fixture.
    void TearDown () override {
        if (m_effects)
            FrameDestroy(m_effects);
        missiontest::ResetContext();
        UiTest::TearDown();
    }
    // Styles are given at creation, so a test that wants others replaces the frame. Child ids
    // taken from the old frame must not be used afterwards.
    void Make (uint32_t styles) {
        if (m_effects)
            FrameDestroy(m_effects);
        m_effects = FrameCreate(Root(), styles, CODE, GmCinematicEffectsProc, nullptr, nullptr);
        FrameSetRect(m_effects, { 0, 0 }, m_screen);
        Turn();
    }
    FrameId Part (uint32_t code) const { return FrameGetChild(m_effects, code); }
    // The flag travels as the pointer's own value, not as an address: 1 for a scene with its own
    // title, 0 for one that needs ours.
    void Begin (uint32_t ownTitle = 1) {
        Broadcast(CINEMATIC_UI_MSG_BEGIN, (const void *)(uintptr_t)ownTitle);
        Turn();
    }
    void End () {
        Broadcast(CINEMATIC_UI_MSG_END);
        Turn();
    }
    // Runs no turn by itself. Tests that call it directly either check the state at once or turn
    // the clock themselves.
    static void Broadcast (uint32_t msgId, const void * data = nullptr) {
        FrameBroadcastMsg(msgId, (void *)data, nullptr);
    }
    void Caption (const wchar_t coded[], uint32_t ms) {
        const CinematicSubtitle caption = { coded, ms };
        Broadcast(CINEMATIC_UI_MSG_SUBTITLE, &caption);
        Turn();
    }
    // Time passes in whole steps, so a total that is no multiple runs over: 120 at the default
    // step gives three turns, 150 ms.
    void Run (uint32_t totalMs, uint32_t stepMs = 50) {
        for (uint32_t t = 0; t < totalMs; t += stepMs)
            Turn(stepMs);
    }
    // B pressed and released with the modifiers held, as the window reports it.
    void KeyB (uint32_t modifiers) {
        // With the focus cleared, no control focused earlier is in line for the key.
        FrameSetFocus(0);
        const EventKeyData key = { OS_KEY_A + ('B' - 'A'), 0, modifiers };
        // The release follows the press so that a second call starts with the key up again.
        Raise(EVENT_KEY_DOWN, sizeof(key), &key);
        Raise(EVENT_KEY_UP, sizeof(key), &key);
        Turn();
    }
    // Uses the same function as the frame's layout checks expect; the function's own numbers are
    // pinned by the test of the bars below.
    float Bar () const { return GmCinematicCalcBar(m_screen.w, m_screen.h); }

    FrameSizeF m_screen = {};
    FrameId    m_effects = 0;
};

TEST(GmCinematicBars, TheBarsTakeWhatTheWidePictureLeaves) {
    // The cases fit a picture of width / 1.85, with the rest of the height split between two bars,
    // and each bar held between an eighth and a quarter of the height. For 1024 x 768: 768 -
    // 553.51 = 214.49, halved 107.24. For 600 x 800 the half would be 237.84, cut to 200.
    const struct { float w, h, bar; } cases[] = {
        { 800, 600, 83.7838f },         // 600 - 432.43 = 167.57, halved
        { 1024, 768, 107.2432f },
        { 1920, 1080, 67.5f },          // 42.16 is raised to 1080 / 8
        { 600, 800, 200 },              // a tall screen: at most half the height
    };
    for (const auto & c : cases)
        EXPECT_NEAR(c.bar, GmCinematicCalcBar(c.w, c.h), 0.001f) << c.w << " x " << c.h;
}

TEST_F(GmCinematicTest, ASceneBringsBarsAndSkipAndItsEndTakesThem) {
    Begin();
    const FrameId bottom = Part(GM_CINEMATIC_CHILD_BAR_BOTTOM), top = Part(GM_CINEMATIC_CHILD_BAR_TOP);
    const FrameId skip = Part(GM_CINEMATIC_CHILD_SKIP);
    ASSERT_TRUE(bottom && top && skip);
    ASSERT_TRUE(Part(GM_CINEMATIC_CHILD_SKIP_COUNT));
    const float bar = Bar();
    const Rect b = RectOf(bottom), t = RectOf(top), s = RectOf(skip);
    EXPECT_FLOAT_EQ(0, b.x);
    EXPECT_FLOAT_EQ(0, b.y);
    EXPECT_FLOAT_EQ(m_screen.w, b.w);
    EXPECT_NEAR(bar, b.h, 0.01f);
    EXPECT_NEAR(m_screen.h - bar, t.y, 0.01f);
    EXPECT_NEAR(bar, t.h, 0.01f);
    // The skip button sits in the bottom bar's right corner.
    EXPECT_NEAR(m_screen.w, s.x + s.w, 0.01f);
    EXPECT_FLOAT_EQ(0, s.y);
    EXPECT_LE(s.h, bar + 0.01f);
    EXPECT_GT(s.w, 0);
    // A scene with its own title gets no title of ours, and no fade to black.
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_TITLE));
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_FADE));

    End();
    // The caption is in the list although none was shown: the end must leave no part of a scene
    // behind.
    for (uint32_t code : { GM_CINEMATIC_CHILD_BAR_BOTTOM, GM_CINEMATIC_CHILD_BAR_TOP, GM_CINEMATIC_CHILD_SKIP,
                           GM_CINEMATIC_CHILD_SKIP_COUNT, GM_CINEMATIC_CHILD_CAPTION })
        EXPECT_FALSE(Part(code)) << "child " << code;
}

TEST_F(GmCinematicTest, WithoutItsOwnTitleTheSceneStartsBlackUnderOurTitle) {
    Begin(0);
    const FrameId fade = Part(GM_CINEMATIC_CHILD_FADE);
    ASSERT_TRUE(fade);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(fade));
    ASSERT_TRUE(Part(GM_CINEMATIC_CHILD_TITLE));
    End();
    // The title goes with the scene at once, while the black overlay outlives it and fades on its
    // own timer.
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_TITLE));
    // The black lifts over half a second, and the overlay goes with it.
    Run(300);
    // 300 of the 500 ms have passed, so the overlay must still be there; the assert also guards
    // the opacity read below.
    ASSERT_TRUE(Part(GM_CINEMATIC_CHILD_FADE));
    EXPECT_LT(FrameGetOpacity(Part(GM_CINEMATIC_CHILD_FADE)), 1);
    Run(400);
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_FADE));
}

TEST_F(GmCinematicTest, StartAndEndOutOfPairAreLoggedAndIgnored) {
    // The collector has to exist before the first stray message, or its line would be missed.
    CLogLines log;
    End();
    EXPECT_TRUE(log.Saw(L"never began"));
    Begin();
    const FrameId skip = Part(GM_CINEMATIC_CHILD_SKIP);
    Begin();
    EXPECT_TRUE(log.Saw(L"while one runs"));
    // The same id shows that the second start did not rebuild the button.
    EXPECT_EQ(skip, Part(GM_CINEMATIC_CHILD_SKIP));
    // A single end is enough: the ignored start is not counted as a nested scene.
    End();
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_SKIP));
    // A count with no scene has nowhere to go.
    const uint32_t count[] = { 2, 3 };
    Broadcast(CINEMATIC_UI_MSG_SKIP_COUNT, count);
    EXPECT_TRUE(log.Saw(L"skip count without a scene"));
}

TEST_F(GmCinematicTest, TheSkipCountShowsCentredInTheTopBarAndZeroHidesIt) {
    Begin();
    const FrameId count = Part(GM_CINEMATIC_CHILD_SKIP_COUNT);
    // The count's frame is made with the scene but stays hidden until a count arrives.
    EXPECT_FALSE(FrameIsShown(count));
    const uint32_t two[] = { 2, 4 };
    Broadcast(CINEMATIC_UI_MSG_SKIP_COUNT, two);
    Turn();
    EXPECT_TRUE(FrameIsShown(count));
    // The texts are compared in coded form; only the first of the two numbers sent goes into the
    // expected text.
    EXPECT_EQ(std::wstring(TextEncode(756, TEXT_PARAM_NUM_FIRST, 2, 0)), CodedText(count));
    const Rect r = RectOf(count);
    EXPECT_NEAR(m_screen.w / 2, r.x + r.w / 2, 0.5f);
    EXPECT_NEAR(m_screen.h - Bar() / 2, r.y + r.h / 2, 0.5f);
    const uint32_t none[] = { 0, 4 };
    // No turn follows, so the hiding must take effect within the message itself.
    Broadcast(CINEMATIC_UI_MSG_SKIP_COUNT, none);
    EXPECT_FALSE(FrameIsShown(count));
}

TEST_F(GmCinematicTest, AClickOnSkipDisablesTheButton) {
    Begin();
    const FrameId skip = Part(GM_CINEMATIC_CHILD_SKIP);
    // Enabled to begin with, so the disabling seen below is the click's doing.
    ASSERT_TRUE(FrameIsEnabled(skip));
    FrameSendMsg(skip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsEnabled(skip));
    End();
    // The server may also say no more skipping.
    Begin();
    Broadcast(CINEMATIC_UI_MSG_NO_SKIP);
    EXPECT_FALSE(FrameIsEnabled(Part(GM_CINEMATIC_CHILD_SKIP)));
}

TEST_F(GmCinematicTest, ASecondCaptionReplacesTheFirstAndRestartsItsTimer) {
    Begin();
    // The coded strings are kept in locals because Caption passes on only a pointer to them.
    const std::wstring first = TextEncode(8, TEXT_PARAM_STR_FIRST, L"First line", 0);
    const std::wstring second = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Second line", 0);
    Caption(first.c_str(), 1000);
    ASSERT_TRUE(Part(GM_CINEMATIC_CHILD_CAPTION));
    // The second caption comes about 700 ms in and so runs to about 1700. The check at 1400 would
    // fail on the first one's timer, and the last run reaches 1800, past both.
    Run(700);
    Caption(second.c_str(), 1000);
    Run(700);
    // 1.4 s after the first: the second's own second has not run out.
    const FrameId caption = Part(GM_CINEMATIC_CHILD_CAPTION);
    ASSERT_TRUE(caption);
    TArray<wchar_t> coded;
    FrameSendMsg(caption, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(second, std::wstring(coded.Ptr()));
    // Centred in the bottom bar.
    const Rect r = RectOf(caption);
    EXPECT_NEAR(m_screen.w / 2, r.x + r.w / 2, 0.5f);
    EXPECT_NEAR(Bar() / 2, r.y + r.h / 2, 0.5f);
    EXPECT_LE(r.w, 0.8f * m_screen.w + 0.5f);
    Run(400);
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_CAPTION));
}

TEST_F(GmCinematicTest, FadesToAColourAtOnceOrOverTime) {
    // No time: the colour at once.
    const uint32_t now[] = { 0, 0xFFFF0000, 7 };
    // The first word holds the bits of a float number of seconds; integer 0 and 0.0f have the same
    // bits, so it can be written plainly here.
    Broadcast(CINEMATIC_UI_MSG_FADE_OUT, now);
    Turn();
    const FrameId fade = Part(GM_CINEMATIC_CHILD_FADE);
    ASSERT_TRUE(fade);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(fade));
    // The colour holds without further messages until a fade in is sent.
    Run(500);
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(fade));
    // Back from the colour over a second; the overlay then goes.
    const float second = 1;
    Broadcast(CINEMATIC_UI_MSG_FADE_IN, &second);
    Run(500);
    EXPECT_GT(FrameGetOpacity(fade), 0.2f);
    EXPECT_LT(FrameGetOpacity(fade), 0.8f);
    Run(700);
    EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_FADE));
    // Over two seconds: half way after one.
    uint32_t slow[] = { 0, 0xFF000000, 7 };
    const float two = 2;
    // Copies the float's bits into the word. Assigning would store the integer 2, which read as a
    // float is almost zero, and the fade would be over at once.
    memcpy(&slow[0], &two, sizeof(two));
    Broadcast(CINEMATIC_UI_MSG_FADE_OUT, slow);
    Run(1000);
    EXPECT_NEAR(0.5f, FrameGetOpacity(Part(GM_CINEMATIC_CHILD_FADE)), 0.1f);
}

TEST_F(GmCinematicTest, TheViewOpeningWithASceneStartsBlack) {
    // No scene start is sent: the black comes from the style alone.
    Make(GM_CINEMATIC_STYLE_ENTRY);
    ASSERT_TRUE(Part(GM_CINEMATIC_CHILD_FADE));
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(Part(GM_CINEMATIC_CHILD_FADE)));
}

TEST_F(GmCinematicTest, APrivilegedPlayerTogglesTheBarsWithCtrlShiftB) {
    const struct { bool privileged; uint32_t modifiers; bool toggles; } cases[] = {
        { true, FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT, true },
        { true, FRAME_MODIFIER_CTRL, false },
        { false, FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT, false },
    };
    for (const auto & c : cases) {
        // The flag lives in the shared mission context, so each case sets or clears it rather than
        // inheriting the one before.
        if (c.privileged)
            missiontest::Context().playerFlags |= MISSION_PLAYER_PRIVILEGED;
        else
            missiontest::Context().playerFlags &= ~MISSION_PLAYER_PRIVILEGED;
        // A new frame per case starts without bars, whatever the previous case left.
        Make(0);
        KeyB(c.modifiers);
        EXPECT_EQ(c.toggles, Part(GM_CINEMATIC_CHILD_BAR_BOTTOM) != 0) << c.privileged << " " << c.modifiers;
        // The second press takes the bars away where the first brought them; in the other cases
        // there are still none.
        KeyB(c.modifiers);
        EXPECT_FALSE(Part(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    }
    // The letterbox alone, by message.
    const uint32_t on = 1;
    // The last case left the player unprivileged and no scene runs, so the message needs neither.
    Broadcast(0x10000078, &on);
    EXPECT_TRUE(Part(GM_CINEMATIC_CHILD_BAR_BOTTOM) && Part(GM_CINEMATIC_CHILD_BAR_TOP));
}

} // namespace gmcinematictest
