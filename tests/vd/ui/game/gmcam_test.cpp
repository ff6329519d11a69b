// The game camera without a display: the orbit state's steps, the mode requests and the
// controllers they choose, the follow cameras over a character agent of the character
// client on an empty map (the fade, the skill buffs, the first-person view), the shakes,
// and agent numbers that are not numbers.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <new>
#include "engine/agent/agenttest.h"
#include "engine/map/map.h"
#include "support/loglines.h"
#include "support/testclock.h"
#include "vd/agentview/agentview.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charlocal.h"
#include "vd/pref/prlocal.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcamlocal.h"

namespace gmcamtest {

using agenttest::Dispatch;

const float    PI       = 3.14159265f;
const uint32_t TEAM     = 0x7465616D;
const uint32_t PLAYER   = 1;
const AgentId  ME       = 21;
const float    ME_X     = 1000, ME_Y = 1200;

class GmCamTest : public ::testing::Test {
protected:
    void SetUp () override {
        if (!PrefIsLoaded())
            PrefSetLoaded();
        AgentMsgRegister();
        CharMsgRegister();
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect);
        AvCreate();
        CharCliContext * c = CharCliGetContext();
        c->playerTeamToken = TEAM;
        c->playerId = PLAYER;
        GmCamReset();
        // The orbit state keeps what a reset leaves alone across tests: built afresh.
        CamGetState().~CCamState();
        new (&CamGetState()) CCamState();
        CamGetFirstPerson() = { 0, 0 };
    }
    void TearDown () override {
        GmCamReset();
        AvDestroy();
        MapUnload();
        CamGetFirstPerson() = { 0, 0 };
    }
    // The local player's character at (ME_X, ME_Y) facing dir, controlled and the views' focus.
    void SpawnMe (float dirX = 1, float dirY = 0) {
        agenttest::Create create;
        create.agent = ME;
        create.dataWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        create.x = ME_X;
        create.y = ME_Y;
        create.dirX = dirX;
        create.dirY = dirY;
        create.team = TEAM;
        Dispatch(create.Record());
        Dispatch({ 35, ME, 1 });
        ASSERT_EQ(ME, AvGetFocusAgent());
    }
    struct View {
        MathVec3 eye, lookAt;
        float    fov;
    };
    static View Update (float step) {
        View v = {};
        GmCamUpdate(step, &v.eye, &v.lookAt, &v.fov);
        return v;
    }
    static float Distance (const View & v) {
        const float dx = v.lookAt.x - v.eye.x, dy = v.lookAt.y - v.eye.y, dz = v.lookAt.z - v.eye.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    static MathVec3 Focus () {
        MathVec3 p;
        AvGetPosition(&p, ME);
        return { p.x, p.y, p.z - 0.92f * AvGetHeight(ME) };
    }
    // The asked and shown distance at once, then a whole-second step that lands there.
    static View At (float distance) {
        CCamState & state = CamGetState();
        state.m_askedDistance = state.m_distance = distance;
        return Update(1);
    }

    CTestClock m_clock { 1000 };
};

//===========================================================================
// The orbit state
//===========================================================================
// The state alone, free of the terrain and the walls.
CCamState FreeState () {
    CCamState state;
    state.m_flags |= CAM_FLAG_FREE | CAM_FLAG_NO_SIGHT;
    return state;
}

TEST_F(GmCamTest, TheFirstStepTakesItsYawFromTheFacing) {
    CCamState state = FreeState();
    state.Solve(0.016f, CAM_TENSION_DEFAULT, { 0, 0, -100 }, { 0, 1 }, 1);
    EXPECT_FLOAT_EQ(PI / 2, state.m_askedYaw);
    EXPECT_FLOAT_EQ(PI / 2, state.m_yaw);
    EXPECT_FLOAT_EQ(PI / 2, state.m_persistentAngle);
    // Once set, another facing does not move it.
    state.Solve(0.016f, CAM_TENSION_DEFAULT, { 0, 0, -100 }, { 1, 0 }, 1);
    EXPECT_FLOAT_EQ(PI / 2, state.m_askedYaw);
}

TEST_F(GmCamTest, TheStandardTensionComesBackGradually) {
    CCamState state = FreeState();
    state.Solve(0.1f, 0.7f, { 0, 0, -100 }, { 1, 0 }, 1);
    EXPECT_FLOAT_EQ(0.7f, state.m_tension);
    state.Solve(0.1f, CAM_TENSION_DEFAULT, { 0, 0, -100 }, { 1, 0 }, 1);
    EXPECT_NEAR(0.7f + 5.3f * 0.1f, state.m_tension, 1e-5f);
    state.Solve(2, CAM_TENSION_DEFAULT, { 0, 0, -100 }, { 1, 0 }, 1);
    EXPECT_FLOAT_EQ(CAM_TENSION_DEFAULT, state.m_tension);
}

TEST_F(GmCamTest, BelowTheFocusTheEyeSinksAtMost60) {
    static const struct { float minimum, distance; } s_cases[] = { { 25, 120 }, { 150, 150 } };
    for (const auto & c : s_cases) {
        CCamState state = FreeState();
        state.m_askedPitch = state.m_pitch = -PI / 6;
        state.m_askedDistance = state.m_distance = 200;
        state.m_minDistance = c.minimum;
        state.Solve(0.016f, CAM_TENSION_DEFAULT, { 0, 0, -1000 }, { 1, 0 }, 1);
        EXPECT_NEAR(c.distance, state.m_distance, 1e-3f) << "minimum " << c.minimum;
    }
}

TEST_F(GmCamTest, TheFloorPlaneLiftsAllThreeTogether) {
    // A look-at point at z = -5 goes to -20.
    CCamState high = FreeState();
    high.Solve(0.016f, CAM_TENSION_DEFAULT, { 0, 0, -5 }, { 1, 0 }, 1);
    EXPECT_FLOAT_EQ(-20, high.m_lookAt.current.z);
    // An eye 10 below the plane's limit moves the eye, the opposite eye and the look-at
    // point up by 10.
    CCamState low = FreeState();
    low.m_askedPitch = low.m_pitch = -std::asin(0.1f);
    low.m_askedDistance = low.m_distance = 100;
    low.Solve(0.016f, CAM_TENSION_DEFAULT, { 0, 0, -20 }, { 1, 0 }, 1);
    EXPECT_NEAR(-20, low.m_eye.current.z, 1e-3f);
    EXPECT_NEAR(-20, low.m_oppositeEye.current.z, 1e-3f);
    EXPECT_NEAR(-30, low.m_lookAt.current.z, 1e-3f);
}

TEST_F(GmCamTest, ATeleportIsTakenAtOnce) {
    CCamPoint point = { { 0, 0, 0 }, { 0, 0, 0 } };
    point.Approach(0.01f, INFINITY, 10, { 499, 0, 0 }, true);
    EXPECT_NEAR(49.9f, point.current.x, 1e-3f);
    point = { { 0, 0, 0 }, { 0, 0, 0 } };
    point.Approach(0.01f, INFINITY, 10, { 500, 0, 0 }, true);
    EXPECT_EQ(500, point.current.x);
    // A speed limit holds the step.
    point = { { 0, 0, 0 }, { 0, 0, 0 } };
    point.Approach(0.1f, 100, 10, { 300, 0, 0 }, false);
    EXPECT_NEAR(10, point.current.x, 1e-3f);
}

TEST_F(GmCamTest, AResetClearsOnlyFreeLook) {
    CCamState state;
    state.m_flags = CAM_FLAG_FREE_LOOK | CAM_FLAG_INVERT_Y | CAM_FLAG_PERSISTENT;
    state.m_askedDistance = 250;
    state.Reset();
    EXPECT_EQ(CAM_FLAG_INVERT_Y | CAM_FLAG_PERSISTENT, state.m_flags);
    EXPECT_TRUE(std::isinf(state.m_yaw));
    EXPECT_EQ(250, state.m_askedDistance);
}

TEST_F(GmCamTest, ThePitchCurveRunsFromBelowToAbove) {
    const CCamState state;
    EXPECT_NEAR(-0.3926991f, state.PitchForDistance(25), 1e-6f);
    EXPECT_NEAR(0.5235988f, state.PitchForDistance(900), 1e-6f);
    EXPECT_GT(state.PitchForDistance(400), state.PitchForDistance(100));
}

//===========================================================================
// The camera and its follow controllers
//===========================================================================
TEST_F(GmCamTest, TheDefaultCameraSits400BehindAtPitch0224) {
    SpawnMe(0, 1);
    GmCamSetAgent(ME);
    Update(0.016f);
    Update(1);
    const View v = Update(1);
    const MathVec3 focus = Focus();
    EXPECT_NEAR(focus.x, v.lookAt.x, 1e-3f);
    EXPECT_NEAR(focus.y, v.lookAt.y, 1e-3f);
    EXPECT_NEAR(focus.z, v.lookAt.z, 1e-3f);
    EXPECT_NEAR(400, Distance(v), 1e-2f);
    EXPECT_NEAR(0.224f, std::asin((v.lookAt.z - v.eye.z) / 400), 1e-3f);
    // Behind: the character faces +y, the eye lies toward -y.
    EXPECT_NEAR(focus.x, v.eye.x, 1e-2f);
    EXPECT_LT(v.eye.y, focus.y - 300);
    EXPECT_NEAR(75 * PI / 180, v.fov, 1e-5f);
}

TEST_F(GmCamTest, TheFocusCharacterFadesAsTheEyeComesNear) {
    SpawnMe();
    GmCamSetAgent(ME);
    // The empty map's terrain lies 100 above the agent: no lift out of it here. A level
    // view puts the eye at the distance asked to the last bit.
    CamGetState().m_flags |= CAM_FLAG_NO_SIGHT;
    CamGetState().m_askedPitch = CamGetState().m_pitch = 0;
    Update(0.016f);
    const CAgentView * view = ManagerFindAgent(ME);
    ASSERT_TRUE(view);
    const CharCliCharacter * me = CharCliGetContext()->playerControlledChar;
    ASSERT_TRUE(me);
    static const struct { float distance; uint8_t alpha; bool inside; } s_cases[] = {
        { 60, 128, false }, { 55, 0, true }, { 30, 0, true }, { 64, 230, false }, { 65, 255, false }, { 400, 255, false },
    };
    for (const auto & c : s_cases) {
        const View v = At(c.distance);
        EXPECT_NEAR(c.distance, Distance(v), 1e-2f);
        EXPECT_EQ(c.alpha, view->m_maxAlpha) << "at " << c.distance;
        EXPECT_EQ(c.inside, (me->m_flags & CHAR_FLAG_KEY_WALK) != 0) << "at " << c.distance;
    }
}

TEST_F(GmCamTest, ModeRequestsChooseTheController) {
    SpawnMe();
    GmCamSetAgent(ME);
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW, CamGetKind());
    GmCamSetMode(GM_CAM_MODE_WALK, true);
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW_MOVE, CamGetKind());
    GmCamSetMode(GM_CAM_MODE_STEER, true);
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW_FACING, CamGetKind());
    EXPECT_TRUE(dynamic_cast<CCamFollowFacing *>(CamGetController()));
    // A request whose kind is already chosen rebuilds nothing.
    const CCamController * before = CamGetController();
    GmCamSetMode(GM_CAM_MODE_MOUSE_LOOK, true);
    GmCamSetMode(GM_CAM_MODE_WALK, false);
    GmCamSetMode(GM_CAM_MODE_WALK, true);
    EXPECT_EQ(before, CamGetController());
    GmCamSetMode(GM_CAM_MODE_STEER, false);
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW_MOVE, CamGetKind());
    EXPECT_TRUE(dynamic_cast<CCamFollowMove *>(CamGetController()));
    GmCamSetMode(GM_CAM_MODE_STICK, true);
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW_BEHIND, CamGetKind());
    EXPECT_TRUE(dynamic_cast<CCamFollowBehind *>(CamGetController()));
    EXPECT_EQ(1u, GmCamGetMode(GM_CAM_MODE_MOUSE_LOOK));
}

