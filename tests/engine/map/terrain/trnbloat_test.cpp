// Terrain chunks: the writer's stripped chunks convert to its bloated ones (intensity
// within 1 of numpy's), the import holds what the writer put in, the stripped header's
// words and codes and the tile ids' byte lists carry over (a bad code refused), damaged
// chunks fail with their message, and a map with the writer's terrain converts and loads
// through the map loader.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/msprogress.h"
#include "base/services/riff.h"
#include "support/loglines.h"
#include "trntest.h"

using namespace ITerrain;

namespace {

const char * const WRITER_TERRAINS[] = { "ridges", "steps", "noshadow" };
const wchar_t IMPORT_FAILED[] = L"2:Terrain: Failed to import data.";
const unsigned WRITER_TILE_IDS = 5;             // the most any writer terrain uses

// A list of count tile texture names (disk names that open nothing), each NUL-ended,
// the list ended by one more.
std::wstring TileNames (unsigned count) {
    std::wstring names;
    for (unsigned i = 0; i < count; ++i) {
        names += L"\u0101";
        names += (wchar_t)(0x141 + i);
        names += L'\0';
    }
    return names + L'\0';
}

// Where the bloated sections of a writer's terrain start (after each section's header).
struct Layout {
    size_t heights, tileIds, tileTypes, tileValues, variants, intensity, shadows;
    size_t tiles;
};

Layout BloatedLayout (uint32_t dimsX, uint32_t dimsY, size_t types, size_t values) {
    Layout l;
    l.tiles = (size_t)dimsX * dimsY;
    l.heights = 8 + 5 + 26 + 5;
    l.tileIds = l.heights + 4 * l.tiles + 5;
    l.tileTypes = l.tileIds + l.tiles + 5;
    l.tileValues = l.tileTypes + 1 + types + 5;
    l.variants = l.tileValues + 1 + values + 5;
    l.intensity = l.variants + l.tiles / 4 + 5;
    l.shadows = l.intensity + l.tiles + 5;
    return l;
}

class TerrainChunk : public ::testing::Test {
protected:
    void SetUp () override {
        ASSERT_FALSE(m_manifest.Empty()) << "no writer files in VD_TERRAIN_FILES";
    }
    TerrainRect Rect (const std::string & name) const {
        return { m_manifest.Float(name, "rect", 0), m_manifest.Float(name, "rect", 1),
            m_manifest.Float(name, "rect", 2), m_manifest.Float(name, "rect", 3) };
    }
    Layout LayoutOf (const std::string & name) const {
        return BloatedLayout(m_manifest.U32(name, "dims", 0), m_manifest.U32(name, "dims", 1),
            m_manifest.Get(name, "types").size(), m_manifest.Get(name, "values").size());
    }
    bool Bloat (const std::vector<uint8_t> & stripped, const TerrainRect & rect, std::vector<uint8_t> * out) {
        CByteArray bytes;
        MsProgress progress;
        const bool done = TerrainBloat(rect, (unsigned)stripped.size(), stripped.data(), &progress, &bytes);
        out->assign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
        return done;
    }
    CTerrain * Import (const std::vector<uint8_t> & bloated, const TerrainRect & rect, uint32_t flags = 0,
        const wchar_t names[] = nullptr) {
        MsProgress progress;
        const std::wstring enough = TileNames(WRITER_TILE_IDS);
        return TerrainImport(rect, flags, (unsigned)bloated.size(), bloated.data(), names ? names : enough.c_str(),
            &progress);
    }

