// Built shapes, cloth and the debug drawing modes drawn through the core's model drawing
// on Wine's Direct3D 9 device under Xvfb, read back from the back buffer.
#include <gtest/gtest.h>
#include <windows.h>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "dxtest.h"

namespace {

const uint32_t BUILD_WIDTH  = 160;
const uint32_t BUILD_HEIGHT = 120;

const uint32_t RED   = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;

GrMatrix Translation (float x, float y, float z) {
    GrMatrix identity, m;
    GrMatrixIdentity(&identity);
    GrMatrixTranslate(&m, identity, { x, y, z });
    return m;
}

// Whether two colours agree within a few steps a channel (DXT's 5-6-5 precision),
// alpha ignored.
bool Near (uint32_t got, uint32_t want) {
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const int a = (int)((got >> shift) & 0xFF), b = (int)((want >> shift) & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

// A windowed 160 x 120 device made through the core; view and projection the
// identity, so model space x and y from -1 to 1 cover the target and z in 0..1 is
// depth. A red box on the left, a green two-sided banner of cloth on the right.
class BuiltShapesTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(BUILD_WIDTH, BUILD_HEIGHT, &m_context);
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_context);
        GrClothSetEnabled(1);

        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);

        m_red = GrBuildSolidMaterial(RED);
        m_green = GrBuildSolidMaterial(GREEN);
        ASSERT_TRUE(m_red && m_green);
        HGrGeoset box = GrBuildBox({ -0.8f, -0.4f, 0.3f }, { -0.2f, 0.4f, 0.6f });
        ASSERT_TRUE(box);
        GrGeosetHandle * geometry = (GrGeosetHandle *)box;
        m_box = GrModelCreate(1, &geometry, &m_red, nullptr, nullptr);
        HandleClose((HHandle)box);
        ASSERT_TRUE(m_box);
        Place(m_box, Translation(0, 0, 0));

        // A banner of 4 x 4 vertices 0.2 apart hanging in -y from its locked top row,
        // facing the eye; constraints along rows and columns at their rest lengths.
        const unsigned side = 4;
        const float step = 0.2f;
        std::vector<float> vertices;
        std::vector<uint16_t> indices, pairs;
        for (unsigned y = 0; y < side; ++y) {
            for (unsigned x = 0; x < side; ++x) {
                vertices.insert(vertices.end(), { x * step, -(float)y * step, 0.5f, (float)x / side,
                    (float)y / side });
                const uint16_t i = (uint16_t)(y * side + x);
                if (x + 1 < side)
                    pairs.insert(pairs.end(), { i, (uint16_t)(i + 1) });
                if (y + 1 < side)
                    pairs.insert(pairs.end(), { i, (uint16_t)(i + side) });
                if (x + 1 < side && y + 1 < side)
                    indices.insert(indices.end(), { i, (uint16_t)(i + side), (uint16_t)(i + 1), (uint16_t)(i + 1),
                        (uint16_t)(i + side), (uint16_t)(i + side + 1) });
            }
        }
        m_cloth = GrClothCreate(1, side * side, vertices.data(), (uint32_t)indices.size(), indices.data(), side,
            nullptr, 1, nullptr, 1, nullptr, GR_CLOTH_TWO_SIDED);
        ASSERT_TRUE(m_cloth);
        const std::vector<float> lengths(pairs.size() / 2, step);
        ASSERT_TRUE(GrClothSetConstraints(m_cloth, 0, (uint32_t)lengths.size(), pairs.data(), lengths.data()));
        geometry = (GrGeosetHandle *)m_cloth;
        m_banner = GrModelCreate(1, &geometry, &m_green, nullptr, nullptr);
        ASSERT_TRUE(m_banner);
    }
    void TearDown () override {
        for (HHandle handle : { (HHandle)m_box, (HHandle)m_banner, (HHandle)m_cloth, (HHandle)m_graph }) {
            if (handle)
                HandleClose(handle);
        }
        for (HGrMaterial material : { m_red, m_green }) {
            if (material)
                GrMaterialDestroy(material);
        }
        if (m_device) {
            GrDeviceSetDebugMode(m_device, 0);
            GrDeviceDestroy(m_device);
        }
        DxTestPump();
    }

    static void Place (HGrModel model, const GrMatrix & root) {
        GrTransformLoad(GR_TRANSFORM_WORLD, root);
        GrModelSetTransform(model, 0);
        GrModelSetFrustum(model);
    }
    // Moves the banner's root and steps its cloth (one 1/30 s step a call).
    void Swing (float x, float y, unsigned steps) {
        Place(m_banner, Translation(x, y, 0));
        for (unsigned s = 0; s < steps; ++s)
            GrClothUpdate(m_cloth, 1 / 30.0f, 4, m_banner, 0, { 0, -1, 0 }, 1);
    }
    // Clears to the colour, draws both models and reads the frame back before
    // presenting it.
    std::vector<uint32_t> Frame (uint32_t clearColor) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clearColor);
        const HGrModel models[] = { m_box, m_banner };
        GrDeviceDrawModels(m_device, 2, models, 0);
        std::vector<uint32_t> pixels((size_t)BUILD_WIDTH * BUILD_HEIGHT, 0x12345678);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { BUILD_WIDTH, BUILD_HEIGHT }, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }
    // The pixel at model-space x and y (y up).
    static uint32_t At (const std::vector<uint32_t> & pixels, float x, float y) {
        const unsigned px = (unsigned)((x + 1) / 2 * BUILD_WIDTH), py = (unsigned)((1 - y) / 2 * BUILD_HEIGHT);
        return pixels[(size_t)py * BUILD_WIDTH + px];
    }

    HGrDevice    m_device = nullptr;
    DxContext *  m_context = nullptr;
    HGrMaterial  m_red = nullptr, m_green = nullptr;
    HGrModel     m_box = nullptr, m_banner = nullptr;
    HGrCloth     m_cloth = nullptr;
    HGrPerfGraph m_graph = nullptr;
};

