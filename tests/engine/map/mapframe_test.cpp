// The map's frame on the writer's client map (flat terrain at -200, every layer) over
// the recording driver: the update around the camera (listener, overlays marked on a
// camera change, an eye on its target), the passes and the one-off picture leaving the
// camera as it was, preferences from a profile clamped, the walkable-area picture's
// down-sampling; the map queries; ground overlays; and the ground-cover clusters'
// material over the device's capabilities and its driver's answer.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "engine/map/mapoverlay.h"
#include "engine/map/mapvis.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/znlocal.h"
#include "engine/model/model.h"
#include "engine/sound/sndlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "maptest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

const MathVec3 UP = { 0, 0, -1 };
const float    GROUND = -200;               // the writer's flat terrain

class MapFrameTest : public testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        const std::string path = FilesDir() + "\\client.bloated.map";
        ASSERT_TRUE(MapLoad(std::wstring(path.begin(), path.end()).c_str(), nullptr, nullptr));
        m_map = MapGetCurrent();
        ASSERT_TRUE(m_map->terrain);
        MapGetRect(m_rect);
    }
    void TearDown () override {
        MapUnload();
        GrDeviceDestroy(m_device);
    }
    MathVec3 Update (const MathVec3 & eye, const MathVec3 & target) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 20000, 1.5f, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        if (eye.x != target.x || eye.y != target.y || eye.z != target.z)
            GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
        MathVec3 direction = {};
        MapUpdate(0.02f, eye, target, UP, &direction);
        return direction;
    }
    static MathVec3 Listener () {
        const float * p = SndGetListenerPosition();
        return { p[0], p[1], p[2] };
    }

    CTestArchive      m_archive;
    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    CMap *            m_map = nullptr;
    float             m_rect[4] = {};
};

