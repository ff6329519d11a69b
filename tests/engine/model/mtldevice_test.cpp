// The model materials' pixel programs on Wine's Direct3D 9 device under Xvfb: a white
// quad under two solid textures (three for the detail form), drawn with
// each built-in material and with the model pixel program, read back and compared with
// the per-pixel formulas computed here from the textures' stored colours. The captures
// are written side by side beside the test program as "model-materials.bmp".
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>
#include "modeltest.h"
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmtl_local.h"
#include "support/screenshot.h"

using namespace modeltest;

namespace {

const uint32_t SHOT_WIDTH = 64, SHOT_HEIGHT = 64;
// The diffuse colour the driver's generated vertex stage hands the programs for an unlit
// quad of a white model colour: white.
const uint32_t VERTEX_COLOR = 0xFFFFFFFF;

// A colour channel as a DXT1/DXT5 block stores it (5 or 6 bits, widened).
double Stored (uint32_t argb, unsigned shift) {
    const unsigned bits = shift == 8 ? 6 : 5;
    const unsigned v = (argb >> shift & 0xFF) >> (8 - bits);
    return ((v << (8 - bits)) | (v >> (2 * bits - 8))) / 255.0;
}
double Alpha (uint32_t argb) { return (argb >> 24) / 255.0; }
double Sat (double v) { return std::min(1.0, std::max(0.0, v)); }

struct Case {
    const char * name;
    int32_t      blob;                  // -1: the model pixel program
    uint32_t     textures[3];
    uint32_t     count;
};

// Expected colour channel (shift) and alpha of a case, from the programs' formulas.
void Expected (const Case & c, unsigned shift, double * channel, double * alpha) {
    const double d = (VERTEX_COLOR >> shift & 0xFF) / 255.0;
    const uint32_t t0 = c.textures[0], t1 = c.textures[1], t2 = c.textures[2];
    if (c.blob < 0) {
        const double a = Alpha(t1);
        *channel = Stored(t1, shift) * d + Stored(t0, shift) * Sat(2 * a - 1);
        *alpha = 1;
        return;
    }
    const double a = Alpha(t0), glow = Stored(t1, shift) * Sat(2 * a - 1);
    const bool twice = c.blob == (int32_t)MDL_BLOB_PS_A1 || c.blob == (int32_t)MDL_BLOB_PS_B1 || c.blob == (int32_t)MDL_BLOB_PS_C1;
    double lit = (twice ? 2 : 1) * Stored(t0, shift) * d + glow;
    if (c.blob == (int32_t)MDL_BLOB_PS_C1)
        lit = 2 * Stored(t2, shift) * lit;
    const bool blended = c.blob >= (int32_t)MDL_BLOB_PS_B0;
    *alpha = blended ? Sat(2 * a) : 1;
    *channel = Sat(lit);
}

class MtlDeviceTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_TRUE(m_device);
        MdlTexInitialize();
        // A quad over the whole view: position and coordinates.
        struct Vertex { float x, y, z, u, v; };
        const Vertex vertices[4] = { { -1, -1, 0, 0, 0 }, { 1, -1, 0, 1, 0 }, { 1, 1, 0, 1, 1 }, { -1, 1, 0, 0, 1 } };
        const uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
        m_quad = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
        ASSERT_TRUE(m_quad);
    }
    void TearDown () override {
        HandleCloseSafe((HHandle)m_quad);
        ModelShutdown();
        if (m_device)
            GrDeviceDestroy(m_device);
        DxTestPump();
    }

    std::vector<uint32_t> Draw (HGrMaterial material) {
        std::vector<uint32_t> pixels(SHOT_WIDTH * SHOT_HEIGHT);
        const uint32_t color = VERTEX_COLOR;
        HGrModel model = GrModelCreate(1, &m_quad, &material, nullptr, &color);
        if (!model)
            return pixels;
        for (unsigned frame = 0; frame < 30; ++frame) {
            GrTransformIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -1, -1, 1, 1 }, 10);
            GrTransformIdentity(GR_TRANSFORM_VIEW);
            GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, 0, -5 }, { 0, 0, 0 }, { 0, 1, 0 });
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(model, 0);
            GrModelSetFrustumArray(1, &model);
            GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, BACKGROUND);
            GrDeviceDrawModels(m_device, 1, &model, 0);
            GrDeviceFlush(m_device);
            GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { SHOT_WIDTH, SHOT_HEIGHT }, pixels.data());
            GrDeviceEndFrame(m_device);
            DxTestPump();
            if ((pixels[(SHOT_HEIGHT / 2) * SHOT_WIDTH + SHOT_WIDTH / 2] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF))
                break;
        }
        HandleClose((HHandle)model);
        return pixels;
    }

    HGrDevice m_device = nullptr;
    HGrGeoset m_quad = nullptr;
};