    maptest::CManifest m_manifest = TerrainManifest();
    CLogLines          m_log;
};

// The tile textures the writer's names lead to are not in the archive: each is solid
// white, logged, and nothing else is logged.
void ExpectOnlyMissingTiles (const std::vector<std::wstring> & lines) {
    for (const std::wstring & line : lines)
        EXPECT_NE(std::wstring::npos, line.find(L"failed to load.Solid texture substituted")) << line;
}

// Byte for byte but the intensity, which may differ by 1 where the table root rounds
// the other way.
TEST_F(TerrainChunk, WriterChunksConvertToTheWriterBytes) {
    for (const char * name : WRITER_TERRAINS) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> expected = TerrainWriterFile(std::string(name) + ".bloat");
        std::vector<uint8_t> out;
        ASSERT_TRUE(Bloat(TerrainWriterFile(std::string(name) + ".strip"), Rect(name), &out));
        ASSERT_EQ(expected.size(), out.size());
        const Layout l = LayoutOf(name);
        unsigned off = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == expected[i])
                continue;
            ASSERT_TRUE(i >= l.intensity && i < l.intensity + l.tiles) << "byte " << i;
            ASSERT_LE(std::abs(out[i] - expected[i]), 1) << "intensity " << i - l.intensity;
            ++off;
        }
        EXPECT_LT(off, l.tiles / 8) << "intensity bytes off by one";
    }
}

// What the import holds is what the writer put in: heights with the last row and
// column repeated, tile ids, the tables, the variant map, shadow masks and maps, and
// the header's settings.
TEST_F(TerrainChunk, ImportHoldsTheWriterTerrain) {
    for (const char * name : WRITER_TERRAINS) {
        SCOPED_TRACE(name);
        CTerrain * terrain = Import(TerrainWriterFile(std::string(name) + ".bloat"), Rect(name));
        ASSERT_NE(nullptr, terrain);
        const uint32_t w = m_manifest.U32(name, "dims", 0), h = m_manifest.U32(name, "dims", 1);
        ASSERT_EQ(w, terrain->dims.x);
        ASSERT_EQ(h, terrain->dims.y);
        const std::vector<uint8_t> heightBytes = TerrainWriterFile(std::string(name) + ".heights");
        const std::vector<uint8_t> ids = TerrainWriterFile(std::string(name) + ".ids");
        const std::vector<uint8_t> variants = TerrainWriterFile(std::string(name) + ".variants");
        ASSERT_EQ(4u * w * h, heightBytes.size());
        const float * heights = (const float *)heightBytes.data();
        CTileCursor<float> hc;
        TerrainHeightCursorBegin(terrain, { 0, 0, w + 1, h + 1 }, &hc);
        CTileCursor<uint8_t> ic;
        TerrainTileCursorBegin(terrain, { 0, 0, w + 1, h + 1 }, &ic);
        for (uint32_t y = 0; y <= h; ++y) {
            for (uint32_t x = 0; x <= w; ++x, hc.Next(), ic.Next()) {
                const size_t i = (size_t)(y < h ? y : h - 1) * w + (x < w ? x : w - 1);
                ASSERT_EQ(heights[i], *hc) << x << ", " << y;
                ASSERT_EQ(ids[i], *ic) << x << ", " << y;
            }
        }
        const std::vector<std::string> values = m_manifest.Get(name, "values");
        unsigned count;
        const uint32_t * table = TerrainGetTileValues(terrain, &count);
        ASSERT_EQ(m_manifest.Get(name, "types").size(), count);
        for (unsigned i = 0; i < values.size(); ++i)
            EXPECT_EQ(m_manifest.U32(name, "values", i), table[i]) << i;
        EXPECT_EQ(table[ids[w + 1]], TerrainGetTileValue(terrain, 1, 1));
        const uint8_t * types = TerrainGetTileTypes(terrain, &count);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(m_manifest.U32(name, "types", i), types[i]) << i;
        const VariantMap & vm = terrain->mapMgr.variants;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(variants[y * w + x], vm.bytes[y * (w / 4) + x / 4] >> (2 * (x % 4)) & 3) << x << ", " << y;
        }
        const std::vector<uint8_t> masks = TerrainWriterFile(std::string(name) + ".masks");
        const std::vector<uint8_t> maps = TerrainWriterFile(std::string(name) + ".shadows");
        const CShadowData & shadow = terrain->mapMgr.shadow;
        std::vector<uint8_t> map(SHADOW_MAP_BYTES);
        for (unsigned i = 0; i < shadow.ChunkCount(); ++i) {
            EXPECT_EQ(0, memcmp(masks.data() + 128 * i, shadow.Chunk(i).mask, 128)) << "mask " << i;
            ASSERT_TRUE(ShadowDataDecompress(shadow, i % terrain->gridDims.x, i / terrain->gridDims.x, map.data()));
            EXPECT_EQ(0, memcmp(maps.data() + SHADOW_MAP_BYTES * i, map.data(), SHADOW_MAP_BYTES)) << "map " << i;
        }
        // Intensity recomputed chunk by chunk from the imported heights and light is the
        // writer's (numpy's, within the table root's 1): neighbours taken from the
        // right sides and across chunk borders.
        std::vector<uint8_t> imported;
        CTileCursor<uint8_t> lc;
        TerrainIntensityCursorBegin(terrain, { 0, 0, w, h }, &lc);
        for (size_t n = (size_t)w * h; n--; lc.Next())
            imported.push_back(*lc);
        for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy) {
            for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx)
                TerrainComputeIntensity(terrain, { 32 * cx, 32 * cy, 32 * cx + 33, 32 * cy + 33 });
        }
        TerrainIntensityCursorBegin(terrain, { 0, 0, w, h }, &lc);
        for (size_t i = 0; i < imported.size(); ++i, lc.Next())
            ASSERT_LE(std::abs(imported[i] - *lc), 1) << i % w << ", " << i / w;
        const CTexMgr & tex = terrain->tex;
        EXPECT_EQ(std::max(3u, (uint32_t)std::lround(m_manifest.Float(name, "view", 0) / 3072)),
            terrain->update.viewRadius);
        EXPECT_EQ(m_manifest.Float(name, "angle", 0), tex.lightAngle);
        EXPECT_EQ(m_manifest.Float(name, "ambient", 0), tex.ambient);
        EXPECT_EQ(m_manifest.Float(name, "diffuse", 0), tex.diffuse);
        EXPECT_EQ(m_manifest.U32(name, "colour", 0) * 0x10001u, tex.lightMapColour);
        if (m_manifest.Get(name, "shine")[0] == "none") {
            // The defaults stay.
            EXPECT_EQ(1.0f, tex.shineNormalScale);
            EXPECT_EQ(0.0f, tex.shineStrength);
        }
        else {
            EXPECT_EQ(m_manifest.Float(name, "shine", 0), tex.shineNormalScale);
            EXPECT_EQ(m_manifest.Float(name, "shine", 1), tex.shineHeight);
            EXPECT_EQ(m_manifest.Float(name, "shine", 2), tex.shineScale);
            EXPECT_EQ(m_manifest.Float(name, "shine", 3), tex.shineStrength);
        }
        EXPECT_EQ(WRITER_TILE_IDS, tex.tiles.Count());
        EXPECT_EQ(0u, tex.shineName.Count());
        const TerrainChunkBounds & b = TerrainGetChunkBounds(terrain)[0];
        EXPECT_LE(b.minZ, heights[0]);
        EXPECT_GE(b.maxZ, heights[0]);
        TerrainDestroy(terrain);
    }
    ExpectOnlyMissingTiles(m_log.Take());
}

