// The props: the bloat against the writer's full form (vectors within one f32 rounding,
// everything else byte for byte), the collision data the path build reads, the import
// of both stages, damaged chunks, the set's search of visible cells and its setters.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/props/prlocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/maptest.h"
#include "propstest.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"

using namespace maptest;
using namespace propstest;

namespace {

const uint32_t MODEL_IDS[] = { 0x5001, 0x5002, 0x5003, 0x5005 };
const unsigned RECORD_VECTORS = 14;         // up and forward: six floats from here

float F32 (const uint8_t * at) {
    float v;
    memcpy(&v, at, sizeof(v));
    return v;
}

// Offsets of each prop record in a full-form chunk.
std::vector<size_t> RecordOffsets (const std::vector<uint8_t> & chunk) {
    std::vector<size_t> out;
    uint16_t count;
    memcpy(&count, chunk.data() + 10, 2);
    size_t at = 12;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(at);
        at += PROPS_RECORD_BYTES + 8u * chunk[at + 47];
    }
    return out;
}

// The offset of a section's contents by tag, in a full-form chunk.
size_t SectionAt (const std::vector<uint8_t> & chunk, unsigned tag) {
    size_t at = 5;
    while (at + 5 <= chunk.size()) {
        uint32_t length;
        memcpy(&length, chunk.data() + at + 1, 4);
        if (chunk[at] == tag)
            return at + 5;
        at += 5 + length;
    }
    return 0;
}

class Props : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_TRUE(m_archive.Ok());
        for (uint32_t id : MODEL_IDS) {
            char name[32];
            snprintf(name, sizeof(name), "model_%08x.col", id);
            const std::vector<uint8_t> stream = WriterFile(name, FILES);
            ASSERT_FALSE(stream.empty()) << name;
            ASSERT_TRUE(m_archive.Write(id, 11, stream));
            ASSERT_TRUE(m_archive.Write(id, 0, { 1, 2, 3 }));     // the stored file, never read here
        }
    }
    void TearDown () override {
        PropsDestroy(m_props);
    }
    bool Bloat (const std::string & name, CByteArray * out) {
        const std::vector<uint8_t> stripped = WriterFile(name + ".stripped", FILES);
        const std::vector<wchar_t> names = Names(name);
        MsProgress progress;
        return PropsBloat((unsigned)stripped.size(), stripped.data(), names.data(), &progress, out);
    }
    CProps * Import (const std::vector<uint8_t> & chunk, const std::string & namesOf, bool fromBloat) {
        const std::vector<wchar_t> names = Names(namesOf);
        return PropsImport(MAP_RECT, (unsigned)chunk.size(), chunk.data(), names.data(), fromBloat);
    }

    CTestArchive m_archive;
    CProps *     m_props = nullptr;
};

TEST_F(Props, BloatMatchesTheWritersFullForm) {
    for (const char * name : { "main", "empty18", "manylayers" }) {
        SCOPED_TRACE(name);
        CByteArray out;
        ASSERT_TRUE(Bloat(name, &out));
        std::vector<uint8_t> got(out.Ptr(), out.Ptr() + out.Bytes());
        std::vector<uint8_t> expected = WriterFile(std::string(name) + ".bloated", FILES);
        ASSERT_EQ(expected.size(), got.size());
        // The unit vectors come from sines and cosines: one f32 rounding of 1 apart at most.
        for (size_t at : RecordOffsets(expected)) {
            for (unsigned k = 0; k < 6; ++k) {
                const size_t v = at + RECORD_VECTORS + 4 * k;
                EXPECT_NEAR(F32(&expected[v]), F32(&got[v]), FLT_EPSILON) << "record at " << at << " " << k;
                memset(&expected[v], 0, 4);
                memset(&got[v], 0, 4);
            }
        }
        EXPECT_EQ(expected, got);
    }
}

