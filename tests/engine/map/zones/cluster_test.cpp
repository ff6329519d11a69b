// Level-0 clusters: packing the atlas (carried counts, the root class, the budget), a
// random check that packed tiles never overlap and stay inside the atlas, a block
// without placements that gets no model, and the built-in cluster programs and
// compiled materials: the committed token streams are what Wine's assembler makes of
// the shader texts beside the zones' code, and the committed programs and blobs what
// the material writer makes of them. VD_WRITE_BLOBS=1 writes both afresh after a text
// or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/zones/znlocal.h"
#include "support/loglines.h"
#include "support/shadertext.h"
#include "znclusterblobs.h"

namespace {

struct Packed {
    bool                  fits;
    uint32_t              atlas[2];
    std::vector<uint32_t> xy;               // x, y per tile
};

Packed Pack (const std::vector<uint32_t> & sizes) {
    Packed p = {};
    p.xy.assign(sizes.size(), 0xDEAD);
    p.fits = ZonesPackAtlas((unsigned)sizes.size() / 2, (const uint32_t (*)[2])sizes.data(),
        (uint32_t (*)[2])p.xy.data(), p.atlas);
    return p;
}

} // namespace

TEST(ZonesAtlas, PacksByClassFromTheRoot) {
    // Three 8 x 8 and one 16 x 8: counts {3, 1} carry to {3, 3, 2, 1}, root class 3.
    Packed p = Pack({ 8, 8, 16, 8, 8, 8, 8, 8 });
    ASSERT_TRUE(p.fits);
    EXPECT_EQ(32u, p.atlas[0]);
    EXPECT_EQ(16u, p.atlas[1]);
    EXPECT_EQ(16u, p.xy[2]) << "the 16 x 8 tile is the root's second leaf";
    EXPECT_EQ(0u, p.xy[3]);
    // Keys descend: tile 3 first, then 2, then 0.
    EXPECT_EQ((std::vector<uint32_t>{ 0, 8, 16, 0, 8, 0, 0, 0 }), p.xy);

    static const struct { std::vector<uint32_t> sizes; uint32_t w, h; } s_cases[] = {
        { {}, 0, 0 },
        { { 8, 8 }, 16, 8 },                 // a lone tile takes a whole node of the next class
        { { 64, 16 }, 16, 8 },               // wider than twice its height: counts as 8 x 8
        { { 12, 12 }, 16, 8 },               // not a power of two: 8 x 8
        { { 512, 512 }, 512, 512 },
        { { 16, 16, 16, 16 }, 32, 16 },
    };
    for (const auto & c : s_cases) {
        Packed q = Pack(c.sizes);
        EXPECT_TRUE(q.fits);
        EXPECT_EQ(c.w, q.atlas[0]) << c.sizes.size() / 2 << " tiles";
        EXPECT_EQ(c.h, q.atlas[1]) << c.sizes.size() / 2 << " tiles";
    }
}

// Sixteen 512 x 512 tiles fill the 2048 x 2048 atlas exactly; a seventeenth is logged
// and every tile then shares the corner.
TEST(ZonesAtlas, BudgetIsOneAtlasOf2048) {
    CLogLines log;
    std::vector<uint32_t> sizes;
    for (unsigned i = 0; i < 16; ++i)
        sizes.insert(sizes.end(), { 512, 512 });
    Packed p = Pack(sizes);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(2048u, p.atlas[0]);
    EXPECT_EQ(2048u, p.atlas[1]);
    EXPECT_FALSE(log.Saw(L"budget"));
    sizes.insert(sizes.end(), { 8, 8 });
    p = Pack(sizes);
    EXPECT_FALSE(p.fits);
    EXPECT_EQ(2048u, p.atlas[0]);
    EXPECT_TRUE(log.Saw(L"2:Maximum groundcover texture budget exceeded"));
    for (uint32_t v : p.xy)
        EXPECT_EQ(0u, v);
}

