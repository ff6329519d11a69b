// Impostors on the recording driver: the sector and picture-size rules, target sets
// shared by key, the fade of queries, the alpha split between quad and model, the
// pictures rendered again into their rectangles after a device reset, and the quad
// drawn with the built-in impostor material.
#include "modeltest.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatlocal.h"
#include "engine/model/mdlimpostor.h"

using namespace modeltest;

namespace {

class ImpostorTest : public ModelTest {
protected:
    void SetUp () override {
        ModelTest::SetUp();
        // As the interface starts them: before the model module's shared textures.
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_deviceId = GrIdFromHandle((HHandle)(HGrDevice)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x100000);
        ImpostorStart();
        ASSERT_TRUE(ImpostorsEnabled());
        m_holder = Create("Cube.mdl");
        ASSERT_TRUE(ModelIsLoaded(m_holder));
    }
    void TearDown () override {
        for (uint32_t id : m_ids)
            ImpostorDestroy(id);
        ImpostorStop();
        Close(m_holder);
        ModelTest::TearDown();
    }
    uint32_t Make (const MathVec3 & facing = { 0, 1, 0 }) {
        CModel * m = Object(m_holder);
        m_ids.push_back(ImpostorCreate(m->m_geom, m->m_skel, { 0, 0, 0 }, facing, { 0, 0, -1 }, 0));
        return m_ids.back();
    }