TEST_F(GmCamTest, AnObserverWithoutFocusHasNoControllerAndTheViewStays) {
    GmCamSetMode(GM_CAM_MODE_OBSERVER, true);
    EXPECT_FALSE(CamGetController());
    View v = { { 1, 2, 3 }, { 4, 5, 6 }, 0.5f };
    GmCamUpdate(0.016f, &v.eye, &v.lookAt, &v.fov);
    EXPECT_EQ(1, v.eye.x);
    EXPECT_EQ(6, v.lookAt.z);
    EXPECT_EQ(0.5f, v.fov);
}

TEST_F(GmCamTest, LookAtAgentAndLookBehind) {
    SpawnMe();
    GmCamSetAgent(ME);
    // Toggling with no look-at agent and 0 does nothing: the controller stays.
    const CCamController * before = CamGetController();
    GmCamToggleLookAt(0);
    EXPECT_EQ(before, CamGetController());
    GmCamToggleLookAt(ME);                  // the focus agent itself: nothing
    EXPECT_EQ(before, CamGetController());
    // Raising look-behind while the free camera is asked for has no effect; dropping works.
    Update(0.016f);
    View ahead = Update(0.016f);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    GmCamSetLookBehind(true);
    GmCamSetMode(GM_CAM_MODE_FREE, false);
    GmCamSetAgent(ME);
    Update(0.016f);
    View still = Update(0.016f);
    EXPECT_NEAR(ahead.eye.x, still.eye.x, 1);
    GmCamSetLookBehind(false);
}

