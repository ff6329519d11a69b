// Damaged map files: seeded mutations of the writer's maps (cuts, flipped bytes, huge
// chunk sizes and list counts, names without their NUL or too long), each placed so that
// its last byte is the last readable one. Every load or conversion succeeds or fails
// with its message; none asserts or reads past the end. VD_FUZZ_SEED repeats a run.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/map/map.h"
#include "engine/map/maplocal.h"
#include "base/services/riff.h"
#include "maptest.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/pageend.h"

using namespace maptest;

namespace {

const char * const SOURCES[] = { "client", "lean", "depsonly", "unended", "longname", "notanid", "rev0", "place" };

// Where each chunk of a container starts (its header).
std::vector<size_t> ChunkStarts (const std::vector<uint8_t> & file) {
    std::vector<size_t> starts;
    size_t at = RIFF_HEADER_BYTES;
    for (ChunkHdr hdr; at + sizeof(hdr) <= file.size(); at += sizeof(hdr) + hdr.bytes) {
        memcpy(&hdr, file.data() + at, sizeof(hdr));
        starts.push_back(at);
    }
    return starts;
}

std::vector<uint8_t> Mutate (std::vector<uint8_t> file, std::mt19937 & rng) {
    const std::vector<size_t> chunks = ChunkStarts(file);
    auto pick = [&] (size_t n) { return (size_t)(rng() % n); };
    switch (rng() % 5) {
        case 0:                                 // cut
            file.resize(1 + pick(file.size()));
            break;
        case 1:                                 // flipped bytes
            for (unsigned n = 1 + (unsigned)pick(8); n--; )
                file[pick(file.size())] ^= (uint8_t)(1 << pick(8));
            break;
        case 2: {                               // a chunk claiming more than there is
            const uint32_t bytes = rng() % 2 ? 0xFFFFFFF0u - (uint32_t)pick(16) : (uint32_t)(rng() % 100000);
            memcpy(file.data() + chunks[pick(chunks.size())] + 4, &bytes, sizeof(bytes));
            break;
        }
        case 3: {                               // a huge count or word inside a chunk's data
            const size_t start = chunks[pick(chunks.size())];
            ChunkHdr hdr;
            memcpy(&hdr, file.data() + start, sizeof(hdr));
            if (hdr.bytes < 2)
                break;
            const uint16_t count = rng() % 2 ? 0xFFFF : (uint16_t)rng();
            memcpy(file.data() + start + sizeof(hdr) + pick(hdr.bytes - 1), &count, sizeof(count));
            break;
        }
        default:                                // a name without its NUL: no terminator before the end
            for (size_t start : chunks) {
                ChunkHdr hdr;
                memcpy(&hdr, file.data() + start, sizeof(hdr));
                if (hdr.id >> MAP_CHUNK_TYPE_SHIFT & 1)
                    memset(file.data() + start + sizeof(hdr) + 5, 0x41, hdr.bytes - 5);
            }
            break;
    }
    return file;
}

bool SawMapMessage (CLogLines & log) {
    return log.Saw(L"2:Map '0x004001' ") || log.Saw(L"2:MapPath: ");
}

} // namespace

TEST(MapFuzz, LoadsAndConversionsSucceedOrSayWhy) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    CPageEndBuffer page(512 * 1024);         // room for the largest mutated map
    // The place's props name model files: converting them looks for the files.
    CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    unsigned loaded = 0, refused = 0;
    for (unsigned round = 0; round < 3000; ++round) {
        const std::string source = SOURCES[rng() % ARRSIZE(SOURCES)];
        const bool bloated = rng() % 3 != 0;
        const std::vector<uint8_t> original = WriterFile(source + (bloated ? ".bloated.map" : ".map"));
        ASSERT_FALSE(original.empty()) << source;
        const std::vector<uint8_t> file = Mutate(original, rng);
        const uint8_t * data = page.Place(file.data(), file.size());
        SCOPED_TRACE("round " + std::to_string(round) + " " + source + (bloated ? " bloated" : " stripped"));
        CLogLines log;
        MsProgress progress;
        if (bloated) {
            if (CMap * map = MapLoadFromMemory(MAP_TYPE_CLIENT, TestMapPath().c_str(), (unsigned)file.size(), data,
                &progress)) {
                ++loaded;
                MapDestroy(map);
            }
            else {
                ++refused;
                EXPECT_TRUE(SawMapMessage(log));
            }
        }
        else {
            CByteArray out;
            if (MapConvert(TestMapPath().c_str(), (unsigned)file.size(), data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                &progress, &out, nullptr, nullptr))
                ++loaded;
            else {
                ++refused;
                EXPECT_TRUE(SawMapMessage(log));
            }
        }
    }
    // Both outcomes are common: the mutations reach past the first checks.
    EXPECT_GT(loaded, 300u);
    EXPECT_GT(refused, 300u);
}

// A damaged stream 1 is made again from stream 0 once, and the writer's map loads.
TEST(MapFuzz, DamagedStreamOneRebloatsOnce) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    CManifest manifest;
    CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    const std::vector<uint8_t> bloated = WriterFile("client.bloated.map");
    ASSERT_TRUE(archive.Write(TEST_MAP_FILE_ID, 0, WriterFile("client.map")));
    unsigned rebloated = 0;
    for (unsigned round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(archive.Write(TEST_MAP_FILE_ID, 1, Mutate(bloated, rng)));
        CLogLines log;
        ASSERT_TRUE(MapLoad(TestMapPath().c_str(), nullptr, nullptr));
        unsigned attempts = 0;
        for (const std::wstring & line : log.Take())
            attempts += line == L"1:Map file '0x004001' failed to load.  Attempting to re-bloat.";
        ASSERT_LE(attempts, 1u);
        if (!attempts)
            continue;
        ++rebloated;
        float rect[4];
        MapGetRect(rect);
        EXPECT_EQ(manifest.Float("client", "rect", 0), rect[0]);
        EXPECT_EQ(manifest.Float("client", "rect", 3), rect[3]);
        EXPECT_EQ(bloated, archive.Read(TEST_MAP_FILE_ID, 1));
    }
    MapUnload();
    EXPECT_GT(rebloated, 5u);               // about one mutation in ten breaks the map
}
