// The shore: strips against an independent builder (gen_layer_cases.py), normals, the
// chunk's checks, the cell window around the eye, the waves, the lighting, what
// visibility lets through, and the preferred material tested once.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "engine/map/shore/shrlocal.h"
#include "engine/map/mapvis.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/handle.h"
#include "engine/map/maptest.h"
#include "support/ddirecorder.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

const float MAP_RECT[4] = { 0, 0, 4 * 3072, 3 * 3072 };
const wchar_t TEXTURE_NAMES[] = L"\u0101\u0130\0\0";      // one archive id path, absent from any archive

struct ChainDesc {
    bool loop;
    float depth, opacity, speed;
    std::vector<MathVec2> points;
    uint32_t texture;
};

std::vector<uint8_t> ShoreChunk (const std::vector<ChainDesc> & chains, uint32_t magic = SHORE_MAGIC,
    uint32_t version = SHORE_VERSION) {
    std::vector<uint8_t> out;
    auto put = [&] (const void * data, size_t bytes) {
        out.insert(out.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
    };
    const uint32_t count = (uint32_t)chains.size();
    put(&magic, 4);
    put(&version, 4);
    put(&count, 4);
    for (const ChainDesc & c : chains) {
        const uint32_t flags = c.loop ? 1 : 0, n = (uint32_t)c.points.size();
        put(&flags, 4);
        put(&c.depth, 4);
        put(&c.opacity, 4);
        put(&c.speed, 4);
        put(&n, 4);
        put(c.points.data(), 8 * n);
        put(&c.texture, 4);
    }
    const uint8_t end = 255;
    const uint32_t length = 0;
    put(&end, 1);
    put(&length, 4);
    return out;
}

ShoreChain Chain (bool loop, std::vector<MathVec2> points, float depth = 20, float opacity = 1) {
    ShoreChain chain;
    chain.loop = loop;
    chain.depth = depth;
    chain.opacity = opacity;
    chain.waveSpeed = 1;
    chain.points.AddRange(points.data(), (unsigned)points.size());
    return chain;
}

// shore.txt of gen_layer_cases.py.
struct StripCase {
    ShoreChain chain;
    uint32_t tw = 0, th = 0;
    float rect[4] = {};
    std::vector<ShoreVertex> vertices;
    std::vector<uint16_t> indices;
};

std::map<std::string, StripCase> StripCases () {
    std::map<std::string, StripCase> cases;
    ForEachRecord("shore.txt", [&cases] (const std::string & name, const std::string & key,
                                         std::istringstream & words) {
        StripCase & c = cases[name];
        if (key == "chain") {
            int loop;
            words >> loop >> c.chain.depth >> c.chain.opacity >> c.tw >> c.th;
            c.chain.loop = loop;
            for (MathVec2 p; words >> p.x >> p.y; )
                c.chain.points.Add(p);
        }
        else if (key == "rect")
            words >> c.rect[0] >> c.rect[1] >> c.rect[2] >> c.rect[3];
        else if (key == "vertex") {
            ShoreVertex v;
            double colour;
            words >> v.x >> v.y >> v.z >> colour >> v.u >> v.v;
            v.colour = (uint32_t)colour;
            c.vertices.push_back(v);
        }
        else
            for (unsigned index; words >> index; )
                c.indices.push_back((uint16_t)index);
    });
    return cases;
}

// A device on the recording driver for the tests that build cells, and an empty archive
// that the strips' texture names are looked up in.
class ShoreTest : public testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    }
    void TearDown () override {
        GrDeviceDestroy(m_device);
    }
    unsigned Prepares () const {
        unsigned n = 0;
        for (uint32_t command : m_driver.Commands())
            n += command == DDI_CMD_PREPARE_SHADER;
        return n;
    }

    CTestArchive      m_archive;
    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
};

GrMatrix Translation (uint32_t stack, const MathVec3 & offset) {
    GrTransformPush(stack);
    GrTransformIdentity(stack);
    GrTransformTranslate(stack, offset);
    const GrMatrix m = *GrTransformGetTop(stack);
    GrTransformPop(stack, 1);
    return m;
}

