// The sky, sun, clouds and fireworks on Wine's Direct3D 9 device under Xvfb, drawn
// eye-relative as the map draws them, read back and left as pictures beside the test
// program ("env_sky.bmp", "env_sky_shaders.bmp", "env_fireworks.bmp"). The
// fixed-function forms with capability 0x8000 switched off, the stored shader materials
// on the device as it comes: the colours at chosen pixels follow from the textures.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>
#include "engine/map/environment/envfireworks.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/dx9/dxtest.h"
#include "base/rtl/random.h"
#include "engine/map/mapview.h"
#include "support/diskfile.h"
#include "support/screenshot.h"

namespace {

const uint32_t WIDTH  = 256;
const uint32_t HEIGHT = 128;
const MapParams PICTURE_PARAMS = { -6144, -6144, 6144, 6144, 0, {} };
const uint32_t RAMP  = 0xFF3070B0;
const uint32_t SUN   = 0xFFFFE040;
const uint32_t CLOUD = 0xFFFFFFFF;
const uint32_t DOME  = 0x80E02010;     // half transparent

unsigned Channel (uint32_t argb, unsigned shift) { return argb >> shift & 0xFF; }

bool Near (uint32_t a, uint32_t b, unsigned tolerance) {
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const int d = (int)Channel(a, shift) - (int)Channel(b, shift);
        if (d > (int)tolerance || d < -(int)tolerance)
            return false;
    }
    return true;
}

std::wstring SolidFile (const wchar_t name[], uint32_t colour) {
    const std::wstring path = diskfile::ExeFile(name);
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 16, 16 }, 1, nullptr);
    for (unsigned i = 0; i < 16 * 16; ++i)
        ((uint32_t *)bits[0])[i] = colour;
    EXPECT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, { 16, 16 }, 1));
    MemFree(bits);
    return path;
}

class EnvPictureTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT, &m_context);
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_context);
        if (!m_shaders)
            GrDeviceDisableCaps(m_device, 0x8000);
        GrDeviceValidate(m_device);
        m_files = { SolidFile(L"env_ramp.tga", RAMP), SolidFile(L"env_sun.tga", SUN),
            SolidFile(L"env_cloud.tga", CLOUD), SolidFile(L"env_dome.tga", DOME) };
    }
    void TearDown () override {
        EnvDestroy(m_env);
        GrDeviceDestroy(m_device);
        DxTestPump();
        for (const std::wstring & file : m_files)
            DeleteFileW(file.c_str());
    }
    // Eye-relative: the eye at the horizontal origin, at its height.
    void Camera (const MathVec3 & eye, const MathVec3 & direction) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 100000, (float)WIDTH / HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { eye.x + direction.x, eye.y + direction.y, eye.z + direction.z },
            { 0, 0, -1 });
    }
    static bool Project (const MathVec3 & world, int * x, int * y) {
        return mapview::Project(world, WIDTH, HEIGHT, x, y, 0);
    }
    std::vector<uint32_t> Draw (const MathVec3 & eye) {
        // Files load in the background: a few frames first.
        for (unsigned frame = 0; frame <= GR_TEXTURE_POLL_FRAMES + 1; ++frame)
            GrDeviceEndFrame(m_device);
        TArray<GrModelHandle *> models;
        EnvRender(m_env, eye, &models);
        GrModelSetFrustumArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
        GrDeviceDrawModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0x12345678);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }

    bool        m_shaders = false;
    HGrDevice   m_device = nullptr;
    DxContext * m_context = nullptr;
    CEnvironment * m_env = nullptr;
    std::vector<std::wstring> m_files;
};

// The device as it comes, with its shader capabilities.
class EnvShaderPictureTest : public EnvPictureTest {
protected:
    void SetUp () override {
        m_shaders = true;
        EnvPictureTest::SetUp();
    }
};