// The conversion's set keeps the collision data, complete: every portal point comes
// with the point its segment runs to, and the layer table names a prop for every layer.
// A loaded map's set has none of it.
TEST_F(Props, CollisionDataReachesTheConversionsSetOnly) {
    const std::vector<uint8_t> full = WriterFile("main.bloated", FILES);
    m_props = Import(full, "main", true);
    ASSERT_NE(nullptr, m_props);
    TArray<PropCollisionVertex> vertices;
    TArray<MathVec2> portals;
    PropsGetCollision(m_props, &vertices, &portals);
    uint32_t count;
    const size_t tag1 = SectionAt(full, 1);
    memcpy(&count, &full[tag1], 4);
    ASSERT_EQ(count, vertices.Count());
    EXPECT_EQ(0, memcmp(&full[tag1 + 4], vertices.Ptr(), count * sizeof(PropCollisionVertex)));
    EXPECT_EQ(0u, portals.Count() % 2);
    EXPECT_GT(portals.Count(), 0u);
    unsigned layers = 0;
    const uint16_t * table = PropsGetLayerTable(m_props, &layers);
    // Props 2 (two layers) and 4 (one, after them), prop 0 first (one): ids 1, 2-3, 4.
    const std::vector<uint16_t> expectedTable = { 0, 0, 2, 2, 4 };
    ASSERT_EQ(expectedTable.size(), layers);
    EXPECT_EQ(expectedTable, std::vector<uint16_t>(table, table + layers));
    // Layer ids of the walkable edges stay within the table.
    for (unsigned i = 0; i < vertices.Count(); ++i)
        EXPECT_LT(vertices[i].layer, layers) << i;
    PropsDestroy(m_props);

    m_props = Import(full, "main", false);
    ASSERT_NE(nullptr, m_props);
    vertices.Clear();
    portals.Clear();
    PropsGetCollision(m_props, &vertices, &portals);
    EXPECT_EQ(0u, vertices.Count() + portals.Count());
    PropsGetLayerTable(m_props, &layers);
    EXPECT_EQ(0u, layers);
}

TEST_F(Props, ImportKeepsKeysTexturesOutlinesAndPlacements) {
    m_props = Import(WriterFile("main.bloated", FILES), "main", false);
    ASSERT_NE(nullptr, m_props);
    ASSERT_EQ(5u, PropsGetCount(m_props));
    EXPECT_EQ(1, PropsFindByKey(m_props, 7));
    EXPECT_EQ(2, PropsFindByKey(m_props, 9));
    EXPECT_EQ(-1, PropsFindByKey(m_props, 8));
    TArray<PropExport> props;
    PropsExport(m_props, &props);
    ASSERT_EQ(5u, props.Count());
    EXPECT_EQ(1.00390625f, props[0].scale);
    EXPECT_EQ(0.0078125f, props[3].scale);
    EXPECT_TRUE(props[0].forward.x == 0 && props[0].forward.y == 1 && props[0].forward.z == 0);
    EXPECT_TRUE(props[0].up.x == 0 && props[0].up.y == 0 && props[0].up.z == -1);
    EXPECT_EQ(PROP_FLAG_KEYED, props[1].flags & PROP_FLAG_KEYED);
    EXPECT_EQ(0u, props[2].flags & PROP_FLAG_KEYED) << "flag 0x04 keeps a keyed prop from gaining 0x10";
    EXPECT_EQ(7, props[1].key);
    EXPECT_EQ(-1, props[0].key);
    const std::vector<wchar_t> names = Names("main");
    EXPECT_EQ(std::wstring(names.data()), props[0].name);
    EXPECT_EQ(std::wstring(names.data() + 3 * 3), m_props->propArray[0]->texture) << "tag 6";
    EXPECT_TRUE(m_props->propArray[1]->texture.empty());
    const MathVec2 * outline = nullptr;
    ASSERT_EQ(4u, PropsGetOutline(m_props, 0, &outline));
    EXPECT_EQ(1000.5f - 60, outline[0].x);
    EXPECT_EQ(0u, PropsGetOutline(m_props, 2, &outline));
    // The collision radius: scale x the first key-0 pair (A: 60), the last pair without one
    // (B: 25), none without pairs (C).
    EXPECT_FLOAT_EQ(1.00390625f * 60, m_props->propArray[0]->radius);
    const float scaleB = 100 * 0.0077819824f + 0.0078125f;
    EXPECT_FLOAT_EQ(scaleB * 25, m_props->propArray[2]->radius);
    EXPECT_EQ(PROPS_DEFAULT_RADIUS, m_props->propArray[3]->radius) << "no pairs: the radius is derived, 200";
}