// The box and the banner in their colours over the clear colour; the banner follows
// its root as it moves, and draws from either side (one-sided, one of its two views
// below is culled away).
TEST_F(BuiltShapesTest, BoxAndClothBannerInTheirColours) {
    Swing(0.1f, 0.5f, 3);
    std::vector<uint32_t> pixels = Frame(0xFF000000);
    EXPECT_TRUE(Near(At(pixels, -0.5f, 0), RED)) << std::hex << At(pixels, -0.5f, 0);
    EXPECT_TRUE(Near(At(pixels, 0.4f, 0.2f), GREEN)) << std::hex << At(pixels, 0.4f, 0.2f);
    EXPECT_TRUE(Near(At(pixels, 0.9f, -0.8f), 0)) << std::hex << At(pixels, 0.9f, -0.8f);
    EXPECT_TRUE(Near(At(pixels, 0.2f, 0.8f), 0)) << "above the banner's top row";

    // The root moves down and left: the banner with it, where the clear colour was.
    Swing(-0.1f, 0.1f, 10);
    pixels = Frame(0xFF000000);
    EXPECT_TRUE(Near(At(pixels, 0.05f, -0.2f), GREEN)) << std::hex << At(pixels, 0.05f, -0.2f);
    EXPECT_TRUE(Near(At(pixels, 0.4f, 0.4f), 0)) << std::hex << At(pixels, 0.4f, 0.4f);
    EXPECT_TRUE(Near(At(pixels, -0.5f, 0), RED));

    // Turned half round about y (its other side towards the eye) and moved right: it
    // spans x from 0.2 to 0.8 again.
    GrMatrix turned = Translation(0.8f, 0.5f, 1);
    turned.m[0][0] = turned.m[2][2] = -1;
    turned.flags = GR_MATRIX_ROTATION;
    for (unsigned s = 0; s < 30; ++s) {
        Place(m_banner, turned);
        GrClothUpdate(m_cloth, 1 / 30.0f, 4, m_banner, 0, { 0, -1, 0 }, 1);
    }
    pixels = Frame(0xFF000000);
    EXPECT_TRUE(Near(At(pixels, 0.4f, 0.2f), GREEN)) << std::hex << At(pixels, 0.4f, 0.2f);
    EXPECT_TRUE(Near(At(pixels, 0.05f, -0.2f), 0)) << std::hex << At(pixels, 0.05f, -0.2f);
}

// Mode 2 draws every item with its substitute, which adds dark grey to the forced
// clear colour (layers of overdraw show brighter); mode 1 shows the performance
// overlay; 0 restores the materials.
TEST_F(BuiltShapesTest, DebugModesOnTheDevice) {
    Swing(0.1f, 0.5f, 3);
    GrDeviceSetDebugMode(m_device, 2);
    std::vector<uint32_t> pixels = Frame(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(pixels, -0.5f, 0), 0x2020A0)) << std::hex << At(pixels, -0.5f, 0);
    EXPECT_TRUE(Near(At(pixels, 0.4f, 0.2f), 0x2020A0)) << std::hex << At(pixels, 0.4f, 0.2f);
    EXPECT_TRUE(Near(At(pixels, 0.9f, -0.8f), 0x000080)) << std::hex << At(pixels, 0.9f, -0.8f);

    const wchar_t * const names[1] = { L"ms" };
    const uint32_t colors[1] = { GREEN };
    m_graph = GrPerfGraphCreate(L"Frame", 1, names, colors, { 0, 100 }, 0, nullptr);
    ASSERT_TRUE(m_graph);
    const float sample[1] = { 50 };
    GrPerfGraphAddSample(m_graph, sample);
    GrDeviceSetDebugMode(m_device, 1);
    pixels = Frame(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(pixels, -0.5f, 0), RED)) << "mode 1 draws the materials";
    EXPECT_TRUE(Near(At(pixels, 0.9f, -0.8f), 0xFFFFFF)) << "and clears as asked";
    ASSERT_TRUE(m_context->overlay);
    EXPECT_NE(0u, IDxPerfOverlayShown(m_context->overlay)) << "the present drew the overlay's graph";

    GrDeviceSetDebugMode(m_device, 0);
    pixels = Frame(0xFFFFFFFF);
    EXPECT_TRUE(Near(At(pixels, 0.4f, 0.2f), GREEN));
    EXPECT_TRUE(Near(At(pixels, 0.9f, -0.8f), 0xFFFFFF));
}

} // namespace
