// Water and shore on Wine's Direct3D 9 device under Xvfb, read back and left as
// pictures beside the test program ("water.bmp", "reflection.bmp", "shore.bmp"): the
// colours at points projected from the world, and the reflection target holding what
// lies above the water seen from below, nothing under it.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/map/mapwaterlocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/shore/shrlocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/dx9/dxtest.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/screenshot.h"

namespace {

const uint32_t WIDTH  = 256;
const uint32_t HEIGHT = 128;
const uint32_t SKY    = 0xFF3060A0;
const MathVec3 EYE    = { 0, -3000, -1500 };
const MathVec3 TARGET = { 0, 0, 0 };
const MathVec3 UP     = { 0, 0, -1 };

unsigned Channel (uint32_t argb, unsigned shift) { return argb >> shift & 0xFF; }

bool Near (uint32_t a, uint32_t b, unsigned tolerance) {
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const int d = (int)Channel(a, shift) - (int)Channel(b, shift);
        if (d > (int)tolerance || d < -(int)tolerance)
            return false;
    }
    return true;
}

MapWaterState CalmWater () {
    MapWaterState s = {};
    s.baseHeight = 10;
    s.radius = 6000;                        // the sky beyond the disc at the picture's top
    s.param[0] = 0;                         // no waves
    for (unsigned k = 1; k < 9; ++k)
        s.param[k] = 1;
    s.param[2] = 0;                         // technique 1: reflection, absorption, pattern
    s.param[6] = 0;
    const uint8_t a[4] = { 0x20, 0xA0, 0x40, 0xFF }, b[4] = { 0x80, 0x80, 0x80, 0x60 };
    memcpy(s.colorA, a, 4);
    memcpy(s.colorB, b, 4);
    return s;
}

// The default device on Wine's Direct3D 9, windowed at the test size.
class WaterDeviceTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT, &m_context);
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_context);
        IMapWaterResetPhases();
        Camera(EYE, TARGET);
    }
    void TearDown () override {
        MapWaterDestroy(m_water);
        GrDeviceDestroy(m_device);
        DxTestPump();
    }
    void Camera (const MathVec3 & eye, const MathVec3 & target) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
    }
    // The pixel a world point falls on.
    static bool Project (const MathVec3 & world, int * x, int * y) {
        MathVec3 v = world;
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        MathVec4 p = { v.x, v.y, v.z, 1 };
        GrTransformClipPlanes(1, &p);           // clip space, as the driver projects
        if (p.w <= 0)
            return false;
        *x = (int)((p.x / p.w * 0.5f + 0.5f) * WIDTH);
        *y = (int)((0.5f - p.y / p.w * 0.5f) * HEIGHT);
        return *x >= 0 && *x < (int)WIDTH && *y >= 0 && *y < (int)HEIGHT;
    }
    std::vector<uint32_t> Capture () {
        std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0x12345678);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }
    void UpdateWater (const MapWaterState & state) {
        if (!m_water)
            m_water = MapWaterLoad(0, nullptr, nullptr);
        bool wanted = false;
        MapWaterUpdate(m_water, 0, TARGET, { 0.3f, 0.4f, 0.866f }, 0xFFFFFFFF, state, &wanted);
    }
    // The reflection target drawn over the whole back buffer, through a quad in an
    // orthographic view of the unit square.
    std::vector<uint32_t> ShowReflection () {
        MapWaterInspect inspect;
        IMapWaterInspect(m_water, &inspect);
        EXPECT_TRUE(inspect.reflection);
        struct Vertex { float x, y, z, nx, ny, nz, u, v; };
        const Vertex vertices[4] = { { 0, 0, 0, 0, 0, -1, 0, 1 }, { 1, 0, 0, 0, 0, -1, 1, 1 },
                                     { 0, 1, 0, 0, 0, -1, 0, 0 }, { 1, 1, 0, 0, 0, -1, 1, 0 } };
        const uint16_t indices[6] = { 0, 2, 1, 2, 3, 1 };
        HGrGeoset quad = GrGeosetCreate(4, GR_BUILD_FVF, vertices, 6, indices, 0);
        const uint32_t op = 0;
        HGrTexture texture = inspect.reflection;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0);
        HGrModel model = GrModelCreate(1, &quad, &material, nullptr, nullptr);
        HandleClose((HHandle)quad);
        GrMaterialDestroy(material);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, { 0, 0, 1, 1 }, 2);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetFrustum(model);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
        GrDeviceDrawModels(m_device, 1, &model, 0);
        std::vector<uint32_t> pixels = Capture();
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        HandleClose((HHandle)model);
        return pixels;
    }

    HGrDevice   m_device = nullptr;
    DxContext * m_context = nullptr;
    CMapWater * m_water = nullptr;
};

