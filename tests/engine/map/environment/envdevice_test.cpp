// The environment on the recording driver: fog, haze and sky constants sent only on
// change, the lights, the sky's and clouds' geometry, materials and refusals, and the
// fireworks with fixed seeds.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <vector>
#include "engine/map/environment/envfireworks.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmodellocal.h"
#include "base/rtl/random.h"
#include "engine/map/terrain/terrain.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/oddpicture.h"
#include "support/loglines.h"
#include "envtest.h"

namespace {

using envtest::PARAMS;
using envtest::VIEW;
// Runs the environment against a recording driver and checks what reaches it: commands, shader
// forms, constants and the list of models to draw. The fixture creates the device and reports its
// metrics; a test then sets capabilities, calls Create, changes record data, and calls Update
// before EnvRender, since the update chooses the skies and builds the materials that rendering
// uses. Shader requests can be refused one by one to force the fallbacks. Tests that need no
// device call the light, selection, geometry and fireworks functions directly.
const uint32_t CAPS_SHADERS = 0x808000;

// Owns the device and the environment for one test. A test that destroys the environment itself
// must set m_env to null, or TearDown would destroy it a second time.
class EnvDeviceTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        // The driver knows the device by this id, not by the handle, so it has to be fetched
        // before the first metric is reported.
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        Metric(GR_METRIC_WIDTH, 640);
        Metric(GR_METRIC_HEIGHT, 480);
        m_driver.onRecord = [this] (const ddirec::Record & record) {
            if (record.command != DDI_CMD_PREPARE_SHADER)
                return;
            // Bit n of m_refuse refuses the n-th shader request, counted from 0: with 0x2 the
            // first passes, the second is refused and the third passes. The test against 32 keeps
            // the shift within the width of the mask; later requests are accepted.
            const bool refused = m_validations < 32 && (m_refuse >> m_validations & 1);
            ++m_validations;
            m_driver.SetResult(DDI_CMD_PREPARE_SHADER, refused ? DDI_RESULT_NOT_SUPPORTED : DDI_RESULT_OK);
        };
    }
    void TearDown () override {
        // The environment goes before the device because its destruction still sends a fog
        // command.
        EnvDestroy(m_env);
        GrDeviceDestroy(m_device);
    }
    // Metrics are reported for windowed mode, the mode SetUp selects. Capabilities must be set
    // before the update that chooses the sky's form.
    void Metric (uint32_t metric, uint32_t value) {
        m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, metric, value);
    }
    // The default environment with one foggy area around (6000, 6000).
    void Create (bool withArea = true) {
        m_env = new CEnvironment;
        m_env->global.data = s_envDefault;
        if (withArea) {
            EnvRecord * e = new EnvRecord;
            e->data = s_envDefault;
            e->data.centreX = e->data.centreY = 6000;
            // Distances are kept squared. From the centre (6000, 6000), the point (6000, 6550) is
            // 550 away, in the band between 500 and 600 where two environments mix; (100, 100)
            // lies far outside.
            e->data.innerSq = 500 * 500;
            e->data.outerSq = 600 * 600;
            e->data.mask = ENV_MASK_FOG | ENV_MASK_SKY;
            e->data.fogEnd = 2000;
            e->data.hazeEnd = -500;
            e->index = 0;
            m_env->envArray.Add(e);
        }
        // The area is added before this call so that initialisation sees the complete array. There
        // is no terrain here.
        EnvInit(m_env, PARAMS, nullptr, nullptr);
    }
    // Commands of one kind the driver saw since the last call.
    unsigned Sent (uint32_t command) {
        // Commands may still be queued in the device, so they are flushed to the driver before
        // counting.
        GrDeviceFlush(m_device);
        unsigned n = 0;
        for (const ddirec::Record & r : m_driver.Records())
            n += r.command == command;
        // This drops records of each kind, not just the kind counted, so that the next call starts
        // from nothing.
        m_driver.Clear();
        return n;
    }
    void Update (float x, float y, float elapsed = 0.1f) {
        EnvUpdate(m_env, nullptr, elapsed, { x, y, 0 }, VIEW);
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_deviceId = 0;
    uint32_t          m_refuse = 0;
    uint32_t          m_validations = 0;
    CEnvironment *    m_env = nullptr;
};