    uint32_t              m_deviceId = 0;
    HModel                m_holder = nullptr;
    std::vector<uint32_t> m_ids;
};

TEST(ImpostorRules, SectorsAndPictureSizes) {
    static const struct { float x, y; uint32_t sector; } s_sectors[] = {
        { 1, 0.5f, 3 }, { -1, 0.5f, 0 }, { 1, -0.5f, 4 }, { -1, -0.5f, 7 },
        { 0.5f, 1, 2 }, { -0.5f, 1, 1 }, { 0.5f, -1, 5 }, { -0.5f, -1, 6 }, { 1, 1, 2 }, { 0, 0, 5 },
    };
    for (const auto & c : s_sectors)
        EXPECT_EQ(c.sector, ImpostorSector(c.x, c.y)) << c.x << ", " << c.y;
    static const struct { float radius, top, bottom; uint32_t w, h; } s_sizes[] = {
        { 45, 90, 0, 32, 32 }, { 46, 90, 0, 64, 64 }, { 100, 40, 0, 64, 32 }, { 20, 100, 0, 32, 64 },
        { 45, 0, 90, 32, 32 }, { 45, 91, 0, 64, 64 },
    };
    for (const auto & c : s_sizes) {
        const Coord2u size = ImpostorPictureSize({ c.radius, c.top, c.bottom });
        EXPECT_EQ(c.w, size.x) << c.radius << " " << c.top - c.bottom;
        EXPECT_EQ(c.h, size.y) << c.radius << " " << c.top - c.bottom;
    }
    // The camera looks along x: the frame is symmetric across, and taller than the
    // model's height at its own distance would need only through perspective.
    const ImpostorFrame frame = ImpostorComputeFrame({ 40, 180, 0 }, 3000);
    EXPECT_GT(frame.depth, 0);
    EXPECT_NEAR(-frame.rect.x0, frame.rect.x1, 1e-3f);
    EXPECT_GT(frame.rect.y1 - frame.rect.y0, 180 * 0.9f);
}

TEST_F(ImpostorTest, SetsAreSharedByKeyAndSwitchWithTheFacing) {
    const uint32_t a = Make(), b = Make();
    EXPECT_EQ(ImpostorSetOf(a), ImpostorSetOf(b)) << "one model kind facing one sector";
    ImpostorMove(b, { 0, 0, 0 }, { 1, 0.2f, 0 }, { 0, 0, -1 });
    EXPECT_NE(ImpostorSetOf(a), ImpostorSetOf(b));
    const uint32_t c = Make();
    EXPECT_EQ(ImpostorSetOf(a), ImpostorSetOf(c)) << "the first set survives while a uses it";
    EXPECT_FALSE(ImpostorDestroy(0));
}

TEST_F(ImpostorTest, QueriesFadeByModelTimeAndSplitTheAlpha) {
    const float D2 = 100 * 100;
    bool reported = false;
    // Exactly at the distance counts as distant: the first query starts fully faded in,
    // and renders the picture it needs.
    const uint32_t distant = Make();
    EXPECT_TRUE(ImpostorQuery(distant, { 100, 0, 0 }, D2, 1000, 0, &reported));
    EXPECT_TRUE(reported);
    EXPECT_EQ(150000, ImpostorGetFade(distant));
    EXPECT_EQ(1u, ImpostorHeldPictures());
    ASSERT_TRUE(ImpostorGetModel(distant));
    // Near again: the fade falls by the model time between queries...
    ImpostorQuery(distant, { 10, 0, 0 }, D2, 51000, 0, &reported);
    EXPECT_EQ(100000, ImpostorGetFade(distant));
    // ...but not with the keep flag.
    ImpostorQuery(distant, { 10, 0, 0 }, D2, 91000, IMP_QUERY_KEEP, &reported);
    EXPECT_EQ(100000, ImpostorGetFade(distant));

    const uint32_t nearby = Make();
    EXPECT_FALSE(ImpostorQuery(nearby, { 10, 0, 0 }, D2, 1000, IMP_QUERY_NEAR_FALSE, &reported));
    EXPECT_EQ(0, ImpostorGetFade(nearby));

    // The keep flag left the last clock too. Half faded: the quad takes
    // trunc(alpha / 2), the model the rest.
    ImpostorQuery(distant, { 10, 0, 0 }, D2, 76000, 0, &reported);
    EXPECT_EQ(75000, ImpostorGetFade(distant));
    uint32_t modelAlpha = 0;
    EXPECT_FALSE(ImpostorApplyAlpha(distant, 255, &modelAlpha));
    EXPECT_EQ(128u, modelAlpha);
    ImpostorQuery(distant, { 100, 0, 0 }, D2, 300000, 0, &reported);
    EXPECT_TRUE(ImpostorApplyAlpha(distant, 255, &modelAlpha));
    EXPECT_EQ(0u, modelAlpha);
}

TEST_F(ImpostorTest, PicturesAreRenderedAgainIntoTheirRectanglesAfterAReset) {
    const uint32_t id = Make();
    bool reported = false;
    ASSERT_TRUE(ImpostorQuery(id, { 100, 0, 0 }, 1, 1000, 0, &reported));
    const uint32_t angle = ImpostorSector(-100, 0);
    ASSERT_TRUE(ImpostorPictureRect(id, angle));
    const GrRect before = *ImpostorPictureRect(id, angle);
    m_driver.Clear();
    m_driver.NotifyReset(m_deviceId);
    ImpostorUpdate(2000);
    const GrRect * after = ImpostorPictureRect(id, angle);
    ASSERT_TRUE(after);
    EXPECT_EQ(before.x0, after->x0);
    EXPECT_EQ(before.y0, after->y0);
    EXPECT_EQ(1u, ImpostorHeldPictures());
    GrDeviceFlush(m_device);
    unsigned targets = 0;
    for (uint32_t command : m_driver.Commands())
        targets += command == DDI_CMD_RENDER_TARGET;
    EXPECT_GE(targets, 1u) << "the picture was drawn again";
}

// A rendered picture gives the quad the built-in impostor material: compiled data whose
// driver chunk is the built-in one, on one texture transform (the quad's transform 0,
// which frames the picture's rectangle) with no depth writes; the quad's draws reach the
// driver with that shader.
TEST_F(ImpostorTest, APictureDrawsWithTheBuiltInImpostorMaterial) {
    const uint32_t id = Make();
    bool reported = false;
    ASSERT_TRUE(ImpostorQuery(id, { 100, 0, 0 }, 1, 1000, 0, &reported));
    HGrModel quad = ImpostorGetModel(id);
    ASSERT_TRUE(quad);
    const CIGrMaterial * material = IGrModelFromHandle(quad)->m_submodel[0].material;
    ASSERT_TRUE(material && material->m_shader);
    ASSERT_EQ(GR_SHADER_BINARY, material->m_shader->m_kind) << "a plain layered material";
    EXPECT_EQ(IMP_MATERIAL_FLAGS, material->m_flags);

    const uint32_t DX9S = 'D' | 'X' << 8 | '9' << 16 | 'S' << 24;
    uint32_t flags = 0, transforms = 0;
    const uint32_t * indexes = nullptr;
    const uint8_t * chunk = (const uint8_t *)DdiShaderGetBinary(material->m_shader->GetId(), DX9S, &flags,
        &transforms, &indexes);
    ASSERT_TRUE(chunk);
    ASSERT_EQ(1u, transforms);
    EXPECT_EQ(0u, indexes[0]);
    unsigned words = 0;
    const uint8_t * blob = (const uint8_t *)ImpostorGetBlob(&words);
    // The driver's chunk follows the "AMAT" header and the core's "GRMT" chunk.
    const uint32_t SHADER_CHUNK_AT = 8 + 8 + 24;
    ASSERT_GT(words * 4, SHADER_CHUNK_AT);
    EXPECT_EQ(0, memcmp(chunk, blob + SHADER_CHUNK_AT, words * 4 - SHADER_CHUNK_AT));

    m_driver.Clear();
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 10000, 1, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, -300, -60 }, { 0, 0, -60 }, { 0, 0, -1 });
    static const float s_rows[3][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } };
    ImpostorDraw(id, s_rows, { 0, 1 }, 1);
    GrModelSetFrustum(quad);
    GrDeviceDrawModels(m_device, 1, &quad, 0);
    GrDeviceFlush(m_device);
    bool drawn = false;
    for (const ddirec::Record & record : m_driver.Records())
        drawn |= record.command == DDI_CMD_SHADER && record.Word(2) == material->m_shader->GetId();
    EXPECT_TRUE(drawn) << "the quad's draw names the impostor material's shader";
}

} // namespace
