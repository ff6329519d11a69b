// The explored-area mask: corner values, DXT3 alpha blocks and the regions a mask update
// writes. The blocks of a few grids (a seeded random one among them) are also written
// beside the program as DDS files (mask_<n>.dds with mask_<n>.txt: the grid and the
// region), which mask_model.py decodes with Pillow and holds against its own model.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <algorithm>
#include <atomic>
#include <vector>
#include <windows.h>
#include "base/os/win32/exe/exeheapcli.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodellocal.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/uitest.h"

namespace {

struct Grid {
    uint32_t width, height;
    std::vector<uint32_t> words;
    explicit Grid (uint32_t w, uint32_t h) : width(w), height(h), words(w / 32 * h) {}
    void Set (unsigned x, unsigned y) { const unsigned b = x + y * width; words[b / 32] |= 1u << (b % 32); }
    GmMapExplored View () const { return { words.data(), (unsigned)words.size(), width, height }; }
};

// The 4-bit alpha of texel (j, i) of a block.
unsigned Alpha (const uint8_t block[], unsigned j, unsigned i) {
    const unsigned t = i * 4 + j;
    return block[t / 2] >> (t % 2 * 4) & 15;
}

TEST(GmMapMaskTest, BlockAlphaFollowsTheCorners) {
    Grid g(32, 4);
    uint8_t block[16];
    // Nothing explored around: the whole block is clear, its colour half zero.
    GmMapFillMaskBlocks(g.View(), 8, 4, 4, 4, block);
    for (unsigned b = 0; b < 16; ++b)
        EXPECT_EQ(0, block[b]) << b;
    // A cell with all eight neighbours explored is opaque everywhere.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x)
            g.Set(1 + x, y);
    GmMapFillMaskBlocks(g.View(), 8, 4, 4, 4, block);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(15u, Alpha(block, j, i)) << j << ", " << i;
    // A lone explored cell: each corner a quarter; the top-left texel takes it whole,
    // the rest blend towards the others.
    Grid lone(32, 4);
    lone.Set(5, 2);
    GmMapFillMaskBlocks(lone.View(), 20, 8, 4, 4, block);
    EXPECT_EQ(3u, Alpha(block, 0, 0));      // floor(0.25 x 15)
    EXPECT_EQ(3u, Alpha(block, 3, 3));
    // The lone cell's right neighbour sees it only on its left corners.
    GmMapFillMaskBlocks(lone.View(), 24, 8, 4, 4, block);
    const unsigned row[4] = { 3, 2, 1, 0 };   // floor(0.25 x (1 - s) x 15)
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(row[j], Alpha(block, j, i)) << j << ", " << i;
}

TEST(GmMapMaskTest, NeighboursOutsideTheGridAreUnexplored) {
    Grid g(32, 2);
    for (unsigned x = 0; x < 32; ++x) {
        g.Set(x, 0);
        g.Set(x, 1);
    }
    // The corner cell at the world's edge: only four of its nine are inside.
    EXPECT_EQ(0x1B0u, GmMapExploredNeighbours(g.View(), 0, 0));
    EXPECT_EQ(0x1FFu & ~0x1C0u, GmMapExploredNeighbours(g.View(), 5, 1));
    EXPECT_EQ(0x1u, GmMapExploredNeighbours(g.View(), 32, 2));
    EXPECT_EQ(0u, GmMapExploredNeighbours(g.View(), -5, 0));
    // Bits shorter than the dims promise: the missing rows count as unexplored.
    GmMapExplored cut = g.View();
    cut.words = 1;
    EXPECT_EQ(0x3Fu & ~0x7u, GmMapExploredNeighbours(cut, 5, 0) & 0x3F);
    EXPECT_EQ(0u, GmMapExploredNeighbours(cut, 5, 1) >> 3 & 7);
    GmMapExplored none = { nullptr, 0, 32, 2 };
    EXPECT_EQ(0u, GmMapExploredNeighbours(none, 3, 1));
}

TEST(GmMapMaskTest, RegionsArePowersOfTwoInsideTheirBlock) {
    struct Case {
        const char * what;
        unsigned x0, y0, x1, y1;
        std::vector<GmMapMaskRegion> regions;
    };
    // A picture of 2 x 2 blocks of 64 texels.
    const Case cases[] = {
        { "inside one block", 9, 9, 20, 12, { { 0, 0, 8, 8, 16, 4 } } },
        { "rounded up past the block moves back", 40, 0, 63, 3, { { 0, 0, 32, 0, 32, 4 } } },
        { "across blocks", 60, 60, 68, 66, { { 0, 0, 60, 60, 4, 4 }, { 1, 0, 64, 60, 4, 4 },
                                              { 0, 1, 60, 64, 4, 4 }, { 1, 1, 64, 64, 4, 4 } } },
        { "clamped at the world's edge", 120, 100, 400, 4000, { { 1, 1, 120, 96, 8, 32 } } },
        { "whole picture", 0, 0, 128, 128, { { 0, 0, 0, 0, 64, 64 }, { 1, 0, 64, 0, 64, 64 },
                                              { 0, 1, 0, 64, 64, 64 }, { 1, 1, 64, 64, 64, 64 } } },
        { "outside", 200, 0, 300, 10, {} },
        { "empty", 10, 10, 10, 40, {} },
    };
    for (const Case & c : cases) {
        TArray<GmMapMaskRegion> got;
        GmMapMaskRegions(2, 2, 64, c.x0, c.y0, c.x1, c.y1, &got);
        ASSERT_EQ(c.regions.size(), got.Count()) << c.what;
        for (unsigned i = 0; i < got.Count(); ++i) {
            const GmMapMaskRegion & e = c.regions[i], & r = got[i];
            EXPECT_EQ(e.blockX, r.blockX) << c.what;
            EXPECT_EQ(e.blockY, r.blockY) << c.what;
            EXPECT_EQ(e.x, r.x) << c.what << " " << i;
            EXPECT_EQ(e.y, r.y) << c.what << " " << i;
            EXPECT_EQ(e.w, r.w) << c.what << " " << i;
            EXPECT_EQ(e.h, r.h) << c.what << " " << i;
            EXPECT_LE(r.x + r.w, (r.blockX + 1) * 64u) << c.what;
            EXPECT_LE(r.y + r.h, (r.blockY + 1) * 64u) << c.what;
        }
    }
}

// Writes a region's blocks as a DDS file and the grid beside it.
void WriteCase (unsigned n, const Grid & g, unsigned x0, unsigned y0, unsigned w, unsigned h) {
    void ** bits = GrImageAlloc(GR_FORMAT_DXT3, { w, h }, 1, nullptr);
    GmMapFillMaskBlocks(g.View(), x0, y0, w, h, (uint8_t *)bits[0]);
    wchar_t name[32];
    swprintf(name, 32, L"mask_%u.dds", n);
    const std::wstring dds = diskfile::ExeFile(name);
    ASSERT_TRUE(GrImageWriteFile(dds.c_str(), bits, nullptr, GR_FORMAT_DXT3, { w, h }, 1));
    GrImageFree(bits);
    swprintf(name, 32, L"mask_%u.txt", n);
    FILE * f = _wfopen(diskfile::ExeFile(name).c_str(), L"w");
    ASSERT_TRUE(f);
    fprintf(f, "%u %u %u %u %u %u\n", g.width, g.height, x0, y0, w, h);
    for (uint32_t word : g.words)
        fprintf(f, "%08x\n", word);
    fclose(f);
}

TEST(GmMapMaskTest, WritesBlocksForTheCornerModel) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    Grid random(64, 40);
    for (uint32_t & word : random.words)
        word = rng() & rng();
    WriteCase(0, random, 0, 0, 256, 128);               // the top-left, world edges included
    WriteCase(1, random, 128, 96, 128, 64);             // the bottom-right corner of the world
    Grid ring(32, 8);
    for (unsigned x = 2; x < 9; ++x)
        for (unsigned y = 1; y < 7; ++y)
            if (x == 2 || x == 8 || y == 1 || y == 6)
                ring.Set(x, y);
    WriteCase(2, ring, 0, 0, 64, 32);
    Grid edge(32, 4);                                   // explored along the world's edge
    for (unsigned x = 0; x < 32; ++x)
        edge.Set(x, 3);
    edge.Set(31, 0);
    WriteCase(3, edge, 96, 0, 32, 16);
    FILE * f = _wfopen(diskfile::ExeFile(L"mask_cases.txt").c_str(), L"w");
    ASSERT_TRUE(f);
    fprintf(f, "4\n");
    fclose(f);
}

