// The world map's two per-change costs against copying the bytes they make: the explored
// mask of a whole satellite block (512 x 512 texels, 128 x 128 DXT3 blocks from the
// explored cells' corners) and a detail chunk's build (its DXT1 picture read, the corner
// values and vertices of its mask geometry of 16 x 16 cells). The explored area is world 0's (256 x 512 cells),
// explored in patches.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "engine/gr/grimage.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "benchtime.h"

namespace {

const unsigned CELLS_X = 256, CELLS_Y = 512;
const unsigned SIDE = 512;                      // satellite block texels
const unsigned CHUNK_TEXELS = 256;
const unsigned CHUNK_CELLS = 16;
const unsigned MASK_VERTEX_BYTES = 7 * 4;

// Rectangles of explored cells drawn from a seed.
std::vector<uint32_t> Explored (unsigned seed) {
    std::vector<uint32_t> bits(CELLS_X / 32 * CELLS_Y);
    std::mt19937 rng(seed);
    for (unsigned r = 0; r < 400; ++r) {
        const unsigned x0 = rng() % CELLS_X, y0 = rng() % CELLS_Y, w = 1 + rng() % 24, h = 1 + rng() % 24;
        for (unsigned y = y0; y < std::min(CELLS_Y, y0 + h); ++y)
            for (unsigned x = x0; x < std::min(CELLS_X, x0 + w); ++x)
                bits[y * (CELLS_X / 32) + x / 32] |= 1u << (x % 32);
    }
    return bits;
}

// A DDS file of DXT1 blocks, each its own colour.
std::vector<uint8_t> ChunkPicture () {
    const unsigned blocks = CHUNK_TEXELS / 4 * (CHUNK_TEXELS / 4);
    std::vector<uint8_t> file(128 + blocks * 8);
    uint32_t * h = (uint32_t *)file.data();
    h[0] = 0x20534444;                          // "DDS "
    h[1] = 124;
    h[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;
    h[3] = CHUNK_TEXELS;
    h[4] = CHUNK_TEXELS;
    h[5] = blocks * 8;
    h[7] = 1;
    h[19] = 32;                                 // the pixel format at byte 76
    h[20] = 0x4;
    memcpy(&h[21], "DXT1", 4);
    h[27] = 0x1000;
    for (unsigned b = 0; b < blocks; ++b) {
        uint8_t * block = file.data() + 128 + b * 8;
        const uint16_t c = (uint16_t)(b * 2654435761u >> 16);
        memcpy(block, &c, 2);
        memcpy(block + 2, &c, 2);
    }
    return file;
}

} // namespace

int main () {
    std::vector<uint32_t> bits = Explored(7);
    GmMapExplored explored = { bits.data(), (unsigned)bits.size(), CELLS_X, CELLS_Y };

    const size_t maskBytes = (size_t)SIDE / 4 * (SIDE / 4) * GM_MAP_DXT3_BYTES;
    std::vector<uint8_t> mask(maskBytes), copy(maskBytes);
    const double copyMask = BenchTime([&] { memcpy(copy.data(), mask.data(), maskBytes); });
    const double reveal = BenchTime([&] { GmMapFillMaskBlocks(explored, SIDE, 0, SIDE, SIDE, mask.data()); });
    printf("full-block reveal (%u x %u texels, %.0f KB)  %8.3f ms   memcpy %8.4f ms   %7.1fx\n", SIDE, SIDE,
        maskBytes / 1024.0, reveal * 1e3, copyMask * 1e3, reveal / copyMask);

    const std::vector<uint8_t> picture = ChunkPicture();
    const size_t chunkBytes = picture.size() + CHUNK_CELLS * CHUNK_CELLS * 4 * MASK_VERTEX_BYTES;
    std::vector<uint8_t> from(chunkBytes), to(chunkBytes);
    const double copyChunk = BenchTime([&] { memcpy(to.data(), from.data(), chunkBytes); });
    const float square[4] = { 1024, 2048, 1536, 2560 };
    const double read = BenchTime([&] {
        void ** levels = nullptr;
        EGrFormat format;
        Coord2u dims;
        unsigned count = 0;
        if (!GrImageRead((unsigned)picture.size(), picture.data(), &levels, nullptr, &format, &dims, &count)) {
            printf("the chunk picture does not read\n");
            exit(1);
        }
        GrImageFree(levels);
    });
    // The mask geometry's values: each cell's corners from its neighbourhood, written as
    // the chunk's vertices are (the geoset itself is the graphics core's).
    std::vector<float> vertices(CHUNK_CELLS * CHUNK_CELLS * 4 * 7);
    const double geometry = BenchTime([&] {
        float * v = vertices.data();
        for (unsigned i = 0; i < CHUNK_CELLS; ++i)
            for (unsigned j = 0; j < CHUNK_CELLS; ++j) {
                float c[4];
                GmMapCornerValues(GmMapExploredNeighbours(explored, (int)(2 * CHUNK_CELLS + j), (int)(4 * CHUNK_CELLS + i)),
                    c);
                for (unsigned k = 0; k < 4; ++k, v += 7) {
                    v[0] = square[0] + 32.0f * (float)(j + (k & 1));
                    v[1] = -(square[1] + 32.0f * (float)(i + (k >> 1)));
                    v[2] = 0;
                    v[3] = (float)(j + (k & 1)) / CHUNK_CELLS;
                    v[4] = (float)(i + (k >> 1)) / CHUNK_CELLS;
                    v[5] = v[6] = c[k];
                }
            }
    });
    const double build = read + geometry;
    printf("chunk build (%u x %u DXT1, %u mask quads, %.0f KB)  %8.3f ms   memcpy %8.4f ms   %7.1fx\n",
        CHUNK_TEXELS, CHUNK_TEXELS, CHUNK_CELLS * CHUNK_CELLS, chunkBytes / 1024.0, build * 1e3, copyChunk * 1e3,
        build / copyChunk);
    return 0;
}
