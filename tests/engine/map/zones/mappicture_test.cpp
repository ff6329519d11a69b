// The whole map on Wine's Direct3D 9 device under Xvfb (with the ground-cover pictures,
// which hold the display lock): the writer's client map through MapLoad, its frame
// (MapUpdate, the reflection pass, the main pass) drawn and read back, left beside the
// test program as "map.bmp" and, with a red overlay at the target, "map_overlay.bmp".
// The terrain, the sky and the overlay are where the camera's transforms project them,
// and so is the ground cover of the writer's zone.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "engine/map/mapoverlay.h"
#include "engine/map/maplocal.h"
#include "engine/map/zones/znlocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/map/maptest.h"
#include "engine/map/mapview.h"
#include "support/loglines.h"
#include "support/screenshot.h"

using namespace maptest;

namespace {

const uint32_t WIDTH = 256, HEIGHT = 128;
const uint32_t MARK = 0xFFFF00FF;           // cleared to before drawing: nothing drew there
const MathVec3 UP = { 0, 0, -1 };
const float    GROUND = -200;

class MapPictureTest : public testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        m_device = DxTestCoreDevice(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        const std::string path = FilesDir() + "\\client.bloated.map";
        ASSERT_TRUE(MapLoad(std::wstring(path.begin(), path.end()).c_str(), nullptr, nullptr));
        ASSERT_TRUE(MapGetCurrent()->terrain);
    }
    void TearDown () override {
        MapUnload();
        ModelShutdown();
        GrDeviceDestroy(m_device);
        DxTestPump();
    }
    void View () {
        mapview::View(m_eye, m_target, WIDTH, HEIGHT);
    }
    static bool Project (const MathVec3 & world, int * x, int * y) {
        return mapview::Project(world, WIDTH, HEIGHT, x, y);
    }
    // A frame of the map as the client shell draws it.
    // Without ground cover, the clusters' models are left out of the render list.
    std::vector<uint32_t> Frame (const wchar_t picture[], bool groundCover = true) {
        View();
        MathVec3 direction;
        for (int i = 0; i < 2; ++i) {
            MapUpdate(0.05f, m_eye, m_target, UP, &direction);
            TerrainDrainTasks(MapGetCurrent()->terrain);
        }
        MapRenderReflection(0.05f, 0, nullptr);
        TArray<HGrModel> list;
        MapRender(0.05f, &list, nullptr, nullptr, nullptr);
        for (unsigned i = list.Count(); !groundCover && i--; ) {
            for (const auto & entry : MapGetCurrent()->zones->clusters) {
                if (entry.second->model == list[i]) {
                    list.RemoveAt(i);
                    break;
                }
            }
        }
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, MARK);
        GrDeviceDrawModels(m_device, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0x12345678);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        screenshot::WriteBesideProgram(picture, pixels.data(), WIDTH, HEIGHT);
        return pixels;
    }

    CTestArchive m_archive;
    HGrDevice    m_device = nullptr;
    MathVec3     m_eye = { 0, -1500, GROUND - 300 }, m_target = { 0, 0, GROUND };
};

uint32_t Red (uint32_t pixel) { return pixel >> 16 & 0xFF; }

TEST_F(MapPictureTest, GroundSkyAndOverlayWhereTheyProject) {
    const std::vector<uint32_t> plain = Frame(L"map.bmp");
    View();
    int x, y;
    // The ground in front of the target and to its sides.
    for (const MathVec3 & ground : { MathVec3{ 0, 0, GROUND }, MathVec3{ -600, 300, GROUND },
        MathVec3{ 500, -500, GROUND } }) {
        ASSERT_TRUE(Project(ground, &x, &y)) << ground.x << ", " << ground.y;
        EXPECT_NE(MARK, plain[y * WIDTH + x]) << "ground at " << ground.x << ", " << ground.y << " pixel " << x << ", "
            << y;
    }
    // Far above the horizon only the sky is there.
    ASSERT_TRUE(Project({ 0, 30000, GROUND - 2500 }, &x, &y));
    EXPECT_NE(MARK, plain[y * WIDTH + x]) << "sky at pixel " << x << ", " << y;

    HGrTexture red = GrBuildSolidTexture(0xFFFF0000);
    HMapOverlay overlay = MapOverlayCreateEx(200, 1, &red, nullptr);
    MapOverlaySetPosition(overlay, { m_target.x, m_target.y, 0, 0 }, { 0, 1 });
    const std::vector<uint32_t> marked = Frame(L"map_overlay.bmp");
    View();
    ASSERT_TRUE(Project(m_target, &x, &y));
    const uint32_t before = plain[y * WIDTH + x], after = marked[y * WIDTH + x];
    EXPECT_NE(before, after) << "overlay at pixel " << x << ", " << y;
    EXPECT_GE(Red(after), Red(before));
    HandleClose((HHandle)overlay);
    GrTextureDestroy(red);
}

// The writer's zone holds level-0 grass: its clusters, light-mapped on Wine's device
// (the compiled material: it reports no programmable materials), cover pixels around
// their centres that the frame without them leaves to the ground. Left beside the test
// program as "map_cover.bmp" and "map_bare.bmp".
TEST_F(MapPictureTest, GroundCoverWhereItProjects) {
    m_target = { -1436, 1636, GROUND };
    m_eye = { -1436, 1036, GROUND - 150 };
    CLogLines log;
    const std::vector<uint32_t> bare = Frame(L"map_bare.bmp", false);
    const std::vector<uint32_t> covered = Frame(L"map_cover.bmp");
    View();
    CZones * zones = MapGetCurrent()->zones;
    unsigned clusters = 0, seen = 0;
    for (const auto & entry : zones->clusters) {
        const IZones::Cluster & cluster = *entry.second;
        int x, y;
        if (!cluster.model || !cluster.alpha || !Project({ cluster.centre.x, cluster.centre.y, cluster.altitude }, &x, &y))
            continue;
        EXPECT_TRUE(cluster.flags & CLUSTER_FLAG_MULTITEXTURED);
        ++clusters;
        // Grass stands 8 units tall around the centre; some of it within a few pixels.
        bool differs = false;
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && px < (int)WIDTH && py >= 0 && py < (int)HEIGHT)
                    differs |= bare[py * WIDTH + px] != covered[py * WIDTH + px];
            }
        }
        seen += differs;
    }
    ASSERT_GT(clusters, 2u);
    EXPECT_GT(seen * 2, clusters) << seen << " of " << clusters << " clusters drew around their centres";
    EXPECT_FALSE(log.Saw(L"Material")) << "the compiled cluster material was refused";
}

} // namespace