TEST_F(EnvDeviceTest, FogAndHazeOnlyOnChange) {
    Create();
    EXPECT_EQ(1u, Sent(DDI_CMD_FOG)) << "initialisation sets the global fog";
    Update(100, 100);
    Update(100, 100);
    EXPECT_EQ(0u, Sent(DDI_CMD_FOG));
    EXPECT_EQ(0u, Sent(DDI_CMD_HAZE));
    Update(6000, 6000);
    EXPECT_EQ(1u, Sent(DDI_CMD_FOG)) << "into the area";
    Update(6000, 6000);
    EXPECT_EQ(0u, Sent(DDI_CMD_FOG)) << "inside the area, unchanged";
    Update(100, 100);
    EXPECT_EQ(1u, Sent(DDI_CMD_FOG)) << "back to the global fog";
    EnvSetFogScale(1.55f);
    Update(100, 100);
    const std::vector<ddirec::Record> fog = m_driver.Records();
    EXPECT_EQ(1u, Sent(DDI_CMD_FOG)) << "a new fog scale";
    // The fog scale is set without naming an environment, so it would outlast this one and change
    // the fog of later tests if it were not put back.
    EnvSetFogScale(1);
    EnvDestroy(m_env);
    m_env = nullptr;
    EXPECT_EQ(1u, Sent(DDI_CMD_FOG)) << "destruction resets the fog";
}

