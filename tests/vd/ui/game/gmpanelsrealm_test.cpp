// The mission status and progress panels of the view's HUD against the realm's game
// server (tests/realm/servers/missionshow.py): its clock appears as the game clock card and
// follows the server's correction; its bar appears as a progress card, filled from the
// server's fraction, and follows the server's update. A bundle the server puts in the
// character's hands shows the bundle button (also in a panel made while it is carried),
// whose press asks the server to drop it (52).
#include "gmviewtest.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/gmbundle.h"
#include "engine/controls/ctlslider.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/game/gmmissionprogress.h"
#include "vd/ui/game/gmmissionstatus.h"

namespace gmpanelsrealmtest {

using namespace gmviewtest;

// The view on the recording driver: no desktop needed.
class GmPanelsRealmTest : public GmViewUiTest {};

FrameId StatusPanel () {
    UiCtlInstance * panel = nullptr;
    FrameBroadcastMsg(UI_MSG_MISSION_STATUS_GET, nullptr, &panel);
    return panel ? panel->m_frameId : 0;
}

double CardSeconds (FrameId card) {
    double t = -1;
    FrameSendMsg(card, MISSION_STATUS_ITEM_MSG_TIME, nullptr, &t);
    return t;
}

uint32_t BarFill (FrameId card) {
    const FrameId fill = FrameGetChild(FrameGetChild(card, MISSION_PROGRESS_ITEM_BAR), MISSION_PROGRESS_BAR_FILL);
    uint32_t value = 0;
    FrameSendMsg(fill, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
    return value;
}

TEST_F(GmPanelsRealmTest, TheServersClockAndBarShowAndFollowItsCorrections) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId status = StatusPanel();
    ASSERT_TRUE(status);
    const FrameId progress = FrameGetChild(View(), GM_VIEW_CHILD_MISSION_PROGRESS);
    ASSERT_TRUE(progress);

    ASSERT_EQ("", Realm("game show clock 2000 0 1 Hold_the_relic"));
    ASSERT_EQ("", Realm("game show bar add 3 0 0.25 0 Shrines_held -"));
    ASSERT_TRUE(UntilPosted([&] {
        return FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK) && FrameGetChild(progress, 3);
    }));
    const FrameId clock = FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK);
    EXPECT_TRUE(FrameGetChild(clock, MISSION_STATUS_ITEM_CLOCK));
    const double first = CardSeconds(clock);
    EXPECT_GE(first, 2.0);
    EXPECT_LT(first, 30.0);
    EXPECT_EQ(512u, BarFill(FrameGetChild(progress, 3)));

    ASSERT_EQ("", Realm("game show clock fix 90000"));
    ASSERT_EQ("", Realm("game show bar update 3 0 0.75 0"));
    ASSERT_TRUE(UntilPosted([&] {
        const FrameId card = FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK);
        const FrameId bar = FrameGetChild(progress, 3);
        return card && CardSeconds(card) >= 90.0 && bar && BarFill(bar) == 1536;
    }));
    ASSERT_EQ("", Realm("game show clock gone"));
    ASSERT_EQ("", Realm("game show bar remove 3"));
    ASSERT_TRUE(UntilPosted([&] {
        return !FrameGetChild(status, MISSION_STATUS_CHILD_CLOCK) && !FrameGetChild(progress, 3);
    }));
}

TEST_F(GmPanelsRealmTest, ABundleInHandShowsTheButtonThatDropsIt) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId panel = FrameGetChild(View(), GM_VIEW_CHILD_BUNDLE);
    ASSERT_TRUE(panel);
    const FrameId button = FrameGetChild(panel, BUNDLE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button));

    // An item of type 6 (a bundle), then in hand: slot 0 of the character.
    ASSERT_EQ("", Realm("game items send 355 9100 0x7100 6 0 0 0 0 0 10"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(9100); }));
    ASSERT_EQ("", Realm("game char 111 21 0 9100"));
    ASSERT_TRUE(UntilPosted([&] { return CharCliAgentGetBundle(OWN_AGENT) == 9100 && FrameIsEnabled(button); }));
    for (int i = 0; i < 20; ++i)
        Turn();
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(button));

    const FrameId late = FrameCreate(Root(), 0, 964, GmBundleProc, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(late, BUNDLE_CHILD_BUTTON))) << "carried at creation";
    FrameDestroy(late);

    RealmRequests({ "52" });
    FrameNotifyParent(button, 6, 0, 0);
    EXPECT_EQ(std::vector<std::string> { "52" }, RealmRequests({ "52" }));
}

} // namespace gmpanelsrealmtest