// Looking up toward the sun: the ramp over the dome, the sun's texture where the sun
// stands; below the cloud layer its white disc blends over the ramp by the layer's
// alpha d^2 x opacity.
TEST_F(EnvPictureTest, SkySunAndClouds) {
    m_env = new CEnvironment;
    EnvRecordData & g = m_env->global.data;
    g = s_envDefault;
    g.rampTexture = EnvNameIntern(m_files[0].c_str());
    g.sunTexture = EnvNameIntern(m_files[1].c_str());
    g.sunSize = 0.1f;
    g.sunAngle = 0.9f;
    EnvInit(m_env, PICTURE_PARAMS, nullptr, nullptr);
    EnvUpdate(m_env, nullptr, 0, { 0, 0, 0 }, { 1, 0, 0 });
    ASSERT_FALSE(m_env->sky.m_useShaders);

    MathVec3 d;
    EnvGetLightDirection(m_env, &d);
    const MathVec3 toSun = { -d.x, -d.y, -d.z };
    const MathVec3 eye = { 0, 0, -100 };
    Camera(eye, toSun);
    std::vector<uint32_t> pixels = Draw(eye);
    screenshot::WriteBesideProgram(L"env_sky.bmp", pixels.data(), WIDTH, HEIGHT);
    const uint32_t centre = pixels[HEIGHT / 2 * WIDTH + WIDTH / 2];
    EXPECT_TRUE(Near(SUN, centre, 16)) << std::hex << centre;
    // Away from the sun, up the dome: the ramp.
    const uint32_t corner = pixels[4 * WIDTH + 4];
    EXPECT_TRUE(Near(RAMP, corner, 16)) << std::hex << corner;

    // A cloud layer 1000 above the eye: the disc's centre straight above.
    EnvDestroy(m_env);
    m_env = new CEnvironment;
    m_env->global.data = s_envDefault;
    m_env->global.data.rampTexture = EnvNameIntern(m_files[0].c_str());
    m_env->global.data.cloudTexture = EnvNameIntern(m_files[2].c_str());
    m_env->global.data.cloudAltitude = 1100;
    m_env->global.data.cloudOpacity = 1;
    EnvInit(m_env, PICTURE_PARAMS, nullptr, nullptr);
    EnvUpdate(m_env, nullptr, 0, { 0, 0, 0 }, { 1, 0, 0 });
    ASSERT_TRUE(m_env->clouds.model[0]);
    Camera(eye, { 0.05f, 0, -1 });
    pixels = Draw(eye);
    screenshot::WriteBesideProgram(L"env_clouds.bmp", pixels.data(), WIDTH, HEIGHT);
    const float a = 1.0f;                                   // d = min(1000 / 500, 1): full opacity
    const uint32_t above = pixels[HEIGHT / 2 * WIDTH + WIDTH / 2];
    uint32_t expected = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        expected |= (uint32_t)(Channel(CLOUD, shift) * a + Channel(RAMP, shift) * (1 - a) + 0.5f) << shift;
    EXPECT_TRUE(Near(expected, above, 24)) << std::hex << above << " expected " << expected;

    // The eye 250 below the layer: d = 0.5, alpha byte trunc(0.25 x 255) over the ramp.
    m_env->global.data.cloudAltitude = 350;
    EnvCloudsInvalidate(&m_env->clouds);
    EnvUpdate(m_env, nullptr, 0, { 0, 0, 0 }, { 1, 0, 0 });
    pixels = Draw(eye);
    const uint32_t thin = pixels[HEIGHT / 2 * WIDTH + WIDTH / 2];
    const float t = 63 / 255.0f;
    expected = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        expected |= (uint32_t)(Channel(CLOUD, shift) * t + Channel(RAMP, shift) * (1 - t) + 0.5f) << shift;
    EXPECT_TRUE(Near(expected, thin, 12)) << std::hex << thin << " expected " << expected;
}

