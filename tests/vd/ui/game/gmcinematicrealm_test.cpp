// A scene from the realm's game server ("game cine", tests/realm/servers/cinematic.py)
// over the game view: the HUD hides, the bars and the skip button show, the camera is the
// scene's and selection is off; a click on skip sends one request and disables the
// button; the scene's end brings back the HUD, the camera and selection. The character's
// death (status 241) swings the death orbit about it until it is raised. And a game
// master's chat commands as the realm's game server reads them ("game chat").
#include "gmviewtest.h"
#include "engine/controls/ctlbtn.h"
#include "support/loglines.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/comm/commcli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmcinematiceffects.h"

namespace gmcinematicrealmtest {

using namespace gmviewtest;

const uint32_t DEV = FRAME_MODIFIER_CTRL | FRAME_MODIFIER_SHIFT;

class GmViewUiCinematicRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        CommCliRegister();                  // before the connection, as the client's start does
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
    }
    void TearDown () override {
        CinematicReset();
        missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
        GmViewUiTest::TearDown();
    }
    FrameId Effects (uint32_t code) const {
        return FrameGetChild(FrameGetChild(View(), GM_VIEW_CHILD_CINEMATIC), code);
    }
    // The realm's count once it reads expected, or what it read last.
    std::string Skips (const std::string & expected) {
        std::string skips;
        UntilPosted([&] {
            skips = Realm("game cine skips");
            return skips == expected;
        });
        return skips;
    }
};