HGrModel SolidBox (const MathVec3 & lo, const MathVec3 & hi, uint32_t colour) {
    HGrMaterial material = GrBuildSolidMaterial(colour);
    HGrGeoset box = GrBuildBox(lo, hi);
    HGrModel model = GrModelCreate(1, &box, &material, nullptr, nullptr);
    HandleClose((HHandle)box);
    GrMaterialDestroy(material);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// The disc from above: the absorption colour where it lies, the sky beyond its horizon.
TEST_F(WaterDeviceTest, WaterFromAFixedCamera) {
    UpdateWater(CalmWater());
    const uint32_t technique = MapWaterGetTechnique(m_water);
    EXPECT_GE(technique, 1u) << "Wine's device takes a reflecting technique; caps 0x" << std::hex
                             << GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    MapWaterRenderReflection(m_water, 0, nullptr);          // nothing to mirror: black
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, SKY);
    TArray<GrModelHandle *> models;
    MapWaterAddToRenderList(m_water, &models);
    ASSERT_EQ(1u, models.Count());
    GrModelSetFrustumArray(models.Count(), models.Ptr());
    GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
    const std::vector<uint32_t> pixels = Capture();
    screenshot::WriteBesideProgram(L"water.bmp", pixels.data(), WIDTH, HEIGHT);

    const float h = MapWaterGetHeight(m_water);
    EXPECT_EQ(-10.0f, h);
    const uint32_t absorption = 0xFF40A020;             // R 0x40, G 0xA0, B 0x20
    const MathVec3 onWater[] = { { 0, 0, h }, { -800, 400, h }, { 900, -600, h }, { 0, 4000, h } };
    for (const MathVec3 & p : onWater) {
        int x, y;
        ASSERT_TRUE(Project(p, &x, &y)) << p.x << ", " << p.y;
        EXPECT_TRUE(Near(absorption, pixels[y * WIDTH + x], 12)) << std::hex << pixels[y * WIDTH + x] << " at "
                                                                 << std::dec << x << ", " << y;
    }
    EXPECT_TRUE(Near(SKY, pixels[2 * WIDTH + WIDTH / 2], 2)) << std::hex << pixels[2 * WIDTH + WIDTH / 2];
}

// The reflection pass from the mirrored camera: a box above the water shows, one more
// than a unit below it does not.
TEST_F(WaterDeviceTest, ReflectionHoldsOnlyWhatIsAboveTheWater) {
    UpdateWater(CalmWater());
    const float h = MapWaterGetHeight(m_water);
    HGrModel models[2] = {
        SolidBox({ -300, 400, h - 600 }, { 300, 900, h - 100 }, 0xFFFF0000),   // above: red
        SolidBox({ -300, -400, h + 2 }, { 300, 100, h + 400 }, 0xFF00FF00),    // under: green
    };
    // Mirrored at the water height, as the map's reflection pass sets it.
    const MathVec3 eye = { EYE.x, EYE.y, 2 * h - EYE.z }, target = { TARGET.x, TARGET.y, 2 * h - TARGET.z };
    Camera(eye, target);
    GrModelSetFrustumArray(2, models);
    MapWaterRenderReflection(m_water, 2, models);
    int x, y;
    ASSERT_TRUE(Project({ 0, 650, h - 350 }, &x, &y));
    const std::vector<uint32_t> pixels = ShowReflection();
    screenshot::WriteBesideProgram(L"reflection.bmp", pixels.data(), WIDTH, HEIGHT);
    unsigned red = 0, green = 0;
    for (uint32_t pixel : pixels) {
        red += Channel(pixel, 16) > 200 && Channel(pixel, 8) < 60;
        green += Channel(pixel, 8) > 200 && Channel(pixel, 16) < 60;
    }
    EXPECT_GT(red, 200u);
    EXPECT_EQ(0u, green);
    // The target shows the mirrored camera's picture: the red box where it projects.
    EXPECT_GT(Channel(pixels[y * WIDTH + x], 16), 200u) << std::hex << pixels[y * WIDTH + x] << " at " << std::dec
                                                        << x << ", " << y;
    for (HGrModel model : models)
        HandleClose((HHandle)model);
}