// Random sets of tiles that fit: every tile inside the atlas, aligned to its own size,
// and no two overlapping.
TEST(ZonesAtlas, RandomTilesNeverOverlap) {
    std::mt19937 rng(1234);
    static const uint32_t SIDES[][2] = { { 8, 8 }, { 16, 8 }, { 16, 16 }, { 32, 16 }, { 32, 32 }, { 64, 32 },
        { 64, 64 }, { 128, 64 }, { 128, 128 }, { 256, 128 }, { 256, 256 }, { 512, 256 }, { 512, 512 } };
    for (unsigned round = 0; round < 300; ++round) {
        const unsigned n = rng() % 40;
        std::vector<uint32_t> sizes;
        for (unsigned i = 0; i < n; ++i) {
            const auto & s = SIDES[rng() % (round % 2 ? 13 : 5)];
            sizes.insert(sizes.end(), { s[0], s[1] });
        }
        Packed p = Pack(sizes);
        if (!p.fits)
            continue;
        for (unsigned i = 0; i < n; ++i) {
            const uint32_t x = p.xy[2 * i], y = p.xy[2 * i + 1], w = sizes[2 * i], h = sizes[2 * i + 1];
            ASSERT_LE(x + w, p.atlas[0]) << "round " << round << " tile " << i;
            ASSERT_LE(y + h, p.atlas[1]) << "round " << round << " tile " << i;
            ASSERT_EQ(0u, x % w) << "round " << round << " tile " << i;
            ASSERT_EQ(0u, y % h) << "round " << round << " tile " << i;
            for (unsigned j = 0; j < i; ++j) {
                const uint32_t x2 = p.xy[2 * j], y2 = p.xy[2 * j + 1];
                const bool apart = x + w <= x2 || x2 + sizes[2 * j] <= x || y + h <= y2 || y2 + sizes[2 * j + 1] <= y;
                ASSERT_TRUE(apart) << "round " << round << " tiles " << j << " and " << i;
            }
        }
    }
}

TEST(ZonesClusters, BlockWithoutPlacementsHasNoModel) {
    const float rect[4] = { -3072, -3072, 3072, 3072 };
    CZones * zones = ZonesCreate(rect, 0);
    IZones::Cluster * cluster = ZonesBuildCluster(zones, 0, 0);
    EXPECT_EQ(nullptr, cluster->model);
    EXPECT_EQ(192, cluster->centre.x);
    EXPECT_EQ(192, cluster->centre.y);
    zones->clusters.emplace(std::make_pair(0, 0), cluster);
    ZonesCollectClusters(zones, 0, 0);
    EXPECT_EQ(0u, zones->clusterVisible[0].Count());
    ZonesDestroy(zones);
}

// Blocks that only partly overlap level 0's active rectangle are built once and kept
// while it stays.
TEST(ZonesClusters, PartlyCoveredBlocksAreKept) {
    const float rect[4] = { -3072, -3072, 3072, 3072 };
    CZones * zones = ZonesCreate(rect, 0);
    ZoneLevel & lv = zones->levels[0];
    const int32_t active[4] = { 2, 2, 10, 10 };
    memcpy(lv.active, active, sizeof(active));
    lv.corner[0] = lv.corner[1] = 2;
    ZonesSyncClusters(zones);
    ASSERT_EQ(9u, zones->clusters.size());
    IZones::Cluster * first = zones->clusters.begin()->second;
    EXPECT_EQ(0, first->bx);
    EXPECT_EQ(0, first->by);
    first->alpha = 77;                      // a rebuilt cluster starts without
    ZonesSyncClusters(zones);
    EXPECT_EQ(77, zones->clusters.begin()->second->alpha) << "rebuilt";
    EXPECT_EQ(9u, zones->clusters.size());
    ZonesDestroy(zones);
}