// A prop naming a model the archive lacks fails the bloat with a log line, and the map
// falls back; it never ends the process.
TEST_F(Props, AMissingModelFailsTheBloat) {
    CLogLines log;
    CByteArray out;
    EXPECT_FALSE(Bloat("missing", &out));
    EXPECT_TRUE(log.Saw(L"2:Prop FileExists: 00005999"));
}

// What no model could be placed with, and indexes past their lists, fail the import.
TEST_F(Props, DamagedFullFormsFailTheImport) {
    const std::vector<uint8_t> full = WriterFile("main.bloated", FILES);
    const size_t record = RecordOffsets(full)[1];
    const size_t keys = SectionAt(full, 4), textures = SectionAt(full, 6);
    ASSERT_TRUE(keys && textures);
    struct Case {
        const char * what;
        size_t       at;
        float        value;                 // written as a float, or
        int          word;                  // a u16 when not -1
    };
    const Case cases[] = {
        { "scale 0", record + 38, 0, -1 },
        { "scale 10000", record + 38, 10000, -1 },
        { "negative scale", record + 38, -1, -1 },
        { "NaN position", record + 2, NAN, -1 },
        { "infinite up", record + 14, INFINITY, -1 },
        { "NaN forward", record + 30, NAN, -1 },
        { "name past the names", record, 0, 4 },
        { "key's prop past the props", keys + 4, 0, 5 },
        { "texture's prop past the props", textures + 5, 0, 9 },
        { "texture name past the names", textures + 7, 0, 4 },
        { "non-zero byte after tag 6", textures, 0, 1 },
    };
    for (const Case & c : cases) {
        std::vector<uint8_t> bad = full;
        if (c.word < 0)
            memcpy(&bad[c.at], &c.value, 4);
        else if (c.at == textures)
            bad[c.at] = (uint8_t)c.word;
        else {
            const uint16_t word = (uint16_t)c.word;
            memcpy(&bad[c.at], &word, 2);
        }
        CLogLines log;
        EXPECT_EQ(nullptr, Import(bad, "main", false)) << c.what;
    }
    // Without tag 6 the chunk still loads; an empty chunk of version 18 too.
    m_props = Import(WriterFile("empty18.bloated", FILES), "empty18", false);
    ASSERT_NE(nullptr, m_props);
    EXPECT_EQ(0u, PropsGetCount(m_props));
}

