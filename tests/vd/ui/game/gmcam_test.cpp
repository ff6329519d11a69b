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
#include "vd/char/charquest.h"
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
    // The follow camera, and the observers watching the character.
    const struct { uint32_t mode; const wchar_t * logged; } cases[] = {
        { 0, L"no finite position or facing" },
        { GM_CAM_MODE_OBSERVER, L"no finite position" },
        { GM_CAM_MODE_OBSERVER_AUTO, L"no finite position" },
    };
    for (const auto & c : cases) {
        if (c.mode)
            GmCamSetMode(c.mode, true);
        ManagerFindAgent(ME)->m_position.x = ME_X;
        GmCamSetAgent(ME);
        const View before = Update(0.016f);
        ManagerFindAgent(ME)->m_position.x = NAN;
        CLogLines log;
        View v = before;
        for (int i = 0; i < 3; ++i)
            GmCamUpdate(0.016f, &v.eye, &v.lookAt, &v.fov);
        EXPECT_EQ(0, std::memcmp(&before, &v, sizeof(v))) << c.mode;
        EXPECT_TRUE(log.Saw(c.logged)) << c.mode;
        EXPECT_TRUE(std::isfinite(CamGetState().m_eye.current.x)) << c.mode;
        if (c.mode)
            GmCamSetMode(c.mode, false);
    }
    ManagerFindAgent(ME)->m_position.x = ME_X;
}

//===========================================================================
// The cameras beyond walking
//===========================================================================
// A scene camera of the test's own in place of the cinematic client's.
struct Scene {
    MathVec3 eye, lookAt;
    float    fov;
    uint32_t flags;
};
Scene & TheScene () {
    static Scene s_scene;
    return s_scene;
}
bool SceneSource (float, MathVec3 * eye, MathVec3 * lookAt, float * fov, uint32_t * flags) {
    *eye = TheScene().eye;
    *lookAt = TheScene().lookAt;
    *fov = TheScene().fov;
    *flags = TheScene().flags;
    return true;
}

float Between (const MathVec3 & a, const MathVec3 & b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST_F(GmCamTest, TheSceneCameraCutsSwingsJumpsAndEnds) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(0.016f);
    CamSetCinematicSourceForTests(SceneSource);
    TheScene() = { { 1300, 1200, -200 }, { 1000, 1200, -200 }, 1.0f, 0 };
    GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
    ASSERT_TRUE(dynamic_cast<CCamCinematic *>(CamGetController()));
    // A cut puts the view exactly there.
    View v = Update(0.016f);
    EXPECT_FLOAT_EQ(1300, v.eye.x);
    EXPECT_FLOAT_EQ(1000, v.lookAt.x);
    EXPECT_FLOAT_EQ(1.0f, v.fov);
    // A blend a quarter turn about the look-at point swings round it, never through it.
    TheScene() = { { 1000, 1500, -200 }, { 1000, 1200, -200 }, 1.2f, CINEMATIC_CAMERA_MOVING };
    v = Update(0.05f);
    EXPECT_NEAR(300, Between(v.eye, v.lookAt), 0.5f);
    EXPECT_GT(v.eye.x, 1000.5f);
    EXPECT_GT(v.fov, 1.0f);
    EXPECT_LT(v.fov, 1.2f);
    // A goal 500 or more away is taken at once, blend or not.
    TheScene().eye = { 1000, 2200, -200 };
    v = Update(0.05f);
    EXPECT_FLOAT_EQ(2200, v.eye.y);
    // A field of view that is no angle keeps the last one.
    CLogLines log;
    for (float bad : { 0.0f, NAN, INFINITY }) {
        TheScene() = { { 1000, 2200, -200 }, { 1000, 1200, -200 }, bad, 0 };
        v = Update(0.05f);
        EXPECT_FLOAT_EQ(1.2f, v.fov) << bad;
    }
    EXPECT_TRUE(log.Saw(L"field of view"));
    // The scene's end drops the mode once the last view is out.
    TheScene().fov = 1.0f;
    TheScene().flags = CINEMATIC_CAMERA_ENDED;
    Update(0.016f);
    EXPECT_EQ(0u, GmCamGetMode(GM_CAM_MODE_CINEMATIC));
    EXPECT_EQ((uint32_t)CAM_KIND_FOLLOW, CamGetKind());
    CamSetCinematicSourceForTests(nullptr);
}