TEST_F(GmCamTest, TheFirstPersonViewComesAndGoesWithTheWheel) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(0.016f);
    At(100);
    GmCamOnWheel(1);                        // 100 - 93.75 is limited to 25
    EXPECT_EQ(25, CamGetState().m_askedDistance);
    EXPECT_EQ(1u, CamGetFirstPerson().on);
    Update(0.016f);
    EXPECT_LE(CamGetState().m_askedDistance, 2);
    // Three single outward steps two seconds apart never leave it.
    for (int i = 0; i < 3; ++i) {
        GmCamOnWheel(-1);
        Update(1);
        Update(1);
    }
    EXPECT_EQ(1u, CamGetFirstPerson().on);
    // Three in one frame do, and the camera stands at 25.
    GmCamOnWheel(-3);
    Update(0.016f);
    EXPECT_EQ(0u, CamGetFirstPerson().on);
    Update(1);
    EXPECT_EQ(25, CamGetState().m_askedDistance);
    // It survives a reset: a new default camera starts in it.
    GmCamOnWheel(1);
    ASSERT_EQ(1u, CamGetFirstPerson().on);
    GmCamReset();
    GmCamSetAgent(ME);
    Update(1);
    EXPECT_LE(CamGetState().m_askedDistance, 2);
}

TEST_F(GmCamTest, TheHighViewBuffFramesFromAbove) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(0.016f);
    GmCamOnBuffAdded({ CAM_SKILL_HIGH_VIEW, 0, 77 });
    const View v = Update(1);
    EXPECT_EQ(400, CamGetState().m_minDistance);
    EXPECT_EQ(550, CamGetState().m_maxDistance);
    MathVec3 p;
    AvGetPosition(&p, ME);
    EXPECT_NEAR(p.x + 150, v.lookAt.x, 1e-2f);
    EXPECT_NEAR(p.z - 180, v.lookAt.z, 1e-2f);
    // No fading while it holds.
    At(30);
    EXPECT_EQ(255, ManagerFindAgent(ME)->m_maxAlpha);
    // A rebuilt controller takes the buff again; its removal brings back the normal limits.
    GmCamSetMode(GM_CAM_MODE_WALK, true);
    Update(1);
    EXPECT_EQ(400, CamGetState().m_minDistance);
    GmCamOnBuffRemoved(77);
    Update(0.016f);
    EXPECT_EQ(25, CamGetState().m_minDistance);
    EXPECT_EQ(900, CamGetState().m_maxDistance);
}

