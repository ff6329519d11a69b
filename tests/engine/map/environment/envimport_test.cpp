// The environment chunk: conversions of every component, both sky record sizes, masks,
// tags and polygons, damaged chunks (each failing cleanly) and a seeded fuzz.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "engine/map/environment/envlocal.h"
#include "envchunk.h"
#include "engine/map/maptest.h"
#include "support/fuzzseed.h"

using namespace envtest;

namespace {

// EnvImport hands its result over as a raw pointer that the caller must delete. Owning it through
// this deleter also frees it when a failed ASSERT leaves the test early.
struct ImportedEnvDeleter {
    void operator() (CEnvironment * env) const { delete env; }
};
typedef std::unique_ptr<CEnvironment, ImportedEnvDeleter> ImportedEnvPtr;

// Parses the chunk from a local byte vector that is gone when this returns, so the tests also
// require that the environment does not depend on the chunk's memory afterwards. With no names
// given, the importer gets a null list instead of a pointer to an empty string.
ImportedEnvPtr Import (const Chunk & chunk, const std::wstring & names = std::wstring()) {
    const std::vector<uint8_t> bytes = chunk.Bytes();
    return ImportedEnvPtr(EnvImport((unsigned)bytes.size(), bytes.data(), names.empty() ? nullptr : names.c_str()));
}

} // namespace

// With no areas in the chunk, the global record still carries the full mask, and its index of -1
// keeps it apart from area records, which count from 0.
TEST(EnvImport, MinimalChunkGivesGlobalOnly) {
    ImportedEnvPtr env = Import(Minimal());
    ASSERT_TRUE(env);
    EXPECT_EQ(ENV_MASK_ALL, env->global.data.mask);
    EXPECT_EQ(0u, env->envArray.Count());
    EXPECT_EQ(-1, env->global.index);
}