// Cut records, huge counts, NaN and random bytes in both forms: each bloats, imports or
// fails, and never reads past its data (the copies end exactly where the heap block does).
TEST_F(Props, FuzzedChunksLoadOrFailCleanly) {
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    SCOPED_TRACE(::testing::Message() << "VD_FUZZ_SEED=" << seed);
    const std::vector<wchar_t> names = Names("main");
    const std::vector<uint8_t> sources[] = { WriterFile("main.stripped", FILES), WriterFile("main.bloated", FILES) };
    unsigned accepted[2] = {};
    for (unsigned round = 0; round < 400; ++round) {
        const unsigned form = round & 1;
        std::vector<uint8_t> data = sources[form];
        switch (rng() % 4) {
            case 0: data.resize(1 + rng() % data.size()); break;
            case 1: for (unsigned k = 0; k < 1 + rng() % 4; ++k) data[rng() % data.size()] = (uint8_t)rng(); break;
            case 2: { const size_t at = rng() % (data.size() - 1); data[at] = data[at + 1] = 0xFF; } break;
            default: { const float nan = NAN; const size_t at = rng() % (data.size() - 4); memcpy(&data[at], &nan, 4); }
        }
        uint8_t * copy = new uint8_t[data.size()];
        memcpy(copy, data.data(), data.size());
        if (form == 0) {
            CByteArray out;
            MsProgress progress;
            CLogLines log;
            if (PropsBloat((unsigned)data.size(), copy, names.data(), &progress, &out)) {
                ++accepted[0];
                CProps * props = PropsImport(MAP_RECT, out.Bytes(), out.Ptr(), names.data(), true);
                PropsDestroy(props);
            }
        }
        else {
            CLogLines log;
            CProps * props = PropsImport(MAP_RECT, (unsigned)data.size(), copy, names.data(), false);
            accepted[1] += props != nullptr;
            PropsDestroy(props);
        }
        delete[] copy;
    }
    // The fuzz reaches past the headers: some changes leave chunks that still read.
    EXPECT_GT(accepted[0] + accepted[1], 0u);
}

//===========================================================================
// The set each frame
//===========================================================================
class PropsSet : public Props {
protected:
    void SetUp () override {
        Props::SetUp();
        m_props = Import(WriterFile("main.bloated", FILES), "main", false);
        ASSERT_NE(nullptr, m_props);
    }
    std::vector<uint32_t> Visible (bool reflection) {
        const uint32_t * list = nullptr;
        const unsigned count = PropsGetVisible(m_props, reflection, &list);
        std::vector<uint32_t> out(list, list + count);
        std::sort(out.begin(), out.end());
        return out;
    }
    void SetGrid (unsigned type, uint32_t word) {
        const uint32_t * end = nullptr;
        uint32_t * grid = const_cast<uint32_t *>(MapVisGetLevel(type, PROPS_VIS_LEVEL, &end));
        std::fill(grid, const_cast<uint32_t *>(end), word);
    }
};

TEST_F(PropsSet, VisibleCellsNearTheEyeListEachPropOnce) {
    SetGrid(MAP_VIS_DIRECT, ~0u);
    SetGrid(MAP_VIS_REFLECTION, 0);
    PropsUpdate(m_props, { 0, 0, -500 }, { 100, 0, 0 }, 1e9f);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 2, 3, 4 }), Visible(false));
    EXPECT_EQ((std::vector<uint32_t>{ 3 }), Visible(true)) << "always-visible props end both lists";
    // Far from everything but the always-visible prop: a near far distance finds nothing else.
    PropsUpdate(m_props, { 9000, 6000, -500 }, { 9000, 5000, 0 }, 100);
    EXPECT_EQ((std::vector<uint32_t>{ 3 }), Visible(false));
    // Hidden cells hide their props, but not the always-visible one.
    SetGrid(MAP_VIS_DIRECT, 0);
    SetGrid(MAP_VIS_REFLECTION, ~0u);
    PropsUpdate(m_props, { 0, 0, -500 }, { 100, 0, 0 }, 1e9f);
    EXPECT_EQ((std::vector<uint32_t>{ 3 }), Visible(false));
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 2, 3, 4 }), Visible(true));
}

TEST_F(PropsSet, MaxDistanceFollowsTheDetailFactor) {
    EXPECT_EQ(21504, PropsGetMaxDistance(m_props));
    PropsSetDetailFactor(2);
    CProps * detailed = PropsCreate(MAP_RECT);
    EXPECT_EQ(36864, PropsGetMaxDistance(detailed));
    PropsDestroy(detailed);
    PropsSetDetailFactor(0);
    detailed = PropsCreate(MAP_RECT);
    EXPECT_EQ(21504, PropsGetMaxDistance(detailed));
    PropsDestroy(detailed);
    // A far distance beyond the max distance is cut to it: 21504 / 1536 = 14 cells.
    PropsUpdate(m_props, { 0, 0, 0 }, { 0, 1, 0 }, 1e9f);
    EXPECT_EQ(14u, m_props->queryRadius);
}

