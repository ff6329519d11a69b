// The Game frame against the realm: cancelling the wait for character creation while its
// game connection is being made. The cancelled connect still reports its end (error 1);
// that echo ends the creation visit and leaves the player where they were, logged in.
#include "uitest.h"
#include <string>
#include "engine/controls/dlgmsg.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/uipregame.h"

using namespace uitest;

namespace {

unsigned GameRealmAuthCount (const char counter[]) {
    return (unsigned)std::stoul(Realm(std::string("auth count ") + counter));
}

class UiGameRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        ASSERT_EQ("", Realm("auth reset"));
        ASSERT_EQ("", Realm("game reset"));
        StartRoot();
        ASSERT_TRUE(StartRealmNet(L"ugr")) << "the login server is current";
        NetCliLogin(SELECT_ACCOUNT, PASSWORD, nullptr, L"");
        NetCliCharacterInfo record;
        ASSERT_TRUE(UntilPosted([&record] { return NetCliGetCharacter(0, &record) && !NetCliIsAccountDataPending(); }));
        FrameSendMsg(Child(UI_GAME_CHILD_PREGAME), UI_PREGAME_MSG_LOGGED_IN, nullptr, nullptr);
        ASSERT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState());
    }
    void TearDown () override {
        Realm("game reset");
        UiTest::TearDown();
        Realm("auth reset");
    }
};

TEST_F(UiGameRealmTest, CancellingTheCreationWaitWhileConnectingStaysLoggedIn) {
    const unsigned logouts = GameRealmAuthCount("logouts");
    ASSERT_EQ("", Realm("game hold on"));
    const unsigned held = (unsigned)std::stoul(Realm("game count held"));
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_CREATE);
    const FrameId wait = Child(UI_GAME_CHILD_CREATE_WAIT);
    ASSERT_TRUE(wait);
    // The login server names creation's game server; the client connects and waits there.
    ASSERT_TRUE(UntilPosted([held] { return std::stoul(Realm("game count held")) > held; })) << "no connect made";
    ASSERT_TRUE(MissionCliGetTravelFlags() & MISSION_TRAVEL_CONNECTING);

    FrameNotifyParent(wait, DLG_MSG_NOTIFY_BUTTON2, 0, 0);     // its Cancel
    EXPECT_FALSE(FrameIsValid(wait));
    // The echo: the cancelled connect ends with error 1.
    ASSERT_TRUE(UntilPosted([] { return !(MissionCliGetTravelFlags() & MISSION_TRAVEL_CONNECTING); }));
    for (int i = 0; i < 5; ++i) {
        Turn();
        RaisePosted();
    }
    EXPECT_EQ(UI_STATE_PREGAME_CHAR_SELECT, UiGetState()) << "still at character selection";
    EXPECT_EQ(0u, UiGameGetFlags() & (UI_GAME_FLAG_CREATION | UI_GAME_FLAG_CREATION_CHAR)) << "the visit has ended";
    EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR));
    EXPECT_EQ(logouts, GameRealmAuthCount("logouts")) << "not logged out";
    NetCliCharacterInfo record;
    EXPECT_TRUE(NetCliGetCharacter(0, &record)) << "the account's characters are still known";
}

} // namespace