TEST_F(GmCamTest, ASmoothShakeAdvancesTwiceASecondAndEnds) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(1);
    const View rest = Update(1);
    GmCamShakeSmooth(20, 0.5f, 1.1f);
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        const View v = Update(0.1f);
        moved = moved || std::fabs(v.eye.x - rest.eye.x) > 1e-3f || std::fabs(v.eye.z - rest.eye.z) > 1e-3f;
    }
    EXPECT_TRUE(moved);
    Update(0.1f);                           // the time runs out
    Update(0.1f);                           // and the shake ends with the next frame
    const View after = Update(0.1f);
    EXPECT_NEAR(rest.eye.x, after.eye.x, 1e-2f);
    EXPECT_NEAR(rest.eye.z, after.eye.z, 1e-2f);
}

TEST_F(GmCamTest, AnAgentWithoutNumbersIsNotFollowed) {
    SpawnMe();
    GmCamSetAgent(ME);
    const View before = Update(0.016f);
    ManagerFindAgent(ME)->m_position.x = NAN;
    CLogLines log;
    View v = before;
    for (int i = 0; i < 3; ++i)
        GmCamUpdate(0.016f, &v.eye, &v.lookAt, &v.fov);
    EXPECT_EQ(0, std::memcmp(&before, &v, sizeof(v)));
    EXPECT_TRUE(log.Saw(L"no finite position or facing"));
    EXPECT_TRUE(std::isfinite(CamGetState().m_eye.current.x));
}

} // namespace gmcamtest
