// Post-processing on Wine's Direct3D 9 device under Xvfb, read back: the built-in
// programs are taken by the device, a pass covers its whole target the right way up,
// and each effect shows in the frame.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/dx9/dxtest.h"

namespace {

const uint32_t WIDTH  = 128;
const uint32_t HEIGHT = 64;
const uint32_t MATERIAL_FLAGS = 0x3E0;

const std::vector<uint32_t> s_tokens[POSTPROC_BLOBS] = {
#include "engine/services/postproc/shaders/tokens.inc"
};

uint32_t Channel (uint32_t argb, unsigned shift) { return (argb >> shift) & 0xFF; }

// A texture of the target's size whose texels `texel` gives.
template <class TTexel>
HGrTexture PatternTexture (TTexel texel) {
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, 1, nullptr);
    uint32_t * out = (uint32_t *)bits[0];
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x)
            out[y * WIDTH + x] = texel(x, y);
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The default device, windowed at the test size, with post-processing set up.
class PostProcDeviceTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT, &m_context);
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_context);
        PostProcReset();
        PostProcInit();
        PostProcEffective effective;
        IPostProcGetEffective(&effective);
        ASSERT_TRUE(effective.supported) << "Wine's device fails the capability test";
        m_quad = MakeQuad();
    }
    void TearDown () override {
        if (m_scene)
            HandleClose((HHandle)m_scene);
        if (m_quad)
            HandleClose((HHandle)m_quad);
        PostProcShutdown();
        GrDeviceDestroy(m_device);
        DxTestPump();
    }
    static HGrGeoset MakeQuad () {
        static const float VERTICES[12] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 };
        static const uint16_t INDICES[6] = { 0, 1, 2, 2, 1, 3 };
        return GrGeosetCreate(4, GR_FVF_POSITION, VERTICES, 6, INDICES, 0);
    }
    // The scene: the texture over the whole target through the built-in copy material,
    // placed as a pass model is.
    void SetScene (HGrTexture texture) {
        if (m_scene)
            HandleClose((HHandle)m_scene);
        const PostProcBlob * copy = IPostProcGetBlob(POSTPROC_BLOB_COPY);
        HGrMaterial material = GrMaterialCreateFromData(copy->bytes, copy->data, 1, &texture, 0, nullptr,
            MATERIAL_FLAGS);
        m_scene = GrModelCreate(1, &m_quad, &material, nullptr, nullptr);
        GrMaterialDestroy(material);
        GrTextureDestroy(texture);
        ASSERT_TRUE(m_scene);
        IPostProcPlaceModel(m_scene, true);
    }
    void SetScreenDims () {
        const float dims[4] = { 1.0f / WIDTH, 1.0f / HEIGHT, 0, 0 };
        GrDeviceSetMaterialConstant(m_device, GrMatConstGetId("ScreenDimsInv"), dims);
    }
    std::vector<uint32_t> Capture () {
        std::vector<uint32_t> pixels(WIDTH * HEIGHT, 0x12345678);
        GrDeviceFlush(m_device);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }
    // The scene drawn directly.
    std::vector<uint32_t> PlainFrame () {
        SetScreenDims();
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
        GrDeviceDrawModels(m_device, 1, &m_scene, 0);
        return Capture();
    }
    // The scene through post-processing, after an update.
    std::vector<uint32_t> Frame () {
        PostProcUpdate(0.1f);
        SetScreenDims();
        TArray<HGrModel> scene;
        scene.Add(m_scene);
        const uint32_t clear = 0xFF000000;
        PostProcRender(&scene, nullptr, true, &clear);
        return Capture();
    }

    HGrDevice   m_device = nullptr;
    DxContext * m_context = nullptr;
    HGrGeoset   m_quad = nullptr;
    HGrModel    m_scene = nullptr;
};

// Every built-in program is one the device creates.
TEST_F(PostProcDeviceTest, DeviceTakesEveryProgram) {
    for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
        ASSERT_FALSE(s_tokens[role].empty());
        IDirect3DPixelShader9 * shader = nullptr;
        EXPECT_EQ(D3D_OK, m_context->device->CreatePixelShader((const DWORD *)s_tokens[role].data(), &shader)) << role;
        if (shader)
            shader->Release();
    }
}

// A pass model over a texture of four quadrants shows every texel where it lies: the
// generated vertex shader covers the whole target, position y 0 at its top, and the
// coordinates taken from the position meet texel centres.
TEST_F(PostProcDeviceTest, PassCoversTheWholeTargetTheRightWayUp) {
    const auto quadrants = [] (uint32_t x, uint32_t y) {
        static const uint32_t COLORS[4] = { 0xFFC02010, 0xFF10C020, 0xFF2010C0, 0xFFC0C010 };
        return COLORS[(x >= WIDTH / 2) + 2 * (y >= HEIGHT / 2)] + (x & 7) * 0x10101 - (y & 3);
    };
    SetScene(PatternTexture(quadrants));
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < 2; ++frame)         // the material is checked on first use
        pixels = PlainFrame();
    unsigned wrong = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const uint32_t want = quadrants(x, y) & 0xFFFFFF;
            if ((pixels[y * WIDTH + x] & 0xFFFFFF) != want && ++wrong <= 8)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixels[y * WIDTH + x]
                              << " for " << want;
        }
    }
    EXPECT_EQ(0u, wrong);
}