// Downloaded pictures and explored areas of any shape: a seeded run of damaged map images
// (header fields and bytes changed) through the reader and the tiling, and explored grids
// of any size (bits shorter than the dims promise among them) through the mask's regions
// and blocks; nothing may crash, every region stays inside its block.
TEST(GmMapMaskTest, FuzzedPicturesAndExploredAreas) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 rng(seed);

    // A DXT1 picture of 320 x 192 texels as a DDS file.
    std::vector<uint8_t> good(128 + 80 * 48 * 8);
    {
        uint32_t * h = (uint32_t *)good.data();
        h[0] = 0x20534444;
        h[1] = 124;
        h[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;
        h[3] = 192;
        h[4] = 320;
        h[5] = 80 * 48 * 8;
        h[7] = 1;
        h[19] = 32;
        h[20] = 0x4;
        memcpy(&h[21], "DXT1", 4);
        h[27] = 0x1000;
        for (size_t i = 128; i < good.size(); ++i)
            good[i] = (uint8_t)rng();
    }
    unsigned read = 0;
    for (unsigned run = 0; run < 300; ++run) {
        std::vector<uint8_t> file = good;
        const unsigned changes = 1 + rng() % 4;
        for (unsigned c = 0; c < changes; ++c) {
            switch (rng() % 4) {
                case 0: file[rng() % 128] = (uint8_t)rng(); break;                      // a header byte
                case 1: ((uint32_t *)file.data())[3 + rng() % 2] = rng() % 2 ? rng() % 2048 : rng(); break;
                case 2: file.resize(rng() % file.size()); break;                        // cut short
                default: memcpy(file.data() + 84, rng() % 2 ? "DXT3" : "DXT5", 4); break;
            }
            if (file.size() < 128)
                break;
        }
        void ** bits = nullptr;
        EGrFormat format;
        Coord2u dims;
        unsigned levels = 0;
        if (!GrImageRead((unsigned)file.size(), file.data(), &bits, nullptr, &format, &dims, &levels))
            continue;
        ++read;
        unsigned tx = 0, ty = 0;
        TArray<uint8_t> tiles;
        if (GmMapCutImageTiles(format, dims, bits[0], &tx, &ty, &tiles)) {
            EXPECT_EQ(GR_FORMAT_DXT1, format);
            EXPECT_EQ((size_t)tx * ty * GM_MAP_IMAGE_TILE * GM_MAP_IMAGE_TILE / 2, (size_t)tiles.Count());
        }
        GrImageFree(bits);
    }
    printf("%u of 300 damaged pictures read\n", read);

    for (unsigned run = 0; run < 300; ++run) {
        Grid g(32 * (rng() % 5), rng() % 40);
        for (uint32_t & word : g.words)
            word = rng();
        GmMapExplored e = g.View();
        if (rng() % 4 == 0)
            e.words = e.words ? rng() % e.words : 0;
        const unsigned blocksX = 1 + rng() % 3, blocksY = 1 + rng() % 3, side = 4u << (rng() % 4);
        const unsigned x0 = rng() % 300, y0 = rng() % 300;
        TArray<GmMapMaskRegion> regions;
        GmMapMaskRegions(blocksX, blocksY, side, x0, y0, x0 + rng() % 300, y0 + rng() % 300, &regions);
        for (unsigned i = 0; i < regions.Count(); ++i) {
            const GmMapMaskRegion & r = regions[i];
            ASSERT_LT(r.blockX, blocksX);
            ASSERT_LT(r.blockY, blocksY);
            ASSERT_LE(r.x + r.w, (r.blockX + 1) * side);
            ASSERT_LE(r.y + r.h, (r.blockY + 1) * side);
            std::vector<uint8_t> out(r.w / 4 * (r.h / 4) * GM_MAP_DXT3_BYTES);
            GmMapFillMaskBlocks(e, r.x, r.y, r.w, r.h, out.data());
        }
    }
}