// A shore strip from above: near the shoreline the white surf over the background, out
// beyond the strip the background alone.
TEST_F(WaterDeviceTest, ShoreFromAFixedCamera) {
    // A white texture file for the strips, tall enough for a strip 439 units across.
    const std::wstring path = diskfile::ExeFile(L"shore_white.tga");
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 64, 512 }, 1, nullptr);
    for (unsigned i = 0; i < 64 * 512; ++i)
        ((uint32_t *)bits[0])[i] = 0xFFFFFFFF;
    ASSERT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, { 64, 512 }, 1));
    MemFree(bits);
    std::vector<wchar_t> names(path.begin(), path.end());
    names.push_back(0);
    names.push_back(0);

    const float rect[4] = { -6144, -6144, 6144, 6144 };
    std::vector<uint8_t> chunk;
    auto put = [&] (const void * data, size_t bytes) {
        chunk.insert(chunk.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
    };
    const uint32_t head[3] = { SHORE_MAGIC, SHORE_VERSION, 1 };
    put(head, sizeof(head));
    const float points[6] = { -1500, 0, 0, 300, 1500, 0 };
    const uint32_t flags = 0, count = 3, texture = 0;
    const float depth = 0, opacity = 1, speed = 0.25f;
    put(&flags, 4);
    put(&depth, 4);
    put(&opacity, 4);
    put(&speed, 4);
    put(&count, 4);
    put(points, sizeof(points));
    put(&texture, 4);
    const uint8_t end = 255;
    const uint32_t length = 0;
    put(&end, 1);
    put(&length, 4);
    CShore * shore = ShoreImport(rect, (unsigned)chunk.size(), chunk.data(), names.data());
    ASSERT_TRUE(shore);

    ShoreUpdate(shore, 0, 0, { 0, 0, -1500 });
    // Let the file texture load.
    for (unsigned frame = 0; frame <= GR_TEXTURE_POLL_FRAMES + 1; ++frame)
        GrDeviceEndFrame(m_device);
    ShoreUpdate(shore, 0.5f, 0, { 0, 0, -1500 });           // layer A at phase 0.125
    MapVisSetAllVisible();
    TArray<GrModelHandle *> models;
    ShoreRender(shore, &models);
    ASSERT_EQ(4u, models.Count()) << "the chain crosses from one cell into the next: layers A and B in each";
    GrModelSetFrustumArray(models.Count(), models.Ptr());

    const uint32_t background = 0xFF202060;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, background);
    GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
    const std::vector<uint32_t> pixels = Capture();
    screenshot::WriteBesideProgram(L"shore.bmp", pixels.data(), WIDTH, HEIGHT);

    int x, y;
    ASSERT_TRUE(Project({ 0, 400, -1 }, &x, &y));            // inside the strip, off the shoreline
    const uint32_t surf = pixels[y * WIDTH + x];
    EXPECT_GT(Channel(surf, 16), Channel(background, 16) + 60) << std::hex << surf << std::dec << " at " << x << ", " << y;
    EXPECT_GT(Channel(surf, 8), Channel(background, 8) + 60) << std::hex << surf;
    ASSERT_TRUE(Project({ 0, -1200, 0 }, &x, &y));
    EXPECT_TRUE(Near(background, pixels[y * WIDTH + x], 2)) << std::hex << pixels[y * WIDTH + x];
    ShoreDestroy(shore);
    DeleteFileW(path.c_str());
}

} // namespace