float Distance (const MathVec3 & a, const MathVec3 & b) {
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

//===========================================================================
// The frame
//===========================================================================
// Far from the target the listener stays 360 units from it on the way to the eye;
// nearer, and in cinematic mode, it is at the eye.
TEST_F(MapFrameTest, ListenerFollowsTheTargetWithinReach) {
    const MathVec3 target = { 0, 0, GROUND };
    const MathVec3 distant = { 0, -1000, GROUND };
    Update(distant, target);
    EXPECT_NEAR(0, Listener().x, 0.01f);
    EXPECT_NEAR(-360, Listener().y, 0.01f);

    const MathVec3 close = { 2000, 2000 - 300, GROUND };
    Update(close, { 2000, 2000, GROUND });
    EXPECT_NEAR(0, Distance(Listener(), close), 0.01f);

    MapBeginCinematic();
    Update(distant, target);
    EXPECT_NEAR(0, Distance(Listener(), distant), 0.01f);
    MapEndCinematic();
}

// An eye on its target (a map's loading view may have one) looks along +y instead of
// dividing by zero.
TEST_F(MapFrameTest, EyeOnTheTargetHasADirection) {
    const MathVec3 eye = { 100, 100, GROUND - 50 };
    const MathVec3 direction = Update(eye, eye);
    EXPECT_EQ(0, direction.x);
    EXPECT_EQ(1, direction.y);
    EXPECT_EQ(0, direction.z);
    TArray<HGrModel> models;
    bool clear = false;
    uint32_t colour = 0;
    MapRender(0, &models, nullptr, &clear, &colour);
    MapRenderFrame(eye, eye, UP, nullptr);
}

// Overlays are marked for draping again once per camera change, not per update.
TEST_F(MapFrameTest, OverlaysAreMarkedOnlyWhenTheCameraMoves) {
    const float rect[4] = { -20, -20, 20, 20 };
    HMapOverlay overlay = MapOverlayCreate(rect, 0, nullptr, nullptr);
    const MathVec3 eye = { 0, -1000, GROUND - 500 }, target = { 0, 0, GROUND };
    Update(eye, target);
    EXPECT_TRUE(MapOverlayNeedsRebuild(overlay));
    TArray<HGrModel> models;
    MapRender(0, &models, nullptr, nullptr, nullptr);
    EXPECT_FALSE(MapOverlayNeedsRebuild(overlay));
    Update(eye, target);
    EXPECT_FALSE(MapOverlayNeedsRebuild(overlay)) << "same camera";
    Update({ eye.x + 1, eye.y, eye.z }, target);
    EXPECT_TRUE(MapOverlayNeedsRebuild(overlay)) << "moved eye";
    MapRender(0, &models, nullptr, nullptr, nullptr);

    // A new overlay waits for its placement (or a camera change); placing it, even at
    // the origin without a turn, marks it.
    HMapOverlay placed = MapOverlayCreateEx(10, 0, nullptr, nullptr);
    EXPECT_FALSE(MapOverlayNeedsRebuild(placed));
    MapOverlaySetPosition(placed, { 0, 0, 0, 0 }, { 0, 1 });
    EXPECT_TRUE(MapOverlayNeedsRebuild(placed));
    HandleClose((HHandle)placed);
    HandleClose((HHandle)overlay);
}

// The one-off picture leaves the camera of the last update and no render models; the
// device is reset once, at the map's first update, however many updates follow.
TEST_F(MapFrameTest, RenderFrameRestoresTheCamera) {
    const uint32_t resets = GrDeviceGetResetCount(m_device);
    const MathVec3 eye = { 0, -1000, GROUND - 500 }, target = { 0, 0, GROUND };
    Update(eye, target);
    EXPECT_EQ(resets + 1, GrDeviceGetResetCount(m_device));
    MapRenderFrame({ 3000, 3000, GROUND - 900 }, { 3100, 3500, GROUND }, UP, nullptr);
    EXPECT_EQ(resets + 1, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(0, Distance(m_map->eye, eye));
    EXPECT_EQ(0, Distance(m_map->target, target));
    EXPECT_EQ(0, Distance(m_map->up, UP));
    EXPECT_EQ(0u, m_map->renderModels.Count());
    EXPECT_TRUE(m_map->updateFlags & MAP_UPDATE_FLAG_UPDATED);
    EXPECT_TRUE(m_map->renderFlags & MAP_RENDER_FLAG_OVERLAYS);

    // Into a render target, the same.
    HGrTexture target2 = GrTextureCreateRenderTarget({ 64, 64 }, false);
    ASSERT_TRUE(target2);
    MapRenderFrame({ -3000, 3000, GROUND - 900 }, { -3100, 3500, GROUND }, UP, target2);
    EXPECT_EQ(0, Distance(m_map->eye, eye));
    EXPECT_EQ(0u, m_map->renderModels.Count());
    GrTextureDestroy(target2);
}

// The main pass clears to the fog colour, opaque, only while the water is seen; the
// terrain and the sky are in its list either way.
TEST_F(MapFrameTest, MainPassClearsToTheFogWhileTheWaterIsSeen) {
    Update({ 0, -1000, GROUND - 500 }, { 0, 0, GROUND });
    TerrainDrainTasks(m_map->terrain);
    for (uint32_t flag : { 0u, MAP_RENDER_FLAG_REFLECTION }) {
        m_map->renderFlags = (m_map->renderFlags & ~MAP_RENDER_FLAG_REFLECTION) | flag;
        TArray<HGrModel> models;
        bool clear = !flag;
        uint32_t colour = 0;
        MapRender(0, &models, nullptr, &clear, &colour);
        EXPECT_EQ(flag != 0, clear);
        if (flag) {
            EXPECT_EQ(0xFF000000u, colour & 0xFF000000u);
        }
        EXPECT_GT(models.Count(), 0u);
    }
}

bool SameView (const GrMatrix & a, const GrMatrix & b) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (fabsf(a.m[r][c] - b.m[r][c]) > 1e-3f * (1 + fabsf(b.m[r][c])))
                return false;
    return true;
}

// The sky's models (and the water's) are seen from the eye at the horizontal origin,
// looking where the camera looks, whatever view the caller left on the stack (the game
// view leaves its camera's): a look-at multiplies the top, so the pass starts from none.
TEST_F(MapFrameTest, TheSkyIsSeenFromTheEyeAtTheOriginWhateverViewTheCallerLeft) {
    const MathVec3 eye = { 300, -1000, GROUND - 500 }, target = { 400, 0, GROUND };
    Update(eye, target);
    TerrainDrainTasks(m_map->terrain);
    m_map->renderFlags |= MAP_RENDER_FLAG_REFLECTION;
    TArray<HGrModel> models;
    MapRender(0, &models, nullptr, nullptr, nullptr);

    const GrMatrix camera = *GrTransformGetTop(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, eye.z }, { target.x - eye.x, target.y - eye.y, target.z }, UP);
    const GrMatrix relative = *GrTransformGetTop(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    unsigned eyeRelative = 0;
    for (unsigned i = 0; i < models.Count(); ++i) {
        const CIGrFrustum * frustum = IGrModelFromHandle(models[i])->m_frustum;
        ASSERT_TRUE(frustum) << "model " << i;
        const GrMatrix & view = *GrFrustumGetViewMatrix(frustum);
        if (SameView(view, camera))
            continue;
        ++eyeRelative;
        EXPECT_TRUE(SameView(view, relative)) << "model " << i << " is seen from neither view";
    }
    EXPECT_GT(eyeRelative, 0u) << "the sky's models";
}

// Preferences come from the user's profile: values out of range are clamped and
// logged, and the high-detail switch acts only when it changes.
TEST_F(MapFrameTest, PreferencesAreClampedAndDetailActsOnChange) {
    CLogLines log;
    const uint32_t reflections = MapPrefGet(MAP_PREF_REFLECTIONS), quality = MapPrefGet(MAP_PREF_TEX_QUALITY);
    MapPrefSet(MAP_PREF_REFLECTIONS, 9);
    EXPECT_EQ(3u, MapPrefGet(MAP_PREF_REFLECTIONS));
    MapPrefSet(MAP_PREF_TEX_QUALITY, 77);
    EXPECT_EQ(4u, MapPrefGet(MAP_PREF_TEX_QUALITY));
    EXPECT_TRUE(log.Saw(L"out of range"));
    MapPrefSet(MAP_PREF_REFLECTIONS, reflections);
    MapPrefSet(MAP_PREF_TEX_QUALITY, quality);

    ASSERT_FALSE(ModelIsFullDetailEnabled());
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 1);
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_TRUE(ModelIsFullDetailEnabled());
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_FALSE(ModelIsFullDetailEnabled()) << "the second switch-on counted";
    EXPECT_FALSE(ModelIsHiddenAnimationEnabled());

    MapSetTerrainBudget(7);
    EXPECT_TRUE(log.Saw(L"MapSetTerrainBudget() invalid budget 7"));
}