// A fireworks frame: bursts and trails over the night sky after a second and a half.
TEST_F(EnvPictureTest, FireworksFrame) {
    m_env = new CEnvironment;
    m_env->global.data = s_envDefault;
    EnvInit(m_env, PICTURE_PARAMS, nullptr, nullptr);
    const wchar_t * textures[4] = { m_files[2].c_str(), m_files[2].c_str(), m_files[2].c_str(), m_files[2].c_str() };
    RandSeed(3, 4);
    srand(3);
    EnvFireworksStart(m_env, textures, nullptr, nullptr, 0);
    MathVec3 view = { 0, -0.8f, -0.6f };
    for (int frame = 0; frame < 90; ++frame)
        EnvUpdate(m_env, nullptr, 1 / 60.0f, { 0, 0, 0 }, view);
    // Toward the first burst, whichever way it went.
    const TArray<EnvParticle> & burst = m_env->fireworks->particles[1];
    ASSERT_GT(burst.Count(), 0u);
    const MathVec3 eye = { 0, 0, -100 };
    view = { burst[0].position.x - eye.x, burst[0].position.y - eye.y, burst[0].position.z - eye.z };
    MathVec3Normalize(&view);
    EnvUpdate(m_env, nullptr, 1 / 60.0f, { 0, 0, 0 }, view);
    Camera(eye, view);
    const std::vector<uint32_t> pixels = Draw(eye);
    screenshot::WriteBesideProgram(L"env_fireworks.bmp", pixels.data(), WIDTH, HEIGHT);
    unsigned lit = 0;
    for (uint32_t p : pixels)
        lit += Channel(p, 16) + Channel(p, 8) + Channel(p, 0) > 30;
    EXPECT_GT(lit, 20u) << "particles show";
}

// With shaders: the stored materials draw the ramp (the cloud placeholder is clear) and,
// over it by the texture's alpha, the second dome's texture weighted by its own alpha;
// straight up the fog factor (1 - v)^2 / C^2 - B is nearly 1 (C = 1, B = 0).
TEST_F(EnvShaderPictureTest, SkyWithShaders) {
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    if ((caps & ENV_CAPS_SHADERS) != ENV_CAPS_SHADERS)
        GTEST_SKIP() << "the device has no shader capabilities: " << std::hex << caps;
    m_env = new CEnvironment;
    EnvRecordData & g = m_env->global.data;
    g = s_envDefault;
    g.rampTexture = EnvNameIntern(m_files[0].c_str());
    g.hazeDistance = 1;
    g.hazeOffset = 0;
    g.domeScale = 0.5f;
    EnvInit(m_env, PICTURE_PARAMS, nullptr, nullptr);
    EnvUpdate(m_env, nullptr, 0, { 0, 0, 0 }, { 1, 0, 0 });
    ASSERT_TRUE(m_env->sky.m_useShaders);
    ASSERT_TRUE(m_env->sky.domeB);
    EXPECT_EQ(GR_SHADER_BINARY, IGrMaterialFromHandle(m_env->sky.domeMaterial)->m_shader->m_kind)
        << "the stored material, not the fixed-function fallback";
    const MathVec3 eye = { 0, 0, -100 };
    Camera(eye, { 0.05f, 0, -1 });
    std::vector<uint32_t> pixels = Draw(eye);
    const uint32_t ramp = pixels[HEIGHT / 2 * WIDTH + WIDTH / 2];
    EXPECT_TRUE(Near(RAMP, ramp, 16)) << std::hex << ramp;

    g.domeTexture = EnvNameIntern(m_files[3].c_str());
    EnvSkyInvalidate(&m_env->sky);
    EnvUpdate(m_env, nullptr, 0, { 0, 0, 0 }, { 1, 0, 0 });
    ASSERT_TRUE(m_env->sky.secondDome);
    pixels = Draw(eye);
    screenshot::WriteBesideProgram(L"env_sky_shaders.bmp", pixels.data(), WIDTH, HEIGHT);
    const uint32_t both = pixels[HEIGHT / 2 * WIDTH + WIDTH / 2];
    const float a = Channel(DOME, 24) / 255.0f;
    uint32_t expected = 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8)
        expected |= (uint32_t)(Channel(DOME, shift) * a * a + Channel(RAMP, shift) * (1 - a) + 0.5f) << shift;
    EXPECT_TRUE(Near(expected, both, 16)) << std::hex << both << " expected " << expected;
}

} // namespace