// A coloured square on a dark ground: bloom spreads a halo past its edge, a tint colours
// the frame, saturation 0 greys it, motion blur mixes in the previous frame, and at
// shader quality 0 the frame is the plain draw.
TEST_F(PostProcDeviceTest, EffectsShowInTheFrame) {
    const uint32_t GROUND = 0xFF203040, SQUARE = 0xFFF0C080;
    const uint32_t X0 = 48, X1 = 80, Y0 = 20, Y1 = 44;
    const auto square = [=] (uint32_t left) {
        return [=] (uint32_t x, uint32_t y) { return x >= left && x < left + X1 - X0 && y >= Y0 && y < Y1 ? SQUARE : GROUND; };
    };
    SetScene(PatternTexture(square(X0)));
    const std::vector<uint32_t> plain = PlainFrame();
    const auto at = [] (const std::vector<uint32_t> & p, uint32_t x, uint32_t y) { return p[y * WIDTH + x]; };
    const uint32_t midY = (Y0 + Y1) / 2;
    ASSERT_EQ(SQUARE & 0xFFFFFF, at(plain, X0 + 4, midY) & 0xFFFFFF);
    ASSERT_EQ(GROUND & 0xFFFFFF, at(plain, X0 - 3, midY) & 0xFFFFFF);

    // At rest the frame is the plain draw.
    EXPECT_EQ(plain, Frame());

    // Bloom: pixels just outside the square gain light, far ones keep the ground.
    PostProcSetBloom(1, false);
    std::vector<uint32_t> frame = Frame();
    frame = Frame();
    EXPECT_GE(Channel(at(frame, X0 - 3, midY), 16), Channel(GROUND, 16) + 12) << std::hex << at(frame, X0 - 3, midY);
    EXPECT_GE(Channel(at(frame, X1 + 2, midY), 8), Channel(GROUND, 8) + 12) << std::hex << at(frame, X1 + 2, midY);
    EXPECT_LE(Channel(at(frame, 2, 2), 16), Channel(GROUND, 16) + 3) << std::hex << at(frame, 2, 2);
    // Add-smooth: a halo too, never past white.
    PostProcSetBloom(1, true);
    frame = Frame();
    EXPECT_GE(Channel(at(frame, X0 - 3, midY), 16), Channel(GROUND, 16) + 6) << std::hex << at(frame, X0 - 3, midY);
    PostProcSetBloom(0, false);

    // Tint: the frame times the tint colour (red keeps red only).
    const uint32_t red = 0xFFFF0000, white = 0xFFFFFFFF;
    PostProcSetTintBase(1, &red, 1);
    frame = Frame();
    const uint32_t tinted = at(frame, X0 + 4, midY);
    EXPECT_NEAR((int)Channel(SQUARE, 16), (int)Channel(tinted, 16), 6) << std::hex << tinted;
    EXPECT_LE(Channel(tinted, 8), 8u) << std::hex << tinted;
    EXPECT_LE(Channel(tinted, 0), 8u) << std::hex << tinted;

    // Saturation 0: grey.
    PostProcSetTintBase(0, &white, 0);
    frame = Frame();
    const uint32_t grey = at(frame, X0 + 4, midY);
    EXPECT_NEAR((int)Channel(grey, 16), (int)Channel(grey, 8), 2) << std::hex << grey;
    EXPECT_NEAR((int)Channel(grey, 8), (int)Channel(grey, 0), 2) << std::hex << grey;

    // Distortion (with the tint active, so that a combine runs): the square's upright
    // edges wave.
    PostProcSetTintBase(0, &white, 0.5f);
    PostProcSetDistortion(0.05f, 2, 0);
    PostProcFadeIn(0.001f);
    for (int i = 0; i < 4; ++i)
        frame = Frame();
    unsigned moved = 0;
    for (uint32_t y = Y0 + 2; y < Y1 - 2; ++y)
        moved += Channel(at(frame, X0 - 1, y), 16) > 0x80;
    PostProcFadeOut(0);
    PostProcReset();
    frame = Frame();
    frame = Frame();
    EXPECT_GT(moved, 0u) << "no row's edge moved";

    // Motion blur: the square moves right; where it was, half of the last frame shows.
    PostProcSetMotionBlur(0.5f, 1);
    PostProcFadeIn(0.001f);
    for (int i = 0; i < 4; ++i)
        frame = Frame();
    SetScene(PatternTexture(square(X0 + 40)));
    frame = Frame();
    const uint32_t trail = at(frame, X0 + 4, midY);
    for (unsigned shift : { 16u, 8u, 0u }) {
        const int mixed = ((int)Channel(SQUARE, shift) + (int)Channel(GROUND, shift)) / 2;
        EXPECT_NEAR(mixed, (int)Channel(trail, shift), 8) << std::hex << trail;
    }
    PostProcFadeOut(0);
    PostProcReset();

    // Shader quality 0: with a tint set the frame is still the plain draw.
    PostProcSetTintBase(1, &red, 1);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_MATERIAL_QUALITY, 0);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    const std::vector<uint32_t> quality0 = PlainFrame();
    EXPECT_EQ(quality0, Frame());
}

} // namespace