// The blocks the building thread frees while a chunk's mask geoset is built (a fixed
// table: the watch runs inside the heap's free and must not allocate). Other threads'
// frees are left out: a block one of them frees may be the build's next allocation.
// The blocks freed on the building thread and not handed out again since: a block the
// heap reuses for the geoset's own copy is not a fault.
const void *          s_freed[256];
std::atomic<unsigned> s_freedCount;
std::atomic<DWORD>    s_building;

void WatchFree (const void * block, size_t) {
    if (GetCurrentThreadId() != s_building.load())
        return;
    const unsigned n = s_freedCount.fetch_add(1);
    if (n < ARRSIZE(s_freed))
        s_freed[n] = block;
}

void WatchAlloc (const void * block, size_t) {
    if (GetCurrentThreadId() != s_building.load())
        return;
    const unsigned count = std::min<unsigned>(s_freedCount.load(), ARRSIZE(s_freed));
    for (unsigned i = 0; i < count; ++i) {
        if (s_freed[i] == block)
            s_freed[i] = nullptr;
    }
}

class GmMapMaskGeosetTest : public uitest::UiTest {};

// A chunk's mask geoset owns its vertices and indices: no block of them is freed by the
// build. (They were handed over from arrays that freed them as they went out of scope; on
// the device the geoset drew from freed memory and freed it again as the world map
// closed, corrupting the heap.)
TEST_F(GmMapMaskGeosetTest, GeosetKeepsItsVerticesAndIndices) {
    Grid g(64, 32);
    g.Set(3, 3);
    const float square[4] = { 0, 0, 64, 64 };
    s_freedCount = 0;
    s_building = GetCurrentThreadId();
    HeapClientWatchFreesForTest(WatchFree);
    HeapClientWatchAllocsForTest(WatchAlloc);
    HGrGeoset geoset = GmMapBuildMaskGeoset(square, g.View(), 0, 0);
    HeapClientWatchAllocsForTest(nullptr);
    HeapClientWatchFreesForTest(nullptr);
    ASSERT_TRUE(geoset);
    ASSERT_LE(s_freedCount.load(), ARRSIZE(s_freed));
    const GrGeosetData & data = IGrGeosetFromHandle(geoset)->Data();
    for (unsigned i = 0; i < s_freedCount; ++i) {
        EXPECT_NE((const void *)data.m_vertex, s_freed[i]) << "the vertices were freed";
        EXPECT_NE((const void *)data.m_index, s_freed[i]) << "the indices were freed";
    }
    HandleClose((HHandle)geoset);
}