// Each step reports the end of its share: the converter's weights, then the reader's,
// whose last step would pass the end of the span and stops there.
TEST_F(TerrainChunk, StepsReportTheirWeights) {
    struct Seen {
        std::vector<float> values;
        static void Record (unsigned, void * data, float value) { ((Seen *)data)->values.push_back(value); }
    };
    const float convert[] = { 0.04f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.04f, 0.04f };
    const float import[] = { 0.04f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.12f, 0.12f, 0.04f, 0.12f };
    std::vector<uint8_t> bloated;
    for (const float * weights : { convert, import }) {
        SCOPED_TRACE(weights == convert ? "conversion" : "import");
        Seen seen;
        MsProgress progress;
        progress.Init(Seen::Record, &seen);
        if (weights == convert) {
            const std::vector<uint8_t> stripped = TerrainWriterFile("ridges.strip");
            CByteArray out;
            ASSERT_TRUE(TerrainBloat(Rect("ridges"), (unsigned)stripped.size(), stripped.data(), &progress, &out));
            bloated.assign(out.Ptr(), out.Ptr() + out.Count());
        }
        else {
            CTerrain * terrain = TerrainImport(Rect("ridges"), 0, (unsigned)bloated.size(), bloated.data(),
                TileNames(WRITER_TILE_IDS).c_str(), &progress);
            ASSERT_NE(nullptr, terrain);
            TerrainDestroy(terrain);
        }
        ASSERT_EQ(11u, seen.values.size());
        float sum = 0;
        for (unsigned i = 0; i < 11; ++i) {
            sum += weights[i];
            EXPECT_NEAR(std::min(sum, 1.0f), seen.values[i], 1e-5f) << i;
        }
    }
}