TEST_F(PropsSet, ColourTransformsAreInternedAndVisModesCycle) {
    const float a[5] = { 0.1f, 1.2f, 0, 1, 1 }, b[5] = { 0.2f, 1, 0, 1, 1 };
    PropsSetColourTransform(m_props, 0, a);
    PropsSetColourTransform(m_props, 1, a);
    PropsSetColourTransform(m_props, 2, b);
    EXPECT_EQ(3u, m_props->colourTransforms.Count()) << "entry 0 and the two distinct transforms";
    EXPECT_EQ(m_props->propArray[0]->colourTransform, m_props->propArray[1]->colourTransform);
    EXPECT_NE(m_props->propArray[0]->colourTransform, m_props->propArray[2]->colourTransform);
    unsigned modes[8];
    for (unsigned i = 0; i < 8; ++i) {
        PropsCycleVisMode(m_props);
        modes[i] = PropsGetVisMode(m_props);
    }
    const unsigned expected[8] = { 0, 1, 2, 3, 4, 5, 6, 0 };
    EXPECT_EQ(0, memcmp(expected, modes, sizeof(modes)));
    PropsSetSequence(m_props, 4, 3, 1);
    EXPECT_TRUE(m_props->propArray[4]->hasSequence);
    EXPECT_EQ(nullptr, PropsGetFileName(m_props, 4)) << "no model yet";
    float altitude = 1;
    EXPECT_FALSE(PropsQueryAltitude(m_props, 4, 0, { 0, 0, 0 }, 0, &altitude));
    float distance = 1000;
    EXPECT_FALSE(PropsIntersectModels(m_props, 0, { 0, 0, 0 }, { 1, 0, 0 }, &distance)) << "never drawn";
}

// One call-back may serve props with values of their own (the team token of each prop's
// team texture): props share an entry only when both agree.
TEST_F(PropsSet, TextureCallbacksKeepEachPropsValue) {
    const PropsTextureCallback callback = [] (GrTextureHandle *, void *, bool) {};
    PropsSetTextureCallback(m_props, 0, callback, (void *)50);
    PropsSetTextureCallback(m_props, 1, callback, (void *)60);
    PropsSetTextureCallback(m_props, 2, callback, (void *)50);
    EXPECT_EQ(3u, m_props->textureCallbacks.Count()) << "entry 0 and the two values";
    const auto value = [this] (unsigned prop) {
        return m_props->textureCallbacks[m_props->propArray[prop]->textureCallback].userValue;
    };
    EXPECT_EQ((void *)50, value(0));
    EXPECT_EQ((void *)60, value(1));
    EXPECT_EQ((void *)50, value(2));
    PropsSetTextureCallback(m_props, 1, nullptr, nullptr);
    EXPECT_EQ(0u, m_props->propArray[1]->textureCallback);
}

TEST_F(PropsSet, BoundsHitShortensTheDistance) {
    // Prop 0 at (1000.5, 2000.25, -10), radius 60 x 1.0039.
    float distance = 5000;
    ASSERT_TRUE(PropsIntersectBounds(m_props, 0, { 1000.5f, 0, -10 }, { 0, 1, 0 }, &distance));
    EXPECT_NEAR(2000.25f - 60 * 1.00390625f, distance, 0.01);
    distance = 5000;
    EXPECT_FALSE(PropsIntersectBounds(m_props, 0, { 0, 0, -10 }, { 0, 1, 0 }, &distance));
    distance = 0.05f;
    EXPECT_FALSE(PropsIntersectBounds(m_props, 0, { 1000.5f, 2000, -10 }, { 0, 1, 0 }, &distance));
}

} // namespace