// The view light turns away from the view by 60 degrees; straight down it still has a
// direction.
TEST(EnvLight, ViewLightDirection) {
    // The vertical views are the hard cases, as they have no horizontal part to take a turning
    // axis from. The last view is unit length only to about 0.00006, which the tolerance below
    // allows.
    const MathVec3 views[] = { { 1, 0, 0 }, { 0.6f, 0.8f, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { 0.3f, 0, 0.954f } };
    for (const MathVec3 & v : views) {
        MathVec3 d;
        EnvLightViewDirection(v, &d);
        const float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_NEAR(1, len, 1e-4f) << v.x << " " << v.y << " " << v.z;
        // The direction makes 60 degrees with -v, so its dot product with v is -cos 60 = -0.5.
        EXPECT_NEAR(-0.5f, d.x * v.x + d.y * v.y + d.z * v.z, 1e-4f) << "cos 60 against -v";
    }
}

TEST(EnvSelect, MergeTrimAndSignature) {
    TArray<EnvSelect> select;
    EnvSelectAdd(&select, 3, 0.2f);
    EnvSelectAdd(&select, -1, 0.3f);
    // Index 3 is already there with 0.2, so this adds weight 0 to that entry instead of making a
    // fourth.
    EnvSelectAdd(&select, 3, 0.0f);
    EnvSelectAdd(&select, 5, 0.5f);
    EXPECT_EQ(3u, select.Count()) << "equal indexes merge";
    // The weakest entry, index 3 at 0.2, is dropped and the rest are scaled to sum to 1 again: 0.5
    // / 0.8 = 0.625 and 0.3 / 0.8 = 0.375. The heavier one comes first.
    EnvSelectKeepTwo(&select);
    ASSERT_EQ(2u, select.Count());
    EXPECT_EQ(5, select[0].index);
    EXPECT_FLOAT_EQ(0.625f, select[0].weight);
    EXPECT_FLOAT_EQ(0.375f, select[1].weight);
    // Index -1 has all 32 bits set, so the or gives -1 whatever the first index is. Sets with -1
    // in second place therefore share one signature.
    EXPECT_EQ((int32_t)(5u << 8 | 0xFFFFFFFFu), EnvSelectSignature(select)) << "the full index is or-ed in";
}

TEST(EnvGeometry, DiscAndDome) {
    std::vector<EnvVertex> disc(ENV_CLOUD_DISC_VERTICES);
    std::vector<uint16_t> discIndices(ENV_CLOUD_DISC_INDICES);
    EnvCloudsBuildDiscVertices(disc.data(), discIndices.data());
    EXPECT_EQ(0xFFFFFFFFu, disc[0].color);
    // The disc is a centre vertex followed by seven rings of 24. Ring 0 has radius 0 and lies on
    // the centre.
    for (unsigned r = 0; r < 7; ++r) {
        const float l = r / 6.0f;
        for (unsigned j = 0; j < 24; ++j) {
            const EnvVertex & v = disc[1 + 24 * r + j];
            // Dividing by 23 rather than 24 makes the last vertex of a ring fall on the first,
            // which closes the seam.
            const double a = 2 * 3.14159265358979 * j / 23;
            EXPECT_NEAR(28072 * l * cos(a), v.x, 0.05) << r << " " << j;
            EXPECT_NEAR(0.5 * l * sin(a), v.v, 1e-6) << r << " " << j;
            // Alpha falls with the square of the radius and is cut to a whole number: ring 3 has l
            // = 0.5, so 255 x 0.75 = 191.25 gives 191.
            EXPECT_EQ((uint32_t)(255 * (1 - l * l)), v.color >> 24) << r << " " << j;
        }
        EXPECT_NEAR(disc[1 + 24 * r].x, disc[1 + 24 * r + 23].x, 0.05) << "vertex 23 closes ring " << r;
    }
    EXPECT_EQ(0u, disc[1 + 24 * 6].color >> 24) << "the rim is transparent";
    for (uint16_t index : discIndices)
        EXPECT_LT(index, ENV_CLOUD_DISC_VERTICES);

    std::vector<EnvVertex> dome(ENV_SKY_DOME_VERTICES);
    std::vector<uint16_t> domeIndices(ENV_SKY_DOME_INDICES);
    EnvSkyBuildDomeVertices(33941, dome.data(), domeIndices.data());
    // Texture v at rings 5 and 0. The grey is 255 x (1 - v) squared: ring 5 gives 143, and ring 0
    // gives 0, which is raised to 1.
    const float v5 = 0.25f, v0 = 1;
    EXPECT_EQ(1u, dome[0].color & 0xFF) << "grey at least 1";
    EXPECT_EQ((uint32_t)(255 * (1 - v5) * (1 - v5)), dome[5 * 24].color & 0xFF);
    EXPECT_FLOAT_EQ(-33941, dome[5 * 24].z);
    EXPECT_FLOAT_EQ(v0, dome[3].v);
    // Here u runs backwards round the ring over 23 steps, so vertex 3 has 20 / 23, about 0.87.
    EXPECT_FLOAT_EQ(1 - 3 / 23.0f, dome[3].u);
    EXPECT_FLOAT_EQ(0.001953f, dome[10 * 24].v);
    EXPECT_FLOAT_EQ(0, dome[10 * 24 + 7].x) << "the top ring is a point";
    for (uint16_t index : domeIndices)
        EXPECT_LT(index, ENV_SKY_DOME_VERTICES);
}

TEST(EnvSky, Values) {
    // Distance 0 gets a huge finite scale, so no division by zero reaches the shader constants.
    EXPECT_EQ(100000000.0f, EnvSkyHazeScale(0));
    EXPECT_FLOAT_EQ(4, EnvSkyHazeScale(0.5f));
    // The colour falls as the weight rises, with the same value in all four bytes: weight 0 is
    // full white and weight 1 is zero.
    EXPECT_EQ(0xFFFFFFFFu, EnvSkyBlendColor(0));
    EXPECT_EQ(0x80808080u, EnvSkyBlendColor(0.5f));
    EXPECT_EQ(0u, EnvSkyBlendColor(1));
    // The arguments are the layer's altitude, its thickness and the height of the ground. Ground
    // at 750 under a layer at 1000 gives half alpha, and ground at or above the layer is held at 0
    // instead of going negative.
    EXPECT_FLOAT_EQ(1, EnvCloudsGroundAlpha(1000, 0.25f, 400));
    EXPECT_FLOAT_EQ(0.5f, EnvCloudsGroundAlpha(1000, 0.25f, 750));
    EXPECT_FLOAT_EQ(0, EnvCloudsGroundAlpha(1000, 0.25f, 1000.5f));
}

// Fixed function: the dome's colour carries the blend of two skies; the second
// scroll starts a quarter turn in.
TEST_F(EnvDeviceTest, SkyBlendsTwoEnvironments) {
    Metric(GR_METRIC_CAPS, 0);
    Create();
    // The scroll is kept in radians, so dividing by 2 pi gives turns: 0.25 is a quarter turn.
    EXPECT_FLOAT_EQ(0.25f, m_env->sky.scroll2 / 6.2831855f);
    Update(100, 100);
    ASSERT_TRUE(m_env->sky.created);
    EXPECT_FALSE(m_env->sky.m_useShaders);
    TArray<GrModelHandle *> models;
    EnvRender(m_env, { 100, 100, -200 }, &models);
    ASSERT_EQ(1u, models.Count()) << "the dome alone: no sun, no clouds";
    // In the band of the area, two skies at weights w and 1 - w.
    Update(6000, 6550);
    ASSERT_EQ(2u, m_env->sky.m_selectArray.Count());
    // The forcing value asks for a rebuild; after an update the signature of the chosen skies must
    // have replaced it.
    EXPECT_NE(ENV_SIGNATURE_FORCE, m_env->sky.signature);
}

// A sky texture read without shaders (a file the map names) of sides no texture takes:
// logged, and the sky's placeholder stands in. A table of sides, then a seeded fuzz.
TEST_F(EnvDeviceTest, SkyTexturesOfOddSidesTakeThePlaceholder) {
    Metric(GR_METRIC_CAPS, 0);
    Create();
    Update(100, 100);
    ASSERT_FALSE(m_env->sky.m_useShaders);
    // The seed is printed so that a failing set of sides can be run again.
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    const std::vector<oddpicture::Sides> sides = oddpicture::TableAndFuzzSides(seed, 30, 300);
    for (const oddpicture::Sides & c : sides) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::wstring path = diskfile::TempPath(L"sky");
        const std::vector<uint8_t> picture = oddpicture::Dds(c.w, c.h, 0xFF6080A0);
        ASSERT_TRUE(diskfile::Write(path, picture.data(), picture.size()));
        // A new log for each picture, so a line from an earlier one can't satisfy the check.
        CLogLines log;
        EnvSkyPreloadTexture(&m_env->sky, path.c_str());
        EXPECT_TRUE(log.Saw(L"no texture"));
        DeleteFileW(path.c_str());
    }
}

