// Terrain texturing rules: corner codes, the layers of a quad and their variants, the
// atlas grid and the pieces' coordinates, the light of a chunk's texels and its DXT5
// packing, the light-map colour and lighting constants, and a terrain textured through
// its task: far chunks with a light map and colour texture, near ones with atlas
// coordinates that draw the far blend's variants.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trntexlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/random.h"
#include "engine/gr/grimage.h"
#include "support/loglines.h"
#include "trnview.h"

using namespace ITerrain;

namespace {

std::vector<unsigned> Order (uint8_t code) {
    return { code & 3u, code >> 2 & 3u, code >> 4 & 3u, code >> 6 & 3u };
}

} // namespace

TEST(TerrainTexRules, CornerCodes) {
    static const struct { uint8_t types[4]; std::vector<unsigned> order; } s_cases[] = {
        { { 0, 0, 0, 0 }, { 0, 1, 2, 3 } },
        { { 0, 1, 1, 0 }, { 0, 3, 2, 1 } },     // not 0, 3, 1, 2: the sequence's own order of ties
        { { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },
        { { 1, 0, 0, 1 }, { 1, 2, 0, 3 } },
        { { 2, 2, 1, 1 }, { 2, 3, 0, 1 } },
        { { 5, 1, 9, 1 }, { 1, 3, 0, 2 } },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(Order(TerrainTexCornerCode(c.types)), c.order)
            << int(c.types[0]) << " " << int(c.types[1]) << " " << int(c.types[2]) << " " << int(c.types[3]);
    // Any types: the corners once each, in ascending type order.
    CRandom random(7);
    for (unsigned step = 0; step < 2000; ++step) {
        uint8_t types[4];
        for (uint8_t & t : types)
            t = (uint8_t)(random.Get() % 4);
        const std::vector<unsigned> order = Order(TerrainTexCornerCode(types));
        unsigned seen = 0;
        for (unsigned i = 0; i < 4; ++i) {
            seen |= 1u << order[i];
            if (i) {
                ASSERT_LE(types[order[i - 1]], types[order[i]]) << step;
            }
        }
        ASSERT_EQ(seen, 15u) << step;
    }
}

TEST(TerrainTexRules, QuadLayersAndVariants) {
    static const struct {
        uint8_t types[4];
        unsigned count;
        TileLayer layers[3];
        bool dropped;
    } s_cases[] = {
        { { 2, 2, 2, 2 }, 1, { { 0, 0 } }, false },
        { { 0, 1, 1, 0 }, 2, { { 0, 0 }, { 2, 6 } }, false },   // the overlay's texture is corner 2's
        { { 1, 0, 0, 0 }, 2, { { 1, 0 }, { 0, 1 } }, false },
        { { 0, 1, 2, 2 }, 3, { { 0, 0 }, { 1, 2 }, { 2, 12 } }, false },
        { { 0, 1, 2, 3 }, 3, { { 0, 0 }, { 1, 2 }, { 2, 4 } }, true },  // a fourth type has no room
    };
    for (const auto & c : s_cases) {
        const uint8_t code = TerrainTexCornerCode(c.types);
        CRandom random(99), reference(99);
        unsigned variant = 9;
        TileLayer layers[TILE_LAYERS_MAX];
        bool dropped = !c.dropped;
        ASSERT_EQ(TerrainTexQuadLayers(code, c.types, 0, &random, &variant, layers, &dropped), c.count);
        EXPECT_EQ(variant, reference.Get() & 3);
        EXPECT_EQ(dropped, c.dropped);
        for (unsigned i = 0; i < c.count; ++i) {
            EXPECT_EQ(layers[i].corner, c.layers[i].corner) << "layer " << i;
            EXPECT_EQ(layers[i].mask, c.layers[i].mask) << "layer " << i;
        }
    }
    // A forced variant is used and the generator still advances.
    const uint8_t flat[4] = {};
    CRandom random(5), reference(5);
    for (unsigned forced = 1; forced <= 3; ++forced) {
        unsigned variant;
        TileLayer layers[TILE_LAYERS_MAX];
        bool dropped;
        TerrainTexQuadLayers(0xE4, flat, forced, &random, &variant, layers, &dropped);
        EXPECT_EQ(variant, forced);
        reference.Get();
    }
    EXPECT_EQ(random.Get(), reference.Get());
}

// Near chunks: a run whose mask row has two pieces takes two of the three entries, so a
// third layer finds no room; what fits is drawn and the loss is logged once.
TEST(TerrainTexRules, NearLayersKeepThreeEntries) {
    CTerrain * terrain = TerrainCreate({ 0, -CHUNK_DIST, CHUNK_DIST, 0 }, 0);
    const uint8_t types[3] = { 0, 1, 2 };
    TerrainSetTileTypes(terrain, 3, types);
    TerrainTexSetTiles(terrain, 3, L"\u0101\u0141\0\u0101\u0142\0\u0101\u0143\0");
    CTexMgr & tex = terrain->tex;
    ASSERT_EQ(tex.tiles.Count(), 3u);
    const uint8_t ids[4] = { 0, 1, 1, 2 };      // base, a run of mask 6 (two pieces), mask 8
    CLogLines log;
    float first[4][6], again[4][6], expected[4][2];
    TerrainTexTileLayersHi(&tex, terrain, ids, TerrainTexCornerCode(ids), 1, first);
    TerrainTexTileLayersHi(&tex, terrain, ids, TerrainTexCornerCode(ids), 1, again);
    ASSERT_EQ(g_tileMaskPieces[6][1], 1u);
    TerrainTexPieceCoords(tex, tex.tiles[1]->u, tex.tiles[1]->v, g_tileMaskPieces[6][1], expected);
    for (unsigned c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(first[c][4], expected[c][0]) << c;
        EXPECT_FLOAT_EQ(first[c][5], expected[c][1]) << c;
    }
    unsigned logged = 0;
    for (const std::wstring & line : log.Take())
        logged += line.find(L"more than three") != std::wstring::npos;
    EXPECT_EQ(logged, 1u);
    TerrainDestroy(terrain);
}

TEST(TerrainTexRules, AtlasGrid) {
    static const struct { unsigned count, columns, rows; } s_cases[] = {
        { 1, 2, 1 }, { 3, 2, 2 }, { 4, 4, 2 }, { 7, 4, 2 }, { 8, 4, 4 }, { 63, 8, 8 },
    };
    for (const auto & c : s_cases) {
        uint32_t columns, rows;
        TerrainTexAtlasGrid(c.count, &columns, &rows);
        EXPECT_EQ(columns, c.columns) << c.count;
        EXPECT_EQ(rows, c.rows) << c.count;
    }
}

TEST(TerrainTexRules, PieceCoordinates) {
    CTexMgr tex;
    tex.cellU = 0.25f;                          // a 4 x 2 atlas
    tex.cellV = 0.5f;
    tex.fillCentreU = 0.125f;
    tex.fillCentreV = 0.25f;
    const float tu = 0.25f / 256, tv = 0.5f / 256;
    float upright[4][2], turned[4][2], none[4][2];
    TerrainTexPieceCoords(tex, 0.5f, 0.5f, 3, upright);
    TerrainTexPieceCoords(tex, 0.5f, 0.5f, 3 | TILE_PIECE_ROTATED, turned);
    TerrainTexPieceCoords(tex, 0, 0, TILE_PIECE_NONE, none);
    // Quadrant 3 sampled 8.5 texels in from its edges: 111 texels of its 128.
    EXPECT_FLOAT_EQ(upright[0][0], 0.5f + 128 * tu + 8.5f * tu);
    EXPECT_FLOAT_EQ(upright[0][1], 0.5f + 128 * tv + 8.5f * tv);
    EXPECT_FLOAT_EQ(upright[3][0] - upright[0][0], 111 * tu);
    EXPECT_FLOAT_EQ(upright[3][1] - upright[0][1], 111 * tv);
    for (unsigned c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(turned[c][0], upright[3 - c][0]) << c;
        EXPECT_FLOAT_EQ(turned[c][1], upright[3 - c][1]) << c;
    }
    EXPECT_FLOAT_EQ(none[0][0], 0.125f);
    EXPECT_FLOAT_EQ(none[3][0], 0.125f + tu);
    EXPECT_FLOAT_EQ(none[3][1], 0.25f + tv);
}

namespace {

struct LightFixture {
    uint8_t shadow[SHADOW_MAP_BYTES] = {};
    uint8_t mask[SHADOW_MASK_BYTES] = {};
    uint8_t intensity[LIGHT_GRID * LIGHT_GRID];
    std::vector<uint8_t> work = std::vector<uint8_t>(LIGHT_WORK_BYTES, 0xCD);

    explicit LightFixture (uint8_t value) { memset(intensity, value, sizeof(intensity)); }
    void SetShadow (unsigned column, unsigned row) {
        shadow[row * SHADOW_MAP_STRIDE + column / 8] |= (uint8_t)(0x80 >> column % 8);
    }
    // Tile (x, y)'s bit (i, j) of its 8 x 8.
    void SetTileShadow (unsigned x, unsigned y, unsigned i, unsigned j) {
        SetShadow(SHADOW_BORDER + 8 * x + i, SHADOW_BORDER + 8 * y + j);
    }
    void Light (unsigned level) {
        unsigned rows;
        const unsigned steps = TerrainLightSteps(level, &rows);
        const LightSource source = { shadow, mask, intensity };
        for (unsigned s = 0; s < steps; ++s)
            TerrainLightRows(source, level, s * rows, rows, work.data());
    }
    uint8_t At (unsigned level, unsigned x, unsigned y) const { return work[y * (256 >> level) + x]; }
};

} // namespace

TEST(TerrainTexLight, FlatUnshadowedGroundAtEveryLevel) {
    for (unsigned level = 0; level < 4; ++level) {
        LightFixture f(251);
        f.Light(level);
        const unsigned side = 256 >> level;
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
                ASSERT_EQ(f.At(level, x, y), 251) << "level " << level << " at " << x << ", " << y;
    }
}

TEST(TerrainTexLight, ShadowsAndMasks) {
    // Level 3: c00 darkened by the share of the tile's 64 bits; all 64 give 0.
    LightFixture f(200);
    for (unsigned i = 0; i < 16; ++i)
        f.SetTileShadow(1, 0, i % 8, i / 8);    // 16 of tile (1, 0)'s bits
    for (unsigned i = 0; i < 64; ++i)
        f.SetTileShadow(2, 0, i % 8, i / 8);
    f.mask[0] = 0x10;                           // tile (3, 0) wholly in shadow
    f.intensity[5] = 100;                       // vertex (5, 0): tile (5, 0)'s c00
    f.Light(3);
    EXPECT_EQ(f.At(3, 0, 0), 200);
    EXPECT_EQ(f.At(3, 1, 0), 200 * 48 / 64);
    EXPECT_EQ(f.At(3, 2, 0), 0);
    EXPECT_EQ(f.At(3, 3, 0), 0);
    EXPECT_EQ(f.At(3, 5, 0), 100);
    EXPECT_EQ(f.At(3, 4, 0), 200);

    // Level 0: one bit is filtered (1, 2, 1) x (1, 2, 1) over its 3 x 3 neighbours.
    LightFixture g(160);
    g.SetTileShadow(4, 4, 3, 3);
    g.Light(0);
    const unsigned x = 8 * 4 + 3, y = 8 * 4 + 3;
    EXPECT_EQ(g.At(0, x, y), 160 * 12 / 16);
    EXPECT_EQ(g.At(0, x + 1, y), 160 * 14 / 16);
    EXPECT_EQ(g.At(0, x + 1, y + 1), 160 * 15 / 16);
    EXPECT_EQ(g.At(0, x + 2, y), 160);
    // A bit of the neighbour's border darkens the chunk's edge texel.
    LightFixture h(160);
    h.SetShadow(SHADOW_BORDER - 1, SHADOW_BORDER);
    h.Light(0);
    EXPECT_EQ(h.At(0, 0, 0), 160 * 14 / 16);
}

TEST(TerrainTexLight, SlopeAcrossTheAntiDiagonal) {
    // Tile (0, 0) with c00 0, c10 80, c01 160, c11 240 at level 1 (n = 4).
    LightFixture f(0);
    f.intensity[1] = 80;
    f.intensity[LIGHT_GRID] = 160;
    f.intensity[LIGHT_GRID + 1] = 240;
    f.Light(1);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const int expected = i + j <= 4 ? (4 * 0 + 2 + i * 80 + j * 160) >> 2
                : (4 * 240 + 2 - (4 - i) * (240 - 160) - (4 - j) * (240 - 80)) >> 2;
            EXPECT_EQ(f.At(1, (unsigned)i, (unsigned)j), expected) << i << ", " << j;
        }
    }
}

