// Light maps: a chunk's diffuse light (the vertex intensities, spread over each tile's
// two triangles) darkened by its shadow bits, into a work buffer of one byte a texel,
// then packed as DXT5 whose alpha is the darkness, halving the buffer in the same pass
// for every smaller level.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trntexlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"

namespace ITerrain {

namespace {

// One row per light level, finest first. Steps times rows has to come to the chunk's 32 tile rows,
// as in 2 * 16 and 1 * 32, or part of the work buffer stays unlit.
struct LightLevel {
    unsigned texels;                            // per tile side
    unsigned cost;
    unsigned steps;
    unsigned rows;                              // tile rows per step
    unsigned packCost;
};
const LightLevel s_lightLevels[] = {
    { 8, 1000, 2, 16, 1000 },                   // 1500, capped to the frame's share
    { 4, 1000, 1, 32, 601 },                    // 1300, capped
    { 2, 210, 1, 32, 151 },
    { 1, 125, 1, 32, 38 },
};
static_assert(sizeof(s_lightLevels) / sizeof(s_lightLevels[0]) == TILE_LEVELS, "one row per light level");

uint8_t s_bitCount[256];

// Entry 255 is filled last, so a nonzero value there means the table is complete. Each entry
// builds on a smaller one: 6 has low bit 0 plus the count of 3, which is 2.
void InitBitCount () {
    if (s_bitCount[255])
        return;
    for (unsigned i = 0; i < 256; ++i)
        s_bitCount[i] = (uint8_t)((i & 1) + s_bitCount[i / 2]);
}

// The highest bit is the leftmost column: column 10 is bit 5 of byte 1.
unsigned ShadowBit (const uint8_t * map, unsigned column, unsigned row) {
    return map[row * SHADOW_MAP_STRIDE + column / 8] >> (7 - column % 8) & 1;
}

// Set bits of a size x size square (size 2, 4 or 8, aligned to it).
unsigned ShadowCount (const uint8_t * map, unsigned column, unsigned row, unsigned size) {
    unsigned count = 0;
    // The square must lie within one byte per row, or the shift would wrap. Size 2 at column 10
    // gives shift 4 and mask 0x30, the bits of columns 10 and 11.
    const unsigned shift = 8 - size - column % 8, mask = ((1u << size) - 1) << shift;
    for (unsigned r = 0; r < size; ++r)
        count += s_bitCount[map[(row + r) * SHADOW_MAP_STRIDE + column / 8] & mask];
    return count;
}

// Used along both axes, so the nine products add up to 4 * 4 = 16.
const unsigned s_weight[3] = { 1, 2, 1 };

// The shadow weight f of texel (i, j) of tile (x, y) and its full scale.
unsigned ShadowWeight (const uint8_t * map, unsigned level, unsigned x, unsigned y, unsigned i, unsigned j,
    unsigned * full) {
    const unsigned cell = 1u << level;          // bits a texel covers, per side
    // A tile is 8 shadow bits wide at every level. The border gives the filters of levels 0 and 1
    // bits to read to the left of and above the first tile.
    const unsigned column = SHADOW_BORDER + 8 * x + cell * i, row = SHADOW_BORDER + 8 * y + cell * j;
    unsigned f = 0;
    switch (level) {
        case 0:
            for (unsigned dy = 0; dy < 3; ++dy)
                for (unsigned dx = 0; dx < 3; ++dx)
                    f += s_weight[dx] * s_weight[dy] * ShadowBit(map, column + dx - 1, row + dy - 1);
            *full = 16;
            break;
        case 1:
            // Same filter over 2 x 2 squares: up to 4 bits each, times 16, makes the full scale
            // 64.
            for (unsigned dy = 0; dy < 3; ++dy)
                for (unsigned dx = 0; dx < 3; ++dx)
                    f += s_weight[dx] * s_weight[dy] * ShadowCount(map, column + 2 * dx - 2, row + 2 * dy - 2, 2);
            *full = 64;
            break;
        case 2:
            // The two coarse levels just count the bits under the texel, 4 x 4 here and 8 x 8
            // below, without reading any neighbours.
            f = ShadowCount(map, column, row, 4);
            *full = 16;
            break;
        default:
            f = ShadowCount(map, column, row, 8);
            *full = 64;
            break;
    }
    return f;
}

} // namespace

unsigned TerrainLightCost (unsigned level, bool pack) {
    ASSERT(level < TILE_LEVELS && "context.level < arrsize(s_tileShader)");
    return pack ? s_lightLevels[level].packCost : s_lightLevels[level].cost;
}

// Fills only the given tile rows of the buffer, so steps don't depend on each other. All of them
// must be done before TerrainLightPack, which overwrites the buffer.
void TerrainLightRows (const LightSource & source, unsigned level, unsigned firstRow, unsigned rows, uint8_t * work) {
    ASSERT(level < TILE_LEVELS && "context.level < arrsize(s_tileShader)");
    InitBitCount();
    const unsigned n = s_lightLevels[level].texels, pitch = 256 >> level;
    unsigned k = 0;
    // Finds k with n = 1 << k, so that the interpolation below can divide by shifting.
    while ((1u << k) < n)
        ++k;
    for (unsigned y = firstRow; y < firstRow + rows; ++y) {
        for (unsigned x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t * tile = work + y * n * pitch + x * n;
            // A set mask bit leaves the tile black without looking at light or shadow. Four bytes
            // hold the 32 tiles of a row, highest bit first.
            if (source.mask[y * 4 + x / 8] >> (7 - x % 8) & 1) {
                for (unsigned j = 0; j < n; ++j)
                    memset(tile + j * pitch, 0, n);
                continue;
            }
            const uint8_t * corner = source.intensity + y * LIGHT_GRID + x;
            const int c00 = corner[0], c10 = corner[1], c01 = corner[LIGHT_GRID], c11 = corner[LIGHT_GRID + 1];
            const int N = (int)n;
            for (int j = 0; j < N; ++j) {
                for (int i = 0; i < N; ++i) {
                    // The tile is split along the diagonal from c10 to c01, and each half is
                    // interpolated from its own outer corner, with N / 2 for rounding. With n = 8,
                    // c00 = c01 = 100 and c10 = 180, texel (2, 1) is (800 + 4 + 160) >> 3 = 120.
                    int light;
                    if (n == 1)
                        light = c00;
                    else if (i + j <= N)
                        light = (N * c00 + N / 2 + i * (c10 - c00) + j * (c01 - c00)) >> k;
                    else
                        light = (N * c11 + N / 2 - (N - i) * (c11 - c01) - (N - j) * (c11 - c10)) >> k;
                    unsigned full;
                    const unsigned f = ShadowWeight(source.shadow, level, x, y, (unsigned)i, (unsigned)j, &full);
                    // Multiplies before dividing to keep precision: light 200 with f = 4 of 16
                    // becomes 12 * 200 / 16 = 150, and f = full gives 0.
                    tile[j * pitch + i] = (uint8_t)(((full - f) * (unsigned)light) / full);
                }
            }
        }
    }
}

// Destroys the contents of work, so the rows have to be lit again before another pack. The
// returned image is the caller's to free.
void ** TerrainLightPack (unsigned level, uint32_t colour, uint8_t * work) {
    const unsigned side = 256 >> level, pitch = side;
    void ** image = GrImageAlloc(GR_FORMAT_DXT5, { side, side }, 0, nullptr);
    ASSERT(image);
    const unsigned levels = GrImageCalcLevelCount({ side, side });
    for (unsigned m = 0; m < levels; ++m) {
        const unsigned s = side >> m, groups = s >= 4 ? s / 4 : 1;
        uint8_t * out = (uint8_t *)image[m];
        // Groups must go left to right and top to bottom: each one's halved texels land at half
        // its position, over texels that have been encoded already. The pitch stays that of level
        // 0 throughout.
        for (unsigned gy = 0; gy < groups; ++gy) {
            for (unsigned gx = 0; gx < groups; ++gx, out += DXT5_BLOCK_BYTES)
                DxtEncodeAlpha(work + 4 * gy * pitch + 4 * gx, pitch, colour, out, work + 2 * gy * pitch + 2 * gx);
        }
    }
    return image;
}

unsigned TerrainLightSteps (unsigned level, unsigned * rowsPerStep) {
    ASSERT(level < TILE_LEVELS && "context.level < arrsize(s_tileShader)");
    *rowsPerStep = s_lightLevels[level].rows;
    return s_lightLevels[level].steps;
}

} // namespace ITerrain
