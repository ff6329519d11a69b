// The water on the recording driver: the technique over capability masks and refused
// materials, the reflection target's size, what the colours' alphas decide, the chunk,
// the waves, the noise layers, the procedural textures (against numpy's) and the
// reflection pass's commands.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "engine/map/mapwaterlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtex.h"
#include "base/rtl/handle.h"
#include "maptest.h"
#include "support/ddirecorder.h"

using namespace maptest;

namespace {

const uint32_t CAPS_TARGETS = 0x80000;
const uint32_t CAPS_FULL = 0x80000 | 0x8000 | 0x800000;
const uint32_t CAPS_PROGRAMMABLE = 0x200;
const uint32_t MEMORY_ENOUGH = 0x8000000;

MapWaterState State (float perturb, float fresnel, float specular) {
    MapWaterState s = {};
    s.baseHeight = 10;
    s.radius = 33941;
    for (float & p : s.param)
        p = 1;
    s.param[2] = perturb;
    s.param[6] = fresnel;
    s.param[7] = specular;
    s.windX = 1;
    s.windY = 0.5f;
    const uint8_t a[4] = { 0xD0, 0xB0, 0x80, 0xC0 }, b[4] = { 0x80, 0x80, 0x80, 0x60 };
    memcpy(s.colorA, a, 4);
    memcpy(s.colorB, b, 4);
    return s;
}

// The default device on the recording driver, windowed, with the metrics a test gives;
// validations (command 32) refused by their order when the test says so.
class MapWaterTest : public testing::Test {
protected:
    void SetUp () override {
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        m_deviceId = GrIdFromHandle((HHandle)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        Metric(GR_METRIC_WIDTH, 1280);
        Metric(GR_METRIC_HEIGHT, 720);
        Metric(GR_METRIC_VIDEO_MEMORY, MEMORY_ENOUGH);
        Metric(GR_METRIC_CAPS, CAPS_FULL);
        m_driver.onRecord = [this] (const ddirec::Record & record) {
            if (record.command != DDI_CMD_PREPARE_SHADER)
                return;
            const bool refused = m_validations < 32 && (m_refuse >> m_validations & 1);
            ++m_validations;
            m_driver.SetResult(DDI_CMD_PREPARE_SHADER, refused ? DDI_RESULT_NOT_SUPPORTED : DDI_RESULT_OK);
        };
        IMapWaterResetPhases();
    }
    void TearDown () override {
        MapWaterDestroy(m_water);
        GrDeviceDestroy(m_device);
    }
    void Metric (uint32_t metric, uint32_t value) {
        m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, metric, value);
    }
    bool Update (const MapWaterState & state, float elapsed = 0.1f) {
        if (!m_water)
            m_water = MapWaterLoad(0, nullptr, nullptr);
        bool wanted = false;
        MapWaterUpdate(m_water, elapsed, { 0, 0, 0 }, { 0.3f, 0.4f, 0.866f }, 0xFFFFE0C0, state, &wanted);
        return wanted;
    }
    MapWaterInspect Inspect () {
        MapWaterInspect out;
        IMapWaterInspect(m_water, &out);
        return out;
    }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    uint32_t          m_deviceId = 0;
    uint32_t          m_refuse = 0;         // bit n: the n-th validation is refused
    uint32_t          m_validations = 0;
    CMapWater *       m_water = nullptr;
};

// The technique: the wanted one when the device has its capabilities and takes its
// material, else the next lower one, down to technique 0.
TEST_F(MapWaterTest, TechniqueOverCapabilitiesAndRefusals) {
    const struct Case {
        uint32_t caps;
        float perturb, fresnel, specular;
        uint32_t refuse;
        uint32_t technique;
        const char * what;
    } cases[] = {
        { 0, 1, 1, 1, 0, 0, "no render targets" },
        { CAPS_TARGETS, 1, 1, 1, 0, 2, "no fresnel capabilities" },
        { CAPS_TARGETS | 0x8000, 1, 1, 1, 0, 2, "one of the two fresnel bits" },
        { CAPS_FULL, 1, 1, 1, 0, 4, "everything" },
        { CAPS_FULL, 1, 1, 0, 0, 3, "no specular strength" },
        { CAPS_FULL, 0, 0, 0, 0, 1, "no perturbation" },
        { CAPS_FULL, 1, 0, 0, 0, 2, "perturbation only" },
        { CAPS_FULL, 1, 1, 1, 0x1, 3, "technique 4 refused" },
        { CAPS_FULL, 1, 1, 1, 0x3, 2, "4 and 3 refused" },
        { CAPS_FULL, 1, 1, 1, 0xF, 0, "every material refused" },
        { CAPS_FULL | CAPS_PROGRAMMABLE, 1, 1, 1, 0, 4, "programmable" },
        { CAPS_FULL | CAPS_PROGRAMMABLE, 1, 1, 1, 0x1, 3, "programmable, 4 refused" },
    };
    for (const Case & c : cases) {
        MapWaterDestroy(m_water);
        m_water = nullptr;
        Metric(GR_METRIC_CAPS, c.caps);
        m_refuse = c.refuse;
        m_validations = 0;
        Update(State(c.perturb, c.fresnel, c.specular));
        EXPECT_EQ(c.technique, MapWaterGetTechnique(m_water)) << c.what;
        const MapWaterInspect inspect = Inspect();
        EXPECT_TRUE(inspect.model) << c.what;
        EXPECT_EQ(c.technique != 0, inspect.reflection != nullptr) << c.what;
        // A refused technique stays refused: the next update keeps the choice.
        Update(State(c.perturb, c.fresnel, c.specular));
        EXPECT_EQ(c.technique, MapWaterGetTechnique(m_water)) << c.what;
        EXPECT_EQ(inspect.model, Inspect().model) << c.what << ": nothing rebuilt";
    }
}

// Changing only the specular strength between zero and not switches between
// techniques 3 and 4, and everything is built anew.
TEST_F(MapWaterTest, SpecularSwitchesThreeAndFour) {
    Update(State(1, 1, 0));
    EXPECT_EQ(3u, MapWaterGetTechnique(m_water));
    const MapWaterInspect three = Inspect();
    Update(State(1, 1, 2));
    EXPECT_EQ(4u, MapWaterGetTechnique(m_water));
    const MapWaterInspect four = Inspect();
    EXPECT_NE(three.model, four.model);
    EXPECT_GT(four.textures, three.textures) << "the specular texture";
    Update(State(1, 1, 0));
    EXPECT_EQ(3u, MapWaterGetTechnique(m_water));
    // A new radius rebuilds too.
    const GrModelHandle * before = Inspect().model;
    MapWaterState wider = State(1, 1, 0);
    wider.radius = 50000;
    Update(wider);
    EXPECT_NE(before, Inspect().model);
}

TEST(MapWaterSizes, ReflectionTarget) {
    const struct { uint32_t w, h, high, x, y; } cases[] = {
        { 1280, 720, 1, 1024, 512 }, { 1280, 720, 0, 512, 256 },
        { 800, 600, 1, 512, 512 }, { 800, 600, 0, 256, 256 },
        { 3000, 200, 1, 1024, 128 }, { 4000, 100, 1, 512, 64 },     // at most eight times as wide
        { 100, 1000, 1, 64, 64 },                                    // never higher than wide
        { 2, 2, 0, 1, 1 }, { 1, 500, 1, 0, 0 }, { 500, 0, 0, 0, 0 },
    };
    for (const auto & c : cases) {
        const Coord2u size = IMapWaterReflectionSize(c.w, c.h, c.high);
        EXPECT_EQ(c.x, size.x) << c.w << " x " << c.h << " quality " << c.high;
        EXPECT_EQ(c.y, size.y) << c.w << " x " << c.h << " quality " << c.high;
    }
}

// Through an update: 1280 x 720 gives 1024 x 512 on a high-quality map; too little video
// memory drops the quality for good.
TEST_F(MapWaterTest, TargetFollowsTheBackBufferAndMemory) {
    Update(State(1, 0, 0));
    EXPECT_EQ(1u, Inspect().reflectQuality);
    EXPECT_EQ(1024u, Inspect().reflectionDims.x);
    EXPECT_EQ(512u, Inspect().reflectionDims.y);
    // A smaller back buffer: the target is made again at the next update.
    Metric(GR_METRIC_WIDTH, 800);
    Metric(GR_METRIC_HEIGHT, 600);
    const GrTextureHandle * old = Inspect().reflection;
    Update(State(1, 0, 0));
    EXPECT_EQ(512u, Inspect().reflectionDims.x);
    EXPECT_NE(old, Inspect().reflection);

    MapWaterDestroy(m_water);
    m_water = nullptr;
    Metric(GR_METRIC_VIDEO_MEMORY, 0x4000000 - 1);
    Update(State(1, 0, 0));
    EXPECT_EQ(0u, Inspect().reflectQuality);
    EXPECT_EQ(256u, Inspect().reflectionDims.x);
    Metric(GR_METRIC_VIDEO_MEMORY, MEMORY_ENOUGH);
    Update(State(1, 1, 0));                 // another technique: everything made again
    EXPECT_EQ(0u, Inspect().reflectQuality);
}

// The alphas: both 0 hide the water and want no reflection; opaque absorption and an
// opaque surface show it without one.
TEST_F(MapWaterTest, AlphasDecideDrawingAndReflection) {
    const struct { uint8_t a, b; bool drawn, wanted; } cases[] = {
        { 0, 0, false, false }, { 255, 255, true, false }, { 0, 0x60, true, false }, { 0xC0, 0, true, true },
        { 0xC0, 0x60, true, true },
    };
    for (const auto & c : cases) {
        MapWaterState s = State(1, 0, 0);
        s.colorA[3] = c.a;
        s.colorB[3] = c.b;
        EXPECT_EQ(c.wanted, Update(s)) << (int)c.a << ", " << (int)c.b;
        TArray<GrModelHandle *> models;
        MapWaterAddToRenderList(m_water, &models);
        EXPECT_EQ(c.drawn ? 1u : 0u, models.Count()) << (int)c.a << ", " << (int)c.b;
    }
    // Technique 0 mirrors nothing.
    MapWaterDestroy(m_water);
    m_water = nullptr;
    Metric(GR_METRIC_CAPS, 0);
    EXPECT_FALSE(Update(State(1, 0, 0)));
}

// The absorption's alpha moves into 1..254.
TEST_F(MapWaterTest, AbsorptionAlphaStaysInside) {
    const struct { uint8_t in, out; } cases[] = { { 0, 1 }, { 1, 1 }, { 128, 128 }, { 254, 254 }, { 255, 254 } };
    for (const auto & c : cases) {
        MapWaterState s = State(0, 0, 0);   // technique 1 keeps the absorption texture
        s.colorA[3] = c.in;
        s.colorB[3] = 0x60;
        Update(s);
        ASSERT_EQ(1u, MapWaterGetTechnique(m_water));
        EXPECT_EQ((uint32_t)c.out, Inspect().absorption >> 24) << (int)c.in;
        EXPECT_EQ(0x80B0D0u, Inspect().absorption & 0xFFFFFF);
    }
}

TEST_F(MapWaterTest, ChunkQualityAndNames) {
    std::wstring names;
    for (unsigned k = 0; k < 32; ++k)
        names += std::wstring(1, (wchar_t)(0x101 + k)) + L"\u0130" + L'\0';
    const std::wstring fewer = names.substr(0, 31 * 3);
    const struct Case { std::vector<uint8_t> bytes; const wchar_t * names; uint32_t quality; unsigned kept; } cases[] = {
        { {}, nullptr, 1, 0 },
        { { 1, 0, 0, 0, 1 }, names.c_str(), 1, 32 },
        { { 1, 0, 0, 0, 0 }, names.c_str(), 0, 32 },
        { { 1, 0, 0, 0, 7 }, fewer.c_str(), 1, 0 },
        { { 2, 0, 0, 0, 1 }, nullptr, 0, 0 },
        { { 1, 0, 0, 0 }, nullptr, 0, 0 },
    };
    for (const Case & c : cases) {
        CMapWater * water = MapWaterLoad((unsigned)c.bytes.size(), c.bytes.empty() ? nullptr : c.bytes.data(), c.names);
        MapWaterInspect inspect;
        IMapWaterInspect(water, &inspect);
        EXPECT_EQ(c.quality, inspect.reflectQuality) << c.bytes.size();
        EXPECT_EQ(c.kept, inspect.noiseNames) << c.bytes.size();
        EXPECT_EQ(MAP_WATER_TECHNIQUE_NONE, MapWaterGetTechnique(water));
        MapWaterDestroy(water);
    }
}

// Height = (0.75 sin p3 + 0.5 sin p2 + 0.25 sin p1) x 2 x amplitude - base height.
TEST_F(MapWaterTest, WavesMoveTheHeight) {
    MapWaterState s = State(0, 0, 0);
    s.param[0] = 40;
    const float speeds[3] = { 0.28611958f, 0.9336085f, 2.3271058f };
    float phase[3] = {};
    for (unsigned step = 0; step < 50; ++step) {
        Update(s, 0.7f);
        float sum = 0;
        const float weights[3] = { 0.25f, 0.5f, 0.75f };
        for (unsigned k = 0; k < 3; ++k) {
            phase[k] += 0.7f * speeds[k];
            if (phase[k] >= 6.2831853f)
                phase[k] -= 6.2831853f;
            sum += weights[k] * sinf(phase[k]);
        }
        ASSERT_NEAR(sum * 80 - 10, MapWaterGetHeight(m_water), 1e-2f) << step;
    }
}

// Technique 1 steps through its 32 noise layers in 3 seconds.
TEST_F(MapWaterTest, NoiseLayersLoopInThreeSeconds) {
    Update(State(0, 0, 0), 0);
    ASSERT_EQ(1u, MapWaterGetTechnique(m_water));
    const CIGrModel * model = IGrModelFromHandle(Inspect().model);
    std::vector<const void *> seen;
    for (unsigned step = 0; step < 64; ++step) {
        Update(State(0, 0, 0), 3.0f / 32);
        seen.push_back(model->m_submodel[0].material);
    }
    EXPECT_EQ(32u, std::set<const void *>(seen.begin(), seen.end()).size());
    for (unsigned step = 0; step < 32; ++step)
        EXPECT_EQ(seen[step], seen[step + 32]) << step;
}

// The procedural textures are numpy's, level by level.
TEST(MapWaterTextures, MatchNumpy) {
    const struct { const char * file; unsigned w, h, bytes; } textures[] = {
        { "water_fresnel.bin", MAP_WATER_FRESNEL_CX, MAP_WATER_FRESNEL_CY, 1 },
        { "water_perturb.bin", MAP_WATER_PERTURB_CX, MAP_WATER_PERTURB_CY, 2 },
        { "water_specular.bin", MAP_WATER_SPECULAR_CX, MAP_WATER_SPECULAR_CY, 1 },
    };
    for (const auto & t : textures) {
        const std::vector<uint8_t> expected = WriterFile(t.file);
        ASSERT_FALSE(expected.empty()) << t.file;
        std::vector<uint8_t> got;
        unsigned w = t.w, h = t.h;
        for (unsigned level = 0;; ++level) {
            std::vector<uint8_t> texels(w * h * t.bytes);
            if (t.bytes == 2)
                IMapWaterPerturbLevel(level, w, h, (int8_t *)texels.data());
            else if (t.w == MAP_WATER_FRESNEL_CX && t.h == MAP_WATER_FRESNEL_CY)
                IMapWaterFresnelLevel(w, h, texels.data());
            else
                IMapWaterSpecularLevel(w, h, texels.data());
            got.insert(got.end(), texels.begin(), texels.end());
            if (w == 1 && h == 1)
                break;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        ASSERT_EQ(expected.size(), got.size()) << t.file;
        unsigned differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i];
        EXPECT_EQ(0u, differing) << t.file;
    }
}

// The reflection pass: the target with depth, one clip plane one unit below the
// surface, a clear of the depth, the models, then the back buffer and no plane.
TEST_F(MapWaterTest, ReflectionPassCommands) {
    Update(State(1, 0, 0));
    const float height = MapWaterGetHeight(m_water);
    m_driver.Clear();
    MapWaterRenderReflection(m_water, 0, nullptr);
    GrDeviceFlush(nullptr);
    std::vector<ddirec::Record> records;
    for (const ddirec::Record & record : m_driver.Records())
        if (record.command == DDI_CMD_RENDER_TARGET || record.command == DDI_CMD_CLIP_PLANES
            || record.command == DDI_CMD_CLEAR)
            records.push_back(record);
    ASSERT_EQ(5u, records.size());
    EXPECT_EQ((uint32_t)DDI_CMD_RENDER_TARGET, records[0].command);
    EXPECT_NE(DDI_INVALID_ID, records[0].Word(2));
    EXPECT_EQ(1u, records[0].Word(3));
    EXPECT_EQ((uint32_t)DDI_CMD_CLIP_PLANES, records[1].command);
    EXPECT_EQ(1u, records[1].Word(3));
    EXPECT_EQ(ddirec::FloatWord(-1), records[1].Word(6));
    EXPECT_EQ(ddirec::FloatWord(height + 1), records[1].Word(7));
    EXPECT_EQ((uint32_t)DDI_CMD_CLEAR, records[2].command);
    EXPECT_EQ(GR_CLEAR_DEPTH, records[2].Word(2));          // depth only, to 0
    EXPECT_EQ(0u, records[2].Word(3));
    EXPECT_EQ((uint32_t)DDI_CMD_RENDER_TARGET, records[3].command);
    EXPECT_EQ(DDI_INVALID_ID, records[3].Word(2));
    EXPECT_EQ((uint32_t)DDI_CMD_CLIP_PLANES, records[4].command);
    EXPECT_EQ(0u, records[4].Word(3));
}

// The disc is drawn on layer 7.
TEST_F(MapWaterTest, DiscOnLayerSeven) {
    Update(State(1, 1, 1));
    EXPECT_EQ(7u, IGrModelFromHandle(Inspect().model)->m_layer);
}

} // namespace