// Runs the same values through both sub-versions. The expected results are exact fractions of the
// stored bytes, so a wrong divisor or swapped field shows up in the check of that field.
TEST(EnvImport, Conversions) {
    for (uint32_t sub : { 0u, 1u }) {
        Chunk c = Minimal(sub);
        const std::wstring names = Names({ L"cloud.dds", L"Ramp.dds", L"sun.dds", L"pattern.dds", L"slot" });
        const float params[9] = { 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        c.tables[0].push_back(Cloud(128, 64, 2400, 128, 32, 0));
        c.tables[1].push_back(Post(64, 128, 192, 1, 2, 3));
        c.tables[2].push_back(Fog(4, 5, 6, 100, 9000, -50, 300));
        c.tables[3].push_back(Light(0x010203, 128, 0x040506, 255));
        c.tables[4].push_back(NameRecord(4));
        // The first argument picks the longer record for sub-version 1. Name index 0xFFFF means no
        // texture, which the null skyCloudTexture below confirms; 1 and 2 are positions in the
        // name list.
        c.tables[5].push_back(Sky(sub != 0, 128, 1, 0xFFFF, 0xFFFF, 2, 64, 0, 65535, 32, 200));
        c.tables[6].push_back(Water(3, 0xFF, -12.5f, params, 0x11223344, 0x55667788, 3, 0xFFFF));
        c.tables[7].push_back(Wind(64, 63, 128, 255));
        // The records pushed above sit at index 1, behind the one Minimal already put in each
        // table. Without this the global environment would keep using record 0.
        for (unsigned k = 0; k < 8; ++k)
            c.globalIndex[k] = 1;
        c.sunAngle = 64;
        ImportedEnvPtr env = Import(c, names);
        ASSERT_TRUE(env) << "sub-version " << sub;
        const EnvRecordData & d = env->global.data;
        EXPECT_FLOAT_EQ(0.5f, d.cloudOpacity);
        EXPECT_FLOAT_EQ(0.25f, d.cloudThickness);
        EXPECT_FLOAT_EQ(2400, d.cloudAltitude);
        // The byte spans 1 to just under 16: 128 gives 1 + 7.5 = 8.5.
        EXPECT_FLOAT_EQ(1 + 128 * 15 / 256.0f, d.cloudTexScale);
        EXPECT_FLOAT_EQ(0.125f, d.cloudScroll);
        EXPECT_STREQ(L"cloud.dds", d.cloudTexture);
        EXPECT_FLOAT_EQ(0.25f, d.bloom);
        EXPECT_FLOAT_EQ(0.5f, d.tint2);
        EXPECT_FLOAT_EQ(0.75f, d.tint1);
        // The colour bytes 1, 2, 3 are passed singly and the first lands in the lowest byte,
        // giving 0x030201. The light colours below are passed as whole words and come through
        // unchanged.
        EXPECT_EQ(0x030201u, d.tintColor);
        EXPECT_EQ(0x060504u, d.fogColor);
        EXPECT_FLOAT_EQ(100, d.fogStart);
        EXPECT_FLOAT_EQ(9000, d.fogEnd);
        EXPECT_FLOAT_EQ(-50, d.hazeStart);
        EXPECT_FLOAT_EQ(300, d.hazeEnd);
        EXPECT_EQ(0x010203u, d.ambientColor);
        EXPECT_FLOAT_EQ(0.5f, d.ambientIntensity);
        // Bytes are divided by 256, not 255, so the largest byte gives 0.99609375 and never quite
        // 1.
        EXPECT_FLOAT_EQ(255 / 256.0f, d.diffuseIntensity);
        // A byte angle is a fraction of a full turn: 64 / 256 is a quarter turn, or pi / 2.
        EXPECT_FLOAT_EQ(1.5707964f, d.sunAngle);
        EXPECT_STREQ(L"slot", d.nameSlot);
        EXPECT_FLOAT_EQ(0.5f, d.domeScale);
        EXPECT_STREQ(L"Ramp.dds", d.rampTexture);
        EXPECT_EQ(nullptr, d.skyCloudTexture);
        EXPECT_STREQ(L"sun.dds", d.sunTexture);
        EXPECT_FLOAT_EQ(0.25f, d.hazeDistance);
        // The 16-bit scroll speeds map to v / 32768 - 1: 0 gives -1, 32768 would give 0 and 65535
        // stays just below 1.
        EXPECT_FLOAT_EQ(-1, d.scroll1);
        EXPECT_FLOAT_EQ(65535 / 32768.0f - 1, d.scroll2);
        EXPECT_FLOAT_EQ(0.125f, d.sunSize);
        EXPECT_FLOAT_EQ(sub ? 200 / 256.0f : 0, d.hazeOffset) << "the 16th sky byte only from sub-version 1";
        EXPECT_EQ(3u, d.waterType);
        // The record stores 0xFF, but only the low three flag bits survive the import.
        EXPECT_EQ(7u, d.waterFlags);
        EXPECT_FLOAT_EQ(-12.5f, d.waterHeight);
        EXPECT_FLOAT_EQ(10, d.waterParam[8]);
        EXPECT_EQ(0x11223344u, d.waterColorA);
        EXPECT_STREQ(L"pattern.dds", d.patternTexture);
        EXPECT_EQ(nullptr, d.perturbTexture);
        EXPECT_FLOAT_EQ(64 * 6.2831855f / 256, d.windHeading);
        EXPECT_GT(d.windPitch, 1.5f) << "pitch byte 63 stays positive";
        EXPECT_FLOAT_EQ(1000 * 255 / 256.0f, d.windSpeed);
    }
    // Each pass destroys its environment at the end of the loop body, so a name left over from
    // either sub-version is counted here.
    EXPECT_EQ(0u, EnvNameGetCount());
}

// Pitch bytes above a right angle wrap to negative angles; 64 already does.
TEST(EnvImport, WindPitchWraps) {
    // Byte 64 is a quarter turn, 1.5708, less a full turn: -4.7124. Byte 255 ends one step below
    // zero, about -0.0245.
    const struct { uint8_t byte; float pitch; } cases[] = {
        { 0, 0 }, { 63, 63 * 6.2831855f / 256 }, { 64, 64 * 6.2831855f / 256 - 6.2831855f },
        { 255, -6.2831855f / 256 },
    };
    for (const auto & c : cases) {
        Chunk chunk = Minimal();
        chunk.tables[7][0] = Wind(0, c.byte, 0, 0);
        ImportedEnvPtr env = Import(chunk);
        ASSERT_TRUE(env);
        EXPECT_NEAR(c.pitch, env->global.data.windPitch, 1e-5f) << "byte " << (int)c.byte;
    }
}

// Index 0 of a table means "as the global environment": the mask has a bit per
// non-zero index. Names are interned once, whatever their case.
TEST(EnvImport, AreasMasksTagsAndNames) {
    Chunk c = Minimal();
    c.tables[0].push_back(Cloud(1, 0, 100, 0, 0, 0));
    // This record becomes index 1 and uses the second spelling, while record 0 below is
    // overwritten to use the first. The cloud record names entry 0 too, so three references must
    // end in a single node.
    c.tables[5].push_back(Sky(false, 1, 1, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0));
    c.tables[5][0] = Sky(false, 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0);
    // The eight component indices come first, then the centre and the inner and outer radii. The
    // radii are kept squared: 3 becomes 9 and 5 becomes 25.
    c.areas.push_back({ { 0, 0, 0, 0, 0, 0, 0, 0 }, 10, 20, 3, 5 });
    c.areas.push_back({ { 1, 0, 0, 0, 0, 1, 0, 0 }, 30, 40, 0, 7 });
    // A tag holds its id, its area and its flags. Area 0xFFFF stands for the global environment,
    // which is why tag 3 reports index -1.
    c.tags = { { 7, 1, 0 }, { 9, 1, 1 }, { 3, 0xFFFF, 0 } };
    ImportedEnvPtr env = Import(c, Names({ L"ramp.DDS", L"RAMP.dds" }));
    ASSERT_TRUE(env);
    ASSERT_EQ(2u, env->envArray.Count());
    const EnvRecord & a = *env->envArray[0], & b = *env->envArray[1];
    EXPECT_EQ(0u, a.data.mask);
    EXPECT_EQ(ENV_MASK_CLOUDS | ENV_MASK_SKY, b.data.mask);
    EXPECT_FLOAT_EQ(9, a.data.innerSq);
    EXPECT_FLOAT_EQ(25, a.data.outerSq);
    EXPECT_FLOAT_EQ(30, b.data.centreX);
    EXPECT_FLOAT_EQ(env->global.data.sunAngle, b.data.sunAngle) << "areas inherit the sun angle";
    // Two spellings of one name share one node.
    EXPECT_EQ(env->global.data.rampTexture, b.data.rampTexture);
    EXPECT_EQ(1u, EnvNameGetCount());
    // Both tags of area 1 are found; its own tag is the later one.
    ASSERT_TRUE(env->tags.FindU32(7));
    ASSERT_TRUE(env->tags.FindU32(9));
    EXPECT_EQ(env->tags.FindU32(9), b.tag);
    EXPECT_EQ(ENV_TAG_NO_BLEND, b.tag->flags);
    EXPECT_EQ(-1, env->tags.FindU32(3)->index);
    EXPECT_EQ(env->tags.FindU32(3), env->global.tag);
    // The references a and b point into the environment and must not be used after this.
    env.reset();
    EXPECT_EQ(0u, EnvNameGetCount());
}

// The stored centre (1000, 1000) and radius 1 must give way to values from the outline. For the
// 100 by 50 rectangle the centre is (50, 25) and the squared distance to a corner is 2500 + 625 =
// 3125.
TEST(EnvImport, PolygonsReplaceCentreAndOuter) {
    Chunk c = Minimal();
    c.areas.push_back({ {}, 1000, 1000, 0, 1 });
    c.withPolygons = true;
    c.polygons.push_back({ 0, { 0, 0, 100, 0, 100, 50, 0, 50 } });
    ImportedEnvPtr env = Import(c);
    ASSERT_TRUE(env);
    const EnvRecord & a = *env->envArray[0];
    EXPECT_EQ(4u, a.polygon.Count());
    EXPECT_FLOAT_EQ(50, a.data.centreX);
    EXPECT_FLOAT_EQ(25, a.data.centreY);
    EXPECT_FLOAT_EQ(50 * 50 + 25 * 25, a.data.outerSq);
}

// Every damage fails the import without an assertion and leaves no name behind.
TEST(EnvImport, DamagedChunksFail) {
    const std::wstring names = Names({ L"a", L"b" });
    // Each case changes a fresh minimal chunk before it is turned into bytes. The lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    const struct Case {
        const char * what;
        void (* damage) (Chunk * c);
    } cases[] = {
        { "the global environment's tag, then 255", [] (Chunk * c) { c->stopBefore = 8; } },
        { "the area section's tag, then 255", [] (Chunk * c) { c->stopBefore = 9; } },
        { "the tag section's tag, then 255", [] (Chunk * c) { c->stopBefore = 11; } },
        { "the first table's tag, then 255", [] (Chunk * c) { c->stopBefore = 0; } },
        { "component index past its table", [] (Chunk * c) { c->globalIndex[2] = 1; } },
        { "area index past its table", [] (Chunk * c) { c->areas.push_back({ { 0, 0, 0, 0, 0, 0, 0, 2 }, 0, 0, 1, 2 }); } },
        { "water type 4", [] (Chunk * c) {
            const float p[9] = {};
            c->tables[6][0] = Water(4, 0, 0, p, 0, 0, 0xFFFF, 0xFFFF); } },
        { "name index past the list", [] (Chunk * c) { c->tables[0][0] = Cloud(1, 1, 1, 1, 1, 2); } },
        { "tag of a missing area", [] (Chunk * c) { c->tags.push_back({ 5, 0, 0 }); } },
        { "polygon of a missing area", [] (Chunk * c) {
            c->withPolygons = true;
            c->polygons.push_back({ 3, { 0, 0, 1, 1 } }); } },
        { "area centre not a number", [] (Chunk * c) { c->areas.push_back({ {}, NAN, 0, 1, 2 }); } },
    };
    for (const Case & c : cases) {
        Chunk chunk = Minimal();
        c.damage(&chunk);
        std::vector<uint8_t> bytes = chunk.Bytes();
        // Only the cases that set stopBefore get the extra byte. It follows whatever Bytes wrote,
        // so the reader meets a wrong value there instead of simply running out of data.
        if (chunk.stopBefore >= 0)
            bytes.push_back(255);
        EXPECT_FALSE(EnvImport((unsigned)bytes.size(), bytes.data(), names.c_str())) << c.what;
        EXPECT_EQ(0u, EnvNameGetCount()) << c.what;
    }
    // Header faults and a chunk cut at every length.
    const std::vector<uint8_t> good = Minimal().Bytes();
    std::vector<uint8_t> bad = good;
    bad[0] ^= 1;
    EXPECT_FALSE(EnvImport((unsigned)bad.size(), bad.data(), nullptr)) << "magic";
    bad = good;
    bad[4] = 15;
    EXPECT_FALSE(EnvImport((unsigned)bad.size(), bad.data(), nullptr)) << "version";
    // The buffer always holds the whole chunk and only the length passed in shrinks, so the
    // importer has to honour that length. The full length is left out because it is not damaged.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(EnvImport((unsigned)cut, good.data(), nullptr)) << "cut at " << cut;
    // Polygon counts past the end.
    Chunk chunk = Minimal();
    chunk.areas.push_back({ {}, 0, 0, 0, 1 });
    chunk.withPolygons = true;
    chunk.polygons.push_back({ 0, { 0, 0, 1, 1 } });
    std::vector<uint8_t> bytes = chunk.Bytes();
    // The position is counted back from the end and depends on the polygon having two points;
    // adding a point above would move the count.
    bytes[bytes.size() - 1 - 16 - 3] = 200;   // the polygon's point count
    EXPECT_FALSE(EnvImport((unsigned)bytes.size(), bytes.data(), nullptr)) << "points past the end";
}