TEST_F(GmCamTest, TheDeathOrbitTurnsTheShortWayTowardTheFacing) {
    SpawnMe(1, 0);                          // facing angle 0
    GmCamSetAgent(ME);
    Update(0.016f);
    const struct { float viewYaw, direction; } cases[] = {
        { -PI / 2, 1 },                     // the view 90 degrees below the facing
        { PI / 2, -1 },                     // 90 degrees above
        { -3, 1 },
        { 3, -1 },
    };
    for (const auto & c : cases) {
        CCamState & state = CamGetState();
        state.m_eye.current = { ME_X - 100 * std::cos(c.viewYaw), ME_Y - 100 * std::sin(c.viewYaw), -100 };
        state.m_lookAt.current = { ME_X, ME_Y, -100 };
        GmCamSetMode(GM_CAM_MODE_DEATH, true);
        const CCamDeathOrbit * orbit = dynamic_cast<CCamDeathOrbit *>(CamGetController());
        ASSERT_TRUE(orbit);
        EXPECT_EQ(c.direction, orbit->m_turnDirection) << c.viewYaw;
        EXPECT_NEAR(c.viewYaw, state.m_askedYaw, 1e-4f);
        Update(1);
        EXPECT_NEAR(CamWrapPi(c.viewYaw + 0.04f * c.direction), state.m_askedYaw, 1e-4f) << c.viewYaw;
        EXPECT_EQ(700, state.m_askedDistance);
        EXPECT_EQ(150, state.m_minDistance);
        GmCamSetMode(GM_CAM_MODE_DEATH, false);
        EXPECT_EQ(25, state.m_minDistance);
    }
}

TEST_F(GmCamTest, TheDeathOrbitSlidesDownToTheBodyAndADragStopsOnlyTheTurn) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(0.016f);
    GmCamSetMode(GM_CAM_MODE_DEATH, true);
    const CCamDeathOrbit * orbit = dynamic_cast<CCamDeathOrbit *>(CamGetController());
    ASSERT_TRUE(orbit);
    const float chest = -0.92f * AvGetHeight(ME);
    ASSERT_LT(chest, -10);
    // Alive still: up to the chest at 100 a second.
    Update(0.05f);
    EXPECT_NEAR(std::max(chest, -5.0f), orbit->m_lift, 1e-3f);
    for (int i = 0; i < 100; ++i)
        Update(0.05f);
    EXPECT_NEAR(chest, orbit->m_lift, 1e-3f);
    // Dead (as the character client tells the views): down to the feet at 100 a second,
    // and a drag does not hold it.
    AvCharSetStatus(ME, AvCharDataGetStatus(ME) | AV_CHAR_STATUS_DEAD);
    GmCamOnDrag(CAM_DRAG_TURN, { 10, 0 });
    EXPECT_EQ(0, orbit->m_orbiting);
    const float yaw = CamGetState().m_askedYaw;
    Update(0.05f);
    EXPECT_NEAR(chest + 5, orbit->m_lift, 1e-3f);
    EXPECT_EQ(orbit->m_lift, CamGetState().m_askedLift);
    EXPECT_EQ(yaw, CamGetState().m_askedYaw);
    for (int i = 0; i < 100; ++i)
        Update(0.05f);
    EXPECT_EQ(0, orbit->m_lift);
}

