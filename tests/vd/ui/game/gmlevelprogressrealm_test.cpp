// The level bar against the realm's game server: a press on the bar with the first
// button targets the played character, and with the callout key held also calls it out
// to the party (40 {2, agent}); a press with another button does neither.
#include "gmviewtest.h"
#include <memory>
#include "vd/ui/game/gmlevelprogress.h"
#include "vd/ui/game/gmview.h"

namespace levelrealmtest {

using namespace gmviewtest;

const uint32_t KEY_CALLOUT    = 148;
const uint32_t OS_KEY_CALLOUT = OS_KEY_F1 + 10;

class GmLevelProgressRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        m_callout.reset(new CKeyBinding(OS_KEY_CALLOUT, KEY_CALLOUT));
    }
    void TearDown () override {
        m_callout.reset();
        GmViewUiTest::TearDown();
    }
    // A press and release of a button over the middle of a frame, as the mouse makes them.
    void Press (FrameId frame, uint32_t button) {
        FramePointF position, middle;
        FrameSizeF size, root;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&middle, FrameGetParent(frame), { position.x + size.w / 2, position.y + size.h / 2 }, 0);
        FrameGetRootSize(&root);
        const float x = middle.x / root.w, y = middle.y / root.h;
        Mouse(EVENT_MOUSE_MOVE, x, y, 5, 0);
        Turn(16);
        ASSERT_EQ(frame, FrameGetMouseFrame()) << "the bar is under the pointer";
        Mouse(EVENT_BUTTON_DOWN, x, y, button, 1u << button);
        Mouse(EVENT_BUTTON_UP, x, y, button, 0);
        Turn(16);
    }

    std::unique_ptr<CKeyBinding> m_callout;
};

TEST_F(GmLevelProgressRealmTest, APressOnTheBarTargetsTheCharacterAndTheCalloutKeyCallsItOut) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId level = FrameGetChild(View(), GM_VIEW_CHILD_LEVEL_PROGRESS);
    ASSERT_TRUE(level);
    const FrameId bar = FrameGetChild(level, LEVEL_PROGRESS_CHILD_BAR);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(Until([bar] { FrameSizeF size; FrameGetRects(bar, nullptr, &size, nullptr, nullptr); return size.w > 0; }));
    AvSetTarget(0);
    RealmRequests({ "40 " });

    // The second button: nothing.
    ASSERT_NO_FATAL_FAILURE(Press(bar, 1));
    EXPECT_EQ(0u, AvGetTarget());
    // The first: the played character is the target, nothing told the party.
    ASSERT_NO_FATAL_FAILURE(Press(bar, 0));
    EXPECT_EQ(OWN_AGENT, AvGetTarget());
    EXPECT_EQ(std::vector<std::string> {}, RealmRequests({ "40 " }));
    // With the callout key held: called out.
    AvSetTarget(0);
    Key(OS_KEY_CALLOUT, true);
    Turn(16);
    Press(bar, 0);
    Key(OS_KEY_CALLOUT, false);
    Turn(16);
    EXPECT_EQ(OWN_AGENT, AvGetTarget());
    EXPECT_EQ(std::vector<std::string> { "40 2 " + std::to_string(OWN_AGENT) }, RealmRequests({ "40 " }));
}

} // namespace levelrealmtest