TEST_F(MtlDeviceTest, ProgramsDrawTheirFormulas) {
    // Lit texture alpha 0xC0: opaque with a glow of about one half; 0x40: half opaque.
    const Case cases[] = {
        { "PS-A mode 0", MDL_BLOB_PS_A0, { 0xC0420000, 0xFF0000FF }, 2 },
        { "PS-A mode 1", MDL_BLOB_PS_A1, { 0xC0420000, 0xFF0000FF }, 2 },
        { "PS-B mode 0, glow", MDL_BLOB_PS_B0, { 0xC0420000, 0xFF0000FF }, 2 },
        { "PS-B mode 0, half", MDL_BLOB_PS_B0, { 0x40420000, 0xFF0000FF }, 2 },
        { "PS-B mode 1, half", MDL_BLOB_PS_B1, { 0x40420000, 0xFF0000FF }, 2 },
        { "PS-C", MDL_BLOB_PS_C1, { 0xC0420000, 0xFF0000FF, 0xFF848284 }, 3 },
        { "model program", -1, { 0xFFFF0000, 0xC00000FF }, 2 },
    };
    std::vector<uint32_t> all(SHOT_WIDTH * ARRSIZE(cases) * SHOT_HEIGHT);
    unsigned column = 0;
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    for (const Case & c : cases) {
        if (c.blob < 0 && !(caps & MDL_CAPS_MODEL_PROGRAM)) {
            // The recipes use the model program only on devices that report it.
            std::printf("caps %#x: the model program is not drawn\n", caps);
            continue;
        }
        HGrTexture textures[3] = {};
        for (uint32_t i = 0; i < c.count; ++i)
            textures[i] = GrBuildSolidTexture(c.textures[i]);
        HGrMaterial material;
        if (c.blob < 0) {
            const HGrMaterialProgram program = MdlModelProgram();
            const uint32_t count = 2, blend = 0;
            material = GrMaterialCreateProgrammable(1, &program, nullptr, &count, textures, nullptr, nullptr, nullptr,
                &blend, MDL_MTL_FLAG_PROGRAM, 2);
        }
        else {
            const MdlCode & blob = IMdlGetBlob((uint32_t)c.blob);
            material = GrMaterialCreateFromData(blob.words * 4, blob.tokens, c.count, textures, 0, nullptr, 0);
        }
        ASSERT_TRUE(material) << c.name;
        EXPECT_TRUE(GrDeviceValidateMaterial(m_device, material)) << c.name;
        const std::vector<uint32_t> pixels = Draw(material);
        const uint32_t got = pixels[(SHOT_HEIGHT / 2) * SHOT_WIDTH + SHOT_WIDTH / 2];
        for (unsigned shift : { 0u, 8u, 16u }) {
            double channel, alpha;
            Expected(c, shift, &channel, &alpha);
            // Blended over black: the colour times its alpha.
            const int want = (int)std::lround(255 * channel * alpha);
            const int have = (int)(got >> shift & 0xFF);
            EXPECT_NEAR(want, have, 2) << c.name << " channel at " << shift << ": got " << std::hex << got;
        }
        for (uint32_t y = 0; y < SHOT_HEIGHT; ++y)
            memcpy(&all[(y * ARRSIZE(cases) + column) * SHOT_WIDTH], &pixels[y * SHOT_WIDTH], SHOT_WIDTH * 4);
        ++column;
        GrMaterialDestroy(material);
        for (HGrTexture texture : textures)
            GrTextureDestroy(texture);
    }
    screenshot::WriteBesideProgram(L"model-materials.bmp", all.data(), SHOT_WIDTH * ARRSIZE(cases), SHOT_HEIGHT);
}

} // namespace
