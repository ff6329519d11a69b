// The terrain's constant tables, built once by a static initialiser before the program's
// entry and read-only afterwards: the boxes of a chunk's quadtree (origin and size in
// tiles), and the reciprocal tables that keep divisions out of the DXT block encoders.
#pragma once
#include <cstdint>

namespace ITerrain {

// Boxes of a chunk's quadtree: box 0 of 32 tiles, then 4 of 16, 16 of 8, 64 of 4, 256 of
// 2 and 1024 of 1; the children of box p are 4p + 1 .. 4p + 4 (top-left, top-right,
// bottom-left, bottom-right).
const unsigned TERRAIN_BOXES       = 1365;
const unsigned TERRAIN_FIELD_BOXES = 341;       // those of 2 tiles and more
const unsigned DXT_KEY_MAX         = 439;       // blue + 5 green + 3 red of RGB 565
const unsigned DXT_FACTOR_EXACT    = 0x8000;    // factors from here on quantise too coarsely

struct TerrainTables {
    uint8_t  boxX[TERRAIN_BOXES];               // tile origin within the chunk
    uint8_t  boxY[TERRAIN_BOXES];
    uint8_t  boxSize[TERRAIN_BOXES];            // tiles
    uint16_t dxtFactor[DXT_KEY_MAX + 1];        // min(0x30000 / d, 0xFFFF); [0] = 1
    uint16_t dxtRound[DXT_KEY_MAX + 1];         // 0x8000 / factor
    uint32_t alphaRecip[256];                   // 0x70000 / i; [0] = 0
};

extern TerrainTables g_terrainTables;

void TerrainTablesInit ();

} // namespace ITerrain
