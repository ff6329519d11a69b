// Ground cover drawn on Wine's Direct3D 9 device under Xvfb, read back and left beside
// the test program: "zones.bmp", where every instance of levels 1-4 in the render list
// (the placeholder of a file no archive holds, a cylinder of radius 36 from -72 to 0)
// covers the pixel its middle projects to; "zones_fade.bmp" and "zones_cinematic.bmp",
// the same view along a line of sight through one placement after it has stood in the
// way for long enough, within cinematic mode (whole) and outside it (at 0.2).
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "engine/map/zones/zonestest.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/map/mapview.h"
#include "support/loglines.h"
#include "support/screenshot.h"

using namespace maptest;
using namespace zonestest;

namespace {

// Device, camera and projection all take this size, so a projected x, y indexes the captured
// pixels directly as y * SHOT_WIDTH + x.
const uint32_t SHOT_WIDTH = 256, SHOT_HEIGHT = 128;
// Frame clears to this colour, so a pixel that still holds it afterwards was covered by no model.
const uint32_t SKY = 0xFF3060A0;

// Gives each test its own device, flat terrain and zones imported from the golden file, and a
// Frame call that runs one update, render and read-back.
class ZonesDeviceTest : public testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        ASSERT_TRUE(StoreModels(&m_archive));
        m_terrain = FlatTerrain();
        m_device = DxTestCoreDevice(SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_TRUE(m_device);
        // Every word of the direct type's grids gets all bits set and the other types' grids are
        // zeroed, at each mip level. The grids belong to the map visibility code and are reached
        // only as const, hence the casts; end points one past the last word.
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
            for (unsigned level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
                const uint32_t * end = nullptr;
                uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(type, level, &end));
                std::fill(grid, const_cast<uint32_t *>(end), type == MAP_VIS_DIRECT ? ~0u : 0);
            }
        }
        m_zones = Import(WriterFile("golden.bloated", FILES), "golden", m_terrain);
        ASSERT_NE(nullptr, m_zones);
    }
    // GoogleTest also runs this when an ASSERT in SetUp failed, so members may still be null. The
    // zones go before the terrain they were imported with, and the device goes last.
    void TearDown () override {
        ZonesDestroy(m_zones);
        TerrainDestroy(m_terrain);
        ModelShutdown();
        GrDeviceDestroy(m_device);
        DxTestPump();
    }
    void View (const MathVec3 & eye, const MathVec3 & target) {
        mapview::View(eye, target, SHOT_WIDTH, SHOT_HEIGHT);
    }
    // Takes no camera: it relies on the transforms left by the latest View, which Frame calls
    // first, so a test can project right after drawing.
    static bool Project (const MathVec3 & world, int * x, int * y) {
        return mapview::Project(world, SHOT_WIDTH, SHOT_HEIGHT, x, y);
    }
    // One frame: update, the direct pass, drawn and read back.
    std::vector<uint32_t> Frame (const MathVec3 & eye, const MathVec3 & target, uint32_t id, float elapsed,
        const wchar_t picture[]) {
        View(eye, target);
        ZonesUpdate(m_zones, eye, target);
        TArray<GrModelHandle *> list;
        ZonesRender(m_zones, 0, elapsed, 1, id, &list);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, SKY);
        GrModelSetFrustumArray(list.Count(), list.Ptr());
        GrDeviceDrawModels(m_device, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> pixels(SHOT_WIDTH * SHOT_HEIGHT, 0x12345678);
        // The queued draws must be flushed before the capture reads the picture, and the capture
        // comes before the frame ends.
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { SHOT_WIDTH, SHOT_HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        if (picture)
            screenshot::WriteBesideProgram(picture, pixels.data(), SHOT_WIDTH, SHOT_HEIGHT);
        return pixels;
    }

    CTestArchive m_archive;
    CTerrain *   m_terrain = nullptr;
    HGrDevice    m_device = nullptr;
    CZones *     m_zones = nullptr;
    CLogLines    m_log;                     // the placeholders' messages
};