namespace {

const std::vector<uint32_t> s_committedTokens[CLUSTER_TEXTS] = {
#include "engine/map/zones/shaders/tokens.inc"
};

std::string ZonesSourceFile (const std::string & name) {
    return dxtest::TestFile("../../../../src/engine/map/zones/" + name);
}

void WriteCode (FILE * file, const char * prefix, uint32_t index, const std::vector<uint32_t> & words) {
    fprintf(file, "const uint32_t %s_%u[] = {\n", prefix, index);
    shadertext::WriteWords(file, words.data(), words.size());
    fprintf(file, "};\n");
}

void WriteClusterData (const std::vector<uint32_t> tokens[CLUSTER_TEXTS], const std::vector<uint8_t> blobs[]) {
    FILE * file = fopen(ZonesSourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file, in the order of EClusterText,\n"
                  "// as Wine's assembler makes them. Written by ZonesClusterBlobs.TextsAssembleToTheCommittedBlobs.\n");
    for (uint32_t text = 0; text < CLUSTER_TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", ClusterTextName(text));
        shadertext::WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(ZonesSourceFile("znclusterblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// Ground cover's pass programs and compiled materials (\"AMAT\" data), little-endian words.\n"
                  "// Written by ZonesClusterBlobs.TextsAssembleToTheCommittedBlobs from shaders/; do not edit.\n");
    for (uint32_t program = 0; program < CLUSTER_PROGRAMS; ++program) {
        fprintf(file, "// %s\n", ClusterTextName(program));
        WriteCode(file, "PROGRAM", program, tokens[program]);
        fprintf(file, "const char * const CONSTANTS_%u[] = {", program);
        for (const char * name : ClusterProgramConstants(program))
            fprintf(file, " \"%s\",", name);
        fprintf(file, " };\n");
    }
    for (uint32_t blob = 0; blob < CLUSTER_BLOBS; ++blob) {
        ASSERT_EQ(0u, blobs[blob].size() % 4);
        WriteCode(file, "BLOB", blob, std::vector<uint32_t>((const uint32_t *)blobs[blob].data(),
            (const uint32_t *)(blobs[blob].data() + blobs[blob].size())));
    }
    fprintf(file, "const ZonesCode s_programs[] = {\n");
    for (uint32_t program = 0; program < CLUSTER_PROGRAMS; ++program)
        fprintf(file, "    { ARRSIZE(PROGRAM_%u), PROGRAM_%u, ARRSIZE(CONSTANTS_%u), CONSTANTS_%u },\n", program,
            program, program, program);
    fprintf(file, "};\nconst ZonesCode s_blobs[] = {\n");
    for (uint32_t blob = 0; blob < CLUSTER_BLOBS; ++blob)
        fprintf(file, "    { ARRSIZE(BLOB_%u), BLOB_%u, 0, nullptr },\n", blob, blob);
    fprintf(file, "};\n");
    fclose(file);
}

} // namespace

TEST(ZonesClusterBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (shadertext::AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[CLUSTER_TEXTS];
    for (uint32_t text = 0; text < CLUSTER_TEXTS; ++text) {
        const std::string source = shadertext::ReadText(ZonesSourceFile(std::string("shaders/") + ClusterTextName(text)));
        ASSERT_FALSE(source.empty()) << ClusterTextName(text);
        std::string message;
        ASSERT_TRUE(shadertext::Assemble(assemble, source, &tokens[text], &message)) << ClusterTextName(text) << ": "
                                                                                      << message;
        const bool vertex = strstr(ClusterTextName(text), ".vsh") != nullptr;
        EXPECT_EQ(vertex ? 0xFFFE0200u : 0xFFFF0200u, tokens[text][0]) << ClusterTextName(text);
        if (!write) {
            EXPECT_EQ(s_committedTokens[text], tokens[text]) << ClusterTextName(text);
        }
    }
    FreeLibrary(d3dx);

    std::vector<uint8_t> blobs[CLUSTER_BLOBS];
    for (uint32_t blob = 0; blob < CLUSTER_BLOBS; ++blob) {
        blobs[blob] = ClusterBlobBytes(blob, tokens);
        if (!write) {
            const ZonesCode & builtIn = ZonesClusterGetBlob(blob);
            ASSERT_EQ(blobs[blob].size(), builtIn.words * 4) << blob;
            EXPECT_EQ(0, memcmp(blobs[blob].data(), builtIn.tokens, blobs[blob].size())) << blob;
        }
        const uint8_t * chunk = blobs[blob].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[blob].size() - (chunk - blobs[blob].data()))) << blob;
    }
    for (uint32_t program = 0; program < CLUSTER_PROGRAMS && !write; ++program) {
        const ZonesCode & code = ZonesClusterGetProgram(program);
        EXPECT_EQ(tokens[program], std::vector<uint32_t>(code.tokens, code.tokens + code.words)) << program;
        const std::vector<const char *> names = ClusterProgramConstants(program);
        ASSERT_EQ(names.size(), code.constantCount) << program;
        for (uint32_t i = 0; i < code.constantCount; ++i)
            EXPECT_STREQ(names[i], code.constants[i]) << program;
    }
    if (write)
        WriteClusterData(tokens, blobs);
}