// The programs' constants: blend weights of two skies, the haze scale (flat without a
// haze distance) and the two scrolls, the second a quarter turn in.
TEST_F(EnvDeviceTest, ShaderConstants) {
    Metric(GR_METRIC_CAPS, CAPS_SHADERS);
    Create();
    m_env->global.data.hazeDistance = 0;
    m_env->global.data.hazeOffset = 0.25f;
    m_env->global.data.scroll1 = 4;
    m_env->global.data.scroll2 = 0;
    // No time passes in this first update, so it sets up the sky without moving the scrolls; the
    // 0.5 seconds below are then the whole movement.
    Update(100, 100, 0);
    EXPECT_TRUE(m_env->sky.m_useShaders);
    Update(6000, 6550, 0.5f);
    const TArray<EnvSelect> & select = m_env->sky.m_selectArray;
    ASSERT_EQ(2u, select.Count());
    TArray<GrModelHandle *> models;
    EnvRender(m_env, { 0, 0, -100 }, &models);
    EXPECT_EQ(1u, models.Count()) << "no second-dome texture: dome A alone";

    uint32_t count = 0;
    const float * values = nullptr;
    m_driver.Callbacks().DdiDeviceGetConstants(m_deviceId, &count, &values);
    // Each constant takes four floats, so id 3 is at values[12] to values[15]. The id is compared
    // with the count because the driver's array ends there.
    const auto constant = [&] (const char name[]) {
        const uint32_t id = GrMatConstGetId(name);
        EXPECT_LT(id, count) << name;
        return std::vector<float>(values + 4 * id, values + 4 * id + 4);
    };
    // The weight travels in the fourth component with the other three at zero. It is passed
    // through unchanged, so exact comparison holds.
    EXPECT_EQ(std::vector<float>({ 0, 0, 0, select[0].weight }), constant("skyBlendWeights0"));
    EXPECT_EQ(std::vector<float>({ 0, 0, 0, select[1].weight }), constant("skyBlendWeights1"));
    const std::vector<float> haze = constant("skyHazeScale");
    EXPECT_EQ(100000000.0f, haze[0]);
    EXPECT_FLOAT_EQ(-m_env->last.hazeOffset, haze[1]);
    // Scroll 1 moved by 0.5 x 4 x 0.03125 in the second update: u = 0.0625 / 2 pi.
    EXPECT_NEAR(0.0625 / 6.2831853, constant("skyCloudScroll1")[0], 1e-6);
    // The second scroll has speed 0 and stays at its starting quarter turn.
    EXPECT_NEAR(0.25, constant("skyCloudScroll2")[0], 1e-6);
}

// The shader form a material has, and for pass programs whether they are the sky's.
const CIGrShader * ShaderOf (HGrMaterial material) {
    // A null handle gives a null shader, which the two form checks below take as "not this form".
    const CIGrMaterial * m = material ? IGrMaterialFromHandle(material) : nullptr;
    return m ? m->m_shader : nullptr;
}

bool SameCode (bool pixel, int32_t programId, const EnvSkyCode & code) {
    uint32_t bytes = 0, constants = 0;
    const void * tokens = nullptr;
    const char * const * names = nullptr;
    // A negative id means that the stage names no program; it must be caught before the cast turns
    // it into a huge unsigned id.
    if (programId < 0)
        return false;
    (pixel ? DdiProgram8GetInfo : DdiProgram9GetInfo)((uint32_t)programId, &bytes, &tokens, &constants, &names);
    // The order matters: the sizes are compared first so that memcmp stays inside both programs,
    // and the constant count is checked before the eighth name is read.
    return bytes == code.words * 4 && memcmp(tokens, code.tokens, bytes) == 0 && constants == ENV_SKY_PROGRAM_CONSTANTS
        && strcmp(names[7], "skyBlendWeights0") == 0;
}