TEST_F(GmCamTest, AnObserverOfAMarkerLooksAt100AboveTheGround) {
    const uint32_t MARKER = 3;
    TArray<CharCliMarker> & markers = CharCliGetContext()->markers;
    markers.SetCount(MARKER + 1);
    for (unsigned i = 0; i < markers.Count(); ++i)
        markers[i] = {};
    markers[MARKER].markerId = MARKER;
    markers[MARKER].x = 1500;
    markers[MARKER].y = 1700;
    GmCamSetMode(GM_CAM_MODE_OBSERVER, true);
    GmCamSetMarker(MARKER);
    const CCamObserver * observer = dynamic_cast<CCamObserver *>(CamGetController());
    ASSERT_TRUE(observer);
    const float ground = MapGetAltitude({ 1500, 1700, 0, 0 }, 0);
    EXPECT_EQ(0u, observer->m_agent);
    for (int i = 0; i < 20; ++i)
        Update(0.5f);
    EXPECT_NEAR(1500, observer->m_focus.current.x, 1e-2f);
    EXPECT_NEAR(1700, observer->m_focus.current.y, 1e-2f);
    EXPECT_NEAR(ground - 100, observer->m_focus.goal.z, 1e-3f);
    EXPECT_EQ(CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_KEEP, CamGetState().m_flags & (CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_KEEP));
    EXPECT_EQ(1400, CamGetState().m_maxDistance);
    // A marker nobody knows makes no camera: the view stays, logged.
    CLogLines log;
    GmCamSetMarker(MARKER + 1);
    EXPECT_FALSE(CamGetController());
    EXPECT_TRUE(log.Saw(L"marker 4 is not known"));
    EXPECT_EQ(0u, CamGetState().m_flags & (CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_KEEP));
    View v = { { 1, 2, 3 }, { 4, 5, 6 }, 0.5f };
    GmCamUpdate(0.016f, &v.eye, &v.lookAt, &v.fov);
    EXPECT_EQ(1, v.eye.x);
    for (unsigned i = 0; i < markers.Count(); ++i)
        markers[i] = {};
}

TEST_F(GmCamTest, TheAutomaticObserverHoldsStillAfterCameraInputAndTurnsFullyAt7) {
    SpawnMe();
    // Seconds since the last drag, and the share of the full turn the next step makes.
    const struct { float since, k; } cases[] = {
        { 0, 0 }, { 1.9f, 0 }, { 4.5f, 0.5f }, { 7, 1 }, { 30, 1 },
    };
    const float step = 0.1f;
    for (const auto & c : cases) {
        GmCamSetMode(GM_CAM_MODE_OBSERVER_AUTO, true);
        GmCamSetAgent(ME);
        ASSERT_TRUE(dynamic_cast<CCamObserverAuto *>(CamGetController()));
        Update(step);
        GmCamSetAgent(ME);                  // ramps afresh
        CCamState & state = CamGetState();
        // Nobody else about: the yaw aims from the eye straight at the character.
        const MathVec3 e = state.m_eye.current;
        const float wanted = std::atan2(ME_Y - e.y, ME_X - e.x);
        state.m_askedYaw = CamWrapPi(wanted + 1);
        state.m_sinceCameraInput = c.since;
        Update(step);
        const float turned = CamWrapPi(state.m_askedYaw - CamWrapPi(wanted + 1));
        // The turn ramp grew by one step before it counted.
        EXPECT_NEAR(-(1 + step) * c.k * step, turned, 1e-4f) << c.since;
        GmCamSetMode(GM_CAM_MODE_OBSERVER_AUTO, false);
    }
}

TEST_F(GmCamTest, ThePairCameraWithoutAPartnerFollowsPlainly) {
    SpawnMe(0, 1);
    GmCamSetAgent(ME);
    GmCamSetMode(GM_CAM_MODE_PAIR, true);
    ASSERT_TRUE(dynamic_cast<CCamPair *>(CamGetController()));
    EXPECT_EQ(0u, CCamPair::FindPartner());
    const View v = At(400);
    EXPECT_EQ(25, CamGetState().m_minDistance);
    EXPECT_EQ(900, CamGetState().m_maxDistance);
    const MathVec3 f = Focus();
    EXPECT_NEAR(f.x, v.lookAt.x, 1e-2f);
    EXPECT_NEAR(f.z, v.lookAt.z, 1e-2f);
    GmCamSetMode(GM_CAM_MODE_PAIR, false);
}