// With flag 0x08 the first dependency name is the shine texture.
TEST_F(TerrainChunk, ShineNameComesFirstWithItsFlag) {
    const std::wstring names = L"\u0101\u0140" + std::wstring(1, L'\0') + TileNames(WRITER_TILE_IDS);
    CTerrain * terrain = Import(TerrainWriterFile("ridges.bloat"), Rect("ridges"), TERRAIN_FLAG_SHINE_NAME,
        names.c_str());
    ASSERT_NE(nullptr, terrain);
    EXPECT_EQ(std::wstring(L"\u0101\u0140"), std::wstring(terrain->tex.shineName.Ptr()));
    EXPECT_EQ(m_manifest.Float("ridges", "shine", 3), terrain->tex.shineStrength);
    EXPECT_EQ(WRITER_TILE_IDS, terrain->tex.tiles.Count());
    EXPECT_EQ(std::wstring(L"\u0101\u0141"), std::wstring(terrain->tex.tiles[0]->name.Ptr()));
    TerrainDestroy(terrain);
}

// The stripped header's word and codes, and the byte lists.
TEST_F(TerrainChunk, HeaderWordsCodesAndLists) {
    struct Case {
        const char * name;
        bool         converts;
        const char * line;                      // logged when it does not convert
        double       angle;                     // of the bloated header, when it converts
    };
    const Case cases[] = {
        { "p1024", true, nullptr, 0.3710542619228363 },     // code 60
        { "marker3", false, nullptr, 0 },
        { "tile64", false, nullptr, 0 },
        { "angle0", true, nullptr, 0.0 },
        { "angle254", true, nullptr, 1.5707963705062866 },
        { "angle255", false, "2:Terrain: light angle code 255", 0 },
        { "lists", true, nullptr, 0.3710542619228363 },
        { "width0", false, nullptr, 0 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t w = m_manifest.U32(c.name, "dims", 0), h = m_manifest.U32(c.name, "dims", 1);
        const TerrainRect rect = { 0, -96.0f * h, 96.0f * w, 0 };
        std::vector<uint8_t> out;
        m_log.Take();
        EXPECT_EQ(c.converts, Bloat(TerrainWriterFile(std::string(c.name) + ".strip"), rect, &out));
        const std::vector<std::wstring> lines = m_log.Take();
        if (c.line) {
            ASSERT_EQ(1u, lines.size());
            const std::string line(c.line);
            EXPECT_EQ(0u, lines[0].find(std::wstring(line.begin(), line.end())));
        }
        else
            EXPECT_TRUE(lines.empty());
        if (!c.converts)
            continue;
        uint32_t dims[2];
        float view, angle;
        memcpy(dims, out.data() + 13, 8);
        memcpy(&view, out.data() + 21, 4);
        memcpy(&angle, out.data() + 25, 4);
        EXPECT_EQ(w, dims[0]);
        EXPECT_EQ(h, dims[1]);
        EXPECT_EQ(m_manifest.Float(c.name, "view", 0), view);
        EXPECT_EQ(c.angle, (double)angle);
        CTerrain * terrain = Import(out, rect);
        ASSERT_NE(nullptr, terrain);
        TerrainDestroy(terrain);
    }
    // The 1024 x 1024 terrain: view distance 3 chunks.
    EXPECT_EQ(9216.0f, m_manifest.Float("p1024", "view", 0));
    // The lists: types 3 values, values none (a section of the single byte 0), and the
    // value table then holds 0 for every tile id.
    std::vector<uint8_t> out;
    ASSERT_TRUE(Bloat(TerrainWriterFile("lists.strip"), { 0, -3072, 3072, 0 }, &out));
    const Layout l = BloatedLayout(32, 32, 3, 0);
    EXPECT_EQ(std::vector<uint8_t>({ 3, 0, 1, 2 }), std::vector<uint8_t>(out.begin() + l.tileTypes,
        out.begin() + l.tileTypes + 4));
    uint32_t length;
    memcpy(&length, out.data() + l.tileValues - 4, 4);
    EXPECT_EQ(1u, length);
    EXPECT_EQ(0, out[l.tileValues]);
    CTerrain * terrain = Import(out, { 0, -3072, 3072, 0 });
    ASSERT_NE(nullptr, terrain);
    unsigned count;
    const uint32_t * values = TerrainGetTileValues(terrain, &count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0u, values[2]);
    TerrainDestroy(terrain);
}

// Damaged chunks: each fails with its message and builds nothing.
TEST_F(TerrainChunk, DamagedChunksFail) {
    // The stripped form.
    const std::vector<uint8_t> angle0 = TerrainWriterFile("angle0.strip");
    std::vector<uint8_t> out;
    struct StripCase {
        const char *         what;
        std::vector<uint8_t> data;
        TerrainRect          rect;
        const wchar_t *      line;
    };
    std::vector<uint8_t> huge = angle0;
    huge[9 + 3] = 0xFF;                         // dims.x / 32 - 1 = 255: 8192 tiles
    const StripCase strips[] = {
        { "map rectangle of another size", angle0, { 0, -3072, 6144, 0 }, L"2:Terrain: 32 x 32 tiles do not cover" },
        { "more than 4096 tiles", huge, { 0, -3072, 3072, 0 }, L"2:Terrain: 8192 x 32 tiles is larger" },
        { "no signature", std::vector<uint8_t>(angle0.begin() + 4, angle0.end()), { 0, -3072, 3072, 0 }, nullptr },
    };
    for (const StripCase & c : strips) {
        SCOPED_TRACE(c.what);
        m_log.Take();
        EXPECT_FALSE(Bloat(c.data, c.rect, &out));
        const std::vector<std::wstring> lines = m_log.Take();
        if (c.line) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(0u, lines[0].find(c.line)) << std::string(lines[0].begin(), lines[0].end());
        }
    }
    // The bloated form.
    const std::vector<uint8_t> ridges = TerrainWriterFile("ridges.bloat");
    const Layout l = LayoutOf("ridges");
    auto with = [&] (size_t at, const void * value, size_t bytes) {
        std::vector<uint8_t> damaged = ridges;
        memcpy(damaged.data() + at, value, bytes);
        return damaged;
    };
    const float nan = NAN, inf = INFINITY, negative = -1, pastPi = 1.5707965f;
    const uint8_t badId = 5;
    const uint32_t hugeCount = 0xFFFFFF00, bigDims = 8192, oddDims = 48, noDims = 0, longLength = 0x7FFFFFFF;
    struct BloatCase {
        const char *         what;
        std::vector<uint8_t> data;
        bool                 imports;
        unsigned             valueOf0;          // the first tile value, when it imports
    };
    std::vector<uint8_t> value85 = ridges;
    value85[l.tileValues + 1] = 0x85;
    // Wider than a terrain can be, with the bytes its sections would need: only the
    // limit refuses it.
    std::vector<uint8_t> wide = with(8 + 5, &bigDims, 4);
    wide.resize(wide.size() + (size_t)bigDims * 64 * 7);
    std::vector<uint8_t> shortLength = ridges;
    const uint32_t four = 4;
    memcpy(shortLength.data() + l.heights - 4, &four, 4);
    const BloatCase bloats[] = {
        { "as written", ridges, true, 4 },
        { "a tile value 0x85 is 5", value85, true, 5 },
        { "heights stating a shorter length", shortLength, true, 4 },
        { "heights stating more than there is", with(l.heights - 4, &longLength, 4), false, 0 },
        { "a height NaN", with(l.heights + 4 * 77, &nan, 4), false, 0 },
        { "a height infinite", with(l.heights, &inf, 4), false, 0 },
        { "view distance NaN", with(8 + 5 + 8, &nan, 4), false, 0 },
        { "view distance below 0", with(8 + 5 + 8, &negative, 4), false, 0 },
        { "light angle NaN", with(8 + 5 + 12, &nan, 4), false, 0 },
        { "light angle past pi / 2", with(8 + 5 + 12, &pastPi, 4), false, 0 },
        { "dims over 4096", wide, false, 0 },
        { "dims 0", with(8 + 5 + 4, &noDims, 4), false, 0 },
        { "dims not whole chunks", with(8 + 5 + 4, &oddDims, 4), false, 0 },
        { "a tile id past the tile count", with(l.tileIds + 1000, &badId, 1), false, 0 },
        { "a shadow count past the section", with(l.shadows, &hugeCount, 4), false, 0 },
        { "cut before the end tag", std::vector<uint8_t>(ridges.begin(), ridges.end() - 5), false, 0 },
    };
    for (const BloatCase & c : bloats) {
        SCOPED_TRACE(c.what);
        m_log.Take();
        CTerrain * terrain = Import(c.data, Rect("ridges"));
        EXPECT_EQ(c.imports, terrain != nullptr);
        const std::vector<std::wstring> lines = m_log.Take();
        if (!terrain) {
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(IMPORT_FAILED, lines[0]);
            continue;
        }
        ExpectOnlyMissingTiles(lines);
        unsigned count;
        EXPECT_EQ(c.valueOf0, TerrainGetTileValues(terrain, &count)[0]);
        TerrainDestroy(terrain);
    }
}