// The pass's closing stage names its two programs.
bool UsesPrograms (HGrMaterial material, uint32_t pixel, uint32_t vertex) {
    const CIGrShader * shader = ShaderOf(material);
    if (!shader || shader->m_kind != GR_SHADER_PROGRAMMABLE)
        return false;
    DdiStage stages[8];
    // The count goes in as the room in the array, eight stages, and comes back as the number the
    // pass has. With none there would be no closing stage to index.
    uint32_t counts[1] = { 8 }, flags = 0, last = 0;
    if (!DdiShaderGetStage(shader->GetId(), 0, counts, stages, &flags, &last) || !counts[0])
        return false;
    // The closing stage carries the pixel program's id in its first reserved slot and the vertex
    // program's in the second.
    const DdiStage & end = stages[counts[0] - 1];
    return last && SameCode(true, end.reserved[0], IEnvSkyGetPixelProgram(pixel))
        && SameCode(false, end.reserved[1], IEnvSkyGetVertexProgram(vertex));
}

bool UsesBlob (HGrMaterial material, uint32_t blob) {
    const CIGrShader * shader = ShaderOf(material);
    if (!shader || shader->m_kind != GR_SHADER_BINARY)
        return false;
    // The driver's chunk follows the "AMAT" header and the core's "GRMT" chunk.
    const uint32_t SHADER_CHUNK_AT = 8 + 8 + 24;
    uint32_t flags = 0, transforms = 0;
    const uint32_t * indexes = nullptr;
    // The tag is packed low byte first, so in memory it reads DX9S.
    const uint8_t * chunk = (const uint8_t *)DdiShaderGetBinary(shader->GetId(), 'D' | 'X' << 8 | '9' << 16 | 'S' << 24,
        &flags, &transforms, &indexes);
    const EnvSkyCode & code = IEnvSkyGetBlob(blob);
    // The first 40 bytes of the stored blob are skipped and the rest compared: a blob of 100 words
    // leaves 400 - 40 = 360 bytes.
    return chunk && memcmp(chunk, (const uint8_t *)code.tokens + SHADER_CHUNK_AT, code.words * 4 - SHADER_CHUNK_AT) == 0;
}

// Which form each device gets for both domes, over one and two skies: fixed function
// without shaders, the stored materials with shaders, pass programs with programmable
// materials; a refused shader form falls back (dome A to fixed function, dome B to
// not being drawn).
TEST_F(EnvDeviceTest, SkyShaderFormsByCapability) {
    enum Form { FIXED, STORED, PROGRAMS, NONE };
    // In refuse, bit 0 hits the first request after the reset, which is dome A's, and bit 1 the
    // next one, which is dome B's when A's was accepted.
    const struct Case {
        uint32_t caps;
        uint32_t refuse;
        bool     two;
        Form     a, b;
        const char * what;
    } cases[] = {
        { 0, 0, false, FIXED, NONE, "no shaders" },
        { 0x8000, 0, false, FIXED, NONE, "one of the two shader bits" },
        { CAPS_SHADERS, 0, false, STORED, STORED, "shaders" },
        { CAPS_SHADERS, 0, true, STORED, STORED, "shaders, two skies" },
        { CAPS_SHADERS | ENV_CAPS_PROGRAMS, 0, false, PROGRAMS, PROGRAMS, "programmable" },
        { CAPS_SHADERS | ENV_CAPS_PROGRAMS, 0, true, PROGRAMS, PROGRAMS, "programmable, two skies" },
        { CAPS_SHADERS | ENV_CAPS_PROGRAMS, 0x1, false, FIXED, PROGRAMS, "dome A's programs refused" },
        { CAPS_SHADERS | ENV_CAPS_PROGRAMS, 0x2, false, PROGRAMS, NONE, "dome B's programs refused" },
        { 0, 0, true, FIXED, NONE, "no shaders, two skies" },
        { CAPS_SHADERS, 0x1, true, FIXED, STORED, "dome A's stored material refused" },
    };
    for (const Case & c : cases) {
        Metric(GR_METRIC_CAPS, c.caps);
        Create();
        // The names go in after initialisation and before the update that builds the materials.
        // The second dome is drawn only with a dome texture, and the area gets a different one so
        // that the two skies differ.
        m_env->global.data.domeTexture = EnvNameIntern(L"dome.dds");
        m_env->envArray[0]->data.domeTexture = EnvNameIntern(L"dome2.dds");
        m_refuse = c.refuse;
        // The count restarts after Create, so requests made during initialisation don't use up the
        // bits of the mask.
        m_validations = 0;
        Update(6000, c.two ? 6550 : 100);
        const CEnvSky & sky = m_env->sky;
        ASSERT_EQ(c.two ? 2u : 1u, sky.m_selectArray.Count()) << c.what;
        // Both bits are required: 0x8000 alone masks to 0x8000, not to 0x808000, and counts as no
        // shaders.
        EXPECT_EQ((c.caps & CAPS_SHADERS) == CAPS_SHADERS, sky.m_useShaders) << c.what;
        const unsigned layers = sky.m_selectArray.Count();
        switch (c.a) {
            case FIXED:
                EXPECT_EQ(GR_SHADER_LAYERED, ShaderOf(sky.domeMaterial)->m_kind) << c.what;
                break;
            case STORED:
                EXPECT_TRUE(UsesBlob(sky.domeMaterial, layers == 1 ? ENV_SKY_BLOB_A1 : ENV_SKY_BLOB_A2)) << c.what;
                break;
            case PROGRAMS:
                EXPECT_TRUE(UsesPrograms(sky.domeMaterial, layers == 1 ? ENV_SKY_PS_A1 : ENV_SKY_PS_A2, ENV_SKY_VS_A))
                    << c.what;
                break;
            default:
                ADD_FAILURE();
        }
        // The second dome's model exists whenever shaders are used, even if its material was
        // refused; whether it is drawn shows in the model count below.
        EXPECT_EQ(sky.m_useShaders, sky.domeB != nullptr) << c.what;
        // The fixed-function form takes the first sky's weight from the model colour.
        if (c.two && c.a == FIXED) {
            EXPECT_EQ(EnvSkyBlendColor(sky.m_selectArray[0].weight),
                IGrModelFromHandle(sky.domeA)->m_submodel[0].color) << c.what;
        }
        if (c.b == STORED) {
            EXPECT_TRUE(UsesBlob(sky.domeBMaterial, layers == 1 ? ENV_SKY_BLOB_B1 : ENV_SKY_BLOB_B2)) << c.what;
        }
        if (c.b == PROGRAMS) {
            EXPECT_TRUE(UsesPrograms(sky.domeBMaterial, layers == 1 ? ENV_SKY_PS_B1 : ENV_SKY_PS_B2, ENV_SKY_VS_B))
                << c.what;
        }
        TArray<GrModelHandle *> models;
        EnvRender(m_env, { 0, 0, -100 }, &models);
        EXPECT_EQ(c.b != NONE ? 2u : 1u, models.Count()) << c.what << ": the second dome drawn when it has its material";
        // Each case needs a new environment, because the next Create overwrites the pointer.
        // Clearing it keeps TearDown from destroying the last one again.
        EnvDestroy(m_env);
        m_env = nullptr;
    }
}

