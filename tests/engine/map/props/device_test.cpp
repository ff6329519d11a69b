// Props drawn on Wine's Direct3D 9 device under Xvfb, read back and left beside the test
// program as "props.bmp": each visible prop's model (the placeholder of a file no
// archive holds, a cylinder of radius 36 from -72 to 0) covers the pixel its middle
// projects to, and the background shows between them.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <vector>
#include "engine/map/props/prlocal.h"
#include "engine/map/mapvis.h"
#include "engine/model/model.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/map/mapview.h"
#include "support/loglines.h"
#include "support/screenshot.h"

namespace {

const uint32_t WIDTH = 256, HEIGHT = 128;
// Pixels are compared whole, alpha included, so this is spelled in the ARGB8888 layout that the
// capture asks for.
const uint32_t SKY = 0xFF3060A0;
const float    RECT[4] = { -6144, -6144, 6144, 6144 };
// Up is -z, so the eye at z -600 is above the props, and the target's -36 is half the height of a
// cylinder from -72 to 0.
const MathVec3 CAMERA_EYE = { 0, -2000, -600 }, CAMERA_TARGET = { 0, 0, -36 }, UP = { 0, 0, -1 };
const MathVec3 PLACES[] = { { -500, 0, 0 }, { 0, 400, 0 }, { 450, -300, 0 } };

class PropsDeviceTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, (float)WIDTH / HEIGHT,
            GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, CAMERA_EYE, CAMERA_TARGET, UP);
        // The visibility grids are shared state outside the set, so they are overwritten in place
        // here, before PropsUpdate searches them: all bits set for direct view, none for the other
        // types.
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
            const uint32_t * end = nullptr;
            uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(type, PROPS_VIS_LEVEL, &end));
            std::fill(grid, const_cast<uint32_t *>(end), type == MAP_VIS_DIRECT ? ~0u : 0);
        }
    }
    // Runs even when an assertion stopped SetUp or the test early, so m_props can still be null
    // here. The set goes first, then the models, and the device they were drawn on last.
    void TearDown () override {
        PropsDestroy(m_props);
        ModelShutdown();
        GrDeviceDestroy(m_device);
        DxTestPump();
    }
    static bool Project (const MathVec3 & world, int * x, int * y) {
        return mapview::Project(world, WIDTH, HEIGHT, x, y, 0);
    }

    HGrDevice m_device = nullptr;
    CProps *  m_props = nullptr;
    CLogLines m_log;                        // the placeholders' messages
};

TEST_F(PropsDeviceTest, PropsAppearWhereTheyProject) {
    m_props = PropsCreate(RECT);
    for (const MathVec3 & p : PLACES)
        PropsAddProp(m_props, L"Z:\\nowhere\\prop.mdl", p, { 0, 0, -1 }, { 0, 1, 0 }, 1, 0, 0);
    PropsUpdate(m_props, CAMERA_EYE, CAMERA_TARGET, 1e9f);
    TArray<GrModelHandle *> list;
    ASSERT_EQ(3u, PropsRender(m_props, false, 0.1f, 1, &list, nullptr));
    ASSERT_EQ(3u, list.Count());
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, SKY);
    GrModelSetFrustumArray(list.Count(), list.Ptr());
    GrDeviceDrawModels(m_device, list.Count(), list.Ptr(), 0);
    // The filler differs from SKY, so a capture that writes nothing fails the background check at
    // the end, though it would pass the prop checks.
    std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0x12345678);
    GrDeviceFlush(m_device);
    GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
    GrDeviceEndFrame(m_device);
    DxTestPump();
    // Written before the pixel checks, so the picture is there to look at when one of them fails.
    screenshot::WriteBesideProgram(L"props.bmp", pixels.data(), WIDTH, HEIGHT);

    for (const MathVec3 & p : PLACES) {
        int x, y;
        ASSERT_TRUE(Project({ p.x, p.y, -36 }, &x, &y)) << p.x << ", " << p.y;
        EXPECT_NE(SKY, pixels[y * WIDTH + x]) << "prop at " << p.x << ", " << p.y << " not drawn at " << x << ", " << y;
    }
    // Halfway between the first two places: (-500 + 0) / 2 = -250 and (0 + 400) / 2 = 200. That is
    // about 320 from either axis, far outside the radius of 36.
    int x, y;
    ASSERT_TRUE(Project({ -250, 200, -36 }, &x, &y));
    EXPECT_EQ(SKY, pixels[y * WIDTH + x]) << "between the props";
}

} // namespace
