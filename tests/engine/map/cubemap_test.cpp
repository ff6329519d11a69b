// Cube-map sample points and occluders: their chunks, the nearest sample, the first
// sample's texture, and the occluders near the eye through the sphere tree.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/maplocal.h"
#include "engine/gr/grtex.h"
#include "base/rtl/handle.h"
#include "maptest.h"
#include "support/loglines.h"

using namespace maptest;

namespace {

// A DDS cube of 4 x 4 ARGB 8888 faces, one level, from the DDS layout.
std::vector<uint8_t> DdsCube (uint32_t colour) {
    // The array is the 4-byte magic and the 124-byte header as one run of 32-bit words, so word n
    // starts at byte 4n of the finished file. BadImagesAndBadChunks relies on this when it patches
    // byte 12 (the height) and byte 112 (word 28).
    uint32_t header[32] = {};
    header[0] = 0x20534444;                 // "DDS "
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000;
    header[3] = 4;                          // height
    header[4] = 4;                          // width
    header[5] = 16;                         // pitch
    header[7] = 1;                          // levels
    header[19] = 32;                        // pixel format
    header[20] = 0x41;                      // RGB and alpha
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000 | 0x8;              // texture, complex
    header[28] = 0x200 | 0xFC00;            // cube, every face
    std::vector<uint8_t> out((const uint8_t *)header, (const uint8_t *)header + sizeof(header));
    // Six faces of 16 texels at 4 bytes each add 384 bytes to the 128 of the header, so an image
    // is 512 bytes long.
    for (unsigned texel = 0; texel < 6 * 16; ++texel)
        out.insert(out.end(), (const uint8_t *)&colour, (const uint8_t *)&colour + 4);
    return out;
}

// One sample as CubeChunk serialises it. The byte length of the image is not a field here; it is
// taken from the vector and written in front of the position.
struct Sample {
    MathVec3 position;
    uint32_t flags;
    std::vector<uint8_t> image;
};

// Writes magic, version, a zero byte and a 16-bit count, then for each sample the image length,
// position, flags and image, and last the byte 255. One grey sample gives 11 + 20 + 512 + 1 = 544
// bytes. A different version or endTag = false yields a chunk that is wrong in just that one
// respect.
std::vector<uint8_t> CubeChunk (const std::vector<Sample> & samples, uint32_t version = CUBEMAP_VERSION,
    bool endTag = true) {
    std::vector<uint8_t> out;
    auto put = [&] (const void * data, size_t bytes) {
        out.insert(out.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
    };
    const uint32_t magic = CUBEMAP_MAGIC;
    const uint16_t count = (uint16_t)samples.size();
    put(&magic, 4);
    put(&version, 4);
    out.push_back(0);
    put(&count, 2);
    for (const Sample & s : samples) {
        const uint32_t bytes = (uint32_t)s.image.size();
        put(&bytes, 4);
        put(&s.position, 12);
        put(&s.flags, 4);
        put(s.image.data(), s.image.size());
    }
    if (endTag)
        out.push_back(255);
    return out;
}

// Uses the same frame as CubeChunk, but each entry is a vertex count in one byte, a 32-bit value
// and 12 bytes per vertex. The count byte limits a polygon to 255 vertices; an empty polygon is
// written as its 5 leading bytes alone.
std::vector<uint8_t> OccluderChunk (const std::vector<std::vector<MathVec3>> & polygons) {
    std::vector<uint8_t> out;
    auto put = [&] (const void * data, size_t bytes) {
        out.insert(out.end(), (const uint8_t *)data, (const uint8_t *)data + bytes);
    };
    const uint32_t magic = OCCLUDERS_MAGIC, version = OCCLUDERS_VERSION;
    const uint16_t count = (uint16_t)polygons.size();
    put(&magic, 4);
    put(&version, 4);
    out.push_back(0);
    put(&count, 2);
    // Counts up from 100, so that every polygon in the chunk carries a different value.
    uint32_t value = 100;
    for (const std::vector<MathVec3> & p : polygons) {
        out.push_back((uint8_t)p.size());
        put(&value, 4);
        ++value;
        put(p.data(), 12 * p.size());
    }
    out.push_back(255);
    return out;
}

// Makes the map current with a cube-map layer of its own.
class CubeMapTest : public testing::Test {
protected:
    void TearDown () override { MapUnload(); }
    // Hands the layer over to the current map: the tests of this fixture do not destroy a layer
    // once it has been passed in. If the map fails to load, the assertion leaves this function
    // early and the layer is not installed.
    void Current (CCubeMap * cubeMap) {
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        CMap * map = MapGetCurrent();
        // The layer that came with the map has to go first, because the assignment below
        // overwrites the only pointer to it used here.
        CubeMapDestroy(map->cubeMap);
        map->cubeMap = cubeMap;
    }
};

TEST_F(CubeMapTest, NearestSampleFirstOfEquals) {
    const std::vector<uint8_t> grey = DdsCube(0xFF808080);
    // All four samples share one image, so only the handle addresses can tell which sample was
    // chosen.
    const std::vector<uint8_t> chunk = CubeChunk({ { { 100, 0, 0 }, 0, grey }, { { -100, 0, 0 }, 0, grey },
        { { 0, 500, 0 }, 0, grey }, { { 0, 0, 90 }, 0, grey } });
    CCubeMap * cubeMap = CubeMapLoad((unsigned)chunk.size(), chunk.data());
    ASSERT_TRUE(cubeMap);
    ASSERT_EQ(4u, CubeMapGetCount(cubeMap));
    Current(cubeMap);
    const GrTextureCubeHandle * first = MapCubeMapFind({ 100, 0, 0 });
    const GrTextureCubeHandle * second = MapCubeMapFind({ -100, 0, 0 });
    EXPECT_NE(first, second);
    // From (0, 0, -60) both samples on the x axis have the squared distance 10000 + 3600 = 13600,
    // against 22500 for the one at z = 90. The tie is therefore between the first two, and the
    // first must win.
    EXPECT_EQ(first, MapCubeMapFind({ 0, 0, -60 })) << "equal distances: the earlier sample";
    // This point is 200 from the sample at y = 500, about 313 from the one at z = 90 and about 316
    // from the two on the x axis.
    EXPECT_EQ(MapCubeMapFind({ 0, 500, 0 }), MapCubeMapFind({ 0, 300, 0 }));
    EXPECT_EQ(MapCubeMapFind({ 0, 0, 90 }), MapCubeMapFind({ 0, 0, 60 }));
}

// Without samples (a map without the chunk): one grey default, the same every time.
TEST_F(CubeMapTest, DefaultTextureMadeOnce) {
    Current(CubeMapCreate());
    GrTextureCubeHandle * a = MapCubeMapFind({ 1, 2, 3 });
    ASSERT_TRUE(a);
    EXPECT_EQ(a, MapCubeMapFind({ -4000, 0, 7 }));
    EXPECT_EQ(nullptr, MapCubeMapGetFirst(1));
}

// Only which = 1 is served, and only when the first sample carries flag bit 0: a new
// handle on its texture.
TEST_F(CubeMapTest, FirstSampleTexture) {
    // Has to come before the first call of Current, while no map is loaded yet.
    EXPECT_EQ(nullptr, MapCubeMapGetFirst(1)) << "without a map";
    const std::vector<uint8_t> grey = DdsCube(0xFF808080);
    // Bit 0 is clear in 0 and 2 and set in 1 and 3. The second sample always has it set, so a
    // lookup that went on past the first sample would return a texture for 0 and 2 and fail.
    for (const uint32_t flags : { 0u, 1u, 3u, 2u }) {
        const std::vector<uint8_t> chunk = CubeChunk({ { { 0, 0, 0 }, flags, grey }, { { 9, 9, 9 }, 1, grey } });
        Current(CubeMapLoad((unsigned)chunk.size(), chunk.data()));
        GrTextureCubeHandle * first = MapCubeMapGetFirst(1);
        EXPECT_EQ((flags & 1) != 0, first != nullptr) << flags;
        EXPECT_EQ(nullptr, MapCubeMapGetFirst(0));
        EXPECT_EQ(nullptr, MapCubeMapGetFirst(2));
        if (first) {
            EXPECT_NE(first, MapCubeMapFind({ 0, 0, 0 })) << "a handle of its own";
            // The handle belongs to the caller, unlike the one from MapCubeMapFind, which these
            // tests leave alone.
            GrTextureCubeDestroy(first);
        }
    }
}

// A sample whose image is not a cube the device can hold shows solid white; the chunk
// still loads. A chunk that does not hold together does not.
TEST(CubeMapChunk, BadImagesAndBadChunks) {
    const std::vector<uint8_t> grey = DdsCube(0xFF808080);
    std::vector<uint8_t> flat = grey;
    memset(flat.data() + 28 * 4, 0, 4);     // caps2 cleared: no cube
    std::vector<uint8_t> odd = grey;
    const uint32_t three = 3;
    memcpy(odd.data() + 12, &three, 4);     // 3 texels high
    const std::vector<uint8_t> garbage(40, 0x5A);
    const std::vector<uint8_t> * images[] = { &flat, &odd, &garbage };
    // A good sample follows each bad one, so the loader has to step over the bad image by its
    // stored length to reach it. The count of 2 shows that the bad sample keeps its place.
    for (const std::vector<uint8_t> * image : images) {
        CLogLines log;
        const std::vector<uint8_t> chunk = CubeChunk({ { { 0, 0, 0 }, 0, *image }, { { 1, 0, 0 }, 0, grey } });
        CCubeMap * cubeMap = CubeMapLoad((unsigned)chunk.size(), chunk.data());
        ASSERT_TRUE(cubeMap);
        EXPECT_EQ(2u, CubeMapGetCount(cubeMap));
        EXPECT_TRUE(log.Saw(L"2:Failed to load cubeMap sample cube texture data."));
        CubeMapDestroy(cubeMap);
    }
    const std::vector<uint8_t> whole = CubeChunk({ { { 0, 0, 0 }, 0, grey } });
    // Tries every proper prefix, from no bytes at all up to the chunk without its last byte.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(nullptr, CubeMapLoad((unsigned)cut, whole.data())) << cut;
    const std::vector<uint8_t> wrongVersion = CubeChunk({ { { 0, 0, 0 }, 0, grey } }, 1);
    EXPECT_EQ(nullptr, CubeMapLoad((unsigned)wrongVersion.size(), wrongVersion.data()));
    // The longest prefix above has the same contents, but there the byte 255 still lies in memory
    // just behind the given size. Here the buffer really ends without it.
    const std::vector<uint8_t> noEnd = CubeChunk({ { { 0, 0, 0 }, 0, grey } }, CUBEMAP_VERSION, false);
    EXPECT_EQ(nullptr, CubeMapLoad((unsigned)noEnd.size(), noEnd.data()));
}

//===========================================================================
// Occluders
//===========================================================================
std::vector<MathVec3> Square (float x, float y, float z) {
    // An upright square of side 20 in a plane of constant y, with its top edge at z, so its centre
    // is (x, y, z - 10). The first vertex is at x - 10, which is why the tests add 10 to get the x
    // of the centre back.
    return { { x - 10, y, z }, { x + 10, y, z }, { x + 10, y, z - 20 }, { x - 10, y, z - 20 } };
}

// Range 20000 from the eye to an occluder's centre.
TEST(Occluders, CollectedWithinRange) {
    // With z = 10 the centres lie at height 0. Their distances from the origin are 19999, 20001,
    // 19999 and about 19799, so only the second is out of range.
    const std::vector<uint8_t> chunk = OccluderChunk({ Square(19999, 0, 10), Square(0, -20001, 10),
        Square(0, 0, 10 + 19999), Square(-14000, 14000, 10) });
    COccluders * layer = OccludersLoad((unsigned)chunk.size(), chunk.data());
    ASSERT_TRUE(layer);
    ASSERT_EQ(4u, OccludersGetCount(layer));
    TArray<MathVec3> vertices;
    unsigned count = 0;
    OccludersCollect(layer, { 0, 0, 0 }, &vertices, &count);
    EXPECT_EQ(3u, count);
    ASSERT_EQ(12u, vertices.Count());
    std::set<float> xs;
    // Each square contributes four vertices in a row, so every fourth one starts a new square. The
    // set makes the comparison independent of the order in which the tree delivers them.
    for (unsigned i = 0; i < vertices.Count(); i += 4)
        xs.insert(vertices[i].x + 10);
    EXPECT_EQ((std::set<float>{ 19999, 0, -14000 }), xs);
    OccludersDestroy(layer);
}

// Against a plain scan over random occluders and eyes; occluders added after a query are
// found by the next one.
TEST(Occluders, TreeFindsWhatAScanFinds) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coordinate(-60000, 60000);
    COccluders * layer = OccludersCreate();
    std::vector<MathVec3> centres;
    auto add = [&] (unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            // Heights are squeezed to within 3000 of zero, small against the range of 20000, so
            // that horizontal distance mostly decides.
            const MathVec3 c = { coordinate(rng), coordinate(rng), coordinate(rng) / 20 };
            const std::vector<MathVec3> v = Square(c.x, c.y, c.z);
            OccludersAdd(layer, i, (unsigned)v.size(), v.data());
            // Keeps the true centre, 10 below the top edge, since the range is measured to the
            // centre.
            centres.push_back({ c.x, c.y, c.z - 10 });
        }
    };
    auto check = [&] (const MathVec3 & eye) {
        TArray<MathVec3> vertices;
        unsigned count = 0;
        OccludersCollect(layer, eye, &vertices, &count);
        std::multiset<std::pair<float, float>> found, expected;
        for (unsigned i = 0; i < count; ++i)
            found.insert({ vertices[4 * i].x + 10, vertices[4 * i].y });
        for (const MathVec3 & c : centres) {
            const float dx = c.x - eye.x, dy = c.y - eye.y, dz = c.z - eye.z;
            if (dx * dx + dy * dy + dz * dz <= 20000.0f * 20000.0f)
                expected.insert({ c.x, c.y });
        }
        EXPECT_EQ(4 * count, vertices.Count());
        EXPECT_EQ(expected.size(), found.size()) << eye.x << ", " << eye.y;
    };
    add(400);
    for (unsigned i = 0; i < 40; ++i)
        check({ coordinate(rng), coordinate(rng), 0 });
    // The first round of queries has already run on 400 occluders; the second must agree with a
    // scan over all 500.
    add(100);
    for (unsigned i = 0; i < 40; ++i)
        check({ coordinate(rng), coordinate(rng), 0 });
    // A row of occluders makes the deepest tree: no recursion to overflow.
    for (unsigned i = 0; i < 5000; ++i) {
        // Squares 12 apart, starting at x = 100000, well away from the random ones, which end at
        // 60000.
        const std::vector<MathVec3> v = Square(100000 + 12.0f * i, 0, 0);
        OccludersAdd(layer, i, (unsigned)v.size(), v.data());
    }
    TArray<MathVec3> vertices;
    unsigned count = 0;
    OccludersCollect(layer, { 100000, 0, 0 }, &vertices, &count);
    // Offsets up to 20000 are in range, and 1666 * 12 = 19992, so the indices 0 to 1666 qualify:
    // 1667 squares. The random ones are at least 40000 away and add nothing.
    EXPECT_GT(count, 1600u);
    OccludersDestroy(layer);
}

// The three polygons have four, one and no vertices. A single vertex is enough to be counted; only
// the empty polygon is dropped.
TEST(Occluders, ChunkAndDebugToggle) {
    const std::vector<uint8_t> whole = OccluderChunk({ Square(0, 0, 0), { { 1, 2, 3 } }, {} });
    COccluders * layer = OccludersLoad((unsigned)whole.size(), whole.data());
    ASSERT_TRUE(layer);
    EXPECT_EQ(2u, OccludersGetCount(layer)) << "an occluder without vertices hides nothing";
    TArray<GrModelHandle *> models;
    OccludersAppendDebugModels(layer, &models);
    EXPECT_EQ(0u, models.Count());
    OccludersDestroy(layer);
    // As with the cube-map chunk, every proper prefix of the 87 bytes must be refused, including
    // the empty one.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(nullptr, OccludersLoad((unsigned)cut, whole.data())) << cut;
    CLogLines log;
    MapOccludersToggleDebug();
    EXPECT_TRUE(log.Saw(L"0:Occlusion plane rendering is only enabled for Dev. build versions."));
}

} // namespace
