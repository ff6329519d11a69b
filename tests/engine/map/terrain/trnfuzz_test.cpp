// Damaged terrain chunks: cuts at every length, flipped bytes, huge counts and widths
// in seeded mutations of the writer's chunks, each placed so that its last byte is the
// last readable one. Conversion and import succeed or fail with their message; none
// asserts or reads past the end. VD_FUZZ_SEED repeats a run.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/services/msprogress.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/pageend.h"
#include "trntest.h"

using namespace ITerrain;

namespace {

const char * const SOURCES[] = { "ridges", "steps", "noshadow", "place" };

std::vector<uint8_t> Mutate (std::vector<uint8_t> data, std::mt19937 & rng) {
    auto pick = [&] (size_t n) { return (size_t)(rng() % n); };
    switch (rng() % 5) {
        case 0:                                 // cut
            data.resize(1 + pick(data.size()));
            break;
        case 1:                                 // flipped bits
            for (unsigned n = 1 + (unsigned)pick(8); n--; )
                data[pick(data.size())] ^= (uint8_t)(1 << pick(8));
            break;
        case 2: {                               // a huge count or length word
            const uint32_t word = rng() % 2 ? 0xFFFFFFF0u - (uint32_t)pick(16) : (uint32_t)(rng() % 100000);
            if (data.size() > 4)
                memcpy(data.data() + pick(data.size() - 3), &word, sizeof(word));
            break;
        }
        case 3:                                 // a byte that counts or sizes: 0, 255 or random
            data[pick(data.size())] = (uint8_t)(rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : rng());
            break;
        default: {                              // a run of random bytes (tables, widths, codes)
            const size_t at = pick(data.size());
            for (size_t i = at; i < data.size() && i < at + 1 + pick(24); ++i)
                data[i] = (uint8_t)rng();
            break;
        }
    }
    return data;
}

bool Convert (const uint8_t * data, size_t bytes, const TerrainRect & rect) {
    CByteArray out;
    MsProgress progress;
    return TerrainBloat(rect, (unsigned)bytes, data, &progress, &out);
}

// The shine texture, then as many tile textures as the writer's terrains use ids.
const wchar_t s_names[] = L"\u0101\u0140\0\u0101\u0141\0\u0101\u0142\0\u0101\u0143\0\u0101\u0144\0\u0101\u0145\0";

CTerrain * Import (const uint8_t * data, size_t bytes, const TerrainRect & rect) {
    MsProgress progress;
    return TerrainImport(rect, TERRAIN_FLAG_SHINE_NAME, (unsigned)bytes, data, s_names, &progress);
}

TerrainRect RectOf (const maptest::CManifest & manifest, const std::string & name) {
    return { manifest.Float(name, "rect", 0), manifest.Float(name, "rect", 1), manifest.Float(name, "rect", 2),
        manifest.Float(name, "rect", 3) };
}

} // namespace

TEST(TerrainFuzz, EveryCutFailsCleanly) {
    const maptest::CManifest manifest = TerrainManifest();
    const std::vector<uint8_t> stripped = TerrainWriterFile("noshadow.strip");
    const std::vector<uint8_t> bloated = TerrainWriterFile("noshadow.bloat");
    ASSERT_FALSE(stripped.empty());
    const TerrainRect rect = RectOf(manifest, "noshadow");
    CPageEndBuffer page(64 * 1024);
    for (size_t cut = 1; cut < stripped.size(); ++cut)
        ASSERT_FALSE(Convert(page.Place(stripped.data(), cut), cut, rect)) << cut;
    EXPECT_TRUE(Convert(page.Place(stripped.data(), stripped.size()), stripped.size(), rect));
    unsigned imported = 0;
    for (size_t cut = 1; cut <= bloated.size(); ++cut) {
        CLogLines log;
        if (CTerrain * terrain = Import(page.Place(bloated.data(), cut), cut, rect)) {
            ++imported;
            TerrainDestroy(terrain);
        }
        else
            ASSERT_TRUE(log.Saw(L"2:Terrain: Failed to import data.")) << cut;
    }
    EXPECT_EQ(1u, imported);
}

TEST(TerrainFuzz, MutationsSucceedOrFailCleanly) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    const maptest::CManifest manifest = TerrainManifest();
    CPageEndBuffer page(256 * 1024);
    unsigned converted = 0, refused = 0, imported = 0, failed = 0;
    for (unsigned round = 0; round < 3000; ++round) {
        const std::string source = SOURCES[rng() % ARRSIZE(SOURCES)];
        const bool stripped = rng() % 2 != 0;
        const std::vector<uint8_t> original = TerrainWriterFile(source + (stripped ? ".strip" : ".bloat"));
        ASSERT_FALSE(original.empty()) << source;
        const std::vector<uint8_t> data = Mutate(original, rng);
        const uint8_t * placed = page.Place(data.data(), data.size());
        SCOPED_TRACE("round " + std::to_string(round) + " " + source + (stripped ? " stripped" : " bloated"));
        const TerrainRect rect = RectOf(manifest, source);
        if (stripped) {
            if (Convert(placed, data.size(), rect))
                ++converted;
            else
                ++refused;
            continue;
        }
        CLogLines log;
        if (CTerrain * terrain = Import(placed, data.size(), rect)) {
            ++imported;
            TerrainDestroy(terrain);
        }
        else {
            ++failed;
            EXPECT_TRUE(log.Saw(L"2:Terrain: Failed to import data."));
        }
    }
    // Both outcomes are common in both forms: the mutations reach past the first checks.
    EXPECT_GT(converted, 100u);
    EXPECT_GT(refused, 100u);
    EXPECT_GT(imported, 100u);
    EXPECT_GT(failed, 100u);
}