TEST(TerrainTexLight, PackHalvesInPlace) {
    LightFixture f(0);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 32; ++x)
            f.work[y * 32 + x] = (uint8_t)(x < 16 ? 40 : 200);
    void ** image = TerrainLightPack(3, 0x29252925, f.work.data());
    ASSERT_TRUE(image);
    const uint8_t * block = (const uint8_t *)image[0];
    // An even group: both alphas 255 - value, indices 0, the colour word twice.
    EXPECT_EQ(block[0], 255 - 40);
    EXPECT_EQ(block[1], 255 - 40);
    for (unsigned i = 2; i < 8; ++i)
        EXPECT_EQ(block[i], 0) << i;
    uint32_t colour;
    memcpy(&colour, block + 8, 4);
    EXPECT_EQ(colour, 0x29252925u);
    // The 4 x 4 level, halved three times: two columns of each value.
    const uint8_t * small = (const uint8_t *)image[3];
    EXPECT_EQ(small[0], 255 - 40);
    EXPECT_EQ(small[1], 255 - 200);
    GrImageFree(image);
}

TEST(TerrainTexSettings, LightMapColourAndLighting) {
    static const struct { uint8_t bgr[3]; uint16_t colour; } s_cases[] = {
        { { 255, 255, 255 }, 0x2925 },          // 38 per channel
        { { 0, 0, 0 }, 0 },
        { { 0, 0, 38 }, 5 << 11 },              // at the cap: unchanged
        { { 0, 0, 255 }, 5 << 11 },
        { { 10, 20, 30 }, (4 << 11) | (5 << 5) | 1 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(TerrainTexLightMapColour565(c.bgr), c.colour) << int(c.bgr[2]) << " " << int(c.bgr[1]);

    const uint8_t diffuse[3] = { 255, 128, 0 }, ambient[3] = { 0, 51, 255 };
    float a[4], lit[4];
    TerrainTexLightingValues(diffuse, 0.5f, ambient, 0.4f, { 0, 0, 0.8f }, a, lit);
    EXPECT_FLOAT_EQ(a[0], 0.4f);                // red from the third byte
    EXPECT_FLOAT_EQ(a[1], 0.08f);
    EXPECT_FLOAT_EQ(a[2], 0);
    EXPECT_FLOAT_EQ(lit[0], 0.4f);
    EXPECT_FLOAT_EQ(lit[1], 0.08f + 0.8f * 0.5f * 128 / 255);
    EXPECT_FLOAT_EQ(lit[2], 0.4f);
    EXPECT_EQ(a[3], 1);
    EXPECT_EQ(lit[3], 1);
}

TEST(TerrainTexSettings, QualityLayerFlagsAndUnchangedMode) {
    CTerrain * terrain = TerrainCreate({ 0, -CHUNK_DIST, CHUNK_DIST, 0 }, 0);
    TerrainTexSetQuality(&terrain->tex, 2);
    EXPECT_EQ(TerrainTexLayerFlags(), 384u);
    TerrainTexSetQuality(&terrain->tex, 3);
    EXPECT_EQ(TerrainTexLayerFlags(), 8576u);
    TerrainTexSetQuality(&terrain->tex, 2);
    const uint32_t requests = terrain->update.requestCounter;
    TerrainTexSetDisplayMode(terrain, 0);
    EXPECT_EQ(terrain->update.requestCounter, requests) << "the same mode again does nothing";
    TerrainTexSetDisplayMode(terrain, 3);
    EXPECT_EQ(terrain->update.requestCounter, requests + 1);
    EXPECT_EQ(terrain->tex.displayMode, 3u);
    // No tile textures: one "SolidWhite" in cell 1 of a 2 x 1 atlas.
    ASSERT_EQ(terrain->tex.tiles.Count(), 1u);
    EXPECT_EQ(std::wstring(terrain->tex.tiles[0]->name.Ptr()), L"SolidWhite");
    EXPECT_EQ(terrain->tex.atlasColumns, 2u);
    EXPECT_EQ(terrain->tex.atlasRows, 1u);
    EXPECT_FLOAT_EQ(terrain->tex.tiles[0]->u, 0.5f);
    unsigned count;
    EXPECT_EQ(TerrainTexGetTileColours(terrain, &count)[0], 0xFFFF);
    TerrainDestroy(terrain);
}

//===========================================================================
// Materials on the recording driver
//===========================================================================
#include <functional>
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "support/ddirecorder.h"

namespace {

struct MaterialRun {
    uint32_t states[TEX_MATERIAL_PATHS];
    uint32_t builtIn;                           // the state of the near chunks' compiled material
    unsigned prepared;                          // programs the driver was asked to prepare
    bool     allMaterials;
};

// A 2 x 2-chunk terrain all at full detail, textured on a device with the given
// capabilities whose driver accepts or refuses what it is asked to prepare.
MaterialRun TextureOnDevice (uint32_t caps, bool accept, unsigned displayMode = 0,
    const std::function<void (CTerrain *)> & check = nullptr, const std::function<void (CTerrain *)> & setup = nullptr) {
    ddirec::CRecorder driver;
    if (!accept)
        driver.SetResult(DDI_CMD_PREPARE_SHADER, 1);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    EXPECT_TRUE(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
    MaterialRun run = {};
    {
        trnview::CTerrainScope t(TerrainCreate({ 0, -2 * CHUNK_DIST, 2 * CHUNK_DIST, 0 }, 0));
        TerrainSetDetail(t, 1000);
        memset(t->mapMgr.shadow.m_chunks[1].mask, 0xFF, SHADOW_MASK_BYTES);     // chunk (1, 0) wholly dark
        TerrainTexSetDisplayMode(t, displayMode);
        if (setup)
            setup(t);
        TerrainUpdateCamera(t, { 3000, -3000, -2000 }, { 3100, -3000, -2000 }, true);
        trnview::Drain(t);
        run.allMaterials = true;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) {
                const CChunk * chunk = ChunkMgrGet(&t->m_mgr, x, y);
                run.allMaterials &= chunk && chunk->m_material && chunk->m_texture;
            }
        memcpy(run.states, t->tex.pathState, sizeof(run.states));
        run.builtIn = t->tex.builtInState[TEX_BLOB_HIGH_PLAIN];
        if (check)
            check(t);
    }
    for (const ddirec::Record & r : driver.Records())
        run.prepared += r.command == DDI_CMD_PREPARE_SHADER;
    GrDeviceDestroy(device);
    return run;
}

} // namespace

TEST(TerrainTexMaterials, RefusedPathsAreNeverTriedAgain) {
    // Four near chunks: the first asks the driver, the others follow its answer.
    static const struct {
        uint32_t caps;
        bool     accept;
        uint32_t states[TEX_MATERIAL_PATHS];
        uint32_t builtIn;
        unsigned prepared;
    } s_cases[] = {
        { 0x200 | 0x8000 | 0x400000, false, { 0, 0, 1 }, 1, 2 },  // programs, then the four stages refused once
        { 0x200 | 0x8000 | 0x400000, true, { 2, 1, 1 }, 1, 1 },   // programs accepted once, then used unasked
        { 0x200, true, { 1, 2, 1 }, 1, 1 },                       // programs without shaders: the four stages
        { 0, false, { 1, 0, 1 }, 0, 2 },                          // the compiled material, then the stages refused
        { 0, true, { 1, 1, 1 }, 2, 1 },                           // the compiled material accepted
    };
    for (const auto & c : s_cases) {
        const MaterialRun run = TextureOnDevice(c.caps, c.accept);
        EXPECT_TRUE(run.allMaterials) << std::hex << c.caps << " " << c.accept;
        for (unsigned i = 0; i < TEX_MATERIAL_PATHS; ++i)
            EXPECT_EQ(run.states[i], c.states[i]) << std::hex << c.caps << " " << c.accept << " path " << i;
        EXPECT_EQ(run.builtIn, c.builtIn) << std::hex << c.caps << " " << c.accept;
        EXPECT_EQ(run.prepared, c.prepared) << std::hex << c.caps << " " << c.accept;
    }
}

TEST(TerrainTexMaterials, EveryDisplayModeHasAMaterial) {
    for (unsigned mode : { 0u, 2u, 3u, 4u }) {
        const MaterialRun run = TextureOnDevice(0x200 | 0x8000 | 0x400000 | 0x800000, true, mode);
        EXPECT_TRUE(run.allMaterials) << "mode " << mode;
    }
}

TEST(TerrainTexMaterials, LightMapsAnswerTheShadowQuery) {
    TextureOnDevice(0, true, 0, [] (CTerrain * t) {
        // Asked by a vertex: the chunk that holds it.
        GrTextureHandle * texture = nullptr;
        int32_t level = -1;
        ASSERT_TRUE(TerrainGetChunkLightMap(t, CHUNK_SIZE + 3, CHUNK_SIZE + 5, &texture, &level));
        EXPECT_EQ(level, 0);
        const CChunk * chunk = ChunkMgrGet(&t->m_mgr, 1, 1);
        EXPECT_EQ(((HHandle)texture)->object, ((HHandle)chunk->m_texture)->object);
        GrTextureDestroy(texture);
        EXPECT_TRUE(TerrainIsPointShadowed(t, { CHUNK_DIST + 500, -700 }));
        EXPECT_FALSE(TerrainIsPointShadowed(t, { 500, -700 }));
        EXPECT_FALSE(TerrainIsPointShadowed(t, { -10, -700 }));
    });
}

// Shining chunks: the full shine from texture quality 3 on, the reduced one below it,
// each falling to the next when the driver refuses it; without the shine capability the
// plain material.
TEST(TerrainTexMaterials, ShineFamilyByQualityAndCapabilities) {
    const uint32_t SHINE = 0x8000 | 0x800000;
    static const struct {
        uint32_t caps;
        unsigned quality;
        bool     accept;
        uint32_t full, reduced, plain;          // compiled material states: 1 never asked
    } s_cases[] = {
        { SHINE, 2, true, 1, 2, 1 },
        { SHINE, 3, true, 2, 1, 1 },
        { SHINE, 4, false, 0, 0, 0 },
        { 0x8000, 3, true, 1, 1, 2 },
    };
    for (const auto & c : s_cases) {
        uint32_t states[3] = {};
        const MaterialRun run = TextureOnDevice(c.caps, c.accept, 0, [&] (CTerrain * t) {
            states[0] = t->tex.builtInState[TEX_BLOB_HIGH_SHINE_FULL];
            states[1] = t->tex.builtInState[TEX_BLOB_HIGH_SHINE_REDUCED];
            states[2] = t->tex.builtInState[TEX_BLOB_HIGH_PLAIN];
        }, [&] (CTerrain * t) {
            TerrainTexSetQuality(&t->tex, c.quality);
            TerrainTexSetShine(&t->tex, nullptr, 1, 256, 1, 1000);
        });
        EXPECT_TRUE(run.allMaterials) << std::hex << c.caps << std::dec << " quality " << c.quality;
        EXPECT_EQ(c.full, states[0]) << std::hex << c.caps << std::dec << " quality " << c.quality;
        EXPECT_EQ(c.reduced, states[1]) << std::hex << c.caps << std::dec << " quality " << c.quality;
        EXPECT_EQ(c.plain, states[2]) << std::hex << c.caps << std::dec << " quality " << c.quality;
    }
}