//===========================================================================
// Through the map loader
//===========================================================================
class TerrainMapFile : public TerrainChunk {
protected:
    void SetUp () override {
        TerrainChunk::SetUp();
        ASSERT_TRUE(m_archive.Ok());
    }
    void TearDown () override {
        MapUnload();
    }
    maptest::CTestArchive m_archive;
};

// A map holding the writer's terrain converts to the writer's bloated map (intensity
// within 1) and loads with that terrain; progress rises throughout.
TEST_F(TerrainMapFile, ConvertsAndLoads) {
    const std::vector<uint8_t> stripped = TerrainWriterFile("ridges.map");
    const std::vector<uint8_t> expected = TerrainWriterFile("ridges.bloated.map");
    CByteArray out;
    MsProgress progress;
    ASSERT_TRUE(MapConvert(maptest::TestMapPath().c_str(), (unsigned)stripped.size(), stripped.data(),
        MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
    ASSERT_EQ(expected.size(), out.Count());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_LE(std::abs(out[(unsigned)i] - expected[i]), 1) << i;

    struct Seen {
        std::vector<float> values;
        static void Record (unsigned, void * data, float value) { ((Seen *)data)->values.push_back(value); }
    };
    ASSERT_TRUE(m_archive.Write(maptest::TEST_MAP_FILE_ID, 0, stripped));
    ASSERT_TRUE(MapBloat(maptest::TEST_MAP_FILE_ID, (unsigned)stripped.size(), stripped.data(), nullptr, nullptr,
        nullptr));
    Seen seen;
    ASSERT_TRUE(MapLoad(maptest::TestMapPath().c_str(), Seen::Record, &seen));
    ExpectOnlyMissingTiles(m_log.Take());
    const CMap * map = MapGetCurrent();
    ASSERT_NE(nullptr, map->terrain);
    const std::vector<uint8_t> heightBytes = TerrainWriterFile("ridges.heights");
    const float * heights = (const float *)heightBytes.data();
    CTileCursor<float> cursor;
    TerrainHeightCursorBegin(map->terrain, { 10, 20, 11, 21 }, &cursor);
    EXPECT_EQ(heights[20 * 64 + 10], *cursor);
    // The terrain reports its own steps inside its share, and never past it.
    EXPECT_EQ(19u + 11, seen.values.size());
    for (size_t i = 1; i < seen.values.size(); ++i)
        EXPECT_LE(seen.values[i - 1], seen.values[i]) << i;
    EXPECT_NEAR(1.0f, seen.values.back(), 1e-5f);
}

// The default map has an empty terrain of its size; a terrain data chunk that does
// not import fails the map's load as a corrupt terrain chunk.
TEST_F(TerrainMapFile, DefaultAndDamagedMaps) {
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    const CTerrain * terrain = MapGetCurrent()->terrain;
    ASSERT_NE(nullptr, terrain);
    EXPECT_EQ(64u, terrain->dims.x);
    EXPECT_EQ(-3072.0f, terrain->mapRect.x0);
    // The writer's bloated map with its terrain chunk's tile ids damaged.
    std::vector<uint8_t> bloated = TerrainWriterFile("ridges.bloated.map");
    const uint8_t signature[] = { 0x34, 0x11, 0x82, 0x87, 17, 0, 0, 0 };
    const auto found = std::search(bloated.begin(), bloated.end(), signature, signature + sizeof(signature));
    ASSERT_NE(bloated.end(), found);
    const size_t chunk = (size_t)(found - bloated.begin());
    bloated[chunk + LayoutOf("ridges").tileIds + 3] = 99;
    MsProgress progress;
    m_log.Take();
    EXPECT_EQ(nullptr, MapLoadFromMemory(MAP_TYPE_CLIENT, maptest::TestMapPath().c_str(), (unsigned)bloated.size(),
        bloated.data(), &progress));
    std::vector<std::wstring> lines = m_log.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(IMPORT_FAILED, lines[0]);
    EXPECT_EQ(L"2:Map '0x004001' corrupt chunk 'Terrain Bloated Data'", lines[1]);
    // The terrain's dependency list without its data chunk (renamed to an id no kind
    // reads) is a corrupt terrain chunk too.
    bloated = TerrainWriterFile("ridges.bloated.map");
    const uint32_t dataId = MapChunkId(MAP_CHUNK_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT);
    bool renamed = false;
    for (size_t at = RIFF_HEADER_BYTES; at + sizeof(ChunkHdr) <= bloated.size() && !renamed; ) {
        ChunkHdr header;
        memcpy(&header, bloated.data() + at, sizeof(header));
        if (header.id == dataId) {
            const uint32_t unread = MapChunkId(MAP_CHUNK_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_RAW);
            memcpy(bloated.data() + at, &unread, sizeof(unread));
            renamed = true;
        }
        at += sizeof(header) + header.bytes;
    }
    ASSERT_TRUE(renamed);
    EXPECT_EQ(nullptr, MapLoadFromMemory(MAP_TYPE_CLIENT, maptest::TestMapPath().c_str(), (unsigned)bloated.size(),
        bloated.data(), &progress));
    lines = m_log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"2:Map '0x004001' corrupt chunk 'Terrain Bloated Data'", lines[0]);
}

// A map may list at most 63 tile textures, and at least as many as its tile ids need
// (ridges uses ids 0..4; a map that lists none has the one white texture of id 0).
TEST_F(TerrainChunk, TileTextureCountsAgainstTheMap) {
    static const struct {
        unsigned      count;
        bool          imports;
        const wchar_t * line;
    } s_cases[] = {
        { 0, false, L"2:Terrain tile ids lie beyond its 1 tile textures" },
        { 4, false, L"2:Terrain tile ids lie beyond its 4 tile textures" },
        { 5, true, nullptr },
        { 63, true, nullptr },
        { 64, false, nullptr },
    };
    for (const auto & c : s_cases) {
        m_log.Take();
        CTerrain * terrain = Import(TerrainWriterFile("ridges.bloat"), Rect("ridges"), 0, TileNames(c.count).c_str());
        EXPECT_EQ(c.imports, terrain != nullptr) << c.count;
        const std::vector<std::wstring> lines = m_log.Take();
        if (terrain) {
            EXPECT_EQ(c.count, terrain->tex.tiles.Count());
            TerrainDestroy(terrain);
            continue;
        }
        ASSERT_FALSE(lines.empty()) << c.count;
        EXPECT_EQ(IMPORT_FAILED, lines.back()) << c.count;
        if (c.line) {
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), std::wstring(c.line))) << c.count;
        }
    }
}

} // namespace