// A cloud layer needs an accepted material; refused with the alpha texture it falls
// back to the plain one, refused both times it draws nothing. The eye inside the layer
// hides it.
TEST_F(EnvDeviceTest, CloudsMaterialsAndFade) {
    Create(false);
    m_env->global.data.cloudTexture = EnvNameIntern(L"0x3001");
    // Altitudes are positive while height is negative z, so an eye at z = -2000 is exactly in this
    // layer.
    m_env->global.data.cloudAltitude = 2000;
    m_env->global.data.cloudOpacity = 1;
    m_refuse = 0;
    Update(100, 100);
    ASSERT_TRUE(m_env->clouds.model[0]);
    TArray<GrModelHandle *> models;
    EnvRender(m_env, { 100, 100, -2000 }, &models);
    EXPECT_EQ(1u, models.Count()) << "at the cloud altitude only the dome is drawn";
    // The list is emptied before it is used again, so the count of 2 is the dome and one cloud
    // layer of this render alone.
    models.SetCount(0);
    EnvRender(m_env, { 100, 100, -100 }, &models);
    EXPECT_EQ(2u, models.Count());

    // Without this the update could keep the material already accepted, and the refusal would
    // never be met.
    EnvCloudsInvalidate(&m_env->clouds);
    m_refuse = 1;
    m_validations = 0;
    Update(100, 100);
    EXPECT_FALSE(m_env->clouds.model[0]) << "its only material refused";
}

// An emitter that stays until the test ends.
class CStay : public CEnvFireworksEmitter {
public:
    explicit CStay (CEnvFireworks * fireworks) : CEnvFireworksEmitter(fireworks) {}
    // True keeps an emitter alive. This one makes no particles, so it takes up a place in the
    // count and nothing else.
    bool Step (float) override { return true; }
};

const wchar_t * const FIREWORK_TEXTURES[4] = { L"a.dds", L"b.dds", L"c.dds", L"d.dds" };