GrMatrix ModelWorld (GrModelHandle * model) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadTransform(model, 0);
    const GrMatrix m = *GrTransformGetTop(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return m;
}

bool SameMatrix (const GrMatrix & a, const GrMatrix & b) {
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (fabsf(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return false;
    return true;
}

// Strips as the independent builder makes them: open chains, loops, chains split at a
// chunk border (each side builds the segments that start inside it and closes its run
// with the first point outside), random chains.
TEST(ShoreStrips, MatchTheReference) {
    const std::map<std::string, StripCase> cases = StripCases();
    ASSERT_GE(cases.size(), 8u);
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    for (const auto & entry : cases) {
        const StripCase & c = entry.second;
        SCOPED_TRACE(entry.first);
        const bool built = IShoreBuildStrip(c.chain, c.rect, c.tw, c.th, &vertices, &indices);
        EXPECT_EQ(!c.vertices.empty(), built);
        ASSERT_EQ(c.vertices.size(), vertices.Count());
        EXPECT_EQ(c.indices, std::vector<uint16_t>(indices.Ptr(), indices.Ptr() + indices.Count()));
        for (unsigned i = 0; i < vertices.Count(); ++i) {
            const ShoreVertex & got = vertices[i], & want = c.vertices[i];
            const float tolerance = 1e-3f * (1 + fabsf(want.x) + fabsf(want.y));
            EXPECT_NEAR(want.x, got.x, tolerance) << "vertex " << i;
            EXPECT_NEAR(want.y, got.y, tolerance) << "vertex " << i;
            EXPECT_EQ(want.z, got.z) << "vertex " << i;
            EXPECT_EQ(want.colour, got.colour) << "vertex " << i;
            EXPECT_NEAR(want.u, got.u, 1e-4f * (1 + want.u)) << "vertex " << i;
            EXPECT_EQ(want.v, got.v) << "vertex " << i;
        }
    }
    // An open chain fades out at both ends; a loop does not.
    const StripCase & open = cases.at("open");
    EXPECT_EQ(0u, open.vertices[1].colour >> 24);
    EXPECT_EQ(0u, open.vertices.back().colour >> 24);
    EXPECT_EQ(191u, open.vertices[3].colour >> 24);
    for (size_t i = 1; i < cases.at("loop").vertices.size(); i += 2)
        EXPECT_EQ(255u, cases.at("loop").vertices[i].colour >> 24);
}

// A loop of fewer than 8 points smooths its normals over two edges, longer chains (and
// open ones) over four; a chain folding back on itself has no normal.
TEST(ShoreStrips, NormalsSmoothOverTwoOrFourEdges) {
    auto perp = [] (MathVec2 a, MathVec2 b) { return MathVec2{ -(b.y - a.y), b.x - a.x }; };
    auto unit = [] (MathVec2 v) {
        const float l = sqrtf(v.x * v.x + v.y * v.y);
        return MathVec2{ v.x / l, v.y / l };
    };
    std::vector<MathVec2> square = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
    const ShoreChain small = Chain(true, square);
    const MathVec2 e30 = perp(square[3], square[0]), e01 = perp(square[0], square[1]);
    MathVec2 n = IShoreNormal(small, 0), want = unit({ e30.x + e01.x, e30.y + e01.y });
    EXPECT_NEAR(want.x, n.x, 1e-3f);
    EXPECT_NEAR(want.y, n.y, 1e-3f);

    std::vector<MathVec2> ring;
    for (unsigned i = 0; i < 9; ++i)
        ring.push_back({ 100 * cosf(i * 0.7f), 100 * sinf(i * 0.7f) + (i == 1 ? 30.0f : 0.0f) });
    const ShoreChain large = Chain(true, ring);
    MathVec2 sum = { 0, 0 };
    for (int c = -2; c < 2; ++c) {
        const MathVec2 e = perp(ring[(c + 9) % 9], ring[(c + 10) % 9]);
        sum = { sum.x + e.x, sum.y + e.y };
    }
    n = IShoreNormal(large, 0);
    want = unit(sum);
    EXPECT_NEAR(want.x, n.x, 1e-3f);
    EXPECT_NEAR(want.y, n.y, 1e-3f);

    // Open: edges past the ends do not count.
    const ShoreChain open = Chain(false, ring);
    n = IShoreNormal(open, 0);
    want = unit({ perp(ring[0], ring[1]).x + perp(ring[1], ring[2]).x, perp(ring[0], ring[1]).y + perp(ring[1], ring[2]).y });
    EXPECT_NEAR(want.x, n.x, 1e-3f);
    EXPECT_NEAR(want.y, n.y, 1e-3f);

    const ShoreChain folded = Chain(false, { { 0, 0 }, { 10, 0 }, { 0, 0 } });
    n = IShoreNormal(folded, 1);
    EXPECT_EQ(0.0f, n.x);
    EXPECT_EQ(0.0f, n.y);
}

// The waves: a still chain sits at phase 0.5, where the alpha is 0; the two layers run
// half a period apart.
TEST(ShoreStrips, WaveShape) {
    const struct { float phase, alpha, offset; } cases[] = {
        { 0, 0.5f, 1 },
        { 0.25f, 0.5f + 0.4f / 256, 0.70710678f },
        { 0.5f, 0, 0 },
        { 0.75f, 0.9f * 0.70710678f, 0.38268343f },
        { 0.999f, 0.9f * sinf(3.14159265f * 0.499f), sinf(3.14159265f * 0.2495f) },
    };
    for (const auto & c : cases) {
        float alpha, offset;
        IShoreWave(c.phase, &alpha, &offset);
        EXPECT_NEAR(c.alpha, alpha, 1e-5f) << c.phase;
        EXPECT_NEAR(c.offset, offset, 1e-5f) << c.phase;
    }
}

// The chunk: chains that cannot be drawn reject it whole at import.
TEST(ShoreImport, RejectsWhatCannotBeDrawn) {
    const ChainDesc good = { false, 20, 0.5f, 1, { { 10, 10 }, { 200, 40 } }, 0 };
    auto with = [&] (auto change) {
        ChainDesc c = good;
        change(c);
        return std::vector<ChainDesc>{ good, c };
    };
    const struct Case { std::vector<uint8_t> chunk; const wchar_t * names; bool kept; const char * what; } cases[] = {
        { ShoreChunk({ good }), TEXTURE_NAMES, true, "sound" },
        { ShoreChunk({}), nullptr, true, "no chains" },
        { ShoreChunk(with([] (ChainDesc & c) { c.opacity = 1.5f; })), TEXTURE_NAMES, false, "opacity 1.5" },
        { ShoreChunk(with([] (ChainDesc & c) { c.opacity = NAN; })), TEXTURE_NAMES, false, "opacity NaN" },
        { ShoreChunk(with([] (ChainDesc & c) { c.opacity = -0.1f; })), TEXTURE_NAMES, false, "opacity below 0" },
        { ShoreChunk(with([] (ChainDesc & c) { c.points.resize(1); })), TEXTURE_NAMES, false, "one point" },
        { ShoreChunk(with([] (ChainDesc & c) { c.points.clear(); })), TEXTURE_NAMES, false, "no points" },
        { ShoreChunk(with([] (ChainDesc & c) { c.texture = 1; })), TEXTURE_NAMES, false, "texture past the names" },
        { ShoreChunk({ good }), nullptr, false, "no names" },
        { ShoreChunk({ good }, 0x12345678), TEXTURE_NAMES, false, "another magic" },
        { ShoreChunk({ good }, SHORE_MAGIC, 2), TEXTURE_NAMES, false, "version 2" },
    };
    for (const Case & c : cases) {
        CShore * shore = ShoreImport(MAP_RECT, (unsigned)c.chunk.size(), c.chunk.data(), c.names);
        EXPECT_EQ(c.kept, shore != nullptr) << c.what;
        ShoreDestroy(shore);
    }
    // Cut anywhere: refused, never read past the end.
    const std::vector<uint8_t> whole = ShoreChunk({ good, good });
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        EXPECT_EQ(nullptr, ShoreImport(MAP_RECT, (unsigned)part.size(), part.data(), TEXTURE_NAMES)) << cut;
    }
    CShore * shore = ShoreImport(MAP_RECT, (unsigned)whole.size(), whole.data(), TEXTURE_NAMES);
    ASSERT_TRUE(shore);
    EXPECT_EQ(2u, ShoreGetChainCount(shore));
    ShoreDestroy(shore);
}

// Cells exist for the 10 x 10 chunks around the eye; a step into the next chunk keeps
// the cells both windows share and builds the new ones. Strips follow the water down
// (never up past 0); a still chain shows neither layer.
TEST_F(ShoreTest, WindowWavesAndWater) {
    const float big[4] = { 0, 0, 20 * 3072, 20 * 3072 };
    std::vector<uint8_t> chunk = ShoreChunk({
        // A segment is drawn in the chunk where it starts: points in chunks 0, 0, 1, 2, 2.
        { false, 20, 1, 0.5f, { { 100, 100 }, { 2900, 400 }, { 4000, 450 }, { 7000, 500 }, { 9000, 500 } }, 0 },
        { true, 10, 1, 0, { { 18000, 100 }, { 18500, 100 }, { 18500, 600 } }, 0 },        // a still loop, chunk 5
    });
    CShore * shore = ShoreImport(big, (unsigned)chunk.size(), chunk.data(), TEXTURE_NAMES);
    ASSERT_TRUE(shore);
    CLogLines log;
    ShoreUpdate(shore, 0, 50, { 1000, 1000, -500 });
    EXPECT_TRUE(log.Saw(L"2:Could not get texture dimensions for shore texture."));
    CShoreMap & map = shore->map;
    EXPECT_EQ(0, map.window[0]);
    EXPECT_EQ(5, map.window[2]);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(x <= 2, map.CellOf(x, 0)->modelA != nullptr) << x;
    GrModelHandle * kept = map.CellOf(2, 0)->modelA;
    EXPECT_TRUE(SameMatrix(Translation(GR_TRANSFORM_WORLD, { 0, 0, 0 }), ModelWorld(kept))) << "water above 0";

    // One chunk right: the window reaches chunk 5 (the still loop); chunk 2's cell stays.
    ShoreUpdate(shore, 0.25f, -100, { 1000 + 3072, 1000, -500 });
    EXPECT_EQ(6, map.window[2]);
    EXPECT_EQ(kept, map.CellOf(2, 0)->modelA);
    ASSERT_TRUE(map.CellOf(5, 0)->modelA);
    EXPECT_TRUE(SameMatrix(Translation(GR_TRANSFORM_WORLD, { 0, 0, -100 }), ModelWorld(kept))) << "water at -100";
    const CIGrModel * still = IGrModelFromHandle(map.CellOf(5, 0)->modelA);
    const CIGrModel * stillB = IGrModelFromHandle(map.CellOf(5, 0)->modelB);
    EXPECT_EQ(0u, still->m_submodel[0].color >> 24);
    EXPECT_EQ(0u, stillB->m_submodel[0].color >> 24);

    // Moving chain (2 s a period): at 0.25 s layer A is at phase 0.125, B at 0.625.
    const CIGrModel * a = IGrModelFromHandle(kept);
    const CIGrModel * b = IGrModelFromHandle(map.CellOf(2, 0)->modelB);
    float alpha, offset;
    IShoreWave(0.125f, &alpha, &offset);
    EXPECT_EQ((uint32_t)floorf(alpha * 255), a->m_submodel[0].color >> 24);
    EXPECT_TRUE(SameMatrix(Translation(GR_TRANSFORM_TEXTURE, { 0, offset * 1.0625f - 1, 0 }),
        a->m_textureTransforms[0]));
    IShoreWave(0.625f, &alpha, &offset);
    EXPECT_EQ((uint32_t)floorf(alpha * 255), b->m_submodel[0].color >> 24);
    EXPECT_TRUE(SameMatrix(Translation(GR_TRANSFORM_TEXTURE, { -0.65f, offset * 1.0625f - 1, 0 }),
        b->m_textureTransforms[0]));

    // Far away: no overlap, everything released and built anew.
    ShoreUpdate(shore, 0, 0, { 19 * 3072, 19 * 3072, -500 });
    EXPECT_EQ(14, map.window[0]);
    EXPECT_EQ(20, map.window[2]);
    for (const ShoreCell & cell : map.grid)
        EXPECT_EQ(nullptr, cell.modelA);
    ShoreDestroy(shore);
}

// The lighting: the sun's share along the downward axis of the diffuse colour, plus the
// ambient, capped at 255.
TEST(ShoreLighting, ColourBytes) {
    CShore * shore = ShoreCreate(MAP_RECT);
    const uint8_t diffuse[3] = { 200, 100, 0 }, ambient[3] = { 20, 40, 250 };
    ShoreSetLighting(shore, { 0, 0.6f, 0.8f }, diffuse, 1.0f, ambient, 0.5f);
    for (unsigned k = 0; k < 3; ++k) {
        const float value = floorf((0.8f * diffuse[k] * 1.0f / 255 + ambient[k] * 0.5f / 255) * 255);
        EXPECT_EQ(value > 255 ? 255u : (unsigned)value, shore->map.colour[k]) << k;
    }
    ShoreSetLighting(shore, { 0, 0, 1 }, diffuse, 3.0f, ambient, 3.0f);
    EXPECT_EQ(255u, shore->map.colour[0]);
    ShoreDestroy(shore);
}

// Only chunks whose coarsest visibility bit is set are drawn; the preferred material is
// tested once for the whole layer, and a refusal gives every strip the fallback.
TEST_F(ShoreTest, RenderFollowsVisibilityAndTestsTheMaterialOnce) {
    std::vector<uint8_t> chunk = ShoreChunk({
        { false, 20, 1, 1, { { 100, 100 }, { 900, 400 } }, 0 },
        { false, 20, 1, 1, { { 4000, 100 }, { 4900, 400 } }, 0 },
        { false, 20, 1, 1, { { 4100, 100 }, { 4500, 800 } }, 0 },
    });
    m_driver.SetResult(DDI_CMD_PREPARE_SHADER, DDI_RESULT_NOT_SUPPORTED);
    CShore * shore = ShoreImport(MAP_RECT, (unsigned)chunk.size(), chunk.data(), TEXTURE_NAMES);
    ASSERT_TRUE(shore);
    ShoreUpdate(shore, 0.1f, 0, { 500, 500, -300 });
    EXPECT_EQ(1u, Prepares());
    EXPECT_EQ(0u, shore->map.materialFlags);
    EXPECT_EQ(2u, IGrModelFromHandle(shore->map.CellOf(1, 0)->modelA)->m_submodel.Count());

    MapVisSetAllVisible();
    TArray<GrModelHandle *> models;
    ShoreRender(shore, &models);
    EXPECT_EQ(4u, models.Count());          // two cells, two layers each

    // The eye's chunk is the 13th of visibility's window: clear every coarse bit but
    // the one of chunk (1, 0) counted from the map's top.
    uint32_t * level4 = const_cast<uint32_t *>(MapVisGetLevel(MAP_VIS_DIRECT, 4, nullptr));
    memset(level4, 0, 25 * sizeof(uint32_t));
    const int32_t eyeRow = (int32_t)((MAP_RECT[3] - 500) / 96) >> 5;
    level4[(2 - eyeRow) + 12] = 1u << (1 + 12);
    models.Clear();
    ShoreRender(shore, &models);
    ASSERT_EQ(2u, models.Count());
    EXPECT_EQ(shore->map.CellOf(1, 0)->modelA, models[0]);
    ShoreDestroy(shore);
}

} // namespace