// The edge fade: one band along each edge of the inner rectangle, the bands overlapping
// at its corners, so that a corner is shaded by both of its edges; the ring between the
// inner and the outer rectangle is shaded once; 16 vertices and 16 triangles.
TEST_F(GmMapMaskGeosetTest, TheEdgeFadeShadesTheCornersOfTheBandFromBothEdges) {
    const float inner[4] = { 100, -400, 300, -100 }, outer[4] = { 0, -500, 400, 0 }, band = 20;
    HGrModel model = GmMapBuildEdgeFade(inner, band, outer);
    ASSERT_TRUE(model);
    const CIGrGeoset * geoset = static_cast<const CIGrGeoset *>(IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0));
    ASSERT_TRUE(geoset);
    const GrGeosetData & data = geoset->Data();
    struct V { float x, y, z, u, v; };
    ASSERT_EQ(sizeof(V), data.m_stride);
    const V * v = (const V *)data.m_vertex;
    EXPECT_EQ(16u, data.m_vertexCount);
    EXPECT_EQ(48u, data.m_indexCount);
    // The triangles holding a point, and how shaded the point is in each (the ramp's v:
    // 0.5 / 32 full, 31.5 / 32 clear).
    const auto cover = [&] (float x, float y, std::vector<float> * shades) {
        unsigned count = 0;
        for (unsigned t = 0; t + 2 < data.m_indexCount; t += 3) {
            const V & a = v[data.m_index[t]], & b = v[data.m_index[t + 1]], & c = v[data.m_index[t + 2]];
            const float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
            if (d == 0)
                continue;
            const float l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
            const float l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
            const float l3 = 1 - l1 - l2;
            if (l1 < 0 || l2 < 0 || l3 < 0)
                continue;
            ++count;
            if (shades)
                shades->push_back(l1 * a.v + l2 * b.v + l3 * c.v);
        }
        return count;
    };
    std::vector<float> corner;
    EXPECT_EQ(2u, cover(inner[0] + band / 4, inner[1] + band / 4, &corner)) << "a corner of the band: both edges";
    for (float shade : corner)
        EXPECT_LT(shade, 0.5f) << "each edge shades it";
    EXPECT_EQ(2u, cover(inner[2] - band / 4, inner[3] - band / 4, nullptr)) << "the opposite corner";
    EXPECT_EQ(1u, cover(200, inner[1] + band / 4, nullptr)) << "the middle of an edge's band";
    EXPECT_EQ(1u, cover(inner[0] - 50, -250, nullptr)) << "outside the inner rectangle";
    EXPECT_EQ(0u, cover(200, -250, nullptr)) << "inside the bands: no shade";
    HandleClose((HHandle)model);
}

} // namespace