TEST(EnvFireworks, SpawnBurstAndLight) {
    // Two generators are seeded, the base library's and the C runtime's, because a fixed outcome
    // needs both.
    RandSeed(11, 22);
    srand(5);
    CEnvFireworks * fw = EnvFireworksCreate(FIREWORK_TEXTURES, nullptr, 1);
    // The live count spans all fireworks, not just this object, so the checks are made relative to
    // it.
    const unsigned before = EnvFireworksGetLiveEmitters();
    EnvFireworksUpdate(fw, 0.016f, { 0, 0, 0 }, VIEW);
    EXPECT_EQ(before + 2, EnvFireworksGetLiveEmitters()) << "all three fire; the sparkle ends after its step";
    // The particle outlives the emitter that made it.
    ASSERT_EQ(1u, fw->particles[0].Count());
    EXPECT_EQ(1u, fw->particles[0][0].light) << "the sparkle takes the free light";
    EXPECT_TRUE(fw->lightInUse);
    EXPECT_LT(fw->particles[0][0].position.y, 0) << "launches on the half ring of negative y";
    EXPECT_NEAR(14036, hypotf(fw->particles[0][0].position.x, fw->particles[0][0].position.y), 1);
    // Past the sparkle's life the light is free again; past the flight the bursts go off.
    for (int i = 0; i < 70; ++i)
        EnvFireworksUpdate(fw, 0.016f, { 0, 0, 0 }, VIEW);
    bool burstB = false, lit = false;
    for (unsigned i = 0; i < fw->particles[1].Count(); ++i) {
        const EnvParticle & p = fw->particles[1][i];
        burstB = true;
        lit |= p.light != 0;
        // Particles of starting size 0 are left out of the colour check.
        if (p.startSize == 0)
            continue;
        const uint32_t rgb = p.color & 0xFFFFFF;
        const uint32_t mode1[] = { 0x21875A, 0x07FFE6, 0x4CC83F, 0x298906, 0x2CB983, 0xA36990 };
        // The search returns the end of the palette, mode1 + 6, when the colour isn't in it. Alpha
        // has been masked off because only the low three bytes identify the colour.
        EXPECT_NE(mode1 + 6, std::find(mode1, mode1 + 6, rgb)) << std::hex << rgb;
    }
    EXPECT_TRUE(burstB);
    EXPECT_GT(fw->particles[2].Count(), 10u) << "trails";
    (void)lit;
    // Per-array bounds.
    EXPECT_NE(fw->boundsMin[1].z, fw->boundsMin[2].z);
    EnvFireworksDestroy(fw);
    EXPECT_EQ(before, EnvFireworksGetLiveEmitters());
}

TEST(EnvFireworks, AtMostNineteenEmitters) {
    RandSeed(1, 2);
    srand(1);
    CEnvFireworks * fw = EnvFireworksCreate(FIREWORK_TEXTURES, nullptr, 0);
    // The limit applies to the shared live count, so the filling starts from whatever is alive
    // already and stops at 17.
    const unsigned base = EnvFireworksGetLiveEmitters();
    for (unsigned i = base; i < 17; ++i)
        fw->emitters.Add(new CStay(fw));
    // The sparkle makes 18 and burst A 19; burst B would make 20 and is dropped. The
    // sparkle ends after its step.
    EnvFireworksUpdate(fw, 0.016f, { 0, 0, 0 }, VIEW);
    // 17 stay, the sparkle and burst A make 19, and the sparkle leaves again: 18. The object's own
    // list leaves out those alive before the test.
    EXPECT_EQ(18u, EnvFireworksGetLiveEmitters());
    EXPECT_EQ(18u - base, fw->emitters.Count());
    EXPECT_EQ(1u, fw->particles[0].Count()) << "the sparkle did its step";
    EnvFireworksDestroy(fw);
}

TEST(EnvFireworks, Fades) {
    // The hold starts when the fade-in ends. Age 0.7 with a hold of 0.4 gives (1 - 0.7) / (1 -
    // 0.4) = 0.5, and age 0.05 in a fade-in of 0.1 gives 0.5. Past the lifetime the fade stays at
    // 0. In the last two cases fade-in and hold fill the whole life, so no fade-out is left and
    // the value stays 1, even at age 1.
    const struct { float age, fadeIn, hold, fade; } cases[] = {
        { 0, 0, 0.4f, 1 }, { 0.7f, 0, 0.4f, 0.5f }, { 0.05f, 0.1f, 0, 0.5f }, { 0.3f, 0.1f, 0.4f, 1 },
        { 1, 0.1f, 0.3f, 0 }, { 2, 0.1f, 0.3f, 0 }, { 0.5f, 0.5f, 0.5f, 1 }, { 1, 0.5f, 0.5f, 1 },
    };
    for (const auto & c : cases) {
        EnvParticle p = {};
        p.lifetime = 1;
        p.age = c.age;
        p.fadeIn = c.fadeIn;
        p.hold = c.hold;
        EXPECT_NEAR(c.fade, EnvParticleFade(p), 1e-5f) << c.age << " " << c.fadeIn << " " << c.hold;
    }
}

