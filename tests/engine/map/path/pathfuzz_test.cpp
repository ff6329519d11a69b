// Damaged path chunks: seeded mutations of the writer's chunks (cuts, flipped bits,
// huge counts and indexes, query-graph children that lead back up the graph), each
// placed so that its last byte is the last readable one. Every import refuses the chunk
// or gives a layer on which location, searches, walks, obstacle rays and the tile map
// all end; none asserts or reads past the end. VD_FUZZ_SEED repeats a run.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/path/pathlocal.h"
#include "engine/map/services/mschunk.h"
#include "support/fuzzseed.h"
#include "support/pageend.h"
#include "pathtest.h"

using namespace pathtest;
using namespace IPath;

namespace {

const char * const SOURCES[] = { "rooms1", "bridge", "pairs", "props", "room", "island", "empty", "loop" };
const unsigned MUTATIONS_PER_SOURCE = 400;

struct Section {
    unsigned tag;
    size_t   start, length;                 // of the body
};

// The sections of the planes (inside section 8) of a bloated chunk.
std::vector<Section> PlaneSections (const std::vector<uint8_t> & chunk) {
    std::vector<Section> sections;
    const uint8_t * begin = chunk.data(), * at = begin + 12, * end = begin + chunk.size();
    unsigned tag, length;
    while (MsChunkReadAnyTag(MAP_STAGE_BLOAT, &at, end, &tag, &length)) {
        if (tag == 8) {
            const uint8_t * plane = at + 4, * planesEnd = at + length;
            while (MsChunkReadAnyTag(MAP_STAGE_BLOAT, &plane, planesEnd, &tag, &length)) {
                sections.push_back({ tag, (size_t)(plane - begin), length });
                plane += length;
            }
        }
        at += length;
    }
    return sections;
}

void Put32 (std::vector<uint8_t> & file, size_t at, uint32_t value) {
    if (at + 4 <= file.size())
        memcpy(file.data() + at, &value, 4);
}

std::vector<uint8_t> Mutate (std::vector<uint8_t> file, std::mt19937 & rng) {
    auto pick = [&] (size_t n) { return (size_t)(rng() % n); };
    const std::vector<Section> sections = PlaneSections(file);
    switch (rng() % 5) {
        case 0:                                 // cut
            file.resize(pick(file.size()));
            break;
        case 1:                                 // flipped bits
            for (unsigned n = 1 + (unsigned)pick(8); n--; )
                file[pick(file.size())] ^= (uint8_t)(1 << pick(8));
            break;
        case 2: {                               // a huge or random word anywhere
            const uint32_t values[] = { 0xFFFFFFFF, 0xFFFFFFF0, 0x7FFFFFFF, 0x80000000, 0x40000000, (uint32_t)rng() };
            Put32(file, pick(file.size()), values[pick(ARRSIZE(values))]);
            break;
        }
        case 3: {                               // a count of a plane's records
            for (const Section & s : sections) {
                if (s.tag == 0 && rng() % 2)
                    Put32(file, s.start + 4 * pick(8), rng() % 2 ? 0xFFFFFFF0 : (uint32_t)pick(100000));
            }
            break;
        }
        default: {                              // a child back to the first node of a kind: a cycle
            std::vector<Section> nodes;
            for (const Section & s : sections) {
                if ((s.tag == 4 && s.length >= 16) || (s.tag == 5 && s.length >= 12))
                    nodes.push_back(s);
            }
            if (nodes.empty())
                break;
            const Section & s = nodes[pick(nodes.size())];
            const size_t record = s.tag == 4 ? 16 : 12;
            const size_t at = s.start + record * pick(s.length / record) + record - 4 * (1 + pick(2));
            const uint32_t targets[] = { 0, 0x40000000, 0x80000000 };
            Put32(file, at, targets[pick(3)]);
            break;
        }
    }
    return file;
}

// Everything a map asks of a layer, at a few places.
void Exercise (CPathMap * path, std::mt19937 & rng) {
    std::uniform_real_distribution<float> coord(-2500, 3500);
    const PartitionRect rect = { -3072, -3072, 3072, 3072 };
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t plane = rng() % 4;
        const MapPoint a = { coord(rng), coord(rng), plane, 0 }, b = { coord(rng), coord(rng), plane, 0 };
        FindTrapezoid(path, a.x, a.y, a.plane);
        PathIsPointOnMap(path, a);
        PathIsPointFree(path, rect, a);
        MapPoint points[16];
        unsigned count;
        PathSearch(path, a, b, 20000, 16, &count, points);
        ASSERT_LE(count, 16u);
        PathLineWalk(path, a, { 0.6f, -0.8f }, 3000, i % 2 != 0, 16, &count, points);
        ASSERT_LE(count, 16u);
        MathVec2 centre;
        float radius;
        PathQueryObstacleHit(path, rect, { a.x, a.y }, { 1, 1 }, 20, rect, &centre, &radius);
    }
    uint32_t dims[2];
    CByteArray tiles;
    PathBuildTileMap(path, dims, &tiles);
}

} // namespace

TEST(PathFuzz, DamagedChunksNeitherAssertNorOverrun) {
    const unsigned seed = FuzzSeed();
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 rng(seed);
    CMapScope scope("room");                    // the current map: its rectangle and id
    ASSERT_NE(nullptr, scope.Map());
    unsigned loaded = 0, refused = 0;
    for (const char * name : SOURCES) {
        const std::vector<uint8_t> source = WriterFile(std::string(name) + ".path");
        ASSERT_FALSE(source.empty()) << name;
        CPageEndBuffer buffer(source.size());
        for (unsigned i = 0; i < MUTATIONS_PER_SOURCE; ++i) {
            const std::vector<uint8_t> file = Mutate(source, rng);
            const uint8_t * data = buffer.Place(file.data(), file.size());
            CPathMap * path = PathImport(TEST_GUID, (unsigned)file.size(), data, nullptr);
            if (!path) {
                ++refused;
                continue;
            }
            ++loaded;
            Exercise(path, rng);
            PathDestroy(path);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << ", " << name << " mutation " << i;
                return;
            }
        }
    }
    RecordProperty("loaded", std::to_string(loaded));
    EXPECT_GT(refused, 0u);
    EXPECT_GT(loaded, 0u);
}
