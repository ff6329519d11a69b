// The low-resolution blend of far chunks: each tile's layers composed block by block
// from the tile textures' pre-made mask cells into one DXT1 colour texture, then its
// smaller levels reduced from the composed ones.
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/terrain/trntexlocal.h"
#include "engine/map/terrain/trncodec.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "engine/gr/grimage.h"

namespace ITerrain {

namespace {

// A zero DXT3 block has alpha 0 in all 16 texels, so it can fill the slot of a layer that a tile
// lacks.
const uint8_t s_transparent[DXT3_BLOCK_BYTES] = {};

// Corner bit 0 steps right and bit 1 steps down, so corner 3 of tile (4, 2) reads the id at column
// 5, row 3. TerrainBlendLoRows gathers its types in the same order.
const TileTexture * TileOf (const BlendSource & source, unsigned corner, unsigned x, unsigned y) {
    const unsigned id = source.tileIds[(y + corner / 2) * LIGHT_GRID + x + corner % 2];
    ASSERT(id < source.tileCount);              // the import refuses ids beyond the textures
    return source.tiles[id];
}

} // namespace

unsigned TerrainBlendLoRowsPerStep (unsigned b) {
    ASSERT(b < TILE_LEVELS && "level < TILE_LEVELS");
    static const unsigned s_rows[TILE_LEVELS] = { 1, 4, 16, 32 };
    return s_rows[b];
}

// Blocks per row times a factor per 1024 blocks, times the rows of a step, capped at 1000. Level 0
// gives 2048 * 700 * 1 / 1024 = 1400, so the cap applies.
unsigned TerrainBlendLoCost (unsigned b) {
    ASSERT(b < TILE_LEVELS && "level < TILE_LEVELS");
    static const unsigned s_blocks[TILE_LEVELS] = { 2048, 512, 128, 32 };
    static const unsigned s_factor[TILE_LEVELS] = { 700, 748, 983, 1147 };
    const unsigned cost = s_blocks[b] * s_factor[b] * TerrainBlendLoRowsPerStep(b) / 1024;
    return cost < 1000 ? cost : 1000;
}

// Composes the given tile rows at blend level b and returns true if a tile had more layers than
// fit. Each tile draws one random number even when its variant is forced, so equal variants across
// levels need the same row order from the same generator state.
bool TerrainBlendLoRows (const BlendSource & source, CRandom * random, unsigned b, unsigned texLevel,
    unsigned firstRow, unsigned rows, void ** image) {
    ASSERT(b < TILE_LEVELS && "level < TILE_LEVELS");
    ASSERT(texLevel <= b);
    const unsigned w = 8 >> b, stride = CHUNK_SIZE * w;
    // The texture's finest level is texLevel, so blend level b sits b - texLevel places down the
    // chain.
    uint8_t * level = (uint8_t *)image[b - texLevel];
    bool dropped = false;
    for (unsigned y = firstRow; y < firstRow + rows; ++y) {
        for (unsigned x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t types[4];
            for (unsigned c = 0; c < 4; ++c) {
                const unsigned id = source.tileIds[(y + c / 2) * LIGHT_GRID + x + c % 2];
                types[c] = id < source.typeCount ? source.types[id] : 0;
            }
            const unsigned forced = source.variants[y * CHUNK_SIZE + x];
            unsigned variant;
            TileLayer layers[TILE_LAYERS_MAX];
            bool over = false;
            const unsigned count = TerrainTexQuadLayers(source.codes[y * CHUNK_SIZE + x], types, forced, random,
                &variant, layers, &over);
            dropped |= over;
            const uint8_t * cells[TILE_LAYERS_MAX] = { s_transparent, s_transparent, s_transparent };
            for (unsigned i = 0; i < count; ++i) {
                const TileTexture * tile = TileOf(source, layers[i].corner, x, y);
                // The base layer takes a whole-tile cell by variant; the others use their corner
                // mask as the cell number. Corners 1 and 3 give mask 10, which at b = 1 (w = 4)
                // starts 10 * 16 blocks in.
                const unsigned cell = i ? layers[i].mask : g_tileBaseCell[variant];
                cells[i] = (const uint8_t *)tile->ltile[b] + cell * w * w * DXT3_BLOCK_BYTES;
            }
            for (unsigned by = 0; by < w; ++by) {
                for (unsigned bx = 0; bx < w; ++bx) {
                    const unsigned at = (by * w + bx) * DXT3_BLOCK_BYTES;
                    uint8_t * out = level + ((y * w + by) * stride + x * w + bx) * DXT1_BLOCK_BYTES;
                    // An absent layer passes s_transparent without the offset, since that array is
                    // a single block long.
                    DxtComposeLayers(cells[0] + at, count > 1 ? cells[1] + at : s_transparent,
                        count > 2 ? cells[2] + at : s_transparent, out);
                }
            }
        }
    }
    return dropped;
}

// Run this once the rows of every level from texLevel to 3 are composed: they fill image[0] to
// image[3 - texLevel], and each further level is reduced from the one above it.
void TerrainBlendLoMips (void ** image, unsigned texLevel) {
    const unsigned side = 1024 >> texLevel;
    const unsigned levels = GrImageCalcLevelCount({ side, side });
    for (unsigned m = 4 - texLevel; m < levels; ++m) {
        const unsigned above = (side >> (m - 1)) >= 4 ? (side >> (m - 1)) / 4 : 1;
        const unsigned blocks = (side >> m) >= 4 ? (side >> m) / 4 : 1;
        const uint8_t * in = (const uint8_t *)image[m - 1];
        uint8_t * out = (uint8_t *)image[m];
        if (above == 1) {
            memcpy(out, in, DXT1_BLOCK_BYTES);  // below one block a level stays one block
            continue;
        }
        for (unsigned oy = 0; oy < blocks; ++oy)
            for (unsigned ox = 0; ox < blocks; ++ox)
                DxtReduce2x2(in + (2 * oy * above + 2 * ox) * DXT1_BLOCK_BYTES, above * DXT1_BLOCK_BYTES,
                    out + (oy * blocks + ox) * DXT1_BLOCK_BYTES);
    }
}

} // namespace ITerrain