const MapParams FUZZ_PARAMS = { 0, 0, 4 * 3072, 4 * 3072, 0, {} };
// The undamaged areas lie along y = 50, 100 apart. The points include one inside area 2's
// triangle, (50, 40), one on the centre of area 3, (300, 50), and one far from all areas, (12000,
// 12000).
const MathVec3 FUZZ_FOCI[] = { { 0, 0, 0 }, { 50, 40, 0 }, { 300, 50, 0 }, { 100, 100, 0 }, { 12000, 12000, 0 } };

// Random damage to a rich chunk loads or fails, never asserts or reads past the end
// (the copy is exactly as long as the chunk).
TEST(EnvImport, SeededFuzz) {
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    Chunk c = Minimal(1);
    c.tables[0].push_back(Cloud(9, 9, 900, 9, 9, 0));
    // A second water record makes index 1 valid, so the odd areas below can differ from the global
    // environment in water as well as clouds.
    c.tables[6].push_back(c.tables[6][0]);
    for (int i = 0; i < 6; ++i)
        c.areas.push_back({ { (uint16_t)(i & 1), 0, 0, 0, 0, 0, (uint16_t)(i & 1), 0 }, 100.0f * i, 50, 10, 200 });
    c.tags = { { 1, 0, 0 }, { 2, 5, 1 }, { 3, 0xFFFF, 0 } };
    c.withPolygons = true;
    c.polygons.push_back({ 2, { 0, 0, 100, 0, 50, 80 } });
    const std::vector<uint8_t> good = c.Bytes();
    const std::wstring names = Names({ L"x", L"y" });
    unsigned loaded = 0;
    // Damage starts from the good chunk every round, but the generator runs on across rounds.
    // Repeating a failure therefore takes the same seed and all the rounds before it.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const int edits = 1 + (int)(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
                case 0: bytes[rng() % bytes.size()] = (uint8_t)rng(); break;
                case 1: bytes.resize(rng() % bytes.size()); break;
                // Flips one bit beyond the first eight bytes, so that some damage leaves the start
                // of the chunk intact and reaches the sections behind it.
                case 2: bytes[8 + rng() % (bytes.size() - 8)] ^= (uint8_t)(1 << (rng() % 8)); break;
                default: bytes.insert(bytes.begin() + rng() % bytes.size(), (uint8_t)rng()); break;
            }
            // Another edit needs at least 9 bytes: with 8 the remainder above would divide by
            // zero, and with fewer the subtraction would wrap round.
            if (bytes.size() < 9)
                break;
        }
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        memcpy(exact.get(), bytes.data(), bytes.size());
        if (CEnvironment * env = EnvImport((unsigned)bytes.size(), exact.get(), names.c_str())) {
            ++loaded;
            // What loads must also initialise and blend anywhere on the map.
            EnvInit(env, FUZZ_PARAMS, nullptr, nullptr);
            for (const MathVec3 & f : FUZZ_FOCI)
                EnvUpdate(env, nullptr, 0.02f, f, { 1, 0, -1 });
            delete env;
        }
        // An ASSERT, since one leaked name would make every later round fail as well and hide the
        // round that caused it.
        ASSERT_EQ(0u, EnvNameGetCount()) << "seed " << seed << " round " << round;
    }
    // The count is reported, not checked, because it depends on the seed. A very low number means
    // the initialise and update calls above hardly ran.
    RecordProperty("loaded", (int)loaded);
}

