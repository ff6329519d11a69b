// The terrain on Wine's Direct3D 9 under Xvfb: a synthetic map at full detail drawn from
// a fixed camera covers exactly the pixels whose ray through TerrainQueryIntersect
// finds the ground (silhouettes aside). The capture is written beside the test program
// as "terrain-picture.bmp" for a person to look at.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapvis.h"
#include "support/screenshot.h"
#include "trnview.h"

using namespace ITerrain;
using namespace trnview;

namespace {

const uint32_t WIDTH = 320;
const uint32_t HEIGHT = 240;
const uint32_t BACKGROUND = 0xFF102030;
const int      EDGE = 2;                        // pixels within this of a silhouette are not compared

} // namespace

TEST(TerrainPicture, DrawnGroundMatchesTheRays) {
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, HEIGHT);
    ASSERT_TRUE(GrDeviceValidate(device));

    CTerrainScope t(TerrainCreate({ 0, -9216, 9216, 0 }, 0));
    SetHeights(t, [] (uint32_t x, uint32_t y) { return Hills(11, x, y) * 1.5f; });
    TerrainSetDetail(t, 1000);                  // every chunk at level 0: full detail
    const MathVec3 eye = { 1500, -1200, -2600 }, target = { 6000, -6500, 0 };
    TerrainUpdateCamera(t, eye, target, true);
    Drain(t);
    ASSERT_EQ((uint32_t)CHUNK_FLAG_FULL_DETAIL,
        ChunkMgrGet(&t->m_mgr, 1, 1)->m_flags & (CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_AWAITING_INSTALL));

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    MapVisSetAllVisible();                      // every cell seen, as on a new map's first frame
    TArray<GrModelHandle *> models;
    TerrainRender(t, 0, &models);
    ASSERT_EQ(9u, models.Count());
    GrModelSetFrustumArray(models.Count(), models.Ptr());

    std::vector<uint32_t> pixels(WIDTH * HEIGHT);
    for (unsigned frame = 0; frame < 2; ++frame) {
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, BACKGROUND);
        GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
        EXPECT_TRUE(GrDeviceFlush(device));
        if (frame)
            GrDeviceCaptureScreen(device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
        GrDeviceEndFrame(device);
    }
    screenshot::WriteBesideProgram(L"terrain-picture.bmp", pixels.data(), WIDTH, HEIGHT);

    // The ray through each pixel's centre.
    std::vector<uint8_t> hit(WIDTH * HEIGHT);
    for (uint32_t py = 0; py < HEIGHT; ++py) {
        for (uint32_t px = 0; px < WIDTH; ++px) {
            MathVec3 direction;
            GrTransformScreenRay(&direction, (px + 0.5f) / WIDTH * 2 - 1, 1 - (py + 0.5f) / HEIGHT * 2);
            float distance = 40000;
            hit[py * WIDTH + px] = TerrainQueryIntersect(t, eye, direction, &distance) ? 1 : 0;
        }
    }
    unsigned compared = 0, wrong = 0, ground = 0;
    for (int py = EDGE; py < (int)HEIGHT - EDGE; ++py) {
        for (int px = EDGE; px < (int)WIDTH - EDGE; ++px) {
            const uint8_t h = hit[py * WIDTH + px];
            bool silhouette = false;
            for (int dy = -EDGE; dy <= EDGE && !silhouette; ++dy) {
                for (int dx = -EDGE; dx <= EDGE && !silhouette; ++dx)
                    silhouette = hit[(py + dy) * WIDTH + px + dx] != h;
            }
            if (silhouette)
                continue;
            ++compared;
            ground += h;
            const bool drawn = (pixels[py * WIDTH + px] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
            if (drawn != (h != 0) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << ", " << py << (h ? " hits the ground but shows the sky" : " misses but is drawn");
        }
    }
    EXPECT_GT(ground, compared / 4) << "the ground fills part of the view";
    EXPECT_LT(ground, compared) << "and sky shows above it";
    EXPECT_EQ(0u, wrong) << "of " << compared << " pixels compared";
    models.SetCount(0);
    GrDeviceDestroy(device);
}
