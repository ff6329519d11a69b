// The camera reference, the map context and the agent-view preference.
#include "avtest.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"

using namespace avtest;

namespace {

class AgentViewContextTest : public CAgentViewTest {
};

TEST_F(AgentViewContextTest, TheMapKindIsNeitherOutpostNorGameWhileTheViewsAreStopped) {
    AvDestroy();
    EXPECT_EQ(MISSION_CLI_MAP_NONE, AvMapGetKind());
    EXPECT_EQ(0u, AvMapGetType());
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    AvCreate();
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, AvMapGetKind());
    // The kind is the one at the start: the mission's later changes are not the views'.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, AvMapGetKind());
    missiontest::ResetContext();
    AvDestroy();
    EXPECT_EQ(MISSION_CLI_MAP_NONE, AvMapGetKind());
    AvCreate();
}

TEST_F(AgentViewContextTest, TheCameraReference) {
    AvSetCamera({ 0, 0, -100 }, { 30, 40, -100 });
    EXPECT_NEAR(0.6f, AvGetCameraPlanarDir().x, 5e-3f);
    EXPECT_NEAR(0.8f, AvGetCameraPlanarDir().y, 5e-3f);
    EXPECT_FLOAT_EQ(50, AvGetCameraDistance({ 30, 40, -100 }));
    EXPECT_FLOAT_EQ(100, AvGetCameraDistance({ 0, 0, 0 }));
    // Straight down the planar direction keeps a unit vector; an eye on its target keeps
    // the last direction.
    AvSetCamera({ 0, 0, -100 }, { 0, 0, 0 });
    EXPECT_NEAR(1.0f, std::hypot(AvGetCameraPlanarDir().x, AvGetCameraPlanarDir().y), 5e-3f);
    AvSetCamera({ 5, 5, 5 }, { 5, 5, 5 });
    EXPECT_NEAR(1.0f, AvGetCameraDir().z, 5e-3f);
    EXPECT_EQ(5.0f, AvGetCameraEye().x);
}

TEST_F(AgentViewContextTest, TheShadowQualityIsPreferenceZero) {
    for (uint32_t quality : { 4u, 0u, 2u }) {
        AvPrefSet(AV_PREF_SHADOW_QUALITY, quality);
        EXPECT_EQ(quality, AvPrefGet(AV_PREF_SHADOW_QUALITY));
        EXPECT_EQ(quality, AvShadowGetQuality());
    }
    AvPrefSet(AV_PREF_SHADOW_QUALITY, 0);
}

TEST_F(AgentViewContextTest, AGroundPointTakesTheMapsAltitude) {
    MathVec3 point = { 1, 1, 1 };
    AvGroundPoint(&point, { 300, 400 }, 0);
    EXPECT_EQ(300.0f, point.x);
    EXPECT_EQ(400.0f, point.y);
    EXPECT_EQ(MapGetAltitude({ 300, 400, 0, 0 }, 0), point.z);
    MapUnload();
    AvGroundPoint(&point, { 300, 400 }, 0);
    EXPECT_EQ(0.0f, point.z) << "no map: no altitude";
}

} // namespace