// The map writer's environment, loaded with its map: the global cloud layer, a foggy
// circle, a polygon and three tags.
TEST(EnvImport, WriterMapLoads) {
    const std::vector<uint8_t> data = maptest::WriterFile("client.bloated.map");
    ASSERT_FALSE(data.empty()) << "no writer files in VD_MAP_FILES";
    MsProgress progress;
    CMap * map = MapLoadFromMemory(MAP_TYPE_CLIENT, maptest::TestMapPath().c_str(), (unsigned)data.size(), data.data(),
        &progress);
    ASSERT_TRUE(map);
    // The environment belongs to the map: MapDestroy frees it and its names, so the pointer is not
    // deleted here and is dead after that call.
    const CEnvironment * env = map->environment;
    ASSERT_TRUE(env);
    EXPECT_FLOAT_EQ(2400, env->global.data.cloudAltitude);
    EXPECT_TRUE(env->global.data.cloudTexture);
    ASSERT_EQ(2u, env->envArray.Count());
    EXPECT_EQ(ENV_MASK_FOG | ENV_MASK_WATER | ENV_MASK_WIND, env->envArray[0]->data.mask);
    EXPECT_FLOAT_EQ(1200.0f * 1200.0f, env->envArray[0]->data.outerSq);
    EXPECT_EQ(4u, env->envArray[1]->polygon.Count());
    // Half of 1000 squared is what a square with sides of 1000 gives: 500 squared twice, from its
    // centre to a corner.
    EXPECT_FLOAT_EQ(1000.0f * 1000.0f / 2, env->envArray[1]->data.outerSq);
    EXPECT_TRUE(env->tags.FindU32(3));
    EXPECT_EQ(ENV_TAG_NO_BLEND, env->envArray[1]->tag->flags);
    MapDestroy(map);
    EXPECT_EQ(0u, EnvNameGetCount());
}