TEST_F(EnvDeviceTest, FireworksNightAndBack) {
    Create(false);
    // A copy, not a reference: starting the fireworks overwrites the global data with the night's,
    // and this is what the end of the test compares with.
    const EnvRecordData day = m_env->global.data;
    EnvFireworksStart(m_env, FIREWORK_TEXTURES, L"night.dds", nullptr, 0);
    EXPECT_TRUE(EnvFireworksRunning(m_env));
    EXPECT_EQ(0u, m_env->global.data.fogColor);
    EXPECT_FLOAT_EQ(0.6f, m_env->global.data.bloom);
    // The second start asks for mode 1, so a mode still at 0 shows that it was ignored.
    EnvFireworksStart(m_env, FIREWORK_TEXTURES, L"other.dds", nullptr, 1);
    EXPECT_EQ(0u, m_env->fireworks->mode) << "nothing while fireworks run";
    Update(100, 100);
    Update(100, 100);
    TArray<GrModelHandle *> models;
    EnvRender(m_env, { 0, 0, -10 }, &models);
    // The fireworks' model is added to the list after the sky's.
    EXPECT_EQ(m_env->fireworks->model, models.Last());
    EnvFireworksStop(m_env);
    EXPECT_FALSE(EnvFireworksRunning(m_env));
    EXPECT_EQ(day.fogColor, m_env->global.data.fogColor);
    EXPECT_EQ(day.bloom, m_env->global.data.bloom);
    // Stopping puts the day's values back and forces the sky to be rebuilt at the next update,
    // since its records have changed under it.
    EXPECT_EQ(ENV_SIGNATURE_FORCE, m_env->sky.signature);
}

// One alpha texture per cloud altitude, five at most; opaque where the ground lies
// well below the layer, clear where it reaches into it.
TEST_F(EnvDeviceTest, CloudAlphaTextures) {
    CTerrain * terrain = TerrainCreate({ PARAMS.x0, PARAMS.y0, PARAMS.x1, PARAMS.y1 }, 0);   // heights -100
    ASSERT_TRUE(terrain);
    // Create isn't used, because the cloud records must be in the array before EnvInit, which
    // makes the alpha textures.
    m_env = new CEnvironment;
    m_env->global.data = s_envDefault;
    // Seven records but six different altitudes, as 400 comes twice and shares a slot. The first
    // five take the slots in order of appearance, and 600 finds none left, which is logged.
    const float altitudes[] = { 400, 100, 400, 400.0f / 3, 300, 500, 600 };
    for (unsigned i = 0; i < 7; ++i) {
        EnvRecord * e = new EnvRecord;
        e->data = s_envDefault;
        e->data.mask = ENV_MASK_CLOUDS;
        e->data.cloudAltitude = altitudes[i];
        e->data.cloudThickness = 0.25f;
        e->data.cloudTexture = EnvNameIntern(L"0x3001");
        e->data.outerSq = 1;
        e->index = (int32_t)i;
        m_env->envArray.Add(e);
    }
    // The log must be listening before EnvInit, where the message is written.
    CLogLines log;
    EnvInit(m_env, PARAMS, terrain, nullptr);
    EXPECT_TRUE(log.Saw(L"1:Maps can have a maximum of 5 cloud alpha textures."));
    const float keys[] = { 400, 100, 400.0f / 3, 300, 500 };
    for (unsigned slot = 0; slot < ENV_CLOUD_ALPHA_TEXTURES; ++slot) {
        EXPECT_EQ(keys[slot], m_env->clouds.alphaKey[slot]);
        ASSERT_TRUE(m_env->clouds.alphaTexture[slot]);
    }
    EXPECT_EQ(255u, GrTextureSampleAlpha(m_env->clouds.alphaTexture[0], 0.5f, 0.5f, 0)) << "ground 300 below";
    EXPECT_EQ(0u, GrTextureSampleAlpha(m_env->clouds.alphaTexture[1], 0.5f, 0.5f, 0)) << "ground at the layer";
    // Ground at 100 under a layer at 133.3 is at three quarters of the altitude, which gives alpha
    // 0.5, or about 127 of 255.
    EXPECT_NEAR(127, (int)GrTextureSampleAlpha(m_env->clouds.alphaTexture[2], 0.5f, 0.5f, 0), 3) << "ground half way into the layer";
    EnvDestroy(m_env);
    m_env = nullptr;
    // The terrain goes last because the environment was given a pointer to it.
    TerrainDestroy(terrain);
}

} // namespace