//===========================================================================
// The free camera
//===========================================================================
TEST_F(GmCamTest, TheFreeCameraKeysHoldTheirBitsOneWayAtATime) {
    uint32_t & keys = CamFreeKeys();
    keys = 0;
    const auto down = [] (uint32_t key) {
        bool consumed = false;
        GmCamOnFreeKeyDown(key, &consumed);
        return consumed;
    };
    const auto up = [] (uint32_t key) {
        bool consumed = false;
        GmCamOnFreeKeyUp(key, &consumed);
        return consumed;
    };
    // W held, then S: backward; S released: nothing until W comes again.
    EXPECT_TRUE(down('W'));
    EXPECT_EQ(CAM_FREE_KEY_FORWARD, keys);
    EXPECT_TRUE(down('S'));
    EXPECT_EQ(CAM_FREE_KEY_BACK, keys);
    EXPECT_TRUE(up('S'));
    EXPECT_EQ(0u, keys);
    EXPECT_TRUE(down('W'));
    EXPECT_TRUE(up('W'));
    // Alt holds its bit but is not taken; codes above 90 and others are left alone.
    EXPECT_FALSE(down(0));
    EXPECT_EQ(CAM_FREE_KEY_SHOW, keys);
    EXPECT_FALSE(up(0));
    EXPECT_FALSE(down(91));
    EXPECT_FALSE(down('X'));
    EXPECT_EQ(0u, keys);
    // Minus three times: 0.75 cubed; equals brings one step back.
    float & scale = CamFreeSpeedScale();
    scale = 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(down(7));
    EXPECT_FLOAT_EQ(0.421875f, scale);
    EXPECT_FALSE(up(7));
    EXPECT_TRUE(down(8));
    EXPECT_FLOAT_EQ(0.5625f, scale);
    scale = 1;
}

TEST_F(GmCamTest, TheFreeCameraFliesAndAcceleratesWithinItsScale) {
    SpawnMe();
    GmCamSetAgent(ME);
    Update(0.016f);
    const View start = Update(1);
    GmCamSetMode(GM_CAM_MODE_FREE, true);
    CCamFree * free = dynamic_cast<CCamFree *>(CamGetController());
    ASSERT_TRUE(free);
    EXPECT_EQ(CAM_FLAG_NO_SIGHT | CAM_FLAG_FREE, CamGetState().m_flags & (CAM_FLAG_NO_SIGHT | CAM_FLAG_FREE));
    EXPECT_NEAR(start.eye.x, free->m_position.x, 1e-3f);
    CamFreeKeys() = CAM_FREE_KEY_FORWARD;
    CamFreeSpeedScale() = 0.421875f;
    const MathVec3 from = free->m_position;
    Update(0.1f);
    // The first step moves at the slowest speed, then the speed grows by 1750 x scale a second.
    EXPECT_NEAR(50 * 0.1f, Between(from, free->m_position), 1e-2f);
    EXPECT_NEAR(50 + 175 * 0.421875f, free->m_moveSpeed, 1e-2f);
    for (int i = 0; i < 100; ++i)
        Update(0.1f);
    EXPECT_NEAR(5000 * 0.421875f, free->m_moveSpeed, 1e-2f);     // 2109.4
    CamFreeKeys() = 0;
    for (int i = 0; i < 20; ++i)
        Update(0.1f);
    EXPECT_NEAR(50 * 0.421875f, free->m_moveSpeed, 1e-2f);       // 21.1
    EXPECT_NEAR(1.3089970f, Update(0.1f).fov, 1e-2f);
    CamFreeSpeedScale() = 1;
    // Without a focus agent it does not move at all.
    CamFreeKeys() = CAM_FREE_KEY_FORWARD;
    GmCamOnAgentDestroyed(ME);
    free = dynamic_cast<CCamFree *>(CamGetController());
    ASSERT_TRUE(free);
    View v = { { 1, 2, 3 }, { 4, 5, 6 }, 0.5f };
    GmCamUpdate(0.1f, &v.eye, &v.lookAt, &v.fov);
    EXPECT_EQ(1, v.eye.x);
    CamFreeKeys() = 0;
    GmCamSetMode(GM_CAM_MODE_FREE, false);
    EXPECT_EQ(0u, CamGetState().m_flags & (CAM_FLAG_NO_SIGHT | CAM_FLAG_FREE));
}

} // namespace gmcamtest