TEST_F(GmViewUiCinematicRealmTest, ASceneTakesTheScreenItsSkipGoesOnceAndItsEndGivesItBack) {
    const FrameId compass = FrameGetChild(View(), GM_VIEW_CHILD_COMPASS);
    ASSERT_TRUE(compass);
    ASSERT_TRUE(FrameIsShown(compass));
    ASSERT_EQ("", Realm("game cine script short"));
    ASSERT_EQ("", Realm("game cine begin"));
    ASSERT_TRUE(UntilPosted([this] { return Effects(GM_CINEMATIC_CHILD_SKIP) != 0; }));
    Turn();
    EXPECT_TRUE(Effects(GM_CINEMATIC_CHILD_BAR_BOTTOM) && Effects(GM_CINEMATIC_CHILD_BAR_TOP));
    EXPECT_FALSE(FrameIsShown(compass));
    EXPECT_EQ((uint32_t)CAM_KIND_CINEMATIC, CamGetKind());
    EXPECT_FALSE(AvIsSelectionEnabled());
    // Keys do nothing while it plays: the world map stays shut.
    GmViewOnKeyCommand(View(), FrameKeyMsg { GM_KEY_WORLD_MAP, 0, 0 });
    Turn();
    EXPECT_FALSE(GmViewIsWorldMapShown(View()));

    // One click, one request; the button is disabled after it.
    const FrameId skip = Effects(GM_CINEMATIC_CHILD_SKIP);
    FrameSendMsg(skip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_FALSE(FrameIsEnabled(skip));
    FrameSendMsg(skip, CTLBTN_MSG_CLICK, nullptr, nullptr);
    MsgConnFlush(NetCliGetGameConn());
    EXPECT_EQ("1", Skips("1"));

    ASSERT_EQ("", Realm("game cine stop"));
    ASSERT_TRUE(UntilPosted([] { return !CinematicIsRunning(); }));
    Turn();
    EXPECT_FALSE(Effects(GM_CINEMATIC_CHILD_SKIP));
    EXPECT_FALSE(Effects(GM_CINEMATIC_CHILD_BAR_BOTTOM));
    EXPECT_TRUE(FrameIsShown(compass));
    EXPECT_EQ(0u, GmCamGetMode(GM_CAM_MODE_CINEMATIC));
    EXPECT_NE((uint32_t)CAM_KIND_CINEMATIC, CamGetKind());
    EXPECT_TRUE(AvIsSelectionEnabled());
    EXPECT_EQ("1", Realm("game cine skips"));
}

// The scene starts from the game camera: the view answers the scene's camera query in
// the record the scene asks with, and the scene's first camera is the game's.
TEST_F(GmViewUiCinematicRealmTest, TheSceneStartsFromTheGameCamera) {
    // The follow camera settles first: the scene takes the camera as it is when it begins.
    Step(2000);
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    CLogLines log;
    ASSERT_EQ("", Realm("game cine script short"));
    ASSERT_EQ("", Realm("game cine begin"));
    ASSERT_TRUE(UntilPosted([this] { return Effects(GM_CINEMATIC_CHILD_SKIP) != 0; }));
    EXPECT_FALSE(log.Saw(L"no game camera to start from"));
    MathVec3 sceneEye, sceneTarget;
    float sceneFov;
    uint32_t flags = 0;
    CinematicUpdateCamera(0, &sceneEye, &sceneTarget, &sceneFov, &flags);
    EXPECT_NEAR(target.x, sceneTarget.x, 1);
    EXPECT_NEAR(target.y, sceneTarget.y, 1);
    EXPECT_NEAR(target.z, sceneTarget.z, 1);
    EXPECT_NEAR(eye.x, sceneEye.x, 1);
    EXPECT_NEAR(eye.y, sceneEye.y, 1);
    EXPECT_NEAR(eye.z, sceneEye.z, 1);
    // The realm keeps its scene for the tests after this one: it stops here.
    ASSERT_EQ("", Realm("game cine stop"));
    ASSERT_TRUE(UntilPosted([] { return !CinematicIsRunning(); }));
}

TEST_F(GmViewUiCinematicRealmTest, AGameMastersCommandsReachTheServerAsChat) {
    missiontest::Context().playerFlags |= MISSION_PLAYER_GAME_MASTER;
    Broadcast(UI_MSG_PLAYER_FLAGS_CHANGED);
    const auto last = [this] (const wchar_t text[]) {
        const std::wstring coded = TextEncode(8, TEXT_PARAM_STR_FIRST, text, 0);
        std::string hex;
        for (wchar_t c : coded) {
            char pair[8];
            snprintf(pair, sizeof(pair), "%02x%02x", (unsigned)c & 0xFF, (unsigned)c >> 8);
            hex += pair;
        }
        std::string chat;
        UntilPosted([&] {
            MsgConnFlush(NetCliGetGameConn());
            chat = Realm("game chat");
            return chat.find("text=" + hex) != std::string::npos;
        });
        return chat.substr(chat.find("text=") + 5) == hex;
    };
    GmViewOnKeyCommand(View(), FrameKeyMsg { 0x29, 0, DEV });          // F10
    EXPECT_TRUE(last(L"/.write"));
    GmViewOnKeyCommand(View(), FrameKeyMsg { 'Z', 0, DEV });
    EXPECT_TRUE(last(L"/.hotkey 1 4"));
    // Examine mode on: a new target is examined.
    Broadcast(0x10000192);
    AvSetTarget(OWN_AGENT);
    EXPECT_TRUE(last(L"/.examine 21"));
}

TEST_F(GmViewUiCinematicRealmTest, ADeathSwingsTheDeathOrbitUntilTheCharacterIsRaised) {
    for (int i = 0; i < 10; ++i)
        Step(50);
    ASSERT_EQ("", Realm("game char 241 21 16"));            // dead
    ASSERT_TRUE(UntilPosted([this] {
        Step(50);
        return CamGetKind() == CAM_KIND_DEATH;
    }));
    const CCamDeathOrbit * orbit = dynamic_cast<CCamDeathOrbit *>(CamGetController());
    ASSERT_TRUE(orbit);
    EXPECT_EQ(1u, GmCamGetMode(GM_CAM_MODE_DEATH));
    // It turns by itself, and its focus slides down to the body.
    const float yaw = CamGetState().m_askedYaw;
    for (int i = 0; i < 20; ++i)
        Step(50);
    EXPECT_NEAR(orbit->m_turnDirection * 0.04f, CamWrapPi(CamGetState().m_askedYaw - yaw), 0.01f);
    EXPECT_EQ(0, orbit->m_lift);
    ASSERT_EQ("", Realm("game char 241 21 0"));             // raised
    ASSERT_TRUE(UntilPosted([this] {
        Step(50);
        return GmCamGetMode(GM_CAM_MODE_DEATH) == 0;
    }));
    EXPECT_NE((uint32_t)CAM_KIND_DEATH, CamGetKind());
    EXPECT_EQ(25, CamGetState().m_minDistance);
}

} // namespace gmcinematicrealmtest