TEST_F(ZonesDeviceTest, InstancesAppearWhereTheyProject) {
    const MathVec3 eye = { -600, -1800, -700 }, target = { -600, 0, -100 };
    const std::vector<uint32_t> pixels = Frame(eye, target, 1, 0.1f, L"zones.bmp");
    unsigned checked = 0, levels = 0;
    for (unsigned i = 0; i < m_zones->visible[0].Count(); ++i) {
        const IZones::Placement * p = m_zones->visible[0][i];
        const float dx = p->position.x - eye.x, dy = p->position.y - eye.y;
        // Placements at or beyond the cull radius, still partly faded, or projecting nowhere are
        // skipped, as the picture need not show them. The point projected is 36 above the base,
        // the middle of the 72-high cylinder, since up is negative z.
        const float R = ZoneLevelCullRadius(p->level, 1);
        int x, y;
        if (dx * dx + dy * dy >= R * R || p->opacity < 1 || !Project({ p->position.x, p->position.y, p->position.z - 36 }, &x, &y))
            continue;
        EXPECT_NE(SKY, pixels[y * SHOT_WIDTH + x]) << "level " << (unsigned)p->level << " at " << p->position.x << ", "
            << p->position.y << " not drawn at " << x << ", " << y;
        ++checked;
        levels |= 1u << p->level;
    }
    EXPECT_GT(checked, 10u);
    // One bit per level: levels 1 to 4 give 2 + 4 + 8 + 16 = 0x1E, and the mask drops level 0.
    EXPECT_EQ(0x1Eu, levels & 0x1E) << "levels 1 to 4 all seen";
}

TEST_F(ZonesDeviceTest, ABlockingInstanceFadesOutsideCinematicMode) {
    // This frame only fills the visible list, from which a placement to block the view is picked.
    Frame({ -500, 300, -1000 }, { -500, 1300, -100 }, 1, 0.1f, nullptr);
    MathVec3 at = {};
    // An x of 0 means none found yet, so the first match ends the loop.
    for (unsigned i = 0; i < m_zones->visible[0].Count() && at.x == 0; ++i) {
        const IZones::Placement * p = m_zones->visible[0][i];
        const IZones::ModelInfo * info = (const IZones::ModelInfo *)p->def->info[p->layer->first + p->modelIndex];
        if (p->level == 2 && info && info->size > 36 && !info->noFade)
            at = p->position;
    }
    ASSERT_NE(0.0f, at.x);
    // The line of sight runs level along x, 40 above the base and so inside the cylinder: a
    // placement at x = 1000 is seen from 600 towards 1400, at the picture's centre.
    const MathVec3 eye = { at.x - 400, at.y, at.z - 40 }, target = { at.x + 400, at.y, at.z - 40 };
    uint32_t id = 2;
    std::vector<uint32_t> whole, faded;
    ZonesSetCinematic(m_zones, false);
    // Twelve frames of 0.25 make 3 seconds, each under a new id.
    for (int i = 0; i < 12; ++i)
        whole = Frame(eye, target, id++, 0.25f, i == 11 ? L"zones_cinematic.bmp" : nullptr);
    ZonesSetCinematic(m_zones, true);
    for (int i = 0; i < 12; ++i)
        faded = Frame(eye, target, id++, 0.25f, i == 11 ? L"zones_fade.bmp" : nullptr);
    // The placeholder's material draws whole at any alpha: the pictures show the scene,
    // the placement's opacity tells the fade.
    float opacity[2] = { -1, -1 };
    // Pass 0 starts from the faded state, so it also shows that opacity climbs back to 1. An
    // opacity left at -1 means the placement was not in the list.
    for (int pass = 0; pass < 2; ++pass) {
        ZonesSetCinematic(m_zones, pass == 1);
        for (int i = 0; i < 12; ++i)
            Frame(eye, target, id++, 0.25f, nullptr);
        for (unsigned i = 0; i < m_zones->visible[0].Count(); ++i) {
            const IZones::Placement * p = m_zones->visible[0][i];
            // The position was copied from this same placement, so comparing bytes finds it
            // without a tolerance.
            if (!memcmp(&p->position, &at, sizeof(at)))
                opacity[pass] = p->opacity;
        }
    }
    EXPECT_EQ(1.0f, opacity[0]);
    EXPECT_EQ(0.2f, opacity[1]);
    // Row 64, column 128: the centre pixel, where the placement stands.
    EXPECT_NE(SKY, whole[SHOT_WIDTH * SHOT_HEIGHT / 2 + SHOT_WIDTH / 2]);
    EXPECT_NE(SKY, faded[SHOT_WIDTH * SHOT_HEIGHT / 2 + SHOT_WIDTH / 2]);
}

} // namespace