TEST(MapPathDisplay, DownsamplingToRgb565) {
    // Same size: walls red, the rest black.
    const uint8_t same[4] = { 1, 0, 0, 5 };
    const uint32_t two[2] = { 2, 2 };
    uint16_t out[16] = {};
    MapDownsampleToRgb565(same, two, out, two);
    EXPECT_EQ(30720, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(30720, out[3]);

    // 3 x 1 into 4 x 1: each pixel covers 3/4 of a cell or a quarter of two. Bytes are
    // 0/1 (the tile map's), so M = share x 256 and red = (M x 15 + 128) >> 8.
    static const struct { uint8_t src[3]; uint16_t dst[4]; } s_cases[] = {
        { { 1, 1, 1 }, { 15 << 11, 15 << 11, 15 << 11, 15 << 11 } },
        { { 0, 0, 0 }, { 0, 0, 0, 0 } },
        { { 1, 0, 0 }, { 15 << 11, 5 << 11, 0, 0 } },
        { { 0, 1, 0 }, { 0, 10 << 11, 10 << 11, 0 } },
    };
    const uint32_t srcDims[2] = { 3, 1 }, dstDims[2] = { 4, 1 };
    for (const auto & c : s_cases) {
        uint16_t dst[4] = {};
        MapDownsampleToRgb565(c.src, srcDims, dst, dstDims);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(c.dst[i], dst[i]) << "src " << (int)c.src[0] << (int)c.src[1] << (int)c.src[2] << " pixel " << i;
    }
}

//===========================================================================
// Ground-cover clusters
//===========================================================================
// Light-mapped clusters take the compiled material on devices without programmable
// materials, else the pass programs, asked of the driver once: accepted they stay,
// refused (logged) every later cluster is unlit; without the capabilities of light
// mapping the atlas alone.
TEST_F(MapFrameTest, ClusterMaterialOverCapabilitiesAndTheDriver) {
    const uint32_t deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
    static const struct Case {
        uint32_t     caps;
        bool         refused;
        bool         lightMapped;
        uint32_t     materialFlags;
        const char * what;
    } s_cases[] = {
        { 0x808000, false, true, 1, "compiled: no programmable materials" },
        { 0x808200, false, true, 2, "pass programs accepted" },
        { 0x808200, true, false, 0, "pass programs refused" },
        { 0x008200, false, false, 1, "no light mapping" },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(c.what);
        MapUnload();
        const std::string path = FilesDir() + "\\client.bloated.map";
        ASSERT_TRUE(MapLoad(std::wstring(path.begin(), path.end()).c_str(), nullptr, nullptr));
        m_map = MapGetCurrent();
        m_driver.ReportMetric(deviceId, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
        m_driver.onRecord = [&] (const ddirec::Record & record) {
            if (record.command == DDI_CMD_PREPARE_SHADER)
                m_driver.SetResult(DDI_CMD_PREPARE_SHADER, c.refused ? DDI_RESULT_NOT_SUPPORTED : DDI_RESULT_OK);
        };
        CLogLines log;
        // Close to the writer's zone, whose grass is level-0 ground cover.
        Update({ -1436, 636, GROUND - 400 }, { -1436, 1636, GROUND });
        Update({ -1436, 646, GROUND - 400 }, { -1436, 1636, GROUND });
        m_driver.onRecord = nullptr;
        CZones * zones = m_map->zones;
        ASSERT_TRUE(zones);
        unsigned built = 0, lit = 0;
        for (const auto & entry : zones->clusters) {
            const IZones::Cluster & cluster = *entry.second;
            if (!cluster.model)
                continue;
            ++built;
            EXPECT_TRUE(cluster.lightMap);
            lit += (cluster.flags & CLUSTER_FLAG_MULTITEXTURED) != 0;
        }
        ASSERT_GT(built, 1u);
        EXPECT_EQ(c.lightMapped ? built : 0u, lit);
        EXPECT_EQ(c.materialFlags, zones->clusterMaterialFlags);
        EXPECT_EQ(c.refused, log.Saw(L"refused the cluster programs"));
    }
}

//===========================================================================
// Queries
//===========================================================================
// Off the map a point is clamped to one unit inside and logged.
TEST_F(MapFrameTest, AltitudeClampsPointsOffTheMap) {
    CLogLines log;
    float height = 1, inside = 2;
    MathVec3 normal = {};
    EXPECT_TRUE(MapQueryAltitude({ m_rect[2] + 5, 0, 0, 0 }, 0, &height, &normal));
    EXPECT_TRUE(log.Saw(L"MapQueryAltitude() invalid params point="));
    EXPECT_TRUE(MapQueryAltitude({ m_rect[2] - 1, 0, 0, 0 }, 0, &inside, nullptr));
    EXPECT_EQ(inside, height);
    EXPECT_NEAR(GROUND, height, 0.01f);
    EXPECT_NEAR(-1, normal.z, 0.01f);
    EXPECT_NEAR(GROUND, MapGetAltitude({ 10, 10, 0, 0 }, 20), 0.01f);
    // A point of a peer off the terrain is ground level, logged, not an assertion.
    EXPECT_EQ(0, MapQueryTerrainAltitude({ m_rect[2] + 1e6f, 0 }, 0));
    EXPECT_TRUE(log.Saw(L"MapQueryTerrainAltitude() no terrain"));
}

TEST_F(MapFrameTest, RayHitsTheGroundOnPlaneZero) {
    MathVec3 point = {};
    unsigned plane = 7;
    ASSERT_TRUE(MapQueryIntersect({ 100, 200, GROUND - 1000 }, { 0, 0, 1 }, &point, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_NEAR(100, point.x, 0.01f);
    EXPECT_NEAR(GROUND, point.z, 0.5f);
    // Upwards (z grows downward) nothing is hit within reach.
    EXPECT_FALSE(MapQueryIntersect({ 100, 200, GROUND - 1000 }, { 0, 0, -1 }, &point, &plane));
    EXPECT_EQ(0, point.x);
}

// On the writer's "props" map a prop of a model with walkable layers stands 60 units
// above the ground: a ray down onto its floor meets the prop before the ground, a ray
// beside it the ground; without path data the prop's surface is plane 0.
TEST_F(MapFrameTest, RayMeetsAWalkablePropBeforeTheGround) {
    MapUnload();
    // The loadable model (stream 2) with its walkable layers (a 200-wide floor at the
    // model's height, a 40-wide step 40 above it), and its collision stream (11).
    ASSERT_TRUE(m_archive.Write(0x300101, 2, WriterFile("Prop.mdl", "VD_MODEL_FILES")));
    ASSERT_TRUE(m_archive.Write(0x300101, 11, WriterFile("Full.col", "VD_MODEL_FILES")));
    const std::string path = FilesDir() + "\\props.bloated.map";
    ASSERT_TRUE(MapLoad(std::wstring(path.begin(), path.end()).c_str(), nullptr, nullptr));
    m_map = MapGetCurrent();
    ASSERT_TRUE(m_map->props);
    ASSERT_EQ(1u, PropsGetCount(m_map->props));
    // The prop's model is made on its first visible frame.
    Update({ 300, -700, GROUND - 400 }, { 300, 300, GROUND });
    TArray<HGrModel> models;
    MapRender(0, &models, nullptr, nullptr, nullptr);
    MathVec3 point = {};
    unsigned plane = 7;
    ASSERT_TRUE(MapQueryIntersect({ 350, 350, GROUND - 1000 }, { 0, 0, 1 }, &point, &plane));
    EXPECT_NEAR(GROUND - 60, point.z, 0.5f) << "the prop's floor";
    EXPECT_EQ(0u, plane);
    ASSERT_TRUE(MapQueryIntersect({ 700, 700, GROUND - 1000 }, { 0, 0, 1 }, &point, &plane));
    EXPECT_NEAR(GROUND, point.z, 0.5f) << "beside the prop";
    EXPECT_EQ(0u, plane);
}

// The surface kind is the tile value's bits 2..5 of the vertex under the point: the
// writer's tile values 0x04, 0x48, 0x10 for ids (x / 7 + y / 5) % 3.
TEST_F(MapFrameTest, SurfaceTypeFromTileValues) {
    static const uint32_t KIND[3] = { 4, 8, 16 };
    for (uint32_t vx : { 0u, 7u, 14u, 20u }) {
        for (uint32_t vy : { 0u, 5u, 12u }) {
            const MapPoint p = { m_rect[0] + 96.0f * vx, m_rect[3] - 96.0f * vy, 0, 0 };
            EXPECT_EQ(KIND[(vx / 7 + vy / 5) % 3], MapQuerySurfaceType(p)) << vx << "," << vy;
        }
    }
    EXPECT_EQ(0u, MapQuerySurfaceType({ m_rect[2] + 5000, 0, 0, 0 }));
}

TEST_F(MapFrameTest, TrivialWalksAndSightNeedNoLayer) {
    const MapPoint start = { 10, 20, 0, 0 };
    MapPoint goal = start;
    goal.plane = 3;
    MapPoint path[4];
    unsigned count = 0;
    MapQueryPath(start, goal, 100, 4, &count, path);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(3u, path[0].plane);
    const float a[3] = { 1, 2, 3 };
    float fraction = 0;
    EXPECT_FALSE(MapQueryLineOfSight(a, a, MAP_SIGHT_TERRAIN, &fraction, 0));
    EXPECT_EQ(1, fraction);
    // Through the ground the terrain blocks.
    const float above[3] = { 0, 0, GROUND - 100 }, below[3] = { 200, 100, GROUND + 100 };
    EXPECT_TRUE(MapQueryLineOfSight(above, below, MAP_SIGHT_TERRAIN, &fraction, 0));
    EXPECT_NEAR(0.5f, fraction, 0.01f);
    EXPECT_EQ(96, MapGetElementSize(1).x);
    EXPECT_EQ(3072, MapGetElementSize(0).y);
}

//===========================================================================
// Overlays
//===========================================================================
TEST_F(MapFrameTest, OverlayRectangleIsWidenedToOneUnit) {
    const float rect[4] = { 0, 0, 0.2f, 5 };
    HMapOverlay overlay = MapOverlayCreate(rect, 0, nullptr, nullptr);
    float got[4];
    MapOverlayGetRect(overlay, got);
    EXPECT_EQ(0, got[0]);
    EXPECT_EQ(1, got[2]);
    EXPECT_EQ(5, got[3]);
    HMapOverlay square = MapOverlayCreateEx(0.25f, 0, nullptr, nullptr);
    MapOverlayGetRect(square, got);
    EXPECT_EQ(-1, got[0]);
    EXPECT_EQ(1, got[3]);
    HandleClose((HHandle)overlay);
    HandleClose((HHandle)square);
}

// Draped over the ground half a unit up; alpha 0 keeps it out of the frame but keeps
// its geometry; the same position again does not drape it again.
TEST_F(MapFrameTest, OverlayDrapesTheGroundAndHidesAtAlphaZero) {
    Update({ 0, -1000, GROUND - 500 }, { 0, 0, GROUND });
    HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 4, 4 }, 0, 0);
    const float rect[4] = { -50, -50, 50, 50 };
    HMapOverlay overlay = MapOverlayCreate(rect, 1, &texture, nullptr);
    MapOverlaySetPosition(overlay, { 300, 300, 0, 0 }, { 0, 1 });
    TArray<HGrModel> models;
    MapRender(0.1f, &models, nullptr, nullptr, nullptr);
    HGrModel model = MapOverlayGetModel(overlay);
    ASSERT_TRUE(model);
    bool listed = false;
    for (unsigned i = 0; i < models.Count(); ++i)
        listed |= models[i] == model;
    EXPECT_TRUE(listed);
    // The draped surface: a ray down meets it half a unit above the ground.
    float distance = 1000;
    EXPECT_TRUE(GrModelIntersectRay(model, { 300, 300, GROUND - 100 }, { 0, 0, 1 }, 0, &distance, 0));
    EXPECT_NEAR(99.5f, distance, 0.05f);

    MapOverlaySetPosition(overlay, { 300, 300, 0, 0 }, { 0, 1 });
    EXPECT_FALSE(MapOverlayNeedsRebuild(overlay));
    MapOverlaySetAlpha(overlay, 0);
    models.Clear();
    MapRender(0.1f, &models, nullptr, nullptr, nullptr);
    for (unsigned i = 0; i < models.Count(); ++i)
        EXPECT_NE(model, models[i]);
    EXPECT_EQ(model, MapOverlayGetModel(overlay));

    // Moved onto a walkable surface the map does not have: nothing to lie on, so it is
    // not drawn at its old place either.
    MapOverlaySetAlpha(overlay, 255);
    MapOverlaySetPosition(overlay, { 300, 300, 5, 0 }, { 0, 1 });
    models.Clear();
    MapRender(0.1f, &models, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, MapOverlayGetModel(overlay));
    for (unsigned i = 0; i < models.Count(); ++i)
        EXPECT_NE(model, models[i]);
    HandleClose((HHandle)overlay);
    GrTextureDestroy(texture);
}

// The texture coordinates are generated from view-space positions: the overlay's texture
// transform takes them back to the world first, so that its square spans the texture
// from any camera.
TEST_F(MapFrameTest, OverlayTextureSpansItsSquareFromAnyCamera) {
    HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 4, 4 }, 0, 0);
    const float rect[4] = { -50, -50, 50, 50 };
    HMapOverlay overlay = MapOverlayCreate(rect, 1, &texture, nullptr);
    MapOverlaySetPosition(overlay, { 300, 300, 0, 0 }, { 0, 1 });
    const struct {
        MathVec3 eye, target;
    } cameras[] = {
        { { 0, -1000, GROUND - 500 }, { 0, 0, GROUND } },
        { { 900, 700, GROUND - 300 }, { 250, 350, GROUND } },
    };
    for (const auto & camera : cameras) {
        Update(camera.eye, camera.target);
        TArray<HGrModel> models;
        MapRender(0.1f, &models, nullptr, nullptr, nullptr);
        HGrModel model = MapOverlayGetModel(overlay);
        ASSERT_TRUE(model);
        const GrMatrix & t = IGrModelFromHandle(model)->m_textureTransforms[0];
        // Corners and middle of the square, in view space, through the stored transform.
        const struct { float x, y, u, v; } points[] = {
            { 250, 250, 0, 1 }, { 350, 350, 1, 0 }, { 300, 300, 0.5f, 0.5f }, { 350, 250, 1, 1 },
        };
        for (const auto & p : points) {
            MathVec3 view = { p.x, p.y, GROUND - 0.5f };
            GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &view);
            const float u = t.m[0][0] * view.x + t.m[0][1] * view.y + t.m[0][2] * view.z + t.m[0][3];
            const float v = t.m[1][0] * view.x + t.m[1][1] * view.y + t.m[1][2] * view.z + t.m[1][3];
            EXPECT_NEAR(p.u, u, 1e-3f) << camera.eye.x << " " << p.x << " " << p.y;
            EXPECT_NEAR(p.v, v, 1e-3f) << camera.eye.x << " " << p.x << " " << p.y;
        }
    }
    HandleClose((HHandle)overlay);
    GrTextureDestroy(texture);
}

TEST_F(MapFrameTest, OverlayPulsesMustAgree) {
    const float rect[4] = { -5, -5, 5, 5 };
    const uint32_t flags[2] = { MAP_OVERLAY_LAYER_ALPHA_PULSE, MAP_OVERLAY_LAYER_ALPHA_PULSE };
    HGrTexture texture = GrTextureCreateBlank(GR_FORMAT_ARGB8888, { 4, 4 }, 0, 0);
    GrTextureHandle * textures[2] = { texture, texture };
    HMapOverlay overlay = MapOverlayCreate(rect, 2, textures, flags);
    const MapOverlayParam same[2] = { { 0, 2, 3.0f }, { 1, 2, 3.0f } };
    MapOverlaySetParams(overlay, 2, same);
    const MapOverlayParam differ[1] = { { 1, 2, 4.0f } };
    EXPECT_DEATH(MapOverlaySetParams(overlay, 1, differ), "validated");
    HandleClose((HHandle)overlay);
    GrTextureDestroy(texture);
}

} // namespace
